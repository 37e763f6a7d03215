/*
 * Keeps the simulated desktop's state for windows, layered images, monitors and cursor, session
 * visibility, faults, tracing, shell calls and the two clocks. Each window call goes through Live,
 * so once the desktop is inert the call finds no window and changes nothing. Window calls update
 * the WindowStack and the foreground and focus ids. Fly windows and the settings window also write
 * trace events, but only while Tracing holds. The layered calls set lastError_ the way Windows
 * keeps its last-error text, and every success resets it. Both clocks derive from the seed and the
 * virtual time now_.
 */
#include "backends/sim/desktop.h"

#include <algorithm>

#ifdef BUZZMOTE_SIM_RESOURCES
#include "resources/resources.h"
#endif

namespace buzzmote::sim {

using platform::TraceField;

namespace {

constexpr std::int64_t kTicksPerMs = 10000;  // a 10 MHz performance counter
// What a reading costs on a real machine, in counter ticks.
constexpr std::uint64_t kTicksPerReading = 7;

constexpr const char* kNoError = "The operation completed successfully.";

}  // namespace

Desktop::Desktop(DesktopOptions options)
    : options_(std::move(options)),
      monitors_(options_.monitors),
      workArea_(options_.workArea),
      lastError_(kNoError) {
  // With no monitors given, one is made from options.screen at (0, 0). SetMonitors refuses an
  // empty list, so monitors_ is never empty after this point.
  if (monitors_.empty())
    monitors_.push_back({{0, 0, options_.screen.width, options_.screen.height}});
  const platform::Rect& primary = monitors_[0].bounds;
  // The cursor starts at the centre of the primary, (960, 540) for 1920x1080.
  cursor_ = {primary.left + primary.width / 2, primary.top + primary.height / 2};
}

Desktop::~Desktop() = default;

std::vector<const Window*> Desktop::Flies() const {
  std::vector<const Window*> out;
  for (const Window* w : windows_.All()) {
    if (IsFly(w)) out.push_back(w);
  }
  return out;
}

// n is 1-based, and 0 or a number past the count gives null. The whole list is rebuilt on each
// call.
const Window* Desktop::Fly(int n) const {
  auto flies = Flies();
  if (n < 1 || static_cast<std::size_t>(n) > flies.size()) return nullptr;
  return flies[n - 1];
}

// The first MainForm found, in the order All returns.
const Window* Desktop::MainFormWindow() const {
  for (const Window* w : windows_.All()) {
    if (w->kind == platform::WindowKind::MainForm) return w;
  }
  return nullptr;
}

platform::Size Desktop::Screen() const {
  return {monitors_[0].bounds.width, monitors_[0].bounds.height};
}

// The full-screen windows are fitted against the new layout before the layout is applied. Only the
// primary's size changes; its position and the other monitors stay as they were.
void Desktop::SetScreenSize(platform::Size size) {
  std::vector<MonitorSpec> next = monitors_;
  next[0].bounds.width = size.width;
  next[0].bounds.height = size.height;
  FitFullScreen(next);
  monitors_[0].bounds.width = size.width;
  monitors_[0].bounds.height = size.height;
  cursor_ = ClampToMonitors(cursor_);
}

void Desktop::SetMonitors(std::vector<MonitorSpec> monitors) {
  if (monitors.empty()) return;
  FitFullScreen(monitors);
  monitors_ = std::move(monitors);
  // The work area goes back to its default, which follows the primary's new size.
  workArea_.reset();
  cursor_ = ClampToMonitors(cursor_);
}

bool Desktop::OnSomeMonitor(platform::Point p) const {
  return std::ranges::any_of(monitors_, [p](const MonitorSpec& m) {
    const platform::Rect& r = m.bounds;
    // The right and bottom edges are excluded: on a 1920-pixel monitor at x = 0, the point x =
    // 1920 lies off it.
    return p.x >= r.left && p.y >= r.top && p.x < r.left + r.width && p.y < r.top + r.height;
  });
}

// The cursor cannot leave the monitors: a point off them all is held at the
// primary's edge.
platform::Point Desktop::ClampToMonitors(platform::Point p) const {
  if (OnSomeMonitor(p)) return p;
  // The point is always held to the primary, even when it is nearer another monitor. On a single
  // 1920x1080 monitor, (2500, 500) becomes (1919, 500).
  const platform::Rect& r = monitors_[0].bounds;
  return {std::clamp(p.x, r.left, r.left + r.width - 1),
          std::clamp(p.y, r.top, r.top + r.height - 1)};
}

void Desktop::SetWorkAreaSize(platform::Size size) {
  workArea_ = size;
}

void Desktop::SetLocked(bool locked) {
  const bool seen = Seen();
  locked_ = locked;
  // The sink is told only when Seen flips. Locking while the display is already off sends nothing.
  if (sink_ && Seen() != seen) sink_->OnSessionVisible(Seen());
}

void Desktop::SetDisplayOn(bool on) {
  const bool seen = Seen();
  displayOn_ = on;
  if (sink_ && Seen() != seen) sink_->OnSessionVisible(Seen());
}

void Desktop::SetFault(Fault fault, bool on) {
  faults_[static_cast<int>(fault)] = on;
}

bool Desktop::FaultOn(Fault fault) const {
  return faults_[static_cast<int>(fault)];
}

void Desktop::TraceEvent(std::string_view event, std::initializer_list<TraceField> fields) {
  trace_.Write(now_, event, fields);
}

void Desktop::Trace(std::string_view event, std::span<const TraceField> fields) {
  if (Tracing()) trace_.Write(now_, event, fields);
}

void Desktop::TraceFly(std::string_view event, const Window& w) {
  if (!Tracing()) return;
  TraceField f[] = {TraceField::Text("fly", w.text)};
  trace_.Write(now_, event, f);
}

void Desktop::TraceFly(std::string_view event, const Window& w, bool on) {
  if (!Tracing()) return;
  TraceField f[] = {TraceField::Text("fly", w.text), TraceField::Bool("on", on)};
  trace_.Write(now_, event, f);
}

Window* Desktop::Live(platform::WindowId id) {
  // An inert desktop hides every window from the platform calls, while FindWindow still answers
  // test queries.
  return inert_ ? nullptr : windows_.Find(id);
}

// --- Windows -------------------------------------------------------------------

platform::WindowId Desktop::CreateWindow(platform::WindowKind kind,
                                         const platform::FormLayout* layout) {
  // An inert desktop returns the default id and creates nothing.
  if (inert_) return {};
  return windows_.Create(kind, layout).id;
}

void Desktop::DestroyWindow(platform::WindowId id) {
  Window* w = Live(id);
  if (!w) return;
  // The trace is written before the window is destroyed, while its text still exists. Foreground
  // and focus are cleared so they never name a destroyed window.
  if (IsFly(w)) TraceFly("destroy", *w);
  if (foreground_ == id) foreground_ = {};
  if (focus_ == id) focus_ = {};
  windows_.Destroy(id);
}

void Desktop::SetWindowText(platform::WindowId id, std::string_view text) {
  if (Window* w = Live(id)) w->text = text;
}

void Desktop::ShowWindow(platform::WindowId id, bool visible) {
  Window* w = Live(id);
  if (!w) return;
  bool changed = w->visible != visible;
  w->visible = visible;
  // Showing always raises the window, even when it was already visible. The trace events below are
  // written only when the visibility actually changed.
  if (visible) windows_.BringToTop(*w);
  if (!changed) return;
  if (IsFly(w) && !visible) TraceFly("hide", *w);
  if (w->kind == platform::WindowKind::MainForm && Tracing()) {
    trace_.Write(now_, visible ? "show" : "hideform", {});
  }
}

void Desktop::SetWindowPos(platform::WindowId id, platform::Point topLeft) {
  if (Window* w = Live(id)) w->pos = topLeft;
}

void Desktop::SetWindowSize(platform::WindowId id, platform::Size size) {
  if (Window* w = Live(id)) w->size = size;
}

void Desktop::SetOwnerToDesktop(platform::WindowId id) {
  if (Window* w = Live(id)) w->ownerIsDesktop = true;
}

void Desktop::SetTopmost(platform::WindowId id, bool topmost) {
  Window* w = Live(id);
  if (!w) return;
  bool changed = w->topmost != topmost;
  // The band is always set again, but a fly is traced only when its band changes.
  windows_.SetTopmost(*w, topmost);
  if (IsFly(w) && changed) TraceFly("topmost", *w, topmost);
}

void Desktop::SetForegroundWindow(platform::WindowId id) {
  Window* w = Live(id);
  if (!w) return;
  windows_.BringToTop(*w);
  foreground_ = id;
}

void Desktop::SetFocus(platform::WindowId id) {
  if (Live(id)) focus_ = id;
}

// --- Layered content -----------------------------------------------------------

bool Desktop::SetLayeredStyle(platform::WindowId id) {
  Window* w = Live(id);
  // Checks run in order: a bad handle first, then the injected fault.
  if (!w) {
    lastError_ = "Invalid window handle.";
    return false;
  }
  if (FaultOn(Fault::LayeredStyle)) {
    lastError_ = "Access is denied.";
    return false;
  }
  w->layered = true;
  lastError_ = kNoError;
  return true;
}

bool Desktop::UpdateLayeredWindow(platform::WindowId id, platform::Point topLeft,
                                  const platform::LayeredImage& image, std::uint8_t constantAlpha) {
  Window* w = Live(id);
  if (!w) {
    lastError_ = "Invalid window handle.";
    return false;
  }
  // As on Windows, a window that is not layered cannot take an image.
  if (FaultOn(Fault::LayeredUpdate) || !w->layered || !image.bgra || image.size.width <= 0 ||
      image.size.height <= 0) {
    lastError_ = "The parameter is incorrect.";
    return false;
  }
  // Position, size and constant alpha are updated even when the stored pixels are kept.
  w->pos = topLeft;
  w->size = image.size;
  w->constantAlpha = constantAlpha;
  // The pixels are copied unless the image carries the same nonzero key and the same size as the
  // stored one; in that case the earlier copy stands. The caller's buffer must hold width x height
  // x 4 bytes.
  if (image.key == 0 || image.key != w->contentKey || image.size != w->contentSize) {
    std::size_t bytes = static_cast<std::size_t>(image.size.width) * image.size.height * 4;
    w->content.assign(image.bgra, image.bgra + bytes);
    w->contentSize = image.size;
    w->contentKey = image.key;
  }
  lastError_ = kNoError;
  return true;
}

std::string Desktop::LastErrorText() {
  return lastError_;
}

// --- Cursor, screen ------------------------------------------------------------

platform::Point Desktop::CursorPos() {
  return cursor_;
}

platform::Size Desktop::ScreenSize() {
  return Screen();
}

platform::Size Desktop::WorkAreaSize() {
  return WorkArea();
}

platform::Size Desktop::WorkArea() const {
  const platform::Size screen = Screen();
  // Default: the primary less 40 pixels at the bottom, never below 0. 1920x1080 gives 1920x1040.
  return workArea_.value_or(platform::Size{screen.width, std::max(screen.height - 40, 0)});
}

int Desktop::MonitorCount() {
  return static_cast<int>(monitors_.size());
}

// The primary's work area starts at its top-left corner; the others have
// no taskbar.
platform::MonitorInfo Desktop::Monitor(int index) {
  // An index out of range gives a default MonitorInfo.
  if (index < 0 || index >= MonitorCount()) return {};
  const MonitorSpec& m = monitors_[static_cast<std::size_t>(index)];
  // The work area starts equal to the bounds. For the primary only its width and height change, so
  // it keeps the monitor's top-left corner.
  platform::MonitorInfo info{m.bounds, m.bounds, m.scale};
  if (index == 0) {
    const platform::Size work = WorkArea();
    info.workArea.width = work.width;
    info.workArea.height = work.height;
  }
  return info;
}

// --- Shell and process ---------------------------------------------------------

void Desktop::OpenUrl(std::string_view url) {
  if (inert_) return;
  urls_.emplace_back(url);
  if (Tracing()) {
    TraceField f[] = {TraceField::Text("url", url)};
    trace_.Write(now_, "open", f);
  }
}

void Desktop::Beep() {
  if (inert_) return;
  ++beeps_;
  if (Tracing()) trace_.Write(now_, "beep", {});
}

std::string Desktop::CommandLine() {
  // The module path is quoted, and the arguments follow after one space only when there are any.
  std::string line = "\"" + std::string(kModulePath) + "\"";
  if (!options_.args.empty()) line += " " + options_.args;
  return line;
}

void Desktop::WriteOutput(platform::OutputStream stream, std::string_view text) {
  // A box shows no last empty line.
  if (text.ends_with('\n')) text.remove_suffix(1);
  MessageBox("Buzzmote", text,
             stream == platform::OutputStream::Err ? platform::MessageIcon::Stop
                                                   : platform::MessageIcon::None);
}

std::string Desktop::UsageNotes() {
  return "Settings: HKEY_CURRENT_USER\\Software\\BuzzmotePro of the simulated registry\n"
         "(buzzmote-sim --registry FILE).\n";
}

std::uint32_t Desktop::TickCount() {
  // Truncated to 32 bits, so it wraps. Seed 1 at now_ 250 gives 1250.
  return static_cast<std::uint32_t>(std::int64_t{options_.seed} * 1000 + now_);
}

std::uint64_t Desktop::PerformanceCounter() {
  auto atNow =
      static_cast<std::uint64_t>((std::int64_t{options_.seed} * 1000 + now_) * kTicksPerMs);
  // Each reading is at least the last reading plus 7, so the counter never goes back. With seed 1
  // at time 0, the first reading is 10,000,000 and a second one at the same moment is 10,000,007.
  counter_ = std::max(counter_ + kTicksPerReading, atNow);
  return counter_;
}

std::span<const std::uint8_t> Desktop::FindResource(std::string_view name) {
#ifdef BUZZMOTE_SIM_RESOURCES
  return buzzmote::resources::Find(name);
#else
  (void)name;
  // Without built-in resources every lookup gives an empty span.
  return {};
#endif
}

}  // namespace buzzmote::sim
