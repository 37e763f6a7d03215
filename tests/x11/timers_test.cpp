// The desktop's timers, served in frames, on a clock the test moves by hand.
#include "backends/x11/timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace buzzmote::x11 {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kFrame = 10 * kMs;

// One pass of the loop at `now`, as the desktop makes it: every tick due by
// the frame that has ended, each handed to `onTick` as it comes.
template <typename F>
std::vector<std::uint32_t> Pass(TimerQueue& q, std::int64_t now, F&& onTick) {
  const std::int64_t limit = q.Floor(now);
  const auto outer = q.SetPass(limit);
  std::vector<std::uint32_t> served;
  while (auto tick = q.Take(limit)) {
    served.push_back(tick->id);
    onTick(*tick);
  }
  q.SetPass(outer);
  return served;
}

std::vector<std::uint32_t> Pass(TimerQueue& q, std::int64_t now) {
  return Pass(q, now, [](const TimerQueue::Tick&) {});
}

TEST(TimerFrames, TicksDueInOneFrameAreServedByOnePassInTheOrderTheyFellDue) {
  struct Timer {
    std::int64_t setAtMs, intervalMs;
  };
  struct Case {
    const char* what;
    std::vector<Timer> timers;  // ids 1, 2, ... in this order
    std::int64_t firstPassMs;   // the frame boundary the first pass waits for
    std::vector<std::uint32_t> served;
  };
  const Case cases[] = {
      {"due 19, 13 and 11 ms: one pass at 20 ms, earliest first",
       {{9, 10}, {3, 10}, {1, 10}},
       20,
       {3, 2, 1}},
      {"equal due times go in the order the timers were set",
       {{2, 10}, {2, 10}, {2, 10}},
       20,
       {1, 2, 3}},
      {"a timer due on a boundary is served there, not a frame later", {{0, 10}, {5, 10}}, 10, {1}},
      {"different intervals falling due in one frame", {{0, 35}, {0, 31}, {2, 30}}, 40, {2, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimerQueue q(kFrame);
    for (const Timer& t : c.timers)
      q.Set(t.intervalMs * kMs, t.setAtMs * kMs);
    ASSERT_EQ(q.NextPass(), c.firstPassMs * kMs);
    // Nothing is served before the frame has ended...
    EXPECT_TRUE(Pass(q, c.firstPassMs * kMs - 1).empty());
    // ...and then all that fell due in it, in one pass, once each.
    EXPECT_EQ(Pass(q, c.firstPassMs * kMs), c.served);
    EXPECT_TRUE(Pass(q, c.firstPassMs * kMs).empty());
  }
}

// Many timers of many intervals, set at scattered times, run for a while by a
// loop that passes once a frame, a little after its boundary, and now and
// then falls a few frames behind.
TEST(TimerFrames, NoTickIsLostOrDoubledAndEachComesInItsFrame) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> stallsMs;  // pass times at which the loop stalls
    std::int64_t stallLengthMs;
  };
  const Case cases[] = {
      {"a loop that keeps up", {}, 0},
      {"a loop that stalls for 35 ms twice", {300, 700}, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimerQueue q(kFrame);
    struct Set {
      std::int64_t at, every;
    };
    std::map<std::uint32_t, Set> timers;
    for (int i = 0; i < 60; ++i) {
      const std::int64_t every = (i % 3 == 0 ? 10 : i % 3 == 1 ? 17 : 250) * kMs;
      const std::int64_t at = (i * 7 % 10) * kMs + i * 1000;
      timers[q.Set(every, at)] = Set{at, every};
    }
    std::map<std::uint32_t, std::vector<std::int64_t>> served;  // the frames of its ticks
    const std::int64_t end = 1000 * kMs;
    std::int64_t now = 0, lastFrame = 0;
    int late = 0;
    std::size_t stall = 0;
    while (now < end) {
      const auto next = q.NextPass();
      ASSERT_TRUE(next);
      now = std::max(now, *next) + 300'000;  // woken a little after the boundary
      if (stall < c.stallsMs.size() && now >= c.stallsMs[stall] * kMs)
        now += c.stallLengthMs * kMs, ++stall;
      lastFrame = q.Floor(now);
      for (std::uint32_t id : Pass(q, now, [&](const TimerQueue::Tick& t) { late += t.late; }))
        served[id].push_back(lastFrame);
    }
    for (const auto& [id, set] : timers) {
      const std::vector<std::int64_t>& frames = served[id];
      SCOPED_TRACE("timer " + std::to_string(id));
      for (std::size_t k = 1; k < frames.size(); ++k)
        ASSERT_GT(frames[k], frames[k - 1]) << "twice in one pass";
      if (!c.stallsMs.empty()) continue;
      // Each time it fell due, one tick, in the frame it fell due in.
      std::vector<std::int64_t> expected;
      for (std::int64_t due = set.at + set.every; due <= lastFrame; due += set.every)
        expected.push_back(q.Ceil(due));
      EXPECT_EQ(frames, expected);
    }
    if (c.stallsMs.empty()) {
      EXPECT_EQ(late, 0);
    } else {
      // The 10 ms timers, 20 of them, each came late once per stall at least.
      EXPECT_GE(late, 2 * 20);
    }
  }
}

TEST(TimerFrames, ATimerSetAgainInAPassKeepsItsPeriod) {
  // A fly sets its timer afresh on every grooming frame: counted from the
  // frame the pass serves, not from the moment the handler ran, the new
  // timer comes one interval later, not a frame more.
  TimerQueue q(kFrame);
  std::uint32_t id = q.Set(10 * kMs, 0);
  std::vector<std::int64_t> frames;
  for (std::int64_t now = 10 * kMs + 4 * kMs; now < 100 * kMs; now += kFrame) {
    const auto served = Pass(q, now, [&](const TimerQueue::Tick& t) {
      q.Kill(t.id);
      id = q.Set(10 * kMs, now);
    });
    if (!served.empty()) frames.push_back(q.Floor(now));
  }
  EXPECT_EQ(frames.size(), 9u);
  for (std::size_t k = 1; k < frames.size(); ++k)
    EXPECT_EQ(frames[k] - frames[k - 1], kFrame);
}

TEST(TimerFrames, AKilledTimerIsNotServedAndTheOthersAre) {
  TimerQueue q(kFrame);
  const std::uint32_t a = q.Set(10 * kMs, 0), b = q.Set(10 * kMs, 1 * kMs);
  const std::uint32_t c = q.Set(10 * kMs, 2 * kMs);
  q.Kill(b);
  EXPECT_FALSE(q.Has(b));
  EXPECT_EQ(Pass(q, 20 * kMs), (std::vector<std::uint32_t>{a, c}));
  q.Kill(a);
  q.Kill(c);
  EXPECT_EQ(q.NextPass(), std::nullopt);
  // The slot of a killed timer serves the next one set.
  const std::uint32_t d = q.Set(10 * kMs, 25 * kMs);
  EXPECT_EQ(q.NextPass(), 40 * kMs);
  EXPECT_EQ(Pass(q, 40 * kMs), (std::vector<std::uint32_t>{d}));
  // What was queued for the killed one, due long before the new one, neither
  // wakes the loop early nor serves the new timer in the old one's frame.
  q.Kill(d);
  const std::uint32_t e = q.Set(50 * kMs, 40 * kMs);
  EXPECT_EQ(q.NextPass(), 90 * kMs);
  EXPECT_TRUE(Pass(q, 50 * kMs).empty());
  EXPECT_EQ(Pass(q, 90 * kMs), (std::vector<std::uint32_t>{e}));
  EXPECT_TRUE(Pass(q, 90 * kMs).empty());
}

TEST(TimerFrames, ManyTimersSetAndKilledInAnyOrderAreFoundAndServedExactly) {
  // Flies set and kill timers all the time, in no order: every live timer
  // must be found, every killed one gone, and each pass must serve exactly
  // the live timers that are due, each once. A plain map is the model.
  struct Model {
    std::int64_t interval, due;
  };
  std::mt19937 random(12);
  TimerQueue q(kFrame);
  std::map<std::uint32_t, Model> live;
  std::vector<std::uint32_t> killed;
  std::int64_t now = 0;
  for (int step = 0; step < 4000; ++step) {
    // Up to 120 at once, as with the most flies, then down to a few.
    const std::size_t target = step % 1000 < 500 ? 120 : 3;
    if (live.size() < target && random() % 4 != 0) {
      const std::int64_t interval = std::int64_t(1 + random() % 4) * kFrame;
      const std::uint32_t id = q.Set(interval, now);
      ASSERT_FALSE(live.count(id)) << "an id came twice: " << id;
      live[id] = {interval, now + interval};
    } else if (!live.empty()) {
      auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
      q.Kill(it->first);
      killed.push_back(it->first);
      live.erase(it);
    }
    if (step % 25 != 0) continue;
    for (const auto& [id, m] : live)
      ASSERT_TRUE(q.Has(id)) << id;
    for (std::uint32_t id : killed)
      ASSERT_FALSE(q.Has(id)) << id;
    now += kFrame + std::int64_t(random() % 3) * kMs;
    const std::int64_t limit = q.Floor(now);
    std::vector<std::uint32_t> expected;
    for (auto& [id, m] : live) {
      if (m.due > limit) continue;
      expected.push_back(id);
      // One interval on; one that fell behind gets one tick, not a burst.
      m.due += m.interval;
      if (m.due <= limit) m.due = limit + m.interval;
    }
    std::vector<std::uint32_t> served = Pass(q, now);
    std::sort(served.begin(), served.end());
    ASSERT_EQ(served, expected) << "step " << step;
  }
}

TEST(TimerFrames, FrameBoundariesBelowAndAboveATime) {
  const TimerQueue q(kFrame);
  struct Case {
    std::int64_t ns, floor, ceil;
  };
  const Case cases[] = {
      {0, 0, 0},        {1, 0, kFrame}, {kFrame, kFrame, kFrame}, {kFrame + 1, kFrame, 2 * kFrame},
      {-1, -kFrame, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(q.Floor(c.ns), c.floor) << c.ns;
    EXPECT_EQ(q.Ceil(c.ns), c.ceil) << c.ns;
  }
}

}  // namespace
}  // namespace buzzmote::x11
