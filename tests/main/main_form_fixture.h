// A main form on the recording desktop, with plain named windows for flies.
#pragma once

#include <gtest/gtest.h>

#include "core/component/application.h"
#include "core/desktop/desktop.h"
#include "core/main/main_form.h"
#include "tests/main/fake_os.h"

namespace buzzmote::main {

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() { os.commandLine = "C:\\Buzzmote\\Buzzmote.exe"; }

  // Each fly is a bare Fly-kind form named frmPngFly1, frmPngFly2 and so on, so the roster
  // functions treat it as a fly. Like a real fly, it is put under the desktop owner and into the
  // requested band.
  FlyFactory Flies() {
    return [this](const clFly::FlySettings&, bool topmost) {
      auto* fly = new Form(app, &app, platform::WindowKind::Fly);
      fly->SetName("frmPngFly" + std::to_string(++made));
      desktop::SetDesktopOwner(os, fly->Handle());
      desktop::SetTopmost(os, fly->Handle(), topmost);
    };
  }

  void Input(int control, platform::ControlInputKind kind, std::string_view text = {},
             platform::Point at = {}) {
    os.sink->OnControlInput(frm->Handle(), control, {kind, at, text});
  }
  void Click(int control) { Input(control, platform::ControlInputKind::Click); }
  void Key(int control, platform::ControlInputKind kind) { Input(control, kind); }

  // The system timer behind TimerLike, 0 while it is stopped.
  platform::TimerId LikeTimer() const {
    for (auto [id, interval] : os.liveTimers)
      if (interval == 500) return {id};
    return {};
  }

  int FlyCount() const {
    int n = 0;
    for (Component* c : app.Components())
      n += IsFlyWindow(*c);
    return n;
  }

  std::string Id() const { return std::to_string(frm->Handle().value); }

  fakes::FakeOs os;
  Application app{os};
  int made = 0;
  // Members are built in declaration order: os, then app, which takes os, then the form, which
  // needs both.
  TfrmMain* frm = new TfrmMain(app, Flies());
};

}  // namespace buzzmote::main
