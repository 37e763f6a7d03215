// Clearing all flies must give back everything the flies held: a thousand
// rounds of "add five" and "clear all" on the simulated desktop, with the
// fly engine's own flies, leave the heap where it was.
#include <malloc.h>

#include <gtest/gtest.h>

#include "backends/sim/desktop.h"
#include "core/Buzzmote/buzzmote.h"
#include "core/main/main_form.h"

namespace buzzmote::main {
namespace {

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

TEST(RosterLeakTest, AddFiveAndClearAllAThousandTimesLeavesTheHeapFlat) {
  sim::Desktop desk;
  clFly::SpritePresenter presenter(desk);
  Application app(desk);
  auto* frm = new TfrmMain(app, FlyEngine(app, presenter));
  auto round = [&] {
    frm->Add5flies1Click();
    desk.RunFor(30);  // the flies plan, tick and draw
    frm->Closeallflies1Click();
    desk.RunFor(5);
  };
  // The first rounds fill what is kept for good: decoded sprites, tables.
  for (int i = 0; i < 100; ++i)
    round();
  ASSERT_EQ(desk.Flies().size(), 0u);
  std::size_t before = HeapInUse();
  for (int i = 0; i < 1000; ++i)
    round();
  std::size_t after = HeapInUse();
  EXPECT_EQ(desk.Flies().size(), 0u);
  EXPECT_EQ(desk.TimerCount(), 1u) << "only TimerLike is left";
  // Five thousand flies kept, at well over a hundred bytes each, would add
  // more than half a megabyte.
  EXPECT_LT(after > before ? after - before : 0, 16u * 1024) << before << " -> " << after;
}

}  // namespace
}  // namespace buzzmote::main
