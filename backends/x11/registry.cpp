#include "backends/x11/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <variant>

#include "backends/common/reg_file.h"
#include "backends/x11/autostart.h"

namespace buzzmote::x11 {
namespace {

constexpr char kUserRoot[] = "HKEY_CURRENT_USER";
constexpr char kRunKey[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValue[] = "BuzzmotePro";

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool MakeFolders(const std::string& folder, std::string& error) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i != folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

UserRegistry::UserRegistry(std::string configHome)
    : UserRegistry(std::move(configHome), kLockWait) {}

UserRegistry::UserRegistry(std::string configHome, std::chrono::milliseconds lockWait)
    : file_(configHome + "/BuzzmotePro/registry.reg"),
      autostart_(configHome + "/autostart/BuzzmotePro.desktop"),
      lockWait_(lockWait) {
  RemoveOrphans();
  Load();
}

UserRegistry::~UserRegistry() {
  if (dirty_ && !Save()) std::fprintf(stderr, "buzzmote: %s\n", lastError_.c_str());
}

platform::RegKey UserRegistry::CreateKey(std::string_view path, platform::RegAccess access) {
  std::string full = kUserRoot;
  if (!path.empty()) full += "\\" + std::string(path);
  const regfile::Key& key = hive_.Create(full);
  open_[nextHandle_] = OpenKey{key.path, access};
  return platform::RegKey{nextHandle_++};
}

void UserRegistry::Close(platform::RegKey key) {
  // Nothing set is lost for want of a flush; a refusal here has no one to
  // tell but the terminal.
  if (open_.contains(key.value) && !Flush(key))
    std::fprintf(stderr, "buzzmote: %s\n", lastError_.c_str());
  open_.erase(key.value);
}

const std::string* UserRegistry::PathOf(platform::RegKey key) const {
  auto it = open_.find(key.value);
  return it == open_.end() ? nullptr : &it->second.path;
}

bool UserRegistry::IsRunValue(const std::string& keyPath, std::string_view name) const {
  return regfile::SameName(keyPath, kRunKey) && regfile::SameName(name, kRunValue);
}

std::optional<platform::RegValue> UserRegistry::Query(platform::RegKey key, std::string_view name) {
  const std::string* path = PathOf(key);
  if (!path) return std::nullopt;
  if (IsRunValue(*path, name)) {
    std::ifstream in(autostart_, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    std::optional<std::string> program = ProgramFromEntry(text.str());
    if (!program) return std::nullopt;
    return platform::RegValue{platform::RegType::Sz, *program + '\0'};
  }
  const regfile::Key* k = hive_.Find(*path);
  const regfile::Value* v = k ? k->Find(name) : nullptr;
  if (!v) return std::nullopt;
  return v->data;
}

bool UserRegistry::WriteAutostart(const platform::RegValue& value) {
  if (value.type != platform::RegType::Sz && value.type != platform::RegType::ExpandSz) {
    lastError_ =
        "the autostart entry takes a path, not a value of type " + regfile::TypeName(value.type);
    return false;
  }
  std::string program = value.data;
  while (!program.empty() && program.back() == '\0')
    program.pop_back();
  const std::string entry = AutostartEntry(program);
  if (entry.empty()) {
    lastError_ = "the program's path cannot be written into an autostart entry";
    return false;
  }
  if (!MakeFolders(Parent(autostart_), lastError_)) return false;
  if (auto error = regfile::WriteFileAtomically(autostart_, entry)) {
    lastError_ = *error;
    return false;
  }
  return true;
}

bool UserRegistry::Set(platform::RegKey key, std::string_view name,
                       const platform::RegValue& value) {
  const std::string* path = PathOf(key);
  if (!path) {
    lastError_ = "the key is not open";
    return false;
  }
  if (open_.at(key.value).access != platform::RegAccess::Write) {
    lastError_ = "the key was opened to read, not to write";
    return false;
  }
  if (IsRunValue(*path, name)) return WriteAutostart(value);
  // Refused now rather than at the flush, where it would fail every save.
  if (!regfile::IsWritableValueName(name)) {
    lastError_ = "a value name with a control character cannot be stored";
    return false;
  }
  regfile::Key* k = hive_.Find(*path);
  if (!k) k = &hive_.Create(*path);
  k->Set(name, value);
  changes_.push_back({*path, std::string(name), value});
  dirty_ = true;
  return true;
}

bool UserRegistry::Flush(platform::RegKey key) {
  if (!PathOf(key)) {
    lastError_ = "the key is not open";
    return false;
  }
  if (!dirty_) return true;
  if (Save()) return true;
  // A change counts only once it is on the disk.
  hive_ = stored_;
  changes_.clear();
  dirty_ = false;
  return false;
}

void UserRegistry::Delete(platform::RegKey key, std::string_view name) {
  const std::string* path = PathOf(key);
  if (!path || open_.at(key.value).access != platform::RegAccess::Write) return;
  if (IsRunValue(*path, name)) {
    if (unlink(autostart_.c_str()) != 0 && errno != ENOENT)
      std::fprintf(stderr, "buzzmote: cannot remove %s: %s\n", autostart_.c_str(),
                   std::strerror(errno));
    return;
  }
  regfile::Key* k = hive_.Find(*path);
  if (!k || !k->Remove(name)) return;
  changes_.push_back({*path, std::string(name), std::nullopt});
  dirty_ = true;
}

void UserRegistry::RemoveOrphans() const {
  // A save stopped between writing its temporary file and renaming it leaves
  // the temporary behind. One younger than a minute may be another
  // instance's save under way.
  const std::time_t now = std::time(nullptr);
  for (const std::string& target : {file_, autostart_}) {
    const std::string folder = Parent(target);
    const std::string prefix = "." + target.substr(folder.size() + 1) + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      // mkstemp's six characters follow the prefix.
      if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
      const std::string path = folder + "/" + std::string(name);
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (now - st.st_mtime < 60) continue;
      unlink(path.c_str());
    }
    closedir(dir);
  }
}

void UserRegistry::Load() {
  auto loaded = regfile::LoadFile(file_);
  if (auto* hive = std::get_if<regfile::Hive>(&loaded)) {
    hive_ = std::move(*hive);
    stored_ = hive_;
    return;
  }
  // The settings start from their defaults, and the unreadable file is kept
  // aside at once, under a name of its own, before anything is written over it.
  const std::string& why = std::get<std::string>(loaded);
  broken_ = true;
  std::string told = "The settings file could not be read (" + why + ").\n";
  std::string outcome;
  if (KeepAside(outcome)) {
    told += "It was kept as " + outcome + "; the settings start from their defaults.";
  } else {
    told += "It could not be kept aside (" + outcome +
            "), so the settings will not be saved over it; they start from their defaults.";
  }
  std::fprintf(stderr, "buzzmote: %s\n", told.c_str());
  notice_ = std::move(told);
}

// Moves the unreadable file to the first free name "registry.reg.broken",
// "registry.reg.broken-2", ...: an earlier copy kept aside is never replaced.
// `outcome` is the new name, or why it failed.
bool UserRegistry::KeepAside(std::string& outcome) {
  for (int n = 1; n <= 1000; ++n) {
    const std::string aside = file_ + ".broken" + (n == 1 ? "" : "-" + std::to_string(n));
    int moved = renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a new link cannot replace either.
      moved = link(file_.c_str(), aside.c_str());
      if (moved == 0) unlink(file_.c_str());
    }
    if (moved == 0 || errno == ENOENT) {
      broken_ = false;
      outcome = aside;
      return true;
    }
    if (errno != EEXIST) {
      outcome = "cannot keep the unreadable " + file_ + " aside: " + std::strerror(errno);
      return false;
    }
  }
  outcome = "cannot keep the unreadable " + file_ + " aside: too many copies kept already";
  return false;
}

// The lock that two saves of the file take in turn, held from reading the
// file to replacing it. Advisory: a hand edit does not take it, and is read
// as it stands when the save begins. The save comes as the program ends, and
// the session's end waits for it: another process that holds the lock (a
// copy stopped inside its own save, say) must not hold this one's end, so
// the wait is short and the save is refused after it.
class FolderLock {
 public:
  FolderLock(const std::string& folder, std::chrono::milliseconds wait)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      // A file system without locks has none to wait for.
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (std::chrono::steady_clock::now() >= deadline) {
        refused_ = true;
        return;
      }
      // flock has no wait with a limit of its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // closing lets the lock go
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Whether another process held the lock all the wait long. A folder that
  // cannot be opened, or that takes no locks, has none to take: the save
  // goes on without it, as it always has.
  bool Refused() const { return refused_; }

 private:
  int fd_;
  bool refused_ = false;
};

// A file the user has made read-only is theirs to keep: the rename would
// replace it all the same, so the mode is asked first.
bool UserRegistry::Writable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & 0222) != 0) return true;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  lastError_ =
      path + ": the file is read-only (mode " + mode + "), so the settings are not saved over it";
  return false;
}

bool UserRegistry::Save() {
  if (!MakeFolders(Parent(file_), lastError_)) return false;
  FolderLock lock(Parent(file_), lockWait_);
  if (lock.Refused()) {
    lastError_ = "another process has held the lock on " + Parent(file_) + " for " +
                 std::to_string(lockWait_.count()) +
                 " ms, so the settings are not saved; the file is left as it is";
    return false;
  }
  if (std::string outcome; broken_ && !KeepAside(outcome)) {
    lastError_ = std::move(outcome);
    return false;
  }
  if (!Writable(file_)) return false;
  // The file as it is now, with this program's own changes made to it.
  auto loaded = regfile::LoadFile(file_);
  if (auto* why = std::get_if<std::string>(&loaded)) {
    lastError_ = "the settings file changed while the program ran and cannot be read (" + *why +
                 "); it is left as it is";
    return false;
  }
  regfile::Hive merged = std::get<regfile::Hive>(std::move(loaded));
  for (const Change& change : changes_) {
    if (change.data) {
      merged.Create(change.key).Set(change.name, *change.data);
    } else if (regfile::Key* k = merged.Find(change.key)) {
      k->Remove(change.name);
    }
  }
  if (auto error = regfile::SaveFile(file_, merged)) {
    lastError_ = *error;
    return false;
  }
  hive_ = merged;
  stored_ = std::move(merged);
  changes_.clear();
  dirty_ = false;
  return true;
}

}  // namespace buzzmote::x11
