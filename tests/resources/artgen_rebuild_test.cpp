// artgen draws the committed artwork: running it again must give the same bytes, and it
// must refuse bad command lines without writing anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/sim/desktop.h"
#include "core/clFly/sprite_presenter.h"
#include "core/clFly/sprite_scale.h"
#include "png_decode.h"
#include "sprite_table.h"

namespace buzzmote::testing {
namespace {

namespace fs = std::filesystem;

#ifdef BUZZMOTE_ARTGEN
// The build passes artgen's path in BUZZMOTE_ARTGEN; without it this is null, and SetUp then skips
// every ArtgenTest.
constexpr const char* kArtgen = BUZZMOTE_ARTGEN;
#else
constexpr const char* kArtgen = nullptr;
#endif

// Reads the whole file as bytes; a missing or unreadable file gives an empty vector, which the
// tests take to mean "not written".
std::vector<char> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Runs artgen with `args` and no shell in between; the exit status, or -1.
int RunArtgen(const std::vector<std::string>& args) {
  // argv[0] is the program's own path; the const_casts only satisfy execv's char* signature, and
  // the pointers stay valid because `args` outlives the call.
  std::vector<char*> argv{const_cast<char*>(kArtgen)};
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  // In the child, execv replaces the process; if it returns, _exit(127) ends the child without
  // running the parent's atexit handlers or flushing its copied stdio buffers.
  if (pid == 0) {
    execv(kArtgen, argv.data());
    _exit(127);
  }
  int status = 0;
  // A failed fork, a failed wait or a child killed by a signal all give -1, which no test expects.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ArtgenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kArtgen == nullptr) GTEST_SKIP() << "artgen was not built";
    // The directory name carries the process id so runs in parallel don't share it; it is removed
    // first in case an earlier run with the same id left files.
    dir_ = fs::temp_directory_path() / ("artgen-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // dir_ is still empty when SetUp skipped, so nothing is removed then.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(ArtgenTest, RedrawsTheCommittedFilesByteForByte) {
  // With one argument, artgen writes the whole committed set under that directory.
  ASSERT_EQ(RunArtgen({dir_.string()}), 0);
  const fs::path committed = BUZZMOTE_RESOURCES_DIR;
  std::vector<std::string> files;
  for (const std::string& n : AllSpriteNames()) {
    files.push_back("sprites/" + n + ".png");
    files.push_back("sprites2x/" + n + ".png");
  }
  for (const char* f :
       {"images/mainicon.ico", "images/formicon.ico", "images/image1.png", "images/likeglyph.bmp",
        "images2x/image1.png", "images2x/likeglyph.bmp", "installer/welcome.bmp"})
    files.push_back(f);
  // The launcher's icons, each drawn at its own size.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    files.push_back("icons/buzzmote-" + std::to_string(size) + ".png");
  // A committed file that cannot be read compares as empty, so it fails as a difference.
  for (const std::string& f : files) {
    const std::vector<char> fresh = ReadAll(dir_ / f);
    ASSERT_FALSE(fresh.empty()) << f << " was not written";
    EXPECT_TRUE(fresh == ReadAll(committed / f)) << f << " differs from the committed file";
  }
  // Nothing else, and no temporary files left behind.
  std::size_t written = 0;
  // Each regular file anywhere under dir_ adds one, so any extra or leftover temporary file makes
  // the count exceed the expected list.
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    written += e.is_regular_file();
  EXPECT_EQ(written, files.size());
}

TEST_F(ArtgenTest, WritesTheContactSheet) {
  const fs::path sheet = dir_ / "sheet.png";
  ASSERT_EQ(RunArtgen({"--sheet", sheet.string()}), 0);
  const std::vector<char> bytes = ReadAll(sheet);
  ASSERT_GT(bytes.size(), 8u);
  // The eight-byte PNG file signature.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(ArtgenTest, RefusesBadCommandLinesAndUnwritableTargets) {
  // Exit status 2 for a bad command line: no arguments, --sheet without a path, an unknown option,
  // two directories, a bad scale (9, or 1.5x with trailing text) and an unknown sprite.
  EXPECT_EQ(RunArtgen({}), 2);
  EXPECT_EQ(RunArtgen({"--sheet"}), 2);
  EXPECT_EQ(RunArtgen({"--bogus"}), 2);
  EXPECT_EQ(RunArtgen({"a", "b"}), 2);
  EXPECT_EQ(RunArtgen({"--sprite", "3_4", "9", (dir_ / "x.png").string()}), 2);
  EXPECT_EQ(RunArtgen({"--sprite", "3_4", "1.5x", (dir_ / "x.png").string()}), 2);
  EXPECT_EQ(RunArtgen({"--sprite", "9_9", "1.5", (dir_ / "x.png").string()}), 2);
  // None of the refused --sprite commands may have created the file.
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
  // An output directory that is really a file: a clear failure, and the file untouched.
  const fs::path file = dir_ / "not-a-directory";
  std::ofstream(file) << "keep me";
  // Exit status 1, distinct from 2, for a target that cannot be written.
  EXPECT_EQ(RunArtgen({file.string()}), 1);
  EXPECT_EQ(std::string(ReadAll(file).data(), 7), "keep me");
  // artgen does not create a missing parent directory; it fails instead.
  EXPECT_EQ(RunArtgen({"--sheet", (dir_ / "missing" / "sheet.png").string()}), 1);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Premultiplied BGRA from straight RGBA, as the presenter premultiplies.
std::vector<std::uint8_t> Premultiplied(const DecodedPng& png) {
  // Swaps red and blue into BGRA order and scales each colour by alpha/255, truncating: red 200 at
  // alpha 128 gives 200 * 128 / 255 = 100.
  std::vector<std::uint8_t> out(png.rgba.size());
  for (std::size_t i = 0; i < png.rgba.size(); i += 4) {
    const unsigned a = png.rgba[i + 3];
    out[i] = static_cast<std::uint8_t>(png.rgba[i + 2] * a / 255);
    out[i + 1] = static_cast<std::uint8_t>(png.rgba[i + 1] * a / 255);
    out[i + 2] = static_cast<std::uint8_t>(png.rgba[i] * a / 255);
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

// Mean squared error over every byte, both spans of equal length; identical inputs give 99 instead
// of an infinite ratio. An error of 1 gives about 48 dB, and the 30 dB used below allows a mean
// squared error of about 65.
double Psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// What the program shows at a scale with no set of its own, made from the
// larger set, against artgen's own drawing at that size; and, as the fault
// it guards against, the small sprite blown up to the same size.
TEST_F(ArtgenTest, SpritesAtOtherScalesAreCloseToTheirOwnDrawing) {
  struct Case {
    const char* sprite;
    double scale;
  };
  const Case cases[] = {{"3_4", 1.5}, {"L6_2", 1.5}, {"8_1", 1.25}, {"5_3", 1.75}, {"1_1", 0.75}};
  sim::Desktop desk;
  clFly::SpritePresenter presenter(desk);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sprite) + " at " + std::to_string(c.scale));
    const fs::path file = dir_ / "drawn.png";
    ASSERT_EQ(RunArtgen({"--sprite", c.sprite, std::to_string(c.scale), file.string()}), 0);
    const std::vector<char> bytes = ReadAll(file);
    const DecodedPng drawn =
        DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(drawn.error.empty()) << drawn.error;
    // The presenter's image and artgen's drawing must both be this side, so `got` below may take
    // want.size() bytes from made.bgra.
    const int side = clFly::SpriteSide(c.scale);
    ASSERT_EQ(drawn.width, side);
    const std::vector<std::uint8_t> want = Premultiplied(drawn);

    auto lease = presenter.Acquire();
    const platform::LayeredImage made = lease.Load(c.sprite, -1, c.scale);
    ASSERT_EQ(made.size, (platform::Size{side, side}));
    const std::span<const std::uint8_t> got(made.bgra, want.size());
    EXPECT_GE(Psnr(got, want), 30.0);

    // Only for enlargements: the small 60-pixel sprite resampled to the same side must score more
    // than 2 dB worse than the presenter's image.
    if (c.scale > 1) {
      const platform::LayeredImage small = lease.Load(c.sprite);
      const std::vector<std::uint8_t> blown(small.bgra, small.bgra + 60 * 60 * 4);
      EXPECT_LT(Psnr(clFly::ResampleSprite(blown, {60, 60}, {side, side}), want) + 2,
                Psnr(got, want))
          << "no better than enlarging the small sprite";
    }
  }
}

// Twice the size is artgen's larger set itself, pixel for pixel.
TEST_F(ArtgenTest, TwiceTheSizeIsTheLargerSetAsDrawn) {
  sim::Desktop desk;
  clFly::SpritePresenter presenter(desk);
  auto lease = presenter.Acquire();
  // At 2.0 the side is 120, twice the small sprite's 60.
  const platform::LayeredImage made = lease.Load("L2_4", -1, 2.0);
  ASSERT_EQ(made.size, (platform::Size{120, 120}));
  const std::vector<char> bytes = ReadAll(fs::path(BUZZMOTE_RESOURCES_DIR) / "sprites2x/L2_4.png");
  const DecodedPng drawn =
      DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  const std::vector<std::uint8_t> want = Premultiplied(drawn);
  // Byte for byte against the committed file premultiplied, so nothing is resampled at twice the
  // size.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), made.bgra));
}

}  // namespace
}  // namespace buzzmote::testing
