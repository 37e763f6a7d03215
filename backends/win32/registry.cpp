/*
 * Hands out small integer RegKey handles that stand for keys opened under HKEY_CURRENT_USER, kept
 * in open_. Every other method looks the handle up through Find, and fails or does nothing on one
 * it does not hold. Text values go from UTF-8 to UTF-16 bytes on a write and back on a read; other
 * types pass as raw bytes. A refused open, write or flush leaves its system error code for
 * LastError, and keys still open are closed when the Registry goes.
 */
#include "backends/win32/registry.h"

#include <string>

#include "backends/win32/text.h"

namespace buzzmote::win32 {

namespace {

bool IsText(platform::RegType type) {
  return type == platform::RegType::Sz || type == platform::RegType::ExpandSz ||
         type == platform::RegType::MultiSz;
}

}  // namespace

std::string ToRegistryBytes(platform::RegType type, std::string_view data) {
  if (!IsText(type)) return std::string(data);
  // "ab" becomes L"ab" and is stored as the 4 bytes 61 00 62 00; the count covers the characters
  // only.
  const std::wstring wide = Wide(data);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

std::string FromRegistryBytes(platform::RegType type, std::string_view data) {
  if (!IsText(type)) return std::string(data);
  // An odd last byte is half a character, which no text holds.
  std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
  data.copy(reinterpret_cast<char*>(wide.data()), wide.size() * sizeof(wchar_t));
  return Utf8(wide);
}

Registry::~Registry() {
  for (auto& [handle, key] : open_)
    RegCloseKey(key);
}

// Null for a handle never handed out or already closed.
HKEY Registry::Find(platform::RegKey key) const {
  auto it = open_.find(key.value);
  return it == open_.end() ? nullptr : it->second;
}

platform::RegKey Registry::CreateKey(std::string_view path, platform::RegAccess access) {
  // No more rights than the call needs: a key whose owner denies writing
  // can still be read, and policies refuse all rights more often than these.
  const REGSAM rights = access == platform::RegAccess::Read ? KEY_QUERY_VALUE : KEY_SET_VALUE;
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, nullptr, 0,
                                         rights, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    lastError_ = static_cast<DWORD>(status);
    return {};
  }
  // Zero is skipped when the counter wraps, so a handed-out handle never has the value 0.
  if (next_ == 0) ++next_;
  open_[next_] = key;
  return platform::RegKey{next_++};
}

std::optional<platform::RegValue> Registry::Query(platform::RegKey key, std::string_view name) {
  const HKEY k = Find(key);
  if (!k) return std::nullopt;
  const std::wstring wideName = Wide(name);
  DWORD type = 0;
  DWORD size = 0;
  // The first call asks only for the type and size; a missing value or an unknown handle gives
  // nullopt.
  if (RegQueryValueExW(k, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The value may grow between the two calls.
  std::string bytes(size, '\0');
  LSTATUS status;
  // On ERROR_MORE_DATA the call has put the size it now needs in size, so the buffer grows to that
  // and the read runs again.
  while ((status = RegQueryValueExW(k, wideName.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(bytes.data()), &size)) ==
         ERROR_MORE_DATA) {
    bytes.resize(size);
  }
  if (status != ERROR_SUCCESS) return std::nullopt;
  // The last call leaves in size the bytes it wrote, which can be fewer than the buffer holds.
  bytes.resize(size);
  const auto regType = static_cast<platform::RegType>(type);
  return platform::RegValue{regType, FromRegistryBytes(regType, bytes)};
}

bool Registry::Set(platform::RegKey key, std::string_view name, const platform::RegValue& value) {
  const HKEY k = Find(key);
  if (!k) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const std::string bytes = ToRegistryBytes(value.type, value.data);
  const LSTATUS status =
      RegSetValueExW(k, Wide(name).c_str(), 0, static_cast<DWORD>(value.type),
                     reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  // Success leaves the earlier error code in place.
  if (status != ERROR_SUCCESS) lastError_ = static_cast<DWORD>(status);
  return status == ERROR_SUCCESS;
}

bool Registry::Flush(platform::RegKey key) {
  const HKEY k = Find(key);
  if (!k) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  // Each write reaches the registry when it is made; this only hurries it to the disk.
  const LSTATUS status = RegFlushKey(k);
  if (status != ERROR_SUCCESS) lastError_ = static_cast<DWORD>(status);
  return status == ERROR_SUCCESS;
}

void Registry::Delete(platform::RegKey key, std::string_view name) {
  // The outcome is not looked at and lastError_ is left alone.
  if (const HKEY k = Find(key)) RegDeleteValueW(k, Wide(name).c_str());
}

void Registry::Close(platform::RegKey key) {
  auto it = open_.find(key.value);
  // An unknown or already closed handle does nothing, so closing twice has no effect.
  if (it == open_.end()) return;
  RegCloseKey(it->second);
  open_.erase(it);
}

}  // namespace buzzmote::win32
