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

// A refused tray add is tried again this often, this many times: for two
// minutes, long enough for a taskbar that comes up late at log-on.
inline constexpr unsigned kTrayRetryMs = 2000;
inline constexpr int kTrayTries = 60;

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
  void TrayMenuCommand(int item) override;
  void SessionRequest(const platform::SessionRequest& request) override;
  void TaskbarCreated() override;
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
  // False when the notification area refused the call.
  bool UpdateTrayIcon(int action, platform::IconId icon);
  // The icon as the program keeps it, from start-up until it is removed on
  // the way out: a refused add is tried again, and the icon comes back when
  // the notification area is made anew. True when the icon is there now.
  bool AddTrayIcon();
  void RemoveTrayIcon();
  void TimerTrayTimer();
  bool TrayIconWanted() const { return trayWanted_; }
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
  // A chosen item waits in the program's own queue for its message, which
  // another process can post but cannot fill.
  void QueueMenuItem(int item);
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
  // Later starts' requests that came while the settings were loading: they
  // act on the user's settings, so they wait for them.
  std::vector<platform::SessionRequest> deferredRequests_;
  const Face& face_;
  FlyFactory makeFly_;
  Timer* timerLike_ = nullptr;
  Timer* timer1_ = nullptr;
  Timer* timerTray_ = nullptr;
  bool trayWanted_ = false;
  int trayTriesLeft_ = 0;
  std::array<bool, kControlCount> checked_{};
  CountField count_;
  int likeTag_ = 1;
  int likeTop_;
  int focus_ = -1;
  // Menu items chosen and not yet run, oldest first.
  std::deque<int> chosenItems_;
};

}  // namespace buzzmote::main
