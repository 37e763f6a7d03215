// The Linux desktop's own parts that need no display: the command line it
// hands the program, the autostart entry, and the registry file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/x11/autostart.h"
#include "backends/x11/language.h"
#include "backends/x11/process.h"
#include "backends/x11/registry.h"
#include "core/main/command_line.h"
#include "core/main/face.h"

namespace buzzmote::x11 {
namespace {

using platform::RegType;
using platform::RegValue;

// Each case passes LC_ALL, LC_MESSAGES and LANG straight to LanguageOfLocale, so the process
// environment is never touched. The first variable that is set and non-empty decides, and the
// language part of its value becomes the code; C, POSIX and values not shaped like a locale give
// an empty code. Traced: {"", "C", "zh_CN.UTF-8"} skips the empty LC_ALL and stops at LC_MESSAGES
// "C", which gives "" and so English although LANG is Chinese; "/etc/zh" gives "" rather than
// "zh".
TEST(Locale, ChineseLocalesShowTheChineseTextsAndEveryOtherTheEnglish) {
  using main::Language;
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    const char* code;
    Language face;
  } cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", "zh", Language::Chinese},
      {nullptr, nullptr, "zh_TW.UTF-8", "zh", Language::Chinese},
      {nullptr, nullptr, "en_US.UTF-8", "en", Language::English},
      {nullptr, nullptr, "C", "", Language::English},
      {nullptr, nullptr, "POSIX", "", Language::English},
      {nullptr, nullptr, "C.UTF-8", "", Language::English},
      {nullptr, nullptr, "de_DE.UTF-8", "de", Language::English},
      {nullptr, nullptr, nullptr, "", Language::English},  // unset
      {"", "", "", "", Language::English},                 // set but empty: unset
      {nullptr, nullptr, "zh_CN.GB18030", "zh", Language::Chinese},
      {nullptr, nullptr, "zh_HK", "zh", Language::Chinese},
      {nullptr, nullptr, "zh", "zh", Language::Chinese},
      {nullptr, nullptr, "sr_RS@latin", "sr", Language::English},
      // LC_ALL overrides everything, LC_MESSAGES overrides LANG.
      {"en_GB.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", "en", Language::English},
      {"zh_CN.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "zh", Language::Chinese},
      {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "zh", Language::Chinese},
      {"", "C", "zh_CN.UTF-8", "", Language::English},
      {"", "", "zh_TW.UTF-8", "zh", Language::Chinese},
      {nullptr, nullptr, "/etc/zh", "", Language::English},
  };
  for (const Case& c : cases) {
    // A null pointer cannot be appended to a std::string, so unset variables are spelled "(unset)"
    // in the trace.
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "(unset)") + " " +
                 (c.lcMessages ? c.lcMessages : "(unset)") + " " + (c.lang ? c.lang : "(unset)"));
    const std::string code = LanguageOfLocale(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(code, c.code);
    // Both steps are checked in each case so a wrong code cannot hide behind a right face, as "de"
    // and "" both end as English.
    EXPECT_EQ(main::LanguageOf(code), c.face);
  }
}

// CommandLineFromArgs joins the arguments into one line, and main::SplitCommandLine must give back
// the same vector for any arguments without double quotes, blanks, tabs and newlines included. The
// empty argument keeps its slot, so "hide" stays argument 2 and is not read as argument 1.
TEST(CommandLine, TheProgramsSplittingGivesBackTheArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"/usr/bin/buzzmote"},
      {"/usr/bin/buzzmote", "hide"},
      {"/opt/my flies/buzzmote", "hide"},
      {"buzzmote", "", "hide"},  // an empty argument 1 is not "hide"
      {"buzzmote", "hide me", "x"},
      {"buzzmote", "tab\there", "new\nline"},
      {"buzzmote", "Hide", "-hide"},
  };
  for (const auto& args : cases) {
    // The joined line is traced, so a failure shows exactly what the splitter was fed.
    SCOPED_TRACE(CommandLineFromArgs(args));
    EXPECT_EQ(main::SplitCommandLine(CommandLineFromArgs(args)), args);
  }
}

TEST(CommandLine, QuotesInAnArgumentAreLeftOutAsTheSplittingWouldDropThem) {
  // Double quotes are not carried through the join, so the quoted word reads back as the plain
  // word.
  EXPECT_EQ(main::SplitCommandLine(CommandLineFromArgs({{"buzzmote", "\"hide\""}})),
            (std::vector<std::string>{"buzzmote", "hide"}));
}

TEST(CommandLine, EveryArgumentKeepsItsPlace) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> read;  // what the program's splitting gives back
  };
  // Traced: {"a\"b", "\" \""} reads back as "ab" and " ", and the blank stays inside the second
  // argument rather than splitting it. An argument made only of quotes reads back as an empty
  // string that still holds its place, not as nothing.
  const Case cases[] = {
      // A lone quote once vanished, and "hide" moved up into argument 1.
      {{"buzzmote", "\"", "hide"}, {"buzzmote", "", "hide"}},
      {{"buzzmote", "\"\"", "hide"}, {"buzzmote", "", "hide"}},
      {{"buzzmote", "\"\"\"", "x", "\""}, {"buzzmote", "", "x", ""}},
      {{"buzzmote", "a\"b", "\" \""}, {"buzzmote", "ab", " "}},
      {{"buzzmote", "\"hide\""}, {"buzzmote", "hide"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLineFromArgs(c.args));
    EXPECT_EQ(main::SplitCommandLine(CommandLineFromArgs(c.args)), c.read);
  }
}

TEST(CommandLine, AnyArgumentsComeBackInPlaceWithoutTheirQuotes) {
  // Arguments drawn from the characters that matter to the splitting.
  const std::string alphabet = "\"\" \t\x01\x7fhide\\\xe8\x9d\x87";
  // A fixed seed and a linear congruential step make every run draw the same 2000 argument lists,
  // so a failure repeats. next() returns bits 16 to 30 of the state, a value from 0 to 32767.
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> args{"/usr/bin/buzzmote"};
    // Zero to four arguments follow the program path, each zero to five characters long, so both
    // empty arguments and a bare program path are drawn.
    for (unsigned n = next() % 5; n; --n) {
      std::string arg;
      for (unsigned len = next() % 6; len; --len)
        arg += alphabet[next() % alphabet.size()];
      args.push_back(arg);
    }
    std::vector<std::string> expected;
    // Each argument is copied by value, so the quote removal builds the expected list without
    // touching args.
    for (std::string arg : args) {
      std::erase(arg, '"');
      expected.push_back(arg);
    }
    const std::string line = CommandLineFromArgs(args);
    // ASSERT stops at the first failing round, and the streamed line shows the input that broke
    // it.
    ASSERT_EQ(main::SplitCommandLine(line), expected) << line;
  }
}

// AutostartEntry turns a Run value into a desktop entry whose Exec line holds one quoted path.
// When the value is not a single path it returns "". For every entry that is written,
// ProgramFromEntry must read back the same program that ProgramFromRunCommand takes from the Run
// value.
TEST(Autostart, TheRunValueNamesTheProgramOnceInExec) {
  struct Case {
    const char* run;   // the Run value, as the settings store writes it
    const char* exec;  // as it stands in the file; empty: no entry
  };
  const Case cases[] = {
      {"/usr/bin/buzzmote", "\"/usr/bin/buzzmote\""},
      // A path with a blank comes quoted; the quotes are not part of the path.
      {"\"/opt/my apps/buzzmote\"", "\"/opt/my apps/buzzmote\""},
      {"\"/usr/bin/buzzmote\"", "\"/usr/bin/buzzmote\""},
      // Written without quotes, a path with a blank is still one path.
      {"/opt/my apps/buzzmote", "\"/opt/my apps/buzzmote\""},
      // Anything but one path has no place in an entry that names the program alone.
      {"\"/opt/my apps/buzzmote\" hide", ""},
      {"\"/opt/my apps/buzzmote", ""},
      {"\"\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    const std::string entry = AutostartEntry(c.run);
    // An empty expected Exec means no entry at all, so only the empty result is checked.
    if (!*c.exec) {
      EXPECT_EQ(entry, "");
      continue;
    }
    // The newlines on both sides make the match a whole Exec line, not a prefix of a longer one.
    EXPECT_NE(entry.find("\nExec=" + std::string(c.exec) + "\n"), std::string::npos) << entry;
    EXPECT_EQ(ProgramFromEntry(entry), ProgramFromRunCommand(c.run));
  }
}

// ExecArgument applies two layers. Inside the quotes a backslash goes before ", `, $ and \, then
// the whole value doubles every backslash, and % becomes %%. Traced: "back\slash" gets one escape,
// making two backslashes, and doubling makes four in the file. A tab becomes the two characters
// \t, and non-ASCII text passes unchanged.
TEST(Autostart, ExecQuotesThePathAsTheDesktopEntryFormatWants) {
  struct Case {
    const char* program;
    const char* exec;  // as it stands in the file
  };
  const Case cases[] = {
      {"/usr/bin/buzzmote", "\"/usr/bin/buzzmote\""},
      {"/opt/my flies/buzzmote", "\"/opt/my flies/buzzmote\""},
      {"/opt/100%/buzzmote", "\"/opt/100%%/buzzmote\""},
      {"/opt/$HOME/`x`/buzzmote", "\"/opt/\\\\$HOME/\\\\`x\\\\`/buzzmote\""},
      {"/opt/a\"b/buzzmote", "\"/opt/a\\\\\"b/buzzmote\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      {"/opt/tab\there", "\"/opt/tab\\there\""},
      {"/opt/line\nbreak", "\"/opt/line\\nbreak\""},
      {"/opt/ünïcödé/蝇", "\"/opt/ünïcödé/蝇\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(ExecArgument(c.program), c.exec);
    const std::string entry = AutostartEntry(c.program);
    EXPECT_NE(entry.find("\nExec=" + std::string(c.exec) + "\n"), std::string::npos) << entry;
    // rfind starting at 0 can only match at position 0, so this checks that the entry begins with
    // these three header lines.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\nName=Buzzmote\n", 0), 0u);
    // Reading the entry back must undo both escape layers to the exact original path.
    EXPECT_EQ(ProgramFromEntry(entry), std::string(c.program));
  }
}

TEST(Autostart, APathTheFormatCannotCarryGivesNoEntry) {
  // An empty path and each path carrying the escaped bytes listed must give no entry at all, not a
  // partial one.
  for (const char* program :
       {"", "/opt/\x01/buzzmote", "/opt/\xff\xfe/buzzmote", "/opt/\xc0\xaf/buzzmote"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(AutostartEntry(program), "");
  }
}

// Where the settings live, by the environment. A relative or empty HOME
// would put them wherever the program was started: the account's home
// stands in.
TEST(ConfigHome, FollowsOnlyAbsolutePaths) {
  // The fallback cases expect the passwd home, so an account without an absolute one has nothing
  // to compare against and the test is skipped.
  const passwd* pw = getpwuid(getuid());
  if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/') GTEST_SKIP() << "this account has no home";
  const std::string account = std::string(pw->pw_dir) + "/.config";
  // Traced from the cases: XDG_CONFIG_HOME is used only when absolute, "config" falls through to
  // HOME plus /.config, and a relative, empty or unset HOME falls through to the passwd home plus
  // /.config.
  struct Case {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {"/srv/config", "/home/u", "/srv/config"},
      {nullptr, "/home/u", "/home/u/.config"},
      {"config", "/home/u", "/home/u/.config"},
      {nullptr, "relative/home", account},
      {nullptr, "", account},
      {nullptr, nullptr, account},
  };
  // The pointers getenv returns may be invalidated by the setenv calls below, so the values are
  // copied into strings now. The pointers serve only to tell whether each variable was set.
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string xdgBefore = savedXdg ? savedXdg : "", homeBefore = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    // An empty optional shows as "(none)", which no case expects, so returning nothing fails every
    // case.
    EXPECT_EQ(ConfigHome().value_or("(none)"), c.expected);
  }
  // Restoring the environment keeps later tests in this process from seeing the last case's
  // values.
  savedXdg ? setenv("XDG_CONFIG_HOME", xdgBefore.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", homeBefore.c_str(), 1) : unsetenv("HOME");
}

// A configuration folder of its own for each case.
class Registry : public testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. The directory
  // it makes is the fresh home for one test.
  void SetUp() override {
    char pattern[] = "/tmp/buzzmote-reg-XXXXXX";
    home_ = mkdtemp(pattern);
  }
  // The whole temporary tree is removed, including the autostart folder and any .broken or
  // blocking files a test left there.
  void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }
  // Reads the file byte for byte. A missing file gives an empty string, since nothing is streamed
  // from a stream that failed to open.
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Holds the four bytes of v in host order, the layout that Query's data is compared against.
  static RegValue Dword(std::uint32_t v) {
    return {RegType::Dword, std::string(reinterpret_cast<const char*>(&v), 4)};
  }
  std::string home_;
};

// The inner scope destroys the first UserRegistry before a second one loads the same folder, so
// the checks at the end see only what reached the file. Flush writes "Flies" as dword:0000000c,
// which is 12 in eight hex digits. The later Set of "Startup" has no Flush call of its own, yet a
// fresh start still reads 1. Key and value names match in any case, and the file keeps the first
// spelling, "StartUp".
TEST_F(Registry, EveryWriteReachesTheFileAndANewStartReadsItBack) {
  {
    UserRegistry reg(home_);
    const auto key = reg.CreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
    ASSERT_TRUE(reg.Set(key, "Flies", Dword(12)));
    ASSERT_TRUE(reg.Set(key, "StartUp", Dword(0)));
    ASSERT_TRUE(reg.Flush(key));
    EXPECT_NE(Read(home_ + "/BuzzmotePro/registry.reg").find("\"Flies\"=dword:0000000c"),
              std::string::npos);
    // Names are one without regard to case, keeping their first spelling.
    ASSERT_TRUE(reg.Set(key, "Startup", Dword(1)));
  }
  UserRegistry again(home_);
  const auto key = again.CreateKey("SOFTWARE\\buzzmotepro", platform::RegAccess::Write);
  EXPECT_EQ(again.Query(key, "flies").value().data, Dword(12).data);
  EXPECT_EQ(again.Query(key, "STARTUP").value().data, Dword(1).data);
  EXPECT_EQ(Read(home_ + "/BuzzmotePro/registry.reg").find("\"Startup\""), std::string::npos);
}

// Set may succeed in memory, but Flush must fail when the folder path is a plain file. It must
// then leave a LastError text, have Query return the last saved 7, and leave the old file byte for
// byte.
TEST_F(Registry, AFailedWriteSaysSoAndLosesNothing) {
  UserRegistry reg(home_);
  const auto key = reg.CreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
  ASSERT_TRUE(reg.Set(key, "Flies", Dword(7)));
  ASSERT_TRUE(reg.Flush(key));
  const std::string before = Read(home_ + "/BuzzmotePro/registry.reg");
  // The folder cannot take the new file: its name is taken by a file.
  ASSERT_EQ(std::rename((home_ + "/BuzzmotePro").c_str(), (home_ + "/moved").c_str()), 0);
  { std::ofstream blocker(home_ + "/BuzzmotePro"); }
  EXPECT_TRUE(reg.Set(key, "Flies", Dword(8)));
  EXPECT_FALSE(reg.Flush(key));
  EXPECT_FALSE(reg.LastError().empty());
  EXPECT_EQ(reg.Query(key, "Flies").value().data, Dword(7).data);
  EXPECT_EQ(Read(home_ + "/moved/registry.reg"), before);
  // No temporary file left behind either.
  EXPECT_EQ(std::system(("test $(ls -A '" + home_ + "/moved' | wc -l) -eq 1").c_str()), 0);
}

// A file that cannot be parsed reads as having no values, and it is kept as registry.reg.broken as
// soon as the registry loads, before any write. The next Flush writes a fresh registry.reg while
// the .broken file keeps the old bytes.
TEST_F(Registry, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
  ASSERT_EQ(mkdir((home_ + "/BuzzmotePro").c_str(), 0700), 0);
  const std::string garbage = "not a registry file\n";
  { std::ofstream(home_ + "/BuzzmotePro/registry.reg") << garbage; }
  UserRegistry reg(home_);
  const auto key = reg.CreateKey("Software\\BuzzmotePro", platform::RegAccess::Write);
  EXPECT_FALSE(reg.Query(key, "Flies").has_value());
  EXPECT_EQ(Read(home_ + "/BuzzmotePro/registry.reg.broken"), garbage);
  ASSERT_TRUE(reg.Set(key, "Flies", Dword(3)));
  ASSERT_TRUE(reg.Flush(key));
  EXPECT_EQ(Read(home_ + "/BuzzmotePro/registry.reg.broken"), garbage);
  EXPECT_NE(Read(home_ + "/BuzzmotePro/registry.reg").find("\"Flies\"=dword:00000003"),
            std::string::npos);
}

// Setting a value under the Run key writes the autostart desktop file at once, with no Flush. Its
// Exec line keeps the path quoted once, not twice.
TEST_F(Registry, AQuotedRunValueGivesAnEntryThatLaunchersAccept) {
  UserRegistry reg(home_);
  const auto run = reg.CreateKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                 platform::RegAccess::Write);
  ASSERT_TRUE(reg.Set(run, "BuzzmotePro", RegValue{RegType::Sz, "\"/opt/my apps/buzzmote\"\0"}));
  const std::string entry = Read(home_ + "/autostart/BuzzmotePro.desktop");
  EXPECT_NE(entry.find("\nExec=\"/opt/my apps/buzzmote\"\n"), std::string::npos) << entry;
  // The external validator runs only where it is installed; elsewhere the Exec check above stands
  // alone.
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    const std::string validate =
        "desktop-file-validate '" + home_ + "/autostart/BuzzmotePro.desktop'";
    EXPECT_EQ(std::system(validate.c_str()), 0);
  }
}

// The Run value is stored only as the desktop file. Query rebuilds it from there with its trailing
// NUL, whatever the case of the name, and Delete removes the file.
TEST_F(Registry, TheRunValueIsTheAutostartEntry) {
  UserRegistry reg(home_);
  const auto run = reg.CreateKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                 platform::RegAccess::Write);
  const std::string program = "/opt/my flies/buzzmote";
  ASSERT_TRUE(reg.Set(run, "BuzzmotePro", RegValue{RegType::Sz, program + '\0'}));
  const std::string entry = Read(home_ + "/autostart/BuzzmotePro.desktop");
  EXPECT_NE(entry.find("\nExec=\"/opt/my flies/buzzmote\"\n"), std::string::npos) << entry;
  EXPECT_EQ(reg.Query(run, "buzzmotepro").value().data, program + '\0');
  // Not in the registry file: the entry is the one place it lives.
  EXPECT_EQ(Read(home_ + "/BuzzmotePro/registry.reg").find("BuzzmotePro\"="), std::string::npos);
  reg.Delete(run, "BuzzmotePro");
  // access returns nonzero when the file does not exist, so this checks that Delete removed it.
  EXPECT_NE(access((home_ + "/autostart/BuzzmotePro.desktop").c_str(), F_OK), 0);
  EXPECT_FALSE(reg.Query(run, "BuzzmotePro").has_value());
  reg.Delete(run, "BuzzmotePro");  // deleting what is not there is harmless
}

}  // namespace
}  // namespace buzzmote::x11
