// The current user's registry: a typed .reg text file under the user's
// configuration folder, loaded at start and written whole, atomically, after
// every change. The Run value that starts the program with the session is
// kept as an XDG autostart entry instead.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/reg_hive.h"
#include "platform/platform.h"

namespace buzzmote::x11 {

class UserRegistry {
 public:
  // `configHome` holds BuzzmotePro/registry.reg and autostart/.
  explicit UserRegistry(std::string configHome);

  const std::string& FilePath() const { return file_; }
  const std::string& AutostartPath() const { return autostart_; }

  platform::RegKey CreateKey(std::string_view path);
  std::optional<platform::RegValue> Query(platform::RegKey key, std::string_view name);
  bool Set(platform::RegKey key, std::string_view name, const platform::RegValue& value);
  void Delete(platform::RegKey key, std::string_view name);
  void Close(platform::RegKey key);
  // Why the last write failed.
  const std::string& LastError() const { return lastError_; }

 private:
  void Load();
  bool Save();
  const std::string* PathOf(platform::RegKey key) const;
  bool IsRunValue(const std::string& keyPath, std::string_view name) const;
  bool WriteAutostart(const platform::RegValue& value);

  std::string file_;
  std::string autostart_;
  regfile::Hive hive_;
  std::map<std::uint32_t, std::string> open_;  // handle -> key path
  std::uint32_t nextHandle_ = 1;
  bool broken_ = false;  // the file on disk could not be read and is kept aside
  std::string lastError_;
};

}  // namespace buzzmote::x11
