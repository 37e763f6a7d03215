// Finding an embedded image by its exact name, and nothing for any other name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/resources.h"
#include "sprite_table.h"

namespace buzzmote::testing {
namespace {

// Each name in the sprite table must give more than the PNG signature's eight bytes, starting with
// it.
TEST(ResourceLookup, EverySpriteResolvesToAWholePngFile) {
  for (const std::string& name : AllSpriteNames()) {
    const auto bytes = resources::Find(name);
    ASSERT_GT(bytes.size(), 8u) << name;
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0) << name;
  }
}

TEST(ResourceLookup, TheOtherImagesResolveWithTheirFileSignatures) {
  struct Case {
    const char* name;
    std::string signature;
  };
  // Icon files begin with the little-endian words 0 and 1; the length is given because of the
  // embedded zero bytes.
  const Case cases[] = {
      {"MAINICON", std::string("\0\0\1\0", 4)},
      {"FORMICON", std::string("\0\0\1\0", 4)},
      {"IMAGE1", "\x89PNG\r\n\x1a\n"},
      {"LIKEGLYPH", "BM"},
  };
  for (const Case& c : cases) {
    const auto bytes = resources::Find(c.name);
    // Checked first so that begin() + size stays inside the bytes.
    ASSERT_GE(bytes.size(), c.signature.size()) << c.name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + c.signature.size()), c.signature)
        << c.name;
  }
}

TEST(ResourceLookup, DifferentNamesGiveDifferentImages) {
  // Compares storage addresses: different names must not share one, and the same name given as a
  // literal or as a std::string must give the same one.
  EXPECT_NE(resources::Find("1_1").data(), resources::Find("1_2").data());
  EXPECT_NE(resources::Find("1_1").data(), resources::Find("L1_1").data());
  EXPECT_EQ(resources::Find("3_4").data(), resources::Find(std::string("3_4")).data());
}

TEST(ResourceLookup, NamesOutsideTheSetResolveToNothing) {
  // Numbers outside each range, missing parts, spaces, wrong case, extra or leading zero digits, a
  // prefix of a real name, another separator, and real names followed by a zero byte, which only a
  // length-aware comparison rejects.
  const std::string_view names[] = {
      "0_1",
      "9_1",
      "1_0",
      "1_7",
      "L0_1",
      "L9_1",
      "L1_0",
      "L1_6",
      "",
      "1",
      "1_",
      "_1",
      "1_1 ",
      " 1_1",
      "l1_1",
      "L1_1x",
      "01_1",
      "1_01",
      "mainicon",
      "MAINICON ",
      "IMAGE",
      "1-1",
      std::string_view("1_1\0", 4),
      std::string_view("L8_5\0", 5),
      std::string_view("\0", 1),
  };
  // The byte count is printed because a trailing zero byte does not show in the quoted text.
  for (std::string_view n : names)
    EXPECT_TRUE(resources::Find(n).empty())
        << "'" << std::string(n) << "' (" << n.size() << " bytes)";
}

}  // namespace
}  // namespace buzzmote::testing
