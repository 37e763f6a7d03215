// Whole runs of buzzmote-sim whose traces must not change by one byte: flies
// crawling, grooming, fleeing and coming back, the settings window, the tray
// menu's add and clear items, a screen change and both ways out. The fixtures
// in golden/ were written by the program before its tick was made lighter;
// work on speed must leave every one of them as it is.
//
// Each row is pinned by the length and a 64-bit FNV-1a hash of its trace; one
// short run is kept whole, so that a change shows where it starts.
//
// To renew the fixtures after a change that is meant to change behaviour,
// run with BUZZMOTE_GOLDEN_WRITE=1 and say why in the commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/scenario/sim_run.h"

namespace buzzmote::scenario {
namespace {

struct GoldenRun {
  const char* name;
  int seed;
  int flies;
  int seconds;
  std::string script;
};

const GoldenRun kRuns[] = {
    {"five_flies_a_minute", 1, 5, 60, ""},
    {"twenty_flies_fleeing", 7, 20, 30,
     "2000 touch 1\n"
     "2000 touch 2\n"
     "5000 touch 3\n"
     "9000 touch 7\n"
     "9010 touch 7\n"
     "15000 move 960 540\n"},
    {"ninety_nine_flies", 3, 99, 8, "3000 touch 50\n"},
    {"settings_and_menu", 11, 5, 30,
     "1000 menu Settings1\n"
     "1500 check chbFlyFromCursor off\n"
     "2000 touch 1\n"
     "2500 check chbOnTop off\n"
     "3000 click bOK\n"
     "4000 menu pmiAdd\n"
     "5000 menu Add5flies1\n"
     "6000 touch 8\n"
     "7000 tray dblclick\n"
     "7500 check chbFlyFromCursor on\n"
     "7600 check chbOnTop on\n"
     "7700 type sedFly 12\n"
     "8000 click bOK\n"
     "8500 touch 2\n"
     "20000 menu Closeallflies1\n"
     "21000 menu pmiAdd\n"
     "29000 post 1127\n"},
    {"screen_change_and_exit", 5, 2, 20,
     "1000 touch 1\n"
     "3000 screen 1280 800\n"
     "3000 work-area 1280 760\n"
     "4000 touch 2\n"
     "12000 screen 1920 1080\n"
     "12000 work-area 1920 1040\n"
     "19000 menu pmiExit\n"},
};

// The short run kept whole: one fly that crawls, is touched and flees.
const GoldenRun kWhole = {"one_fly_whole", 2, 1, 2, "700 touch 1\n"};

std::string Registry(int flies) {
  char line[64];
  std::snprintf(line, sizeof line, "\"Flies\"=dword:%08x\n", static_cast<unsigned>(flies));
  return std::string(
             "Windows Registry Editor Version 5.00\n\n"
             "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n") +
         line;
}

std::string TraceOf(const GoldenRun& run) {
  SimRun sim;
  sim.seed = run.seed;
  sim.seconds = run.seconds;
  sim.registry = Registry(run.flies);
  sim.script = run.script;
  SimResult result = RunSim(sim);
  EXPECT_EQ(result.errors, "") << run.name;
  return result.traceText;
}

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string Fingerprint(const std::string& trace) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu %016llx", trace.size(),
                static_cast<unsigned long long>(Fnv1a(trace)));
  return text;
}

const std::string kDir = BUZZMOTE_GOLDEN_DIR;
const std::string kHashes = kDir + "/traces.txt";
const std::string kWholeFile = kDir + "/one_fly_whole.jsonl";

bool Writing() {
  const char* w = std::getenv("BUZZMOTE_GOLDEN_WRITE");
  return w && *w && std::string(w) != "0";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "name length hash" per line.
std::map<std::string, std::string> ReadHashes() {
  std::map<std::string, std::string> out;
  std::istringstream lines(ReadFile(kHashes));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    out[line.substr(0, space)] = line.substr(space + 1);
  }
  return out;
}

TEST(GoldenTrace, EveryRunMatchesItsFingerprint) {
  if (Writing()) {
    std::ofstream out(kHashes, std::ios::binary);
    out << "# name, trace length in bytes, FNV-1a 64 of the trace\n";
    for (const GoldenRun& run : kRuns)
      out << run.name << ' ' << Fingerprint(TraceOf(run)) << '\n';
    GTEST_SKIP() << "fingerprints written to " << kHashes;
  }
  const std::map<std::string, std::string> hashes = ReadHashes();
  for (const GoldenRun& run : kRuns) {
    SCOPED_TRACE(run.name);
    auto it = hashes.find(run.name);
    ASSERT_NE(it, hashes.end()) << "no fingerprint in " << kHashes;
    EXPECT_EQ(Fingerprint(TraceOf(run)), it->second);
  }
}

TEST(GoldenTrace, ShortRunMatchesLineForLine) {
  const std::string trace = TraceOf(kWhole);
  if (Writing()) {
    std::ofstream(kWholeFile, std::ios::binary) << trace;
    GTEST_SKIP() << "trace written to " << kWholeFile;
  }
  const std::string golden = ReadFile(kWholeFile);
  ASSERT_FALSE(golden.empty()) << "no fixture " << kWholeFile;
  std::istringstream want(golden), got(trace);
  std::string w, g;
  for (int line = 1;; ++line) {
    const bool moreWant = static_cast<bool>(std::getline(want, w));
    const bool moreGot = static_cast<bool>(std::getline(got, g));
    if (!moreWant && !moreGot) break;
    ASSERT_EQ(g, w) << "first difference at line " << line;
  }
}

}  // namespace
}  // namespace buzzmote::scenario
