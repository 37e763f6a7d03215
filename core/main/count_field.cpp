/*
 * Holds a count field's text: Value reads it as an int, SetValue writes a clamped value back as
 * decimal text, Leave repairs the text when the field is left, and AcceptsChar filters keystrokes.
 */
#include "core/main/count_field.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace buzzmote::main {

int CountField::Value() const {
  std::string_view digits = text_;
  bool negative = false;
  // At most one leading sign; a second sign, a space or a decimal separator makes the text
  // unreadable, and unreadable or empty text reads as kMin.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return kMin;
  // Parsed wider than 32 bits so that -2147483648 reads and 2147483648 does not.
  std::int64_t magnitude = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // A digit string too long for 64 bits fails with result_out_of_range and also reads as kMin.
  if (error != std::errc() || end != digits.data() + digits.size()) return kMin;
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return kMin;
  return static_cast<int>(value);
}

void CountField::SetValue(long long value) {
  text_ = std::to_string(std::clamp<long long>(value, kMin, kMax));
}

bool CountField::Leave() {
  int value = Value();
  // Text that reads within range stays as typed, "+5" or "007" included; only an out-of-range
  // value is rewritten, and the result says whether the text changed.
  if (value >= kMin && value <= kMax) return false;
  std::string before = text_;
  SetValue(value);
  return text_ != before;
}

bool CountField::AcceptsChar(char32_t ch, char32_t decimalSeparator) {
  constexpr char32_t kEnter = U'\r';
  if (ch >= U'0' && ch <= U'9') return true;
  if (ch == U'+' || ch == U'-' || ch == decimalSeparator) return true;
  // Control characters below 32, such as backspace (8), pass; the carriage return of Enter does
  // not.
  return ch < 32 && ch != kEnter;
}

}  // namespace buzzmote::main
