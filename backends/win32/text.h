// UTF-8, as the program holds its texts, to and from UTF-16, as Windows
// takes them. Ill-formed input becomes U+FFFD rather than failing.
#pragma once

#include <string>
#include <string_view>

namespace buzzmote::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

}  // namespace buzzmote::win32
