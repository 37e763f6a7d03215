// Pointer and keys into KWin the way KDE's own remote-input tools do it,
// through its fake-input Wayland interface (KWin has no virtual-pointer
// protocol). KWin hands the interface only to programs that a desktop file
// grants it to (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input).
//
//   kwin_fake_input STEP...
//   kwin_fake_input            (steps from standard input, a line each)
//   STEP: move X Y | click BUTTON | key Down|Up|Return|Escape | wait MS
// Exit status 0 once every step was sent and KWin took them, 1 where KWin
// offers no fake input to this program, 2 on a bad step. Reading standard
// input, it answers "ok" (or "bad") on standard output once KWin has taken
// each line: one program, and so one input device, for a whole session (KWin
// closes a panel's open menu when the device that opened it goes away).
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

struct Globals {
  org_kde_kwin_fake_input* fake = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  // Absolute motion came with version 3, keys with version 4.
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    globals->fake = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

void Pause(long ms) {
  const timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
  nanosleep(&pause, nullptr);
}

// Linux input event codes, as the interface takes them.
const std::map<std::string, uint32_t> kButtons{{"1", 0x110}, {"2", 0x112}, {"3", 0x111}};
const std::map<std::string, uint32_t> kKeys{
    {"Down", 108}, {"Up", 103}, {"Return", 28}, {"Escape", 1}};

int Run(wl_display* display, org_kde_kwin_fake_input* fake, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const bool has_one = i + 1 < argc;
    if (step == "move" && i + 2 < argc) {
      org_kde_kwin_fake_input_pointer_motion_absolute(fake,
                                                      wl_fixed_from_int(std::atoi(argv[i + 1])),
                                                      wl_fixed_from_int(std::atoi(argv[i + 2])));
      i += 2;
    } else if (step == "click" && has_one && kButtons.count(argv[i + 1])) {
      const uint32_t button = kButtons.at(argv[++i]);
      org_kde_kwin_fake_input_button(fake, button, WL_POINTER_BUTTON_STATE_PRESSED);
      wl_display_roundtrip(display);
      Pause(30);
      org_kde_kwin_fake_input_button(fake, button, WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (step == "key" && has_one && kKeys.count(argv[i + 1])) {
      const uint32_t key = kKeys.at(argv[++i]);
      org_kde_kwin_fake_input_keyboard_key(fake, key, WL_KEYBOARD_KEY_STATE_PRESSED);
      wl_display_roundtrip(display);
      Pause(30);
      org_kde_kwin_fake_input_keyboard_key(fake, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (step == "wait" && has_one) {
      wl_display_roundtrip(display);
      Pause(std::atol(argv[++i]));
    } else {
      std::fprintf(stderr, "kwin_fake_input: bad step at \"%s\"\n", argv[i]);
      return 2;
    }
    // A roundtrip after each step: KWin has taken it before the next one.
    if (wl_display_roundtrip(display) < 0) return 1;
    Pause(30);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "kwin_fake_input: no Wayland display\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &globals);
  wl_display_roundtrip(display);
  if (!globals.fake) {
    std::fprintf(stderr, "kwin_fake_input: the compositor offers no fake input to this program\n");
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(globals.fake, "buzzmote desktop matrix",
                                       "drives the pointer to try the program as a user would");
  int status = 0;
  if (argc > 1) {
    status = Run(display, globals.fake, argc, argv);
  } else {
    char line[256];
    while (status != 1 && std::fgets(line, sizeof line, stdin)) {
      std::vector<char*> words{argv[0]};
      for (char* word = std::strtok(line, " \t\n"); word; word = std::strtok(nullptr, " \t\n"))
        words.push_back(word);
      status = Run(display, globals.fake, static_cast<int>(words.size()), words.data());
      std::printf("%s\n", status == 0 ? "ok" : "bad");
      std::fflush(stdout);
    }
  }
  org_kde_kwin_fake_input_destroy(globals.fake);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return status;
}
