// virtual_pointer COMMAND...: moves and clicks the compositor's pointer as a mouse would,
// through a pointer device of its own (zwlr_virtual_pointer_v1), for tests and scripts.
// The commands run in order:
//   move X Y   puts the pointer at X, Y in the first output's logical pixels
//   click      presses and releases the left button
//   rightclick presses and releases the right button
//   double     two clicks 80 ms apart
//   press      presses the left button; release lets it go
//   wait MS    waits MS milliseconds
// `virtual_pointer -` keeps one device and reads the same commands from standard input, a
// line at a time, answering each line with "done" once the compositor has taken it (or
// "error: ..."); it ends at the end of its input. Scripts should keep one device that way:
// each run on the command line makes a new one, the seat gains a pointer, and a window
// that only then asks for its pointer misses what the new device does at once.
// Exits 0 once the compositor has taken every request, 2 on a bad command line, 1 when the
// compositor offers no pointer device or the connection fails.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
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
      "usage: virtual_pointer {move X Y | click | rightclick | double | press | release |\n"
      "                        wait MS}...\n"
      "       virtual_pointer -    (the same commands, a line at a time, from stdin)\n");
  return 2;
}

// The whole list is checked before anything reaches the compositor: a script's typo must
// not leave the button pressed.
bool Valid(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    long n = 0;
    if (word == "move") {
      if (i + 2 >= words.size() || !ParseInt(words[i + 1].c_str(), 0, 1 << 20, n) ||
          !ParseInt(words[i + 2].c_str(), 0, 1 << 20, n))
        return false;
      i += 2;
    } else if (word == "wait") {
      if (i + 1 >= words.size() || !ParseInt(words[i + 1].c_str(), 0, 60'000, n)) return false;
      ++i;
    } else if (word != "click" && word != "rightclick" && word != "double" && word != "press" &&
               word != "release") {
      return false;
    }
  }
  return true;
}

struct Device {
  wl_display* display = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
  int width = 0, height = 0;  // the output, in logical pixels
};

// Runs valid commands; false when one cannot be done.
bool Run(Device& d, const std::vector<std::string>& words) {
  auto button = [&](std::uint32_t state, std::uint32_t which = BTN_LEFT) {
    zwlr_virtual_pointer_v1_button(d.pointer, NowMs(), which, state);
    zwlr_virtual_pointer_v1_frame(d.pointer);
  };
  auto click = [&](std::uint32_t which = BTN_LEFT) {
    button(WL_POINTER_BUTTON_STATE_PRESSED, which);
    wl_display_roundtrip(d.display);
    SleepMs(20);
    button(WL_POINTER_BUTTON_STATE_RELEASED, which);
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    long x = 0, y = 0;
    if (word == "move") {
      ParseInt(words[++i].c_str(), 0, 1 << 20, x);
      ParseInt(words[++i].c_str(), 0, 1 << 20, y);
      if (x >= d.width || y >= d.height) {
        std::fprintf(stderr, "virtual_pointer: %ld %ld is off the %dx%d output\n", x, y, d.width,
                     d.height);
        return false;
      }
      zwlr_virtual_pointer_v1_motion_absolute(d.pointer, NowMs(), static_cast<std::uint32_t>(x),
                                              static_cast<std::uint32_t>(y), d.width, d.height);
      zwlr_virtual_pointer_v1_frame(d.pointer);
    } else if (word == "click") {
      click();
    } else if (word == "rightclick") {
      click(BTN_RIGHT);
    } else if (word == "double") {
      click();
      wl_display_roundtrip(d.display);
      SleepMs(80);
      click();
    } else if (word == "press") {
      button(WL_POINTER_BUTTON_STATE_PRESSED);
    } else if (word == "release") {
      button(WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (word == "wait") {
      ParseInt(words[++i].c_str(), 0, 60'000, x);
      SleepMs(x);
    }
    // Each command has reached the compositor before the next one, or the script's next
    // step (a screenshot, a look at a log) could overtake it.
    if (wl_display_roundtrip(d.display) < 0) {
      std::fprintf(stderr, "virtual_pointer: the connection failed\n");
      return false;
    }
  }
  return true;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fromInput = argc == 2 && std::string_view(argv[1]) == "-";
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (argc < 2 || (!fromInput && !Valid(arguments))) return Usage();

  Device d;
  d.display = wl_display_connect(nullptr);
  if (!d.display) {
    std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(d.display);
  wl_registry_add_listener(registry, &kRegistry, &g);
  wl_display_roundtrip(d.display);
  if (!g.manager || !g.output) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no %s\n",
                 g.manager ? "output" : "zwlr_virtual_pointer_manager_v1");
    wl_display_disconnect(d.display);
    return 1;
  }
  wl_output_add_listener(g.output, &kOutput, &g);
  wl_display_roundtrip(d.display);
  d.width = g.modeWidth / g.scale;
  d.height = g.modeHeight / g.scale;
  if (d.width <= 0 || d.height <= 0) {
    std::fprintf(stderr, "virtual_pointer: the output has no current mode\n");
    wl_display_disconnect(d.display);
    return 1;
  }
  // Framed by the one output, absolute positions are that output's pixels wherever it lies
  // in the layout.
  d.pointer = g.managerVersion >= 2
                  ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
                        g.manager, g.seat, g.output)
                  : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);

  int status = 0;
  if (fromInput) {
    // One device for a whole script: sway 1.7 has been seen to crash when pointer devices
    // come and go while windows are mapped. Each line is answered, so that a script knows
    // when its command has reached the compositor.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (std::string line; std::getline(std::cin, line);) {
      const std::vector<std::string> words = Split(line);
      if (!Valid(words)) {
        std::printf("error: not a command: %s\n", line.c_str());
      } else if (Run(d, words)) {
        std::printf("done\n");
      } else {
        status = 1;
        std::printf("error: failed: %s\n", line.c_str());
        break;
      }
    }
  } else if (!Run(d, arguments)) {
    status = 1;
  }
  zwlr_virtual_pointer_v1_destroy(d.pointer);
  zwlr_virtual_pointer_manager_v1_destroy(g.manager);
  wl_display_roundtrip(d.display);
  wl_display_disconnect(d.display);
  return status;
}
