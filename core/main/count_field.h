// The count field of the settings window: its value lives as the text the
// user sees, so a number still being typed is what the program reads.
#pragma once

#include <string>
#include <string_view>

namespace buzzmote::main {

class CountField {
 public:
  static constexpr int kMin = 1;
  static constexpr int kMax = 99;

  explicit CountField(std::string_view text) : text_(text) {}

  const std::string& Text() const { return text_; }
  // The user's own edits (typing, paste, cut) are taken as they come.
  void SetText(std::string_view text) { text_ = text; }

  // The text as a whole number; anything else reads as kMin. Not clamped:
  // a field showing 150 reads 150 until the focus leaves it.
  int Value() const;
  // Clamped into kMin..kMax and written as decimal text.
  void SetValue(long long value);

  // Focus leaves the field: an out-of-range count is clamped. Returns whether
  // the text changed.
  bool Leave();
  // The arrows and the Up and Down keys: one step, no wrap-around.
  void Step(int delta) { SetValue(static_cast<long long>(Value()) + delta); }

  // Whether a typed character may go into the field.
  static bool AcceptsChar(char32_t ch, char32_t decimalSeparator);

 private:
  std::string text_;
};

}  // namespace buzzmote::main
