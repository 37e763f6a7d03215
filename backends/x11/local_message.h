// Message 1127 and a later start's request where there is no X display to
// carry them (the flies on a Wayland compositor): a Unix socket of the
// running copy in the user's runtime folder, $XDG_RUNTIME_DIR/buzzmote,
// which must be the user's own and closed to everyone else (mode 0700).
// One copy per Wayland display: the copy that holds the lock file
// <display>.lock there runs, and listens on <display>.socket.
//
// A sender connects, writes one message of three 32-bit words in the
// machine's byte order, and reads one byte back (LocalAnswer): 1 when the
// running copy took the message, 0 when it dropped it, 2 when it is ending
// and will act on nothing more. The words are
//   1, message, 0          a window message: only 1127 (close the program
//                          as a normal close) acts
//   2, command, count      a later start's request (platform::SessionRequest),
//                          taken only well formed
// The running copy answers only a peer of its own user (SO_PEERCRED), and
// reads nothing else from the socket. It never waits on a sender: each one
// is read as its bytes come, and hung up on when they have not all come by
// its deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::x11 {

struct LocalMessage {
  enum class Kind : std::uint32_t { Window = 1, Session = 2 };
  Kind kind = Kind::Window;
  std::uint32_t value = 0;  // the window message, or the session command
  std::uint32_t count = 0;  // a session request's count; 0 for a window message
  friend bool operator==(const LocalMessage&, const LocalMessage&) = default;
};

inline constexpr std::size_t kLocalMessageBytes = 12;

// The message as the running copy acts on it, or nothing when it does not:
// a window message other than 1127, a request that is not well formed, any
// other kind.
std::optional<LocalMessage> ReadLocalMessage(const std::uint8_t (&bytes)[kLocalMessageBytes]);
void WriteLocalMessage(const LocalMessage& message, std::uint8_t (&bytes)[kLocalMessageBytes]);

// $XDG_RUNTIME_DIR/buzzmote, made if missing. Nothing, with `error` saying
// why, when XDG_RUNTIME_DIR is unset or not absolute, or the folder is not a
// folder of this user's that only they may enter.
std::optional<std::string> LocalFolder(std::string* error);
// The socket's and lock's name for the display in WAYLAND_DISPLAY.
std::string LocalName(const char* waylandDisplay);

enum class LocalAnswer : std::uint8_t { Dropped = 0, Taken = 1, Ending = 2 };

// The running copy's end.
class LocalEndpoint {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a sender has for its whole message, from its connection.
  static constexpr std::chrono::milliseconds kSenderWait{2000};
  // Senders held at once: one more is hung up on at once.
  static constexpr std::size_t kMostSenders = 64;
  // What the program does with a message, and so what the sender hears.
  using Act = std::function<LocalAnswer(const LocalMessage&)>;

  // Takes the lock and listens; nothing when another copy holds the lock
  // (`error` empty) or the folder cannot serve (`error` says why).
  static std::unique_ptr<LocalEndpoint> Claim(const std::string& folder, const std::string& name,
                                              std::string* error,
                                              std::chrono::milliseconds senderWait = kSenderWait);
  ~LocalEndpoint();
  LocalEndpoint(const LocalEndpoint&) = delete;
  LocalEndpoint& operator=(const LocalEndpoint&) = delete;

  // The listening socket, to watch for a waiting sender.
  int Fd() const { return listen_; }
  // Takes every sender waiting to connect, reading from none: another
  // user's is hung up on at once.
  void AcceptWaiting();
  // The senders whose messages are still coming: their sockets, to watch.
  std::vector<int> Senders() const;
  // Takes what sender `fd` has sent so far, never waiting for more. A whole
  // message is answered with what `act` says (one that does not act is
  // dropped without asking) and the sender hung up on; so is a sender that
  // hung up itself. `act` may run a loop that comes back here for another
  // sender. True while the sender's message is still coming.
  bool Read(int fd, const Act& act);
  // Hangs up on every sender whose message has not come whole by its
  // deadline. The earliest deadline left, if any.
  std::optional<Clock::time_point> Expire(Clock::time_point now);

 private:
  struct Sender {
    int fd;
    Clock::time_point deadline;
    std::size_t got = 0;
    std::uint8_t bytes[kLocalMessageBytes] = {};
  };
  LocalEndpoint(int lock, int listen, std::string path, std::chrono::milliseconds senderWait)
      : lock_(lock), listen_(listen), path_(std::move(path)), senderWait_(senderWait) {}
  int lock_;
  int listen_;
  std::string path_;
  std::chrono::milliseconds senderWait_;
  std::vector<Sender> senders_;
};

enum class LocalSend {
  Taken,     // the running copy took the message
  Dropped,   // it answered, and did not act on it
  Ending,    // it answered that it is ending, and did not act on it
  NoCopy,    // nobody listens
  HungUp,    // it hung up without an answer: it ended, or turned this sender away
  NoAnswer,  // someone listens, and did not take the message or answer in time
};

// How long a sender waits for the running copy, connecting included.
inline constexpr std::chrono::milliseconds kLocalSendWait{5000};

// Sends one message to the copy that runs for `name` in `folder`, waiting
// no longer than `wait` in all.
LocalSend SendLocalMessage(const std::string& folder, const std::string& name,
                           const LocalMessage& message,
                           std::chrono::milliseconds wait = kLocalSendWait);

}  // namespace buzzmote::x11
