#include "core/Buzzmote/buzzmote.h"

#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "core/clFly/fly_form.h"
#include "core/clFly/sprite_presenter.h"
#include "core/component/application.h"
#include "core/component/error.h"
#include "core/main/launch_command.h"
#include "core/main/main_form.h"

namespace buzzmote {

namespace {

constexpr int kStartupFailed = 1;
constexpr char kTitle[] = "Buzzmote";

std::string ModuleName(platform::Platform& os) {
  std::string path = os.ModuleFileName();
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Start-up up to the message loop. Returns the exit code when the program
// ends here already: a failure, or the Exit item chosen while the start-up
// flies were being made.
std::optional<int> StartUp(platform::Platform& os, Application& app,
                           clFly::SpritePresenter& presenter, bool opensSettings) {
  try {
    app.SetTitle(kTitle);
    auto* frmMain = new main::TfrmMain(app, FlyEngine(app, presenter));
    app.SetShowMainForm(false);
    // Asked for before the settings are loaded, it waits for them.
    if (opensSettings) frmMain->SessionRequest({platform::SessionCommand::ShowSettings, 0});
    frmMain->StartShell();
  } catch (const Halt& halt) {
    return halt.exitCode;
  } catch (const std::exception& error) {
    os.MessageBox("Application Error", StartupErrorText(error, ModuleName(os)),
                  platform::MessageIcon::Error);
    return kStartupFailed;
  }
  return std::nullopt;
}

// One copy per session: a later start hands its request to the copy that
// runs and ends. Returns the exit code when this start ends here.
std::optional<int> HandOver(platform::Platform& os, const main::LaunchCommand& launch) {
  switch (os.ClaimSession(launch.request)) {
    case platform::SessionClaim::HandedOver:
      return 0;
    case platform::SessionClaim::NoAnswer:
      // A second set of flies would fight the first over the same settings.
      os.MessageBox(kTitle, "Buzzmote is already running in this session, but does not answer.",
                    platform::MessageIcon::Stop);
      return kStartupFailed;
    case platform::SessionClaim::Claimed:
      break;
  }
  // Adding, clearing or ending flies that do not exist does nothing.
  if (!launch.startsAlone) return 0;
  return std::nullopt;
}

}  // namespace

main::FlyFactory FlyEngine(Application& app, clFly::SpritePresenter& presenter) {
  return [&app, &presenter](const clFly::FlySettings& settings, bool topmost) {
    clFly::TFlyForm::Create(app, presenter, settings)->SetTopmost(topmost);
  };
}

std::variant<int, main::LaunchCommand> AnswerCommandLine(platform::Console& console) {
  main::ParsedLaunch parsed = main::ParseLaunchCommand(console.CommandLine());
  if (const main::Answer* answer = std::get_if<main::Answer>(&parsed)) {
    console.WriteOutput(platform::OutputStream::Out, *answer == main::Answer::Usage
                                                         ? main::UsageText(console.UsageNotes())
                                                         : main::VersionText());
    return 0;
  }
  if (const main::Refusal* refusal = std::get_if<main::Refusal>(&parsed)) {
    std::string text = refusal->text;
    if (refusal->withUsage) text += "\n" + main::UsageText(console.UsageNotes());
    console.WriteOutput(platform::OutputStream::Err, text);
    return refusal->exitCode;
  }
  return std::get<main::LaunchCommand>(parsed);
}

int RunBuzzmote(platform::Platform& os) {
  std::variant<int, main::LaunchCommand> answered = AnswerCommandLine(os);
  if (const int* ended = std::get_if<int>(&answered)) return *ended;
  const main::LaunchCommand& launch = std::get<main::LaunchCommand>(answered);
  if (std::optional<int> ended = HandOver(os, launch)) return *ended;

  // The presenter outlives the application: the flies draw through it until
  // their windows are destroyed with the application.
  clFly::SpritePresenter presenter(os);
  int exitCode = 0;
  {
    Application app(os);
    if (std::optional<int> ended = StartUp(os, app, presenter, launch.opensSettings)) {
      exitCode = *ended;
    } else {
      try {
        app.Run();
      } catch (const Halt& halt) {
        exitCode = halt.exitCode;
      }
    }
  }  // every form destroyed here, flies and their timers with them
  return exitCode;
}

}  // namespace buzzmote
