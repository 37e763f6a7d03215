/*
 * Formats trace events as JSON lines. AppendLine writes "t", then "ev", then each field in the
 * order given, choosing the JSON form by the field's kind. AppendJsonString escapes strings and
 * uses Utf8Length to pass valid UTF-8 through unchanged. TraceLine returns one line on its own.
 * TraceWriter::Write builds the line in a reused buffer, keeps a copy when asked, and appends it
 * with a newline to the file, remembering any short write.
 */
#include "backends/sim/trace.h"

#include <charconv>
#include <cmath>

namespace buzzmote::sim {

namespace {

void AppendInt(std::string& out, std::int64_t v) {
  // 24 bytes hold any int64: at most 19 digits plus a sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // Reads the length from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3,
  // 11110xxx 4. A continuation byte or 0xF8 and above gives 0. For example, 0xC3 >> 5 is 6, so 2.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  }
  if (n == 2 && c < 0xC2) return 0;                       // overlong
  if (n == 3 && c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
  if (n == 3 && c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
  // Rejects lead bytes above 0xF4 and F4 sequences past U+10FFFF, as well as overlong F0 forms.
  if (n == 4 && (c > 0xF4 || (c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90)))
    return 0;
  return n;
}

}  // namespace

std::string FormatReal(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  // to_chars with no precision gives the shortest text that reads back as the same double; 32
  // bytes hold any such form.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      switch (c) {
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
      ++i;
    } else if (std::size_t n = Utf8Length(text, i)) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
}

namespace {

void AppendLine(std::string& out, std::int64_t t, std::string_view event,
                std::span<const platform::TraceField> fields) {
  using Kind = platform::TraceField::Kind;
  out += "{\"t\":";
  AppendInt(out, t);
  out += ",\"ev\":";
  AppendJsonString(out, event);
  for (const auto& f : fields) {
    out += ',';
    AppendJsonString(out, f.key);
    out += ':';
    switch (f.kind) {
      case Kind::Int:
        AppendInt(out, f.i);
        break;
      case Kind::Real:
        out += FormatReal(f.d);
        break;
      case Kind::Bool:
        // A Bool field keeps its value in `i`.
        out += f.i ? "true" : "false";
        break;
      case Kind::Text:
        AppendJsonString(out, f.s);
        break;
    }
  }
  out += '}';
}

}  // namespace

std::string TraceLine(std::int64_t t, std::string_view event,
                      std::span<const platform::TraceField> fields) {
  std::string out;
  AppendLine(out, t, event, fields);
  return out;
}

void TraceWriter::Write(std::int64_t t, std::string_view event,
                        std::span<const platform::TraceField> fields) {
  // An off writer returns before any formatting.
  if (!On()) return;
  line_.clear();
  AppendLine(line_, t, event, fields);
  // The copy is taken before the newline is added, so kept lines have no line end.
  if (keep_) lines_.push_back(line_);
  if (file_) {
    line_ += '\n';
    // failed_ is only ever set here and never cleared, so one short write marks the whole trace as
    // failed.
    if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size()) failed_ = true;
  }
}

}  // namespace buzzmote::sim
