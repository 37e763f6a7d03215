// Message 1127 and later starts' requests without an X display: the
// runtime folder's socket, which only this user's processes may use and
// which acts only on the messages the program takes from another process.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "backends/x11/local_message.h"

namespace buzzmote::x11 {
namespace {

using Kind = LocalMessage::Kind;

TEST(LocalMessage, OnlyACloseAndWellFormedRequestsAct) {
  struct Case {
    std::uint32_t kind, value, count;
    bool acts;
  } cases[] = {
      {1, 1127, 0, true},   // close the program
      {1, 1126, 0, false},  // any other window message
      {1, 1025, 0, false},  // not even the tray's
      {1, 1127, 3, false},  // a close carries nothing more
      {2, 1, 0, true},      // show the settings
      {2, 2, 5, true},      // add five flies
      {2, 2, 99, true},    {2, 2, 0, false},    {2, 2, 100, false}, {2, 3, 0, true},  // clear
      {2, 4, 0, true},                                                                // exit
      {2, 4, 1, false},  // exit takes no count
      {2, 5, 0, false},  // no such command
      {0, 1127, 0, false}, {3, 1127, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.value << " " << c.count);
    const LocalMessage message{static_cast<Kind>(c.kind), c.value, c.count};
    std::uint8_t bytes[kLocalMessageBytes];
    WriteLocalMessage(message, bytes);
    const auto read = ReadLocalMessage(bytes);
    EXPECT_EQ(read.has_value(), c.acts);
    if (read) {
      EXPECT_EQ(*read, message);
    }
  }
}

// A runtime folder of the test's own, as XDG_RUNTIME_DIR.
class LocalSocket : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/buzzmote-local-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    runtime_ = dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    hadRuntime_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (hadRuntime_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(runtime_);
  }
  std::string Folder() {
    std::string error;
    auto folder = LocalFolder(&error);
    EXPECT_TRUE(folder) << error;
    return folder.value_or("");
  }
  // Sends from another thread while this one serves, as two processes would.
  std::pair<LocalSend, std::optional<LocalMessage>> RoundTrip(LocalEndpoint& endpoint,
                                                              const std::string& folder,
                                                              const LocalMessage& message) {
    auto sent = std::async(std::launch::async,
                           [&] { return SendLocalMessage(folder, "wayland-1", message); });
    pollfd p{endpoint.Fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    auto taken = endpoint.Accept();
    return {sent.get(), taken};
  }

  std::string runtime_, saved_;
  bool hadRuntime_ = false;
};

TEST_F(LocalSocket, TheFolderIsMadeClosedAndAnOpenOneIsRefused) {
  const std::string folder = Folder();
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Someone else could put a socket of their own in an open folder.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  std::string error;
  EXPECT_FALSE(LocalFolder(&error));
  EXPECT_NE(error.find("0700"), std::string::npos) << error;

  // A link to a folder elsewhere is not the folder.
  std::filesystem::remove_all(folder);
  const std::string elsewhere = runtime_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
  EXPECT_FALSE(LocalFolder(&error));

  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(LocalFolder(&error));
  setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_FALSE(LocalFolder(&error));
  EXPECT_NE(error.find("XDG_RUNTIME_DIR"), std::string::npos) << error;
}

TEST_F(LocalSocket, OneCopyPerDisplayHoldsTheSocketUntilItEnds) {
  const std::string folder = Folder();
  std::string error;
  auto first = LocalEndpoint::Claim(folder, "wayland-1", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(LocalEndpoint::Claim(folder, "wayland-1", &error));
  EXPECT_EQ(error, "");  // held, which is no failure
  // Another display has a copy of its own.
  auto other = LocalEndpoint::Claim(folder, "wayland-2", &error);
  EXPECT_TRUE(other) << error;
  first.reset();
  EXPECT_EQ(SendLocalMessage(folder, "wayland-1", {Kind::Window, 1127, 0}), LocalSend::NoCopy);
  EXPECT_TRUE(LocalEndpoint::Claim(folder, "wayland-1", &error)) << error;
}

TEST_F(LocalSocket, ASocketLeftByACopyThatDiedIsReplaced) {
  const std::string folder = Folder();
  const std::string path = folder + "/wayland-1.socket";
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);  // the file stays, with nobody listening
  EXPECT_EQ(SendLocalMessage(folder, "wayland-1", {Kind::Window, 1127, 0}), LocalSend::NoCopy);

  std::string error;
  auto endpoint = LocalEndpoint::Claim(folder, "wayland-1", &error);
  ASSERT_TRUE(endpoint) << error;
  auto [sent, taken] = RoundTrip(*endpoint, folder, {Kind::Window, 1127, 0});
  EXPECT_EQ(sent, LocalSend::Taken);
}

TEST_F(LocalSocket, TheRunningCopyTakesWhatActsAndAnswersEveryMessage) {
  const std::string folder = Folder();
  std::string error;
  auto endpoint = LocalEndpoint::Claim(folder, "wayland-1", &error);
  ASSERT_TRUE(endpoint) << error;
  struct Case {
    LocalMessage message;
    LocalSend sent;
  } cases[] = {
      {{Kind::Window, 1127, 0}, LocalSend::Taken},
      {{Kind::Session, 2, 5}, LocalSend::Taken},
      {{Kind::Window, 1126, 0}, LocalSend::Dropped},
      {{Kind::Session, 2, 500}, LocalSend::Dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message.value << " " << c.message.count);
    auto [sent, taken] = RoundTrip(*endpoint, folder, c.message);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(taken.has_value(), c.sent == LocalSend::Taken);
    if (taken) {
      EXPECT_EQ(*taken, c.message);
    }
  }
}

TEST_F(LocalSocket, AnotherUsersProcessIsNotHeard) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  const std::string folder = Folder();
  std::string error;
  auto endpoint = LocalEndpoint::Claim(folder, "wayland-1", &error);
  ASSERT_TRUE(endpoint) << error;
  // Opened up by hand, as a careless folder would be: the peer's own
  // credentials still keep it out.
  ASSERT_EQ(chmod(runtime_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod((folder + "/wayland-1.socket").c_str(), 0777), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const LocalSend sent = SendLocalMessage(folder, "wayland-1", {Kind::Window, 1127, 0});
    _exit(sent == LocalSend::NoAnswer ? 0 : sent == LocalSend::NoCopy ? 4 : 5);
  }
  pollfd p{endpoint->Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_FALSE(endpoint->Accept());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the sender was heard or could not connect";
}

}  // namespace
}  // namespace buzzmote::x11
