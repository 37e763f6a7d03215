// The flight planner: what a fly does next, and after how long a pause.
#include "core/clFly/fly_form.h"

namespace buzzmote::clFly {

// The draws come in a fixed order, so that one seed gives one life.
void TFlyForm::PlanRun(bool newHeading) {
  // 1. A fresh base heading only when asked for.
  if (newHeading) BaseDirection = 1 + Random(8);
  // 2. Grooming in one plan of eight; a length of 0 means a crawl after all.
  int groom = 0;
  if (Random(8) == 0) groom = Random(140);
  // 3. Run length. Drawn for a grooming spell too, which never uses it.
  const int steps = 10 + Random(100);
  // 4. The base heading or one of its two neighbours on the ring.
  int heading = BaseDirection + Random(3) - 1;
  if (heading == 0) heading = 8;
  if (heading == 9) heading = 1;
  // 5. Pause: long in one case of ten.
  const int pause = Random(10) == 0 ? 1000 + Random(5000) : 1 + Random(1000);
  // 6. Grooming faces the base heading itself.
  if (groom > 0) heading = BaseDirection;
  // 7.
  StartRun(steps, heading, groom, pause);
  TracePlan(newHeading, pause);
}

void TFlyForm::StartRun(int steps, int heading, int groom, int pauseMs) {
  StepsLeft = steps;
  Heading = heading;
  GroomLeft = groom;
  Timer->SetInterval(static_cast<unsigned>(pauseMs));
  Timer->SetEnabled(true);
}

}  // namespace buzzmote::clFly
