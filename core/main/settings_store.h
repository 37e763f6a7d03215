// The four settings in the current user's registry, and the entry that
// starts the program at log-on. While the program runs the settings live
// only in the settings window's controls; this moves them in and out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::main {

inline constexpr std::string_view kSettingsKey = "Software\\BuzzmotePro";
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValue = "BuzzmotePro";

enum class Switch { FlyAway, Startup, OnTop };

// What holds the settings: the settings window's controls.
class SettingsControls {
 public:
  virtual bool Checked(Switch which) const = 0;
  virtual void SetChecked(Switch which, bool checked) = 0;
  virtual int Count() const = 0;               // as the field reads, not clamped
  virtual void SetCount(long long count) = 0;  // clamps

 protected:
  ~SettingsControls() = default;
};

// Stored values into the controls; a value that is missing leaves its
// control as it is. A value that is not a 4-byte number leaves its control
// as it is too, and its failure text is among those returned, in the order
// read; the other values load all the same.
std::vector<std::string> LoadSettings(platform::Platform& os, SettingsControls& controls);

// The controls into the registry, the four values as one change of the
// store, then the start-up entry written or removed. Throws on the first
// refused write, with the system's reason; nothing after it is written.
void SaveSettings(platform::Platform& os, const SettingsControls& controls);

// The Run entry's data: the path, quoted when it holds a blank, since the
// system would otherwise start whatever file is named by the part before it.
std::string RunCommand(std::string_view programPath);

}  // namespace buzzmote::main
