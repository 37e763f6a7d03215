// JSON Lines trace of a run: one event a line, `t` and `ev` first, then the
// fields in the order given. Numbers are exact: integers as integers, reals
// as the shortest text that reads back as the same double.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::sim {

// The shortest decimal text that reads back as exactly `value`; "null" for
// values JSON cannot hold (infinities, NaN).
std::string FormatReal(double value);

// Appends `text` as a JSON string, quotes included. Bytes that are not
// UTF-8 become U+FFFD, so every line stays valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

// One trace line, without the line end.
std::string TraceLine(std::int64_t t, std::string_view event,
                      std::span<const platform::TraceField> fields);

class TraceWriter {
 public:
  // Lines go to `file` (not owned) when given, and are kept in memory when
  // `keep` is set; with neither, the writer is off.
  TraceWriter() = default;
  void WriteTo(std::FILE* file) { file_ = file; }
  void Keep(bool keep) { keep_ = keep; }
  bool On() const { return file_ || keep_; }

  void Write(std::int64_t t, std::string_view event, std::span<const platform::TraceField> fields);
  const std::vector<std::string>& Lines() const { return lines_; }
  void ClearLines() { lines_.clear(); }
  bool Failed() const { return failed_; }  // a write to the file did not succeed

 private:
  std::FILE* file_ = nullptr;
  bool keep_ = false;
  bool failed_ = false;
  std::string line_;
  std::vector<std::string> lines_;
};

}  // namespace buzzmote::sim
