// The language the user reads the desktop in, as the program asks for it.
#pragma once

#include <string>
#include <string_view>

namespace buzzmote::win32 {

// The language part of a locale name ("zh-CN" -> "zh", "en-US" -> "en"),
// lower case; empty for the invariant locale or anything that is not one.
std::string LanguageOfLocaleName(std::wstring_view name);

// The user's display language, as LanguageOfLocaleName gives it.
std::string UserLanguage();

}  // namespace buzzmote::win32
