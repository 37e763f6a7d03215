#include "backends/x11/artwork.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <utility>

namespace buzzmote::x11 {

namespace {

// The sizes a panel shows a tray icon at, 100 to 200 percent.
constexpr int kSmallestPanelIcon = 16;
constexpr int kLargestPanelIcon = 32;

QByteArray Bytes(std::span<const std::uint8_t> data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()),
                    static_cast<qsizetype>(data.size()));
}

QImage ReadImage(std::span<const std::uint8_t> data, KeyColour key) {
  QImage image;
  if (data.empty() || !image.loadFromData(Bytes(data))) return {};
  if (key == KeyColour::None) return image;
  image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb clear = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (row[x] == clear) row[x] = 0;
  }
  return image;
}

}  // namespace

QIcon IconFromIco(std::span<const std::uint8_t> ico) {
  QIcon icon;
  if (ico.empty()) return icon;
  QByteArray bytes = Bytes(ico);
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  for (int i = 0, n = std::max(reader.imageCount(), 1); i < n; ++i) {
    if (i > 0 && !reader.jumpToNextImage()) break;
    QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(std::move(image)));
  }
  return icon;
}

QIcon TrayIcon(std::span<const std::uint8_t> ico) {
  QIcon icon = IconFromIco(ico);
  // The panel sizes the file has no image of are cut from the next larger one pixel by
  // pixel: a smooth scaling would soften the rim's hard edge into half-clear pixels, which
  // read on neither a dark nor a light panel.
  QList<QSize> sizes = icon.availableSizes();
  std::sort(sizes.begin(), sizes.end(),
            [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
  for (int side = kSmallestPanelIcon; side <= kLargestPanelIcon; ++side) {
    const auto larger = std::find_if(sizes.begin(), sizes.end(),
                                     [side](const QSize& s) { return s.width() >= side; });
    if (larger == sizes.end() || larger->width() == side) continue;
    icon.addPixmap(
        icon.pixmap(*larger).scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }
  return QIcon::fromTheme(QString::fromLatin1(kThemeIconName), icon);
}

QIcon PictureIcon(std::span<const std::uint8_t> once, std::span<const std::uint8_t> twice,
                  KeyColour key) {
  QIcon icon;
  const QImage small = ReadImage(once, key);
  if (small.isNull()) return icon;
  icon.addPixmap(QPixmap::fromImage(small));
  QImage large = ReadImage(twice, key);
  // A twice-sized image of another shape would paint the picture askew: left out.
  if (!large.isNull() && large.size() == small.size() * 2) {
    large.setDevicePixelRatio(2);
    icon.addPixmap(QPixmap::fromImage(std::move(large)));
  }
  return icon;
}

}  // namespace buzzmote::x11
