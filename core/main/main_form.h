// TfrmMain: the main form. Hidden for most of the run, it carries the tray
// icon and its menu, and its visible face is the settings window, whose
// controls are the program's only copy of the settings.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "core/clFly/fly_form.h"
#include "core/component/form.h"
#include "core/component/timer.h"
#include "core/main/count_field.h"
#include "core/main/face.h"
#include "core/main/main_form_layout.h"
#include "core/main/roster.h"
#include "core/main/settings_store.h"

namespace buzzmote::main {

// The actions of UpdateTrayIcon, as the program numbers them.
inline constexpr int kTrayAdd = 1;
inline constexpr int kTrayDelete = 2;
inline constexpr int kTrayModify = 3;

class TfrmMain : public Form, public clFly::FlySettings, public SettingsControls {
 public:
  // The texts follow the user's language, asked of the desktop once, here.
  TfrmMain(Application& app, FlyFactory makeFly);
  TfrmMain(Application& app, FlyFactory makeFly, const Face& face);
  ~TfrmMain() override;

  // Once the form exists, before the message loop: settings, tray icon,
  // the first flies.
  void StartShell();

  // The settings window's state, as the user sees it.
  bool IsChecked(Control control) const { return checked_[control]; }
  const std::string& CountText() const { return count_.Text(); }
  int FocusedControl() const { return focus_; }  // -1 before the first showing
  int LikeTag() const { return likeTag_; }
  int LikeTop() const { return likeTop_; }
  Timer& TimerLike() const { return *timerLike_; }

  // clFly::FlySettings: read live, each time the cursor touches a fly.
  bool FlyFromCursor() const override { return checked_[chbFlyFromCursor]; }

  // SettingsControls
  bool Checked(Switch which) const override;
  void SetChecked(Switch which, bool checked) override;
  int Count() const override { return count_.Value(); }
  void SetCount(long long count) override;

  // Form
  void Message(unsigned msg) override;
  void TrayNotify(int event) override;
  void SessionResumed() override;
  void ControlInput(int control, const platform::ControlInput& input) override;
  bool ControlChar(int control, char32_t ch) override;

  // Handlers of the settings window.
  void FormShow();
  void FormHide();
  void bOKClick();
  void lbHomePageClick();
  void bLikeClick();
  void TimerLikeTimer();

  // The shell: tray icon, menu, ways out.
  void UpdateTrayIcon(int action, platform::IconId icon);
  void WMTrayNotify(int event);
  bool FormCloseQuery();
  void Settings1Click();
  void pmiAddClick();
  void Add5flies1Click();
  void Closeallflies1Click();
  void pmiAboutClick();
  void pmiExitClick();

  // The roster, on this program's flies.
  void CreateStartFlies();
  void CloseAllFlies();
  void ApplyTopmostToAll(bool topmost);

 private:
  platform::Platform& Os() const { return App().Os(); }
  void RunMenuItem(int item);
  void PopupMenuAt(platform::Point at);
  void ReportLoadFailures(const std::vector<std::string>& failures);
  // Moves the keyboard focus; leaving the count field clamps it. `tell`
  // passes the move on to the window, unless the window made it itself.
  void MoveFocus(int control, bool tell);
  void PressEnter();
  void ShowCount();

  // Before loading has finished the controls hold defaults, not the user's
  // settings: a close then ends the program without saving them.
  bool settingsLoaded_ = false;
  bool endedWhileLoading_ = false;
  const Face& face_;
  FlyFactory makeFly_;
  Timer* timerLike_ = nullptr;
  Timer* timer1_ = nullptr;
  std::array<bool, kControlCount> checked_{};
  CountField count_;
  int likeTag_ = 1;
  int likeTop_;
  int focus_ = -1;
  // Menu items chosen and not yet run, oldest first.
  std::deque<int> chosenItems_;
};

}  // namespace buzzmote::main
