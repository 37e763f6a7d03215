#include "resources/resources.h"

#include <algorithm>

#include "resources/embedded_table.h"

namespace buzzmote::resources {

// Called on every draw of a fly, so a binary search over the sorted table, not a scan.
std::span<const std::uint8_t> Find(std::string_view name) {
  const std::span<const detail::Entry> table = detail::Table();
  const auto it = std::ranges::lower_bound(table, name, {}, &detail::Entry::name);
  if (it == table.end() || it->name != name) return {};
  return it->bytes;
}

}  // namespace buzzmote::resources
