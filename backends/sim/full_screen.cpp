// Another program's full-screen window on the simulated desktop: active,
// above every window outside the topmost band, covering one monitor.
#include <algorithm>

#include "backends/sim/desktop.h"

namespace buzzmote::sim {

namespace {

// Monitors are matched by their top-left corner alone, so a covering window stays tied to a
// monitor whose corner is unchanged even when its size changes.
platform::Point Corner(const MonitorSpec& m) {
  return {m.bounds.left, m.bounds.top};
}

}  // namespace

// Returns false only when the desktop is inert or the index is out of range. Asking for the state
// already in place returns true without creating, destroying or notifying anything.
bool Desktop::SetFullScreen(int monitor, bool on) {
  if (inert_ || monitor < 0 || monitor >= MonitorCount()) return false;
  const MonitorSpec& m = monitors_[static_cast<std::size_t>(monitor)];
  const platform::Point corner = Corner(m);
  auto it = std::ranges::find(fullScreen_, corner, &Covering::corner);
  if (on == (it != fullScreen_.end())) return true;
  if (on) {
    // The window is marked foreign and sized to the whole monitor bounds, not a work area. Its id
    // is recorded with the corner so that later calls can find it.
    Window& w = windows_.Create(platform::WindowKind::Application, nullptr);
    w.foreign = true;
    w.text = "full-screen window";
    w.pos = corner;
    w.size = {m.bounds.width, m.bounds.height};
    w.visible = true;
    fullScreen_.push_back({corner, w.id});
  } else {
    // The window is destroyed before the entry is erased, because erase invalidates `it`.
    windows_.Destroy(it->window);
    fullScreen_.erase(it);
  }
  if (sink_) sink_->OnFullScreen(monitor, on);
  return true;
}

platform::WindowId Desktop::FullScreenWindow(int monitor) const {
  // Unlike SetFullScreen, this also answers while inert. It returns an empty id when no covering
  // window is recorded for that corner.
  if (monitor < 0 || monitor >= static_cast<int>(monitors_.size())) return {};
  const platform::Point corner = Corner(monitors_[static_cast<std::size_t>(monitor)]);
  auto it = std::ranges::find(fullScreen_, corner, &Covering::corner);
  return it == fullScreen_.end() ? platform::WindowId{} : it->window;
}

void Desktop::PutBelowFullScreen(platform::WindowId id, int monitor) {
  Window* w = Live(id);
  const Window* cover = windows_.Find(FullScreenWindow(monitor));
  // Does nothing unless the window is live and the monitor has a recorded full-screen window.
  if (!w || !cover) return;
  // Read before PlaceBelow so that the trace can report the topmost flag going off only when it
  // had been set.
  const bool wasTopmost = w->topmost;
  windows_.PlaceBelow(*w, *cover);
  if (IsFly(w)) {
    if (wasTopmost) TraceFly("topmost", *w, false);
    if (Tracing()) {
      const platform::TraceField f[] = {platform::TraceField::Text("fly", w->text),
                                        platform::TraceField::Int("monitor", monitor + 1)};
      trace_.Write(now_, "below", f);
    }
  }
}

// Runs while monitors_ still holds the old layout, so index i passed to SetFullScreen names the
// old monitor. A covered monitor whose corner is absent from next loses its window. One whose
// corner remains keeps its window, resized to the new bounds.
void Desktop::FitFullScreen(const std::vector<MonitorSpec>& next) {
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const platform::Point corner = Corner(monitors_[i]);
    auto covering = std::ranges::find(fullScreen_, corner, &Covering::corner);
    if (covering == fullScreen_.end()) continue;
    auto kept = std::ranges::find(next, corner, Corner);
    if (kept == next.end()) {
      SetFullScreen(static_cast<int>(i), false);
    } else if (Window* w = windows_.Find(covering->window)) {
      w->size = {kept->bounds.width, kept->bounds.height};
    }
  }
}

}  // namespace buzzmote::sim
