// buzzmote-sim's command line and one whole run: files checked before the
// start, the end of virtual time, exit codes, what is left on the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/common/reg_file.h"
#include "backends/sim/runner.h"
#include "tests/sim/recording_sink.h"
#include "tests/support/scratch_dir.h"

namespace buzzmote::sim {
namespace {

namespace fs = std::filesystem;

// Wraps ParseRunOptions so a test can pass a braced list. Index 0 holds the parsed options and
// index 1 the error text.
std::variant<RunOptions, std::string> Parse(std::vector<std::string_view> args) {
  return ParseRunOptions(args);
}

// Mixes the "--opt value" and "--opt=value" forms. 2.5 seconds becomes 2500 ms. Repeated --fault
// options accumulate in command-line order.
TEST(RunOptions, EveryOptionOfTheCommandLine) {
  auto parsed = Parse({"--seconds",   "2.5",       "--seed=7", "--screen",   "1024x768",
                       "--work-area", "1024x700",  "--args",   "\"hide\" x", "--registry",
                       "r.reg",       "--script",  "s.txt",    "--trace",    "-",
                       "--record",    "r.png",     "--fps",    "10",         "--msgbox-ms",
                       "300",         "--lang=en", "--fault",  "tray-add",   "--fault=timers"});
  ASSERT_EQ(parsed.index(), 0u) << std::get<1>(parsed);
  const RunOptions& o = std::get<0>(parsed);
  EXPECT_EQ(o.ms, 2500);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.screen, (platform::Size{1024, 768}));
  EXPECT_EQ(o.workArea, (platform::Size{1024, 700}));
  EXPECT_EQ(o.args, "\"hide\" x");
  EXPECT_EQ(o.registry, "r.reg");
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.trace, "-");
  EXPECT_EQ(o.record, "r.png");
  EXPECT_EQ(o.fps, 10);
  EXPECT_EQ(o.msgboxMs, 300);
  EXPECT_EQ(o.language, "en");
  EXPECT_EQ(o.faults, (std::vector<Fault>{Fault::TrayAdd, Fault::Timers}));
  // With no arguments: 10 seconds, 25 fps and no work area.
  auto defaults = Parse({});
  ASSERT_EQ(defaults.index(), 0u);
  EXPECT_EQ(std::get<0>(defaults).ms, 10000);
  EXPECT_EQ(std::get<0>(defaults).fps, 25);
  EXPECT_FALSE(std::get<0>(defaults).workArea);
  // Recorded traces and scenarios show the Chinese texts.
  EXPECT_EQ(std::get<0>(defaults).language, "zh");
}

// Each message is compared exactly and carries neither the program-name prefix nor "(see --help)".
// The work-area case gives no --screen, so 2000x100 is checked against the default screen.
// Language codes must be lowercase letters, and an empty value is refused.
TEST(RunOptions, BadOptionsAreRefused) {
  struct Case {
    std::vector<std::string_view> args;
    const char* message;
  } cases[] = {
      {{"--speed", "2"}, "unknown option --speed"},
      {{"extra"}, "unexpected argument extra"},
      {{"--seconds"}, "--seconds needs a value"},
      {{"--seconds", "-1"}, "--seconds needs a number of seconds from 0 to 1e9, not -1"},
      {{"--seconds", "ten"}, "--seconds needs a number of seconds from 0 to 1e9, not ten"},
      {{"--seed", "-3"}, "--seed needs a whole number from 0 to 4294967295, not -3"},
      {{"--screen", "1920*1080"}, "--screen needs WIDTHxHEIGHT (1 to 16384 each), not 1920*1080"},
      {{"--screen", "0x1080"}, "--screen needs WIDTHxHEIGHT (1 to 16384 each), not 0x1080"},
      {{"--screen", "100000x100"}, "--screen needs WIDTHxHEIGHT (1 to 16384 each), not 100000x100"},
      {{"--work-area=2000x100"}, "the work area must fit within the screen"},
      {{"--fps", "0"}, "--fps needs a whole number from 1 to 1000, not 0"},
      {{"--msgbox-ms", "1.5"}, "--msgbox-ms needs a whole number of milliseconds, not 1.5"},
      {{"--trace="}, "--trace needs a file name"},
      {{"--fault", "tray"},
       "--fault needs timers, layered-style, layered-update, registry-write or tray-add, not tray"},
      {{"--lang", "en_US.UTF-8"},
       "--lang needs a language code of two or three letters (zh, en), not en_US.UTF-8"},
      {{"--lang", "EN"}, "--lang needs a language code of two or three letters (zh, en), not EN"},
      {{"--lang="}, "--lang needs a language code of two or three letters (zh, en), not "},
  };
  for (const Case& c : cases) {
    auto parsed = Parse(c.args);
    ASSERT_EQ(parsed.index(), 1u) << c.message;
    EXPECT_EQ(std::get<1>(parsed), c.message);
  }
}

// Every run reads and writes its registry file and trace inside the scratch directory and lasts
// one virtual second unless a test changes options.
class Run : public testing_support::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    options.registry = (dir / "registry.reg").string();
    options.trace = (dir / "trace.jsonl").string();
    options.ms = 1000;
  }
  // Runs the simulation in this process, with stdout passed through and errors written to a
  // temporary file. After rewinding, at most 1023 bytes are read into the zeroed buffer and become
  // errors.
  int Go(const Program& program) {
    std::FILE* err = std::tmpfile();
    int status = RunSimulation(options, program, stdout, err);
    std::rewind(err);
    char buf[1024] = {};
    errors.assign(buf, std::fread(buf, 1, sizeof buf - 1, err));
    std::fclose(err);
    return status;
  }
  std::vector<std::string> TraceLines() {
    std::vector<std::string> lines;
    std::istringstream in(Slurp(dir / "trace.jsonl"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  RunOptions options;
  std::string errors;
};

// A program that writes one setting, then runs its loop for ever.
int SetAndLoop(Desktop& desk) {
  platform::RegKey key = desk.RegCreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
  std::uint32_t five = 5;
  desk.RegSetValue(key, "Flies",
                   {platform::RegType::Dword, std::string(reinterpret_cast<char*>(&five), 4)});
  // The timer gives the loop something to wait for. The function ends only when HandleMessage
  // throws at the end of virtual time.
  desk.SetTimer(300, 0);
  for (;;)
    desk.HandleMessage();
}

// Reaching the 1000 ms limit counts as exit code 0, with no error text. The trace has exactly two
// lines: the registry write and the exit. The registry file is still saved, and loading it back
// finds Flies with the four bytes that were written.
TEST_F(Run, TimeRunningOutEndsTheRunAsAKill) {
  EXPECT_EQ(Go(SetAndLoop), 0);
  EXPECT_EQ(errors, "");
  auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.back(), R"({"t":1000,"ev":"exit","code":0})");
  auto loaded = regfile::LoadFile(options.registry);
  ASSERT_EQ(loaded.index(), 0u);
  const regfile::Key* k = std::get<0>(loaded).Find("HKEY_CURRENT_USER\\Software\\BuzzmotePro");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->Find("Flies")->data.data, std::string("\x05\0\0\0", 4));
}

// The program's return value, 255, becomes the run's status, and the exit event is traced at the
// moment it returned, 250 ms. The OnTop value shows that the registry file was loaded before the
// program started.
TEST_F(Run, TheProgramsExitCodeIsTheRunsExitCode) {
  Put(options.registry,
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n"
      "\"OnTop\"=dword:00000000\n");
  EXPECT_EQ(Go([](Desktop& desk) {
              desk.RunUntil(250);
              auto key = desk.RegCreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
              EXPECT_TRUE(desk.RegQueryValue(key, "OnTop"));  // loaded before the start
              return 255;
            }),
            255);
  EXPECT_EQ(TraceLines().back(), R"({"t":250,"ev":"exit","code":255})");
}

// The comment line in the script is skipped. At 100 ms the endsession action asks the program
// whether the session may end and, given true, tells it the session ends.
TEST_F(Run, ScriptActionsReachTheProgram) {
  Put(dir / "script.txt", "# the user\n100 endsession\n");
  options.script = (dir / "script.txt").string();
  std::vector<std::string> log;
  EXPECT_EQ(Go([&](Desktop& desk) {
              testing::RecordingSink sink(desk);
              sink.endSessionAnswer = true;
              // Keeps handling messages until the query and the end-session notice have both been
              // logged.
              while (sink.log.size() < 2)
                desk.HandleMessage();
              log = sink.log;
              return 0;
            }),
            0);
  EXPECT_EQ(log, (std::vector<std::string>{"100:queryendsession", "100:endsession yes"}));
}

// Each case must return 2 without calling the program, print the error with the program-name
// prefix, and create neither the trace nor the registry file. An empty script means no script. The
// bad registry file's value comes before any key header, and the file is left untouched.
TEST_F(Run, BadFilesStopTheRunBeforeItStarts) {
  Put(dir / "bad-script.txt", "0 close\n10 hover 1\n");
  Put(dir / "bad.reg", "Windows Registry Editor Version 5.00\n\n\"x\"=dword:1\n");
  struct Case {
    std::string registry, script, error;
  } cases[] = {
      {options.registry, (dir / "none.txt").string(),
       (dir / "none.txt").string() + ": No such file or directory"},
      {options.registry, (dir / "bad-script.txt").string(),
       (dir / "bad-script.txt").string() + ":2: unknown action: hover"},
      {(dir / "bad.reg").string(), "", (dir / "bad.reg").string() + ":3: value before any key"},
  };
  // The same options object is reused, so both fields are set on every pass.
  for (const Case& c : cases) {
    options.registry = c.registry;
    options.script = c.script;
    bool ran = false;
    EXPECT_EQ(Go([&](Desktop&) {
                ran = true;
                return 0;
              }),
              2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(errors, "buzzmote-sim: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(dir / "trace.jsonl"));
    EXPECT_FALSE(fs::exists(dir / "registry.reg"));
  }
  EXPECT_EQ(Slurp(dir / "bad.reg"), "Windows Registry Editor Version 5.00\n\n\"x\"=dword:1\n");
}

// At 10 fps over 1000 ms, virtual time steps at 0, 100, ..., 1000: eleven ticks on a 32x24 screen.
TEST_F(Run, RecordingHasAFrameForEveryStepOfVirtualTime) {
  options.record = (dir / "run.png").string();
  options.fps = 10;
  options.screen = {32, 24};
  options.ms = 1000;
  EXPECT_EQ(Go(SetAndLoop), 0);
  std::string png = Slurp(dir / "run.png");
  ASSERT_GT(png.size(), 8u);
  // acTL follows the 25-byte IHDR chunk; nothing moves, so one frame holds
  // all eleven ticks from 0 to 1000 ms.
  EXPECT_EQ(png.substr(37, 4), "acTL");
  // Reads an unsigned 32-bit big-endian number, the byte order PNG uses.
  auto be32 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<unsigned char>(png[at + 1]) << 16 |
           static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
  };
  // The first field of acTL is the frame count: one, since every tick looks the same.
  EXPECT_EQ(be32(41), 1u);
  std::size_t fctl = png.find("fcTL");
  ASSERT_NE(fctl, std::string::npos);
  // delay_num is a 2-byte big-endian field that starts 20 bytes into the fcTL data. Its low byte,
  // 11, gives 11 ticks × 1/10 s.
  EXPECT_EQ(static_cast<unsigned char>(png[fctl + 4 + 21]), 11);  // delay 11/10 s
}

}  // namespace
}  // namespace buzzmote::sim
