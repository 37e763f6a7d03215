/*
 * Describes the monitors from Xinerama's heads and the window manager's work area. `XineramaHeads`
 * returns an empty list at the first failing step, `NetWorkArea` picks the current desktop's
 * rectangle from _NET_WORKAREA, and `HeadMonitors` joins the two by cutting the work area to each
 * head.
 */
#include "backends/x11/heads.h"

#include <xcb/xinerama.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "backends/x11/message.h"

namespace buzzmote::x11 {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The property's first 32-bit CARDINAL; nullopt when it is missing, of another format or shorter
// than 4 bytes.
std::optional<std::uint32_t> Cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_ATOM_CARDINAL, 0, 1),
                             nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
    return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

std::vector<platform::Rect> XineramaHeads(xcb_connection_t* c) {
  std::vector<platform::Rect> heads;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xinerama_id);
  // The cached extension data says whether the server has Xinerama at all, so no Xinerama request
  // goes to a server that would fail it.
  if (!extension || !extension->present) return heads;
  ReplyPtr<xcb_xinerama_is_active_reply_t> active(
      xcb_xinerama_is_active_reply(c, xcb_xinerama_is_active(c), nullptr), &std::free);
  if (!active || !active->state) return heads;
  ReplyPtr<xcb_xinerama_query_screens_reply_t> screens(
      xcb_xinerama_query_screens_reply(c, xcb_xinerama_query_screens(c), nullptr), &std::free);
  if (!screens) return heads;
  for (auto it = xcb_xinerama_query_screens_screen_info_iterator(screens.get()); it.rem;
       xcb_xinerama_screen_info_next(&it)) {
    // A head of no size is one the server keeps a place for, not a monitor.
    if (it.data->width == 0 || it.data->height == 0) continue;
    // x_org and y_org are signed, so heads left of or above the origin keep their place.
    heads.push_back({it.data->x_org, it.data->y_org, it.data->width, it.data->height});
  }
  return heads;
}

std::optional<platform::Rect> NetWorkArea(xcb_connection_t* c, xcb_window_t root) {
  // One rectangle per virtual desktop; the current one's, or the first's
  // where the window manager does not say which is current.
  const std::uint32_t desktop =
      Cardinal(c, root, InternAtom(c, "_NET_CURRENT_DESKTOP")).value_or(0);
  const xcb_atom_t workArea = InternAtom(c, "_NET_WORKAREA");
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, root, workArea, XCB_ATOM_CARDINAL, 0, (desktop + 1) * 4),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32) return std::nullopt;
  // Each rectangle is four 32-bit values, 16 bytes.
  const auto count = static_cast<std::uint32_t>(xcb_get_property_value_length(reply.get())) / 16;
  if (count == 0) return std::nullopt;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // When fewer rectangles come back than asked (desktop 2, count 1), the first is used.
  const std::uint32_t* r = values + (desktop < count ? desktop : 0) * 4;
  // The x and y are signed on the wire when a head lies left of or above 0, 0.
  const platform::Rect area{static_cast<std::int32_t>(r[0]), static_cast<std::int32_t>(r[1]),
                            static_cast<int>(r[2]), static_cast<int>(r[3])};
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return area;
}

std::vector<platform::MonitorInfo> HeadMonitors(const std::vector<platform::Rect>& heads,
                                                platform::Rect workArea, double scale) {
  std::vector<platform::MonitorInfo> monitors;
  for (const platform::Rect& head : heads) {
    const int left = std::max(head.left, workArea.left);
    const int top = std::max(head.top, workArea.top);
    // With head {1920,0,1920,1080} and work area {0,0,3840,1040}, the cut is left 1920, top 0,
    // right 3840, bottom 1040: {1920,0,1920,1040}.
    const int right = std::min(head.left + head.width, workArea.left + workArea.width);
    const int bottom = std::min(head.top + head.height, workArea.top + workArea.height);
    platform::MonitorInfo m;
    m.bounds = head;
    m.workArea =
        right > left && bottom > top ? platform::Rect{left, top, right - left, bottom - top} : head;
    m.scale = scale;
    monitors.push_back(m);
  }
  return monitors;
}

}  // namespace buzzmote::x11
