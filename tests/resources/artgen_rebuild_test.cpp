// artgen draws the committed artwork: running it again must give the same bytes, and it
// must refuse bad command lines without writing anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sprite_table.h"

namespace buzzmote::testing {
namespace {

namespace fs = std::filesystem;

#ifdef BUZZMOTE_ARTGEN
constexpr const char* kArtgen = BUZZMOTE_ARTGEN;
#else
constexpr const char* kArtgen = nullptr;
#endif

std::vector<char> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Runs artgen with `args` and no shell in between; the exit status, or -1.
int RunArtgen(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kArtgen)};
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(kArtgen, argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ArtgenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kArtgen == nullptr) GTEST_SKIP() << "artgen was not built";
    dir_ = fs::temp_directory_path() / ("artgen-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(ArtgenTest, RedrawsTheCommittedFilesByteForByte) {
  ASSERT_EQ(RunArtgen({dir_.string()}), 0);
  const fs::path committed = BUZZMOTE_RESOURCES_DIR;
  std::vector<std::string> files;
  for (const std::string& n : AllSpriteNames())
    files.push_back("sprites/" + n + ".png");
  for (const char* f :
       {"images/mainicon.ico", "images/formicon.ico", "images/image1.png", "images/likeglyph.bmp"})
    files.push_back(f);
  // The launcher's icons, each drawn at its own size.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    files.push_back("icons/buzzmote-" + std::to_string(size) + ".png");
  for (const std::string& f : files) {
    const std::vector<char> fresh = ReadAll(dir_ / f);
    ASSERT_FALSE(fresh.empty()) << f << " was not written";
    EXPECT_TRUE(fresh == ReadAll(committed / f)) << f << " differs from the committed file";
  }
  // Nothing else, and no temporary files left behind.
  std::size_t written = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    written += e.is_regular_file();
  EXPECT_EQ(written, files.size());
}

TEST_F(ArtgenTest, WritesTheContactSheet) {
  const fs::path sheet = dir_ / "sheet.png";
  ASSERT_EQ(RunArtgen({"--sheet", sheet.string()}), 0);
  const std::vector<char> bytes = ReadAll(sheet);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(ArtgenTest, RefusesBadCommandLinesAndUnwritableTargets) {
  EXPECT_EQ(RunArtgen({}), 2);
  EXPECT_EQ(RunArtgen({"--sheet"}), 2);
  EXPECT_EQ(RunArtgen({"--bogus"}), 2);
  EXPECT_EQ(RunArtgen({"a", "b"}), 2);
  // An output directory that is really a file: a clear failure, and the file untouched.
  const fs::path file = dir_ / "not-a-directory";
  std::ofstream(file) << "keep me";
  EXPECT_EQ(RunArtgen({file.string()}), 1);
  EXPECT_EQ(std::string(ReadAll(file).data(), 7), "keep me");
  EXPECT_EQ(RunArtgen({"--sheet", (dir_ / "missing" / "sheet.png").string()}), 1);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace buzzmote::testing
