// A folder of its own for each test, made empty before and removed after.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace buzzmote::testing_support {

// The folder name joins the suite name, the process id and the test name, so tests run in parallel
// processes do not collide. remove_all before creating it clears anything left by an earlier run
// that happened to get the same pid.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("buzzmote-" + std::string(info->test_suite_name()) + "-" + std::to_string(::getpid()) +
           "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Binary mode keeps line endings exactly as stored, so byte-for-byte comparisons hold.
  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream replaces any existing file and is closed at the end of the statement, so
  // the text is on disk before Put returns.
  static void Put(const std::filesystem::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
  }

  std::filesystem::path dir;
};

}  // namespace buzzmote::testing_support
