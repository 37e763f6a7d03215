// The flight planner: the order of its draws, and what many plans add up to.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "core/component/random.h"
#include "core/component/timer.h"
#include "tests/clFly/fly_world.h"

namespace buzzmote::clFly {
namespace {

using testing::FlyWorld;

class FlyPlan : public ::testing::Test {
 protected:
  FlyPlan() : fly_(world_.NewFly()) { world_.desk.KeepTrace(false); }

  // As the tick does: the timer is disabled before every plan.
  void Plan(bool newHeading) {
    fly_->Timer->SetEnabled(false);
    fly_->PlanRun(newHeading);
  }

  FlyWorld world_;
  TFlyForm* fly_;
};

// The draws, in the order the planner must make them, on a copy of the generator.
TEST_F(FlyPlan, DrawsInTheFixedOrder) {
  RandomGenerator r = testing::ReseedAlike(world_);
  auto draw = [&r](std::uint32_t n) { return static_cast<int>(r.Next(n)); };
  int base = 0;
  for (int i = 0; i < 2000; ++i) {
    const bool newHeading = i % 5 == 0;
    Plan(newHeading);
    if (newHeading) base = 1 + draw(8);
    int groom = 0;
    if (draw(8) == 0) groom = draw(140);
    const int steps = 10 + draw(100);
    int heading = base + draw(3) - 1;
    heading = heading == 0 ? 8 : heading == 9 ? 1 : heading;
    const int pause = draw(10) == 0 ? 1000 + draw(5000) : 1 + draw(1000);
    if (groom > 0) heading = base;
    ASSERT_EQ(fly_->BaseDirection, base) << "plan " << i;
    ASSERT_EQ(fly_->GroomLeft, groom) << "plan " << i;
    ASSERT_EQ(fly_->StepsLeft, steps) << "plan " << i;
    ASSERT_EQ(fly_->Heading, heading) << "plan " << i;
    ASSERT_EQ(fly_->Timer->Interval(), static_cast<unsigned>(pause)) << "plan " << i;
    ASSERT_TRUE(fly_->Timer->Enabled());
  }
}

// Pearson's statistic of counts against equal expected counts.
double ChiSquare(const std::map<int, int>& counts, int lo, int hi) {
  double total = 0;
  for (const auto& [v, n] : counts)
    total += n;
  const double expected = total / (hi - lo + 1);
  double chi = 0;
  for (int v = lo; v <= hi; ++v) {
    auto it = counts.find(v);
    const double d = (it == counts.end() ? 0 : it->second) - expected;
    chi += d * d / expected;
  }
  return chi;
}

// Far enough above the mean (degrees of freedom) that a fair generator never
// gets there: six standard deviations of the chi-square distribution.
double ChiSquareLimit(int categories) {
  const double df = categories - 1;
  return df + 6 * std::sqrt(2 * df);
}

// A count of successes within five standard deviations of n * p.
void ExpectShare(int successes, int n, double p, const char* what) {
  const double sd = std::sqrt(n * p * (1 - p));
  EXPECT_NEAR(successes, n * p, 5 * sd) << what;
}

TEST_F(FlyPlan, ManyPlansGroomPauseAndHeadAsFixed) {
  constexpr int kPlans = 200000;
  int grooms = 0, longPauses = 0;
  std::map<int, int> groomLengths, runLengths, shortPauses, longPauseLengths, bases;
  std::map<int, std::map<int, int>> offsets;  // per base heading: crawl heading -> count
  for (int i = 0; i < kPlans; ++i) {
    const bool newHeading = i % 2 == 0;
    const int baseBefore = fly_->BaseDirection;
    Plan(newHeading);
    ASSERT_TRUE(newHeading || fly_->BaseDirection == baseBefore) << "base kept";
    const int base = fly_->BaseDirection;
    if (newHeading) ++bases[base];
    const auto pause = static_cast<int>(fly_->Timer->Interval());
    ASSERT_GE(pause, 1);
    ASSERT_LE(pause, 5999);
    if (pause > 1000) {
      ++longPauses;
      ++longPauseLengths[pause];
    } else {
      ++shortPauses[pause];
    }
    if (fly_->GroomLeft > 0) {
      ++grooms;
      ++groomLengths[fly_->GroomLeft];
      ASSERT_EQ(fly_->Heading, base) << "grooming faces the base heading";
    } else {
      ++runLengths[fly_->StepsLeft];
      ++offsets[base][fly_->Heading];
    }
  }

  ExpectShare(grooms, kPlans, 139.0 / 1120, "grooming share 139/1120");
  EXPECT_EQ(groomLengths.begin()->first, 1);
  EXPECT_EQ(groomLengths.rbegin()->first, 139);
  EXPECT_LT(ChiSquare(groomLengths, 1, 139), ChiSquareLimit(139));

  EXPECT_EQ(runLengths.begin()->first, 10);
  EXPECT_EQ(runLengths.rbegin()->first, 109);
  EXPECT_LT(ChiSquare(runLengths, 10, 109), ChiSquareLimit(100));

  // 1 to 1000 ms nine times in ten; 1000 to 5999 ms otherwise (1000 itself
  // falls in the short range here).
  ExpectShare(longPauses, kPlans, 0.1 * 4999 / 5000, "long pauses");
  EXPECT_EQ(shortPauses.begin()->first, 1);
  EXPECT_EQ(shortPauses.rbegin()->first, 1000);
  EXPECT_LT(ChiSquare(shortPauses, 1, 1000), ChiSquareLimit(1000));
  EXPECT_EQ(longPauseLengths.rbegin()->first, 5999);
  EXPECT_LT(ChiSquare(longPauseLengths, 1001, 5999), ChiSquareLimit(4999));

  EXPECT_LT(ChiSquare(bases, 1, 8), ChiSquareLimit(8));
  // Crawl runs go in the base heading or a neighbour on the ring, a third each.
  for (int base = 1; base <= 8; ++base) {
    SCOPED_TRACE("base " + std::to_string(base));
    const int left = base == 1 ? 8 : base - 1;
    const int right = base == 8 ? 1 : base + 1;
    std::map<int, int> seen = offsets[base];
    EXPECT_EQ(seen.size(), 3u);
    std::map<int, int> asOffsets{{0, seen[left]}, {1, seen[base]}, {2, seen[right]}};
    EXPECT_LT(ChiSquare(asOffsets, 0, 2), ChiSquareLimit(3));
  }
}

}  // namespace
}  // namespace buzzmote::clFly
