// Animated PNG of the simulated desktop, written as the run goes: the first
// frame whole, each later one as the rectangle that changed since the one
// before, and frames that change nothing folded into the previous frame's
// delay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "backends/sim/compositor.h"

namespace buzzmote::sim {

class ApngWriter {
 public:
  // Writes into a temporary file next to `path`; Finish renames it into
  // place, so a run that fails leaves no half-written picture behind.
  static std::variant<std::unique_ptr<ApngWriter>, std::string> Create(const std::string& path,
                                                                       platform::Size size,
                                                                       int fps);
  ~ApngWriter();
  ApngWriter(const ApngWriter&) = delete;
  ApngWriter& operator=(const ApngWriter&) = delete;

  // The next frame, shown for 1/fps seconds. Frames must have the writer's size.
  void Add(const Frame& frame);
  // Completes the file; the error, if writing failed anywhere.
  std::optional<std::string> Finish();
  int Frames() const { return frames_; }

 private:
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  ApngWriter(std::string path, std::string temp, std::FILE* file, platform::Size size, int fps);
  void Chunk(const char type[4], const std::string& data);
  void Flush();
  std::string Compress(const Frame& f, Rect r) const;

  std::string path_, temp_;
  std::FILE* file_;
  platform::Size size_;
  int fps_;
  long actlAt_ = 0;  // where the frame count is patched in at the end
  std::uint32_t sequence_ = 0;
  int frames_ = 0;  // fcTL chunks written
  bool finished_ = false;

  Frame last_;  // the picture as it stands after the pending frame
  bool havePending_ = false;
  Rect pendingRect_;
  std::string pendingData_;  // compressed rows of pendingRect_
  int pendingTicks_ = 0;     // in 1/fps seconds
};

}  // namespace buzzmote::sim
