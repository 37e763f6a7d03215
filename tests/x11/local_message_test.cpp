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
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "backends/x11/local_message.h"
#include "backends/x11/local_server.h"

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
  // Serves the one sender that comes, as the program's loop would: `act`
  // says what the program does with its message.
  static void ServeOne(LocalEndpoint& endpoint, const LocalEndpoint::Act& act) {
    pollfd p{endpoint.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    endpoint.AcceptWaiting();
    const std::vector<int> senders = endpoint.Senders();
    ASSERT_EQ(senders.size(), 1u);
    pollfd s{senders[0], POLLIN, 0};
    while (poll(&s, 1, 5000) == 1 && endpoint.Read(senders[0], act)) {
    }
  }
  // Sends from another thread while this one serves, as two processes would.
  std::pair<LocalSend, std::optional<LocalMessage>> RoundTrip(
      LocalEndpoint& endpoint, const std::string& folder, const LocalMessage& message,
      LocalAnswer answer = LocalAnswer::Taken) {
    auto sent = std::async(std::launch::async,
                           [&] { return SendLocalMessage(folder, "wayland-1", message); });
    std::optional<LocalMessage> taken;
    ServeOne(endpoint, [&](const LocalMessage& m) {
      taken = m;
      return answer;
    });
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
    LocalAnswer program;  // what the program says, when it is asked
    bool asked;
    LocalSend sent;
  } cases[] = {
      {{Kind::Window, 1127, 0}, LocalAnswer::Taken, true, LocalSend::Taken},
      {{Kind::Session, 2, 5}, LocalAnswer::Taken, true, LocalSend::Taken},
      // A copy on its way out acts on nothing more, and says so.
      {{Kind::Session, 2, 5}, LocalAnswer::Ending, true, LocalSend::Ending},
      {{Kind::Window, 1126, 0}, LocalAnswer::Taken, false, LocalSend::Dropped},
      {{Kind::Session, 2, 500}, LocalAnswer::Taken, false, LocalSend::Dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message.value << " " << c.message.count);
    auto [sent, taken] = RoundTrip(*endpoint, folder, c.message, c.program);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(taken.has_value(), c.asked);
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
    _exit(sent == LocalSend::HungUp ? 0 : sent == LocalSend::NoCopy ? 4 : 5);
  }
  pollfd p{endpoint->Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  endpoint->AcceptWaiting();
  EXPECT_TRUE(endpoint->Senders().empty()) << "kept to be read";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the sender was heard or could not connect";
}

// --- Senders that stall ------------------------------------------------------

// A sender of this user's that connects to `path`; a connect that waits for
// room in the backlog gives up after 5 s.
int ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Still connected, and nothing heard back.
bool Waiting(int fd) {
  std::uint8_t byte;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// Hung up on without a word.
bool HungUpOn(int fd) {
  std::uint8_t byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// The program's end of a sender that stalls: the sender is kept until its
// deadline, never waited for, and hung up on once the deadline has passed.
TEST_F(LocalSocket, ASenderWhoseMessageIsNotWholeByItsDeadlineIsHungUpOn) {
  const std::string folder = Folder();
  std::string error;
  auto endpoint = LocalEndpoint::Claim(folder, "wayland-1", &error, std::chrono::minutes(1));
  ASSERT_TRUE(endpoint) << error;
  for (std::size_t sent : {std::size_t{0}, std::size_t{5}, kLocalMessageBytes - 1}) {
    SCOPED_TRACE(testing::Message() << sent << " bytes sent");
    const int fd = ConnectTo(folder + "/wayland-1.socket");
    ASSERT_GE(fd, 0);
    std::uint8_t bytes[kLocalMessageBytes];
    WriteLocalMessage({Kind::Session, 2, 1}, bytes);
    ASSERT_EQ(send(fd, bytes, sent, 0), static_cast<ssize_t>(sent));
    endpoint->AcceptWaiting();
    ASSERT_EQ(endpoint->Senders().size(), 1u);
    bool asked = false;
    // Read only what has come: the call returns at once, the sender kept.
    EXPECT_TRUE(endpoint->Read(endpoint->Senders()[0], [&](const LocalMessage&) {
      asked = true;
      return LocalAnswer::Taken;
    }));
    const auto now = LocalEndpoint::Clock::now();
    EXPECT_TRUE(endpoint->Expire(now).has_value());
    EXPECT_TRUE(Waiting(fd));
    EXPECT_FALSE(endpoint->Expire(now + std::chrono::minutes(2)).has_value());
    EXPECT_TRUE(endpoint->Senders().empty());
    EXPECT_TRUE(HungUpOn(fd));
    EXPECT_FALSE(asked);
    close(fd);
  }
}

// The sender's end: a copy whose backlog is full, or that takes the
// connection and never answers, holds a sender only until its deadline.
TEST_F(LocalSocket, ASenderWaitsForACopyThatDoesNotAnswerOnlyUntilItsDeadline) {
  const std::string folder = Folder();
  const std::string path = folder + "/wayland-1.socket";
  struct Case {
    const char* what;
    bool fullBacklog;
  } cases[] = {{"accepts and never answers", false}, {"has its backlog full", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy that never accepts: what is connected waits in its backlog.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    unlink(path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::vector<int> filling;
    if (c.fullBacklog) {
      for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
          close(fd);
          break;
        }
        filling.push_back(fd);
      }
      ASSERT_FALSE(filling.empty());
    }
    auto sent = std::async(std::launch::async, [&] {
      return SendLocalMessage(folder, "wayland-1", {Kind::Session, 2, 1},
                              std::chrono::milliseconds(300));
    });
    const bool ended = sent.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    close(listener);  // else a sender without a deadline would never end
    ASSERT_TRUE(ended) << "the sender waited without end";
    EXPECT_EQ(sent.get(), LocalSend::NoAnswer);
    for (int fd : filling)
      close(fd);
  }
}

// Runs the toolkit's loop until `done` holds, for `limit` at most.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(10);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

template <typename T>
bool Ready(const std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Senders of the same user that stall (say nothing, say it slowly, or come
// more than the backlog holds) hold neither the program's loop nor a real
// request that comes after them: it is served while they still wait, each
// of them still connected. A slow sender that finishes is served too.
TEST_F(LocalSocket, SendersThatStallHoldNeitherTheLoopNorTheRequestsAfterThem) {
  int argc = 1;
  char name[] = "x11_unit_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const std::string folder = Folder();
  struct Case {
    const char* what;
    int silent;  // senders that connect and write nothing
    bool slow;   // one more that writes a byte, and the rest only later
  } cases[] = {
      {"a silent sender", 1, false},
      {"a slow sender", 0, true},
      {"more silent senders than the backlog holds", 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // Deadlines far off: the request is served only if nothing waits on them.
    auto endpoint = LocalEndpoint::Claim(folder, "wayland-1", &error, std::chrono::minutes(1));
    ASSERT_TRUE(endpoint) << error;
    std::vector<LocalMessage> taken;
    LocalServer server(std::move(endpoint), [&](const LocalMessage& m) {
      taken.push_back(m);
      return LocalAnswer::Taken;
    });
    // Connected from a thread of their own, as other processes would be,
    // while the loop runs here.
    auto stalling = std::async(std::launch::async, [&] {
      std::vector<int> fds;
      for (int i = 0; i < c.silent + (c.slow ? 1 : 0); ++i)
        fds.push_back(ConnectTo(folder + "/wayland-1.socket"));
      if (c.slow) {
        std::uint8_t bytes[kLocalMessageBytes];
        WriteLocalMessage({Kind::Session, 2, 3}, bytes);
        send(fds.back(), bytes, 1, MSG_NOSIGNAL);
      }
      return fds;
    });
    ASSERT_TRUE(RunUntil([&] { return Ready(stalling); }, std::chrono::seconds(20)));
    const std::vector<int> fds = stalling.get();
    for (int fd : fds)
      ASSERT_GE(fd, 0) << "a sender could not connect";
    auto sent = std::async(std::launch::async, [&] {
      return SendLocalMessage(folder, "wayland-1", {Kind::Session, 2, 1});
    });
    ASSERT_TRUE(RunUntil([&] { return Ready(sent); }, std::chrono::seconds(20)));
    EXPECT_EQ(sent.get(), LocalSend::Taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (LocalMessage{Kind::Session, 2, 1}));
    for (int fd : fds)
      EXPECT_TRUE(Waiting(fd)) << "hung up on, or answered, before the request was served";
    if (c.slow) {
      std::uint8_t bytes[kLocalMessageBytes];
      WriteLocalMessage({Kind::Session, 2, 3}, bytes);
      ASSERT_EQ(send(fds.back(), bytes + 1, sizeof bytes - 1, MSG_NOSIGNAL),
                static_cast<ssize_t>(sizeof bytes - 1));
      ASSERT_TRUE(RunUntil([&] { return !Waiting(fds.back()); }, std::chrono::seconds(20)));
      std::uint8_t answer = 0;
      EXPECT_EQ(recv(fds.back(), &answer, 1, 0), 1);
      EXPECT_EQ(answer, static_cast<std::uint8_t>(LocalAnswer::Taken));
      ASSERT_EQ(taken.size(), 2u);
      EXPECT_EQ(taken[1], (LocalMessage{Kind::Session, 2, 3}));
    }
    for (int fd : fds)
      close(fd);
  }
}

}  // namespace
}  // namespace buzzmote::x11
