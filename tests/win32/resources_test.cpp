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
#include "tests/resources/panel_contrast.h"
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

// The alpha of an icon file's bitmap entry of `side` pixels, rows from the top; empty when
// the file has no bitmap of that size.
std::vector<std::uint8_t> EntryAlpha(std::span<const std::uint8_t> ico, int side) {
  const auto le = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
      v = v << 8 | ico[at + i];
    return v;
  };
  for (std::size_t i = 0; i < le(4, 2); ++i) {
    const std::size_t e = 6 + i * 16;
    if ((ico[e] ? ico[e] : 256) != side) continue;
    const std::size_t bits = le(e + 12, 4) + 40;  // past the BITMAPINFOHEADER
    if (ico[bits - 40] != 40) return {};          // a PNG entry
    std::vector<std::uint8_t> alpha;
    for (int y = side - 1; y >= 0; --y)
      for (int x = 0; x < side; ++x)
        alpha.push_back(ico[bits + (static_cast<std::size_t>(y) * side + x) * 4 + 3]);
    return alpha;
  }
  return {};
}

// An icon's own side and the alpha of its colour bitmap, rows from the top.
std::pair<int, std::vector<std::uint8_t>> IconAlpha(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return {0, {}};
  BITMAP color{};
  GetObjectW(info.hbmColor, sizeof color, &color);
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(header.bmiHeader);
  header.bmiHeader.biWidth = color.bmWidth;
  header.bmiHeader.biHeight = -color.bmHeight;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(color.bmWidth) * color.bmHeight * 4);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(color.bmHeight), bgra.data(), &header,
            DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  std::vector<std::uint8_t> alpha;
  for (std::size_t i = 3; i < bgra.size(); i += 4)
    alpha.push_back(bgra[i]);
  return {color.bmWidth, alpha};
}

// At every size the icon file holds as a bitmap, the icon is that image itself: nothing
// scaled up from 16 pixels, which shows blurred at 125 to 200 percent and in Alt+Tab.
TEST(Resources, EachIconSizeIsDrawnFromTheImageOfThatSize) {
  const auto ico = FindResource("FORMICON");
  for (int side : {16, 20, 24, 32, 40, 48, 64}) {
    SCOPED_TRACE(side);
    const std::vector<std::uint8_t> want = EntryAlpha(ico, side);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(side * side));
    HICON icon = IconFromFile(ico, side);
    const auto [got, alpha] = IconAlpha(icon);
    if (icon) DestroyIcon(icon);
    EXPECT_EQ(got, side);
    EXPECT_TRUE(alpha == want);
  }
  // Between two sizes, the bigger image is scaled down to the size asked.
  for (int side : {18, 28, 36, 56, 96}) {
    HICON icon = IconFromFile(ico, side);
    EXPECT_EQ(IconAlpha(icon).first, side);
    if (icon) DestroyIcon(icon);
  }
}

// The notification area shows the small icon at the system's dpi: 16 pixels at 96, 32 at
// 192. Run again with the system at 192 dpi (LogPixels) by the dpi test.
TEST(TrayIcon, IsTheSmallIconAtTheSystemsDpiDrawnAtThatSize) {
  const UINT dpi = GetDpiForSystem();
  if (const char* want = std::getenv("BUZZMOTE_EXPECT_SYSTEM_DPI")) {
    ASSERT_EQ(dpi, static_cast<UINT>(std::atoi(want))) << "LogPixels was not taken";
  }
  const int side = TrayIconSide();
  EXPECT_EQ(side, MulDiv(16, static_cast<int>(dpi), 96));
  HICON icon = TrayIcon(platform::IconId::MainForm, side);
  const auto [got, alpha] = IconAlpha(icon);
  if (icon) DestroyIcon(icon);
  EXPECT_EQ(got, side);
  EXPECT_TRUE(alpha == EntryAlpha(FindResource("FORMICON"), side));
}

// The icon the backend puts in the notification area at 100 to 200 percent, each at the
// size it asks there: on a black taskbar and on a white one, at least half of its drawn
// pixels stand 3:1 from it.
TEST(TrayIcon, ReadsOnBlackAndOnWhiteTaskbarsAtEveryDpi) {
  for (int dpi : {96, 120, 144, 168, 192}) {
    SCOPED_TRACE(dpi);
    const int side = MulDiv(16, dpi, 96);
    HICON icon = TrayIcon(platform::IconId::MainForm, side);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO header{};
    header.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(side) * side * 4);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(side), bgra.data(), &header,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    ASSERT_EQ(rows, side);
    for (std::size_t i = 0; i < bgra.size(); i += 4)
      std::swap(bgra[i], bgra[i + 2]);
    const testing::PanelShares s = testing::MeasurePanelContrast(bgra);
    EXPECT_GT(s.drawn, side * side / 4);
    EXPECT_GE(s.on_black, 0.5);
    EXPECT_GE(s.on_white, 0.5);
  }
}

TEST(Resources, TheProgramIconIsAnIconResource) {
  HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 48, 48, 0);
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(static_cast<HICON>(icon));
}

}  // namespace
}  // namespace buzzmote::win32test

namespace buzzmote::win32test {
namespace {

TEST(Resources, TheVersionIsTheProjects) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The project's version, as CMake has it.
  EXPECT_EQ(fixed->dwFileVersionMS, (BUZZMOTE_VERSION_MAJOR << 16) | BUZZMOTE_VERSION_MINOR);
  EXPECT_EQ(fixed->dwProductVersionMS, (BUZZMOTE_VERSION_MAJOR << 16) | BUZZMOTE_VERSION_MINOR);
}

// Wine is aware of the dpi and draws version 6 controls without being asked,
// so what the manifest asks of Windows can only be read here, not seen.
TEST(Resources, TheManifestAsksForCommonControls6AndPerMonitorDpi) {
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                             SizeofResource(module, found));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos);
}

}  // namespace
}  // namespace buzzmote::win32test
