// buzzmote on a virtual X server while it ends: a save that another
// process's lock holds up, and a later start that finds the one copy on its
// way out.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

using namespace std::chrono_literals;

constexpr char kOneFly[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"
    "\"Flies\"=dword:00000001\r\n\"FlyAway\"=dword:00000000\r\n"
    "\"OnTop\"=dword:00000001\r\n\"StartUp\"=dword:00000000\r\n";

// An X server, a settings folder, and the copies of the program started on them.
class Session {
 public:
  Session() {
    if (!x_.Ok()) return;
    config_ = TempDir();
    std::system(("mkdir -p '" + Folder() + "'").c_str());
    FILE* f = std::fopen(RegistryPath().c_str(), "wb");
    std::fputs(kOneFly, f);
    std::fclose(f);
  }
  ~Session() {
    copies_.clear();
    if (!config_.empty()) std::system(("rm -rf '" + config_ + "'").c_str());
  }
  XServer& X() { return x_; }
  bool Ok() const { return x_.Ok(); }
  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", x_.Display()}, {"XDG_CONFIG_HOME", config_}, {"HOME", config_}};
  }
  std::string Folder() const { return config_ + "/BuzzmotePro"; }
  std::string RegistryPath() const { return Folder() + "/registry.reg"; }
  std::string LogPath(int copy) const { return config_ + "/copy" + std::to_string(copy) + ".log"; }
  std::string Log(int copy) const { return ReadFile(LogPath(copy)); }

  Child& Start(std::vector<std::string> args) {
    args.insert(args.begin(), BUZZMOTE_EXE);
    copies_.push_back(std::make_unique<Child>(args, Env(), LogPath(int(copies_.size()))));
    return *copies_.back();
  }
  std::size_t Flies() { return Windows(x_.Connection(), x_.Root(), "frmPngFly").size(); }
  // Ends a copy as the session does; buzzmote-post's status for 1127.
  std::optional<int> AskToEnd(Child& copy, int signal) {
    if (signal) {
      copy.Signal(signal);
      return 0;
    }
    Child post({BUZZMOTE_POST_EXE, "1127"}, Env());
    return post.Wait(10s);
  }

 private:
  XServer x_;
  std::string config_;
  std::vector<std::unique_ptr<Child>> copies_;
};

// The settings folder's lock, held as another copy's save holds it.
class FolderLockHeld {
 public:
  explicit FolderLockHeld(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~FolderLockHeld() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// Whether process `pid` has `path` open: a save has the settings folder open
// from the wait for its lock until the file is replaced.
bool HasOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = readdir(dir)) {
    char target[4096];
    const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, std::size_t(n)) == path) found = true;
  }
  closedir(dir);
  return found;
}

struct WayOut {
  const char* what;
  int signal;  // 0: message 1127 from buzzmote-post
};

void PrintTo(const WayOut& w, std::ostream* os) {
  *os << w.what;
}

class ALockedSettingsFolder : public testing::TestWithParam<WayOut> {};

// Another process holds the settings folder's lock the whole time: the
// program's end waits a moment for it, then refuses the save as any refused
// save is refused (the reason on standard error, the file as it was) and
// ends, rather than holding the session's end for as long as the lock is held.
TEST_P(ALockedSettingsFolder, HoldsTheEndOnlyAMomentAndTheSaveIsRefused) {
  Session session;
  REQUIRE_XVFB(session.X());
  Child& program = session.Start({"hide"});
  ASSERT_TRUE(Eventually([&] { return session.Flies() == 1; }, 15s)) << session.Log(0);
  FolderLockHeld lock(session.Folder());
  ASSERT_TRUE(lock.Held());
  ASSERT_EQ(session.AskToEnd(program, GetParam().signal), 0);
  const std::optional<int> ended = program.Wait(20s);
  lock.Release();
  ASSERT_TRUE(ended.has_value()) << "the end waited on the lock: " << session.Log(0);
  EXPECT_EQ(*ended, 0);
  const std::string log = session.Log(0);
  EXPECT_NE(log.find("held the lock on " + session.Folder()), std::string::npos) << log;
  EXPECT_EQ(ReadFile(session.RegistryPath()), kOneFly);
}

INSTANTIATE_TEST_SUITE_P(X11Ending, ALockedSettingsFolder,
                         testing::Values(WayOut{"CloseMessage1127", 0}, WayOut{"SIGTERM", SIGTERM},
                                         WayOut{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.what); });

struct StartWhileEnding {
  const char* what;
  std::vector<std::string> args;
  bool settingsShown;
};

void PrintTo(const StartWhileEnding& c, std::ostream* os) {
  *os << c.what;
}

bool SettingsWindowShown(Session& session) {
  for (const auto& f : Windows(session.X().Connection(), session.X().Root(), "Buzzmote"))
    if (f.mapped && !f.overrideRedirect) return true;
  return false;
}

class AStartWhileTheCopyEnds : public testing::TestWithParam<StartWhileEnding> {};

// The one copy is held inside its save (a lock of the test's own, and the
// copy stopped there) when a later start comes. The later start's request
// must not go to the copy on its way out: it waits for it to go, and then
// runs itself, as a start with no copy running does.
TEST_P(AStartWhileTheCopyEnds, WaitsForItToGoAndRuns) {
  const StartWhileEnding& c = GetParam();
  Session session;
  REQUIRE_XVFB(session.X());
  Child& first = session.Start({"hide"});
  ASSERT_TRUE(Eventually([&] { return session.Flies() == 1; }, 15s)) << session.Log(0);
  FolderLockHeld lock(session.Folder());
  ASSERT_TRUE(lock.Held());
  first.Signal(SIGTERM);
  ASSERT_TRUE(Eventually([&] { return HasOpen(first.Pid(), session.Folder()); }, 10s))
      << "the copy did not begin its save: " << session.Log(0);
  first.Signal(SIGSTOP);
  Child& later = session.Start(c.args);
  // The later start has asked the copy once it waits for an answer; a start
  // that hands its request to the copy on its way out simply ends.
  ASSERT_TRUE(Eventually(
      [&] {
        return !later.Running() ||
               !Windows(session.X().Connection(), session.X().Root(), "Buzzmote request").empty();
      },
      15s))
      << session.Log(1);
  lock.Release();
  first.Signal(SIGCONT);
  EXPECT_EQ(first.Wait(10s), 0) << session.Log(0);
  ASSERT_TRUE(Eventually([&] { return session.Flies() == 1; }, 15s))
      << "no copy runs: " << session.Log(1);
  EXPECT_TRUE(later.Running()) << session.Log(1);
  if (c.settingsShown) {
    EXPECT_TRUE(Eventually([&] { return SettingsWindowShown(session); }, 10s));
  }
  ASSERT_EQ(session.AskToEnd(later, 0), 0);
  EXPECT_EQ(later.Wait(10s), 0) << session.Log(1);
}

INSTANTIATE_TEST_SUITE_P(X11Ending, AStartWhileTheCopyEnds,
                         testing::Values(StartWhileEnding{"Plain", {"hide"}, false},
                                         StartWhileEnding{"Settings", {"--settings"}, true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace buzzmote::x11test
