// What a fly tells the trace. Nothing is built unless the platform traces.
#include <array>

#include "core/clFly/fly_form.h"
#include "core/desktop/desktop.h"

namespace buzzmote::clFly {

using platform::TraceField;

// Reports the fly's window name and its logical position on its monitor. Like every trace here, it
// returns before building any field when the platform is not tracing.
void TFlyForm::TraceFly() {
  platform::Platform& os = app_.Os();
  if (!os.Tracing()) return;
  const std::array fields{TraceField::Text("fly", Window->Name()), TraceField::Real("x", PosX),
                          TraceField::Real("y", PosY)};
  os.Trace("fly", fields);
}

// PlanRun calls this after StartRun, so steps, heading and groom are the new plan's values. The
// pause is passed in because the fly keeps it only as the timer's interval.
void TFlyForm::TracePlan(bool newHeading, int pauseMs) {
  platform::Platform& os = app_.Os();
  if (!os.Tracing()) return;
  const std::array fields{
      TraceField::Text("fly", Window->Name()), TraceField::Bool("new", newHeading),
      TraceField::Int("base", BaseDirection),  TraceField::Int("steps", StepsLeft),
      TraceField::Int("heading", Heading),     TraceField::Int("groom", GroomLeft),
      TraceField::Int("pause", pauseMs)};
  os.Trace("plan", fields);
}

// One record per tick, written after Tick. mode is the fixed FlyMode number, 0 for crawl to 3 for
// flee. x and y are the fly's logical position, and wx and wy are where the window stands. During
// a step these differ, since Tick places the window at the position from before the step.
void TFlyForm::TraceTick() {
  platform::Platform& os = app_.Os();
  if (!os.Tracing()) return;
  const std::array fields{TraceField::Text("fly", Window->Name()),
                          TraceField::Int("mode", Mode),
                          TraceField::Real("x", PosX),
                          TraceField::Real("y", PosY),
                          TraceField::Int("wx", Window->Left()),
                          TraceField::Int("wy", Window->Top()),
                          TraceField::Text("sprite", Sprite),
                          TraceField::Int("frame", Frame),
                          TraceField::Int("heading", Heading),
                          TraceField::Int("steps", StepsLeft),
                          TraceField::Int("groom", GroomLeft),
                          TraceField::Int("enter", EnterLeft),
                          TraceField::Int("away", AwayLeft),
                          TraceField::Int("wobble", WobbleCount),
                          TraceField::Int("interval", Timer->Interval()),
                          TraceField::Bool("enabled", Timer->Enabled())};
  os.Trace("tick", fields);
}

// Pairs the sprite name with where the window stood when it was drawn.
void TFlyForm::TraceDraw() {
  platform::Platform& os = app_.Os();
  if (!os.Tracing()) return;
  const std::array fields{TraceField::Text("fly", Window->Name()),
                          TraceField::Text("sprite", Sprite), TraceField::Int("wx", Window->Left()),
                          TraceField::Int("wy", Window->Top())};
  os.Trace("draw", fields);
}

// away is the number of ticks FlyMouseMove drew for the fly to stay off screen once it has fled,
// from 100 to 399.
void TFlyForm::TraceFlee() {
  platform::Platform& os = app_.Os();
  if (!os.Tracing()) return;
  const std::array fields{TraceField::Text("fly", Window->Name()),
                          TraceField::Int("away", AwayLeft)};
  os.Trace("flee", fields);
}

void TFlyForm::TraceMonitor() {
  platform::Platform& os = app_.Os();
  if (!os.Tracing()) return;
  // Monitor counts from 0, with 0 as the primary; the trace reports it counted from 1, together
  // with that monitor's scale.
  const std::array fields{TraceField::Text("fly", Window->Name()),
                          TraceField::Int("monitor", Monitor + 1),
                          TraceField::Real("scale", desktop::MonitorOf(os, Monitor).scale)};
  os.Trace("monitor", fields);
}

}  // namespace buzzmote::clFly
