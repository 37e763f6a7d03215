#include "backends/win32/language.h"

#include "backends/win32/system.h"

namespace buzzmote::win32 {

std::string LanguageOfLocaleName(std::wstring_view name) {
  // language[-script][-region], the language two or three letters
  const std::wstring_view code = name.substr(0, name.find_first_of(L"-_"));
  if (code.size() < 2 || code.size() > 3) return {};
  std::string out;
  for (wchar_t c : code) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c < L'a' || c > L'z') return {};
    out += static_cast<char>(c);
  }
  return out;
}

std::string UserLanguage() {
  // The language of the desktop's own texts, not the one numbers and dates
  // are written in.
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) <= 0) return {};
  return LanguageOfLocaleName(name);
}

}  // namespace buzzmote::win32
