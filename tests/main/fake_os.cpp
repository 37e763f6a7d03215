/*
 * Implements the recording platform: most calls append one text line to calls through Log and also
 * update the public state that tests read. Posted messages wait in a deque until ProcessMessage
 * hands them, one per call, to the event sink. The registry maps a lowercased key path to values
 * whose names compare without case. RegCreateKey hands out numbered handles that the other Reg
 * calls resolve through Values until RegCloseKey drops them. The refuse flags make timers, keys,
 * writes, flushes or the tray icon fail on demand.
 */
#include "tests/main/fake_os.h"

#include <algorithm>
#include <utility>

namespace buzzmote::fakes {

namespace {

// Only ASCII 'A' to 'Z' are shifted by 32, so "SOFTWARE\X" and "software\x" become one key, while
// bytes outside that range, UTF-8 included, pass unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Gives the word used in the tray log line; "?" is reached only by a value outside the three
// enumerators.
const char* TrayName(platform::TrayAction action) {
  switch (action) {
    case platform::TrayAction::Add:
      return "add";
    case platform::TrayAction::Delete:
      return "delete";
    case platform::TrayAction::Modify:
      return "modify";
  }
  return "?";
}

}  // namespace

// Low byte first: 5 becomes the four bytes 05 00 00 00, and 0x01020304 becomes 04 03 02 01.
std::string Dword(std::uint32_t value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i)
    data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return data;
}

// Seeds the registry for a test without a handle and without the refuse flags. An existing name is
// overwritten in place and keeps its stored spelling; otherwise a new entry is appended.
void FakeOs::Store(const std::string& key, const std::string& name, platform::RegType type,
                   std::string data) {
  auto& values = registry[Lower(key)];
  for (StoredValue& v : values) {
    if (Lower(v.name) == Lower(name)) {
      v.value = {type, std::move(data)};
      return;
    }
  }
  values.push_back({name, {type, std::move(data)}});
}

// Reads straight from the map without opening a key, giving nullopt when either the key path or
// the value name is absent.
std::optional<platform::RegValue> FakeOs::Stored(const std::string& key,
                                                 const std::string& name) const {
  auto it = registry.find(Lower(key));
  if (it == registry.end()) return std::nullopt;
  for (const StoredValue& v : it->second)
    if (Lower(v.name) == Lower(name)) return v.value;
  return std::nullopt;
}

// Returns the spelling under which the value is stored, so a test can tell which spelling of a
// name the program's writes left behind.
std::optional<std::string> FakeOs::StoredName(const std::string& key,
                                              const std::string& name) const {
  auto it = registry.find(Lower(key));
  if (it == registry.end()) return std::nullopt;
  for (const StoredValue& v : it->second)
    if (Lower(v.name) == Lower(name)) return v.name;
  return std::nullopt;
}

// Keeps the order of the log and matches on the start of each line only.
std::vector<std::string> FakeOs::CallsStartingWith(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.starts_with(prefix)) out.push_back(c);
  return out;
}

// Returns false on an empty queue, which is what ends RunQueue's loop. The entry is copied and
// popped before dispatch, so a handler that posts again or pumps messages itself sees the next
// entry rather than this one.
bool FakeOs::ProcessMessage() {
  if (queue_.empty()) return false;
  Posted p = queue_.front();
  queue_.pop_front();
  if (p.quit) {
    sink->OnQuit(0);
  } else {
    sink->OnMessage(p.window, p.msg);
  }
  return true;
}

// quitPosted_ stays true after the quit is dispatched. The quit entry goes behind the messages
// already waiting, so those run first.
void FakeOs::PostQuitMessage(int exitCode) {
  Log("quit " + std::to_string(exitCode));
  quitPosted_ = true;
  queue_.push_back({{}, 0, true});
}

void FakeOs::PostMessage(platform::WindowId window, unsigned msg) {
  Log("post " + std::to_string(window.value) + " " + std::to_string(msg));
  queue_.push_back({window, msg, false});
}

// Ids start at 1, so a default id of 0 never names a live window. Only the layout of the latest
// MainForm window is kept.
platform::WindowId FakeOs::CreateWindow(platform::WindowKind kind,
                                        const platform::FormLayout* layout) {
  if (kind == platform::WindowKind::MainForm) formLayout = layout;
  platform::WindowId id{++nextWindow_};
  liveWindows.insert(id.value);
  return id;
}

// Dropping the id from topmost as well keeps that set limited to live windows.
void FakeOs::DestroyWindow(platform::WindowId window) {
  liveWindows.erase(window.value);
  topmost.erase(window.value);
}

void FakeOs::SetWindowText(platform::WindowId window, std::string_view text) {
  Log("text " + std::to_string(window.value) + " " + std::string(text));
}

void FakeOs::ShowWindow(platform::WindowId window, bool visible) {
  Log(std::string(visible ? "show " : "hide ") + std::to_string(window.value));
}

void FakeOs::SetOwnerToDesktop(platform::WindowId window) {
  Log("owner " + std::to_string(window.value));
}

// topmost mirrors the last call for each window, so tests can read the band without searching the
// log.
void FakeOs::SetTopmost(platform::WindowId window, bool on) {
  Log("topmost " + std::to_string(window.value) + (on ? " on" : " off"));
  if (on) {
    topmost.insert(window.value);
  } else {
    topmost.erase(window.value);
  }
}

void FakeOs::SetForegroundWindow(platform::WindowId window) {
  Log("foreground " + std::to_string(window.value));
}

void FakeOs::SetFocus(platform::WindowId window) {
  Log("setfocus " + std::to_string(window.value));
}

// With refuseTimers set the default id is returned and nothing is logged. The cookie is kept so
// that FireTimer can pass it back to the sink.
platform::TimerId FakeOs::SetTimer(unsigned intervalMs, std::uint32_t cookie) {
  if (refuseTimers) return {};
  platform::TimerId id{++nextTimer_};
  liveTimers[id.value] = intervalMs;
  timerCookies_[id.value] = cookie;
  Log("settimer " + std::to_string(id.value) + " " + std::to_string(intervalMs));
  return id;
}

void FakeOs::KillTimer(platform::TimerId timer) {
  liveTimers.erase(timer.value);
  Log("killtimer " + std::to_string(timer.value));
}

platform::Point FakeOs::CursorPos() {
  Log("cursor");
  return cursor;
}

// Each call adds one "caption|text|icon" line; any icon other than Stop or Error is written as
// "none".
void FakeOs::MessageBox(std::string_view caption, std::string_view text,
                        platform::MessageIcon icon) {
  const char* name = icon == platform::MessageIcon::Stop    ? "stop"
                     : icon == platform::MessageIcon::Error ? "error"
                                                            : "none";
  boxes.push_back(std::string(caption) + "|" + std::string(text) + "|" + name);
  Log("msgbox " + std::string(text));
}

// One flag stands for the icon whatever its id, so Modify succeeds only after a successful Add and
// before a Delete.
bool FakeOs::NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) {
  Log(std::string("tray ") + TrayName(action) + " w=" + std::to_string(data.window.value) +
      " id=" + std::to_string(data.id) + " msg=" + std::to_string(data.callbackMessage) +
      " icon=" + (data.icon == platform::IconId::MainForm ? "MainForm" : "Application") +
      " tip=" + std::string(data.tip));
  // As a notification area does: an icon that is not there cannot be modified.
  switch (action) {
    case platform::TrayAction::Add:
      if (refuseTrayAdd) return false;
      trayIconShown_ = true;
      return true;
    case platform::TrayAction::Modify:
      return trayIconShown_;
    case platform::TrayAction::Delete:
      // Reports whether an icon was there and clears the flag in either case: deleting twice gives
      // true, then false.
      return std::exchange(trayIconShown_, false);
  }
  return false;
}

void FakeOs::SetTrayMenu(platform::WindowId, std::span<const platform::MenuItem> items) {
  trayMenu.assign(items.begin(), items.end());
}

bool FakeOs::ShowNotification(std::string_view title, std::string_view text) {
  notifications.push_back(std::string(title) + "|" + std::string(text));
  return notificationService;
}

// Records only the visible items, each separator as "-". menuChoice is consumed: it is read and
// then reset to -1, so a later menu picks nothing unless the test sets it again.
int FakeOs::TrackPopupMenu(platform::WindowId owner, std::span<const platform::MenuItem> items,
                           platform::Point at) {
  Log("menu " + std::to_string(owner.value) + " at " + std::to_string(at.x) + "," +
      std::to_string(at.y) + " items=" + std::to_string(items.size()));
  menuCaptions.clear();
  for (const platform::MenuItem& item : items)
    if (item.visible) menuCaptions.emplace_back(item.separator ? "-" : item.caption);
  int choice = menuChoice;
  menuChoice = -1;
  return choice;
}

// Keyed by control index; the latest call for a control wins.
void FakeOs::SetControlChecked(platform::WindowId, int control, bool on) {
  checked[control] = on;
}

void FakeOs::SetControlText(platform::WindowId, int control, std::string_view text) {
  texts[control] = std::string(text);
}

void FakeOs::SetControlTop(platform::WindowId, int control, int top) {
  tops[control] = top;
}

void FakeOs::FocusControl(platform::WindowId, int control) {
  focusedControl = control;
  Log("focus " + std::to_string(control));
}

void FakeOs::ReportFailure(std::string_view text) {
  failures.emplace_back(text);
  Log("failure " + std::string(text));
}

// A refused open returns the default key, which Values cannot resolve, so every later call on it
// fails. The read-only mark goes on nextKey_ + 1, the id about to be handed out, and the key path
// is created even for read access.
platform::RegKey FakeOs::RegCreateKey(std::string_view path, platform::RegAccess access) {
  if (refuseKeys) return {};
  if (access == platform::RegAccess::Read) readKeys_.insert(nextKey_ + 1);
  registry[Lower(path)];  // created when missing
  platform::RegKey key{++nextKey_};
  openKeys_[key.value] = Lower(path);
  Log("regopen " + std::string(path));
  return key;
}

// Returns nullptr for a handle that is unknown or already closed; otherwise the value list of the
// key's lowercased path.
std::vector<FakeOs::StoredValue>* FakeOs::Values(platform::RegKey key) {
  auto it = openKeys_.find(key.value);
  return it == openKeys_.end() ? nullptr : &registry[it->second];
}

std::optional<platform::RegValue> FakeOs::RegQueryValue(platform::RegKey key,
                                                        std::string_view name) {
  Log("regquery " + std::string(name));
  auto* values = Values(key);
  if (!values) return std::nullopt;
  for (const StoredValue& v : *values)
    if (Lower(v.name) == Lower(name)) return v.value;
  return std::nullopt;
}

// The checks run in order: unknown handle, general refusal, refusal of this one name compared
// without case, then a read-only handle. Only a write that passes them all is logged, so a refused
// write leaves no "regset" line.
bool FakeOs::RegSetValue(platform::RegKey key, std::string_view name,
                         const platform::RegValue& value) {
  auto* values = Values(key);
  if (!values || refuseWrites || Lower(name) == Lower(refuseWriteOf)) return false;
  // A key opened to read has no right to write, as on Windows.
  if (readKeys_.contains(key.value)) return false;
  Log("regset " + std::string(name));
  for (StoredValue& v : *values) {
    if (Lower(v.name) == Lower(name)) {
      v.value = value;  // the stored spelling stays
      return true;
    }
  }
  values->push_back({std::string(name), value});
  return true;
}

// Stored data does not change; success is only logged.
bool FakeOs::RegFlushKey(platform::RegKey key) {
  if (!Values(key) || refuseFlushes) return false;
  Log("regflush");
  return true;
}

// The call is logged even for an unknown handle, and it removes every entry whose name matches
// without case.
void FakeOs::RegDeleteValue(platform::RegKey key, std::string_view name) {
  Log("regdel " + std::string(name));
  if (auto* values = Values(key))
    std::erase_if(*values, [&](const StoredValue& v) { return Lower(v.name) == Lower(name); });
}

// An unknown handle is logged with an empty path; operator[] inserts an entry that the erase then
// removes.
void FakeOs::RegCloseKey(platform::RegKey key) {
  Log("regclose " + openKeys_[key.value]);
  openKeys_.erase(key.value);
  readKeys_.erase(key.value);
}

// urls keeps every opened address in call order, which the face test compares as a whole.
void FakeOs::OpenUrl(std::string_view url) {
  urls.emplace_back(url);
  Log("open " + std::string(url));
}

}  // namespace buzzmote::fakes
