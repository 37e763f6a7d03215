// The language the program asks the Windows desktop for.
#include <gtest/gtest.h>

#include "backends/win32/language.h"

namespace buzzmote::win32 {
namespace {

// Only the part before the first '-' or '_' counts, lower-cased; a part that is not two or three
// ASCII letters, as in "x", "z1", "abcd" or "és", gives an empty language, as does an empty name.
TEST(Language, ALocaleNameGivesItsLanguageInLowerCase) {
  struct Case {
    const wchar_t* name;
    const char* language;
  };
  const Case cases[] = {
      {L"zh-CN", "zh"},     {L"zh-Hant-TW", "zh"}, {L"en-US", "en"}, {L"DE-de", "de"},
      {L"haw-US", "haw"},   {L"fr", "fr"},         {L"zh_CN", "zh"}, {L"", ""},
      {L"x-IV-mathan", ""}, {L"z1-CN", ""},        {L"abcd-EF", ""}, {L"\u00e9s-ES", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language);
    EXPECT_EQ(LanguageOfLocaleName(c.name), c.language);
  }
}

TEST(Language, TheUsersLanguageIsOneTheProgramCanRead) {
  const std::string language = UserLanguage();
  // The result is either empty or two or three letters from a to z, the same shape the cases above
  // accept.
  EXPECT_TRUE(language.empty() || (language.size() >= 2 && language.size() <= 3)) << language;
  for (char c : language)
    EXPECT_TRUE(c >= 'a' && c <= 'z') << language;
}

}  // namespace
}  // namespace buzzmote::win32
