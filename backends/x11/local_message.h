// Message 1127 and a later start's request where there is no X display to
// carry them (the flies on a Wayland compositor): a Unix socket of the
// running copy in the user's runtime folder, $XDG_RUNTIME_DIR/buzzmote,
// which must be the user's own and closed to everyone else (mode 0700).
// One copy per Wayland display: the copy that holds the lock file
// <display>.lock there runs, and listens on <display>.socket.
//
// A sender connects, writes one message of three 32-bit words in the
// machine's byte order, and reads one byte back: 1 when the running copy
// took the message, 0 when it dropped it. The words are
//   1, message, 0          a window message: only 1127 (close the program
//                          as a normal close) acts
//   2, command, count      a later start's request (platform::SessionRequest),
//                          taken only well formed
// The running copy answers only a peer of its own user (SO_PEERCRED), and
// reads nothing else from the socket.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// The running copy's end.
class LocalEndpoint {
 public:
  // Takes the lock and listens; nothing when another copy holds the lock
  // (`error` empty) or the folder cannot serve (`error` says why).
  static std::unique_ptr<LocalEndpoint> Claim(const std::string& folder, const std::string& name,
                                              std::string* error);
  ~LocalEndpoint();
  LocalEndpoint(const LocalEndpoint&) = delete;
  LocalEndpoint& operator=(const LocalEndpoint&) = delete;

  // The listening socket, to watch for a waiting sender.
  int Fd() const { return listen_; }
  // Takes one waiting sender, if any, and answers it. Its message when the
  // sender is this user's and the message acts; else nothing.
  std::optional<LocalMessage> Accept();

 private:
  LocalEndpoint(int lock, int listen, std::string path)
      : lock_(lock), listen_(listen), path_(std::move(path)) {}
  int lock_;
  int listen_;
  std::string path_;
};

enum class LocalSend {
  Taken,     // the running copy took the message
  Dropped,   // it answered, and did not act on it
  NoCopy,    // nobody listens
  NoAnswer,  // someone listens, and did not answer in time
};

// Sends one message to the copy that runs for `name` in `folder`.
LocalSend SendLocalMessage(const std::string& folder, const std::string& name,
                           const LocalMessage& message);

}  // namespace buzzmote::x11
