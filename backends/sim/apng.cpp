/*
 * Writes an animated PNG incrementally. Create opens a temporary file, and the constructor writes
 * the signature, IHDR and an acTL chunk whose frame count starts at zero. Add diffs each frame
 * against the last one kept and holds one frame back as pending, so its delay can grow while
 * frames repeat. Flush writes the pending frame as fcTL followed by IDAT for the first frame or
 * fdAT for later ones. Finish flushes, writes IEND, patches acTL's count and CRC in place, syncs,
 * and renames the file onto the final path.
 */
#include "backends/sim/apng.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace buzzmote::sim {

namespace {

// PNG integers are big-endian: 258 is written as bytes 00 00 01 02.
void Put32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    s += static_cast<char>((v >> shift) & 0xFF);
}

void Put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

}  // namespace

std::variant<std::unique_ptr<ApngWriter>, std::string> ApngWriter::Create(const std::string& path,
                                                                          platform::Size size,
                                                                          int fps) {
  using Result = std::variant<std::unique_ptr<ApngWriter>, std::string>;
  std::string temp = path + ".tmp-XXXXXX";
  // mkstemp fills in the trailing XXXXXX in place, so temp then holds the name that rename and
  // unlink use later.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Result(std::in_place_index<1>, path + ": " + std::strerror(errno));
  ::fchmod(fd, 0644);  // a picture to share, not a secret
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Result(std::in_place_index<1>, path + ": " + std::strerror(errno));
  }
  return std::unique_ptr<ApngWriter>(new ApngWriter(path, temp, file, size, fps));
}

ApngWriter::ApngWriter(std::string path, std::string temp, std::FILE* file, platform::Size size,
                       int fps)
    : path_(std::move(path)), temp_(std::move(temp)), file_(file), size_(size), fps_(fps) {
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file_);
  std::string ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(size_.width));
  Put32(ihdr, static_cast<std::uint32_t>(size_.height));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB: the desktop is opaque
  Chunk("IHDR", ihdr);
  // Marks where acTL's length field starts. Its frame count lies 8 bytes further on, after the
  // length and type, and its CRC 8 bytes after that.
  actlAt_ = std::ftell(file_);
  std::string actl;
  Put32(actl, 0);  // frames: known at the end
  Put32(actl, 0);  // loop for ever
  Chunk("acTL", actl);
}

ApngWriter::~ApngWriter() {
  if (file_) std::fclose(file_);
  // Unless Finish has succeeded, the temporary file is removed.
  if (!finished_) ::unlink(temp_.c_str());
}

void ApngWriter::Chunk(const char type[4], const std::string& data) {
  std::string head;
  Put32(head, static_cast<std::uint32_t>(data.size()));
  head.append(type, 4);
  // The CRC covers the type and the data but not the length.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  std::string tail;
  Put32(tail, static_cast<std::uint32_t>(crc));
  std::fwrite(head.data(), 1, head.size(), file_);
  std::fwrite(data.data(), 1, data.size(), file_);
  std::fwrite(tail.data(), 1, tail.size(), file_);
}

// The rectangle's rows as PNG scanlines with the Sub filter, which suits
// the background's gradient, deflated.
std::string ApngWriter::Compress(const Frame& f, Rect r) const {
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(r.h) * (1 + r.w * 3));
  for (int y = r.y; y < r.y + r.h; ++y) {
    // Each row starts with filter byte 1 (Sub). Each channel is then stored as its difference from
    // the same channel of the pixel to its left, modulo 256, with the first pixel compared against
    // zero; alpha is dropped.
    raw.push_back(1);
    const std::uint8_t* row = &f.rgba[(static_cast<std::size_t>(y) * f.size.width + r.x) * 4];
    std::uint8_t prev[3] = {0, 0, 0};
    for (int x = 0; x < r.w; ++x, row += 4) {
      for (int k = 0; k < 3; ++k) {
        raw.push_back(static_cast<std::uint8_t>(row[k] - prev[k]));
        prev[k] = row[k];
      }
    }
  }
  uLongf bound = compressBound(static_cast<uLong>(raw.size()));
  std::string out(bound, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &bound, raw.data(),
            static_cast<uLong>(raw.size()), 6);
  // compress2 writes the actual compressed length into bound, so the worst-case buffer is cut to
  // that length.
  out.resize(bound);
  return out;
}

void ApngWriter::Flush() {
  if (!havePending_) return;
  std::string fctl;
  // fcTL and fdAT chunks share one sequence counter that starts at 0; IDAT takes no number.
  Put32(fctl, sequence_++);
  Put32(fctl, static_cast<std::uint32_t>(pendingRect_.w));
  Put32(fctl, static_cast<std::uint32_t>(pendingRect_.h));
  Put32(fctl, static_cast<std::uint32_t>(pendingRect_.x));
  Put32(fctl, static_cast<std::uint32_t>(pendingRect_.y));
  // The delay is pendingTicks_/fps seconds, so a frame followed by two identical ones lasts 3/fps.
  Put16(fctl, static_cast<std::uint16_t>(pendingTicks_));
  Put16(fctl, static_cast<std::uint16_t>(fps_));
  fctl += '\0';  // dispose: none, the next frame draws over this one
  fctl += '\0';  // blend: source, the rectangle replaces what was there
  Chunk("fcTL", fctl);
  if (frames_ == 0) {
    Chunk("IDAT", pendingData_);  // the first frame is also the still image
  } else {
    std::string fdat;
    Put32(fdat, sequence_++);
    fdat += pendingData_;
    Chunk("fdAT", fdat);
  }
  ++frames_;
  havePending_ = false;
}

void ApngWriter::Add(const Frame& frame) {
  // Frames of another size are ignored, and so is every frame after Finish.
  if (finished_ || frame.size != size_) return;
  Rect changed;
  // The first frame always covers the whole canvas.
  if (!havePending_ && frames_ == 0) {
    changed = {0, 0, size_.width, size_.height};
  } else {
    int x0 = size_.width, y0 = size_.height, x1 = -1, y1 = -1;
    std::size_t stride = static_cast<std::size_t>(size_.width) * 4;
    for (int y = 0; y < size_.height; ++y) {
      const std::uint8_t* a = &frame.rgba[y * stride];
      const std::uint8_t* b = &last_.rgba[y * stride];
      // Identical rows are skipped whole. In a changed row, the first and last differing pixels
      // are found by scanning in from each end. Rows are visited top to bottom, so the last
      // changed row becomes y1.
      if (std::memcmp(a, b, stride) == 0) continue;
      int l = 0, r = size_.width - 1;
      while (std::memcmp(a + l * 4, b + l * 4, 4) == 0)
        ++l;
      while (std::memcmp(a + r * 4, b + r * 4, 4) == 0)
        --r;
      x0 = std::min(x0, l);
      x1 = std::max(x1, r);
      y0 = std::min(y0, y);
      y1 = y;
    }
    if (x1 < 0) {
      // Nothing changed: the frame before lasts longer, as far as its delay can count.
      if (pendingTicks_ < 0xFFFF) {
        ++pendingTicks_;
        return;
      }
      // When the 16-bit delay is full, a 1x1 frame of the unchanged top-left pixel is written so
      // that a new delay can start.
      changed = {0, 0, 1, 1};
    } else {
      // Changes at (3,5) and (10,7) give a rectangle at x 3, y 5, 8 pixels wide and 3 high.
      changed = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
  }
  // The held frame is written only now, once its delay is final, and the new frame becomes the
  // pending one.
  Flush();
  last_ = frame;
  pendingRect_ = changed;
  pendingData_ = Compress(frame, changed);
  pendingTicks_ = 1;
  havePending_ = true;
}

std::optional<std::string> ApngWriter::Finish() {
  if (finished_) return std::nullopt;
  Flush();
  Chunk("IEND", "");
  std::string count;
  Put32(count, static_cast<std::uint32_t>(frames_));
  // Patch the frame count and the acTL chunk's CRC.
  std::string actl = count + std::string(4, '\0');
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>("acTL"), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(actl.data()), 8);
  std::string tail;
  Put32(tail, static_cast<std::uint32_t>(crc));
  // A file with no frames counts as a failure, and each step runs only if the steps before it
  // succeeded.
  bool ok = frames_ > 0 && std::fseek(file_, actlAt_ + 8, SEEK_SET) == 0 &&
            std::fwrite(count.data(), 1, 4, file_) == 4 &&
            std::fseek(file_, actlAt_ + 8 + 8, SEEK_SET) == 0 &&
            std::fwrite(tail.data(), 1, 4, file_) == 4 && std::fflush(file_) == 0 &&
            !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
  // errno is saved here, before fclose can change it.
  int error = errno;
  // The file is closed in every case, and a failed close also fails the result.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) return path_ + ": " + (frames_ == 0 ? "no frames" : std::strerror(error));
  // If rename fails, finished_ stays false, so the destructor still removes the temporary file.
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) return path_ + ": " + std::strerror(errno);
  finished_ = true;
  return std::nullopt;
}

}  // namespace buzzmote::sim
