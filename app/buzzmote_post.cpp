// buzzmote-post: sends a window message to the running buzzmote.
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/x11/local_message.h"
#include "backends/x11/message.h"

namespace {

// Printed to stdout for --help and to stderr after an unexpected argument; the exit statuses it
// lists are the ones main returns.
constexpr char kHelp[] =
    "usage: buzzmote-post [--display DISPLAY] [--window ID] [MESSAGE]\n"
    "\n"
    "Sends MESSAGE (a number, default 1127) to the settings window of a buzzmote\n"
    "running on the X display, as the window messages of its original desktop.\n"
    "1127 closes the program as a normal close: it removes its tray icon, saves\n"
    "the settings and ends with exit status 0. It is the only message that the\n"
    "program takes from another client; it ignores any other number.\n"
    "\n"
    "How it is found and sent: buzzmote names its settings window (hidden or not)\n"
    "in the root window's _BUZZMOTE_MAIN_WINDOW property (type WINDOW), and the\n"
    "window carries the same property naming itself. With several running, the\n"
    "root names the newest; the others are found among the root's children (and\n"
    "their children) by that property naming the window itself. The message goes\n"
    "to the window as an X ClientMessage event of type _BUZZMOTE_MESSAGE, format\n"
    "32, with data32[0] = MESSAGE; any X client may send it the same way.\n"
    "\n"
    "Where buzzmote shows its flies on a Wayland compositor itself, there is no\n"
    "X window: it listens on $XDG_RUNTIME_DIR/buzzmote/$WAYLAND_DISPLAY.socket\n"
    "(a folder only its user may enter) and answers only its own user. With\n"
    "WAYLAND_DISPLAY set and neither --display nor --window given, that socket\n"
    "is tried first, then the X display.\n"
    "\n"
    "  --display DISPLAY  the X display (default: $DISPLAY)\n"
    "  --window ID        send to this window (decimal or 0x hex) instead\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 sent; 1 no running buzzmote, no display, or no answer on the\n"
    "socket within 5 s; 2 bad usage.\n";

// Reads a whole argument as a number in base 0, so decimal, 0x hex and leading-zero octal all
// count: "0x1f" gives 31 and "010" gives 8. It fails on empty text, trailing characters, a range
// error, a leading minus (which strtoul would otherwise turn into a large value) and anything over
// 32 bits, so the later casts to a 32-bit message or window id lose nothing.
bool ParseNumber(const char* text, unsigned long& value) {
  if (!*text) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoul(text, &end, 0);
  return errno == 0 && *end == '\0' && text[0] != '-' && value <= 0xffffffffUL;
}

}  // namespace

int main(int argc, char** argv) {
  const char* display = nullptr;
  unsigned long window = 0;
  unsigned long message = 1127;
  bool haveMessage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // A flag given as the last argument has no value after it, so it falls through to the message
    // branch, where it is not a number: "buzzmote-post --window" ends with status 2.
    if ((arg == "--display" || arg == "--window") && i + 1 < argc) {
      const char* value = argv[++i];
      if (arg == "--display") {
        display = value;
      } else if (!ParseNumber(value, window) || window == 0) {
        std::fprintf(stderr, "buzzmote-post: not a window id: %s\n", value);
        return 2;
      }
    } else if (!haveMessage && ParseNumber(argv[i], message)) {
      haveMessage = true;
    } else {
      std::fprintf(stderr, "buzzmote-post: unexpected argument: %s\n%s", argv[i], kHelp);
      return 2;
    }
  }

  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // The socket is tried only with a non-empty WAYLAND_DISPLAY and neither flag; an explicit
  // --display or --window goes straight to X.
  if (!display && !window && wayland && *wayland) {
    std::string error;
    // When the folder cannot be had, its error text is dropped and the DISPLAY check below
    // decides.
    if (const auto folder = buzzmote::x11::LocalFolder(&error)) {
      using buzzmote::x11::LocalSend;
      const LocalSend sent = buzzmote::x11::SendLocalMessage(
          *folder, buzzmote::x11::LocalName(wayland),
          {buzzmote::x11::LocalMessage::Kind::Window, static_cast<std::uint32_t>(message), 0});
      // A message the program does not take is sent all the same, as over
      // X; one that finds it ending has what it asked for.
      if (sent == LocalSend::Taken || sent == LocalSend::Dropped || sent == LocalSend::Ending)
        return 0;
      // The wait is printed in whole seconds converted from kLocalSendWait, so the text follows
      // that constant.
      if (sent == LocalSend::NoAnswer) {
        std::fprintf(stderr, "buzzmote-post: the running buzzmote did not answer within %lld s\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                                buzzmote::x11::kLocalSendWait)
                                                .count()));
        return 1;
      }
      if (sent == LocalSend::HungUp) {
        std::fprintf(stderr, "buzzmote-post: the running buzzmote hung up without an answer\n");
        return 1;
      }
    }
    // No copy of its own on this compositor: one may run through Xwayland.
    if (!std::getenv("DISPLAY")) {
      // Reached when the socket gave no usable answer and DISPLAY is unset, so there is no X
      // display left to try.
      std::fprintf(stderr, "buzzmote-post: no running buzzmote on this display\n");
      return 1;
    }
  }

  int screenNumber = 0;
  // A null display makes xcb use $DISPLAY; screenNumber receives the screen named in the display
  // string, such as 1 for ":0.1".
  xcb_connection_t* c = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "buzzmote-post: cannot open the X display %s\n",
                 display ? display : (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)"));
    // xcb_connect returns a connection object even when it fails, and that object is still
    // released with xcb_disconnect.
    xcb_disconnect(c);
    return 1;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps the roots iterator to that screen so the search starts at its root window; the rem test
  // stops at the last screen the server lists.
  for (int i = 0; it.rem && i < screenNumber; ++i)
    xcb_screen_next(&it);
  xcb_window_t target = static_cast<xcb_window_t>(window);
  // Without --window the id comes from the root-window search the help text describes; a zero
  // result is reported as no running buzzmote.
  if (!target) target = buzzmote::x11::FindMainWindow(c, it.data->root);
  int status = 0;
  if (!target) {
    std::fprintf(stderr, "buzzmote-post: no running buzzmote on this display\n");
    status = 1;
  } else if (!buzzmote::x11::SendWindowMessage(c, target, static_cast<std::uint32_t>(message))) {
    std::fprintf(stderr, "buzzmote-post: window 0x%lx is gone\n",
                 static_cast<unsigned long>(target));
    status = 1;
  }
  xcb_disconnect(c);
  return status;
}
