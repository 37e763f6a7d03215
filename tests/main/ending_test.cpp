// The ways the program ends, on the simulated desktop: once a close comes
// from outside (message 1127, a window-close request, a log-off) the program
// is ending, and nothing may hold it: no box waits for an answer, the save is
// tried once, and further requests change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends/sim/desktop.h"
#include "core/Buzzmote/buzzmote.h"

namespace buzzmote::main {
namespace {

constexpr char kSettingsKey[] = "HKEY_CURRENT_USER\\Software\\BuzzmotePro";

struct Outcome {
  std::optional<int> code;  // none: still running when the time was up
  std::int64_t endedAt = 0;
};

Outcome RunScript(sim::Desktop& desk, std::string_view script) {
  auto parsed = sim::ParseScript(script);
  if (auto* error = std::get_if<sim::ScriptError>(&parsed)) {
    ADD_FAILURE() << "script line " << error->line << ": " << error->message;
    return {};
  }
  desk.Schedule(std::get<std::vector<sim::ScriptAction>>(std::move(parsed)));
  Outcome run;
  try {
    run.code = RunBuzzmote(desk);
  } catch (const sim::TimeUp&) {
  }
  run.endedAt = desk.Now();
  return run;
}

void StoreDword(sim::Desktop& desk, const char* name, std::uint32_t value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i)
    data[i] = static_cast<char>(value >> (8 * i));
  desk.Registry().Create(kSettingsKey).Set(name, {platform::RegType::Dword, data});
}

std::size_t Count(const std::vector<std::string>& lines, std::string_view what) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != l.npos; }));
}

// How another program asks this one to end, three times over.
struct Request {
  const char* name;
  const char* script;  // three requests, from 100 ms on
};

void PrintTo(const Request& r, std::ostream* os) {
  *os << r.name;
}

constexpr Request kRequests[] = {
    {"Message1127", "100 post 1127\n150 post 1127\n200 post 1127\n"},
    {"WindowClose", "100 close\n150 close\n200 close\n"},
    {"LogOff", "100 endsession\n150 endsession\n200 endsession\n"},
};

class AnEnding : public testing::TestWithParam<Request> {};

// A stored value that cannot be read opens a box at start-up; nobody is
// there to answer it (it would stay open for a minute). The close ends the
// program at once, and the settings still being loaded are not written.
TEST_P(AnEnding, ClosesTheStartUpBoxAndWritesNothing) {
  sim::DesktopOptions options;
  options.msgboxMs = 60'000;
  options.endMs = 120'000;
  sim::Desktop desk(options);
  desk.KeepTrace();
  desk.Registry()
      .Create(kSettingsKey)
      .Set("Flies", {platform::RegType::Sz, std::string("on\0", 3)});
  StoreDword(desk, "OnTop", 0);
  const regfile::Hive before = desk.Registry();

  const Outcome run = RunScript(desk, GetParam().script);

  EXPECT_EQ(run.code, 0);
  EXPECT_LT(run.endedAt, 1000) << "the box held the ending";
  ASSERT_EQ(desk.MessageBoxes().size(), 1u);
  EXPECT_EQ(desk.MessageBoxes()[0].text, "Invalid data type for 'Flies'");
  EXPECT_TRUE(desk.Registry() == before);
  EXPECT_TRUE(desk.Flies().empty());
}

// A save that the store refuses is tried once and told on the failure
// report instead of a box; the program ends all the same, however often it
// is asked.
TEST_P(AnEnding, TriesARefusedSaveOnceAndTellsItWithoutABox) {
  sim::DesktopOptions options;
  options.msgboxMs = 60'000;
  options.endMs = 120'000;
  sim::Desktop desk(options);
  desk.KeepTrace();
  desk.SetFault(sim::Fault::RegistryWrite, true);

  const Outcome run = RunScript(desk, GetParam().script);

  EXPECT_EQ(run.code, 0);
  EXPECT_LT(run.endedAt, 1000);
  EXPECT_TRUE(desk.MessageBoxes().empty());
  EXPECT_EQ(desk.ReportedFailures(),
            std::vector<std::string>{"Failed to set data for 'FlyAway': Access is denied."});
  EXPECT_EQ(Count(desk.TraceLines(), "\"ev\":\"tray\",\"action\":\"delete\""), 1u);
}

INSTANTIATE_TEST_SUITE_P(Requests, AnEnding, testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// The user chose Exit and is there: a refused save keeps its box, and the
// program runs on. A close from outside while that box is open ends it.
TEST(TheExitItem, KeepsItsBoxUntilACloseFromOutsideEndsTheProgram) {
  sim::DesktopOptions options;
  options.msgboxMs = 60'000;
  options.endMs = 120'000;
  sim::Desktop desk(options);
  desk.KeepTrace();
  desk.SetFault(sim::Fault::RegistryWrite, true);

  const Outcome run = RunScript(desk, "100 menu pmiExit\n5000 post 1127\n5100 post 1127\n");

  EXPECT_EQ(run.code, 0);
  EXPECT_LT(run.endedAt, 6000);
  ASSERT_EQ(desk.MessageBoxes().size(), 1u) << "the close stacked a box";
  EXPECT_EQ(desk.MessageBoxes()[0].text, "Failed to set data for 'FlyAway': Access is denied.");
  EXPECT_EQ(desk.ReportedFailures().size(), 1u);
  EXPECT_FALSE(desk.Tray().has_value()) << "the icon came back on the way out";
}

// A log-off that another program cancels: the settings are saved at the
// question, and the program runs on whole, its icon back.
TEST(ACancelledLogOff, LeavesTheProgramWholeWithItsIcon) {
  struct Case {
    const char* args;
    bool icon;
  } cases[] = {{"", true}, {"hide", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    sim::DesktopOptions options;
    options.args = c.args;
    options.endMs = 5000;
    sim::Desktop desk(options);
    StoreDword(desk, "Flies", 2);

    const Outcome run = RunScript(desk, "1000 endsession cancel\n2000 post 1127\n");

    EXPECT_EQ(run.code, 0) << "ended by the cancelled log-off, or held after it";
    EXPECT_EQ(run.endedAt, 2000);
    EXPECT_TRUE(desk.ReportedFailures().empty());
    EXPECT_TRUE(desk.MessageBoxes().empty());
    ASSERT_NE(desk.Registry().Find(kSettingsKey), nullptr);
    EXPECT_NE(desk.Registry().Find(kSettingsKey)->Find("Startup"), nullptr);
  }
  // Between the two: the icon is back after the cancel.
  sim::DesktopOptions options;
  options.endMs = 1500;
  sim::Desktop desk(options);
  RunScript(desk, "1000 endsession cancel\n");
  EXPECT_TRUE(desk.Tray().has_value());
  EXPECT_EQ(desk.Flies().size(), 5u);
}

// At log-off nobody can answer a box: a refused save is kept for the next
// start, which tells it in one box with the system's reason.
TEST(AFailedSaveAtLogOff, IsToldAtTheNextStart) {
  std::string kept;
  {
    sim::DesktopOptions options;
    options.endMs = 5000;
    sim::Desktop desk(options);
    desk.SetFault(sim::Fault::RegistryWrite, true);
    const Outcome run = RunScript(desk, "500 endsession\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(desk.MessageBoxes().empty());
    ASSERT_EQ(desk.ReportedFailures().size(), 1u);
    kept = desk.ReportedFailures()[0];
  }
  sim::DesktopOptions options;
  options.endMs = 2000;
  options.earlierFailure = kept;
  sim::Desktop desk(options);
  RunScript(desk, "");
  ASSERT_EQ(desk.MessageBoxes().size(), 1u);
  EXPECT_EQ(desk.MessageBoxes()[0].text, "Failed to set data for 'FlyAway': Access is denied.");
  EXPECT_EQ(desk.MessageBoxes()[0].caption, "Buzzmote");
  EXPECT_EQ(desk.Flies().size(), 5u);
}

// The menu's commands are the program's own: the numbers they travel under,
// posted by another process, do nothing.
TEST(MessagesFromOutside, OnlyTheCloseRequestActs) {
  sim::DesktopOptions options;
  options.endMs = 3000;
  sim::Desktop desk(options);
  StoreDword(desk, "Flies", 1);
  std::string script;
  for (unsigned msg = 0x8000; msg < 0x8000 + 12; ++msg)
    script += "500 post " + std::to_string(msg) + "\n";
  const Outcome run = RunScript(desk, script);
  EXPECT_FALSE(run.code.has_value()) << "ended on another program's word";
  EXPECT_EQ(desk.Flies().size(), 1u);
  EXPECT_FALSE(desk.MainFormWindow()->visible);
  EXPECT_TRUE(desk.OpenedUrls().empty());
}

// Flies fail in spells: each of 99 flies meets the same refusal on its own
// tick. One box tells the spell, whether the user answers it at once or lets
// it stand while the flies go on failing; the same request granted again
// ends the spell, and the next spell gets a box of its own.
struct Spell {
  const char* name;
  sim::Fault fault;
  const char* text;
  std::int64_t msgboxMs;  // how long each box stays open
};

void PrintTo(const Spell& s, std::ostream* os) {
  *os << s.name;
}

std::vector<sim::MessageBoxShown> RunWith99Flies(std::int64_t msgboxMs, std::string_view script) {
  sim::DesktopOptions options;
  options.msgboxMs = msgboxMs;
  options.endMs = 12'000;
  sim::Desktop desk(options);
  StoreDword(desk, "Flies", 99);
  RunScript(desk, script);
  return desk.MessageBoxes();
}

class AFailureSpell : public testing::TestWithParam<Spell> {};

TEST_P(AFailureSpell, GetsOneBoxForTheWholeProgram) {
  const Spell& c = GetParam();
  const std::string fault(sim::FaultName(c.fault));
  // A short first spell: a fly that found no timer stays where it is, and
  // the second spell needs flies still running.
  const auto boxes = RunWith99Flies(c.msgboxMs, "1000 fault " + fault + " on\n1500 fault " + fault +
                                                    " off\n8000 fault " + fault +
                                                    " on\n9000 fault " + fault + " off\n");
  std::vector<std::int64_t> times;
  for (const sim::MessageBoxShown& box : boxes) {
    EXPECT_EQ(box.text, c.text);
    times.push_back(box.t);
  }
  ASSERT_EQ(times.size(), 2u);
  EXPECT_LT(times[0], 1500);
  EXPECT_GE(times[1], 8000);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AFailureSpell,
    testing::Values(
        Spell{"RefusedUpdate", sim::Fault::LayeredUpdate, "No!!!!!", 2000},
        Spell{"RefusedStyle", sim::Fault::LayeredStyle, "Access is denied", 2000},
        Spell{"NoTimerLeft", sim::Fault::Timers, "Not enough timers available.", 2000},
        Spell{"RefusedUpdateAnsweredAtOnce", sim::Fault::LayeredUpdate, "No!!!!!", 0},
        Spell{"RefusedStyleAnsweredAtOnce", sim::Fault::LayeredStyle, "Access is denied", 0},
        Spell{"NoTimerLeftAnsweredAtOnce", sim::Fault::Timers, "Not enough timers available.", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each kind keeps its own spell: the flies that crawl on running timers draw
// in full while those that plan find no timer, and the one does not end the
// other's spell; two kinds at once get a box each.
TEST(FailureSpells, OfTwoKindsAtOnceGetABoxEach) {
  const auto boxes = RunWith99Flies(
      0,
      "1000 fault timers on\n1000 fault layered-update on\n3000 fault layered-update off\n"
      "6000 fault timers off\n");
  std::vector<std::string> texts;
  for (const sim::MessageBoxShown& box : boxes)
    texts.push_back(box.text);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"No!!!!!", "Not enough timers available."}));
}

// Flies added while no timer is left each plan their first run as they
// show, and each finds none: the user is told once.
TEST(FailureSpells, NoTimerForFliesAddedIsToldOnce) {
  const auto boxes = RunWith99Flies(
      0, "1000 fault timers on\n1000 menu Add5flies1\n1100 menu Add5flies1\n1200 menu pmiAdd\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough timers available.");
}

}  // namespace
}  // namespace buzzmote::main
