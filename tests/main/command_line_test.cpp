/*
 * Checks three readers of the command line against tables of lines. SplitCommandLine turns raw
 * text into words, StartedHidden reads the line a fake OS carries and looks for the hide word, and
 * ParseLaunchCommand turns a line into a LaunchCommand, an Answer or a Refusal. Each table is a
 * parameterized suite, and its PrintTo prints only the line, so a failing case is named by its
 * text. The constants and helpers after the hidden cases build the exact results the parser must
 * equal.
 */
#include "core/main/command_line.h"
#include "core/main/launch_command.h"

#include <gtest/gtest.h>

#include "tests/main/fake_os.h"

namespace buzzmote::main {
namespace {

// One line and the words it must split into, in order; an empty vector means the line holds no
// words at all, as with a line of blanks.
struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

// GoogleTest calls this overload to name a failing parameter; printing only the line keeps the
// expected words out of the name.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

// Whole vectors are compared, so a missing word, an extra word or a lost empty quoted word all
// fail.
TEST_P(SplitCommandLineTest, SplitsAsTheProgramAlwaysHas) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().args);
}

// Quotes only switch quoting on and off inside a word, so they vanish and the pieces join: hi"d"e
// becomes hide, and "a b"c becomes the one word a bc.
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

// hidden is what StartedHidden must report for the line.
struct HiddenCase {
  const char* line;
  bool hidden;
};

void PrintTo(const HiddenCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class StartedHiddenTest : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(StartedHiddenTest, OnlyTheExactWordInArgumentOneCounts) {
  // StartedHidden takes the OS object, not a string, so the line goes in through the fake.
  fakes::FakeOs os;
  os.commandLine = GetParam().line;
  EXPECT_EQ(StartedHidden(os), GetParam().hidden);
}

// The word must be exactly hide, case and all, once quotes are removed, and it must be the first
// word after the program name once --verbose is set aside; a line that is only hide has hide as
// the program name, so it is false.
INSTANTIATE_TEST_SUITE_P(
    Lines, StartedHiddenTest,
    ::testing::Values(
        HiddenCase{"prog", false}, HiddenCase{"prog hide", true}, HiddenCase{"prog \"hide\"", true},
        HiddenCase{"\"my prog.exe\" hide x", true}, HiddenCase{"prog Hide", false},
        HiddenCase{"prog HIDE", false}, HiddenCase{"prog -hide", false},
        HiddenCase{"prog hide.", false}, HiddenCase{"prog \"hide \"", false},
        HiddenCase{"prog x hide", false}, HiddenCase{"hide", false},
        // --verbose may stand anywhere: it moves no other word.
        HiddenCase{"prog --verbose hide", true}, HiddenCase{"prog hide --verbose", true},
        HiddenCase{"prog \"--verbose\" hide", true}, HiddenCase{"prog --verbose x hide", false},
        HiddenCase{"prog --Verbose hide", false}));

using platform::SessionCommand;

// expected is built from whichever of a LaunchCommand, an Answer or a Refusal the parser must
// return for the line.
struct LaunchCase {
  const char* line;
  ParsedLaunch expected;
};

void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line));
}

class LaunchCommandTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchCommandTest, ReadsTheLaunchersWordsAndRefusesUnknownOptions) {
  EXPECT_EQ(ParseLaunchCommand(GetParam().line), GetParam().expected);
}

// The two flags after the session command are positional; kPlain and kSettings both carry
// ShowSettings with 0 and differ only in the last flag, so a plain start and --settings stay
// apart.
constexpr LaunchCommand kPlain{{SessionCommand::ShowSettings, 0}, true, false};
constexpr LaunchCommand kSettings{{SessionCommand::ShowSettings, 0}, true, true};
constexpr LaunchCommand kClear{{SessionCommand::ClearFlies, 0}, false, false};
constexpr LaunchCommand kExit{{SessionCommand::Exit, 0}, false, false};
// The fly count travels as the session command's second member; both flags stay false, as for
// --clear and --exit.
constexpr LaunchCommand Add(std::uint32_t n) {
  return {{SessionCommand::AddFlies, n}, false, false};
}
// Takes the command by value and sets only verbose, so each expectation reads as the same command
// with --verbose somewhere on the line.
constexpr LaunchCommand Verbose(LaunchCommand launch) {
  launch.verbose = true;
  return launch;
}
// Common start of every --add refusal: the parser adds ", not X." when a non-empty word follows
// --add, and only "." when nothing or an empty word does.
const std::string kAddError = "--add takes a number of flies from 1 to 99";
// A bad --add number ends with status 1 and a false third field, where Unknown has status 2 and
// true.
Refusal AddRefused(const std::string& text) {
  return Refusal{text, 1, false};
}
Refusal Unknown(const std::string& word) {
  return Refusal{"unknown option " + word, 2, true};
}

// A refused number is echoed cut to 24 characters: the 30-digit word comes back as its first 24
// digits, and 4294967301, which is 2^32 + 5, is refused whole rather than wrapping to 5.
INSTANTIATE_TEST_SUITE_P(
    Lines, LaunchCommandTest,
    ::testing::Values(
        LaunchCase{"prog", kPlain}, LaunchCase{"prog hide", kPlain},
        LaunchCase{"prog hide --exit", kPlain},
        // Only argument 1 names the command, exactly as written.
        LaunchCase{"prog x --settings", kPlain}, LaunchCase{"prog --settings", kSettings},
        LaunchCase{"prog \"--settings\" hide", kSettings}, LaunchCase{"prog --clear", kClear},
        LaunchCase{"prog --exit", kExit}, LaunchCase{"prog --add 1", Add(1)},
        LaunchCase{"prog --add 5", Add(5)}, LaunchCase{"prog --add 99 x", Add(99)},
        LaunchCase{"prog --add 0", AddRefused(kAddError + ", not 0.")},
        LaunchCase{"prog --add 100", AddRefused(kAddError + ", not 100.")},
        LaunchCase{"prog --add -5", AddRefused(kAddError + ", not -5.")},
        LaunchCase{"prog --add 4294967301", AddRefused(kAddError + ", not 4294967301.")},
        LaunchCase{"prog --add 5x", AddRefused(kAddError + ", not 5x.")},
        LaunchCase{"prog --add \"\"", AddRefused(kAddError + ".")},
        LaunchCase{"prog --add 123456789012345678901234567890",
                   AddRefused(kAddError + ", not 123456789012345678901234.")},
        LaunchCase{"prog --add", AddRefused(kAddError + ".")}));

// Words starting with "-" that are none of the program's options used to
// start it as a plain start would; they are refused now, before anything
// starts. --help, -h and --version answer wherever they stand.
INSTANTIATE_TEST_SUITE_P(
    Options, LaunchCommandTest,
    ::testing::Values(
        LaunchCase{"prog --help", Answer::Usage}, LaunchCase{"prog -h", Answer::Usage},
        LaunchCase{"prog --version", Answer::Version},
        LaunchCase{"prog hide --help", Answer::Usage}, LaunchCase{"prog --add 5 -h", Answer::Usage},
        LaunchCase{"prog --add x --version", Answer::Version},
        LaunchCase{"prog --verbose --help", Answer::Usage},
        LaunchCase{"prog --help --bogus", Answer::Usage},
        LaunchCase{"prog --bogus --help", Unknown("--bogus")},
        LaunchCase{"prog --bogus", Unknown("--bogus")}, LaunchCase{"prog -hide", Unknown("-hide")},
        LaunchCase{"prog --Settings", Unknown("--Settings")},
        LaunchCase{"prog -settings", Unknown("-settings")},
        LaunchCase{"prog --HELP", Unknown("--HELP")}, LaunchCase{"prog -", Unknown("-")},
        LaunchCase{"prog hide -x", Unknown("-x")},
        LaunchCase{"prog --add 5 --bogus", Unknown("--bogus")},
        LaunchCase{"prog \"-a b\"", Unknown("-a b")},
        LaunchCase{"prog --add=5", Unknown("--add=5")},
        LaunchCase{"prog --0123456789012345678901234567890", Unknown("--0123456789012345678901")},
        // --add's number is --add's to refuse.
        LaunchCase{"prog --add -1", AddRefused(kAddError + ", not -1.")},
        // Not options: "hide" in any spelling, an empty word.
        LaunchCase{"prog Hide", kPlain}, LaunchCase{"prog \"\" -", Unknown("-")},
        LaunchCase{"prog \"\"", kPlain}));

// --verbose may stand before or after the command and may repeat; it is set aside before --add
// looks for its number, so --add --verbose is refused as having no number, with no ", not" part.
INSTANTIATE_TEST_SUITE_P(
    Verbose, LaunchCommandTest,
    ::testing::Values(LaunchCase{"prog --verbose", Verbose(kPlain)},
                      LaunchCase{"prog --verbose hide", Verbose(kPlain)},
                      LaunchCase{"prog --verbose --add 5", Verbose(Add(5))},
                      LaunchCase{"prog --add 5 --verbose", Verbose(Add(5))},
                      LaunchCase{"prog --settings --verbose", Verbose(kSettings)},
                      LaunchCase{"prog --verbose --verbose --exit", Verbose(kExit)},
                      LaunchCase{"prog --add --verbose", AddRefused(kAddError + ".")},
                      LaunchCase{"prog --VERBOSE", Unknown("--VERBOSE")}));

}  // namespace
}  // namespace buzzmote::main
