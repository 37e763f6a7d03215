// The artwork as resources of the executable: found by exact name with the
// same bytes as the table the Linux build embeds, decoded by stb_image to the
// same premultiplied pixels as libpng gives on Linux, and the icons usable.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "backends/win32/process.h"
#include "backends/win32/tray.h"
#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/clFly/sprite_presenter.h"
#include "resources/resources.h"
#include "tests/resources/sprite_table.h"
#include "tests/win32/win32_fixture.h"

namespace buzzmote::win32test {
namespace {

TEST(Resources, EverySpriteAndImageIsFoundWithTheEmbeddedBytes) {
  std::vector<std::string> names = testing::AllSpriteNames();
  ASSERT_EQ(names.size(), 88u);
  names.insert(names.end(), {"IMAGE1", "LIKEGLYPH", "FORMICON"});
  for (const std::string& name : names) {
    const auto found = FindResource(name);
    const auto embedded = resources::Find(name);
    ASSERT_FALSE(embedded.empty()) << name;
    EXPECT_TRUE(std::equal(found.begin(), found.end(), embedded.begin(), embedded.end())) << name;
  }
}

TEST(Resources, NamesOutsideTheFamiliesAreNotFound) {
  for (const char* name : {"l1_1", "9_1", "1_7", "L1_6", "0_1", "1_0", "L9_1", "image1", "1_1 ", "",
                           "MAINICON", "Image1"}) {
    EXPECT_TRUE(FindResource(name).empty()) << '"' << name << '"';
  }
}

// The keys of the premultiplied sprites, one "name key" line each, as the
// Linux build writes them with libpng.
std::map<std::string, std::string> ReadKeys(const char* path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  std::string name, key;
  while (in >> name >> key)
    keys[name] = key;
  return keys;
}

TEST(Resources, SpriteKeysEqualTheListTheLinuxBuildWrites) {
  const char* path = std::getenv("BUZZMOTE_SPRITE_KEYS");
  if (!path) GTEST_SKIP() << "BUZZMOTE_SPRITE_KEYS names no list";
  const std::map<std::string, std::string> fromLinux = ReadKeys(path);
  ASSERT_EQ(fromLinux.size(), 88u) << path;
  clFly::SpriteDecoder decoder;
  clFly::SpriteBitmap bitmap;
  for (const std::string& name : testing::AllSpriteNames()) {
    decoder.Decode(FindResource(name));
    bitmap.Build(decoder);
    char key[32];
    std::snprintf(key, sizeof key, "%016llx",
                  static_cast<unsigned long long>(clFly::PixelKey(bitmap.Pixels(), bitmap.Size())));
    EXPECT_EQ(key, fromLinux.at(name)) << name;
  }
}

TEST(Resources, TheFormIconBecomesAnIconOfTheAskedSize) {
  for (int side : {16, 32, 48}) {
    HICON icon = IconFromFile(FindResource("FORMICON"), side);
    ASSERT_NE(icon, nullptr) << side;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP color{};
    GetObjectW(info.hbmColor, sizeof color, &color);
    EXPECT_EQ(color.bmWidth, side);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST(Resources, DamagedIconFilesGiveNoIcon) {
  const auto ico = FindResource("FORMICON");
  ASSERT_GT(ico.size(), 22u);
  std::vector<std::uint8_t> pastTheEnd(ico.begin(), ico.end());
  pastTheEnd[6 + 12] = 0xff;  // the first entry's offset
  pastTheEnd[6 + 13] = 0xff;
  const std::vector<std::uint8_t> cases[] = {
      {},
      std::vector<std::uint8_t>(ico.begin(), ico.begin() + 5),
      std::vector<std::uint8_t>(ico.begin(), ico.begin() + 12),  // entries cut short
      pastTheEnd,
      {0, 0, 2, 0, 1, 0},  // a cursor file
  };
  for (const auto& bytes : cases)
    EXPECT_EQ(IconFromFile(bytes, 16), nullptr) << bytes.size() << " bytes";
}

TEST(Resources, TheProgramIconIsAnIconResource) {
  HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 48, 48, 0);
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(static_cast<HICON>(icon));
}

}  // namespace
}  // namespace buzzmote::win32test
