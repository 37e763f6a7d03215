// The timer rules the fly engine relies on, on the simulated desktop.
#include <gtest/gtest.h>

#include "backends/sim/desktop.h"
#include "core/component/application.h"
#include "core/component/error.h"
#include "core/component/timer.h"

namespace buzzmote {
namespace {

// at is a time in ms on the desktop's clock; value is the new setting, or a flag for the other
// kinds of step.
struct Step {
  std::int64_t at;
  // Lock: the desktop goes unseen (1) or is seen again (0); Rests: the
  // timer rests while unseen (1) or not (0).
  enum { Interval, Enabled, FaultOn, Lock, Rests } what;
  int value;
};

struct TimerCase {
  const char* name;
  std::vector<Step> steps;  // applied at their times, after the ticks of that time
  // The expected tick times; only those up to 400 are watched.
  std::vector<std::int64_t> ticks;
  const char* error = "";  // the message of the step that failed
  const char* box = "";    // the message box shown, if any
};

// A 100 ms timer set going at 0, changed by the steps, watched until 400.
TEST(TimerRules, Table) {
  // For example, an interval of 120 set at 50 restarts the countdown from 50, giving 170 and 290,
  // since 410 is past the end. Disabling at 50 and enabling at 70 gives 170, 270 and 370. Setting
  // 150 from inside the tick at 100 gives 250 and 400.
  const TimerCase cases[] = {
      {"untouched", {}, {100, 200, 300, 400}},
      {"same interval leaves the countdown alone",
       {{50, Step::Interval, 100}},
       {100, 200, 300, 400}},
      {"new interval restarts a full countdown", {{50, Step::Interval, 120}}, {170, 290}},
      {"enabling an enabled timer changes nothing", {{50, Step::Enabled, 1}}, {100, 200, 300, 400}},
      {"disabled, no ticks", {{50, Step::Enabled, 0}}, {}},
      {"disable then enable counts from the enable",
       {{50, Step::Enabled, 0}, {70, Step::Enabled, 1}},
       {170, 270, 370}},
      {"interval changed while disabled starts nothing",
       {{50, Step::Enabled, 0}, {60, Step::Interval, 10}},
       {}},
      {"a tick's own change restarts from the tick", {{100, Step::Interval, 150}}, {100, 250, 400}},
      {"enable with no timer left",
       {{50, Step::Enabled, 0}, {60, Step::FaultOn, 1}, {70, Step::Enabled, 1}},
       {},
       "Not enough timers available"},
      {"a resting timer stops unseen and counts afresh once seen",
       {{0, Step::Rests, 1}, {150, Step::Lock, 1}, {270, Step::Lock, 0}},
       {100, 370}},
      {"a timer that does not rest runs on unseen",
       {{150, Step::Lock, 1}, {270, Step::Lock, 0}},
       {100, 200, 300, 400}},
      {"made to rest while unseen, it stops at once",
       {{150, Step::Lock, 1}, {160, Step::Rests, 1}, {270, Step::Lock, 0}},
       {100, 370}},
      {"disabled before, still disabled after",
       {{0, Step::Rests, 1}, {50, Step::Enabled, 0}, {150, Step::Lock, 1}, {270, Step::Lock, 0}},
       {}},
      {"enabled while unseen, it waits to be seen",
       {{0, Step::Rests, 1},
        {50, Step::Enabled, 0},
        {150, Step::Lock, 1},
        {200, Step::Enabled, 1},
        {270, Step::Lock, 0}},
       {370}},
      {"an interval set while unseen counts from being seen",
       {{0, Step::Rests, 1}, {150, Step::Lock, 1}, {200, Step::Interval, 50}, {270, Step::Lock, 0}},
       {100, 320, 370}},
      {"no timer left when seen again is told once",
       {{0, Step::Rests, 1}, {150, Step::Lock, 1}, {200, Step::FaultOn, 1}, {270, Step::Lock, 0}},
       {100},
       "",
       "Not enough timers available."},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Desktop desk;
    Application app(desk);
    Timer timer(app, &app);
    // A new timer starts enabled with an interval of 1000.
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.Enabled());
    std::vector<std::int64_t> ticks;
    timer.SetInterval(100);
    timer.SetOnTimer([&] { ticks.push_back(desk.Now()); });
    std::string error;
    for (const Step& s : c.steps) {
      desk.RunUntil(s.at);
      try {
        if (s.what == Step::Interval) timer.SetInterval(static_cast<unsigned>(s.value));
        if (s.what == Step::Enabled) timer.SetEnabled(s.value != 0);
        if (s.what == Step::FaultOn) desk.SetFault(sim::Fault::Timers, true);
        if (s.what == Step::Lock) desk.SetLocked(s.value != 0);
        if (s.what == Step::Rests) timer.SetRestsUnseen(s.value != 0);
      } catch (const Error& e) {
        // A step that throws leaves its message; a later failure would overwrite an earlier one.
        error = e.what();
      }
    }
    desk.RunUntil(400);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(error, c.error);
    const std::string box = desk.MessageBoxes().empty() ? "" : desk.MessageBoxes().back().text;
    EXPECT_EQ(box, c.box);
    // At most one box may appear in any case.
    EXPECT_LE(desk.MessageBoxes().size(), 1u);
  }
}

// The system timer is made only once a handler is set, and the Timer's destruction releases it.
TEST(TimerRules, NoSystemTimerUntilThereIsAHandler) {
  sim::Desktop desk;
  Application app(desk);
  {
    Timer timer(app, &app);
    EXPECT_EQ(desk.TimerCount(), 0u);
    timer.SetOnTimer([] {});
    EXPECT_EQ(desk.TimerCount(), 1u);
  }
  EXPECT_EQ(desk.TimerCount(), 0u);  // destroyed with its system timer
}

}  // namespace
}  // namespace buzzmote
