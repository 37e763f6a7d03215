#include "core/clFly/fly_form.h"

#include <string>

#include "core/desktop/desktop.h"

namespace buzzmote::clFly {

TFlyForm* TFlyForm::Create(Application& app, SpritePresenter& presenter,
                           const FlySettings& settings) {
  auto* fly = new TFlyForm(app, presenter, settings);
  // Built and shown. Should a message box of the first draw have let the
  // window be destroyed meanwhile, the fly stays behind inert rather than
  // leave the caller a pointer to nothing.
  --fly->running_;
  return fly;
}

// Counts as a running handler until Create has it, so that the first show
// cannot release the object under construction.
TFlyForm::TFlyForm(Application& app, SpritePresenter& presenter, const FlySettings& settings)
    : app_(app), presenter_(presenter), settings_(settings), running_(1) {
  Window = new Form(app_, &app_, platform::WindowKind::Fly);
  try {
    Window->SetName(NewWindowName());
    Window->onShow = [this] { FlyShow(); };
    Window->onMouseMove = [this] { FlyMouseMove(); };
    Window->onDblClick = [this] { FlyDblClick(); };
    Window->onDestroy = [this] { WindowDestroying(); };
    Window->onTopmost = [this](bool topmost) { SetTopmost(topmost); };
    Window->onFullScreen = [this] { FollowFullScreen(); };

    // Disabled before it gets its handler, so it never fires before the first plan.
    Timer = new ::buzzmote::Timer(app_, Window);
    Timer->SetEnabled(false);
    Timer->SetInterval(10);
    Timer->SetRestsUnseen(true);
    Timer->SetOnTimer([this] { FlyTimer(); });

    // The show handler's own errors are reported by the application; what
    // still gets here (the end of the process, say) ends this fly too.
    Window->Show();
  } catch (...) {
    if (Window) {
      Window->onDestroy = nullptr;
      Destroy(Window);  // and with it the timer
    }
    throw;
  }
}

// "frmPngFly", the tick count, a random number. The number is drawn before
// this fly's first show reseeds. Flies made within one millisecond differ only
// by that number, and 99 of them would share one about two times in five, so
// a number already taken is drawn again, a few times, before the clash is left
// to SetName to report.
std::string TFlyForm::NewWindowName() {
  const std::string stem = "frmPngFly" + std::to_string(app_.Os().TickCount());
  std::string name;
  for (int draw = 0; draw < kNameDraws; ++draw) {
    name = stem + std::to_string(Random(9999));
    if (!app_.FindComponent(name)) break;
  }
  return name;
}

TFlyForm::~TFlyForm() {
  if (!Window) return;
  Window->onDestroy = nullptr;
  Destroy(Timer);
  Destroy(Window);
}

TFlyForm::Running::~Running() {
  if (--fly_.running_ == 0 && !fly_.Window) delete &fly_;
}

void TFlyForm::WindowDestroying() {
  // The window takes its timer with it; free the timer first all the same,
  // so the order is the fly's own: timer, then window.
  Destroy(Timer);
  Timer = nullptr;
  Window = nullptr;
  if (running_ == 0) delete this;
}

void TFlyForm::SetTopmost(bool topmost) {
  if (!Window) return;
  wantTopmost_ = topmost;
  PlaceInBand();
}

void TFlyForm::PlaceInBand() {
  platform::Platform& os = app_.Os();
  const bool covered = app_.FullScreenAt(monitorCorner_);
  belowOn_ = covered ? std::optional(monitorCorner_) : std::nullopt;
  desktop::SetDesktopOwner(os, Window->Handle());
  desktop::SetTopmost(os, Window->Handle(), wantTopmost_ && !covered);
  if (covered) desktop::PutBelowFullScreen(os, Window->Handle(), Monitor);
}

void TFlyForm::FollowFullScreen() {
  if (!Window) return;
  const bool covered = app_.FullScreenAt(monitorCorner_);
  if (covered ? belowOn_ == monitorCorner_ : !belowOn_) return;
  // A fly outside the band stays where the full-screen window left it.
  if (covered || wantTopmost_) {
    PlaceInBand();
  } else {
    belowOn_.reset();
  }
}

void TFlyForm::FlyShow() {
  Running running(*this);
  platform::Platform& os = app_.Os();
  desktop::HideWindow(os, app_.Handle());
  desktop::SetDesktopOwner(os, Window->Handle());
  app_.Randomize();
  // A monitor is drawn only when there is a choice, so that a lone monitor
  // takes from the generator what it always took.
  const int monitors = desktop::MonitorCount(os);
  MoveToMonitor(monitors > 1 ? Random(monitors) : 0);
  const desktop::FlyMonitor monitor = desktop::MonitorOf(os, Monitor);
  const int x = monitor.screenWidth / 2;
  const int y = monitor.screenHeight / 2;
  PosX = x;
  PosY = y;
  Window->SetPos(desktop::ToDesktop(monitor, x, y));
  TraceFly();
  if (monitors > 1) TraceMonitor();
  PlanRun(true);
  Alpha = 255;
  DrawFly();
}

void TFlyForm::MoveToMonitor(int index) {
  Monitor = index;
  monitorCorner_ = desktop::MonitorOf(app_.Os(), index).origin;
}

bool TFlyForm::FindOwnMonitor() {
  platform::Platform& os = app_.Os();
  const int count = desktop::MonitorCount(os);
  if (Monitor < count && desktop::MonitorOf(os, Monitor).origin == monitorCorner_) return true;
  for (int i = 0; i < count; ++i) {
    if (desktop::MonitorOf(os, i).origin == monitorCorner_) {
      Monitor = i;
      return true;
    }
  }
  // Gone: the fly leaves at once, as after a flight, and its return (one
  // tick from now) brings it in on a monitor drawn from those left.
  MoveToMonitor(0);
  GroomLeft = 0;
  if (Mode != fmAway) {
    Mode = fmAway;
    AwayLeft = 1;
    PosX = -50;
    PosY = -50;
    Window->SetPos(desktop::ParkingPlace(os, Window->ClientSize()));
  }
  Timer->SetInterval(10);
  return false;
}

void TFlyForm::FlyDblClick() {
  Running running(*this);
  // Any form but the main form only hides on close; the timer and the
  // behaviour go on until the window is destroyed.
  Window->Close();
}

}  // namespace buzzmote::clFly
