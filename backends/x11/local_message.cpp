#include "backends/x11/local_message.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "backends/x11/message.h"

namespace buzzmote::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Until `deadline`, whether `fd` became ready for `events`.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
    if (n < 0 && errno == EINTR) continue;
    return n == 1 && (p.revents & (events | POLLHUP | POLLERR));
  }
}

// Never again on EINTR: Linux has let the descriptor go all the same, and
// it may be another's by then.
void CloseFd(int fd) {
  close(fd);
}

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::optional<LocalMessage> ReadLocalMessage(const std::uint8_t (&bytes)[kLocalMessageBytes]) {
  const std::uint32_t kind = Word(bytes), value = Word(bytes + 4), count = Word(bytes + 8);
  if (kind == static_cast<std::uint32_t>(LocalMessage::Kind::Window)) {
    // Another process may ask for a close and nothing else: the menu's
    // commands come only from the program's own menu.
    if (value != kCloseRequestMessage || count != 0) return std::nullopt;
    return LocalMessage{LocalMessage::Kind::Window, value, 0};
  }
  if (kind == static_cast<std::uint32_t>(LocalMessage::Kind::Session)) {
    const platform::SessionRequest request{static_cast<platform::SessionCommand>(value), count};
    if (!platform::IsWellFormed(request)) return std::nullopt;
    return LocalMessage{LocalMessage::Kind::Session, value, count};
  }
  return std::nullopt;
}

void WriteLocalMessage(const LocalMessage& message, std::uint8_t (&bytes)[kLocalMessageBytes]) {
  const std::uint32_t words[3] = {static_cast<std::uint32_t>(message.kind), message.value,
                                  message.count};
  std::memcpy(bytes, words, sizeof words);
}

std::optional<std::string> LocalFolder(std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') {
    *error = "XDG_RUNTIME_DIR is not set to an absolute path";
    return std::nullopt;
  }
  const std::string folder = std::string(runtime) + "/buzzmote";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    *error = "cannot look at " + folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Whoever may enter the folder may put a socket of their own in our place.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    *error = folder + " is not a folder of this user's closed to others (mode 0700)";
    return std::nullopt;
  }
  return folder;
}

std::string LocalName(const char* waylandDisplay) {
  std::string name = waylandDisplay && *waylandDisplay ? waylandDisplay : "wayland-0";
  // WAYLAND_DISPLAY may be a path of its own.
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

std::unique_ptr<LocalEndpoint> LocalEndpoint::Claim(const std::string& folder,
                                                    const std::string& name, std::string* error,
                                                    std::chrono::milliseconds senderWait) {
  error->clear();
  const std::string lockPath = folder + "/" + name + ".lock";
  const std::string path = folder + "/" + name + ".socket";
  sockaddr_un address;
  if (!SocketAddress(path, address)) {
    *error = "the socket's path is too long: " + path;
    return nullptr;
  }
  const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) {
    *error = "cannot open " + lockPath + ": " + std::strerror(errno);
    return nullptr;
  }
  // The lock goes with the process, however it ends: no copy that died
  // keeps the next one out.
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    close(lock);
    return nullptr;
  }
  // A socket left by a copy that died is in the way.
  unlink(path.c_str());
  const int listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen < 0 ||
      bind(listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen, 8) != 0) {
    *error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (listen >= 0) close(listen);
    close(lock);
    return nullptr;
  }
  return std::unique_ptr<LocalEndpoint>(new LocalEndpoint(lock, listen, path, senderWait));
}

LocalEndpoint::~LocalEndpoint() {
  // The socket goes before the lock: a later copy that takes the lock finds
  // no socket, or its own.
  for (const Sender& s : senders_)
    CloseFd(s.fd);
  unlink(path_.c_str());
  close(listen_);
  close(lock_);
}

void LocalEndpoint::AcceptWaiting() {
  for (;;) {
    const int peer = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left waiting, or no room for one more: the next turn takes it
    }
    ucred cred{};
    socklen_t length = sizeof cred;
    // Another user's process hears nothing back, not even a refusal; a
    // sender beyond the most held is told nothing either, and says so itself.
    if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred ||
        cred.uid != geteuid() || senders_.size() >= kMostSenders) {
      CloseFd(peer);
      continue;
    }
    senders_.push_back(Sender{peer, Clock::now() + senderWait_});
  }
}

std::vector<int> LocalEndpoint::Senders() const {
  std::vector<int> fds;
  for (const Sender& s : senders_)
    fds.push_back(s.fd);
  return fds;
}

bool LocalEndpoint::Read(int fd, const Act& act) {
  auto it =
      std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.fd == fd; });
  if (it == senders_.end()) return false;
  while (it->got < kLocalMessageBytes) {
    const ssize_t n = recv(fd, it->bytes + it->got, kLocalMessageBytes - it->got, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      CloseFd(fd);
      senders_.erase(it);
      return false;
    }
    it->got += std::size_t(n);
  }
  // Out of the list before the program acts: a loop that runs inside `act`
  // may serve or expire the others, and must not find this one.
  const Sender sender = *it;
  senders_.erase(it);
  const std::optional<LocalMessage> message = ReadLocalMessage(sender.bytes);
  const LocalAnswer answer = message ? act(*message) : LocalAnswer::Dropped;
  const std::uint8_t byte = static_cast<std::uint8_t>(answer);
  // One byte into a socket nobody has written to: it never has to wait.
  while (send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
  }
  CloseFd(fd);
  return false;
}

std::optional<LocalEndpoint::Clock::time_point> LocalEndpoint::Expire(Clock::time_point now) {
  std::optional<Clock::time_point> next;
  for (auto it = senders_.begin(); it != senders_.end();) {
    if (it->deadline <= now) {
      CloseFd(it->fd);
      it = senders_.erase(it);
      continue;
    }
    if (!next || it->deadline < *next) next = it->deadline;
    ++it;
  }
  return next;
}

LocalSend SendLocalMessage(const std::string& folder, const std::string& name,
                           const LocalMessage& message, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  sockaddr_un address;
  if (!SocketAddress(folder + "/" + name + ".socket", address)) return LocalSend::NoCopy;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return LocalSend::NoCopy;
  struct Closer {
    int fd;
    ~Closer() { CloseFd(fd); }
  } closer{fd};
  // A copy whose backlog is full refuses at once rather than making the
  // connection wait: it is asked again until the deadline.
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      int error = 0;
      socklen_t length = sizeof error;
      if (!WaitFor(fd, POLLOUT, deadline)) return LocalSend::NoAnswer;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return LocalSend::NoCopy;
      break;
    }
    if (errno != EAGAIN) return LocalSend::NoCopy;
    if (Clock::now() >= deadline) return LocalSend::NoAnswer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::uint8_t bytes[kLocalMessageBytes];
  WriteLocalMessage(message, bytes);
  std::size_t done = 0;
  while (done < sizeof bytes) {
    if (!WaitFor(fd, POLLOUT, deadline)) return LocalSend::NoAnswer;
    const ssize_t n = send(fd, bytes + done, sizeof bytes - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return LocalSend::HungUp;
    done += std::size_t(n);
  }
  for (;;) {
    if (!WaitFor(fd, POLLIN, deadline)) return LocalSend::NoAnswer;
    std::uint8_t answer = 0;
    const ssize_t n = recv(fd, &answer, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return LocalSend::HungUp;
    switch (static_cast<LocalAnswer>(answer)) {
      case LocalAnswer::Taken:
        return LocalSend::Taken;
      case LocalAnswer::Ending:
        return LocalSend::Ending;
      case LocalAnswer::Dropped:
        break;
    }
    return LocalSend::Dropped;
  }
}

}  // namespace buzzmote::x11
