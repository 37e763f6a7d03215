// The application's error report: the message, the title, the full stop rule.
#include <gtest/gtest.h>

#include <regex>

#include "backends/sim/desktop.h"
#include "core/component/application.h"
#include "core/component/error.h"
#include "core/component/timer.h"

namespace buzzmote {
namespace {

// The full stop is added only when the last byte sorts above '.' (0x2E): '/' is 0x2F, while '-',
// '!', ' ' and '\'' are below it. Bytes of 128 and up count as above, and an empty message stays
// empty.
TEST(ErrorReport, FullStopWhenTheLastCharacterSortsAboveIt) {
  struct Case {
    std::string message;
    std::string shown;
  } cases[] = {
      {"No!!!!!", "No!!!!!"},  // '!' sorts below '.'
      {"Not enough timers available", "Not enough timers available."},
      {"The png image could not be loaded from the resource ID.",
       "The png image could not be loaded from the resource ID."},
      {"path/", "path/."},   // '/' is just above '.'
      {"minus-", "minus-"},  // '-' is just below it
      {"ends in a blank ", "ends in a blank "},
      {"Access is denied", "Access is denied."},
      {"Invalid data type for 'Flies'", "Invalid data type for 'Flies'"},
      {"设置", "设置."},  // bytes above 127 sort above the full stop
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
  }
}

TEST(ErrorReport, HandlerErrorsAreShownAndTheLoopGoesOn) {
  sim::Desktop desk;
  Application app(desk);
  app.SetTitle("Buzzmote");
  Timer timer(app, &app);
  timer.SetInterval(10);
  int ticks = 0;
  timer.SetOnTimer([&] {
    ++ticks;
    throw Error("Failed to set data for 'Flies'");
  });
  // A 10 ms timer run to 20 ticks twice. Each throw is caught by the loop and shown, and the loop
  // keeps going.
  desk.RunUntil(20);
  EXPECT_EQ(ticks, 2);
  ASSERT_EQ(desk.MessageBoxes().size(), 2u);
  // The box takes the application's title and the Stop icon. No full stop is added because the
  // text ends in a quote.
  EXPECT_EQ(desk.MessageBoxes()[0].caption, "Buzzmote");
  EXPECT_EQ(desk.MessageBoxes()[0].text, "Failed to set data for 'Flies'");  // ' sorts below .
  EXPECT_EQ(desk.MessageBoxes()[0].icon, platform::MessageIcon::Stop);
}

TEST(ErrorReport, StartupFailureNamesKindModuleAndAddress) {
  Error error("Invalid data type for 'Flies'", "ERegistryException");
  std::string text = StartupErrorText(error, "Buzzmote.exe");
  // The form is "Exception KIND in module MODULE at ADDRESS." followed by the message on the next
  // line. The address is at least 8 uppercase hex digits.
  EXPECT_TRUE(std::regex_match(
      text, std::regex("Exception ERegistryException in module Buzzmote\\.exe at [0-9A-F]{8,}\\.\n"
                       "Invalid data type for 'Flies'")))
      << text;
}

TEST(ErrorReport, FormatFillsTheOnePlaceholder) {
  EXPECT_EQ(Format("A component named %s already exists", "Timer1"),
            "A component named Timer1 already exists");
  // With no placeholder the argument is ignored.
  EXPECT_EQ(Format("no placeholder", "x"), "no placeholder");
}

}  // namespace
}  // namespace buzzmote
