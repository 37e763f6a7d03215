// The embedded artwork as the Qt shell hands it on: the tray icon at every size a panel
// asks (16 to 32 pixels) reads on a black and on a white panel, and carries the icon
// theme's name where the theme has the icon; the settings picture and the like glyph paint
// from their twice-sized drawing on a screen at a device pixel ratio of 2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <string>

#include "backends/x11/artwork.h"
#include "resources/resources.h"
#include "tests/resources/panel_contrast.h"

namespace buzzmote::x11test {
namespace {

using x11::KeyColour;

std::vector<std::uint8_t> StraightRgba(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < rgba.height(); ++y) {
    const auto* row = rgba.constScanLine(y);
    out.insert(out.end(), row, row + rgba.width() * 4);
  }
  return out;
}

// Without the icon in the theme, the panel gets the embedded drawings: at each size it
// asks, the pixels it gets stand 3:1 from black and from white, half of them at least.
TEST(TrayIcon, ReadsOnBlackAndOnWhitePanelsAtEverySizeAPanelAsks) {
  QIcon::setThemeSearchPaths({});
  const QIcon icon = x11::TrayIcon(resources::Find("FORMICON"));
  EXPECT_TRUE(icon.name().isEmpty());
  for (int side = 16; side <= 32; ++side) {
    SCOPED_TRACE(side);
    const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage();
    ASSERT_EQ(image.width(), side);
    const testing::PanelShares s = testing::MeasurePanelContrast(StraightRgba(image));
    EXPECT_GT(s.drawn, side * side / 4);
    EXPECT_GE(s.on_black, 0.5);
    EXPECT_GE(s.on_white, 0.5);
  }
}

// Installed, the icon is in the hicolor theme under the launcher's name: the tray icon
// takes it from there, and so carries the name a panel can ask the theme for.
TEST(TrayIcon, CarriesTheThemesNameWhereTheThemeHasTheIcon) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString apps = dir.path() + "/hicolor/16x16/apps";
  ASSERT_TRUE(QDir().mkpath(apps));
  {
    QFile index(dir.path() + "/hicolor/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n"
        "[16x16/apps]\nSize=16\nType=Fixed\n");
  }
  ASSERT_TRUE(QFile::copy(QStringLiteral(BUZZMOTE_RESOURCES_DIR "/icons/buzzmote-16.png"),
                          apps + "/buzzmote.png"));
  QIcon::setThemeSearchPaths({dir.path()});
  QIcon::setThemeName(QStringLiteral("hicolor"));
  const QIcon icon = x11::TrayIcon(resources::Find("FORMICON"));
  // Read before the theme goes: a theme's icon looks itself up again when it changes.
  const QString name = icon.name();
  QIcon::setThemeSearchPaths({});
  EXPECT_EQ(name, QString::fromLatin1(x11::kThemeIconName));
  EXPECT_EQ(name, QStringLiteral("buzzmote")) << "the launcher's Icon=";
}

// What a widget of the settings window paints at a device pixel ratio: the picture's
// premultiplied pixels as they land on a clear surface of twice its size.
QImage PaintedAt(const QIcon& icon, QSize logical, qreal ratio) {
  QImage surface(logical * ratio, QImage::Format_ARGB32_Premultiplied);
  surface.setDevicePixelRatio(ratio);
  surface.fill(Qt::transparent);
  QPainter painter(&surface);
  icon.paint(&painter, QRect(QPoint(), logical), Qt::AlignLeft | Qt::AlignTop);
  painter.end();
  return surface;
}

QImage Resource(const char* name, KeyColour key) {
  const QIcon one = x11::PictureIcon(resources::Find(name), {}, key);
  return one.pixmap(one.availableSizes().front()).toImage();
}

TEST(SettingsArtwork, PaintsFromTheTwiceSizedDrawingAtRatio2AndFromTheSmallOneAt1) {
  struct Case {
    const char* name;
    KeyColour key;
    QSize logical;
  };
  const Case cases[] = {{"IMAGE1", KeyColour::None, {128, 175}},
                        {"LIKEGLYPH", KeyColour::LowerLeft, {49, 23}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string large = std::string(c.name) + "@2x";
    const QIcon icon = x11::PictureIcon(resources::Find(c.name), resources::Find(large), c.key);
    const QImage small =
        Resource(c.name, c.key).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage twice =
        Resource(large.c_str(), c.key).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(twice.size(), c.logical * 2);
    QImage at2 = PaintedAt(icon, c.logical, 2);
    at2.setDevicePixelRatio(1);
    EXPECT_EQ(at2, twice) << "the 2x drawing, pixel for pixel";
    QImage at1 = PaintedAt(icon, c.logical, 1);
    EXPECT_EQ(at1, small);
    // The glyph's clear colour is cleared in the large drawing too.
    if (c.key == KeyColour::LowerLeft) {
      EXPECT_EQ(qAlpha(twice.pixel(0, twice.height() - 1)), 0);
    }
  }
}

}  // namespace
}  // namespace buzzmote::x11test

int main(int argc, char** argv) {
  // Pixmaps and icons need the toolkit, not a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
