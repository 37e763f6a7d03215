// What the process knows about itself: its language and its resources' names.
#include <string>

#include "backends/win32/process.h"
#include "tests/win32/win32_fixture.h"

namespace buzzmote::win32test {
namespace {

// Only the primary language of a LANGID decides the code: every Chinese sublanguage, simplified,
// traditional, Hong Kong or Singapore, gives "zh", and both English sublanguages give "en".
TEST(UserLanguage, EveryChineseIsZhAndOtherLanguagesTheirOwnCode) {
  struct Case {
    LANGID id;
    const char* code;
  };
  const Case cases[] = {
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), "zh"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL), "zh"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_HONGKONG), "zh"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SINGAPORE), "zh"},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), "en"},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK), "en"},
      {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), "de"},
      {MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), "ja"},
  };
  // A failing case prints its LANGID in hex, where the low ten bits hold the primary language and
  // the high six the sublanguage.
  for (const Case& c : cases)
    EXPECT_EQ(LanguageCode(c.id), c.code) << std::hex << c.id;
}

}  // namespace
}  // namespace buzzmote::win32test
