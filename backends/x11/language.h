// The user's language as a Linux desktop states it: in the locale variables.
#pragma once

#include <string>
#include <string_view>

namespace buzzmote::x11 {

// The language of the messages locale, as ISO 639 ("zh" from "zh_CN.UTF-8"):
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, as
// the C library picks it. Empty for the C and POSIX locales and when none
// is set.
std::string LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The same, from this process's environment.
std::string UserLanguage();

}  // namespace buzzmote::x11
