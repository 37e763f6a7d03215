/*
 * Implements the case-insensitive registry model, with keys in a hive and values in a key held in
 * plain vectors and found by a linear scan with SameName. Create and Set each scan before adding,
 * so neither adds a second entry that differs only in case. Delete removes a whole subtree by
 * matching whole path components. Sorted orders pointers to the keys with a component-wise,
 * case-folded comparison, and equality walks two hives in that order but compares paths and names
 * exactly, case included.
 */
#include "backends/common/reg_hive.h"

#include <algorithm>
#include <utility>

namespace buzzmote::regfile {

namespace {

// Folds only ASCII capitals by adding 32, so 'A' (65) becomes 'a' (97); all other bytes pass
// through unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Orders paths as a tree: component by component, without regard to case.
bool TreeLess(std::string_view a, std::string_view b) {
  // Comparing one component at a time keeps the separator from competing with letters: "A\B" sorts
  // before "A B", although a plain byte compare would put the space (32) before the backslash
  // (92).
  for (;;) {
    auto ea = a.find('\\');
    auto eb = b.find('\\');
    std::string_view ca = a.substr(0, ea);
    std::string_view cb = b.substr(0, eb);
    auto [ia, ib] =
        std::ranges::mismatch(ca, cb, [](char x, char y) { return Lower(x) == Lower(y); });
    if (ia != ca.end() || ib != cb.end()) {
      // One component is a prefix of the other, so the shorter sorts first: "Ab" precedes "Abc".
      if (ia == ca.end()) return true;
      if (ib == cb.end()) return false;
      return static_cast<unsigned char>(Lower(*ia)) < static_cast<unsigned char>(Lower(*ib));
    }
    // The components are equal. If only one path ends here, it is the parent and sorts first; if
    // both end, the paths are equal and neither is less.
    if (ea == std::string_view::npos || eb == std::string_view::npos) {
      return ea == std::string_view::npos && eb != std::string_view::npos;
    }
    a.remove_prefix(ea + 1);
    b.remove_prefix(eb + 1);
  }
}

bool IsAtOrBelow(std::string_view path, std::string_view top) {
  if (path.size() < top.size() || !SameName(path.substr(0, top.size()), top)) return false;
  // Checking the character after the prefix keeps top "Soft" from matching "Software".
  return path.size() == top.size() || path[top.size()] == '\\';
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string TypeName(platform::RegType type) {
  using platform::RegType;
  switch (type) {
    case RegType::None:
      return "REG_NONE";
    case RegType::Sz:
      return "REG_SZ";
    case RegType::ExpandSz:
      return "REG_EXPAND_SZ";
    case RegType::Binary:
      return "REG_BINARY";
    case RegType::Dword:
      return "REG_DWORD";
    case RegType::DwordBigEndian:
      return "REG_DWORD_BIG_ENDIAN";
    case RegType::Link:
      return "REG_LINK";
    case RegType::MultiSz:
      return "REG_MULTI_SZ";
    case RegType::Qword:
      return "REG_QWORD";
  }
  // Only a value outside the named enumerators reaches this line; a type numbered 42 gives
  // "REG_42".
  return "REG_" + std::to_string(static_cast<std::uint32_t>(type));
}

const Value* Key::Find(std::string_view name) const {
  for (const Value& v : values) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

void Key::Set(std::string_view name, const platform::RegValue& data) {
  for (Value& v : values) {
    if (SameName(v.name, name)) {
      v.data = data;
      return;
    }
  }
  values.push_back({std::string(name), data});
}

bool Key::Remove(std::string_view name) {
  return std::erase_if(values, [&](const Value& v) { return SameName(v.name, name); }) != 0;
}

const Key* Hive::Find(std::string_view path) const {
  for (const Key& k : keys_) {
    if (SameName(k.path, path)) return &k;
  }
  return nullptr;
}

Key* Hive::Find(std::string_view path) {
  // Reuses the const search and then drops the const, which is sound because this overload is only
  // called on a non-const Hive.
  return const_cast<Key*>(std::as_const(*this).Find(path));
}

Key& Hive::Create(std::string_view path) {
  if (Key* k = Find(path)) return *k;
  keys_.push_back({std::string(path), {}});
  return keys_.back();
}

bool Hive::Delete(std::string_view path) {
  // Matching is by whole components regardless of case, so deleting "HKCU\A" also drops "hkcu\a\b"
  // but not "HKCU\AB".
  return std::erase_if(keys_, [&](const Key& k) { return IsAtOrBelow(k.path, path); }) != 0;
}

std::vector<const Key*> Hive::Sorted() const {
  std::vector<const Key*> out;
  out.reserve(keys_.size());
  for (const Key& k : keys_)
    out.push_back(&k);
  // stable_sort keeps creation order among paths that TreeLess treats as equal, such as two that
  // differ only in case.
  std::ranges::stable_sort(out,
                           [](const Key* a, const Key* b) { return TreeLess(a->path, b->path); });
  return out;
}

bool operator==(const Hive& a, const Hive& b) {
  auto sa = a.Sorted();
  auto sb = b.Sorted();
  // Key order comes from sorting, so creation order does not matter, but the order of values
  // within each key does, and so does the case of every path and name.
  return std::ranges::equal(sa, sb, [](const Key* x, const Key* y) {
    return x->path == y->path &&
           std::ranges::equal(x->values, y->values, [](const Value& p, const Value& q) {
             return p.name == q.name && p.data.type == q.data.type && p.data.data == q.data.data;
           });
  });
}

}  // namespace buzzmote::regfile
