// A start whose command line is answered (--help, --version) or refused (an
// unknown option, a bad --add number) says so where it was typed and ends,
// touching nothing: no settings, no window, no tray icon, no word to a copy
// that runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "backends/sim/desktop.h"
#include "core/Buzzmote/buzzmote.h"
#include "tests/main/fake_os.h"

namespace buzzmote::main {
namespace {

struct AnswerCase {
  const char* line;
  int code;
  std::string out;  // what standard output starts with; empty: nothing at all
  std::string err;  // likewise, standard error
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

bool StartsWith(const std::string& text, const std::string& start) {
  return start.empty() ? text.empty() : text.starts_with(start);
}

TEST_P(AnswerTest, SaysItOnTheRightStreamAndTouchesNothing) {
  const AnswerCase& c = GetParam();
  fakes::FakeOs os;
  os.commandLine = c.line;
  // A copy holds the session and does not answer: a start that went as far
  // as handing over would say so in a box and end with 1.
  os.claim = platform::SessionClaim::NoAnswer;

  EXPECT_EQ(RunBuzzmote(os), c.code);
  EXPECT_TRUE(StartsWith(os.out, c.out)) << os.out;
  EXPECT_TRUE(StartsWith(os.err, c.err)) << os.err;
  EXPECT_TRUE(os.boxes.empty()) << os.boxes.front();
  EXPECT_TRUE(os.calls.empty()) << os.calls.front();
  EXPECT_TRUE(os.registry.empty());
  EXPECT_TRUE(os.liveWindows.empty());
}

const std::string kUsage = "Usage: buzzmote [hide | --settings | --add N | --clear | --exit]";

INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerTest,
    ::testing::Values(
        AnswerCase{"prog --help", 0, kUsage, ""}, AnswerCase{"prog -h", 0, kUsage, ""},
        AnswerCase{"prog hide --verbose --help", 0, kUsage, ""},
        AnswerCase{"prog --version", 0, std::string("buzzmote ") + BUZZMOTE_VERSION + "\n", ""},
        AnswerCase{"prog --bogus", 2, "", "unknown option --bogus\n" + kUsage},
        // Once a plain start, as any word other than "hide" was.
        AnswerCase{"prog -hide", 2, "", "unknown option -hide\n" + kUsage},
        AnswerCase{"prog --settings --bogus", 2, "", "unknown option --bogus\n" + kUsage},
        // The refused number keeps its one line and its status.
        AnswerCase{"prog --add x", 1, "", "--add takes a number of flies from 1 to 99, not x."}));

TEST(Usage, NamesEveryWordAndEndsWithTheDesktopsNotes) {
  fakes::FakeOs os;
  os.commandLine = "prog --help";
  os.usageNotes = "Settings: in the fake registry.\n";
  ASSERT_EQ(RunBuzzmote(os), 0);
  for (const char* word : {" hide ", "--settings", "--add N", "--clear", "--exit", "--verbose",
                           "-h, --help", "--version"})
    EXPECT_NE(os.out.find(word), std::string::npos) << word;
  EXPECT_TRUE(os.out.ends_with("\n\nSettings: in the fake registry.\n")) << os.out;
  // The refusal's usage is the same text.
  fakes::FakeOs refused;
  refused.commandLine = "prog --bogus";
  refused.usageNotes = os.usageNotes;
  ASSERT_EQ(RunBuzzmote(refused), 2);
  EXPECT_EQ(refused.err, "unknown option --bogus\n" + os.out);
}

std::size_t Count(const std::vector<std::string>& lines, std::string_view what) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != l.npos; }));
}

// On the simulated desktop, as on Windows, the answer is a box; the copy
// that runs hears nothing of a later start that is only answered.
TEST(Answer, ALaterStartThatIsAnsweredLeavesTheRunningCopyAlone) {
  sim::DesktopOptions options;
  options.endMs = 5000;
  sim::Desktop desk(options);
  desk.KeepTrace();
  desk.SetProgram([](sim::Desktop& later) { return RunBuzzmote(later); });
  auto script = sim::ParseScript("1000 start --help\n1100 start -hide\n1200 start --version\n");
  desk.Schedule(std::get<std::vector<sim::ScriptAction>>(std::move(script)));
  try {
    RunBuzzmote(desk);
  } catch (const sim::TimeUp&) {
  }
  const std::vector<std::string>& lines = desk.TraceLines();
  EXPECT_EQ(Count(lines, "\"ev\":\"request\""), 0u);
  EXPECT_EQ(Count(lines, "\"ev\":\"show\""), 0u);
  EXPECT_EQ(Count(lines, "\"args\":\"--help\",\"code\":0,\"msgbox\":\"Usage: buzzmote"), 1u);
  EXPECT_EQ(Count(lines, "\"args\":\"-hide\",\"code\":2,\"msgbox\":\"unknown option -hide\\n"), 1u);
  EXPECT_EQ(Count(lines, "\"args\":\"--version\",\"code\":0,\"msgbox\":\"buzzmote "), 1u);
  EXPECT_EQ(desk.Flies().size(), 5u);
}

}  // namespace
}  // namespace buzzmote::main
