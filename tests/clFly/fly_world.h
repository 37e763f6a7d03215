// A simulated desktop with what a fly needs around it: the application and
// its main form, the shared presenter and the fly-away setting.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backends/sim/desktop.h"
#include "core/clFly/fly_form.h"
#include "core/clFly/sprite_presenter.h"
#include "core/component/application.h"
#include "core/component/random.h"

namespace buzzmote::clFly::testing {

class SettingsStub final : public FlySettings {
 public:
  bool flyAway = true;
  bool FlyFromCursor() const override { return flyAway; }
};

// What the tests set of a fly before a tick: a fly in mid-life.
struct FlyState {
  FlyMode mode = fmCrawl;
  double x = 500;
  double y = 500;
  int heading = 4;
  int frame = 1;
  int steps = 50;
  int groom = 0;
  int enter = 0;
  int away = 0;
  int wobble = 3;
};
void Put(TFlyForm& fly, const FlyState& state);

// The program's main form, made first as the program makes it: closing any
// later form only hides it.
Form* MakeMainForm(Application& app);

class FlyWorld {
 public:
  explicit FlyWorld(sim::DesktopOptions options = {},
                    SpritePresenter::Keep keep = SpritePresenter::Keep::DecodedSprites);
  explicit FlyWorld(platform::Size screen, platform::Size workArea);
  ~FlyWorld();

  TFlyForm* NewFly() { return TFlyForm::Create(app, presenter, settings); }
  const sim::Window& WindowOf(const TFlyForm& fly) const;

  // Trace events of one kind since the last Mark(), as their lines.
  void Mark() { mark_ = desk.TraceLines().size(); }
  std::vector<std::string> Events(std::string_view ev) const;
  // Sprites drawn since the last Mark().
  std::vector<std::string> Drawn() const;

  sim::Desktop desk;
  SpritePresenter presenter;
  SettingsStub settings;
  Application app;

 private:
  std::size_t mark_ = 0;
};

// The value of a field of a flat JSON trace line, as written (strings
// without their quotes); empty when the line has no such field.
std::string Field(std::string_view line, std::string_view key);

// Reseeds the application's generator and returns a copy of it, seeded
// alike. The simulated performance counter moves on by the same amount at
// every reading within one virtual millisecond, so the next reading can be
// foretold.
RandomGenerator ReseedAlike(FlyWorld& world);

// The premultiplied image a sprite must reach the window as, decoded afresh.
std::vector<std::uint8_t> Expected(platform::Platform& os, std::string_view sprite);

// A platform that serves chosen bytes under chosen resource names and passes
// every other call on to the simulated desktop.
class ResourceOverlay final : public platform::Platform {
 public:
  explicit ResourceOverlay(sim::Desktop& desk) : desk_(desk) {}
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> resources;

  std::span<const std::uint8_t> FindResource(std::string_view name) override;

  void SetEventSink(platform::EventSink* sink) override { desk_.SetEventSink(sink); }
  void HandleMessage() override { desk_.HandleMessage(); }
  bool ProcessMessage() override { return desk_.ProcessMessage(); }
  void PostQuitMessage(int code) override { desk_.PostQuitMessage(code); }
  void PostMessage(platform::WindowId w, unsigned msg) override { desk_.PostMessage(w, msg); }
  platform::WindowId CreateWindow(platform::WindowKind kind,
                                  const platform::FormLayout* layout) override {
    return desk_.CreateWindow(kind, layout);
  }
  void DestroyWindow(platform::WindowId w) override { desk_.DestroyWindow(w); }
  void SetWindowText(platform::WindowId w, std::string_view t) override {
    desk_.SetWindowText(w, t);
  }
  void ShowWindow(platform::WindowId w, bool v) override { desk_.ShowWindow(w, v); }
  void SetWindowPos(platform::WindowId w, platform::Point p) override { desk_.SetWindowPos(w, p); }
  void SetWindowSize(platform::WindowId w, platform::Size s) override { desk_.SetWindowSize(w, s); }
  void SetOwnerToDesktop(platform::WindowId w) override { desk_.SetOwnerToDesktop(w); }
  void SetTopmost(platform::WindowId w, bool on) override { desk_.SetTopmost(w, on); }
  void PutBelowFullScreen(platform::WindowId w, int monitor) override {
    desk_.PutBelowFullScreen(w, monitor);
  }
  void SetForegroundWindow(platform::WindowId w) override { desk_.SetForegroundWindow(w); }
  void SetFocus(platform::WindowId w) override { desk_.SetFocus(w); }
  bool SetLayeredStyle(platform::WindowId w) override { return desk_.SetLayeredStyle(w); }
  bool UpdateLayeredWindow(platform::WindowId w, platform::Point p,
                           const platform::LayeredImage& image, std::uint8_t alpha) override {
    return desk_.UpdateLayeredWindow(w, p, image, alpha);
  }
  std::string LastErrorText() override { return desk_.LastErrorText(); }
  platform::TimerId SetTimer(unsigned ms, std::uint32_t cookie) override {
    return desk_.SetTimer(ms, cookie);
  }
  void KillTimer(platform::TimerId t) override { desk_.KillTimer(t); }
  platform::Point CursorPos() override { return desk_.CursorPos(); }
  platform::Size ScreenSize() override { return desk_.ScreenSize(); }
  platform::Size WorkAreaSize() override { return desk_.WorkAreaSize(); }
  int MonitorCount() override { return desk_.MonitorCount(); }
  platform::MonitorInfo Monitor(int i) override { return desk_.Monitor(i); }
  void MessageBox(std::string_view c, std::string_view t, platform::MessageIcon i) override {
    desk_.MessageBox(c, t, i);
  }
  void Beep() override { desk_.Beep(); }
  bool NotifyIcon(platform::TrayAction a, const platform::TrayIconData& d) override {
    return desk_.NotifyIcon(a, d);
  }
  int TrackPopupMenu(platform::WindowId o, std::span<const platform::MenuItem> items,
                     platform::Point at) override {
    return desk_.TrackPopupMenu(o, items, at);
  }
  void SetTrayMenu(platform::WindowId o, std::span<const platform::MenuItem> items) override {
    desk_.SetTrayMenu(o, items);
  }
  bool ShowNotification(std::string_view title, std::string_view text) override {
    return desk_.ShowNotification(title, text);
  }
  void SetControlChecked(platform::WindowId f, int c, bool on) override {
    desk_.SetControlChecked(f, c, on);
  }
  void SetControlText(platform::WindowId f, int c, std::string_view t) override {
    desk_.SetControlText(f, c, t);
  }
  void SetControlTop(platform::WindowId f, int c, int top) override {
    desk_.SetControlTop(f, c, top);
  }
  void FocusControl(platform::WindowId f, int c) override { desk_.FocusControl(f, c); }
  char32_t DecimalSeparator() override { return desk_.DecimalSeparator(); }
  platform::RegKey RegCreateKey(std::string_view p, platform::RegAccess a) override {
    return desk_.RegCreateKey(p, a);
  }
  std::optional<platform::RegValue> RegQueryValue(platform::RegKey k, std::string_view n) override {
    return desk_.RegQueryValue(k, n);
  }
  bool RegSetValue(platform::RegKey k, std::string_view n, const platform::RegValue& v) override {
    return desk_.RegSetValue(k, n, v);
  }
  bool RegFlushKey(platform::RegKey k) override { return desk_.RegFlushKey(k); }
  void RegDeleteValue(platform::RegKey k, std::string_view n) override {
    desk_.RegDeleteValue(k, n);
  }
  void RegCloseKey(platform::RegKey k) override { desk_.RegCloseKey(k); }
  void OpenUrl(std::string_view u) override { desk_.OpenUrl(u); }
  std::string CommandLine() override { return desk_.CommandLine(); }
  void WriteOutput(platform::OutputStream s, std::string_view t) override {
    desk_.WriteOutput(s, t);
  }
  std::string UsageNotes() override { return desk_.UsageNotes(); }
  std::string ModuleFileName() override { return desk_.ModuleFileName(); }
  std::uint32_t TickCount() override { return desk_.TickCount(); }
  std::uint64_t PerformanceCounter() override { return desk_.PerformanceCounter(); }
  std::string UserLanguage() override { return desk_.UserLanguage(); }
  platform::SessionClaim ClaimSession(const platform::SessionRequest& r) override {
    return desk_.ClaimSession(r);
  }
  void ReportFailure(std::string_view t) override { desk_.ReportFailure(t); }
  std::string TakeEarlierFailure() override { return desk_.TakeEarlierFailure(); }
  bool Tracing() const override { return desk_.Tracing(); }
  void Trace(std::string_view e, std::span<const platform::TraceField> f) override {
    desk_.Trace(e, f);
  }

 private:
  sim::Desktop& desk_;
};

}  // namespace buzzmote::clFly::testing
