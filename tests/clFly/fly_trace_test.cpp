// What a fly writes into the trace: enough to check a run tick by tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/component/timer.h"
#include "tests/clFly/fly_world.h"

namespace buzzmote::clFly {
namespace {

using testing::Field;
using testing::FlyWorld;

// The keys of a flat JSON line, in order.
std::vector<std::string> Keys(const std::string& line) {
  // Walks the line keeping track of whether it is inside a quoted string; a backslash copies the
  // next character as is, so an escaped quote does not end the string. A string counts as a key
  // only when a colon follows its closing quote: {"t":5,"ev":"tick"} gives t and ev, but not tick.
  std::vector<std::string> keys;
  bool inString = false;
  std::string current;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (c == '\\') {
        current += line[++i];
      } else if (c == '"') {
        inString = false;
        if (i + 1 < line.size() && line[i + 1] == ':') keys.push_back(current);
      } else {
        current += c;
      }
    } else if (c == '"') {
      inString = true;
      current.clear();
    }
  }
  return keys;
}

struct EventCase {
  const char* ev;
  std::vector<std::string> keys;
};

TEST(FlyTrace, EachEventCarriesItsFieldsInOrder) {
  const EventCase cases[] = {
      {"fly", {"t", "ev", "fly", "x", "y"}},
      {"plan", {"t", "ev", "fly", "new", "base", "steps", "heading", "groom", "pause"}},
      {"tick",
       {"t", "ev", "fly", "mode", "x", "y", "wx", "wy", "sprite", "frame", "heading", "steps",
        "groom", "enter", "away", "wobble", "interval", "enabled"}},
      {"draw", {"t", "ev", "fly", "sprite", "wx", "wy"}},
      {"flee", {"t", "ev", "fly", "away"}},
  };
  // Runs long enough for plans, ticks and draws to happen, then touches the fly and lets 100 ms
  // pass so that flee ticks follow; each event kind below must appear at least once.
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  world.desk.RunFor(8000);
  ASSERT_TRUE(world.desk.Perform("touch 1"));
  world.desk.RunFor(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ev);
    const auto lines = world.Events(c.ev);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
      ASSERT_EQ(Keys(line), c.keys) << line;
      // Every line, of whatever kind, must name this fly's window.
      EXPECT_EQ(Field(line, "fly"), fly->Window->Name());
    }
  }
}

// The last tick line tells the fly's state as it is after the tick.
TEST(FlyTrace, ATickLineIsTheFlyAfterTheTick) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  int checked = 0;
  // Advancing one millisecond at a time, with a fresh mark before each step, leaves at most one
  // tick line per step. That line is compared with the fly's fields right after it was written.
  // The loop stops after 300 ticks or 20 seconds of virtual time.
  for (int ms = 0; ms < 20000 && checked < 300; ++ms) {
    world.Mark();
    world.desk.RunFor(1);
    const auto ticks = world.Events("tick");
    if (ticks.empty()) continue;
    ASSERT_EQ(ticks.size(), 1u);
    ++checked;
    const std::string& t = ticks[0];
    SCOPED_TRACE(t);
    EXPECT_EQ(std::stoi(Field(t, "mode")), fly->Mode);
    EXPECT_EQ(std::stod(Field(t, "x")), fly->PosX);
    EXPECT_EQ(std::stod(Field(t, "y")), fly->PosY);
    EXPECT_EQ(std::stoi(Field(t, "wx")), fly->Window->Left());
    EXPECT_EQ(std::stoi(Field(t, "wy")), fly->Window->Top());
    EXPECT_EQ(Field(t, "sprite"), fly->Sprite);
    EXPECT_EQ(std::stoi(Field(t, "frame")), fly->Frame);
    EXPECT_EQ(std::stoi(Field(t, "heading")), fly->Heading);
    EXPECT_EQ(std::stoi(Field(t, "steps")), fly->StepsLeft);
    EXPECT_EQ(std::stoi(Field(t, "groom")), fly->GroomLeft);
    EXPECT_EQ(std::stoi(Field(t, "enter")), fly->EnterLeft);
    EXPECT_EQ(std::stoi(Field(t, "away")), fly->AwayLeft);
    EXPECT_EQ(std::stoi(Field(t, "wobble")), fly->WobbleCount);
    EXPECT_EQ(std::stoul(Field(t, "interval")), fly->Timer->Interval());
    EXPECT_EQ(Field(t, "enabled"), fly->Timer->Enabled() ? "true" : "false");
  }
  EXPECT_EQ(checked, 300);
}

TEST(FlyTrace, NothingIsWrittenWhenNotTracing) {
  FlyWorld world;
  // Tracing is switched off before the fly exists, so even its creation leaves no line.
  world.desk.KeepTrace(false);
  world.NewFly();
  world.desk.RunFor(5000);
  EXPECT_TRUE(world.desk.TraceLines().empty());
}

}  // namespace
}  // namespace buzzmote::clFly
