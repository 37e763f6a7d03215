#include "core/main/main_form.h"

#include <utility>

#include "core/main/tray_menu.h"

namespace buzzmote::main {

namespace {

constexpr Control ControlOf(Switch which) {
  switch (which) {
    case Switch::FlyAway:
      return chbFlyFromCursor;
    case Switch::Startup:
      return chbStartup;
    case Switch::OnTop:
      return chbOnTop;
  }
  return chbFlyFromCursor;
}

bool IsControl(int control) {
  return control >= 0 && control < kControlCount;
}

// The tab stop `step` places on from `from` (1 for Tab, -1 for Shift+Tab),
// wrapping round at either end.
int TabStopAfter(int from, int step) {
  int count = 0;
  while (count < kControlCount && kTabSequence[count] >= 0)
    ++count;
  for (int i = 0; i < count; ++i) {
    if (kTabSequence[i] == from) return kTabSequence[(i + step + count) % count];
  }
  return kTabSequence[0];
}

}  // namespace

TfrmMain::TfrmMain(Application& app, FlyFactory makeFly)
    : TfrmMain(app, std::move(makeFly), FaceOf(LanguageOf(app.Os().UserLanguage()))) {}

TfrmMain::TfrmMain(Application& app, FlyFactory makeFly, const Face& face)
    : Form(app, &app, platform::WindowKind::MainForm, &face.form),
      face_(face),
      makeFly_(std::move(makeFly)),
      count_(kMainFormControls[sedFly].caption),
      likeTop_(kMainFormControls[bLike].top) {
  SetName(kMainFormLayout.name);
  // Naming a form titles its window with the name; the settings window keeps its caption.
  Os().SetWindowText(Handle(), face_.form.caption);
  for (int i = 0; i < kControlCount; ++i)
    checked_[i] = kMainFormControls[i].checked;

  // The like button hops from the start, while the window has never been shown.
  timerLike_ = new Timer(app, this);
  timerLike_->SetName("TimerLike");
  timerLike_->SetInterval(500);
  timerLike_->SetOnTimer([this] { TimerLikeTimer(); });
  // A hop nobody can see would wake the program twice a second for nothing.
  timerLike_->SetRestsUnseen(true);
  timer1_ = new Timer(app, this);
  timer1_->SetName("Timer1");
  timer1_->SetEnabled(false);
  timer1_->SetInterval(10);
  // Runs only while a refused add is being tried again.
  timerTray_ = new Timer(app, this);
  timerTray_->SetName("TimerTray");
  timerTray_->SetEnabled(false);
  timerTray_->SetInterval(kTrayRetryMs);
  timerTray_->SetOnTimer([this] { TimerTrayTimer(); });

  onShow = [this] { FormShow(); };
  onHide = [this] { FormHide(); };
  onCloseQuery = [this] { return FormCloseQuery(); };
}

TfrmMain::~TfrmMain() {
  // The timers' handlers point back here.
  DestroyComponents();
}

bool TfrmMain::Checked(Switch which) const {
  return checked_[ControlOf(which)];
}

void TfrmMain::SetChecked(Switch which, bool checked) {
  Control control = ControlOf(which);
  checked_[control] = checked;
  Os().SetControlChecked(Handle(), control, checked);
}

void TfrmMain::SetCount(long long count) {
  count_.SetValue(count);
  ShowCount();
}

void TfrmMain::ShowCount() {
  Os().SetControlText(Handle(), sedFly, count_.Text());
}

void TfrmMain::FormShow() {
  timerLike_->SetEnabled(true);
  Os().SetFocus(Handle());
  // The first showing gives the focus to the first tab stop, later ones give
  // it back to where it was: each time on a control that can be seen, so a
  // keyboard user sees where the keys go.
  if (focus_ < 0) focus_ = kTabSequence[0];
  Os().FocusControl(Handle(), focus_);
}

void TfrmMain::FormHide() {
  timerLike_->SetEnabled(false);
}

void TfrmMain::bOKClick() {
  ApplyTopmostToAll(checked_[chbOnTop]);
  Hide();
}

void TfrmMain::lbHomePageClick() {
  Os().OpenUrl(face_.homePage);
}

void TfrmMain::bLikeClick() {
  Os().OpenUrl(face_.likePage);
}

void TfrmMain::TimerLikeTimer() {
  int old = likeTag_;
  likeTag_ = -old;
  likeTop_ += likeTag_;
  Os().SetControlTop(Handle(), bLike, likeTop_);
}

void TfrmMain::MoveFocus(int control, bool tell) {
  if (control == focus_) return;
  int previous = focus_;
  focus_ = control;
  if (previous == sedFly && count_.Leave()) ShowCount();
  if (tell) Os().FocusControl(Handle(), control);
}

void TfrmMain::PressEnter() {
  // Enter presses the focused push button; with anything else focused it
  // presses the default button.
  if (focus_ >= 0 && kMainFormControls[focus_].kind == platform::ControlKind::Button) {
    if (focus_ == bOK) bOKClick();
    return;
  }
  // The link, reached with Tab, opens as a click would.
  if (focus_ == lbHomePage) {
    lbHomePageClick();
    return;
  }
  bOKClick();
}

void TfrmMain::ControlInput(int control, const platform::ControlInput& input) {
  using Kind = platform::ControlInputKind;
  if (input.kind == Kind::RightClick) {
    // The count field keeps the system's own edit menu.
    if (control != sedFly) PopupMenuAt(input.point);
    return;
  }
  if (!IsControl(control)) return;
  const platform::ControlSpec& design = kMainFormControls[control];
  switch (input.kind) {
    case Kind::Click:
      // A click on the link opens it and leaves the focus where it was, as a
      // click on any text does; only the keyboard takes the focus there.
      if (TakesFocus(control) && design.kind != platform::ControlKind::LinkLabel)
        MoveFocus(control, true);
      if (design.kind == platform::ControlKind::CheckBox) {
        checked_[control] = !checked_[control];
        Os().SetControlChecked(Handle(), control, checked_[control]);
      } else if (control == bOK) {
        bOKClick();
      } else if (control == bLike) {
        bLikeClick();
      } else if (control == lbHomePage) {
        lbHomePageClick();
      }
      break;
    case Kind::Focus:
      if (TakesFocus(control)) MoveFocus(control, false);
      break;
    case Kind::KeyUp:
    case Kind::KeyDown:
      if (TakesFocus(control)) MoveFocus(control, false);
      if (control == sedFly) {
        count_.Step(input.kind == Kind::KeyUp ? 1 : -1);
        ShowCount();
      }
      break;
    case Kind::KeyEnter:
      if (TakesFocus(control)) MoveFocus(control, false);
      PressEnter();
      break;
    case Kind::KeyTab:
    case Kind::KeyBackTab:
      if (TakesFocus(control)) MoveFocus(control, false);
      MoveFocus(TabStopAfter(focus_, input.kind == Kind::KeyTab ? 1 : -1), true);
      break;
    case Kind::TextEdited:
      if (control == sedFly) count_.SetText(input.text);
      break;
    case Kind::StepUp:
    case Kind::StepDown:
      if (control != sedFly) break;
      MoveFocus(sedFly, true);
      count_.Step(input.kind == Kind::StepUp ? 1 : -1);
      ShowCount();
      break;
    case Kind::RightClick:
      break;
  }
}

bool TfrmMain::ControlChar(int control, char32_t ch) {
  if (control != sedFly) return true;
  if (CountField::AcceptsChar(ch, Os().DecimalSeparator())) return true;
  Os().Beep();
  return false;
}

}  // namespace buzzmote::main
