// buzzmote-sim as a process: its command line, its exit status, and the
// same trace for the same options.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one process run: status is the exit status, or -1 when the process did not exit
// normally (for example when a signal killed it), and out and err hold everything it wrote to
// stdout and stderr.
struct Result {
  int status = -1;
  std::string out, err;
};

// Each test gets its own scratch directory in dir. Put writes a file there in binary mode, so the
// text reaches the simulator byte for byte. At returns a file's full path as a string, ready to
// paste into a shell command.
class Cli : public buzzmote::testing_support::ScratchDir {
 protected:
  void Put(const std::string& name, std::string_view text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string At(const std::string& name) const { return (dir / name).string(); }

  // Runs the simulator through the shell. The executable path and both redirect targets are
  // wrapped in single quotes, but args is inserted as is, so callers quote their own paths. Every
  // call overwrites the same out and err files, so each Result must be read before the next Run.
  Result Run(const std::string& args) {
    std::string cmd = std::string("'") + BUZZMOTE_SIM_EXE + "' " + args + " >'" + At("out") +
                      "' 2>'" + At("err") + "'";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
  }
};

TEST_F(Cli, HelpAndVersion) {
  Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can only match at the very start, so comparing its result with 0 checks
  // that the help text begins with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: buzzmote-sim [options]\n", 0), 0u);
  EXPECT_NE(help.out.find("NAME.up / NAME.down"), std::string::npos);
  EXPECT_NE(help.out.find("--lang CODE"), std::string::npos);
  Result version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "buzzmote-sim 1.5\n");
}

TEST_F(Cli, BadInputStopsTheRunWithStatusTwo) {
  Put("bad.txt", "0 tray dblclick\n# fine so far\n500 hover 1\n");
  const std::string reg =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n\"Flies\"=dword:00000002\n";
  Put("r.reg", reg);
  struct Case {
    std::string args, error;
  } cases[] = {
      {"--bogus", "buzzmote-sim: unknown option --bogus (see --help)\n"},
      {"--screen 1920",
       "buzzmote-sim: --screen needs WIDTHxHEIGHT (1 to 16384 each), not 1920 (see --help)\n"},
      {"--registry '" + At("r.reg") + "' --script '" + At("none.txt") + "'",
       "buzzmote-sim: " + At("none.txt") + ": No such file or directory\n"},
      {"--registry '" + At("r.reg") + "' --script '" + At("bad.txt") + "' --trace '" +
           At("t.jsonl") + "'",
       "buzzmote-sim: " + At("bad.txt") + ":3: unknown action: hover\n"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
  // The registry file still holds the text that was put there, and the trace file was never
  // created. This means every case was rejected before the simulator wrote anything to the disk.
  EXPECT_EQ(Slurp(dir / "r.reg"), reg);  // the run never started
  EXPECT_FALSE(fs::exists(dir / "t.jsonl"));
}

// Each run lasts one virtual second. The script picks the about menu item at 100 ms and the trace
// goes to stdout, so the open event's url shows which face was chosen. No option and zh give the
// same url. The --lang=de form is accepted and gives the same url as en.
TEST_F(Cli, LangPicksTheFaceAndTheDefaultIsTheChineseOne) {
  Put("about.txt", "100 menu pmiAbout\n");
  struct Case {
    std::string option, url;
  } cases[] = {
      {"", "https://buzzmote.example.org/"},
      {"--lang zh", "https://buzzmote.example.org/"},
      {"--lang en", "https://buzzmote.example.org/en/"},
      {"--lang=de", "https://buzzmote.example.org/en/"},
  };
  for (const Case& c : cases) {
    Result r = Run("--seconds 1 " + c.option + " --script '" + At("about.txt") + "' --trace -");
    EXPECT_EQ(r.status, 0) << c.option;
    EXPECT_NE(r.out.find("\"ev\":\"open\",\"url\":\"" + c.url + "\"}"), std::string::npos)
        << c.option << "\n"
        << r.out.substr(0, 400);
  }
}

// Same options and seed must give byte-identical traces, and a different seed a different trace. A
// two-second run writes more than 100 lines. It ends with an exit event at t 2000 with code 0,
// which is what the time limit produces.
TEST_F(Cli, SameOptionsSameTraceAndAnotherSeedAnother) {
  Put("s.txt", "300 touch 1\n800 tray dblclick\n900 check chbFlyFromCursor off\n");
  auto trace = [&](int seed) {
    Result r = Run("--seconds 2 --seed " + std::to_string(seed) + " --script '" + At("s.txt") +
                   "' --trace -");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    return r.out;
  };
  std::string a = trace(4), b = trace(4), c = trace(5);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_GT(std::count(a.begin(), a.end(), '\n'), 100);
  EXPECT_TRUE(a.ends_with("{\"t\":2000,\"ev\":\"exit\",\"code\":0}\n"));
}

}  // namespace
