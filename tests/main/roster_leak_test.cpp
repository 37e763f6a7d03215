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
  // Decoded sprites are kept for good by default; a presenter that keeps
  // nothing leaves only what the flies themselves hold to be measured.
  clFly::SpritePresenter presenter(desk, clFly::SpritePresenter::Keep::Nothing);
  Application app(desk);
  auto* frm = new TfrmMain(app, FlyEngine(app, presenter));
  auto round = [&] {
    // Should a name ever clash, the error report takes it, as in the program.
    app.Guarded([&] { frm->Add5flies1Click(); });
    desk.RunFor(30);  // the flies plan, tick and draw
    frm->Closeallflies1Click();
    desk.RunFor(5);
  };
  // The first rounds grow what is kept and reused: tables, buffers.
  for (int i = 0; i < 100; ++i)
    round();
  ASSERT_EQ(desk.Flies().size(), 0u);
  std::size_t before = HeapInUse();
  for (int i = 0; i < 1000; ++i)
    round();
  std::size_t after = HeapInUse();
  EXPECT_EQ(desk.Flies().size(), 0u);
  EXPECT_EQ(desk.TimerCount(), 1u) << "only TimerLike is left";
  // Five thousand flies kept, at 150 bytes or more each, would add at least
  // 750 KB; without a leak the heap moves by some 60 KB either way as tables
  // grow and shrink.
  EXPECT_LT(after > before ? after - before : 0, 256u * 1024) << before << " -> " << after;
}

}  // namespace
}  // namespace buzzmote::main
