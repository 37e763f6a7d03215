// How the frames of one direction relate: the crawl cycle, the body staying in place, and
// grooming that moves only the front legs in a small patch in front of the head.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "png_decode.h"
#include "resources/resources.h"
#include "sprite_metrics.h"
#include "sprite_table.h"

namespace buzzmote::testing {
namespace {

class DirectionTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (int f = 1; f <= 6; ++f)
      crawl_.push_back(DecodePng(resources::Find(CrawlName(d(), f))));
    for (int f = 1; f <= 5; ++f)
      groom_.push_back(DecodePng(resources::Find(GroomName(d(), f))));
    for (const auto* set : {&crawl_, &groom_})
      for (const DecodedPng& img : *set)
        ASSERT_EQ(img.width, 60) << img.error;
  }
  int d() const { return GetParam(); }

  std::vector<DecodedPng> crawl_;
  std::vector<DecodedPng> groom_;
};

TEST_P(DirectionTest, Frame5IsFrame2PixelForPixel) {
  EXPECT_EQ(crawl_[1].rgba, crawl_[4].rgba);
}

TEST_P(DirectionTest, TheOtherFivePosesAllDiffer) {
  const int poses[] = {0, 1, 2, 3, 5};
  for (int i : poses) {
    for (int j : poses) {
      if (i >= j) continue;
      EXPECT_GT(Compare(crawl_[i], crawl_[j]).pixels, 20) << "frames " << i + 1 << ", " << j + 1;
    }
  }
}

TEST_P(DirectionTest, BodyStaysInPlaceAcrossAllElevenFrames) {
  const SpriteMetrics first = Measure(crawl_[0]);
  for (const auto* set : {&crawl_, &groom_})
    for (const DecodedPng& img : *set) {
      const SpriteMetrics m = Measure(img);
      EXPECT_NEAR(m.body_x, first.body_x, 0.5);
      EXPECT_NEAR(m.body_y, first.body_y, 0.5);
      EXPECT_NEAR(m.opaque, first.opaque, 6);
    }
}

TEST_P(DirectionTest, GroomingFramesDifferOnlyInASmallBoxInFrontOfTheHead) {
  Box all;
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) {
      const Difference diff = Compare(groom_[i], groom_[j]);
      EXPECT_GE(diff.pixels, 58) << "frames L" << i + 1 << ", L" << j + 1;
      EXPECT_LE(diff.pixels, 124) << "frames L" << i + 1 << ", L" << j + 1;
      if (!diff.where.empty()) {
        all.Add(diff.where.x0, diff.where.y0);
        all.Add(diff.where.x1, diff.where.y1);
      }
    }
  ASSERT_FALSE(all.empty());
  EXPECT_LE(all.width(), 19);
  EXPECT_LE(all.height(), 19);
  // "In front of the head": the box's centre lies well ahead of the body's centre along
  // the direction's bearing, further out than the eyes.
  const SpriteMetrics m = Measure(groom_[0]);
  const double rad = kDrawnBearing[d()] * 3.14159265358979323846 / 180.0;
  const double ahead_x = std::sin(rad);
  const double ahead_y = -std::cos(rad);
  const double box_ahead = ((all.x0 + all.x1) / 2.0 - m.body_x) * ahead_x +
                           ((all.y0 + all.y1) / 2.0 - m.body_y) * ahead_y;
  const double eyes_ahead = (m.head_x - m.body_x) * ahead_x + (m.head_y - m.body_y) * ahead_y;
  EXPECT_GT(box_ahead, eyes_ahead + 2.0);
}

TEST_P(DirectionTest, GroomingStanceIsNotACrawlFrame) {
  // Outside the front legs' patch the grooming frames are all equal; a standing posture of
  // its own means that even there they differ from every crawl frame.
  for (int f = 0; f < 6; ++f) {
    const Difference diff = Compare(groom_[0], crawl_[f]);
    int outside_front = 0;
    const Difference patch = Compare(groom_[0], groom_[2]);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool in_patch = x >= patch.where.x0 - 2 && x <= patch.where.x1 + 2 &&
                              y >= patch.where.y0 - 2 && y <= patch.where.y1 + 2;
        if (!in_patch && std::memcmp(groom_[0].at(x, y), crawl_[f].at(x, y), 4) != 0)
          ++outside_front;
      }
    EXPECT_GT(diff.pixels, 0);
    EXPECT_GT(outside_front, 20) << "crawl frame " << f + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(AllDirections, DirectionTest, ::testing::Range(1, 9));

}  // namespace
}  // namespace buzzmote::testing
