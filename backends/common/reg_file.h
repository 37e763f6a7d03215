// The registry as .reg text, the format the Windows registry editor exports
// and imports:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\BuzzmotePro]
//   "Flies"=dword:00000005
//   "Path"="C:\\Program Files\\Buzzmote\\Buzzmote.exe"
//   @=hex:01,02,03
//
// Long hex data goes on in the next line after a trailing backslash.
//
// Read: UTF-8 (with or without a byte-order mark) or UTF-16LE with its
// byte-order mark; `;` comment lines; continuation lines ending in `\`;
// `[-KEY]` and `"Name"=-` deletions; `hex(N):` for any type. Written: UTF-8.
//
// Strings are kept as the program's bytes (UTF-8, terminating zero
// included): `"..."` holds REG_SZ text; hex(1), hex(2) and hex(7) hold UTF-16LE,
// as Windows writes them. A string that is not valid UTF-8 survives a round
// trip all the same: each stray byte travels as a lone surrogate.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "backends/common/reg_hive.h"

namespace buzzmote::regfile {

struct ParseError {
  int line = 0;
  std::string message;
};

// The whole file or nothing.
std::variant<Hive, ParseError> Parse(std::string_view bytes);

// The text of a hive; an error when a key or value name cannot be written
// so that it reads back the same (a line break in a name, say).
std::variant<std::string, std::string> Format(const Hive& hive);

// Whether a key path or a value name can be written so that it reads back
// the same. The reader refuses what the writer could not write.
bool IsWritableKeyPath(std::string_view path);
bool IsWritableValueName(std::string_view name);

// Settings never come near this; a larger file is not a settings file. The
// one limit for both sides: the reader refuses a larger file, and the writer
// refuses to write one.
inline constexpr std::size_t kMaxFileBytes = 1 << 20;

// Loads a .reg file: a regular file of at most kMaxFileBytes. A file that
// does not exist gives an empty hive. Errors read "FILE:LINE: message" or
// "FILE: reason".
std::variant<Hive, std::string> LoadFile(const std::string& path);

// Writes the hive so that the file is either wholly old or wholly new, even
// if the machine stops half-way: a temporary file in the same folder,
// flushed to the disk, then renamed over the old one. A symbolic link is
// followed, and an existing file keeps its permissions. A hive whose text
// would pass kMaxFileBytes is refused. Returns the error.
std::optional<std::string> SaveFile(const std::string& path, const Hive& hive);
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace buzzmote::regfile
