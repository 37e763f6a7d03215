// UTF-8 to UTF-16 and back, as every text crosses into Windows.
#include <string>

#include "backends/win32/text.h"
#include "tests/win32/win32_fixture.h"

namespace buzzmote::win32test {
namespace {

// One round-trip case; PrintTo makes gtest show only the label instead of dumping the strings.
struct TextCase {
  const char* label;
  std::string utf8;
  std::wstring utf16;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }
};

class TextConversion : public ::testing::TestWithParam<TextCase> {};

// Both directions are checked on the same pair, so a converter that is right only one way still
// fails.
TEST_P(TextConversion, GoesBothWays) {
  EXPECT_EQ(Wide(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf8(GetParam().utf16), GetParam().utf8);
}

// InnerZeros builds both strings with an explicit length of 4, so the zeros stay inside; a
// conversion that stopped at the first zero would give "a" and fail. The last argument names each
// instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextConversion,
    ::testing::Values(TextCase{"Empty", "", L""}, TextCase{"Ascii", "frmPngFly12", L"frmPngFly12"},
                      TextCase{"Chinese", "设置苍蝇", L"设置苍蝇"},
                      TextCase{"SurrogatePair", "\xF0\x9F\x90\x9D", L"\xD83D\xDC1D"},
                      TextCase{"InnerZeros", std::string("a\0b\0", 4), std::wstring(L"a\0b\0", 4)}),
    [](const auto& info) { return std::string(info.param.label); });

// Bad input still converts: the byte 0xFF and a lone high surrogate each become U+FFFD, which
// UTF-8 writes as EF BF BD.
TEST(TextConversion, IllFormedInputBecomesReplacementCharacters) {
  EXPECT_EQ(Wide("a\xff"), L"a\xFFFD");
  EXPECT_EQ(Utf8(std::wstring(L"\xD83D")), "\xEF\xBF\xBD");  // half a pair
}

}  // namespace
}  // namespace buzzmote::win32test
