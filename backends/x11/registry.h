// The current user's registry: a typed .reg text file under the user's
// configuration folder, loaded at start and replaced whole, atomically, when
// a key is flushed or closed after a change, so that one save of several
// values is one replacement of the file. The replacement is the file as it
// is on the disk at that moment (read again under an advisory lock on its
// folder) with only the values this program set or deleted changed: another
// copy's save and a hand edit made meanwhile stay. The Run value that starts
// the program with the session is kept as an XDG autostart entry instead.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/common/reg_hive.h"
#include "platform/platform.h"

namespace buzzmote::x11 {

class UserRegistry {
 public:
  // `configHome` holds BuzzmotePro/registry.reg and autostart/.
  explicit UserRegistry(std::string configHome);
  // How long a save waits for another process's save to let the file go.
  static constexpr std::chrono::milliseconds kLockWait{1500};
  UserRegistry(std::string configHome, std::chrono::milliseconds lockWait);
  // Writes what is still held.
  ~UserRegistry();
  UserRegistry(const UserRegistry&) = delete;
  UserRegistry& operator=(const UserRegistry&) = delete;

  const std::string& FilePath() const { return file_; }
  const std::string& AutostartPath() const { return autostart_; }

  // A key opened to read refuses writes.
  platform::RegKey CreateKey(std::string_view path, platform::RegAccess access);
  std::optional<platform::RegValue> Query(platform::RegKey key, std::string_view name);
  // Held until the key is flushed or closed; the Run value is written at once.
  bool Set(platform::RegKey key, std::string_view name, const platform::RegValue& value);
  // Writes what was set since the last flush, all of it or none: on a
  // refusal the values set since then are dropped.
  bool Flush(platform::RegKey key);
  void Delete(platform::RegKey key, std::string_view name);
  void Close(platform::RegKey key);
  // Why the last write failed.
  const std::string& LastError() const { return lastError_; }
  // What the user should be told of the file found at start (it could not
  // be read, and where it was kept); empty when nothing. Told once.
  std::string TakeNotice() { return std::exchange(notice_, {}); }

 private:
  void RemoveOrphans() const;
  void Load();
  bool KeepAside(std::string& outcome);
  bool Save();
  bool Writable(const std::string& path);
  const std::string* PathOf(platform::RegKey key) const;
  bool IsRunValue(const std::string& keyPath, std::string_view name) const;
  bool WriteAutostart(const platform::RegValue& value);

  std::string file_;
  std::string autostart_;
  std::chrono::milliseconds lockWait_;
  regfile::Hive hive_;
  struct OpenKey {
    std::string path;
    platform::RegAccess access;
  };
  // A value set (or, without data, deleted) since the last save.
  struct Change {
    std::string key;
    std::string name;
    std::optional<platform::RegValue> data;
  };
  std::map<std::uint32_t, OpenKey> open_;  // by handle
  std::vector<Change> changes_;
  std::uint32_t nextHandle_ = 1;
  regfile::Hive stored_;  // as the file on the disk has it
  bool dirty_ = false;    // hive_ holds changes the file has not
  bool broken_ = false;   // the file on disk could not be read and is still in place
  std::string lastError_;
  std::string notice_;
};

}  // namespace buzzmote::x11
