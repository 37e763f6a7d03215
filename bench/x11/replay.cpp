// xbench replay TRACE: the fly windows of a buzzmote-sim trace, shown by the
// least a program can do to show them. One 60x60 override-redirect window a
// fly, every sprite a server-side pixmap made at its first draw
// (premultiplied for a 32-bit ARGB window under a compositing manager;
// straight colour cut out by a bounding shape without one) with its shape a
// server-side region, shared by the sprites whose shapes are equal. Each
// window is moved and given its sprite where the trace says: draws and ticks
// move it, draws change its sprite. The events of each 10 ms slot of the
// trace go out in one wake-up, as a 100 Hz frame loop would send them; a slot
// with nothing in it is slept through; only what changed is sent.
#include <signal.h>
#include <time.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/x11/xcommon.h"
#include "resources/resources.h"

namespace xbench {
namespace {

constexpr int kSlotMs = 10;

volatile sig_atomic_t countAsked = 0;

void AskCount(int) {
  countAsked = 1;
}

// The text of one field of a trace line: a string without its quotes (the
// names in a trace carry no escapes), or a number or word as written.
bool Field(std::string_view line, std::string_view key, std::string_view* value) {
  const std::string pattern = "\"" + std::string(key) + "\":";
  std::size_t p = line.find(pattern);
  if (p == std::string_view::npos) return false;
  p += pattern.size();
  if (p < line.size() && line[p] == '"') {
    const std::size_t end = line.find('"', p + 1);
    if (end == std::string_view::npos) return false;
    *value = line.substr(p + 1, end - p - 1);
  } else {
    const std::size_t end = line.find_first_of(",}", p);
    if (end == std::string_view::npos) return false;
    *value = line.substr(p, end - p);
  }
  return true;
}

bool Number(std::string_view line, std::string_view key, double* out) {
  std::string_view text;
  if (!Field(line, key, &text)) return false;
  const std::string s(text);
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && !s.empty();
}

enum class Kind { Show, Draw, Tick, Raise, Hide };

struct Event {
  long t;
  Kind kind;
  int fly;
  int sprite;  // Draw
  int x, y;    // Show, Draw, Tick
};

struct Trace {
  std::vector<Event> events;
  std::vector<std::string> flies;    // window names, in the order they came
  std::vector<std::string> sprites;  // sprite names, in the order they came
  std::vector<long> moves;           // when a window's place changes
  long ticks = 0;
};

int Index(std::vector<std::string>& names, std::map<std::string, int, std::less<>>& index,
          std::string_view name) {
  auto it = index.find(name);
  if (it != index.end()) return it->second;
  names.emplace_back(name);
  return index.emplace(std::string(name), int(names.size()) - 1).first->second;
}

bool Load(const char* path, Trace& trace) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "xbench: cannot read %s\n", path);
    return false;
  }
  std::map<std::string, int, std::less<>> flyIndex, spriteIndex;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view ev, fly, sprite;
    double t = 0;
    if (!Field(line, "ev", &ev) || !Number(line, "t", &t)) {
      std::fprintf(stderr, "xbench: %s:%d: not a trace event\n", path, number);
      return false;
    }
    Event e{};
    e.t = std::lround(t);
    if (ev == "fly") {
      e.kind = Kind::Show;
    } else if (ev == "draw") {
      e.kind = Kind::Draw;
    } else if (ev == "tick") {
      e.kind = Kind::Tick;
    } else if (ev == "topmost") {
      std::string_view on;
      if (!Field(line, "on", &on) || on != "true") continue;
      e.kind = Kind::Raise;
    } else if (ev == "hide" || ev == "destroy") {
      e.kind = Kind::Hide;
    } else {
      continue;
    }
    if (!Field(line, "fly", &fly)) {
      std::fprintf(stderr, "xbench: %s:%d: an event of a fly without its name\n", path, number);
      return false;
    }
    e.fly = Index(trace.flies, flyIndex, fly);
    double x = 0, y = 0;
    const bool placed = e.kind == Kind::Show ? Number(line, "x", &x) && Number(line, "y", &y)
                                             : Number(line, "wx", &x) && Number(line, "wy", &y);
    if ((e.kind == Kind::Show || e.kind == Kind::Draw || e.kind == Kind::Tick) && !placed) {
      std::fprintf(stderr, "xbench: %s:%d: a fly event without its place\n", path, number);
      return false;
    }
    e.x = int(std::lround(x));
    e.y = int(std::lround(y));
    if (e.kind == Kind::Draw) {
      if (!Field(line, "sprite", &sprite)) {
        std::fprintf(stderr, "xbench: %s:%d: a draw without its sprite\n", path, number);
        return false;
      }
      e.sprite = Index(trace.sprites, spriteIndex, sprite);
    }
    trace.events.push_back(e);
  }
  // What another client will see: every change of a window's place, from
  // where a new window starts, its parent's origin.
  std::vector<std::pair<int, int>> at(trace.flies.size(), {0, 0});
  for (const Event& e : trace.events) {
    if (e.kind == Kind::Tick) ++trace.ticks;
    if (e.kind != Kind::Show && e.kind != Kind::Draw && e.kind != Kind::Tick) continue;
    if (at[e.fly] != std::pair{e.x, e.y}) trace.moves.push_back(e.t), at[e.fly] = {e.x, e.y};
  }
  return true;
}

struct Surface {
  xcb_pixmap_t picture = 0;
  xcb_xfixes_region_t shape = 0;
};

struct Fly {
  xcb_window_t window = 0;
  int x = 0, y = 0;
  bool mapped = false;
  int sprite = -1;
  xcb_xfixes_region_t shape = 0;
};

timespec After(timespec start, long ms) {
  long long ns = start.tv_nsec + (long long)(ms % 1000) * 1'000'000;
  start.tv_sec += ms / 1000 + ns / 1'000'000'000;
  start.tv_nsec = long(ns % 1'000'000'000);
  return start;
}

long long Nanoseconds(const timespec& t) {
  return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int Replay(const char* tracePath) {
  Trace trace;
  if (!Load(tracePath, trace)) return 2;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  const bool argb = Composited(c);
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
  const xcb_xfixes_region_t empty = xcb_generate_id(c);
  xcb_xfixes_create_region(c, empty, 0, nullptr);

  // A sprite goes to the server at its first draw, as buzzmote learns a
  // sprite only when a fly first shows it: a run that meets a new sprite
  // pays for it in both programs, in the same second.
  for (const std::string& name : trace.sprites) {
    if (buzzmote::resources::Find(name).empty()) {
      std::fprintf(stderr, "xbench: no sprite %s\n", name.c_str());
      return 2;
    }
  }
  const xcb_gcontext_t gc = xcb_generate_id(c), maskGc = xcb_generate_id(c);
  bool haveGcs = false;
  std::vector<Surface> surfaces(trace.sprites.size());
  std::unordered_map<std::string, xcb_xfixes_region_t> shapes;
  auto surfaceOf = [&](int k) -> const Surface& {
    Surface& surface = surfaces[std::size_t(k)];
    if (surface.picture) return surface;
    int w = 0, h = 0;
    const auto rgba = Sprite(trace.sprites[std::size_t(k)], &w, &h);
    if (rgba.empty()) {
      // Found at load but not a picture: the embedding is broken, and no
      // figure of this run would mean anything.
      std::fprintf(stderr, "xbench: sprite %s does not decode\n",
                   trace.sprites[std::size_t(k)].c_str());
      std::exit(2);
    }
    const int maskStride = (w + 31) / 32 * 4;
    std::vector<std::uint8_t> z(std::size_t(w) * h * 4), bits(std::size_t(maskStride) * h, 0);
    for (int i = 0; i < w * h; ++i) {
      const int a = rgba[i * 4 + 3];
      const int k2 = argb ? a : 255;  // ARGB visuals take premultiplied pixels
      z[i * 4 + 0] = std::uint8_t(rgba[i * 4 + 2] * k2 / 255);
      z[i * 4 + 1] = std::uint8_t(rgba[i * 4 + 1] * k2 / 255);
      z[i * 4 + 2] = std::uint8_t(rgba[i * 4 + 0] * k2 / 255);
      z[i * 4 + 3] = std::uint8_t(argb ? a : 0);
      if (a) bits[std::size_t(i / w) * maskStride + (i % w) / 8] |= std::uint8_t(1 << (i % w % 8));
    }
    surface.picture = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, surface.picture, s->root, w, h);
    const xcb_pixmap_t mask = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, mask, s->root, w, h);
    if (!haveGcs) {
      xcb_create_gc(c, gc, surface.picture, 0, nullptr);
      xcb_create_gc(c, maskGc, mask, 0, nullptr);
      haveGcs = true;
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, surface.picture, gc, w, h, 0, 0, 0, depth, z.size(),
                  z.data());
    std::string key(reinterpret_cast<const char*>(&w), sizeof w);
    key.append(reinterpret_cast<const char*>(&h), sizeof h);
    key.append(bits.begin(), bits.end());
    auto [it, fresh] = shapes.try_emplace(key, 0);
    if (fresh) {
      xcb_put_image(c, XCB_IMAGE_FORMAT_XY_PIXMAP, mask, maskGc, w, h, 0, 0, 0, 1, bits.size(),
                    bits.data());
      it->second = xcb_generate_id(c);
      xcb_xfixes_create_region_from_bitmap(c, it->second, mask);
    }
    surface.shape = it->second;
    xcb_free_pixmap(c, mask);
    return surface;
  };

  std::vector<Fly> flies(trace.flies.size());
  for (std::size_t i = 0; i < flies.size(); ++i) {
    const xcb_window_t w = flies[i].window = xcb_generate_id(c);
    const std::uint32_t values[] = {0, 0, 1, colormap};
    xcb_create_window(
        c, depth, w, s->root, 0, 0, 60, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
        values);
    // Nothing shows, and nothing takes a click, before the first sprite.
    // Without a compositing manager the bounding shape does both: the input
    // region never reaches past it.
    xcb_xfixes_set_window_shape_region(c, w, argb ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING, 0,
                                       0, empty);
    const std::string name = "xbenchFly" + std::to_string(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        name.size(), name.data());
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  struct sigaction ask {};
  ask.sa_handler = AskCount;
  sigemptyset(&ask.sa_mask);
  sigaction(SIGUSR1, &ask, nullptr);

  long ticks = 0, late = 0, sent = 0;
  auto report = [&] {
    countAsked = 0;
    // The same words as buzzmote's, so that one reader serves both.
    std::fprintf(stderr, "xbench: %ld timer events delivered\nxbench: %ld late timer events\n",
                 ticks, late);
  };
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const auto& events = trace.events;
  for (std::size_t i = 0; i < events.size();) {
    const long slot = events[i].t / kSlotMs;
    const timespec wake = After(start, slot * kSlotMs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
      if (countAsked) report();
    }
    if (countAsked) report();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Served in a later slot than its own: a frame missed.
    const bool missed = Nanoseconds(now) - Nanoseconds(wake) >= kSlotMs * 1'000'000LL;
    for (; i < events.size() && events[i].t / kSlotMs == slot; ++i) {
      const Event& e = events[i];
      Fly& fly = flies[e.fly];
      if (e.kind == Kind::Show || e.kind == Kind::Draw || e.kind == Kind::Tick) {
        if (fly.x != e.x || fly.y != e.y) {
          fly.x = e.x, fly.y = e.y;
          const std::uint32_t pos[] = {std::uint32_t(e.x), std::uint32_t(e.y)};
          xcb_configure_window(c, fly.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, pos);
          ++sent;
        }
      }
      switch (e.kind) {
        case Kind::Show:
          if (!fly.mapped) xcb_map_window(c, fly.window), fly.mapped = true;
          break;
        case Kind::Draw:
          if (fly.sprite != e.sprite) {
            const Surface& surface = surfaceOf(e.sprite);
            const bool newShape = fly.shape != surface.shape;
            if (newShape && !argb)
              xcb_xfixes_set_window_shape_region(c, fly.window, XCB_SHAPE_SK_BOUNDING, 0, 0,
                                                 surface.shape);
            xcb_change_window_attributes(c, fly.window, XCB_CW_BACK_PIXMAP, &surface.picture);
            xcb_clear_area(c, 0, fly.window, 0, 0, 0, 0);
            if (newShape && argb)
              xcb_xfixes_set_window_shape_region(c, fly.window, XCB_SHAPE_SK_INPUT, 0, 0,
                                                 surface.shape);
            fly.sprite = e.sprite, fly.shape = surface.shape;
          }
          break;
        case Kind::Tick:
          ++ticks;
          late += missed;
          break;
        case Kind::Raise: {
          const std::uint32_t above = XCB_STACK_MODE_ABOVE;
          xcb_configure_window(c, fly.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
          break;
        }
        case Kind::Hide:
          if (fly.mapped) xcb_unmap_window(c, fly.window), fly.mapped = false;
          break;
      }
    }
    xcb_flush(c);
  }
  std::fprintf(stderr, "xbench: the trace moves its windows %ld times; %ld moves sent\n",
               long(trace.moves.size()), sent);
  report();
  // A server drops what it had not read yet of a client that hangs up: the
  // last slot is made sure of first.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return 0;
}

int Spread(const char* tracePath, double from, double seconds) {
  Trace trace;
  if (!Load(tracePath, trace) || seconds <= 0) return 2;
  const long last = trace.events.empty() ? 0 : trace.events.back().t;
  const long width = std::lround(seconds * 1000), first = std::lround(from * 1000);
  const long blocks = width > 0 && last > first ? (last - first) / width : 0;
  std::vector<double> rates(std::size_t(std::max(0L, blocks)), 0.0);
  for (long t : trace.moves) {
    if (t < first) continue;
    const long b = (t - first) / width;
    if (b < blocks) rates[std::size_t(b)] += 1 / seconds;
  }
  double mean = 0, var = 0;
  for (double r : rates)
    mean += r / double(rates.size());
  for (double r : rates)
    var += (r - mean) * (r - mean) / double(std::max<std::size_t>(1, rates.size() - 1));
  std::printf("%ld %.1f %.1f\n", blocks, mean, std::sqrt(var));
  return blocks > 1 ? 0 : 2;
}

}  // namespace xbench
