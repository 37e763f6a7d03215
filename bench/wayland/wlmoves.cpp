// wlmoves NAME: a relay between Wayland clients and the compositor that counts the moves of
// their surfaces, for bench/wayland/run.sh. It listens on $XDG_RUNTIME_DIR/NAME, connects
// each client that comes there to $WAYLAND_DISPLAY, and passes every byte and file
// descriptor on unchanged both ways. Of the clients' requests it counts the moves of
// surfaces: a layer surface's set_margin (zwlr_layer_surface_v1, the way a layer surface
// is placed) and a subsurface's set_position (wl_subsurface). It learns which objects those
// are from the requests that make them, and forgets an object when the compositor frees
// its id. On SIGUSR1 it prints "N moves" on standard output; SIGTERM ends it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t report = 0;
volatile std::sig_atomic_t stop = 0;

enum class Kind { Registry, LayerShell, LayerSurface, Subcompositor, Subsurface };

// What a message's words hold, for the requests that make or move the objects counted.
constexpr std::uint32_t kDisplayId = 1;
constexpr std::uint16_t kDisplayGetRegistry = 1;    // (new_id registry)
constexpr std::uint16_t kDisplayDeleteId = 1;       // event (uint id)
constexpr std::uint16_t kRegistryBind = 0;          // (uint name, string iface, uint ver, new_id)
constexpr std::uint16_t kLayerShellGetSurface = 0;  // (new_id, ...)
constexpr std::uint16_t kLayerSurfaceSetMargin = 3;
constexpr std::uint16_t kSubcompositorGetSubsurface = 1;  // (new_id, surface, parent)
constexpr std::uint16_t kSubsurfaceSetPosition = 1;

// One side of a connection, read as a stream of messages: 32-bit object id, then the
// message's size in bytes (high 16 bits) and opcode (low 16 bits), then its arguments.
class Stream {
 public:
  template <typename OnMessage>
  void Feed(const char* bytes, std::size_t n, OnMessage&& onMessage) {
    pending_.append(bytes, n);
    std::size_t at = 0;
    while (pending_.size() - at >= 8) {
      std::uint32_t header[2];
      std::memcpy(header, pending_.data() + at, 8);
      const std::size_t size = header[1] >> 16;
      if (size < 8) {  // not the protocol: stop looking, keep relaying
        broken_ = true;
        break;
      }
      if (pending_.size() - at < size) break;
      std::vector<std::uint32_t> words((size - 8) / 4);
      std::memcpy(words.data(), pending_.data() + at + 8, words.size() * 4);
      onMessage(header[0], static_cast<std::uint16_t>(header[1] & 0xffff), words);
      at += size;
    }
    pending_.erase(0, at);
    if (broken_) pending_.clear();
  }
  bool Broken() const { return broken_; }

 private:
  std::string pending_;
  bool broken_ = false;
};

struct Connection {
  int client = -1, server = -1;
  Stream requests, events;
  std::map<std::uint32_t, Kind> objects;
};

std::uint64_t moves = 0;

void OnRequest(Connection& c, std::uint32_t id, std::uint16_t opcode,
               const std::vector<std::uint32_t>& w) {
  if (id == kDisplayId) {
    if (opcode == kDisplayGetRegistry && !w.empty()) c.objects[w[0]] = Kind::Registry;
    return;
  }
  const auto it = c.objects.find(id);
  if (it == c.objects.end()) return;
  switch (it->second) {
    case Kind::Registry:
      if (opcode == kRegistryBind && w.size() >= 2) {
        // The interface's name: its length with the NUL, then the bytes padded to 4.
        const std::size_t length = w[1];
        const std::size_t nameWords = (length + 3) / 4;
        if (length == 0 || w.size() < 2 + nameWords + 2) return;
        const std::string iface(reinterpret_cast<const char*>(&w[2]), length - 1);
        const std::uint32_t newId = w[2 + nameWords + 1];
        if (iface == "zwlr_layer_shell_v1") c.objects[newId] = Kind::LayerShell;
        if (iface == "wl_subcompositor") c.objects[newId] = Kind::Subcompositor;
      }
      break;
    case Kind::LayerShell:
      if (opcode == kLayerShellGetSurface && !w.empty()) c.objects[w[0]] = Kind::LayerSurface;
      break;
    case Kind::Subcompositor:
      if (opcode == kSubcompositorGetSubsurface && !w.empty()) c.objects[w[0]] = Kind::Subsurface;
      break;
    case Kind::LayerSurface:
      if (opcode == kLayerSurfaceSetMargin) ++moves;
      break;
    case Kind::Subsurface:
      if (opcode == kSubsurfaceSetPosition) ++moves;
      break;
  }
}

void OnEvent(Connection& c, std::uint32_t id, std::uint16_t opcode,
             const std::vector<std::uint32_t>& w) {
  if (id == kDisplayId && opcode == kDisplayDeleteId && !w.empty()) c.objects.erase(w[0]);
}

// Moves what one recvmsg gets, descriptors included, with one sendmsg; false when the
// connection is over.
template <typename OnBytes>
bool Pass(int from, int to, OnBytes&& onBytes) {
  char bytes[65536];
  char control[CMSG_SPACE(sizeof(int) * 28)];
  iovec io{bytes, sizeof bytes};
  msghdr in{};
  in.msg_iov = &io;
  in.msg_iovlen = 1;
  in.msg_control = control;
  in.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(from, &in, MSG_CMSG_CLOEXEC);
  if (n <= 0) return false;
  std::vector<int> fds;
  for (cmsghdr* m = CMSG_FIRSTHDR(&in); m; m = CMSG_NXTHDR(&in, m)) {
    if (m->cmsg_level != SOL_SOCKET || m->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (m->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const auto* data = reinterpret_cast<const int*>(CMSG_DATA(m));
    fds.insert(fds.end(), data, data + count);
  }
  onBytes(bytes, static_cast<std::size_t>(n));
  iovec outIo{bytes, static_cast<std::size_t>(n)};
  msghdr out{};
  out.msg_iov = &outIo;
  out.msg_iovlen = 1;
  char outControl[CMSG_SPACE(sizeof(int) * 28)];
  if (!fds.empty()) {
    out.msg_control = outControl;
    out.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* m = CMSG_FIRSTHDR(&out);
    m->cmsg_level = SOL_SOCKET;
    m->cmsg_type = SCM_RIGHTS;
    m->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(m), fds.data(), sizeof(int) * fds.size());
  }
  // Blocking: the other side reads all the time, and a short write of a message would
  // tear it from its descriptors.
  std::size_t sent = 0;
  bool ok = true;
  while (sent < static_cast<std::size_t>(n)) {
    outIo.iov_base = bytes + sent;
    outIo.iov_len = static_cast<std::size_t>(n) - sent;
    const ssize_t w = sendmsg(to, &out, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    sent += static_cast<std::size_t>(w);
    out.msg_control = nullptr;
    out.msg_controllen = 0;
  }
  for (int fd : fds)
    close(fd);
  return ok;
}

int Listen(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof addr.sun_path) return -1;
  std::strcpy(addr.sun_path, path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof addr.sun_path) return -1;
  std::strcpy(addr.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (argc != 2 || std::strchr(argv[1], '/') || !runtime || !display) {
    std::fprintf(stderr, "usage: XDG_RUNTIME_DIR=... WAYLAND_DISPLAY=... wlmoves NAME\n");
    return 2;
  }
  const std::string listenPath = std::string(runtime) + "/" + argv[1];
  const std::string serverPath =
      display[0] == '/' ? std::string(display) : std::string(runtime) + "/" + display;
  const int listener = Listen(listenPath);
  if (listener < 0) {
    std::fprintf(stderr, "wlmoves: cannot listen on %s\n", listenPath.c_str());
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = [](int) { report = 1; };
  sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = [](int) { stop = 1; };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("listening\n");

  std::vector<Connection*> connections;
  while (!stop) {
    if (report) {
      report = 0;
      std::printf("%llu moves\n", static_cast<unsigned long long>(moves));
    }
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (Connection* c : connections) {
      fds.push_back({c->client, POLLIN, 0});
      fds.push_back({c->server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // a signal
    std::vector<Connection*> open;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      Connection* c = connections[i];
      const short fromClient = fds[1 + 2 * i].revents, fromServer = fds[2 + 2 * i].revents;
      bool alive = true;
      if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
        alive = Pass(c->client, c->server, [&](const char* b, std::size_t n) {
          if (!c->requests.Broken())
            c->requests.Feed(b, n, [&](auto id, auto op, auto& w) { OnRequest(*c, id, op, w); });
        });
      }
      if (alive && (fromServer & (POLLIN | POLLHUP | POLLERR))) {
        alive = Pass(c->server, c->client, [&](const char* b, std::size_t n) {
          if (!c->events.Broken())
            c->events.Feed(b, n, [&](auto id, auto op, auto& w) { OnEvent(*c, id, op, w); });
        });
      }
      if (alive) {
        open.push_back(c);
      } else {
        close(c->client);
        close(c->server);
        delete c;
      }
    }
    connections = std::move(open);
    // Last: the poll's answers are for the connections it was asked about.
    if (fds[0].revents & POLLIN) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? Connect(serverPath) : -1;
      if (server >= 0) {
        connections.push_back(new Connection{client, server, {}, {}, {}});
      } else if (client >= 0) {
        close(client);
      }
    }
  }
  std::printf("%llu moves\n", static_cast<unsigned long long>(moves));
  unlink(listenPath.c_str());
  return 0;
}
