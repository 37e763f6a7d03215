#include "backends/x11/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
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
    : file_(configHome + "/BuzzmotePro/registry.reg"),
      autostart_(configHome + "/autostart/BuzzmotePro.desktop") {
  Load();
}

platform::RegKey UserRegistry::CreateKey(std::string_view path) {
  std::string full = kUserRoot;
  if (!path.empty()) full += "\\" + std::string(path);
  const regfile::Key& key = hive_.Create(full);
  open_[nextHandle_] = key.path;
  return platform::RegKey{nextHandle_++};
}

void UserRegistry::Close(platform::RegKey key) {
  open_.erase(key.value);
}

const std::string* UserRegistry::PathOf(platform::RegKey key) const {
  auto it = open_.find(key.value);
  return it == open_.end() ? nullptr : &it->second;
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
  if (IsRunValue(*path, name)) return WriteAutostart(value);
  regfile::Key* k = hive_.Find(*path);
  if (!k) k = &hive_.Create(*path);
  // The change counts only once it is on the disk.
  const regfile::Hive before = hive_;
  k->Set(name, value);
  if (Save()) return true;
  hive_ = before;
  return false;
}

void UserRegistry::Delete(platform::RegKey key, std::string_view name) {
  const std::string* path = PathOf(key);
  if (!path) return;
  if (IsRunValue(*path, name)) {
    if (unlink(autostart_.c_str()) != 0 && errno != ENOENT)
      std::fprintf(stderr, "buzzmote: cannot remove %s: %s\n", autostart_.c_str(),
                   std::strerror(errno));
    return;
  }
  regfile::Key* k = hive_.Find(*path);
  if (!k || !k->Remove(name)) return;
  if (!Save()) std::fprintf(stderr, "buzzmote: %s\n", lastError_.c_str());
}

void UserRegistry::Load() {
  auto loaded = regfile::LoadFile(file_);
  if (auto* hive = std::get_if<regfile::Hive>(&loaded)) {
    hive_ = std::move(*hive);
    return;
  }
  // The settings start from their defaults, and the unreadable file is kept
  // aside before anything is written over it.
  broken_ = true;
  std::fprintf(stderr,
               "buzzmote: %s\nbuzzmote: the settings start from their defaults; the file "
               "will be kept as %s.broken\n",
               std::get<std::string>(loaded).c_str(), file_.c_str());
}

bool UserRegistry::Save() {
  if (!MakeFolders(Parent(file_), lastError_)) return false;
  if (broken_) {
    const std::string aside = file_ + ".broken";
    if (rename(file_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      lastError_ = "cannot keep the unreadable " + file_ + " aside: " + std::strerror(errno);
      return false;
    }
    broken_ = false;
  }
  if (auto error = regfile::SaveFile(file_, hive_)) {
    lastError_ = *error;
    return false;
  }
  return true;
}

}  // namespace buzzmote::x11
