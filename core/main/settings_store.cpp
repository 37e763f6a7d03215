#include "core/main/settings_store.h"

#include <array>
#include <cstdint>
#include <optional>

#include "core/component/error.h"

namespace buzzmote::main {

namespace {

constexpr std::string_view kRegistryError = "ERegistryException";

// Both keys are opened (and created when missing) for the length of one
// load or save, and closed however that ends.
class OpenKey {
 public:
  OpenKey(platform::Platform& os, std::string_view path, platform::RegAccess access)
      : os_(os), key_(os.RegCreateKey(path, access)) {}
  ~OpenKey() {
    if (key_) os_.RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  std::optional<std::int32_t> ReadInteger(std::string_view name) const {
    if (!key_) return std::nullopt;
    std::optional<platform::RegValue> value = os_.RegQueryValue(key_, name);
    if (!value) return std::nullopt;
    // The data is fetched into a 4-byte buffer before its type is looked at,
    // so anything longer fails on the fetch.
    if (value->data.size() > 4) Fail("Failed to get data for '%s'", name);
    if (value->type != platform::RegType::Dword) Fail("Invalid data type for '%s'", name);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < value->data.size(); ++i)
      bits |= std::uint32_t{static_cast<unsigned char>(value->data[i])} << (8 * i);
    return static_cast<std::int32_t>(bits);
  }

  void WriteInteger(std::string_view name, std::int32_t number) {
    auto bits = static_cast<std::uint32_t>(number);
    std::string data(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
      data[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    Write(name, {platform::RegType::Dword, std::move(data)});
  }

  void WriteString(std::string_view name, std::string_view text) {
    std::string data(text);
    data += '\0';
    Write(name, {platform::RegType::Sz, std::move(data)});
  }

  void DeleteValue(std::string_view name) const {
    if (key_) os_.RegDeleteValue(key_, name);
  }

  // The values written so far reach the store together. A refusal names the
  // first of them, since none of them was stored.
  void Flush() {
    if (unflushed_.empty()) return;
    if (!os_.RegFlushKey(key_)) FailWithReason(unflushed_);
    unflushed_.clear();
  }

 private:
  void Write(std::string_view name, const platform::RegValue& value) {
    // A key that could not be opened says why as a refused write does.
    if (!key_) FailWithReason(name);
    if (!os_.RegSetValue(key_, name, value)) FailWithReason(name);
    if (unflushed_.empty()) unflushed_ = name;
  }

  [[noreturn]] static void Fail(std::string_view pattern, std::string_view name) {
    throw Error(Format(pattern, name), kRegistryError);
  }

  // The system's own words follow the program's, so the user learns why.
  [[noreturn]] void FailWithReason(std::string_view name) const {
    std::string text = Format("Failed to set data for '%s'", name);
    std::string reason = SystemErrorText(os_.LastErrorText());
    if (!reason.empty()) text += ": " + reason;
    throw Error(text, kRegistryError);
  }

  platform::Platform& os_;
  platform::RegKey key_;
  std::string unflushed_;
};

struct SwitchValue {
  std::string_view name;
  Switch which;
};

// The start-up switch is read as "StartUp" and written as "Startup": the
// registry ignores case, so both name one value.
constexpr std::array<SwitchValue, 3> kSwitchesRead{{
    {"FlyAway", Switch::FlyAway},
    {"StartUp", Switch::Startup},
    {"OnTop", Switch::OnTop},
}};
constexpr std::array<SwitchValue, 3> kSwitchesWritten{{
    {"FlyAway", Switch::FlyAway},
    {"OnTop", Switch::OnTop},
    {"Startup", Switch::Startup},
}};
constexpr std::string_view kFlies = "Flies";

}  // namespace

std::vector<std::string> LoadSettings(platform::Platform& os, SettingsControls& controls) {
  OpenKey key(os, kSettingsKey, platform::RegAccess::Read);
  std::vector<std::string> failures;
  // One unreadable value costs only its own setting: the next save writes
  // it back with its right type.
  auto read = [&](std::string_view name) -> std::optional<std::int32_t> {
    try {
      return key.ReadInteger(name);
    } catch (const Error& error) {
      failures.emplace_back(error.what());
      return std::nullopt;
    }
  };
  for (const SwitchValue& s : kSwitchesRead) {
    if (std::optional<std::int32_t> stored = read(s.name))
      controls.SetChecked(s.which, *stored != 0);
  }
  if (std::optional<std::int32_t> stored = read(kFlies)) controls.SetCount(*stored);
  return failures;
}

void SaveSettings(platform::Platform& os, const SettingsControls& controls) {
  {
    OpenKey key(os, kSettingsKey, platform::RegAccess::Write);
    for (const SwitchValue& s : kSwitchesWritten)
      key.WriteInteger(s.name, controls.Checked(s.which) ? 1 : 0);
    key.WriteInteger(kFlies, controls.Count());
    // Stopped half-way, a save must not leave a mix of old and new values.
    key.Flush();
  }
  // Only once the four values are stored: the entry never runs ahead of
  // the switch it follows.
  OpenKey run(os, kRunKey, platform::RegAccess::Write);
  if (controls.Checked(Switch::Startup)) {
    run.WriteString(kRunValue, RunCommand(os.ModuleFileName()));
  } else {
    run.DeleteValue(kRunValue);
  }
}

std::string RunCommand(std::string_view programPath) {
  if (programPath.find_first_of(" \t") == std::string_view::npos) return std::string(programPath);
  return "\"" + std::string(programPath) + "\"";
}

}  // namespace buzzmote::main
