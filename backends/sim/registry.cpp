// The current user's registry of the simulated desktop.
#include <cstring>

#include "backends/sim/desktop.h"

namespace buzzmote::sim {

using platform::RegType;
using platform::TraceField;

namespace {

// Writes lower-case hex pairs separated by commas, so bytes 0x01 and 0xAB give "01,ab". Empty
// input gives an empty string.
std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ',';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

// Creates the key in the hive if absent and always hands out a fresh handle number, even for a
// path that is already open. An empty path opens kUserRoot itself. A handle maps to the key's
// path, which KeyOf looks up in the hive on each use.
platform::RegKey Desktop::RegCreateKey(std::string_view path, platform::RegAccess access) {
  if (inert_) return {};
  std::string full = kUserRoot;
  if (!path.empty()) full += "\\" + std::string(path);
  const regfile::Key& key = hive_.Create(full);
  keys_[++lastKey_] = key.path;
  if (access == platform::RegAccess::Read) readOnlyKeys_.insert(lastKey_);
  return platform::RegKey{lastKey_};
}

// Null when inert, when the handle is unknown or closed, or when the hive no longer has the path.
regfile::Key* Desktop::KeyOf(platform::RegKey key) {
  if (inert_) return nullptr;
  auto it = keys_.find(key.value);
  return it == keys_.end() ? nullptr : hive_.Find(it->second);
}

std::optional<platform::RegValue> Desktop::RegQueryValue(platform::RegKey key,
                                                         std::string_view name) {
  const regfile::Key* k = KeyOf(key);
  if (!k) return std::nullopt;
  const regfile::Value* v = k->Find(name);
  if (!v) return std::nullopt;
  return v->data;
}

bool Desktop::RegSetValue(platform::RegKey key, std::string_view name,
                          const platform::RegValue& value) {
  regfile::Key* k = KeyOf(key);
  if (!k) {
    lastError_ = "The handle is invalid.";
    return false;
  }
  // A key opened to read has no right to write, as on Windows.
  if (FaultOn(Fault::RegistryWrite) || readOnlyKeys_.contains(key.value)) {
    lastError_ = "Access is denied.";
    return false;
  }
  k->Set(name, value);
  // The value is looked up again after Set so that the trace shows it as stored.
  TraceValue("regset", *k, *k->Find(name));
  return true;
}

// Every write is stored at once here, so a flush has nothing left to do.
bool Desktop::RegFlushKey(platform::RegKey key) {
  if (KeyOf(key)) return true;
  lastError_ = "The handle is invalid.";
  return false;
}

void Desktop::RegDeleteValue(platform::RegKey key, std::string_view name) {
  regfile::Key* k = KeyOf(key);
  // A delete through a read-only handle, or of a missing value, is silently ignored and sets no
  // error text.
  if (!k || readOnlyKeys_.contains(key.value)) return;
  const regfile::Value* v = k->Find(name);
  if (!v) return;
  // The trace is written before Remove, while v still points into the key.
  TraceValue("regdel", *k, *v);
  k->Remove(name);
}

// Unknown handles are ignored. The key itself stays in the hive.
void Desktop::RegCloseKey(platform::RegKey key) {
  if (inert_) return;
  keys_.erase(key.value);
  readOnlyKeys_.erase(key.value);
}

void Desktop::TraceValue(std::string_view event, const regfile::Key& key,
                         const regfile::Value& value) {
  if (!Tracing()) return;
  const std::string& data = value.data.data;
  TraceField v = TraceField::Text("value", "");
  // Declared at function scope so the hex text lives until the trace is written.
  std::string hex;
  // A DWORD of any length other than 4 falls through to the hex dump.
  if (value.data.type == RegType::Dword && data.size() == 4) {
    std::uint32_t n = 0;
    std::memcpy(&n, data.data(), 4);  // little-endian, as the registry stores it
    v = TraceField::Int("value", n);
  } else if (value.data.type == RegType::Sz || value.data.type == RegType::ExpandSz) {
    std::string_view text = data;
    // Drops one trailing NUL, so stored "en\0" is traced as "en".
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    v = TraceField::Text("value", text);
  } else {
    hex = Hex(data);
    v = TraceField::Text("value", hex);
  }
  std::string type = regfile::TypeName(value.data.type);
  TraceField f[] = {TraceField::Text("key", key.path), TraceField::Text("name", value.name),
                    TraceField::Text("type", type), v};
  trace_.Write(now_, event, f);
}

}  // namespace buzzmote::sim
