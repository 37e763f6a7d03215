// The program's entry, for every face of it: the desktop program and the
// simulated desktop both hand their platform over and return what comes back.
#pragma once

#include <variant>

#include "core/clFly/sprite_presenter.h"
#include "core/component/application.h"
#include "core/main/launch_command.h"
#include "core/main/roster.h"
#include "platform/platform.h"

namespace buzzmote {

// Flies made by the fly engine, drawn through the one presenter.
main::FlyFactory FlyEngine(Application& app, clFly::SpritePresenter& presenter);

// What the command line asks, before any desktop is needed: --help and
// --version are answered (0), a command line the program cannot run is
// refused (2 for an unknown option, 1 for --add's number), and the start
// ends with that status, having touched nothing; otherwise the launch to run.
std::variant<int, main::LaunchCommand> AnswerCommandLine(platform::Console& console);

// Runs the program from start-up to its end and returns the exit code: 0
// when the message loop ends or the command line was answered, 255 after the
// Exit item, 1 when start-up fails, 2 for an unknown option.
int RunBuzzmote(platform::Platform& os);

}  // namespace buzzmote
