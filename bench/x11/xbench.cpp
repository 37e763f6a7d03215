// The measuring side of bench/x11/run.sh, in raw xcb:
//   xbench move N SECONDS   the least a program can do to show N moving,
//                           animated flies cut out of their alpha: N 60x60
//                           override-redirect windows, each moved and given
//                           the next of six frames (a server-side pixmap and a
//                           ready-made shape region) 100 times a second; on
//                           SIGUSR1 it prints its fly-ticks so far to stderr
//   xbench watch SECONDS PREFIX
//                           counts the moves of the windows named PREFIX...
//                           and prints: windows moves ticks_per_second
//                           (with a compositing manager's selection owned:
//                           32-bit ARGB windows with premultiplied pixmaps,
//                           and no shapes)
//   xbench count PREFIX     prints how many such windows are mapped
//   xbench cm               owns the compositing manager's selection without
//                           compositing, until killed: programs then take
//                           their ARGB path, and no compositor's work is counted
//   xbench root             paints a gradient desktop background that a
//                           compositing manager shows too, and leaves it there
#include <png.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "resources/resources.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t countAsked = 0;

void AskCount(int) {
  countAsked = 1;
}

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

// Straight RGBA of one embedded sprite.
std::vector<std::uint8_t> Sprite(const char* name) {
  auto data = buzzmote::resources::Find(name);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<std::uint8_t> rgba;
  if (png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
  }
  return rgba;
}

int Move(int n, double seconds) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  auto* owner = xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, Atom(c, "_NET_WM_CM_S0")), nullptr);
  const bool argb = owner && owner->owner;
  std::free(owner);
  std::uint8_t depth = s->root_depth;
  xcb_visualid_t visual = s->root_visual;
  if (argb) {
    for (auto d = xcb_screen_allowed_depths_iterator(s); d.rem; xcb_depth_next(&d))
      if (d.data->depth == 32) {
        depth = 32;
        visual = xcb_depth_visuals_iterator(d.data).data->visual_id;
      }
  }
  const xcb_colormap_t colormap = xcb_generate_id(c);
  xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, s->root, visual);
  const xcb_gcontext_t gc = xcb_generate_id(c), gc1 = xcb_generate_id(c);
  struct Frame {
    xcb_pixmap_t picture;
    xcb_xfixes_region_t shape;
  };
  std::vector<Frame> frames;
  for (int f = 1; f <= 6; ++f) {
    const std::string name = "3_" + std::to_string(f);
    auto rgba = Sprite(name.c_str());
    if (rgba.size() != 60 * 60 * 4) return 1;
    std::vector<std::uint8_t> z(60 * 60 * 4), bits(60 * 8, 0);
    for (int i = 0; i < 3600; ++i) {
      const int a = rgba[i * 4 + 3];
      const int k = argb ? a : 255;  // ARGB visuals take premultiplied pixels
      z[i * 4 + 0] = rgba[i * 4 + 2] * k / 255;
      z[i * 4 + 1] = rgba[i * 4 + 1] * k / 255;
      z[i * 4 + 2] = rgba[i * 4 + 0] * k / 255;
      z[i * 4 + 3] = argb ? a : 0;
      if (a) bits[(i / 60) * 8 + (i % 60) / 8] |= 1 << (i % 8);
    }
    Frame fr{xcb_generate_id(c), xcb_generate_id(c)};
    xcb_create_pixmap(c, depth, fr.picture, s->root, 60, 60);
    if (f == 1) xcb_create_gc(c, gc, fr.picture, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, fr.picture, gc, 60, 60, 0, 0, 0, depth, z.size(),
                  z.data());
    const xcb_pixmap_t mask = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, mask, s->root, 60, 60);
    if (f == 1) xcb_create_gc(c, gc1, mask, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_XY_PIXMAP, mask, gc1, 60, 60, 0, 0, 0, 1, bits.size(),
                  bits.data());
    xcb_xfixes_create_region_from_bitmap(c, fr.shape, mask);
    xcb_free_pixmap(c, mask);
    frames.push_back(fr);
  }
  std::vector<xcb_window_t> windows(n);
  std::vector<double> x(n), y(n), dx(n), dy(n);
  for (int i = 0; i < n; ++i) {
    windows[i] = xcb_generate_id(c);
    const std::uint32_t values[] = {0, 0, 1, colormap};
    x[i] = 100 + (i * 97) % 1000, y[i] = 100 + (i * 53) % 600;
    dx[i] = 3 * std::cos(i), dy[i] = 3 * std::sin(i);
    xcb_create_window(
        c, depth, windows[i], s->root, int(x[i]), int(y[i]), 60, 60, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
        values);
    const std::string name = "xbenchFly" + std::to_string(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        name.size(), name.data());
    xcb_map_window(c, windows[i]);
  }
  xcb_flush(c);
  struct sigaction ask {};
  ask.sa_handler = AskCount;
  sigemptyset(&ask.sa_mask);
  ask.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &ask, nullptr);
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto next = Clock::now();
  for (long tick = 0; Clock::now() < end; ++tick) {
    if (countAsked) {
      countAsked = 0;
      // The same words as buzzmote's, so that one reader serves both.
      std::fprintf(stderr, "xbench: %ld timer events delivered\n", tick * n);
    }
    for (int i = 0; i < n; ++i) {
      x[i] += dx[i], y[i] += dy[i];
      if (x[i] < 0 || x[i] > 1200) dx[i] = -dx[i];
      if (y[i] < 0 || y[i] > 700) dy[i] = -dy[i];
      const Frame& fr = frames[(tick + i) % 6];
      const std::uint32_t pos[] = {std::uint32_t(int(x[i])), std::uint32_t(int(y[i]))};
      xcb_configure_window(c, windows[i], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, pos);
      if (!argb)
        xcb_xfixes_set_window_shape_region(c, windows[i], XCB_SHAPE_SK_BOUNDING, 0, 0, fr.shape);
      xcb_change_window_attributes(c, windows[i], XCB_CW_BACK_PIXMAP, &fr.picture);
      xcb_clear_area(c, 0, windows[i], 0, 0, 0, 0);
    }
    xcb_flush(c);
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    if (Clock::now() > next + std::chrono::milliseconds(10)) next = Clock::now();
  }
  xcb_disconnect(c);
  return 0;
}

int Watch(double seconds, const std::string& prefix) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, s->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  struct Seen {
    bool ours = false;
    int x = 0, y = 0;
    Clock::time_point last{};
    long moves = 0;
  };
  std::map<xcb_window_t, Seen> seen;
  long moves = 0, gaps = 0;
  double gapSeconds = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      continue;
    }
    if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
      auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
      auto [it, fresh] = seen.try_emplace(ce->window);
      Seen& w = it->second;
      if (fresh) w.ours = Name(c, ce->window).rfind(prefix, 0) == 0;
      if (w.ours && (ce->x != w.x || ce->y != w.y)) {
        const auto now = Clock::now();
        if (w.moves) {
          const double gap = std::chrono::duration<double>(now - w.last).count();
          // Steps of one run come one tick apart; longer gaps are pauses.
          if (gap < 0.025) ++gaps, gapSeconds += gap;
        }
        w.x = ce->x, w.y = ce->y, w.last = now;
        ++w.moves, ++moves;
      }
    }
    std::free(e);
  }
  int windows = 0;
  for (auto& [id, w] : seen)
    windows += w.ours && w.moves > 0;
  std::printf("%d %ld %.1f\n", windows, moves, gapSeconds > 0 ? gaps / gapSeconds : 0.0);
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

int Cm() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, 0, w, s->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0, nullptr);
  xcb_set_selection_owner(c, w, Atom(c, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
  xcb_flush(c);
  while (xcb_generic_event_t* e = xcb_wait_for_event(c))
    std::free(e);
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

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "move" && argc == 4) return Move(std::atoi(argv[2]), std::atof(argv[3]));
  if (what == "watch" && argc == 4) return Watch(std::atof(argv[2]), argv[3]);
  if (what == "count" && argc == 3) return Count(argv[2]);
  if (what == "root") return Root();
  if (what == "cm") return Cm();
  std::fprintf(stderr,
               "usage: xbench move N SECONDS | watch SECONDS PREFIX | count PREFIX | cm | root\n");
  return 2;
}
