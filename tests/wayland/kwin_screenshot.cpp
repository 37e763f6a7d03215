// What KWin composites, as a binary PPM (the format the tests' fly_finder reads), taken
// through KWin's screenshot interface on the session bus (org.kde.KWin.ScreenShot2). The
// interface hands the pixels over a pipe whose end goes with the call, which gdbus cannot
// pass. KWin answers only callers it trusts: run it under a KWin started with
// KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1.
//
//   kwin_screenshot OUT.ppm [OUTPUT]
// The output named OUTPUT (KWin's name, as "Virtual-0"; the active one where not given), in
// its device pixels (at a fractional scale too), without the pointer.
// Exits 0 once OUT.ppm is written whole, 1 where KWin refused or sent no picture, 2 on a
// bad command line.
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Everything the pipe carries, until KWin closes its end.
bool ReadAll(int fd, QByteArray& data) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.append(buffer, static_cast<qsizetype>(n));
  }
}

// Written beside the target and renamed over it, so a reader never sees half a picture.
bool WritePpm(const QImage& image, const std::string& path) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  const std::string partial = path + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fprintf(out, "P6\n%d %d\n255\n", rgb.width(), rgb.height()) > 0;
  for (int y = 0; ok && y < rgb.height(); ++y)
    ok = std::fwrite(rgb.constScanLine(y), 3, static_cast<std::size_t>(rgb.width()), out) ==
         static_cast<std::size_t>(rgb.width());
  ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(partial.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(partial.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: kwin_screenshot OUT.ppm [OUTPUT]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  QDBusMessage reply;
  {
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        argc == 3 ? "CaptureScreen" : "CaptureActiveScreen");
    if (argc == 3) call << QString::fromLocal8Bit(argv[2]);
    const QVariantMap options{{"include-cursor", false}, {"native-resolution", true}};
    call << options << QVariant::fromValue(QDBusUnixFileDescriptor(pipeFds[1]));
    close(pipeFds[1]);
    reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    // The call held its own copy of the write end, which goes with it: the pipe ends once
    // KWin closes its end.
  }
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    std::fprintf(stderr, "kwin_screenshot: %s\n", qPrintable(reply.errorMessage()));
    return 1;
  }
  const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
  QByteArray data;
  const bool read = ReadAll(pipeFds[0], data);
  close(pipeFds[0]);
  const int width = results.value("width").toInt(), height = results.value("height").toInt();
  const int stride = results.value("stride").toInt();
  const auto format = static_cast<QImage::Format>(results.value("format").toUInt());
  if (!read || results.value("type").toString() != "raw" || width <= 0 || height <= 0 ||
      stride < width || data.size() < static_cast<qsizetype>(stride) * height) {
    std::fprintf(stderr, "kwin_screenshot: no whole picture came (%lld bytes for %dx%d)\n",
                 static_cast<long long>(data.size()), width, height);
    return 1;
  }
  const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                     format);
  if (!WritePpm(image, argv[1])) {
    std::fprintf(stderr, "kwin_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
