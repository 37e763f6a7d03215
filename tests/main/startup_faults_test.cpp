// Start-up on a desktop that refuses something from the first moment on,
// before any scripted user could act.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backends/sim/desktop.h"
#include "core/Buzzmote/buzzmote.h"

namespace buzzmote::main {
namespace {

struct StartupFault {
  const char* name;
  sim::Fault fault;
  std::optional<int> exitCode;  // none: still running when the time is up
  bool trayIcon;
  std::size_t flies;
  std::string firstBox;  // "caption|icon|start of the text", or empty for none
};

class StartUpWithAFault : public testing::TestWithParam<StartupFault> {};

TEST_P(StartUpWithAFault, EndsOrRunsAsTheProgramShould) {
  const StartupFault& c = GetParam();
  sim::DesktopOptions options;
  options.endMs = 2000;
  sim::Desktop desk(options);
  desk.SetFault(c.fault, true);

  std::optional<int> code;
  try {
    code = RunBuzzmote(desk);
  } catch (const sim::TimeUp&) {
  }

  EXPECT_EQ(code, c.exitCode);
  EXPECT_EQ(desk.Tray().has_value(), c.trayIcon);
  EXPECT_EQ(desk.Flies().size(), c.flies);
  if (c.firstBox.empty()) {
    EXPECT_TRUE(desk.MessageBoxes().empty());
  } else {
    ASSERT_FALSE(desk.MessageBoxes().empty());
    const auto& box = desk.MessageBoxes().front();
    const char* icon = box.icon == platform::MessageIcon::Stop    ? "stop"
                       : box.icon == platform::MessageIcon::Error ? "error"
                                                                  : "none";
    const std::string shown = box.caption + "|" + icon + "|" + box.text;
    EXPECT_EQ(shown.substr(0, c.firstBox.size()), c.firstBox) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StartUpWithAFault,
    testing::Values(
        // Without a notification area the program runs on, quietly, without its icon.
        StartupFault{"NoNotificationArea", sim::Fault::TrayAdd, std::nullopt, false, 5, ""},
        // The settings window's own timer is the first one asked for: start-up stops there.
        StartupFault{
            "NoTimers", sim::Fault::Timers, 1, false, 0,
            "Application Error|error|Exception EOutOfResources in module Buzzmote.exe at "},
        // A refused write is only met when the settings are saved: start-up is unaffected.
        StartupFault{"NoRegistryWrites", sim::Fault::RegistryWrite, std::nullopt, true, 5, ""}),
    [](const testing::TestParamInfo<StartupFault>& info) { return info.param.name; });

}  // namespace
}  // namespace buzzmote::main
