/*
 * Turns a Run-style command into an XDG autostart entry and reads one back. AutostartEntry strips
 * the command's quoting with ProgramFromRunCommand, then ExecArgument quotes the path for the Exec
 * key and escapes it as a string value; ProgramFromEntry finds the Exec line of the [Desktop
 * Entry] group and ProgramFromExec undoes the two layers in reverse order. An empty string or
 * nullopt marks text that cannot be carried.
 */
#include "backends/x11/autostart.h"

namespace buzzmote::x11 {
namespace {

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the count of continuation bytes: 110xxxxx one, 1110xxxx two,
    // 11110xxx three; any other byte at a sequence start fails.
    const int extra = lead < 0x80         ? 0
                      : (lead >> 5) == 6  ? 1
                      : (lead >> 4) == 14 ? 2
                      : (lead >> 3) == 30 ? 3
                                          : -1;
    // The last byte of the sequence, at i + extra, must lie inside the text.
    if (extra < 0 || i + extra >= text.size()) return false;
    // 0x3f >> extra keeps the lead's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for
    // four.
    char32_t code = extra ? lead & (0x3f >> extra) : lead;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3f);
    }
    constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), code points
    // past 0x10FFFF and UTF-16 surrogates.
    if (code < kMin[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string ExecArgument(std::string_view program) {
  if (program.empty() || !ValidUtf8(program)) return {};
  // First the quoting of the Exec key itself...
  std::string quoted = "\"";
  for (char ch : program) {
    if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') quoted += '\\';
    if (ch == '%') quoted += '%';
    quoted += ch;
  }
  quoted += '"';
  // ...then the escapes of every string value of the file.
  std::string value;
  for (char ch : quoted) {
    switch (ch) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        // Other control characters have no escape, so the whole argument is refused.
        if (static_cast<unsigned char>(ch) < 32) return {};
        value += ch;
    }
  }
  return value;
}

std::optional<std::string> ProgramFromExec(std::string_view value) {
  std::string quoted;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      quoted += value[i];
      continue;
    }
    // A backslash at the very end escapes nothing.
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\':
        quoted += '\\';
        break;
      case 'n':
        quoted += '\n';
        break;
      case 't':
        quoted += '\t';
        break;
      case 'r':
        quoted += '\r';
        break;
      case 's':
        quoted += ' ';
        break;
      default:
        return std::nullopt;
    }
  }
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string program;
  // Only the characters between the outer quotes are read; an escape's partner must come before
  // the closing quote, so a value ending in \" inside the quotes is refused.
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    char ch = quoted[i];
    if (ch == '\\') {
      if (i + 2 >= quoted.size()) return std::nullopt;
      ch = quoted[++i];
    } else if (ch == '%') {
      if (i + 2 >= quoted.size() || quoted[i + 1] != '%') return std::nullopt;
      ++i;
    } else if (ch == '"') {
      // An unescaped quote inside means the value is not one argument.
      return std::nullopt;
    }
    program += ch;
  }
  return program;
}

std::string ProgramFromRunCommand(std::string_view command) {
  // A path never starts with a quote, so a leading one is the quoting.
  if (command.empty() || command.front() != '"') return std::string(command);
  const std::size_t close = command.find('"', 1);
  // The closing quote must be the last character, so "a b" c or an unclosed quote gives empty.
  if (close != command.size() - 1) return {};
  return std::string(command.substr(1, close - 1));
}

std::string AutostartEntry(std::string_view command) {
  const std::string exec = ExecArgument(ProgramFromRunCommand(command));
  // An empty program from either step leaves no entry.
  if (exec.empty()) return {};
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Buzzmote\n"
         "Comment=Houseflies crawling over the desktop\n"
         "Exec=" +
         exec +
         "\n"
         "Icon=buzzmote\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> ProgramFromEntry(std::string_view text) {
  bool inEntry = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      // Each group header switches inEntry, so an Exec= key in another group is skipped and the
      // first one in the entry group decides.
      inEntry = line == "[Desktop Entry]";
    } else if (inEntry && line.substr(0, 5) == "Exec=") {
      return ProgramFromExec(line.substr(5));
    }
  }
  return std::nullopt;
}

}  // namespace buzzmote::x11
