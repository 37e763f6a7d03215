// What the desktop tests need around the program: their own X server, the
// helpers that run beside it, and a look at the windows as a person would
// see them.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace buzzmote::x11test {

// A child process with its own environment additions; killed and reaped
// when it goes out of scope.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
        const std::string& log = "/dev/null");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // The exit status, or nullopt when it did not end in time. A death by a
  // signal reads as 128 + the signal.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Signal(int signo);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Skips the test where the machine has no Xvfb; where it has one that does
// not start, the test fails.
#define REQUIRE_XVFB(server)                                                  \
  do {                                                                        \
    if (!::buzzmote::x11test::HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb"; \
    ASSERT_TRUE((server).Ok()) << "Xvfb did not start";                       \
  } while (0)

// Skips the test where the machine has no Xephyr (or no Xvfb to show it in);
// where they do not start, the test fails.
#define REQUIRE_XEPHYR(server)                                                    \
  do {                                                                            \
    if (!::buzzmote::x11test::HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb";     \
    if (!::buzzmote::x11test::HaveProgram("Xephyr")) GTEST_SKIP() << "no Xephyr"; \
    ASSERT_TRUE((server).Ok()) << "Xephyr did not start";                         \
  } while (0)

// Xvfb on a display of its own.
class XServer {
 public:
  explicit XServer(int width = 1280, int height = 800);
  // With the screens as Xvfb's own options give them ("-screen", "0",
  // "1280x800x24", ..., "+xinerama").
  explicit XServer(const std::vector<std::string>& screens);
  // Xephyr with these options ("-screen", "1920x1080", ..., "+xinerama",
  // "-extension", "RANDR"), its window on an Xvfb of the host's size: heads
  // side by side where Xvfb's own Xinerama would lay them over each other.
  struct Nested {
    int hostWidth = 0, hostHeight = 0;
    std::vector<std::string> options;
  };
  explicit XServer(const Nested& nested);
  ~XServer();
  bool Ok() const { return connection_ != nullptr; }
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return server_ ? server_->Pid() : -1; }
  xcb_connection_t* Connection() const { return connection_; }
  xcb_window_t Root() const { return root_; }
  // A root background of one colour, so a screenshot tells the flies apart.
  void PaintRoot(std::uint32_t rgb);
  // The X resources on the root window, as `xrdb` leaves them ("Xft.dpi:\t144\n").
  void SetResources(const std::string& text);

 private:
  // Starts the server of `argv` on a display it picks itself.
  void Open(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {});

  std::unique_ptr<XServer> host_;  // what a nested server shows its window on
  std::string display_;
  std::unique_ptr<Child> server_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

bool HaveProgram(const std::string& name);

struct WindowFacts {
  xcb_window_t id = 0;
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  bool overrideRedirect = false;
  bool mapped = false;
  int depth = 0;
};

// Top-level windows whose name starts with `prefix`, bottom to top.
std::vector<WindowFacts> Windows(xcb_connection_t* c, xcb_window_t root, const std::string& prefix);
std::optional<WindowFacts> Facts(xcb_connection_t* c, xcb_window_t window);
std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t window);

// One byte per pixel, 1 inside: the window's shape of that kind.
std::vector<std::uint8_t> ShapeMask(xcb_connection_t* c, xcb_window_t window, int kind, int width,
                                    int height);
// The pixels as B, G, R, A (or B, G, R, x for depth 24), rows from the top.
std::vector<std::uint8_t> Image(xcb_connection_t* c, xcb_drawable_t drawable, int x, int y,
                                int width, int height);

// Polls until `done` holds or the time is up.
template <typename F>
bool Eventually(F done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    struct timespec ts {
      0, 50'000'000
    };
    nanosleep(&ts, nullptr);
  }
}

// Window-manager facts, as properties and the stacking order show them.
xcb_atom_t Atom(xcb_connection_t* c, const char* name);
std::vector<std::uint32_t> Property(xcb_connection_t* c, xcb_window_t w, const char* name);
std::string TextProperty(xcb_connection_t* c, xcb_window_t w, const char* name);
bool Has(const std::vector<std::uint32_t>& atoms, xcb_atom_t atom);
// Maps a plain white window of another program at (x, y), w by h; the window
// manager frames it in its own time.
xcb_window_t MapOtherWindow(xcb_connection_t* c, xcb_window_t root, int x, int y, int w, int h);
// The window manager's frame around a client: its ancestor just below the root.
xcb_window_t FrameOf(xcb_connection_t* c, xcb_window_t window);
// Where `window` (its frame, if it has one) stands among the root's children,
// bottom to top; -1 when it is not there.
int StackIndex(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);

// Windows of the program that are not flies and hang below `parent`, deepest first.
void ProgramWindows(xcb_connection_t* c, xcb_window_t parent, std::vector<WindowFacts>& out);

// The program's tray icon: its window embedded in an X tray's, and its centre
// on the screen.
struct TrayIconAt {
  xcb_window_t window;
  int x, y;
};

// The program's tray icon, waiting up to 10 s for it.
std::optional<TrayIconAt> FindTrayIcon(xcb_connection_t* c, xcb_window_t root);

// The centre of the program's tray icon on the screen, waiting up to 10 s for it.
std::optional<std::pair<int, int>> ProgramIconCentre(xcb_connection_t* c, xcb_window_t root);

// Asks the window manager to activate and raise `window`, as a pager or a
// click on the window would.
void Activate(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);

// openbox on `x`, once it frames new windows; null without openbox or when it
// does not start.
std::unique_ptr<Child> StartWindowManager(XServer& x);

std::string ReadFile(const std::string& path);
std::string TempDir();

}  // namespace buzzmote::x11test
