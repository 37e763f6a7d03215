// The program's entry, for every face of it: the desktop program and the
// simulated desktop both hand their platform over and return what comes back.
#pragma once

#include "core/clFly/sprite_presenter.h"
#include "core/component/application.h"
#include "core/main/roster.h"
#include "platform/platform.h"

namespace buzzmote {

// Flies made by the fly engine, drawn through the one presenter.
main::FlyFactory FlyEngine(Application& app, clFly::SpritePresenter& presenter);

// Runs the program from start-up to its end and returns the exit code: 0
// when the message loop ends, 255 after the Exit item, 1 when start-up fails.
int RunBuzzmote(platform::Platform& os);

}  // namespace buzzmote
