// The measuring side of bench/x11/run.sh, in raw xcb:
//   xbench replay TRACE     shows the fly windows of a buzzmote-sim trace as
//                           the least program can (see replay.cpp); on
//                           SIGUSR1 it prints the tick events replayed so far
//                           and how many came a slot late, in buzzmote's words
//   xbench spread TRACE FROM SECONDS
//                           the trace's window moves per second in blocks of
//                           SECONDS from FROM on: blocks, mean, standard
//                           deviation of a block's rate
//   xbench watch SECONDS PREFIX [FROM TO]
//                           counts the moves of the windows named PREFIX...
//                           as another client sees them (the root window's
//                           ConfigureNotify events) and prints: windows moves
//                           ticks_per_second moves_between_FROM_and_TO;
//                           it ends early once all those windows are destroyed
//   xbench count PREFIX     prints how many such windows are mapped
//   xbench corner           parks the pointer in the screen's bottom right
//                           corner, out of the flies' way: a simulated run
//                           has no cursor resting where flies crawl
//   xbench root             paints a gradient desktop background that a
//                           compositing manager shows too, and leaves it there
#include <png.h>
#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/x11/xcommon.h"
#include "resources/resources.h"

namespace xbench {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

std::string Name(xcb_connection_t* c, xcb_window_t w) {
  auto* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
  std::string name;
  if (r)
    name.assign(static_cast<char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
  std::free(r);
  return name;
}

std::vector<std::uint8_t> Sprite(const std::string& name, int* width, int* height) {
  auto data = buzzmote::resources::Find(name);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<std::uint8_t> rgba;
  if (!data.empty() && png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) rgba.clear();
  }
  if (width) *width = int(image.width);
  if (height) *height = int(image.height);
  return rgba;
}

bool Composited(xcb_connection_t* c) {
  auto* owner = xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, Atom(c, "_NET_WM_CM_S0")), nullptr);
  const bool owned = owner && owner->owner;
  std::free(owner);
  return owned;
}

namespace {

int Watch(double seconds, const std::string& prefix, double from, double to) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, s->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  struct Seen {
    bool named = false, ours = false, gone = false;
    int x = 0, y = 0;
    Clock::time_point last{};
    long moves = 0;
  };
  std::map<xcb_window_t, Seen> seen;
  long moves = 0, between = 0, gaps = 0;
  double gapSeconds = 0;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::duration<double>(seconds);
  const auto markFrom = begin + std::chrono::duration<double>(from);
  const auto markTo = begin + std::chrono::duration<double>(to);
  while (Clock::now() < end) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      // Asleep until the server says something: the watcher must cost the
      // machine as little as it can while two programs are measured.
      if (xcb_connection_has_error(c)) break;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::clamp<long long>(left, 0, 1000)));
      continue;
    }
    const int type = e->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY) {
      // Once every window of ours is gone, nothing more will move: a program
      // that fell behind is watched to its end, however long that takes.
      auto* de = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
      if (auto it = seen.find(de->window); it != seen.end() && it->second.ours) {
        it->second.ours = false, it->second.gone = true;
        if (std::none_of(seen.begin(), seen.end(), [](auto& w) { return w.second.ours; })) {
          std::free(e);
          break;
        }
      }
    } else if (type == XCB_CREATE_NOTIFY) {
      // A new window starts at the place it was made at.
      auto* ce = reinterpret_cast<xcb_create_notify_event_t*>(e);
      seen[ce->window] = Seen{false, false, false, ce->x, ce->y};
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
      Seen& w = seen[ce->window];
      // Asked until the window has a name: a program may name it late.
      if (!w.named) {
        const std::string name = Name(c, ce->window);
        w.named = !name.empty();
        w.ours = name.rfind(prefix, 0) == 0;
      }
      if (ce->x != w.x || ce->y != w.y) {
        w.x = ce->x, w.y = ce->y;
        if (w.ours) {
          const auto now = Clock::now();
          if (w.moves) {
            const double gap = std::chrono::duration<double>(now - w.last).count();
            // Steps of one run come one tick apart; longer gaps are pauses.
            if (gap < 0.025) ++gaps, gapSeconds += gap;
          }
          w.last = now;
          ++w.moves, ++moves;
          between += now >= markFrom && now < markTo;
        }
      }
    }
    std::free(e);
  }
  int windows = 0;
  for (auto& [id, w] : seen)
    windows += (w.ours || w.gone) && w.moves > 0;
  std::printf("%d %ld %.1f %ld\n", windows, moves, gapSeconds > 0 ? gaps / gapSeconds : 0.0,
              between);
  xcb_disconnect(c);
  return 0;
}

int Count(const std::string& prefix) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, s->root), nullptr);
  int count = 0;
  for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i)
    count += Name(c, xcb_query_tree_children(tree)[i]).rfind(prefix, 0) == 0;
  std::free(tree);
  std::printf("%d\n", count);
  xcb_disconnect(c);
  return 0;
}

int Corner() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_warp_pointer(c, XCB_NONE, s->root, 0, 0, 0, 0, std::int16_t(s->width_in_pixels - 1),
                   std::int16_t(s->height_in_pixels - 1));
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return 0;
}

int Root() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int w = s->width_in_pixels, h = s->height_in_pixels;
  const xcb_pixmap_t pm = xcb_generate_id(c);
  xcb_create_pixmap(c, s->root_depth, pm, s->root, w, h);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pm, 0, nullptr);
  std::vector<std::uint8_t> row(std::size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A warm wooden desk, lighter towards the top left.
      const double t = 1.0 - 0.45 * (double(x) / w + double(y) / h);
      const double grain = 0.06 * std::sin(y * 0.21 + 3 * std::sin(x * 0.013));
      row[x * 4 + 2] = std::uint8_t(std::clamp(200 * t + 255 * grain, 0.0, 255.0));
      row[x * 4 + 1] = std::uint8_t(std::clamp(150 * t + 180 * grain, 0.0, 255.0));
      row[x * 4 + 0] = std::uint8_t(std::clamp(95 * t + 100 * grain, 0.0, 255.0));
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pm, gc, w, 1, 0, y, 0, s->root_depth, row.size(),
                  row.data());
  }
  xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXMAP, &pm);
  for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, Atom(c, name), XCB_ATOM_PIXMAP, 32, 1,
                        &pm);
  xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
  // The pixmap outlives this client; a round trip makes sure all of it got there.
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return 0;
}

// The screen saver on or off at once, as `xset s activate` and `xset s reset` do.
int Saver(const std::string& state) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_force_screen_saver(c, state == "on" ? XCB_SCREEN_SAVER_ACTIVE : XCB_SCREEN_SAVER_RESET);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return 0;
}

}  // namespace
}  // namespace xbench

int main(int argc, char** argv) {
  using namespace xbench;
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "replay" && argc == 3) return Replay(argv[2]);
  if (what == "spread" && argc == 5) return Spread(argv[2], std::atof(argv[3]), std::atof(argv[4]));
  if (what == "watch" && argc == 4) return Watch(std::atof(argv[2]), argv[3], 0, 1e9);
  if (what == "watch" && argc == 6)
    return Watch(std::atof(argv[2]), argv[3], std::atof(argv[4]), std::atof(argv[5]));
  if (what == "count" && argc == 3) return Count(argv[2]);
  if (what == "root") return Root();
  if (what == "corner") return Corner();
  if (what == "saver" && argc == 3) return Saver(argv[2]);
  std::fprintf(stderr,
               "usage: xbench replay TRACE | spread TRACE FROM SECONDS |\n"
               "       watch SECONDS PREFIX [FROM TO] | count PREFIX | root | corner |\n"
               "       saver on|off\n");
  return 2;
}
