/*
 * Tracks which monitors the active window covers full-screen, and reports each change through the
 * `changed` hook. The constructor interns the atoms, makes sure the root's property changes reach
 * this connection, follows the active window and fills `covered_` without calling any hook. `Take`
 * sends the root's active-window changes to `FollowActive` then `Update`, and the active window's
 * state, configure and destroy events to `Update`. `Update` compares the newly covered set with
 * `covered_` and reports the differences. `active_`, `topLevel_` and `covered_` are shared by all
 * of these, and a monitor is matched by its top-left corner alone.
 */
#include "backends/x11/full_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace buzzmote::x11 {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Passes 0 for only_if_exists, so the server makes the atom if it is missing; the result is 0 only
// when no reply came.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  ReplyPtr<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return reply ? reply->atom : 0;
}

// A monitor keeps its corner when resized or rescaled; the program knows it by that.
bool SameCorner(const platform::Rect& a, const platform::Rect& b) {
  return a.left == b.left && a.top == b.top;
}

// Compares corners only, so a monitor resized since `covered_` was filled still counts as the one
// that was covered.
bool Among(const std::vector<platform::Rect>& rects, const platform::Rect& r) {
  return std::ranges::any_of(rects, [&](const platform::Rect& x) { return SameCorner(x, r); });
}

// Edges may touch and a window may reach past the monitor: outer {-5,-5,1930,1090} holds inner
// {0,0,1920,1080}; an inner of zero size is never held.
bool Holds(const platform::Rect& outer, const platform::Rect& inner) {
  return inner.width > 0 && inner.height > 0 && outer.left <= inner.left &&
         outer.top <= inner.top && outer.left + outer.width >= inner.left + inner.width &&
         outer.top + outer.height >= inner.top + inner.height;
}

}  // namespace

FullScreenWatch::FullScreenWatch(xcb_connection_t* connection, xcb_window_t root, Hooks hooks)
    : c_(connection), root_(root), hooks_(std::move(hooks)) {
  activeAtom_ = Intern(c_, "_NET_ACTIVE_WINDOW");
  stateAtom_ = Intern(c_, "_NET_WM_STATE");
  fullScreenAtom_ = Intern(c_, "_NET_WM_STATE_FULLSCREEN");
  // The root's property changes are heard already (the toolkit asks for
  // them); asked again here so that nothing rests on that.
  ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr),
      &std::free);
  // The old mask is ORed in because XCB_CW_EVENT_MASK replaces this client's whole mask on the
  // root, and the toolkit's other events would stop.
  if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  }
  FollowActive();
  platform::Rect rect;
  if (FullScreenRect(rect))
    for (const platform::Rect& m : hooks_.monitors())
      if (Holds(rect, m)) covered_.push_back(m);
}

FullScreenWatch::~FullScreenWatch() {
  // Only a foreign window's mask is cleared; the flush is needed because no later request will
  // carry this one to the server.
  if (active_ && !OwnWindow(active_)) {
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c_, active_, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c_);
  }
}

bool FullScreenWatch::Take(const xcb_generic_event_t* event) {
  // The 0x7f drops the high bit that marks events sent with SendEvent, so those are handled like
  // the server's own.
  switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // Returns false so the other filters still see the root's change.
      if (e->window == root_ && e->atom == activeAtom_) {
        FollowActive();
        Update();
        return false;
      }
      if (active_ && e->window == active_ && e->atom == stateAtom_) {
        Update();
        // Events of the program's own windows still go on to the toolkit.
        return !OwnWindow(active_);
      }
      return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (!active_ || e->window != active_) return false;
      Update();
      return !OwnWindow(active_);
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (!active_ || e->window != active_) return false;
      // Both are cleared before `Update`, so `FullScreenRect` fails and every covered monitor is
      // reported uncovered.
      active_ = topLevel_ = 0;
      Update();
      return true;
    }
    default:
      return false;
  }
}

// Windows of this connection carry its resource base: the program's own
// windows keep the events the toolkit asked for.
bool FullScreenWatch::OwnWindow(xcb_window_t window) const {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  // Ids the server hands this client are the base with bits only inside the mask: with base
  // 0x04000000 and mask 0x001fffff, window 0x04000123 gives 0x04000000 and is its own.
  return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

void FullScreenWatch::FollowActive() {
  xcb_window_t active = 0;
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1),
                             nullptr),
      &std::free);
  // Without a 32-bit value of at least 4 bytes, `active` stays 0, meaning no active window.
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
    active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  // The same window keeps its mask and `topLevel_`, with no new tree walk.
  if (active == active_) return;
  if (active_ && !OwnWindow(active_)) {
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c_, active_, XCB_CW_EVENT_MASK, &none);
  }
  active_ = active;
  topLevel_ = active;
  if (!active_) return;
  if (!OwnWindow(active_)) {
    // PROPERTY_CHANGE brings the _NET_WM_STATE changes; STRUCTURE_NOTIFY brings the configure and
    // destroy events `Take` handles.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, active_, XCB_CW_EVENT_MASK, &mask);
  }
  // Up to the root's child: the frame the window manager put round it.
  for (xcb_window_t w = active_;;) {
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr),
                                          &std::free);
    if (!tree) {
      active_ = topLevel_ = 0;  // gone meanwhile
      return;
    }
    // If the active window is itself the root's child, the loop ends at once and `topLevel_` stays
    // the window.
    if (tree->parent == root_ || tree->parent == 0) break;
    w = tree->parent;
    topLevel_ = w;
  }
}

bool FullScreenWatch::FullScreenRect(platform::Rect& out) {
  if (!active_ || !fullScreenAtom_) return false;
  ReplyPtr<xcb_get_property_reply_t> state(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, active_, stateAtom_, XCB_ATOM_ATOM, 0, 32),
                             nullptr),
      &std::free);
  if (!state || state->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
  const int count = xcb_get_property_value_length(state.get()) / 4;
  if (std::find(atoms, atoms + count, fullScreenAtom_) == atoms + count) return false;
  ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, active_), nullptr), &std::free);
  // Geometry's x and y are relative to the parent (the frame), so the root position comes from
  // translating the window's origin.
  ReplyPtr<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, active_, root_, 0, 0),
                                      nullptr),
      &std::free);
  if (!geometry || !at) return false;
  out = {at->dst_x, at->dst_y, geometry->width, geometry->height};
  return true;
}

void FullScreenWatch::Update() {
  std::vector<platform::Rect> now;
  const std::vector<platform::Rect> monitors = hooks_.monitors();
  platform::Rect rect;
  if (FullScreenRect(rect))
    for (const platform::Rect& m : monitors)
      if (Holds(rect, m)) now.push_back(m);
  // `covered_` is replaced before any hook runs, so a hook that calls `Covering` sees the new
  // state.
  const std::vector<platform::Rect> before = std::exchange(covered_, now);
  // Uncovered first, so that a window moving from one monitor to another
  // never has both covered at once.
  for (bool covering : {false, true}) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const bool was = Among(before, monitors[i]);
      const bool is = Among(now, monitors[i]);
      // A window moving from monitor 0 to 1 gives before {m0}, now {m1}: the first pass reports
      // (0, false), the second (1, true).
      if (was != is && is == covering && hooks_.changed)
        hooks_.changed(static_cast<int>(i), covering);
    }
  }
}

xcb_window_t FullScreenWatch::Covering(int monitor) const {
  const std::vector<platform::Rect> monitors = hooks_.monitors();
  if (monitor < 0 || static_cast<std::size_t>(monitor) >= monitors.size()) return 0;
  const platform::Rect& m = monitors[static_cast<std::size_t>(monitor)];
  // The frame is given rather than the client window, since it is what lies above the others.
  return Among(covered_, m) ? topLevel_ : 0;
}

}  // namespace buzzmote::x11
