// The flies as a set. The program keeps no list of its own: the roster is
// the application's list of owned components, and a fly is a form whose
// name starts with "frmPngFly".
#pragma once

#include <functional>

#include "core/clFly/fly_form.h"
#include "core/component/application.h"

namespace buzzmote::main {

// Makes one fly and puts it into or out of the topmost band. The program
// passes the fly engine's creation; tests may pass plain windows.
using FlyFactory = std::function<void(const clFly::FlySettings& settings, bool topmost)>;

bool IsFlyWindow(const Component& component);

// Start-up's flies: waiting messages run after each one, so the flies
// appear one by one and the tray icon already answers. The band is asked
// afresh for every fly, since the settings window may be open meanwhile.
void CreateStartFlies(Application& app, const FlyFactory& makeFly,
                      const clFly::FlySettings& settings, int count,
                      const std::function<bool()>& onTop);

// The menu's flies: always topmost, and nothing runs between them.
void AddFlies(const FlyFactory& makeFly, const clFly::FlySettings& settings, int count);

// Destroys every fly window, hidden ones too; each takes its timer with it.
void CloseAllFlies(Application& app);

void ApplyTopmostToAll(Application& app, bool topmost);

}  // namespace buzzmote::main
