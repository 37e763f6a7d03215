#include "core/Buzzmote/buzzmote.h"

#include <exception>
#include <optional>
#include <string>

#include "core/clFly/fly_form.h"
#include "core/clFly/sprite_presenter.h"
#include "core/component/application.h"
#include "core/component/error.h"
#include "core/main/main_form.h"

namespace buzzmote {

namespace {

constexpr int kStartupFailed = 1;

std::string ModuleName(platform::Platform& os) {
  std::string path = os.ModuleFileName();
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Start-up up to the message loop. Returns the exit code when the program
// ends here already: a failure, or the Exit item chosen while the start-up
// flies were being made.
std::optional<int> StartUp(platform::Platform& os, Application& app,
                           clFly::SpritePresenter& presenter) {
  try {
    app.SetTitle("Buzzmote");
    auto* frmMain = new main::TfrmMain(app, FlyEngine(app, presenter));
    app.SetShowMainForm(false);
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

}  // namespace

main::FlyFactory FlyEngine(Application& app, clFly::SpritePresenter& presenter) {
  return [&app, &presenter](const clFly::FlySettings& settings, bool topmost) {
    clFly::TFlyForm::Create(app, presenter, settings)->SetTopmost(topmost);
  };
}

int RunBuzzmote(platform::Platform& os) {
  // The presenter outlives the application: the flies draw through it until
  // their windows are destroyed with the application.
  clFly::SpritePresenter presenter(os);
  int exitCode = 0;
  {
    Application app(os);
    if (std::optional<int> ended = StartUp(os, app, presenter)) {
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
