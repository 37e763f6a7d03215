/*
 * Converts between .reg text and a Hive. Parse turns the bytes into UTF-8 text with Decode, checks
 * the header line, then builds each entry as a Logical (value lines joined across trailing
 * backslashes), reads it with a Reader and applies it to a HiveBuilder, which keeps creations,
 * deletions and value changes in indexes until Finish drops what was removed. A Reader error is
 * thrown as a Fail holding a byte offset, which the Logical maps back to its physical line. Format
 * walks the hive's sorted keys and picks a dword, quoted or hex form for each value, with ToUtf16
 * and FromUtf16 keeping string types symmetric between reading and writing.
 */
#include "backends/common/reg_file.h"

#include "backends/common/utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace buzzmote::regfile {

namespace {

// Parse compares the first line with this after trimming blanks and a trailing carriage return;
// Format writes it followed by a blank line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// The only accepted roots; KeyPath matches the root case-insensitively and writes it in the
// spelling given here.
constexpr std::string_view kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                       "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// --- UTF-8 and UTF-16 ----------------------------------------------------------

bool IsUtf8(std::string_view s) {
  // Stops with false at the first position Decode cannot take (length 0); an empty string is
  // valid.
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, n] = utf8::Decode(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The program's string bytes as UTF-16LE. A byte that is not part of UTF-8
// becomes the lone surrogate U+DC00 + byte, so that it comes back unchanged.
std::string ToUtf16(std::string_view s) {
  std::string out;
  // Writes one UTF-16 unit low byte first: 'A' (0x41) becomes the bytes 41 00.
  auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, n] = utf8::Decode(s, i);
    if (n == 0) {
      // A byte 0xFF becomes the unit 0xDCFF, bytes FF DC; FromUtf16 turns exactly 0xDC80 to 0xDCFF
      // back into single bytes, so bytes 0x80 to 0xFF survive the round trip.
      unit(0xDC00 + static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    i += n;
    // Splits into a surrogate pair: U+1F600 gives 0xF600, then 0xD800 + 0x3D = 0xD83D and 0xDC00 +
    // 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// UTF-16LE back to the program's bytes; nullopt for a lone surrogate other
// than the ones ToUtf16 makes, or an odd number of bytes.
std::optional<std::string> FromUtf16(std::string_view s) {
  if (s.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    char32_t u = static_cast<unsigned char>(s[i]) | static_cast<unsigned char>(s[i + 1]) << 8;
    // A high surrogate joins the next unit only when that unit is a low surrogate; otherwise it
    // falls through and is refused below.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
      char32_t lo = static_cast<unsigned char>(s[i + 2]) | static_cast<unsigned char>(s[i + 3])
                                                               << 8;
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        utf8::Append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Only the range ToUtf16 produces for stray bytes is mapped back; any other lone surrogate,
    // high or low, makes the whole string fail.
    if (u >= 0xDC80 && u <= 0xDCFF) {
      out += static_cast<char>(u - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      utf8::Append(out, u);
    }
  }
  return out;
}

// These types hold program bytes in the hive but UTF-16LE in the hex(N) form, so both ValueData
// and AppendValue convert exactly these three.
bool IsUtf16String(platform::RegType t) {
  return t == platform::RegType::Sz || t == platform::RegType::ExpandSz ||
         t == platform::RegType::MultiSz;
}

// --- Reading -------------------------------------------------------------------

// A failure at a byte offset of the logical line being read.
struct Fail {
  // Offset into Logical::text, not into a physical line; Parse turns it into a line number with
  // LineAt.
  std::size_t at;
  std::string message;
};

// One entry of the file: physical lines joined where they end in `\`.
// Joining must stay linear in the entry's length: a value of a few
// megabytes spread over many lines would otherwise take minutes.
class Logical {
 public:
  Logical(std::string_view first, int line) {
    starts_.push_back({0, line});
    Append(first);
  }

  // Whether the entry goes on in the next line: it ends in a backslash that
  // is not inside a quoted string. The scan state is kept for every
  // character, so neither this nor dropping the backslash rescans the text.
  bool Continues() const {
    if (text.empty() || text.back() != '\\') return false;
    // states_ is one longer than text, so its last entry is the state after the backslash and the
    // one before that is the state the backslash was read in: `hex:01,\` gives kPlain and
    // continues, while `"a\` ends inside a string and does not.
    const std::uint8_t before = states_[states_.size() - 2];
    return before == kPlain;
  }

  // Drops the trailing backslash and appends the next physical line.
  void Join(std::string_view next, int line) {
    // Both pop together so states_ stays one longer than text and ends in the plain state the
    // backslash was read in, from which the next piece is scanned.
    text.pop_back();
    states_.pop_back();
    // Offsets are pushed in increasing order, which LineAt's binary search relies on.
    starts_.push_back({text.size(), line});
    Append(next);
  }

  int LineAt(std::size_t offset) const {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                  [](std::size_t at, const auto& s) { return at < s.first; });
    return std::prev(after)->second;
  }

  std::string text;

 private:
  // What a character at this point means: plain text, inside a quoted
  // string, or escaped by the backslash before it inside one.
  static constexpr std::uint8_t kPlain = 0;
  static constexpr std::uint8_t kQuoted = 1;
  static constexpr std::uint8_t kEscaped = 2;

  // A quote toggles plain and quoted, a backslash inside quotes escapes the one character after
  // it, and a backslash outside quotes leaves the state plain.
  void Append(std::string_view piece) {
    for (char c : piece) {
      const std::uint8_t state = states_.back();
      std::uint8_t next = state;
      if (state == kEscaped) {
        next = kQuoted;
      } else if (state == kQuoted && c == '\\') {
        next = kEscaped;
      } else if (c == '"') {
        next = state == kQuoted ? kPlain : kQuoted;
      }
      text += c;
      states_.push_back(next);
    }
  }

  std::vector<std::pair<std::size_t, int>> starts_;  // offset in text -> physical line
  std::vector<std::uint8_t> states_{kPlain};         // the state before each character, and after
};

// Trailing carriage returns go too, so CRLF files read like LF files.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

class Reader {
 public:
  // Keeps a view into the Logical's text, so the Logical must outlive the Reader.
  explicit Reader(const Logical& line) : s_(line.text) {}

  std::size_t Pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t'))
      ++pos_;
  }
  bool Take(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // The throw carries the current position; Parse catches it and reports the physical line of that
  // position.
  [[noreturn]] void Error(std::string message) const { throw Fail{pos_, std::move(message)}; }

  // A quoted string with \\ and \" escapes.
  std::string Quoted() {
    if (!Take("\"")) Error("expected a quoted string");
    std::string out;
    for (;;) {
      if (AtEnd()) Error("unterminated string");
      char c = s_[pos_++];
      if (c == '"') return out;
      if (c == '\\') {
        if (AtEnd()) Error("unterminated string");
        char e = s_[pos_];
        if (e != '\\' && e != '"') Error(std::string("unknown escape \\") + e + " in a string");
        ++pos_;
        c = e;
      }
      out += c;
    }
  }

  std::uint32_t HexNumber(std::size_t maxDigits, std::string_view what) {
    std::size_t start = pos_;
    // Scans up to one digit more than allowed so an overlong number is refused, not cut short:
    // nine digits after dword: fail with the position reset to their start.
    while (!AtEnd() && std::isxdigit(static_cast<unsigned char>(s_[pos_])) &&
           pos_ - start < maxDigits + 1) {
      ++pos_;
    }
    std::size_t n = pos_ - start;
    if (n == 0 || n > maxDigits) {
      pos_ = start;
      Error("bad " + std::string(what));
    }
    std::uint32_t v = 0;
    // At most 8 hex digits fit in 32 bits, so from_chars cannot overflow here.
    std::from_chars(s_.data() + start, s_.data() + pos_, v, 16);
    return v;
  }

  // An empty tail such as `hex:` gives empty data; a trailing comma reaches HexNumber at the end
  // and fails with "bad hex byte".
  std::string Bytes() {
    std::string out;
    SkipBlanks();
    if (AtEnd()) return out;
    for (;;) {
      SkipBlanks();
      out += static_cast<char>(HexNumber(2, "hex byte"));
      SkipBlanks();
      if (AtEnd()) return out;
      if (!Take(",")) Error("expected a comma between hex bytes");
    }
  }

  void End() {
    SkipBlanks();
    if (!AtEnd()) Error("unexpected text after the value");
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// A key line's path, root spelled as the editor spells it.
std::string KeyPath(std::string_view path, const Reader& r) {
  // Example: `hkey_current_user\Software` becomes `HKEY_CURRENT_USER\Software`; a doubled or
  // trailing backslash leaves an empty part and fails.
  if (path.empty()) r.Error("empty key name");
  std::string_view root = path.substr(0, path.find('\\'));
  std::string out;
  for (std::string_view known : kRoots) {
    if (SameName(root, known)) out = known;
  }
  if (out.empty()) r.Error("unknown root key " + std::string(root));
  std::string_view rest = path.substr(root.size());
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the backslash
    std::size_t end = rest.find('\\');
    std::string_view part = rest.substr(0, end);
    if (part.empty()) r.Error("empty part in key name");
    out += '\\';
    out += part;
    // rest keeps its leading backslash, which the next pass of the loop drops.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  return out;
}

platform::RegValue ValueData(Reader& r) {
  using platform::RegType;
  platform::RegValue v;
  if (r.Peek() == '"') {
    v.type = RegType::Sz;
    // The terminating zero is added because the hive keeps strings with it, and AppendValue strips
    // it again when writing.
    v.data = r.Quoted() + '\0';
  } else if (r.Take("dword:")) {
    std::uint32_t n = r.HexNumber(8, "dword (1 to 8 hex digits)");
    v.type = RegType::Dword;
    // Little-endian: dword:00000005 becomes the bytes 05 00 00 00.
    for (int i = 0; i < 4; ++i)
      v.data += static_cast<char>((n >> (8 * i)) & 0xFF);
  } else if (r.Take("hex:")) {
    v.type = RegType::Binary;
    v.data = r.Bytes();
  } else if (r.Take("hex(")) {
    v.type = static_cast<RegType>(r.HexNumber(8, "value type"));
    if (!r.Take("):")) r.Error("expected \"):\" after the value type");
    // A UTF-16 failure is reported at the start of the bytes, since Bytes has moved the position
    // to the end of the line.
    std::size_t at = r.Pos();
    v.data = r.Bytes();
    if (IsUtf16String(v.type)) {
      auto text = FromUtf16(v.data);
      if (!text) throw Fail{at, "string data is not UTF-16LE"};
      v.data = std::move(*text);
    }
  } else {
    r.Error("unknown value data");
  }
  r.End();
  return v;
}

// The bytes as UTF-8 text: UTF-16LE converted, a UTF-8 byte-order mark dropped.
std::variant<std::string, ParseError> Decode(std::string_view bytes) {
  // A UTF-16LE file must carry the FF FE mark; the line count is kept only to place an error.
  if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
    if (bytes.size() % 2) return ParseError{0, "odd number of bytes in UTF-16 text"};
    std::string text;
    int line = 1;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      char32_t u = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                              << 8;
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
        char32_t lo = static_cast<unsigned char>(bytes[i + 2]) |
                      static_cast<unsigned char>(bytes[i + 3]) << 8;
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          utf8::Append(text, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          i += 2;
          continue;
        }
      }
      // Unlike FromUtf16, no lone surrogate is kept here, so the stray-byte form exists only
      // inside hex data.
      if (u >= 0xD800 && u <= 0xDFFF) return ParseError{line, "broken UTF-16 text"};
      if (u == '\n') ++line;
      utf8::Append(text, u);
    }
    return text;
  }
  // Text without the FF FE mark must be valid UTF-8 throughout and is then returned byte for byte,
  // minus any UTF-8 mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  int line = 1;
  for (std::size_t i = 0; i < bytes.size();) {
    auto [cp, n] = utf8::Decode(bytes, i);
    if (n == 0) return ParseError{line, "text is neither UTF-8 nor UTF-16LE"};
    if (cp == '\n') ++line;
    i += n;
  }
  return std::string(bytes);
}

// The hive as it is read. Keys and values are found through indexes, and
// removed ones stay behind as gaps until the end, so that a file of many
// keys and values reads in linear time.
class HiveBuilder {
 public:
  // A path matching an existing one without regard to ASCII case returns that key, and the first
  // spelling stays. After Delete the index entry is gone, so the same path then gets a fresh,
  // empty key.
  std::size_t Create(const std::string& path) {
    std::string folded = Fold(path);
    if (auto it = byPath_.find(folded); it != byPath_.end()) return it->second;
    byPath_.emplace(std::move(folded), keys_.size());
    keys_.push_back({path, {}, {}, true});
    return keys_.size() - 1;
  }

  // The key and every key below it.
  void Delete(const std::string& path) {
    const std::string folded = Fold(path);
    // Marks the keys dead for Finish and removes their index entries so later lookups and
    // creations ignore them.
    auto drop = [this](auto from, auto to) {
      for (auto it = from; it != to; ++it)
        keys_[it->second].live = false;
      byPath_.erase(from, to);
    };
    if (auto it = byPath_.find(folded); it != byPath_.end()) drop(it, std::next(it));
    // Below it: every path that starts with it and a backslash; `]` is the
    // character right after the backslash.
    drop(byPath_.lower_bound(folded + '\\'), byPath_.lower_bound(folded + ']'));
  }

  // A new name is appended, so a value removed and then set again moves to the end of the key's
  // value order.
  void Set(std::size_t key, std::string name, platform::RegValue data) {
    Building& k = keys_[key];
    std::string folded = Fold(name);
    if (auto it = k.byName.find(folded); it != k.byName.end()) {
      k.values[it->second]->data = std::move(data);  // the first spelling stays
      return;
    }
    k.byName.emplace(std::move(folded), k.values.size());
    k.values.push_back(Value{std::move(name), std::move(data)});
  }

  // A name that is not present is ignored; the slot is reset rather than erased so the other
  // indexes in byName stay valid.
  void Remove(std::size_t key, std::string_view name) {
    Building& k = keys_[key];
    if (auto it = k.byName.find(Fold(name)); it != k.byName.end()) {
      k.values[it->second].reset();
      k.byName.erase(it);
    }
  }

  // Consumes the builder: keys come out in creation order, values in the order first set, skipping
  // dead keys and reset values.
  Hive Finish() && {
    std::vector<Key> keys;
    for (Building& b : keys_) {
      if (!b.live) continue;
      Key& k = keys.emplace_back(Key{std::move(b.path), {}});
      for (std::optional<Value>& v : b.values) {
        if (v) k.values.push_back(std::move(*v));
      }
    }
    return Hive(std::move(keys));
  }

 private:
  struct Building {
    std::string path;
    std::vector<std::optional<Value>> values;
    std::unordered_map<std::string, std::size_t> byName;
    // False once the key or a key above it was deleted; the entry stays in keys_ so indexes held
    // in byPath_ never shift.
    bool live = true;
  };

  // Names are one without regard to case of ASCII letters, as SameName has it.
  static std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
      // Only ASCII letters fold; bytes of 0x80 and above compare as they are.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }

  std::vector<Building> keys_;
  // Ordered so Delete can find every key below a path as one contiguous range.
  std::map<std::string, std::size_t> byPath_;
};

// --- Writing -------------------------------------------------------------------

std::string QuotedText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// Text that can stand between quotes on one line and read back the same.
bool IsPlainText(std::string_view s) {
  for (char c : s) {
    // Control characters and DEL are refused, so no line break or tab lands inside a quoted name
    // or value.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return IsUtf8(s);
}

void AppendHex(std::string& out, std::string_view prefix, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  std::size_t column = prefix.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bool last = i + 1 == bytes.size();
    // The editor keeps lines within 80 columns, the `\` included.
    if (column + (last ? 2 : 3) > 79) {
      out += "\\\n  ";
      column = 2;
    }
    auto b = static_cast<unsigned char>(bytes[i]);
    out += kHex[b >> 4];
    out += kHex[b & 15];
    if (!last) out += ',';
    column += last ? 2 : 3;
  }
  out += '\n';
}

void AppendValue(std::string& out, const Value& v) {
  using platform::RegType;
  // An empty name is written as @, which Parse reads back as the empty name.
  std::string prefix = v.name.empty() ? "@=" : QuotedText(v.name) + "=";
  const std::string& d = v.data.data;
  RegType t = v.data.type;
  // A dword of any size other than 4 bytes falls through to the hex(N) form so no byte is lost.
  if (t == RegType::Dword && d.size() == 4) {
    std::uint32_t n = 0;
    // Rebuilds the number little-endian: bytes 05 00 00 00 give 5, written as 00000005.
    for (int i = 3; i >= 0; --i)
      n = n << 8 | static_cast<unsigned char>(d[i]);
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", n);
    out += prefix + "dword:" + buf + "\n";
  } else if (t == RegType::Sz && !d.empty() && d.back() == '\0' &&
             IsPlainText(std::string_view(d).substr(0, d.size() - 1))) {
    out += prefix + QuotedText(std::string_view(d).substr(0, d.size() - 1)) + "\n";
  } else if (t == RegType::Binary) {
    AppendHex(out, prefix + "hex:", d);
  } else {
    // The type is written in lowercase hex without padding, which HexNumber reads back.
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(t));
    AppendHex(out, prefix + type, IsUtf16String(t) ? ToUtf16(d) : d);
  }
}

}  // namespace

// Splitting on '\n' alone means a final newline adds no empty line; carriage returns are removed
// later by TrimBlanks.
std::variant<Hive, ParseError> Parse(std::string_view bytes) {
  auto decoded = Decode(bytes);
  if (auto* e = std::get_if<ParseError>(&decoded)) return *e;
  std::string_view text = std::get<std::string>(decoded);

  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  if (lines.empty() || TrimBlanks(lines[0]) != kHeader) {
    return ParseError{
        1, "not a registry file: the first line must be \"" + std::string(kHeader) + "\""};
  }

  HiveBuilder hive;
  // No current key: before the first key line, or after a deletion, so values there are refused
  // instead of going to an earlier key.
  constexpr std::size_t kNoKey = SIZE_MAX;
  std::size_t key = kNoKey;
  bool inDeletedKey = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view first = TrimBlanks(lines[i]);
    // Only lines whose first non-blank character is ';' are comments.
    if (first.empty() || first.front() == ';') continue;
    Logical line(first, static_cast<int>(i + 1));
    bool isValue = first.front() == '"' || first.front() == '@';
    // Only value lines are joined; a key line ending in a backslash is read as it stands.
    while (isValue && line.Continues()) {
      // The reported line is the file's last physical line, since i now equals the number of
      // lines.
      if (++i == lines.size()) return ParseError{static_cast<int>(i), "value cut off at the end"};
      line.Join(TrimBlanks(lines[i]), static_cast<int>(i + 1));
    }
    try {
      Reader r(line);
      if (line.text.front() == '[') {
        if (line.text.back() != ']') r.Error("key line without a closing ]");
        std::string_view inner = std::string_view(line.text).substr(1, line.text.size() - 2);
        if (inner.starts_with('-')) {
          hive.Delete(KeyPath(inner.substr(1), r));
          key = kNoKey;
          inDeletedKey = true;
        } else {
          std::string path = KeyPath(inner, r);
          // Parse refuses any key path Format could not write, so every hive it returns can be
          // written back.
          if (!IsWritableKeyPath(path)) {
            r.Error("key name ends in ] or holds a control character");
          }
          key = hive.Create(path);
          inDeletedKey = false;
        }
      } else if (isValue) {
        if (key == kNoKey)
          r.Error(inDeletedKey ? "value under a deleted key" : "value before any key");
        std::string name = r.Take("@") ? std::string() : r.Quoted();
        r.SkipBlanks();
        if (!r.Take("=")) r.Error("expected = after the value name");
        r.SkipBlanks();
        // `"Name"=-` removes the value, and nothing may follow the minus.
        if (r.Take("-")) {
          r.End();
          hive.Remove(key, name);
        } else {
          if (!IsWritableValueName(name)) r.Error("value name holds a control character");
          hive.Set(key, std::move(name), ValueData(r));
        }
      } else {
        r.Error("not a key, a value or a comment");
      }
    } catch (const Fail& f) {
      return ParseError{line.LineAt(f.at), f.message};
    }
  }
  return std::move(hive).Finish();
}

bool IsWritableKeyPath(std::string_view path) {
  // Parse applies the same test to every key it reads, so a path that passes here reads back as
  // written.
  return IsPlainText(path) && !path.ends_with(']') && !path.starts_with('-');
}

bool IsWritableValueName(std::string_view name) {
  return IsPlainText(name);
}

// Stops at the first key or value name that cannot be written, returning the message in index 1
// and no text; each key is followed by a blank line.
std::variant<std::string, std::string> Format(const Hive& hive) {
  using Result = std::variant<std::string, std::string>;
  std::string out = std::string(kHeader) + "\n\n";
  for (const Key* k : hive.Sorted()) {
    if (!IsWritableKeyPath(k->path)) {
      return Result(std::in_place_index<1>, "key name cannot be written: " + k->path);
    }
    out += "[" + k->path + "]\n";
    for (const Value& v : k->values) {
      if (!IsWritableValueName(v.name)) {
        return Result(std::in_place_index<1>, "value name cannot be written in " + k->path);
      }
      AppendValue(out, v);
    }
    out += '\n';
  }
  return Result(std::in_place_index<0>, std::move(out));
}

}  // namespace buzzmote::regfile
