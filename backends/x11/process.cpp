#include "backends/x11/process.h"

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace buzzmote::x11 {

std::string CommandLineFromArgs(std::span<const std::string> args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg;
    bool needsQuotes = false;
    for (char ch : args[i]) {
      if (ch == '"') continue;
      if (static_cast<unsigned char>(ch) <= 32) needsQuotes = true;
      arg += ch;
    }
    // An argument with nothing left (empty, or only quotes) still holds its
    // place, or every argument after it would move up one.
    if (arg.empty()) needsQuotes = true;
    if (i) line += ' ';
    line += needsQuotes ? '"' + arg + '"' : arg;
  }
  return line;
}

namespace {

std::string ReadLink(const char* link) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink(link, buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string ModuleFileName() {
  std::string path = ReadLink("/proc/self/exe");
  // A program file replaced or removed while it runs (a package upgrade) is
  // reported with " (deleted)" after its path. The path itself is still
  // where the program is installed; a file that really has that name is the
  // running one.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
    struct stat running {
    }, named{};
    const bool isRunning = stat("/proc/self/exe", &running) == 0 &&
                           stat(path.c_str(), &named) == 0 && SameFile(running, named);
    if (!isRunning) path.resize(path.size() - kDeleted.size());
  }
  return path;
}

std::optional<std::string> ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  // A relative home would put the settings wherever the program was started.
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    home = pw->pw_dir;
  } else {
    return std::nullopt;
  }
  return home + "/.config";
}

namespace {
std::uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}
}  // namespace

std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(MonotonicNs() / 1000000u);
}

std::uint64_t PerformanceCounter() {
  return MonotonicNs();
}

}  // namespace buzzmote::x11
