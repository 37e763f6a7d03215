// The main form as the application shell: start-up's work, the tray icon and
// its menu, and the ways the program ends.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/component/application.h"
#include "core/component/error.h"
#include "core/desktop/desktop.h"
#include "core/main/command_line.h"
#include "core/main/main_form.h"
#include "core/main/tray_menu.h"

namespace buzzmote::main {

void TfrmMain::StartShell() {
  std::vector<std::string> failures;
  // A save that failed while an earlier run ended (at log-off, say) could
  // not be told then: it is told now, with the system's reason.
  if (std::string earlier = Os().TakeEarlierFailure(); !earlier.empty())
    failures.push_back(std::move(earlier));
  for (std::string& failure : main::LoadSettings(Os(), *this))
    failures.push_back(std::move(failure));
  if (!failures.empty()) ReportLoadFailures(failures);
  // A box (the backend's or ours) runs a message loop, in which a close or a
  // log-off may already have come.
  if (endedWhileLoading_) {
    App().Terminate();
    return;
  }
  settingsLoaded_ = true;
  if (!StartedHidden(Os()) && !AddTrayIcon()) {
    // Without an icon the user has no menu: said once, where the desktop
    // has a way to say it, before the flies come.
    Os().ShowNotification(App().Title(), face_.noTray);
  }
  for (const platform::SessionRequest& request : std::exchange(deferredRequests_, {}))
    SessionRequest(request);
  CreateStartFlies();
}

void TfrmMain::ReportLoadFailures(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& failure : failures) {
    if (!text.empty()) text += '\n';
    text += WithFullStop(failure);
  }
  App().Tell(text, platform::MessageIcon::Stop);
}

bool TfrmMain::UpdateTrayIcon(int action, platform::IconId icon) {
  std::optional<platform::TrayAction> call;
  switch (action) {
    case kTrayAdd:
      call = platform::TrayAction::Add;
      break;
    case kTrayDelete:
      call = platform::TrayAction::Delete;
      break;
    case kTrayModify:
      call = platform::TrayAction::Modify;
      break;
    default:
      return false;
  }
  // A panel that draws the menu itself needs it with the icon, before any
  // click on it.
  if (*call == platform::TrayAction::Add) Os().SetTrayMenu(Handle(), face_.menu);
  // Without a notification area the program simply runs without its icon.
  return Os().NotifyIcon(*call, {Handle(), kTrayIconId, kTrayNotifyMessage, icon, kTrayTip});
}

bool TfrmMain::AddTrayIcon() {
  trayWanted_ = true;
  // An add that timed out may still have landed: then the icon is there to modify.
  if (UpdateTrayIcon(kTrayAdd, platform::IconId::MainForm) ||
      UpdateTrayIcon(kTrayModify, platform::IconId::MainForm)) {
    timerTray_->SetEnabled(false);
    return true;
  }
  // At log-on the taskbar may not be up yet; it may also never come (a
  // desktop without a notification area), so the tries end.
  trayTriesLeft_ = kTrayTries;
  try {
    timerTray_->SetEnabled(true);
  } catch (const Error&) {
    // Without a timer left there are no tries; TaskbarCreated still brings the icon.
  }
  return false;
}

void TfrmMain::RemoveTrayIcon() {
  trayWanted_ = false;
  timerTray_->SetEnabled(false);
  UpdateTrayIcon(kTrayDelete, platform::IconId::Application);
}

void TfrmMain::TimerTrayTimer() {
  if (trayWanted_ && !UpdateTrayIcon(kTrayAdd, platform::IconId::MainForm) && --trayTriesLeft_ > 0)
    return;
  timerTray_->SetEnabled(false);
}

void TfrmMain::TaskbarCreated() {
  // Not under "hide", and not once the icon went on the way out.
  if (trayWanted_) AddTrayIcon();
}

void TfrmMain::WMTrayNotify(int event) {
  platform::Point cursor = desktop::CursorPos(Os());
  // A panel that draws the icon itself sends no double click, only its own
  // "activate" for a left click: both mean the same here.
  if (event == platform::kTrayLButtonDblClk || event == platform::kTraySelect) {
    Settings1Click();
  } else if (event == platform::kTrayRButtonUp) {
    // Without the foreground the menu would not close when the user clicks
    // elsewhere; the null message afterwards lets it close cleanly.
    Os().SetForegroundWindow(Handle());
    PopupMenuAt(cursor);
    Os().PostMessage(Handle(), kNullMessage);
  }
}

void TfrmMain::PopupMenuAt(platform::Point at) {
  int chosen = Os().TrackPopupMenu(Handle(), face_.menu, at);
  // The item's handler runs as a message of its own, once the menu is gone.
  // The choice waits here, not in the message: another process can post a
  // message, but it cannot choose from the menu.
  if (chosen >= 0 && chosen < kMenuItemCount) QueueMenuItem(chosen);
}

void TfrmMain::QueueMenuItem(int item) {
  chosenItems_.push_back(item);
  Os().PostMessage(Handle(), kMenuCommandMessage);
}

void TfrmMain::TrayNotify(int event) {
  WMTrayNotify(event);
}

void TfrmMain::TrayMenuCommand(int item) {
  // The panel names the item by a number it got from us; one that is not a
  // visible command of this menu does nothing. The handler runs as a message
  // of its own, as a choice from the program's own menu does, so the panel
  // has its answer before any box or window opens.
  const auto menu = face_.menu;
  if (item < 0 || item >= static_cast<int>(menu.size()) || item >= kMenuItemCount) return;
  const platform::MenuItem& chosen = menu[static_cast<std::size_t>(item)];
  if (chosen.separator || !chosen.visible) return;
  QueueMenuItem(item);
}

void TfrmMain::Message(unsigned msg) {
  if (msg == kCloseRequest) {
    Close();
  } else if (msg == kMenuCommandMessage && !chosenItems_.empty()) {
    const int item = chosenItems_.front();
    chosenItems_.pop_front();
    RunMenuItem(item);
  }
}

void TfrmMain::SessionRequest(const platform::SessionRequest& request) {
  if (!settingsLoaded_) {
    deferredRequests_.push_back(request);
    return;
  }
  switch (request.command) {
    case platform::SessionCommand::ShowSettings:
      Settings1Click();
      break;
    case platform::SessionCommand::AddFlies:
      AddFlies(makeFly_, *this, static_cast<int>(request.count));
      break;
    case platform::SessionCommand::ClearFlies:
      Closeallflies1Click();
      break;
    case platform::SessionCommand::Exit:
      pmiExitClick();
      break;
  }
}

void TfrmMain::RunMenuItem(int item) {
  switch (item) {
    case Settings1:
      Settings1Click();
      break;
    case pmiAdd:
      pmiAddClick();
      break;
    case Add5flies1:
      Add5flies1Click();
      break;
    case Closeallflies1:
      Closeallflies1Click();
      break;
    case pmiAbout:
      pmiAboutClick();
      break;
    case pmiExit:
      pmiExitClick();
      break;
    default:
      break;
  }
}

void TfrmMain::Settings1Click() {
  Show();
}

void TfrmMain::pmiAddClick() {
  AddFlies(makeFly_, *this, 1);
}

void TfrmMain::Add5flies1Click() {
  AddFlies(makeFly_, *this, 5);
}

void TfrmMain::Closeallflies1Click() {
  CloseAllFlies();
}

void TfrmMain::pmiAboutClick() {
  Os().OpenUrl(face_.homePage);
}

bool TfrmMain::FormCloseQuery() {
  // The program is ending already: this is the same close, and the one save
  // has been tried.
  if (App().Ending()) return true;
  App().BeginEnding();
  if (!settingsLoaded_) {
    endedWhileLoading_ = true;
    return true;
  }
  if (!StartedHidden(Os())) RemoveTrayIcon();
  // A close from outside or a log-off cannot wait for the user to mend the
  // store: the failure is told where no one has to answer it, and the
  // program ends all the same.
  try {
    main::SaveSettings(Os(), *this);
  } catch (const Error& error) {
    App().HandleException(error);
  }
  return true;
}

void TfrmMain::SessionResumed() {
  // The log-off was cancelled: the program runs on, and the user needs the
  // icon to reach it, kept as at start-up. The settings saved at the query
  // stay saved.
  if (settingsLoaded_ && !StartedHidden(Os())) AddTrayIcon();
}

void TfrmMain::pmiExitClick() {
  // A close from outside came first; it ends the program on its own.
  if (App().Ending()) return;
  if (!settingsLoaded_) throw Halt{255};
  const bool tray = !StartedHidden(Os());
  if (tray) RemoveTrayIcon();
  try {
    main::SaveSettings(Os(), *this);
  } catch (const Error& error) {
    // The user chose Exit and is there to read why it failed.
    App().HandleException(error);
    // A close from outside while the box was open ends the program instead.
    if (App().Ending()) return;
    // The icon comes back, so the user can try again once the store is mended.
    if (tray) AddTrayIcon();
    return;
  }
  throw Halt{255};
}

void TfrmMain::CreateStartFlies() {
  main::CreateStartFlies(App(), makeFly_, *this, Count(), [this] { return checked_[chbOnTop]; });
}

void TfrmMain::CloseAllFlies() {
  main::CloseAllFlies(App());
}

void TfrmMain::ApplyTopmostToAll(bool topmost) {
  main::ApplyTopmostToAll(App(), topmost);
}

}  // namespace buzzmote::main
