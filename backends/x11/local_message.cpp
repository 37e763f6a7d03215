#include "backends/x11/local_message.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "backends/x11/message.h"

namespace buzzmote::x11 {
namespace {

// How long either end waits for the other's few bytes: a sender that
// connects and says nothing must not hold the running copy's loop.
constexpr int kWaitMs = 2000;

bool WaitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = poll(&p, 1, ms);
  } while (n < 0 && errno == EINTR);
  return n == 1 && (p.revents & events);
}

// All of `size` bytes, or false.
bool ReadAll(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (!WaitFor(fd, POLLIN, kWaitMs)) return false;
    const ssize_t n = recv(fd, out + done, size - done, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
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
                                                    const std::string& name, std::string* error) {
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
  return std::unique_ptr<LocalEndpoint>(new LocalEndpoint(lock, listen, path));
}

LocalEndpoint::~LocalEndpoint() {
  // The socket goes before the lock: a later copy that takes the lock finds
  // no socket, or its own.
  unlink(path_.c_str());
  close(listen_);
  close(lock_);
}

std::optional<LocalMessage> LocalEndpoint::Accept() {
  const int peer = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return std::nullopt;
  std::optional<LocalMessage> taken;
  ucred cred{};
  socklen_t length = sizeof cred;
  std::uint8_t bytes[kLocalMessageBytes];
  // Another user's process hears nothing back, not even a refusal.
  if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
      cred.uid == geteuid()) {
    if (ReadAll(peer, bytes, sizeof bytes)) {
      taken = ReadLocalMessage(bytes);
      const std::uint8_t answer = taken ? 1 : 0;
      WriteAll(peer, &answer, 1);
    }
  }
  close(peer);
  return taken;
}

LocalSend SendLocalMessage(const std::string& folder, const std::string& name,
                           const LocalMessage& message) {
  sockaddr_un address;
  if (!SocketAddress(folder + "/" + name + ".socket", address)) return LocalSend::NoCopy;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return LocalSend::NoCopy;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return LocalSend::NoCopy;
  }
  std::uint8_t bytes[kLocalMessageBytes];
  WriteLocalMessage(message, bytes);
  std::uint8_t answer = 0;
  const bool answered = WriteAll(fd, bytes, sizeof bytes) && ReadAll(fd, &answer, 1);
  close(fd);
  if (!answered) return LocalSend::NoAnswer;
  return answer == 1 ? LocalSend::Taken : LocalSend::Dropped;
}

}  // namespace buzzmote::x11
