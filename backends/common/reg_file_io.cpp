// Reading and writing .reg files on the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "backends/common/reg_file.h"

namespace buzzmote::regfile {

namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  // Closes now, reporting what close reports: a delayed write error shows here.
  int Close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::variant<Hive, std::string> LoadFile(const std::string& path) {
  using Result = std::variant<Hive, std::string>;
  auto fail = [](std::string reason) { return Result(std::in_place_index<1>, std::move(reason)); };
  // Not blocking: a pipe in the file's place must not hang the program.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return Hive{};
    return fail(Reason(path, errno));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return fail(Reason(path, errno));
  if (!S_ISREG(st.st_mode)) return fail(path + ": not a regular file");
  // Read one byte past the limit, so that a file still growing is caught too.
  std::string bytes(kMaxFileBytes + 1, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Reason(path, errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > kMaxFileBytes) {
    return fail(path + ": larger than " + std::to_string(kMaxFileBytes) +
                " bytes, more than settings ever take");
  }
  bytes.resize(have);
  auto parsed = Parse(bytes);
  if (auto* e = std::get_if<ParseError>(&parsed)) {
    return fail(path + ":" + std::to_string(e->line) + ": " + e->message);
  }
  return std::get<Hive>(std::move(parsed));
}

std::optional<std::string> SaveFile(const std::string& path, const Hive& hive) {
  auto text = Format(hive);
  if (text.index() == 1) return path + ": " + std::get<1>(text);
  // A file that the reader would refuse at the next start would cost the
  // user every setting in it: the old file stays instead.
  if (std::get<0>(text).size() > kMaxFileBytes) {
    return path + ": the settings would take " + std::to_string(std::get<0>(text).size()) +
           " bytes, more than the " + std::to_string(kMaxFileBytes) +
           " a settings file may hold; the file is left as it was";
  }
  return WriteFileAtomically(path, std::get<0>(text));
}

std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  // Write where a link points, so that the link stays a link.
  if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return Reason(path, ec.value());
  }
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";

  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return Reason(path, EISDIR);

  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkstemp(temp.data()));
  if (fd.Get() < 0) return Reason(path, errno);
  struct Cleanup {
    const std::string& temp;
    bool keep = false;
    ~Cleanup() {
      if (!keep) ::unlink(temp.c_str());
    }
  } cleanup{temp};

  if (existed && ::fchmod(fd.Get(), old.st_mode & 07777) != 0) return Reason(path, errno);
  if (!WriteAll(fd.Get(), bytes)) return Reason(path, errno);
  if (::fsync(fd.Get()) != 0) return Reason(path, errno);
  if (fd.Close() != 0) return Reason(path, errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return Reason(path, errno);
  cleanup.keep = true;

  // The rename itself must reach the disk too.
  UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  if (dirFd.Get() >= 0) ::fsync(dirFd.Get());
  return std::nullopt;
}

}  // namespace buzzmote::regfile
