// On one monitor at scale 1 the program must do exactly what it did before
// it knew of monitors and scales: each row runs buzzmote-sim and holds its
// trace, byte for byte, against the trace the program wrote before that
// change (kept under golden/monitor/, gzipped). A difference names the first line
// that differs.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scenario/sim_run.h"

namespace buzzmote::scenario {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(BUZZMOTE_SOURCE_DIR) / "tests/scenario/golden/monitor";

struct GoldenRun {
  const char* name;  // golden/<name>.jsonl.gz
  std::vector<std::string> options;
  const char* registry = nullptr;  // golden/<registry>, copied: the run writes it back
};

void PrintTo(const GoldenRun& run, std::ostream* os) {
  *os << run.name;
}

std::string Gunzip(const fs::path& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string text;
  char buffer[1 << 16];
  for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  gzclose(in);
  return text;
}

// The first line where the two differ, both sides, for the failure message.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) return "same lines, different bytes";
    if (!moreA || !moreB || la != lb) {
      return "line " + std::to_string(line) + "\n  was: " + (moreA ? la : "<end>") +
             "\n  now: " + (moreB ? lb : "<end>");
    }
  }
}

class GoldenMonitorTrace : public testing::TestWithParam<GoldenRun> {};

TEST_P(GoldenMonitorTrace, OneMonitorAtScaleOneTracesAsBefore) {
  const GoldenRun& run = GetParam();
  std::vector<std::string> options = run.options;
  for (std::string& option : options) {
    if (option.ends_with(".txt")) option = (kGolden / option).string();
  }
  const fs::path registry =
      fs::temp_directory_path() / ("buzzmote-golden-" + std::to_string(getpid()) + ".reg");
  if (run.registry) {
    fs::copy_file(kGolden / run.registry, registry, fs::copy_options::overwrite_existing);
    options.push_back("--registry");
    options.push_back(registry.string());
  }
  const SimOutput out = RunSimWith(options);
  if (run.registry) fs::remove(registry);
  ASSERT_EQ(out.errors, "");
  const std::string want = Gunzip(kGolden / (std::string(run.name) + ".jsonl.gz"));
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(out.trace == want) << FirstDifference(want, out.trace);
}

// Flights and returns, menus and the settings window, a display and a
// taskbar that change size, a taskbar on the left, refusals told in boxes.
const GoldenRun kRuns[] = {
    {"quiet", {"--seconds", "10"}},
    {"touch", {"--seconds", "8", "--script", "touch.txt"}},
    {"layout", {"--seconds", "8", "--seed", "7", "--script", "layout.txt"}},
    {"menu", {"--seconds", "4", "--seed", "3", "--script", "menu.txt"}},
    {"taskbar_left",
     {"--seconds", "6", "--seed", "42", "--screen", "1366x768", "--work-area", "1300x768",
      "--script", "touch.txt"}},
    {"faults",
     {"--seconds", "3", "--seed", "5", "--args", "hide", "--msgbox-ms", "250", "--script",
      "faults.txt"},
     "two-flies.reg"},
};

INSTANTIATE_TEST_SUITE_P(Runs, GoldenMonitorTrace, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<GoldenRun>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace buzzmote::scenario
