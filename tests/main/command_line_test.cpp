#include "core/main/command_line.h"
#include "core/main/launch_command.h"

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

using platform::SessionCommand;

struct LaunchCase {
  const char* line;
  std::variant<LaunchCommand, std::string> expected;
};

void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class LaunchCommandTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchCommandTest, ReadsTheLaunchersWordsAndNothingElse) {
  EXPECT_EQ(ParseLaunchCommand(GetParam().line), GetParam().expected);
}

constexpr LaunchCommand kPlain{{SessionCommand::ShowSettings, 0}, true, false};
constexpr LaunchCommand kSettings{{SessionCommand::ShowSettings, 0}, true, true};
constexpr LaunchCommand kClear{{SessionCommand::ClearFlies, 0}, false, false};
constexpr LaunchCommand kExit{{SessionCommand::Exit, 0}, false, false};
constexpr LaunchCommand Add(std::uint32_t n) {
  return {{SessionCommand::AddFlies, n}, false, false};
}
const std::string kAddError = "--add takes a number of flies from 1 to 99";

INSTANTIATE_TEST_SUITE_P(
    Lines, LaunchCommandTest,
    ::testing::Values(LaunchCase{"prog", kPlain}, LaunchCase{"prog hide", kPlain},
                      LaunchCase{"prog hide --exit", kPlain},
                      // Only argument 1 names the command, exactly as written.
                      LaunchCase{"prog x --settings", kPlain},
                      LaunchCase{"prog --Settings", kPlain}, LaunchCase{"prog -settings", kPlain},
                      LaunchCase{"prog --settings", kSettings},
                      LaunchCase{"prog \"--settings\" hide", kSettings},
                      LaunchCase{"prog --clear", kClear}, LaunchCase{"prog --exit", kExit},
                      LaunchCase{"prog --add 1", Add(1)}, LaunchCase{"prog --add 5", Add(5)},
                      LaunchCase{"prog --add 99 x", Add(99)},
                      LaunchCase{"prog --add 0", kAddError + ", not 0."},
                      LaunchCase{"prog --add 100", kAddError + ", not 100."},
                      LaunchCase{"prog --add -5", kAddError + ", not -5."},
                      LaunchCase{"prog --add 4294967301", kAddError + ", not 4294967301."},
                      LaunchCase{"prog --add 5x", kAddError + ", not 5x."},
                      LaunchCase{"prog --add \"\"", kAddError + "."},
                      LaunchCase{"prog --add 123456789012345678901234567890",
                                 kAddError + ", not 123456789012345678901234."},
                      LaunchCase{"prog --add", kAddError + "."}));

}  // namespace
}  // namespace buzzmote::main
