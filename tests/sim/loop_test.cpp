// The virtual clock, timers, posted messages and modal message boxes.
#include <gtest/gtest.h>

#include "tests/sim/recording_sink.h"

namespace buzzmote::sim {
namespace {

using testing::RecordingSink;

// Starts from default DesktopOptions and lets the lambda change only the fields a test cares
// about, for example o.endMs = 500.
template <typename F>
DesktopOptions Options(F set) {
  DesktopOptions o;
  set(o);
  return o;
}

// a and b are due at 10, 20 and 30, and slow is due at 30. At 30 slow fires first because it was
// created first. So ties are ordered by creation, not by interval, and RunUntil(30) still delivers
// the events due at exactly 30.
TEST(Timers, FireInDueOrderWithTiesInCreationOrder) {
  Desktop desk;
  RecordingSink sink(desk);
  sink.Timer("slow", 30);
  sink.Timer("a", 10);
  sink.Timer("b", 10);
  desk.RunUntil(30);
  EXPECT_EQ(sink.log,
            (std::vector<std::string>{"10:timer a", "10:timer b", "20:timer a", "20:timer b",
                                      "30:timer slow", "30:timer a", "30:timer b"}));
  EXPECT_EQ(desk.Now(), 30);
}

// old fires at 10 and is killed at 15. new, set at 15, fires at 25 and 35. It counts its interval
// from the moment it was set, not from the old timer's schedule.
TEST(Timers, KilledAndSetAgainCountsAFullIntervalFromNow) {
  Desktop desk;
  RecordingSink sink(desk);
  platform::TimerId t = sink.Timer("old", 10);
  desk.RunUntil(15);
  desk.KillTimer(t);
  sink.Timer("new", 10);
  desk.RunUntil(40);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"10:timer old", "25:timer new", "35:timer new"}));
}

// a is killed at 5 and a2 is set at 10, so it is due at 20, the same moment as b. b goes first,
// because a2 is a newer timer and does not inherit a's place.
TEST(Timers, ARestartedTimerLosesItsPlaceAmongTies) {
  Desktop desk;
  RecordingSink sink(desk);
  platform::TimerId a = sink.Timer("a", 10);
  sink.Timer("b", 10);
  desk.RunUntil(5);
  desk.KillTimer(a);
  desk.RunUntil(10);
  sink.Timer("a2", 10);  // due at 20, as b is, but set later
  desk.RunUntil(20);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"10:timer b", "20:timer b", "20:timer a2"}));
}

// An interval of 0 behaves as 10 ms: within 25 ms it fires at 10 and 20 only.
TEST(Timers, ShortIntervalsAreRaisedToTheSystemMinimum) {
  Desktop desk;
  RecordingSink sink(desk);
  sink.Timer("zero", 0);
  desk.RunUntil(25);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"10:timer zero", "20:timer zero"}));
}

// SetTimer fails while the Timers fault is on. The failed call does not use up a slot: after the
// fault is cleared, exactly kMaxTimers timers can be set and the next one fails. The 1000 ms
// interval means none of them fire during the test.
TEST(Timers, NoneLeftUnderTheFaultOrTheLimit) {
  Desktop desk;
  desk.SetFault(Fault::Timers, true);
  EXPECT_FALSE(desk.SetTimer(10, 0));
  desk.SetFault(Fault::Timers, false);
  for (std::size_t i = 0; i < TimerQueue::kMaxTimers; ++i)
    ASSERT_TRUE(desk.SetTimer(1000, 0));
  EXPECT_FALSE(desk.SetTimer(1000, 0));
}

// a and b are both due at 10, and a fires first by creation order. It kills b, so b never fires,
// not even at 10, when b was already due.
TEST(Timers, KillingInsideAHandlerStopsTheTimerAtOnce) {
  Desktop desk;
  RecordingSink sink(desk);
  platform::TimerId a = sink.Timer("a", 10);
  platform::TimerId b = sink.Timer("b", 10);
  sink.onTimer[a.value] = [&] { desk.KillTimer(b); };
  desk.RunUntil(20);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"10:timer a", "20:timer a"}));
}

// At 10, t's handler posts the quit first and the message second. Yet the message is delivered
// before the quit, and both come before any other timer. At 20 they come before u, which is also
// due then. A quit does not end RunUntil.
TEST(Loop, PostedMessagesAndQuitComeBeforeTimersOfTheSameMoment) {
  Desktop desk;
  RecordingSink sink(desk);
  platform::TimerId t = sink.Timer("t", 10);
  sink.onTimer[t.value] = [&] {
    desk.PostQuitMessage(7);
    desk.PostMessage(platform::WindowId{3}, 1127);
  };
  sink.Timer("u", 20);
  desk.RunUntil(20);
  EXPECT_EQ(sink.log,
            (std::vector<std::string>{"10:timer t", "10:message 3 1127", "10:quit 7", "20:timer t",
                                      "20:message 3 1127", "20:quit 7", "20:timer u"}));
}

// ProcessMessage returns false without moving the clock when only a future timer is pending, and
// it delivers one posted message per call. HandleMessage instead advances the clock to the next
// due event.
TEST(Loop, ProcessMessageDeliversOnlyWhatIsDueNow) {
  Desktop desk;
  RecordingSink sink(desk);
  sink.Timer("t", 10);
  EXPECT_FALSE(desk.ProcessMessage());
  EXPECT_EQ(desk.Now(), 0);
  desk.PostMessage(platform::WindowId{1}, 0);
  EXPECT_TRUE(desk.ProcessMessage());
  EXPECT_FALSE(desk.ProcessMessage());
  desk.HandleMessage();  // waits for the timer
  EXPECT_EQ(desk.Now(), 10);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"0:message 1 0", "10:timer t"}));
}

// With no timers and nothing posted, HandleMessage jumps straight to the end of time. It throws
// TimeUp carrying endMs, and the desktop is left inert.
TEST(Loop, HandleMessageWithNothingToComeStopsTheRun) {
  Desktop desk(Options([](auto& o) { o.endMs = 500; }));
  RecordingSink sink(desk);
  try {
    desk.HandleMessage();
    FAIL() << "no TimeUp";
  } catch (const TimeUp& up) {
    EXPECT_EQ(up.at, 500);
  }
  EXPECT_TRUE(desk.Inert());
}

// With endMs 25, the timer fires at 10 and 20. Its next firing at 30 lies past the end, so TimeUp
// is thrown at 25 and the clock stays there.
TEST(Loop, TimeRunningOutMakesThePlatformInert) {
  Desktop desk(Options([](auto& o) { o.endMs = 25; }));
  desk.KeepTrace();
  RecordingSink sink(desk);
  sink.Timer("t", 10);
  platform::WindowId fly = desk.CreateWindow(platform::WindowKind::Fly, nullptr);
  desk.SetWindowText(fly, "frmPngFly1");
  desk.ShowWindow(fly, true);
  // The loop has no other way out, so it ends only by HandleMessage throwing.
  EXPECT_THROW(for (;;) desk.HandleMessage(), TimeUp);
  EXPECT_EQ(desk.Now(), 25);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"10:timer t", "20:timer t"}));
  // What unwinding the program would do changes nothing and traces nothing.
  std::size_t lines = desk.TraceLines().size();
  desk.ShowWindow(fly, false);
  desk.DestroyWindow(fly);
  desk.MessageBox("x", "y", platform::MessageIcon::Stop);
  EXPECT_FALSE(desk.SetTimer(10, 0));
  EXPECT_FALSE(desk.CreateWindow(platform::WindowKind::Fly, nullptr));
  EXPECT_EQ(desk.TraceLines().size(), lines);
  ASSERT_NE(desk.FindWindow(fly), nullptr);
  EXPECT_TRUE(desk.FindWindow(fly)->visible);
  EXPECT_TRUE(desk.MessageBoxes().empty());
  EXPECT_THROW(desk.HandleMessage(), TimeUp);
  EXPECT_FALSE(desk.ProcessMessage());
}

// The clock hook receives each advance of the clock as a from and to pair, split at every timer
// due moment. The last span reaches the RunUntil target even though no event is due then.
TEST(Loop, ClockHookSeesEveryStretchOfTime) {
  Desktop desk;
  RecordingSink sink(desk);
  sink.Timer("t", 10);
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  desk.SetClockHook([&](std::int64_t from, std::int64_t to) { spans.emplace_back(from, to); });
  desk.RunUntil(25);
  EXPECT_EQ(spans,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 10}, {10, 20}, {20, 25}}));
}

// With seed 3, the tick count starts at 3000. The first counter reading is 10,000 per tick-count
// millisecond, and each further reading is larger even though no virtual time has passed. After
// RunUntil(250), both are back in step: 3250 ms and exactly 3250 × 10,000.
TEST(Counters, PerformanceCounterMovesOnAtEveryReading) {
  Desktop desk(Options([](auto& o) { o.seed = 3; }));
  std::uint64_t a = desk.PerformanceCounter();
  std::uint64_t b = desk.PerformanceCounter();
  EXPECT_GT(b, a);
  EXPECT_EQ(a, 3'000ull * 10'000);
  EXPECT_EQ(desk.TickCount(), 3000u);
  desk.RunUntil(250);
  EXPECT_EQ(desk.TickCount(), 3250u);
  EXPECT_EQ(desk.PerformanceCounter(), 3'250ull * 10'000);
}

// Two desktops built from the same options give the same sequence of counter readings.
TEST(Counters, SameSeedSameReadings) {
  auto nine = Options([](auto& o) { o.seed = 9; });
  Desktop one(nine), two(nine);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(one.PerformanceCounter(), two.PerformanceCounter());
}

// A handler that opens a message box: other events keep arriving while it is
// open, the timer of the very handler that opened it included.
class MessageBoxLoop : public ::testing::Test {
 protected:
  // Builds a fresh desktop whose message boxes stay open for msgboxMs of virtual time. opener is
  // created before other, so at each shared due moment opener's handler runs first.
  void Open(std::int64_t msgboxMs) {
    desk = std::make_unique<Desktop>(Options([&](auto& o) { o.msgboxMs = msgboxMs; }));
    sink = std::make_unique<RecordingSink>(*desk);
    platform::TimerId opener = sink->Timer("opener", 10);
    sink->Timer("other", 10);
    sink->onTimer[opener.value] = [this] {
      // Only the first opener tick opens a box. Later ticks, including those delivered while the
      // box is open, return at once, so boxes never nest here.
      if (boxes++ > 0) return;
      desk->MessageBox("Buzzmote", "No!!!!!", platform::MessageIcon::None);
      sink->log.push_back(std::to_string(desk->Now()) + ":box closed");
    };
  }
  std::unique_ptr<Desktop> desk;
  std::unique_ptr<RecordingSink> sink;
  int boxes = 0;
};

// The box opens at 10 and closes 25 ms later, at 35. other at 10 and both timers at 20 and 30 are
// delivered from inside the box, the opener itself included. Afterwards one box has been recorded
// and none is left open.
TEST_F(MessageBoxLoop, DeliversOtherEventsWhileOpen) {
  Open(25);
  desk->RunUntil(40);
  EXPECT_EQ(sink->log,
            (std::vector<std::string>{"10:timer opener", "10:timer other", "20:timer opener",
                                      "20:timer other", "30:timer opener", "30:timer other",
                                      "35:box closed", "40:timer opener", "40:timer other"}));
  ASSERT_EQ(desk->MessageBoxes().size(), 1u);
  EXPECT_EQ(desk->MessageBoxes()[0].text, "No!!!!!");
  EXPECT_EQ(desk->OpenMessageBoxes(), 0);
}

// With msgboxMs 0, MessageBox returns at once, so "box closed" is logged at 10, before other's
// tick at that same moment.
TEST_F(MessageBoxLoop, AnsweredAtOnceWhenNotKeptOpen) {
  Open(0);
  desk->RunUntil(10);
  EXPECT_EQ(sink->log,
            (std::vector<std::string>{"10:timer opener", "10:box closed", "10:timer other"}));
}

// The first quit, posted at 0, is handled by the outer HandleMessage. The box opens at 10 and is
// meant to stay open for 100 ms. Poster's quit at 15 closes it early. The quit is then delivered
// to the outer loop ("15:quit 0") only after "box closed".
TEST_F(MessageBoxLoop, QuitEndsTheBoxAndWaitsForTheOuterLoop) {
  Open(100);
  desk->PostQuitMessage(0);
  desk->HandleMessage();  // the quit
  platform::TimerId poster = sink->Timer("poster", 15);
  sink->onTimer[poster.value] = [this] { desk->PostQuitMessage(0); };
  desk->RunUntil(20);
  EXPECT_EQ(sink->log, (std::vector<std::string>{"0:quit 0", "10:timer opener", "10:timer other",
                                                 "15:timer poster", "15:box closed", "15:quit 0",
                                                 "20:timer opener", "20:timer other"}));
}

// There is no guard here, so every tick of t opens another box from within the previous one and no
// handler ever returns. TimeUp at 50 unwinds through all the nested boxes, which then count as
// closed.
TEST_F(MessageBoxLoop, TimeRunningOutInsideTheBoxStopsTheRun) {
  desk = std::make_unique<Desktop>(Options([](auto& o) {
    o.msgboxMs = 1000;
    o.endMs = 50;
  }));
  sink = std::make_unique<RecordingSink>(*desk);
  platform::TimerId t = sink->Timer("t", 10);
  sink->onTimer[t.value] = [this] {
    desk->MessageBox("a", "b", platform::MessageIcon::Stop);
    sink->log.push_back("never");
  };
  EXPECT_THROW(desk->RunUntil(100), TimeUp);
  EXPECT_EQ(desk->Now(), 50);
  EXPECT_EQ(sink->log.size(), 5u);  // 10, 20, 30, 40, 50, each inside the one before
  EXPECT_EQ(desk->OpenMessageBoxes(), 0);
}

}  // namespace
}  // namespace buzzmote::sim
