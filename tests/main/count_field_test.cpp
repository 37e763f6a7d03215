/*
 * Checks CountField, a whole number kept as editable text, through reading, stepping, leaving,
 * setting and filtering typed characters. Reading never clamps and falls back to 1 for anything
 * that is not a plain signed decimal within int. Stepping, leaving and setting keep the text
 * within 1 to 99. Each table pairs a starting text or character with the operation and the text,
 * value or verdict it must give.
 */
#include "core/main/count_field.h"

#include <gtest/gtest.h>

#include <climits>

namespace buzzmote::main {
namespace {

// value is what Value() must return for text; it may lie outside 1 to 99.
struct ReadCase {
  const char* text;
  int value;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.text));
}

class CountReadTest : public ::testing::TestWithParam<ReadCase> {};

// Text that does not read as an int gives 1, the bottom of the range, not 0: 2147483648 is one
// past INT_MAX and so reads as 1.
TEST_P(CountReadTest, ReadsTheTextAsAWholeNumberOrTheMinimum) {
  EXPECT_EQ(CountField(GetParam().text).Value(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CountReadTest,
    ::testing::Values(ReadCase{"5", 5}, ReadCase{"99", 99}, ReadCase{"+7", 7}, ReadCase{"007", 7},
                      // Reading does not clamp.
                      ReadCase{"150", 150}, ReadCase{"0", 0}, ReadCase{"-3", -3},
                      ReadCase{"2147483647", INT_MAX}, ReadCase{"-2147483648", INT_MIN},
                      // Not a whole number: the minimum.
                      ReadCase{"", 1}, ReadCase{"+", 1}, ReadCase{"-", 1}, ReadCase{"1.5", 1},
                      ReadCase{"1,5", 1}, ReadCase{"abc", 1}, ReadCase{"12a", 1}, ReadCase{" 5", 1},
                      ReadCase{"5 ", 1}, ReadCase{"--5", 1}, ReadCase{"2147483648", 1},
                      ReadCase{"-2147483649", 1}, ReadCase{"99999999999999999999999", 1}));

// What CountKeyTest does to a field: one step up, one step down, or leaving it.
enum class Act { Up, Down, Leave };

struct KeyCase {
  const char* text;
  Act act;
  const char* after;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  // Indexed by the Act value, so its order must follow the enum's.
  constexpr const char* kActs[] = {"up", "down", "leave"};
  *os << ::testing::PrintToString(std::string(c.text)) << " " << kActs[static_cast<int>(c.act)];
}

class CountKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CountKeyTest, StepsAndLeavingKeepTheRange) {
  // Each case starts a fresh field from its text, so one step or leave is checked alone.
  CountField field(GetParam().text);
  switch (GetParam().act) {
    case Act::Up:
      field.Step(1);
      break;
    case Act::Down:
      field.Step(-1);
      break;
    case Act::Leave:
      field.Leave();
      break;
  }
  EXPECT_EQ(field.Text(), GetParam().after);
}

// The result of a step is clamped into 1 to 99: the empty text reads as 1 and steps up to 2, while
// 150 gives 99 in either direction; adding 1 to INT_MAX must not overflow on the way to 99.
INSTANTIATE_TEST_SUITE_P(
    Keys, CountKeyTest,
    ::testing::Values(
        KeyCase{"5", Act::Up, "6"}, KeyCase{"5", Act::Down, "4"}, KeyCase{"98", Act::Up, "99"},
        // No wrap-around at either end.
        KeyCase{"99", Act::Up, "99"}, KeyCase{"1", Act::Down, "1"}, KeyCase{"2", Act::Down, "1"},
        // Out-of-range and unreadable text steps from what it reads.
        KeyCase{"150", Act::Up, "99"}, KeyCase{"150", Act::Down, "99"}, KeyCase{"0", Act::Up, "1"},
        KeyCase{"0", Act::Down, "1"}, KeyCase{"", Act::Up, "2"}, KeyCase{"abc", Act::Down, "1"},
        // The step must not overflow at the ends of 32 bits.
        KeyCase{"2147483647", Act::Up, "99"}, KeyCase{"-2147483648", Act::Down, "1"},
        // Leaving clamps only what reads out of range.
        KeyCase{"150", Act::Leave, "99"}, KeyCase{"0", Act::Leave, "1"},
        KeyCase{"-3", Act::Leave, "1"}, KeyCase{"50", Act::Leave, "50"},
        KeyCase{"+50", Act::Leave, "+50"}, KeyCase{"abc", Act::Leave, "abc"},
        KeyCase{"", Act::Leave, ""}));

// SetValue takes a long long; each value, INT_MIN and INT_MAX among them, is clamped into 1 to 99
// and written in plain decimal.
TEST(CountFieldTest, SettingClampsAndWritesDecimal) {
  struct {
    long long value;
    const char* text;
  } cases[] = {{12, "12"}, {1, "1"},    {99, "99"},     {0, "1"},
               {-3, "1"},  {150, "99"}, {INT_MIN, "1"}, {INT_MAX, "99"}};
  for (auto c : cases) {
    CountField field("5");
    field.SetValue(c.value);
    EXPECT_EQ(field.Text(), c.text) << c.value;
  }
}

// 200 steps is more than the 94 needed to go from 5 to 99, so the steps left over check that the
// top holds.
TEST(CountFieldTest, HoldingUpFromFiveReachesNinetyNineAndStays) {
  CountField field("5");
  for (int i = 0; i < 200; ++i)
    field.Step(1);
  EXPECT_EQ(field.Text(), "99");
}

// separator is the decimal separator given to AcceptsChar, and accepted is whether ch is let in.
struct CharCase {
  char32_t ch;
  char32_t separator;
  bool accepted;
};

void PrintTo(const CharCase& c, std::ostream* os) {
  *os << "U+" << std::hex << static_cast<unsigned>(c.ch) << " with separator U+"
      << static_cast<unsigned>(c.separator);
}

class CountCharTest : public ::testing::TestWithParam<CharCase> {};

// Accepted are ASCII digits, plus, minus, the given separator and the control characters
// backspace, tab and Ctrl+V; carriage return, DEL, space, letters and non-ASCII digits are
// refused.
TEST_P(CountCharTest, AcceptsDigitsSignsTheSeparatorAndControlCharacters) {
  EXPECT_EQ(CountField::AcceptsChar(GetParam().ch, GetParam().separator), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Chars, CountCharTest,
                         ::testing::Values(CharCase{U'0', U'.', true}, CharCase{U'9', U'.', true},
                                           CharCase{U'+', U'.', true}, CharCase{U'-', U'.', true},
                                           CharCase{U'.', U'.', true}, CharCase{U',', U',', true},
                                           // The user's separator only.
                                           CharCase{U',', U'.', false}, CharCase{U'.', U',', false},
                                           CharCase{U'\b', U'.', true}, CharCase{U'\t', U'.', true},
                                           CharCase{0x16, U'.', true},  // Ctrl+V
                                           CharCase{U'\r', U'.', false},
                                           CharCase{U'a', U'.', false}, CharCase{U' ', U'.', false},
                                           CharCase{0x7f, U'.', false},
                                           CharCase{U'五', U'.', false},
                                           CharCase{U'٣', U'.', false}));

}  // namespace
}  // namespace buzzmote::main
