/*
 * Parses the text of a .reg file into one flat map, then answers lookups by scanning it without
 * regard to case. Each section header is stored under its own bracketed text, and each value under
 * the current key path joined by a backslash to its name; RegHasKey and RegLookup rely on that
 * layout.
 */
#include "tests/scenario/reg_text.h"

#include <algorithm>
#include <sstream>

namespace buzzmote::scenario {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    // Only ASCII capitals are lowered; every other byte passes through unchanged.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

}  // namespace

std::map<std::string, std::string> ParseRegText(std::string_view text) {
  std::map<std::string, std::string> values;
  std::istringstream lines{std::string(text)};
  std::string key;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A header sets the key for the value lines after it; value lines before any header get an
    // empty key.
    if (line.starts_with("[") && line.ends_with("]")) {
      key = line.substr(1, line.size() - 2);
      values[line] = "key";
    } else if (line.starts_with("\"")) {
      std::string name;
      std::size_t i = 1;
      for (; i < line.size() && line[i] != '"'; ++i) {
        // A backslash escapes the next character, so an escaped quote stays part of the name.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        name += line[i];
      }
      // Stored only when '=' directly follows the closing quote: "Flies"=dword:2a under [K] gives
      // "K\Flies" mapped to "dword:2a".
      if (i + 1 < line.size() && line[i + 1] == '=') values[key + "\\" + name] = line.substr(i + 2);
    } else if (line.starts_with("@=")) {
      values[key + "\\"] = line.substr(2);
    }
  }
  return values;
}

bool RegHasKey(const std::map<std::string, std::string>& values, std::string_view keyTail) {
  std::string wanted = "\\" + Lower(keyTail) + "]";
  for (const auto& [path, value] : values)
    if (path.starts_with("[") && Lower(path).ends_with(wanted)) return true;
  return false;
}

std::string RegLookup(const std::map<std::string, std::string>& values, std::string_view keyTail,
                      std::string_view name) {
  std::string wanted = Lower(std::string(keyTail) + "\\" + std::string(name));
  for (const auto& [path, value] : values) {
    std::string lower = Lower(path);
    // The match must begin at a backslash or at the path's start, so a tail "Run\x" does not match
    // "OldRun\x".
    if (lower.size() >= wanted.size() && lower.ends_with(wanted) &&
        (lower.size() == wanted.size() || lower[lower.size() - wanted.size() - 1] == '\\'))
      return value;
  }
  return "-";
}

}  // namespace buzzmote::scenario
