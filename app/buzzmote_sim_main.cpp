// buzzmote-sim: the program on a simulated desktop, with a virtual clock,
// a scripted user, a trace and a recording. See --help.
#include <cstdio>
#include <string_view>
#include <vector>

#include "backends/sim/runner.h"

#ifdef BUZZMOTE_SIM_SHELL
#include "core/Buzzmote/buzzmote.h"
#else
#include "core/clFly/fly_form.h"
#include "core/clFly/sprite_presenter.h"
#include "core/component/application.h"
#endif

namespace {

#ifndef BUZZMOTE_SIM_SHELL
// Until the shell is here: the flies alone, each made as the start-up makes
// them, in the topmost band, with fly-away on.
int FliesOnly(buzzmote::platform::Platform& os, int flies) {
  using namespace buzzmote;
  struct FlyAway : clFly::FlySettings {
    bool FlyFromCursor() const override { return true; }
  } settings;
  clFly::SpritePresenter presenter(os);
  Application app(os);
  app.SetTitle("Buzzmote");
  app.SetShowMainForm(false);
  for (int i = 0; i < flies; ++i) {
    clFly::TFlyForm::Create(app, presenter, settings)->SetTopmost(true);
    app.ProcessMessages();
  }
  app.Run();
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace buzzmote::sim;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = ParseRunOptions(args);
  if (parsed.index() == 1) {
    std::fprintf(stderr, "buzzmote-sim: %s (see --help)\n", std::get<1>(parsed).c_str());
    return 2;
  }
  const RunOptions& options = std::get<0>(parsed);
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("buzzmote-sim %s\n", BUZZMOTE_VERSION);
    return 0;
  }
#ifdef BUZZMOTE_SIM_SHELL
  if (options.flies) {
    std::fprintf(stderr, "buzzmote-sim: --flies is gone; store Flies in the registry file\n");
    return 2;
  }
  Program program = [](Desktop& desk) { return RunBuzzmote(desk); };
#else
  Program program = [flies = options.flies.value_or(5)](Desktop& desk) {
    return FliesOnly(desk, flies);
  };
#endif
  return RunSimulation(options, program, stdout, stderr);
}
