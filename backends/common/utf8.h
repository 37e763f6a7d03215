// UTF-8, the encoding of every text the program keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace buzzmote::utf8 {

// The code point of the sequence at s[i] and its length in bytes; length 0
// when the bytes there are not well-formed UTF-8 (overlong forms and
// surrogates included).
std::pair<char32_t, std::size_t> Decode(std::string_view s, std::size_t i);

void Append(std::string& out, char32_t cp);

}  // namespace buzzmote::utf8
