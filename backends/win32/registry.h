// The current user's registry, with the program's handles standing for the
// system's keys. Texts go in and come out as UTF-8; the registry holds them
// as UTF-16.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "backends/win32/system.h"
#include "platform/platform.h"

namespace buzzmote::win32 {

class Registry {
 public:
  Registry() = default;
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  platform::RegKey CreateKey(std::string_view path, platform::RegAccess access);
  std::optional<platform::RegValue> Query(platform::RegKey key, std::string_view name);
  bool Set(platform::RegKey key, std::string_view name, const platform::RegValue& value);
  bool Flush(platform::RegKey key);
  void Delete(platform::RegKey key, std::string_view name);
  void Close(platform::RegKey key);
  // The system's error code of the last open, write or flush that was refused.
  DWORD LastError() const { return lastError_; }

 private:
  HKEY Find(platform::RegKey key) const;

  std::map<std::uint32_t, HKEY> open_;
  std::uint32_t next_ = 1;
  DWORD lastError_ = 0;
};

// The bytes of a value as the core holds them (texts in UTF-8) to and from
// the bytes the registry holds (texts in UTF-16); other types pass unchanged.
std::string ToRegistryBytes(platform::RegType type, std::string_view data);
std::string FromRegistryBytes(platform::RegType type, std::string_view data);

}  // namespace buzzmote::win32
