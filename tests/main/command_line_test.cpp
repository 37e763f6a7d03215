#include "core/main/command_line.h"

#include <gtest/gtest.h>

#include "tests/main/fake_os.h"

namespace buzzmote::main {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAsTheProgramAlwaysHas) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"", {}}, SplitCase{"   \t ", {}}, SplitCase{"prog", {"prog"}},
        SplitCase{"prog hide", {"prog", "hide"}},
        SplitCase{"  prog \t\r\n hide  ", {"prog", "hide"}},
        // Every code up to 32 separates, not only blanks and tabs.
        SplitCase{"prog\x01hide\x1fx", {"prog", "hide", "x"}},
        SplitCase{"\"C:\\Program Files\\Buzzmote.exe\" hide",
                  {"C:\\Program Files\\Buzzmote.exe", "hide"}},
        SplitCase{"prog \"hide\"", {"prog", "hide"}}, SplitCase{"prog hi\"d\"e", {"prog", "hide"}},
        SplitCase{"prog \"a b\"c d", {"prog", "a bc", "d"}},
        // An unclosed quote runs to the end of the line.
        SplitCase{"prog \"a b", {"prog", "a b"}}, SplitCase{"prog \"\" x", {"prog", "", "x"}},
        // Bytes above 127 belong to arguments (code page text, UTF-8).
        SplitCase{"prog \xe9\x9a\x90\xe8\x97\x8f", {"prog", "\xe9\x9a\x90\xe8\x97\x8f"}}));

struct HiddenCase {
  const char* line;
  bool hidden;
};

void PrintTo(const HiddenCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class StartedHiddenTest : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(StartedHiddenTest, OnlyTheExactWordInArgumentOneCounts) {
  fakes::FakeOs os;
  os.commandLine = GetParam().line;
  EXPECT_EQ(StartedHidden(os), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StartedHiddenTest,
    ::testing::Values(HiddenCase{"prog", false}, HiddenCase{"prog hide", true},
                      HiddenCase{"prog \"hide\"", true}, HiddenCase{"\"my prog.exe\" hide x", true},
                      HiddenCase{"prog Hide", false}, HiddenCase{"prog HIDE", false},
                      HiddenCase{"prog -hide", false}, HiddenCase{"prog hide.", false},
                      HiddenCase{"prog \"hide \"", false}, HiddenCase{"prog x hide", false},
                      HiddenCase{"hide", false}));

}  // namespace
}  // namespace buzzmote::main
