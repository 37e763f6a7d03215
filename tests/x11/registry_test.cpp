// The registry file of the Linux desktop under the ways it gets lost or
// stuck: a save stopped half-way, files the user never meant as settings,
// leftovers of stopped saves, a second unreadable file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "backends/common/reg_file.h"
#include "backends/x11/registry.h"
#include "tests/support/scratch_dir.h"

namespace buzzmote::x11 {
namespace {

using platform::RegType;
using platform::RegValue;

constexpr const char* kSettings = "Software\\BuzzmotePro";
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

RegValue Dword(std::uint32_t v) {
  return {RegType::Dword, std::string(reinterpret_cast<const char*>(&v), 4)};
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class RegistryFile : public testing_support::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    std::filesystem::create_directories(Folder());
  }
  std::string Folder() const { return Home() + "/BuzzmotePro"; }
  std::string File() const { return Folder() + "/registry.reg"; }
  std::string Home() const { return (dir / "home").string(); }

  // One save as the program makes it: the four values, one flush, then the
  // Run value.
  static void Save(UserRegistry& reg, std::uint32_t v) {
    const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
    for (const char* name : {"FlyAway", "OnTop", "Startup", "Flies"})
      ASSERT_TRUE(reg.Set(key, name, Dword(v)));
    ASSERT_TRUE(reg.Flush(key));
    reg.Close(key);
    const auto run = reg.CreateKey(kRun, platform::RegAccess::Write);
    if (v) {
      ASSERT_TRUE(
          reg.Set(run, "BuzzmotePro", {RegType::Sz, std::string("/usr/bin/buzzmote\0", 18)}));
    } else {
      reg.Delete(run, "BuzzmotePro");
    }
    reg.Close(run);
  }
};

TEST_F(RegistryFile, OneSaveReplacesTheFileOnce) {
  UserRegistry reg(Home());
  Save(reg, 0);
  struct stat before {};
  ASSERT_EQ(stat(File().c_str(), &before), 0);
  const std::string old = Read(File());

  const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
  for (const char* name : {"FlyAway", "OnTop", "Startup", "Flies"}) {
    ASSERT_TRUE(reg.Set(key, name, Dword(1)));
    EXPECT_EQ(Read(File()), old) << "written at " << name;
  }
  ASSERT_TRUE(reg.Flush(key));
  struct stat after {};
  ASSERT_EQ(stat(File().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_NE(Read(File()).find("\"Flies\"=dword:00000001"), std::string::npos);
  // Nothing left to write: a second flush leaves the file alone.
  ASSERT_TRUE(reg.Flush(key));
  struct stat again {};
  ASSERT_EQ(stat(File().c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, after.st_ino);
}

// Which save the file holds: 0 or 1 when all four values are of one save,
// -1 for a mix.
int SaveInFile(const std::string& text) {
  auto parsed = regfile::Parse(text);
  if (parsed.index() != 0) return -1;
  const regfile::Key* key = std::get<0>(parsed).Find("HKEY_CURRENT_USER\\Software\\BuzzmotePro");
  if (!key) return -1;
  int seen = -2;
  for (const char* name : {"FlyAway", "OnTop", "Startup", "Flies"}) {
    const regfile::Value* v = key->Find(name);
    const int value = !v                              ? -1
                      : v->data.data == Dword(1).data ? 1
                      : v->data.data == Dword(0).data ? 0
                                                      : -1;
    if (value < 0 || (seen != -2 && value != seen)) return -1;
    seen = value;
  }
  return seen;
}

// A save killed at any moment leaves the four values all old or all new, and
// a new autostart entry only beside the new values. Five separate
// replacements left a mix in about one kill of forty.
TEST_F(RegistryFile, AKilledSaveLeavesTheOldValuesOrTheNew) {
  {
    UserRegistry reg(Home());
    Save(reg, 0);
  }
  const std::string autostart = Home() + "/autostart/BuzzmotePro.desktop";
  int mixes = 0;
  for (int kill = 0; kill < 60; ++kill) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      UserRegistry reg(Home());
      Save(reg, 1);
      pause();
    }
    // Kills spread over the save and a little past its end.
    usleep(static_cast<useconds_t>(200 + 150 * kill));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    const int held = SaveInFile(Read(File()));
    if (held < 0) ++mixes;
    if (Exists(autostart) && held != 1) ++mixes;
    // The old state back for the next kill.
    UserRegistry reg(Home());
    Save(reg, 0);
  }
  EXPECT_EQ(mixes, 0);
}

struct NotSettings {
  const char* what;
  void (*make)(const std::string& file);
  const char* reason;  // part of the notice
};

class NotASettingsFile : public RegistryFile, public testing::WithParamInterface<NotSettings> {};

// Whatever stands in the file's place, start-up neither hangs nor grows
// without end: it is kept aside like an unreadable file, and the user is told where.
TEST_P(NotASettingsFile, IsKeptAsideAndTold) {
  GetParam().make(File());
  UserRegistry reg(Home());
  const std::string notice = reg.TakeNotice();
  EXPECT_NE(notice.find(GetParam().reason), std::string::npos) << notice;
  EXPECT_NE(notice.find("It was kept as " + File() + ".broken;"), std::string::npos) << notice;
  EXPECT_EQ(reg.TakeNotice(), "") << "told once";
  EXPECT_FALSE(Exists(File()));
  EXPECT_TRUE(Exists(File() + ".broken"));
  Save(reg, 1);
  EXPECT_NE(Read(File()).find("\"Flies\"=dword:00000001"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    X11, NotASettingsFile,
    testing::Values(
        NotSettings{"Endless",
                    [](const std::string& f) { ASSERT_EQ(symlink("/dev/zero", f.c_str()), 0); },
                    "not a regular file"},
        NotSettings{"Pipe", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
                    "not a regular file"},
        NotSettings{"Folder", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0700), 0); },
                    "not a regular file"},
        // A valid file, only far larger than settings ever are.
        NotSettings{"OverOneMebibyte",
                    [](const std::string& f) {
                      std::ofstream out(f, std::ios::binary);
                      out << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n"
                             "\"Big\"=hex:"
                          << std::string(1 << 20, '0') << "\n";
                    },
                    "larger than 1048576 bytes"},
        NotSettings{"Garbage",
                    [](const std::string& f) { std::ofstream(f) << "not a registry file\n"; },
                    "registry.reg:1: not a registry file"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(RegistryFile, ASecondUnreadableFileKeepsTheFirstCopy) {
  std::vector<std::string> kept;
  for (const char* garbage : {"first\n", "second\n", "third\n"}) {
    std::ofstream(File()) << garbage;
    UserRegistry reg(Home());
    const std::string notice = reg.TakeNotice();
    const std::size_t at = notice.find("kept as ");
    ASSERT_NE(at, std::string::npos) << notice;
    kept.push_back(notice.substr(at + 8, notice.find(';', at) - at - 8));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{File() + ".broken", File() + ".broken-2",
                                            File() + ".broken-3"}));
  EXPECT_EQ(Read(kept[0]), "first\n");
  EXPECT_EQ(Read(kept[1]), "second\n");
  EXPECT_EQ(Read(kept[2]), "third\n");
}

TEST_F(RegistryFile, LeftoversOfStoppedSavesGoAtTheNextStart) {
  std::filesystem::create_directories(Home() + "/autostart");
  const std::vector<std::string> stale = {Folder() + "/.registry.reg.Ab12Cd",
                                          Home() + "/autostart/.BuzzmotePro.desktop.x1Y2z3"};
  // Younger than a minute: perhaps another instance's save under way.
  const std::string fresh = Folder() + "/.registry.reg.Fresh1";
  // Not a leftover of ours.
  const std::string other = Folder() + "/.registry.reg.keep";
  for (const std::string& path : stale) {
    std::ofstream(path) << "half";
    const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  }
  std::ofstream(fresh) << "half";
  std::ofstream(other) << "mine";
  UserRegistry reg(Home());
  for (const std::string& path : stale)
    EXPECT_FALSE(Exists(path)) << path;
  EXPECT_TRUE(Exists(fresh));
  EXPECT_TRUE(Exists(other));
  EXPECT_EQ(reg.TakeNotice(), "");
}

// What the file could not carry is refused when set, not at every later
// flush, which would make every save fail.
TEST_F(RegistryFile, ANameTheFileCannotCarryIsRefusedWhenSet) {
  UserRegistry reg(Home());
  const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
  EXPECT_FALSE(reg.Set(key, "Fli\nes", Dword(1)));
  EXPECT_NE(reg.LastError().find("control character"), std::string::npos);
  ASSERT_TRUE(reg.Set(key, "Flies", Dword(2)));
  EXPECT_TRUE(reg.Flush(key));
}

// --- What others wrote while the program ran -----------------------------------

constexpr const char* kStart =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n\"Flies\"=dword:00000005\n";

struct Meanwhile {
  const char* what;
  // Changes the settings folder behind the program's back.
  void (*change)(const std::string& home, const std::string& file);
  const char* kept;  // a line that must be in the file after the program's save
};

void PrintTo(const Meanwhile& m, std::ostream* os) {
  *os << m.what;
}

const Meanwhile kMeanwhile[] = {
    {"AnotherCopySaved",
     [](const std::string& home, const std::string&) {
       UserRegistry other(home);
       const auto key = other.CreateKey(kSettings, platform::RegAccess::Write);
       ASSERT_TRUE(other.Set(key, "OnTop", Dword(0)));
       ASSERT_TRUE(other.Flush(key));
     },
     "\"OnTop\"=dword:00000000"},
    {"AHandEditAddedAValue",
     [](const std::string&, const std::string& file) {
       std::ofstream(file, std::ios::app) << "\"Note\"=\"mine\"\n";
     },
     "\"Note\"=\"mine\""},
    {"AHandEditAddedAKey",
     [](const std::string&, const std::string& file) {
       std::ofstream(file, std::ios::app) << "\n[HKEY_CURRENT_USER\\Software\\Other]\n@=\"x\"\n";
     },
     "[HKEY_CURRENT_USER\\Software\\Other]"},
};

class WhatOthersWrote : public RegistryFile, public testing::WithParamInterface<Meanwhile> {};

// The save reads the file again and changes only what this program set: a
// copy started earlier, or a hand edit, is not reverted.
TEST_P(WhatOthersWrote, IsKeptBesideThisProgramsSave) {
  std::ofstream(File()) << kStart;
  UserRegistry reg(Home());
  const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
  GetParam().change(Home(), File());
  ASSERT_TRUE(reg.Set(key, "Flies", Dword(9)));
  ASSERT_TRUE(reg.Flush(key)) << reg.LastError();
  const std::string saved = Read(File());
  EXPECT_NE(saved.find("\"Flies\"=dword:00000009"), std::string::npos) << saved;
  EXPECT_NE(saved.find(GetParam().kept), std::string::npos) << saved;
  EXPECT_EQ(saved.find("dword:00000005"), std::string::npos) << saved;
  // What the program reads afterwards is what the file holds.
  EXPECT_TRUE(UserRegistry(Home()).TakeNotice().empty());
}

INSTANTIATE_TEST_SUITE_P(Registry, WhatOthersWrote, testing::ValuesIn(kMeanwhile),
                         [](const auto& info) { return std::string(info.param.what); });

// A value this program deletes goes, and only that one.
TEST_F(RegistryFile, ADeleteTakesOnlyItsOwnValue) {
  std::ofstream(File()) << kStart << "\"Gone\"=dword:00000001\n";
  UserRegistry reg(Home());
  const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
  std::ofstream(File(), std::ios::app) << "\"Later\"=dword:00000002\n";
  reg.Delete(key, "Gone");
  ASSERT_TRUE(reg.Flush(key)) << reg.LastError();
  const std::string saved = Read(File());
  EXPECT_EQ(saved.find("\"Gone\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"Later\"=dword:00000002"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"Flies\"=dword:00000005"), std::string::npos) << saved;
}

// Saves of two copies take turns: each reads the file only once the other's
// replacement is done, so neither writes over the other's values.
TEST_F(RegistryFile, SavesOfManyCopiesLoseNoValue) {
  std::ofstream(File()) << kStart;
  constexpr int kCopies = 6;
  std::vector<pid_t> children;
  for (int i = 0; i < kCopies; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      UserRegistry reg(Home());
      const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
      bool ok = reg.Set(key, ("Copy" + std::to_string(i)).c_str(), Dword(i));
      ok = ok && reg.Flush(key);
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string saved = Read(File());
  for (int i = 0; i < kCopies; ++i)
    EXPECT_NE(saved.find("\"Copy" + std::to_string(i) + "\""), std::string::npos) << saved;
}

// Another process that holds the folder's lock (a copy stopped inside its
// own save) holds this save for a short while, never for as long as it
// likes: the save is refused then, the file left as it was, and the program's
// end goes on. A lock let go during the wait lets the save land.
TEST_F(RegistryFile, ALockHeldElsewhereHoldsTheSaveOnlyAShortWhile) {
  std::ofstream(File()) << kStart;
  // flock takes turns between open files, so a second open of the folder
  // holds it against the registry as another process would.
  const int holder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  auto saveFlies = [&](std::chrono::milliseconds wait) {
    UserRegistry reg(Home(), wait);
    const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
    const bool saved = reg.Set(key, "Flies", Dword(9)) && reg.Flush(key);
    return std::make_pair(saved, reg.LastError());
  };

  // The program's own wait, with the lock held throughout.
  auto refused = std::async(std::launch::async, saveFlies, UserRegistry::kLockWait);
  const bool ended = refused.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!ended) flock(holder, LOCK_UN);  // else the test would never end
  ASSERT_TRUE(ended) << "the save waited on the lock without end";
  const auto [saved, why] = refused.get();
  EXPECT_FALSE(saved);
  EXPECT_NE(why.find("held the lock on " + Folder()), std::string::npos) << why;
  EXPECT_EQ(Read(File()), kStart);
  EXPECT_FALSE(Exists(File() + ".broken"));

  // A lock let go while the save waits: the save lands.
  auto waiting = std::async(std::launch::async, saveFlies, std::chrono::milliseconds(60'000));
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "saved while another held the lock";
  ASSERT_EQ(flock(holder, LOCK_UN), 0);
  EXPECT_TRUE(waiting.get().first);
  EXPECT_NE(Read(File()).find("\"Flies\"=dword:00000009"), std::string::npos) << Read(File());
  close(holder);
}

// --- Files the program must not write over --------------------------------------

// A file that reads fine just under the limit, whose values the writer would
// spread over more lines than the reader takes: the save is refused with the
// reason, and the file stays as it was, readable at the next start.
TEST_F(RegistryFile, ASaveNeverWritesWhatTheReaderRefuses) {
  std::string blob;
  for (int i = 0; i < 345'000; ++i)
    blob += i ? ",00" : "00";
  const std::string stored = std::string(kStart) + "\"Blob\"=hex:" + blob + "\n";
  ASSERT_LT(stored.size(), regfile::kMaxFileBytes);
  std::ofstream(File()) << stored;
  {
    UserRegistry reg(Home());
    EXPECT_EQ(reg.TakeNotice(), "");
    const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
    ASSERT_TRUE(reg.Set(key, "Flies", Dword(7)));
    EXPECT_FALSE(reg.Flush(key));
    EXPECT_NE(reg.LastError().find("more than the 1048576"), std::string::npos) << reg.LastError();
  }
  EXPECT_EQ(Read(File()), stored);
  UserRegistry next(Home());
  EXPECT_EQ(next.TakeNotice(), "");
  EXPECT_FALSE(Exists(File() + ".broken"));
}

// A file the user made read-only stays, unchanged, and the save says why.
TEST_F(RegistryFile, AReadOnlyFileIsKeptAndTheSaveSaysWhy) {
  std::ofstream(File()) << kStart;
  ASSERT_EQ(chmod(File().c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(File().c_str(), &before), 0);
  UserRegistry reg(Home());
  const auto key = reg.CreateKey(kSettings, platform::RegAccess::Write);
  ASSERT_TRUE(reg.Set(key, "Flies", Dword(8)));
  EXPECT_FALSE(reg.Flush(key));
  EXPECT_NE(reg.LastError().find("read-only (mode 0444)"), std::string::npos) << reg.LastError();
  struct stat after {};
  ASSERT_EQ(stat(File().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Read(File()), kStart);
}

// A key opened to read takes no write.
TEST_F(RegistryFile, AKeyOpenedToReadRefusesWrites) {
  std::ofstream(File()) << kStart;
  UserRegistry reg(Home());
  const auto key = reg.CreateKey(kSettings, platform::RegAccess::Read);
  EXPECT_EQ(reg.Query(key, "Flies").value().data, Dword(5).data);
  EXPECT_FALSE(reg.Set(key, "Flies", Dword(6)));
  reg.Delete(key, "Flies");
  reg.Close(key);
  EXPECT_EQ(Read(File()), kStart);
}

}  // namespace
}  // namespace buzzmote::x11
