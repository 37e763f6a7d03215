// The buzzmote binary's answers to its command line, as a terminal sees them:
// exit status, standard output and standard error apart. No display is
// given, and none may be needed; nor may the settings' folder be touched.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Holds one run's outcome: status is the exit status, or 128 plus the signal's number when a
// signal ended it, and stays -1 when the run timed out or posix_spawn failed.
struct Ran {
  int status = -1;  // -1: did not end in time
  std::string out, err;
};

// Gives the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

// A home, a config folder and a runtime folder of the test's own, all empty.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the Xs in place, so pattern then holds the folder it made; /out keeps the
    // captured streams away from the three folders that ExpectUntouched checks.
    char pattern[] = "/tmp/buzzmote-cli.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* sub : {"/home", "/config", "/runtime", "/out"})
      ASSERT_EQ(mkdir((dir_ + sub).c_str(), 0700), 0);
  }
  void TearDown() override {
    // dir_ stays empty when SetUp failed before naming the folder, so nothing is removed then.
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Runs buzzmote with `args` and no display; waits 20 s at most.
  Ran Run(const std::vector<std::string>& args) {
    // The child gets only this environment, not the test's own: there is no DISPLAY or
    // WAYLAND_DISPLAY, and every folder the program might write to lies inside the test's folder.
    std::vector<std::string> env = {"HOME=" + dir_ + "/home", "XDG_CONFIG_HOME=" + dir_ + "/config",
                                    "XDG_RUNTIME_DIR=" + dir_ + "/runtime", "LANG=C.UTF-8",
                                    "PATH=/usr/bin:/bin"};
    std::vector<std::string> argv = {BUZZMOTE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers point into the strings of argv and env, so neither vector may change until
    // posix_spawn has returned.
    std::vector<char*> cargv, cenv;
    for (std::string& a : argv)
      cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : env)
      cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const std::string out = dir_ + "/out/stdout", err = dir_ + "/out/stderr";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard input reads from /dev/null, so the program cannot wait on a terminal; standard
    // output and standard error go to separate files, so each can be checked on its own.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, cargv[0], &files, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&files);
    Ran ran;
    // A spawn that fails comes back like a timeout, with status -1 and empty streams.
    if (spawned != 0) return ran;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // Polls every 20 ms. Once 20 s have passed, the child is killed and reaped so that no zombie
    // is left, and status stays -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return ran;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // As a shell reports it: a child ended by SIGKILL (9) gives 137.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    return ran;
  }

  // Nothing written where the settings, the autostart entry or the one
  // copy's socket would go.
  void ExpectUntouched() {
    // Entries runs a second time only when the check fails, so front() is only taken from a list
    // that is not empty.
    for (const char* sub : {"/home", "/config", "/runtime"})
      EXPECT_TRUE(Entries(dir_ + sub).empty()) << sub << " holds " << Entries(dir_ + sub).front();
  }

  std::string dir_;
};

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;  // what standard output starts with; empty: nothing
  std::string err;  // likewise for standard error
};

class Answers : public CommandLine, public ::testing::WithParamInterface<Case> {};

const std::string kUsage = "Usage: buzzmote [hide | --settings | --add N | --clear | --exit]";

bool StartsWith(const std::string& text, const std::string& start) {
  // An empty expectation means the stream must be empty, not that anything may start it.
  return start.empty() ? text.empty() : text.starts_with(start);
}

TEST_P(Answers, ExitStatusAndStreams) {
  const Case& c = GetParam();
  const Ran ran = Run(c.args);
  EXPECT_EQ(ran.status, c.status) << ran.err;
  EXPECT_TRUE(StartsWith(ran.out, c.out)) << ran.out;
  EXPECT_TRUE(StartsWith(ran.err, c.err)) << ran.err;
  ExpectUntouched();
}

// Help and version go to standard output with status 0. An unknown option gives status 2, with the
// complaint and then the usage on standard error. A bad --add count gives status 1. With "hide
// --help", the later --help still decides the answer.
INSTANTIATE_TEST_SUITE_P(
    Words, Answers,
    ::testing::Values(Case{{"--help"}, 0, kUsage, ""}, Case{{"-h"}, 0, kUsage, ""},
                      Case{
                          {"--version"}, 0, std::string("buzzmote ") + BUZZMOTE_VERSION + "\n", ""},
                      Case{{"--bogus"}, 2, "", "buzzmote: unknown option --bogus\n" + kUsage},
                      // Once a plain start, as every word but "hide" was.
                      Case{{"-hide"}, 2, "", "buzzmote: unknown option -hide\n" + kUsage},
                      Case{{"hide", "--help"}, 0, kUsage, ""},
                      Case{{"--add", "x"},
                           1,
                           "",
                           "buzzmote: --add takes a number of flies from 1 to 99, not x.\n"}));

TEST_F(CommandLine, UsageNamesWhereTheSettingsLiveAndWhatChoosesTheWay) {
  const Ran ran = Run({"--help"});
  for (const char* said : {"$XDG_CONFIG_HOME/BuzzmotePro/registry.reg", "BUZZMOTE_PLATFORM",
                           "WAYLAND_DISPLAY", "DISPLAY", "BUZZMOTE_VERBOSE", "autostart"})
    EXPECT_NE(ran.out.find(said), std::string::npos) << said << " not in:\n" << ran.out;
  EXPECT_TRUE(ran.out.ends_with(".\n")) << ran.out;
}

// The manual page and the launcher say what the program takes.
TEST_F(CommandLine, ManualPageAndLauncherAgreeWithTheUsage) {
  const std::string usage = Run({"--help"}).out;
  std::string manual = ReadAll(MAN_PAGE);
  // The manual page writes each hyphen as \-; turning these back into plain hyphens lets the
  // option names below be found in it.
  for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
    manual.replace(at, 2, "-");
  for (const char* word :
       {"hide", "--settings", "--add", "--clear", "--exit", "--verbose", "-h", "--help",
        "--version", "BUZZMOTE_PLATFORM", "BUZZMOTE_VERBOSE", "WAYLAND_DISPLAY", "registry.reg"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word << " not in the usage";
    EXPECT_NE(manual.find(word), std::string::npos) << word << " not in the manual page";
  }
  std::istringstream launcher(ReadAll(LAUNCHER));
  int actions = 0;
  for (std::string line; std::getline(launcher, line);) {
    if (!line.starts_with("Exec=buzzmote ")) continue;
    // 14 is the length of "Exec=buzzmote ", and the word runs to the next blank or the end of the
    // line: "Exec=buzzmote --add 1" gives "--add". The word must then appear in the usage with two
    // blanks before it and one after, as an entry of the usage's list.
    const std::string word = line.substr(14, line.find(' ', 14) - 14);
    EXPECT_NE(usage.find("  " + word + " "), std::string::npos) << line;
    ++actions;
  }
  // Counts only the Exec= lines that start the program with a word; exactly five are expected.
  EXPECT_EQ(actions, 5);
}

}  // namespace
