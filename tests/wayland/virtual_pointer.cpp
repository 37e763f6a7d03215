// virtual_pointer COMMAND...: moves and clicks the compositor's pointer as a mouse would,
// through a pointer device of its own (zwlr_virtual_pointer_v1), for tests and scripts.
// The commands run in order:
//   move X Y   puts the pointer at X, Y in the first output's logical pixels
//   click      presses and releases the left button
//   double     two clicks 80 ms apart
//   press      presses the left button; release lets it go
//   wait MS    waits MS milliseconds
// Exits 0 once the compositor has taken every request, 2 on a bad command line, 1 when the
// compositor offers no pointer device or the connection fails.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  wl_output* output = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
  std::uint32_t managerVersion = 0;
  // The output's mode in its own pixels, and its scale: the pointer's frame is the output
  // in logical pixels.
  int modeWidth = 0, modeHeight = 0, scale = 1;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& g = *static_cast<Globals*>(data);
  const std::string_view iface = interface;
  if (iface == wl_seat_interface.name && !g.seat) {
    g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (iface == wl_output_interface.name && !g.output) {
    g.output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2));
  } else if (iface == zwlr_virtual_pointer_manager_v1_interface.name) {
    g.managerVersion = version < 2 ? version : 2;
    g.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_virtual_pointer_manager_v1_interface, g.managerVersion));
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t) {}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
            std::int32_t) {
  auto& g = *static_cast<Globals*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) g.modeWidth = w, g.modeHeight = h;
}
void OnDone(void*, wl_output*) {}
void OnScale(void* data, wl_output*, std::int32_t factor) {
  static_cast<Globals*>(data)->scale = factor > 0 ? factor : 1;
}
// Bound at version 2 at most: the name and description events never come.
constexpr wl_output_listener kOutput{OnGeometry, OnMode, OnDone, OnScale, nullptr, nullptr};

std::uint32_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

void SleepMs(long ms) {
  const timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
  nanosleep(&pause, nullptr);
}

bool ParseInt(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= low && out <= high;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: virtual_pointer {move X Y | click | double | press | release | wait MS}...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The whole command line is checked before anything reaches the compositor: a script's
  // typo must not leave the button pressed.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    long n = 0;
    if (word == "move") {
      if (i + 2 >= argc || !ParseInt(argv[i + 1], 0, 1 << 20, n) ||
          !ParseInt(argv[i + 2], 0, 1 << 20, n))
        return Usage();
      i += 2;
    } else if (word == "wait") {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], 0, 60'000, n)) return Usage();
      ++i;
    } else if (word != "click" && word != "double" && word != "press" && word != "release") {
      return Usage();
    }
  }
  if (argc < 2) return Usage();

  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &g);
  wl_display_roundtrip(display);
  if (!g.manager || !g.output) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no %s\n",
                 g.manager ? "output" : "zwlr_virtual_pointer_manager_v1");
    wl_display_disconnect(display);
    return 1;
  }
  wl_output_add_listener(g.output, &kOutput, &g);
  wl_display_roundtrip(display);
  const int width = g.modeWidth / g.scale, height = g.modeHeight / g.scale;
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "virtual_pointer: the output has no current mode\n");
    wl_display_disconnect(display);
    return 1;
  }
  // Framed by the one output, absolute positions are that output's pixels wherever it lies
  // in the layout.
  zwlr_virtual_pointer_v1* pointer =
      g.managerVersion >= 2
          ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(g.manager, g.seat,
                                                                               g.output)
          : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);

  auto button = [&](std::uint32_t state) {
    zwlr_virtual_pointer_v1_button(pointer, NowMs(), BTN_LEFT, state);
    zwlr_virtual_pointer_v1_frame(pointer);
  };
  auto click = [&] {
    button(WL_POINTER_BUTTON_STATE_PRESSED);
    wl_display_roundtrip(display);
    SleepMs(20);
    button(WL_POINTER_BUTTON_STATE_RELEASED);
  };
  int status = 0;
  for (int i = 1; i < argc && status == 0; ++i) {
    const std::string_view word = argv[i];
    long x = 0, y = 0;
    if (word == "move") {
      ParseInt(argv[++i], 0, 1 << 20, x);
      ParseInt(argv[++i], 0, 1 << 20, y);
      if (x >= width || y >= height) {
        std::fprintf(stderr, "virtual_pointer: %ld %ld is off the %dx%d output\n", x, y, width,
                     height);
        status = 1;
        break;
      }
      zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), static_cast<std::uint32_t>(x),
                                              static_cast<std::uint32_t>(y), width, height);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (word == "click") {
      click();
    } else if (word == "double") {
      click();
      wl_display_roundtrip(display);
      SleepMs(80);
      click();
    } else if (word == "press") {
      button(WL_POINTER_BUTTON_STATE_PRESSED);
    } else if (word == "release") {
      button(WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (word == "wait") {
      ParseInt(argv[++i], 0, 60'000, x);
      SleepMs(x);
    }
    // Each command has reached the compositor before the next one, or the script's next
    // step (a screenshot, a look at a log) could overtake it.
    if (wl_display_roundtrip(display) < 0) {
      std::fprintf(stderr, "virtual_pointer: the connection failed\n");
      status = 1;
    }
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(g.manager);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return status;
}
