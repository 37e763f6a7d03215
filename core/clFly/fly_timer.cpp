// The behaviour tick and the flee trigger.
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/clFly/fly_form.h"
#include "core/clFly/sprite_slot.h"
#include "core/desktop/desktop.h"

namespace buzzmote::clFly {

namespace {

struct StepVector {
  double dx;
  double dy;
};

// One step unit per heading 1..8, clockwise from up-and-a-little-left. The
// vectors differ in length; they are used as they are.
constexpr std::array<StepVector, 8> kStepVectors = {{
    {-1.5, -3.0},  // 1 up, slightly left
    {+1.0, -3.0},  // 2 up, slightly right
    {+3.0, -2.0},  // 3 right and up
    {+2.5, +1.0},  // 4 right, slightly down
    {+2.0, +3.0},  // 5 down and right
    {-1.0, +2.5},  // 6 down, slightly left
    {-3.0, +1.5},  // 7 left and down
    {-3.0, -1.5},  // 8 left and up
}};

// One coordinate of an entry point: the screen's extent divided by `divisor`
// (no extent when 0), plus `offset`.
struct EdgeRule {
  int divisor;
  int offset;
  int At(int extent) const { return (divisor ? extent / divisor : 0) + offset; }
};

struct EntryPoint {
  EdgeRule x;
  EdgeRule y;
};

// Where a fly comes back in, per new heading: just outside the bounds, on the
// side from which that heading leads into the screen.
constexpr std::array<EntryPoint, 8> kEntryPoints = {{
    {{1, 40}, {1, 40}},    // 1 beyond the bottom-right corner
    {{3, 0}, {1, 40}},     // 2 below the bottom edge, a third of the way across
    {{0, 0}, {1, 40}},     // 3 below the bottom edge at the left
    {{0, -40}, {4, 0}},    // 4 left of the left edge, a quarter of the way down
    {{0, -40}, {0, -40}},  // 5 beyond the top-left corner
    {{2, 0}, {0, -40}},    // 6 above the top edge, half way across
    {{1, 40}, {0, 0}},     // 7 right of the right edge at the top
    {{1, 40}, {1, 40}},    // 8 beyond the bottom-right corner
}};

constexpr int kFleeUnit = 12;
constexpr int kNudge = 3;

// The window may stand out by up to 20 pixels past each edge of the work
// area, taken as if it began at the screen's top-left corner.
bool Inside(double x, double y, platform::Size workArea) {
  return x >= -20 && y >= -20 && x + 40 <= workArea.width && y + 40 <= workArea.height;
}

}  // namespace

// "3_4" while moving, "L3_4" while grooming; with its slot, so that the draw
// finds the sprite without a search.
void TFlyForm::SetSprite(bool grooming, int heading, int frame) {
  spriteSlot_ = SpriteSlot(grooming, heading, frame);
  if (spriteSlot_ >= 0) {
    Sprite.assign(SpriteSlotName(spriteSlot_));
    return;
  }
  Sprite.clear();
  if (grooming) Sprite += 'L';
  Sprite += std::to_string(heading);
  Sprite += '_';
  Sprite += std::to_string(frame);
}

void TFlyForm::FlyTimer() {
  Running running(*this);
  Tick();
  if (Window) TraceTick();
}

void TFlyForm::Tick() {
  platform::Platform& os = app_.Os();

  // 0. A fly whose monitor was unplugged leaves it.
  if (!FindOwnMonitor()) return;

  // 1. Pace: each grooming frame gets a fresh random interval; an unchanged
  // 10 ms leaves a run's rhythm alone.
  Timer->SetInterval(GroomLeft > 0 ? 30 + Random(80) : 10);
  int unit = 1;

  // 2. Grooming: it neither moves the fly nor tests the bounds.
  if (GroomLeft > 0) {
    if (Frame > 5) Frame = 1;
    if (GroomLeft < 10) {
      SetSprite(false, Heading, 2);  // standing
    } else {
      SetSprite(true, Heading, Frame);
    }
    ++Frame;
    --GroomLeft;
    DrawFly();
    if (!Window) return;
    if (GroomLeft == 0) {
      Timer->SetEnabled(false);
      PlanRun(false);
    }
    return;
  }

  // 3. Flee wobble, on every eleventh tick.
  if (Mode == fmFlee) {
    unit = kFleeUnit;
    if (WobbleCount == 0) Heading += Random(3) - 1;
    if (--WobbleCount < 0) WobbleCount = 10;
    if (Heading < 1) Heading = 8;
    if (Heading > 8) Heading = 1;
  }

  // 4. Away: wait, then come back in from the new heading's entry point.
  if (Mode == fmAway) {
    if (--AwayLeft >= 1) return;
    Mode = fmEnter;
    // Back on any monitor; drawn only when there is a choice.
    if (const int monitors = desktop::MonitorCount(os); monitors > 1) {
      const int previous = Monitor;
      MoveToMonitor(Random(monitors));
      if (Monitor != previous) TraceMonitor();
    }
    FollowFullScreen();
    Heading = 1 + Random(8);
    EnterLeft = 5 + Random(10);
    const EntryPoint& entry = kEntryPoints.at(static_cast<std::size_t>(Heading - 1));
    const desktop::FlyMonitor monitor = desktop::MonitorOf(os, Monitor);
    PosX = entry.x.At(monitor.screenWidth);
    PosY = entry.y.At(monitor.screenHeight);
    Window->SetPos(desktop::ToDesktop(monitor, PosX, PosY));
    return;
  }

  // 5. Step.
  if (Mode == fmEnter) {
    unit = kFleeUnit;
    // The last fast step is already a crawling one.
    if (--EnterLeft < 1) Mode = fmCrawl;
  }
  SetSprite(false, Heading, Frame);
  if (++Frame > 6) Frame = 1;
  // The window shows where the fly was before this step.
  const desktop::FlyMonitor monitor = desktop::MonitorOf(os, Monitor);
  Window->SetPos(desktop::ToDesktop(monitor, PosX, PosY));
  const StepVector step = kStepVectors.at(static_cast<std::size_t>(Heading - 1));
  PosX += step.dx * unit;
  PosY += step.dy * unit;
  const platform::Size workArea{monitor.workAreaWidth, monitor.workAreaHeight};
  if (Inside(PosX, PosY, workArea)) {
    DrawFly();
    if (!Window) return;
    if (Mode == fmCrawl) --StepsLeft;
    if (StepsLeft < 1) {
      // Disabled first, so that the plan's pause is a full countdown.
      Timer->SetEnabled(false);
      PlanRun(false);
    }
    return;
  }
  switch (Mode) {
    case fmCrawl:
      if (PosX < -20) PosX += kNudge;
      if (PosY < -20) PosY += kNudge;
      if (PosX + 40 > workArea.width) PosX -= kNudge;
      if (PosY + 40 > workArea.height) PosY -= kNudge;
      Timer->SetEnabled(false);
      PlanRun(true);
      break;
    case fmFlee:
      Mode = fmAway;
      PosX = -50;
      PosY = -50;
      Window->SetPos(desktop::ParkingPlace(os, Window->ClientSize()));
      break;
    case fmEnter:
    case fmAway:
      break;
  }
}

void TFlyForm::FlyMouseMove() {
  Running running(*this);
  if (!settings_.FlyFromCursor() || Mode == fmFlee) return;
  Mode = fmFlee;
  GroomLeft = 0;
  // A changed interval restarts the countdown: a pause is cut short.
  Timer->SetInterval(10);
  WobbleCount = 5;
  AwayLeft = 100 + Random(300);
  TraceFlee();
}

}  // namespace buzzmote::clFly
