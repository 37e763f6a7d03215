// An in-memory registry: keys by path and typed values, both named without
// regard to case, as the Windows registry names them.
//
// Paths are full, root first ("HKEY_CURRENT_USER\Software\BuzzmotePro").
// A key or value keeps the spelling it was created with: writing a value
// under another case of an existing name overwrites its data and type but
// keeps the stored name, as Windows does.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::regfile {

struct Value {
  std::string name;  // empty: the key's default value ("@" in a .reg file)
  platform::RegValue data;
};

struct Key {
  std::string path;
  std::vector<Value> values;  // in the order they were first written

  const Value* Find(std::string_view name) const;
  void Set(std::string_view name, const platform::RegValue& data);
  bool Remove(std::string_view name);  // false when there was no such value
};

class Hive {
 public:
  Hive() = default;
  // Keys already known to differ in name, in the order they were created;
  // spares a reader the search that each Create makes.
  explicit Hive(std::vector<Key> keys) : keys_(std::move(keys)) {}

  const Key* Find(std::string_view path) const;
  Key* Find(std::string_view path);
  // Opens the key, creating it when missing. Its parents are not created as
  // keys of their own: nothing here lists a key's children.
  Key& Create(std::string_view path);
  // Removes the key and every key below it; false when none of them existed.
  bool Delete(std::string_view path);

  // Keys in the order a registry export lists them: parents before their
  // children, siblings sorted without regard to case.
  std::vector<const Key*> Sorted() const;
  const std::vector<Key>& Keys() const { return keys_; }
  bool Empty() const { return keys_.empty(); }

  friend bool operator==(const Hive&, const Hive&);

 private:
  std::vector<Key> keys_;  // in the order they were created
};

// Case-insensitive comparison of registry names (ASCII letters only, as the
// names this program uses are ASCII).
bool SameName(std::string_view a, std::string_view b);

// "REG_DWORD", "REG_SZ", ...; "REG_<number>" for a type without a name.
std::string TypeName(platform::RegType type);

}  // namespace buzzmote::regfile
