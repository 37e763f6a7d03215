/*
 * Takes the first set, non-empty locale variable and keeps its language part in lower case, or
 * returns nothing when that part is not two or three letters.
 */
#include "backends/x11/language.h"

#include <algorithm>
#include <cstdlib>

namespace buzzmote::x11 {

std::string LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  std::string_view locale;
  for (const char* v : {lcAll, lcMessages, lang}) {
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // language[_territory][.codeset][@modifier]
  const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
  const bool letters = std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (code.size() < 2 || code.size() > 3 || !letters) return {};  // C, POSIX, rubbish
  std::string out(code);
  for (char& c : out)
    c = static_cast<char>(c | 0x20);
  return out;
}

std::string UserLanguage() {
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace buzzmote::x11
