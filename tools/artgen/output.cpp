/*
 * Writes a file by creating `path` plus ".tmp" beside it, writing and flushing the bytes, closing
 * it, then renaming it over `path`. Every failure removes the temporary file and throws
 * std::runtime_error naming the file with the system's error text.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace artgen {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::runtime_error Failure(const std::string& what, const std::filesystem::path& path, int err) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(err));
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path,
                         const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(tmp.c_str(), "wb"));
    if (!f) throw Failure("cannot create", tmp, errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // errno is read at once, before fflush, the close or remove can overwrite it; a short write
    // that left it zero is reported as EIO.
    const int err = errno;
    if (!written || std::fflush(f.get()) != 0) {
      // Closing before removing releases the handle to the temporary file first.
      f.reset();
      std::filesystem::remove(tmp);
      throw Failure("cannot write", tmp, err != 0 ? err : EIO);
    }
    // release() hands the handle to fclose so its result can be checked, and the deleter does not
    // close it a second time.
    if (std::fclose(f.release()) != 0) {
      const int close_err = errno;
      std::filesystem::remove(tmp);
      throw Failure("cannot write", tmp, close_err);
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp);
    throw std::runtime_error("cannot rename " + tmp.string() + " to " + path.string() + ": " +
                             ec.message());
  }
}

}  // namespace artgen
