/*
 * Parses one trace line, a flat JSON object, into a map from key to value text. Reader is a
 * forward-only cursor over the line: Take, Peek and AtEnd first skip spaces, tabs and carriage
 * returns. String decodes a quoted string with its escapes, and Bare returns unquoted text as
 * written. ParseTraceLine expects '{', key-colon-value pairs joined by commas, '}', then nothing
 * but blanks; any other shape gives nullopt.
 */
#include "tests/scenario/trace_line.h"

#include <cstdint>

#include "backends/common/utf8.h"

namespace buzzmote::scenario {

namespace {

// Holds a view, not a copy, so the text must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // Newlines are not skipped; lines arrive already split.
  void SkipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r'))
      ++i_;
  }
  bool Take(char c) {
    SkipBlanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipBlanks();
    return i_ == s_.size();
  }
  bool Peek(char c) {
    SkipBlanks();
    return i_ < s_.size() && s_[i_] == c;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      char e = s_[i_++];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<std::uint32_t> cp = Hex4();
          if (!cp) return std::nullopt;
          if (*cp >= 0xD800 && *cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
            i_ += 2;
            std::optional<std::uint32_t> low = Hex4();
            if (!low) return std::nullopt;
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          utf8::Append(out, *cp);
          break;
        }
        // Covers an escaped quote, backslash or slash, and keeps any other escaped character as
        // itself.
        default:
          out += e;
          break;
      }
    }
    // Running out of text before the closing quote fails; otherwise the quote is consumed.
    if (i_ >= s_.size()) return std::nullopt;
    ++i_;
    return out;
  }

  // A number or a literal, as written.
  std::optional<std::string> Bare() {
    SkipBlanks();
    std::size_t start = i_;
    // Ends at a comma, a closing brace or a space, so "t":10} gives 10; the text is not checked as
    // a number or literal.
    while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ')
      ++i_;
    if (i_ == start) return std::nullopt;
    return std::string(s_.substr(start, i_ - start));
  }

 private:
  std::optional<std::uint32_t> Hex4() {
    // Needs four characters left, and any character that is not a hex digit fails.
    if (i_ + 4 > s_.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        return std::nullopt;
    }
    return v;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<TraceEvent> ParseTraceLine(std::string_view line) {
  Reader r(line);
  if (!r.Take('{')) return std::nullopt;
  TraceEvent event;
  // An empty object is valid only if nothing follows it.
  if (r.Take('}')) return r.AtEnd() ? std::optional(event) : std::nullopt;
  do {
    std::optional<std::string> key = r.String();
    if (!key || !r.Take(':')) return std::nullopt;
    std::optional<std::string> value = r.Peek('"') ? r.String() : r.Bare();
    if (!value) return std::nullopt;
    // A repeated key keeps its last value.
    event[*key] = *value;
  } while (r.Take(','));
  if (!r.Take('}') || !r.AtEnd()) return std::nullopt;
  return event;
}

}  // namespace buzzmote::scenario
