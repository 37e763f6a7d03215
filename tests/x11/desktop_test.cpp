// buzzmote on a virtual X server, looked at as a person would: which windows
// appear, what they show, what a click does, how the program ends.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "backends/sim/desktop.h"
#include "core/clFly/sprite_presenter.h"
#include "core/clFly/sprite_slot.h"
#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBackground = 0x3080c0;  // R, G, B

std::string Registry(int flies, bool flyAway = true, bool onTop = true) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"
                "\"Flies\"=dword:%08x\r\n\"FlyAway\"=dword:%08x\r\n"
                "\"OnTop\"=dword:%08x\r\n\"StartUp\"=dword:00000001\r\n",
                flies, flyAway ? 1 : 0, onTop ? 1 : 0);
  return text;
}

// The X server, what runs beside the program, and the program itself.
class Desktop {
 public:
  explicit Desktop(bool compositor, const std::vector<std::string>& screens = {})
      : x_(screens.empty() ? XServer() : XServer(screens)) {
    Prepare(compositor);
  }
  Desktop(bool compositor, const XServer::Nested& nested) : x_(nested) { Prepare(compositor); }
  void Prepare(bool compositor) {
    if (!x_.Ok()) return;
    config_ = TempDir();
    x_.PaintRoot(kBackground);
    if (compositor && HaveProgram("xcompmgr")) {
      compositor_ = std::make_unique<Child>(std::vector<std::string>{"xcompmgr"}, Env(),
                                            config_ + "/xcompmgr.log");
      WaitForSelection("_NET_WM_CM_S0");
    }
  }
  ~Desktop() {
    others_.clear();
    program_.reset();
    tray_.reset();
    wm_.reset();
    compositor_.reset();
    if (!config_.empty()) std::system(("rm -rf '" + config_ + "'").c_str());
  }

  bool Ok() const { return x_.Ok(); }
  xcb_connection_t* C() const { return x_.Connection(); }
  XServer& X() { return x_; }
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env = {
        {"DISPLAY", x_.Display()}, {"XDG_CONFIG_HOME", config_}, {"HOME", config_}};
    env.insert(extraEnv_.begin(), extraEnv_.end());
    return env;
  }
  // For the programs started from now on.
  void SetEnv(const std::string& name, const std::string& value) { extraEnv_[name] = value; }
  std::string RegistryPath() const { return config_ + "/BuzzmotePro/registry.reg"; }
  std::string AutostartPath() const { return config_ + "/autostart/BuzzmotePro.desktop"; }
  std::string Log() const { return ReadFile(config_ + "/buzzmote.log"); }

  bool StartWindowManager() {
    wm_ = x11test::StartWindowManager(x_);
    return wm_ != nullptr;
  }

  bool StartTray() {
    if (!HaveProgram("trayer")) return false;
    tray_ = std::make_unique<Child>(
        std::vector<std::string>{"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                 "request", "--height", "32", "--SetDockType", "true",
                                 "--transparent", "false"},
        Env(), config_ + "/trayer.log");
    return WaitForSelection("_NET_SYSTEM_TRAY_S0");
  }

  Child& Start(const std::string& registry, std::vector<std::string> args = {},
               const std::string& program = BUZZMOTE_EXE) {
    std::system(("mkdir -p '" + config_ + "/BuzzmotePro'").c_str());
    FILE* f = std::fopen(RegistryPath().c_str(), "wb");
    std::fputs(registry.c_str(), f);
    std::fclose(f);
    args.insert(args.begin(), program);
    program_ = std::make_unique<Child>(args, Env(), config_ + "/buzzmote.log");
    return *program_;
  }
  // A further start beside the first, on the same settings.
  Child& StartAnother(const std::string& log, std::vector<std::string> args = {}) {
    args.insert(args.begin(), BUZZMOTE_EXE);
    others_.push_back(std::make_unique<Child>(args, Env(), config_ + "/" + log));
    return *others_.back();
  }
  const std::string& Config() const { return config_; }

  std::vector<WindowFacts> Flies() { return Windows(C(), x_.Root(), "frmPngFly"); }

  bool WaitForSelection(const std::string& name) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(C(), xcb_intern_atom(C(), 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t a = atom ? atom->atom : 0;
    free(atom);
    return Eventually(
        [&] {
          auto* r = xcb_get_selection_owner_reply(C(), xcb_get_selection_owner(C(), a), nullptr);
          bool owned = r && r->owner;
          free(r);
          return owned;
        },
        10s);
  }

 private:
  XServer x_;
  std::string config_;
  std::unique_ptr<Child> compositor_;
  std::unique_ptr<Child> tray_;
  std::unique_ptr<Child> wm_;
  std::unique_ptr<Child> program_;
  std::vector<std::unique_ptr<Child>> others_;
  std::map<std::string, std::string> extraEnv_;
};

#define REQUIRE_X(desktop) REQUIRE_XVFB(desktop)

// Stops the program so that what its windows hold, what shapes they have and
// what the screen shows all belong to the same moment.
class Frozen {
 public:
  explicit Frozen(Child& program, std::chrono::milliseconds settle = 400ms) : p_(program) {
    p_.Signal(SIGSTOP);
    struct timespec ts {
      0, static_cast<long>(settle.count()) * 1'000'000
    };
    nanosleep(&ts, nullptr);
  }
  ~Frozen() { p_.Signal(SIGCONT); }

 private:
  Child& p_;
};

TEST(X11Desktop, SevenFliesFromTheRegistryAreOverrideRedirectWindowsShapedByTheirAlpha) {
  Desktop desktop(/*compositor=*/true);
  REQUIRE_X(desktop);
  desktop.SetEnv("BUZZMOTE_VERBOSE", "1");  // the log says which kind of window the flies are
  Child& program = desktop.Start(Registry(7));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 7; }, 15s)) << desktop.Log();
  EXPECT_NE(desktop.Log().find("32-bit ARGB"), std::string::npos) << desktop.Log();
  std::this_thread::sleep_for(500ms);

  Frozen frozen(program);
  for (const WindowFacts& fly : desktop.Flies()) {
    SCOPED_TRACE(fly.name);
    EXPECT_GT(fly.name.size(), std::string("frmPngFly").size() + 1);
    EXPECT_EQ(fly.width, 60);
    EXPECT_EQ(fly.height, 60);
    EXPECT_TRUE(fly.overrideRedirect);
    EXPECT_TRUE(fly.mapped);
    EXPECT_EQ(fly.depth, 32);
    const auto pixels = Image(desktop.C(), fly.id, 0, 0, 60, 60);
    ASSERT_EQ(pixels.size(), 60u * 60 * 4);
    const auto input = ShapeMask(desktop.C(), fly.id, XCB_SHAPE_SK_INPUT, 60, 60);
    int visible = 0, notPremultiplied = 0, shapeMismatch = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
      const std::uint8_t* p = &pixels[i * 4];
      visible += p[3] > 0;
      notPremultiplied += p[0] > p[3] || p[1] > p[3] || p[2] > p[3];
      shapeMismatch += (p[3] > 0) != (input[i] != 0);
    }
    EXPECT_GT(visible, 300);
    EXPECT_LT(visible, 1800);
    EXPECT_EQ(notPremultiplied, 0);
    EXPECT_EQ(shapeMismatch, 0);
  }
}

TEST(X11Desktop, FliesMove) {
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  desktop.Start(Registry(7));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 7; }, 15s)) << desktop.Log();
  std::map<xcb_window_t, std::pair<int, int>> start;
  for (const auto& f : desktop.Flies())
    start[f.id] = {f.x, f.y};
  // Each waits out a first pause of up to six seconds, mostly under one.
  EXPECT_TRUE(Eventually(
      [&] {
        int moved = 0;
        for (const auto& f : desktop.Flies())
          moved += start[f.id] != std::pair(f.x, f.y);
        return moved >= 5;
      },
      10s));
}

// Wake-ups of every thread of a process so far: its context switches, the
// voluntary ones (waiting for something) and the others.
long ContextSwitches(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::istringstream status(ReadFile(task.path().string() + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

std::map<xcb_window_t, std::pair<int, int>> Places(Desktop& desktop) {
  std::map<xcb_window_t, std::pair<int, int>> out;
  for (const auto& f : desktop.Flies())
    out[f.id] = {f.x, f.y};
  return out;
}

// As `xset s activate` and `xset s reset` do, from a client of the test's own.
void ForceScreenSaver(Desktop& desktop, bool on) {
  xcb_force_screen_saver(desktop.C(), on ? XCB_SCREEN_SAVER_ACTIVE : XCB_SCREEN_SAVER_RESET);
  std::free(xcb_get_input_focus_reply(desktop.C(), xcb_get_input_focus(desktop.C()), nullptr));
}

TEST(X11Desktop, TheScreenSaverStopsTheFliesAndItsEndStartsThemAgain) {
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  Child& program = desktop.Start(Registry(5));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 5; }, 15s)) << desktop.Log();
  const auto started = Places(desktop);
  ASSERT_TRUE(Eventually([&] { return Places(desktop) != started; }, 10s)) << "no fly moved";

  ForceScreenSaver(desktop, true);
  // The program hears of the screen saver once it is its turn; on a busy
  // machine that can take a while. Settled: no fly moved for half a second.
  auto asleep = Places(desktop);
  ASSERT_TRUE(Eventually(
      [&] {
        const auto before = Places(desktop);
        std::this_thread::sleep_for(500ms);
        asleep = Places(desktop);
        return asleep == before;
      },
      10s))
      << "the flies went on moving behind the screen saver";
  const long before = ContextSwitches(program.Pid());
  std::this_thread::sleep_for(5s);
  const long wakeUps = ContextSwitches(program.Pid()) - before;
  EXPECT_EQ(Places(desktop), asleep) << "a fly moved behind the screen saver";
  // Running flies wake the program a hundred times a second; asleep, it
  // has nothing to do.
  EXPECT_LE(wakeUps, 10) << "wake-ups in 5 s";
  EXPECT_TRUE(program.Running());

  ForceScreenSaver(desktop, false);
  EXPECT_TRUE(Eventually([&] { return Places(desktop) != asleep; }, 10s))
      << "no fly moved after the screen saver ended";
}

// The login manager's lock, on a bus of the test's own standing in for the
// system bus: the flies stop while it says locked, and only it is believed.
TEST(X11Desktop, TheLoginManagersLockStopsTheFliesAndNoOtherClientsWordDoes) {
  if (!HaveProgram("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  const std::string socket = desktop.Config() + "/system_bus";
  Child bus({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket},
            desktop.Env(), desktop.Config() + "/bus.log");
  ASSERT_TRUE(Eventually([&] { return access(socket.c_str(), F_OK) == 0; }, 10s));
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
  const std::string loginLog = desktop.Config() + "/login.log";
  Child login({BUZZMOTE_LOGIN_PROBE}, desktop.Env(), loginLog);
  Child forger({BUZZMOTE_LOGIN_PROBE, "forge"}, desktop.Env(), desktop.Config() + "/forge.log");
  ASSERT_TRUE(
      Eventually([&] { return ReadFile(loginLog).find("ready") != std::string::npos; }, 10s))
      << ReadFile(loginLog);

  desktop.Start(Registry(5));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 5; }, 15s)) << desktop.Log();
  auto moving = [&] {
    const auto from = Places(desktop);
    return Eventually([&] { return Places(desktop) != from; }, 10s);
  };
  ASSERT_TRUE(moving()) << "no fly moved";

  forger.Signal(SIGUSR1);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(moving()) << "another client's word stopped the flies";

  login.Signal(SIGUSR1);  // locked
  std::this_thread::sleep_for(500ms);
  const auto locked = Places(desktop);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(Places(desktop), locked) << "a fly moved while the session was locked";

  login.Signal(SIGUSR1);  // unlocked
  EXPECT_TRUE(moving()) << "no fly moved after the session was unlocked";
}

// Straight compositing of every fly, bottom to top, over the background: what
// a person should see where the flies are.
TEST(X11Desktop, TheScreenShowsTranslucentWingsOverTheBackground) {
  Desktop desktop(/*compositor=*/true);
  REQUIRE_X(desktop);
  if (!HaveProgram("xcompmgr")) GTEST_SKIP() << "no xcompmgr";
  Child& program = desktop.Start(Registry(7));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 7; }, 15s)) << desktop.Log();
  std::this_thread::sleep_for(1500ms);

  Frozen frozen(program, 700ms);
  const auto flies = desktop.Flies();
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (const auto& f : flies) {
    x0 = std::min(x0, f.x), y0 = std::min(y0, f.y);
    x1 = std::max(x1, f.x + 60), y1 = std::max(y1, f.y + 60);
  }
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, 1280), y1 = std::min(y1, 800);
  const int w = x1 - x0, h = y1 - y0;
  std::vector<int> expect(std::size_t(w) * h * 3);
  for (std::size_t i = 0; i < expect.size() / 3; ++i) {
    expect[i * 3 + 0] = kBackground & 0xff;
    expect[i * 3 + 1] = (kBackground >> 8) & 0xff;
    expect[i * 3 + 2] = kBackground >> 16;
  }
  for (const auto& f : flies) {  // bottom to top
    const auto p = Image(desktop.C(), f.id, 0, 0, 60, 60);
    ASSERT_EQ(p.size(), 60u * 60 * 4);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const int sx = f.x + x - x0, sy = f.y + y - y0;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
        const std::uint8_t* s = &p[(y * 60 + x) * 4];
        int* d = &expect[(std::size_t(sy) * w + sx) * 3];
        for (int k = 0; k < 3; ++k)
          d[k] = s[k] + d[k] * (255 - s[3]) / 255;
      }
  }
  const auto screen = Image(desktop.C(), desktop.X().Root(), x0, y0, w, h);
  ASSERT_EQ(screen.size(), std::size_t(w) * h * 4);
  int matching = 0, translucent = 0;
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    const std::uint8_t* s = &screen[i * 4];
    bool same = true;
    for (int k = 0; k < 3; ++k)
      same = same && std::abs(s[k] - expect[i * 3 + k]) <= 3;
    matching += same;
    const bool background = s[0] == (kBackground & 0xff) && s[1] == ((kBackground >> 8) & 0xff) &&
                            s[2] == kBackground >> 16;
    const bool black = s[0] < 24 && s[1] < 24 && s[2] < 24;
    translucent += same && !background && !black;
  }
  EXPECT_GT(matching, w * h * 98 / 100);
  // Wings, legs and shadow blended with the blue below, on every fly.
  EXPECT_GT(translucent, 7 * 300);
}

TEST(X11Desktop, WithoutACompositorFliesAreCutOutNotSquares) {
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  Child& program = desktop.Start(Registry(7), {"--verbose"});
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 7; }, 15s)) << desktop.Log();
  EXPECT_NE(desktop.Log().find("no compositing manager"), std::string::npos) << desktop.Log();
  std::this_thread::sleep_for(500ms);
  Frozen frozen(program);
  const auto flies = desktop.Flies();
  for (std::size_t n = 0; n < flies.size(); ++n) {
    const WindowFacts& fly = flies[n];
    SCOPED_TRACE(fly.name);
    EXPECT_EQ(fly.depth, 24);
    const auto shape = ShapeMask(desktop.C(), fly.id, XCB_SHAPE_SK_BOUNDING, 60, 60);
    const int area = static_cast<int>(std::count(shape.begin(), shape.end(), 1));
    EXPECT_GT(area, 150);      // the body at least
    EXPECT_LT(area, 60 * 30);  // far from the whole square
    if (fly.x < 0 || fly.y < 0 || fly.x + 60 > 1280 || fly.y + 60 > 800) continue;
    // Where no other fly lies, outside the shape the screen shows the
    // background, untouched.
    const auto screen = Image(desktop.C(), desktop.X().Root(), fly.x, fly.y, 60, 60);
    int outside = 0, background = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        if (shape[y * 60 + x]) continue;
        bool covered = false;
        for (std::size_t m = 0; m < flies.size(); ++m)
          covered = covered || (m != n && (fly.x + x >= flies[m].x && fly.x + x < flies[m].x + 60 &&
                                           fly.y + y >= flies[m].y && fly.y + y < flies[m].y + 60));
        if (covered) continue;
        const std::uint8_t* s = &screen[(y * 60 + x) * 4];
        ++outside;
        background += s[0] == (kBackground & 0xff) && s[1] == ((kBackground >> 8) & 0xff) &&
                      s[2] == kBackground >> 16;
      }
    EXPECT_EQ(background, outside);
  }
}

// Nothing on standard error when all is well, at a start or a hand-over:
// how the flies are shown is said only when asked for, for a bug report.
struct Saying {
  const char* name;
  bool compositor;
  std::vector<std::string> args;  // of both starts
  const char* verboseEnv;         // BUZZMOTE_VERBOSE, or null
  std::string said;               // all of standard error, at each start
};

void PrintTo(const Saying& s, std::ostream* os) {
  *os << s.name;
}

class SayingHowTheFliesAreShown : public testing::TestWithParam<Saying> {};

TEST_P(SayingHowTheFliesAreShown, OnlyWhenAsked) {
  const Saying& c = GetParam();
  Desktop desktop(c.compositor);
  REQUIRE_X(desktop);
  if (c.compositor && !HaveProgram("xcompmgr")) GTEST_SKIP() << "no xcompmgr";
  // A session's own runtime folder, as a desktop gives one: without it the
  // toolkit has a word to say of its own.
  const std::string runtime = desktop.Config() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  desktop.SetEnv("XDG_RUNTIME_DIR", runtime);
  if (c.verboseEnv) desktop.SetEnv("BUZZMOTE_VERBOSE", c.verboseEnv);

  desktop.Start(Registry(2), c.args);
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 2; }, 15s)) << desktop.Log();
  EXPECT_EQ(desktop.Log(), c.said);

  std::vector<std::string> later = {"--add", "1"};
  later.insert(later.end(), c.args.begin(), c.args.end());
  Child& handOver = desktop.StartAnother("later.log", later);
  EXPECT_EQ(handOver.Wait(20s), 0);
  EXPECT_TRUE(Eventually([&] { return desktop.Flies().size() == 3; }, 10s));
  EXPECT_EQ(ReadFile(desktop.Config() + "/later.log"), c.said);
}

const std::string kComposited =
    "buzzmote: compositing manager found: flies are 32-bit ARGB windows with per-pixel alpha\n";
const std::string kShaped =
    "buzzmote: no compositing manager: flies are shaped windows with hard edges\n";

INSTANTIATE_TEST_SUITE_P(
    Starts, SayingHowTheFliesAreShown,
    testing::Values(Saying{"Quiet", true, {}, nullptr, ""},
                    Saying{"QuietWithoutACompositor", false, {}, nullptr, ""},
                    Saying{"QuietHidden", false, {"hide"}, nullptr, ""},
                    Saying{"VerboseWord", true, {"--verbose"}, nullptr, kComposited},
                    Saying{"VerboseWordAfterHide", false, {"hide", "--verbose"}, nullptr, kShaped},
                    Saying{"VerboseEnvironment", true, {}, "1", kComposited},
                    Saying{"VerboseEnvironmentZero", true, {}, "0", ""}),
    [](const testing::TestParamInfo<Saying>& info) { return std::string(info.param.name); });

struct Touch {
  const char* what;
  bool flyAway;
  bool onBody;    // else on a clear pixel of the window
  bool dblclick;  // else the cursor only moves there
  bool staysShown;
  bool flees;
};

class TouchingAFly : public testing::TestWithParam<Touch> {};

TEST_P(TouchingAFly, ReactsOnlyToItsVisiblePixels) {
  const Touch t = GetParam();
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "no xdotool";
  Desktop desktop(/*compositor=*/true);
  REQUIRE_X(desktop);
  Child& program = desktop.Start(Registry(1, t.flyAway));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s)) << desktop.Log();
  std::this_thread::sleep_for(300ms);
  WindowFacts fly;
  {
    Frozen frozen(program, 200ms);
    fly = desktop.Flies()[0];
    const auto pixels = Image(desktop.C(), fly.id, 0, 0, 60, 60);
    ASSERT_EQ(pixels.size(), 60u * 60 * 4);
    // The middle of the opaque body, or the clear margin at the right edge:
    // either stays what it is should a step still land after the snapshot.
    int px = -1, py = -1;
    if (t.onBody) {
      long sx = 0, sy = 0, n = 0;
      for (int i = 0; i < 3600; ++i)
        if (pixels[i * 4 + 3] == 255) sx += i % 60, sy += i / 60, ++n;
      if (n) px = int(sx / n), py = int(sy / n);
      ASSERT_EQ(pixels[(py * 60 + px) * 4 + 3], 255);
    } else {
      px = 58, py = 30;
      ASSERT_EQ(pixels[(py * 60 + px) * 4 + 3], 0);
    }
    ASSERT_GE(px, 0);
    std::vector<std::string> cmd = {"xdotool", "mousemove", std::to_string(fly.x + px),
                                    std::to_string(fly.y + py)};
    if (t.dblclick) cmd.insert(cmd.end(), {"click", "--repeat", "2", "--delay", "60", "1"});
    Child xdotool(cmd, desktop.Env());
    ASSERT_EQ(xdotool.Wait(5s), 0);
  }
  if (!t.staysShown) {
    EXPECT_TRUE(Eventually([&] { return !desktop.Flies()[0].mapped; }, 3s));
  } else {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(desktop.Flies()[0].mapped);
  }
  if (t.flees) {
    // Twelve pixels a tick until it has left the screen; then it waits parked.
    EXPECT_TRUE(Eventually(
        [&] {
          const auto f = desktop.Flies()[0];
          return f.x == -50 && f.y == -50;
        },
        5s));
  }
}

INSTANTIATE_TEST_SUITE_P(
    X11Desktop, TouchingAFly,
    testing::Values(Touch{"DoubleClickOnTheBodyHidesIt", false, true, true, false, false},
                    Touch{"DoubleClickOnAClearPixelMissesIt", false, false, true, true, false},
                    Touch{"TheCursorOnTheBodyMakesItFlee", true, true, false, true, true}),
    [](const auto& info) { return std::string(info.param.what); });

struct WayOut {
  const char* what;
  int signal;  // 0: the close message from buzzmote-post
};

void PrintTo(const WayOut& w, std::ostream* os) {
  *os << w.what;
}

// Asks the program to end that way; buzzmote-post's exit status, 0 for a signal.
std::optional<int> AskToEnd(Desktop& desktop, Child& program, const WayOut& way) {
  if (way.signal) {
    program.Signal(way.signal);
    return 0;
  }
  Child post({BUZZMOTE_POST_EXE, "1127"}, desktop.Env());
  return post.Wait(5s);
}

class EndingTheProgram : public testing::TestWithParam<WayOut> {};

TEST_P(EndingTheProgram, EndsWithZeroAndSavesTheSettings) {
  const WayOut way = GetParam();
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  // 150 flies loads as 99; a small count keeps the test quick.
  Child& program = desktop.Start(Registry(3, /*flyAway=*/false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 3; }, 15s)) << desktop.Log();
  std::remove(desktop.RegistryPath().c_str());
  ASSERT_EQ(AskToEnd(desktop, program, way), 0);
  EXPECT_EQ(program.Wait(10s), 0) << desktop.Log();
  const std::string reg = ReadFile(desktop.RegistryPath());
  EXPECT_NE(reg.find("Windows Registry Editor Version 5.00"), std::string::npos) << reg;
  EXPECT_NE(reg.find("\"Flies\"=dword:00000003"), std::string::npos) << reg;
  EXPECT_NE(reg.find("\"FlyAway\"=dword:00000000"), std::string::npos) << reg;
  EXPECT_NE(reg.find("\"OnTop\"=dword:00000001"), std::string::npos) << reg;
  const std::string entry = ReadFile(desktop.AutostartPath());
  EXPECT_NE(entry.find("Exec=\"" + std::string(BUZZMOTE_EXE) + "\"\n"), std::string::npos) << entry;
}

INSTANTIATE_TEST_SUITE_P(X11Desktop, EndingTheProgram,
                         testing::Values(WayOut{"CloseMessage1127", 0}, WayOut{"SIGTERM", SIGTERM},
                                         WayOut{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.what); });

// Under a window manager another program's window is activated and raised
// now and then; the flies of the topmost band stay above it. (openbox keeps
// every frame below a helper window of its own, so there the flies never
// even dip below it.)
TEST(X11Desktop, UnderAWindowManagerTopmostFliesStayAboveNormalWindows) {
  if (!HaveProgram("openbox")) GTEST_SKIP() << "no openbox";
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  ASSERT_TRUE(desktop.StartWindowManager()) << "openbox did not start";
  desktop.Start(Registry(3, /*flyAway=*/false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 3; }, 15s)) << desktop.Log();

  xcb_connection_t* c = desktop.C();
  const xcb_window_t root = desktop.X().Root();
  const xcb_window_t other = MapOtherWindow(c, root, 0, 0, 1280, 760);
  ASSERT_TRUE(Eventually([&] { return FrameOf(c, other) != other; }, 10s));
  auto fliesAbove = [&] {
    int above = 0;
    for (const WindowFacts& fly : desktop.Flies())
      above += fly.mapped && StackIndex(c, root, fly.id) > StackIndex(c, root, other);
    return above;
  };
  for (int raise = 0; raise < 3; ++raise) {
    SCOPED_TRACE("raise " + std::to_string(raise));
    Activate(c, root, other);
    EXPECT_TRUE(Eventually(
        [&] {
          const auto active = Property(c, root, "_NET_ACTIVE_WINDOW");
          return active.size() == 1 && active[0] == other;
        },
        5s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fliesAbove(), 3);
  }
}

// Asks the window manager to put `window` into or out of the full-screen
// state, as a film player does.
void SetFullScreen(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, bool on) {
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = Atom(c, "_NET_WM_STATE");
  e.data.data32[0] = on ? 1 : 0;  // add, remove
  e.data.data32[1] = Atom(c, "_NET_WM_STATE_FULLSCREEN");
  e.data.data32[3] = 2;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

// Another program's window goes full-screen and back, and another window
// becomes active over it: every fly stays below the full-screen window while
// it is active, crawling all the while, and is above every other window, the
// active one too, as the topmost setting says. Nothing takes the focus from
// the user's window.
TEST(X11Desktop, UnderAWindowManagerAFullScreenActiveWindowHasEveryFlyBelowIt) {
  if (!HaveProgram("openbox")) GTEST_SKIP() << "no openbox";
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  ASSERT_TRUE(desktop.StartWindowManager()) << "openbox did not start";
  desktop.Start(Registry(4, /*flyAway=*/false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 4; }, 15s)) << desktop.Log();

  xcb_connection_t* c = desktop.C();
  const xcb_window_t root = desktop.X().Root();
  const xcb_window_t film = MapOtherWindow(c, root, 100, 100, 640, 400);
  const xcb_window_t other = MapOtherWindow(c, root, 200, 200, 400, 300);
  ASSERT_TRUE(
      Eventually([&] { return FrameOf(c, film) != film && FrameOf(c, other) != other; }, 10s));
  auto active = [&] {
    const auto a = Property(c, root, "_NET_ACTIVE_WINDOW");
    return a.size() == 1 ? a[0] : 0u;
  };
  auto fliesAbove = [&](xcb_window_t window) {
    int above = 0;
    for (const WindowFacts& fly : desktop.Flies())
      above += fly.mapped && StackIndex(c, root, fly.id) > StackIndex(c, root, window);
    return above;
  };
  auto fullScreen = [&](bool on) {
    return Eventually(
        [&] {
          return Has(Property(c, film, "_NET_WM_STATE"), Atom(c, "_NET_WM_STATE_FULLSCREEN")) == on;
        },
        5s);
  };

  Activate(c, root, film);
  ASSERT_TRUE(Eventually([&] { return active() == film; }, 5s));
  EXPECT_TRUE(Eventually([&] { return fliesAbove(film) == 4; }, 5s)) << "a normal active window";

  SetFullScreen(c, root, film, true);
  ASSERT_TRUE(fullScreen(true));
  EXPECT_TRUE(Eventually([&] { return fliesAbove(film) == 0; }, 5s))
      << fliesAbove(film) << " flies above the full-screen window";
  // Below it they go on crawling, and stay below.
  const auto before = Places(desktop);
  EXPECT_TRUE(Eventually(
      [&] {
        int moved = 0;
        for (const auto& [id, at] : Places(desktop))
          moved += before.count(id) && before.at(id) != at;
        return moved >= 2;
      },
      8s));
  EXPECT_EQ(fliesAbove(film), 0);
  EXPECT_EQ(active(), film);

  // Another window in front: the full-screen one is no longer active.
  Activate(c, root, other);
  ASSERT_TRUE(Eventually([&] { return active() == other; }, 5s));
  EXPECT_TRUE(Eventually([&] { return fliesAbove(other) == 4; }, 5s)) << fliesAbove(other);

  // Back to the full-screen window, and out of full-screen.
  Activate(c, root, film);
  ASSERT_TRUE(Eventually([&] { return active() == film; }, 5s));
  EXPECT_TRUE(Eventually([&] { return fliesAbove(film) == 0; }, 5s)) << fliesAbove(film);
  SetFullScreen(c, root, film, false);
  ASSERT_TRUE(fullScreen(false));
  EXPECT_TRUE(Eventually([&] { return fliesAbove(film) == 4; }, 5s)) << fliesAbove(film);
  EXPECT_EQ(active(), film);
}

// Two heads side by side on a server with Xinerama and no RandR, where the
// toolkit sees one screen of the whole root: the second head is shorter, so
// the root has a hole below it that no monitor shows. New flies start at the
// centre of either head, and every fly stays on the heads.
TEST(X11Desktop, OnXineramaHeadsWithoutRandRFliesShowOnBothAndNeverInTheHole) {
  const std::vector<platform::Rect> heads{{0, 0, 1920, 1080}, {1920, 0, 1280, 720}};
  Desktop desktop(/*compositor=*/false,
                  XServer::Nested{3400,
                                  1200,
                                  {"-screen", "1920x1080", "-screen", "1280x720", "+xinerama",
                                   "-extension", "RANDR"}});
  REQUIRE_XEPHYR(desktop);
  desktop.Start(Registry(20, /*flyAway=*/false));
  auto headOf = [&](const WindowFacts& fly) {
    const int x = fly.x + fly.width / 2, y = fly.y + fly.height / 2;
    for (std::size_t i = 0; i < heads.size(); ++i) {
      const platform::Rect& h = heads[i];
      if (x >= h.left && x < h.left + h.width && y >= h.top && y < h.top + h.height)
        return static_cast<int>(i);
    }
    return -1;
  };

  // Where each fly is first seen is where it started.
  std::map<xcb_window_t, int> startedOn;
  std::vector<std::string> outside;
  const auto until = std::chrono::steady_clock::now() + 20s;
  int samples = 0;
  while (std::chrono::steady_clock::now() < until && (startedOn.size() < 20 || samples < 20)) {
    for (const WindowFacts& fly : desktop.Flies()) {
      if (!fly.mapped) continue;
      const int head = headOf(fly);
      startedOn.emplace(fly.id, head);
      if (head < 0 && outside.size() < 5)
        outside.push_back(fly.name + " centred at " + std::to_string(fly.x + fly.width / 2) + "," +
                          std::to_string(fly.y + fly.height / 2));
    }
    samples += startedOn.size() == 20;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_EQ(startedOn.size(), 20u) << desktop.Log();
  EXPECT_TRUE(outside.empty()) << testing::PrintToString(outside);
  std::map<int, int> perHead;
  for (const auto& [id, head] : startedOn)
    ++perHead[head];
  EXPECT_GT(perHead[0], 0) << "no fly started on the first head";
  EXPECT_GT(perHead[1], 0) << "no fly started on the second head";
}

// The program's own sprites at a monitor's scale, as its presenter makes them.
std::vector<std::vector<std::uint8_t>> SpritesAt(double scale) {
  sim::Desktop desk;
  clFly::SpritePresenter presenter(desk);
  auto lease = presenter.Acquire();
  std::vector<std::vector<std::uint8_t>> out;
  for (int slot = 0; slot < clFly::kSpriteSlots; ++slot) {
    const platform::LayeredImage image = lease.Load(clFly::SpriteSlotName(slot), slot, scale);
    out.emplace_back(image.bgra,
                     image.bgra + std::size_t(image.size.width) * image.size.height * 4);
  }
  return out;
}

// With Xft.dpi at 144 the monitor's scale is 1.5: each fly is a window of
// 90 by 90 that shows, pixel for pixel, a sprite made from the ones drawn at
// twice the size, not the 60-pixel one blown up.
TEST(X11Desktop, At144DpiFlyWindowsAre90PixelsShowingTheFinerSprites) {
  Desktop desktop(/*compositor=*/true);
  REQUIRE_X(desktop);
  if (!HaveProgram("xcompmgr")) GTEST_SKIP() << "no xcompmgr";
  desktop.X().SetResources("Xft.dpi:\t144\n");
  Child& program = desktop.Start(Registry(4, /*flyAway=*/false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 4; }, 15s)) << desktop.Log();
  const auto sprites = SpritesAt(1.5);
  ASSERT_EQ(sprites.front().size(), 90u * 90 * 4);
  std::this_thread::sleep_for(500ms);

  Frozen frozen(program);
  for (const WindowFacts& fly : desktop.Flies()) {
    SCOPED_TRACE(fly.name);
    EXPECT_EQ(fly.width, 90);
    EXPECT_EQ(fly.height, 90);
    const auto pixels = Image(desktop.C(), fly.id, 0, 0, 90, 90);
    ASSERT_EQ(pixels.size(), 90u * 90 * 4);
    // The sprite it shows is the one it matches best; every pixel of it.
    int best = 1 << 30;
    for (const auto& sprite : sprites) {
      int off = 0;
      for (std::size_t i = 0; i < pixels.size(); ++i)
        off += std::abs(int(pixels[i]) - int(sprite[i])) > 1;
      best = std::min(best, off);
    }
    EXPECT_EQ(best, 0);
  }
}

std::optional<std::pair<int, int>> TrayIconCentre(Desktop& desktop) {
  return ProgramIconCentre(desktop.C(), desktop.X().Root());
}

// A client window somewhere below `parent` with this title, or 0.
xcb_window_t FindClient(xcb_connection_t* c, xcb_window_t parent, const std::string& title,
                        int depth = 3) {
  for (xcb_window_t w : Children(c, parent)) {
    if (TextProperty(c, w, "_NET_WM_NAME") == title) return w;
    if (depth > 1)
      if (xcb_window_t found = FindClient(c, w, title, depth - 1)) return found;
  }
  return 0;
}

TEST(X11Desktop, UnderAWindowManagerTheTraysDoubleClickBringsTheSettingsWindowToTheFront) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "no xdotool";
  if (!HaveProgram("openbox")) GTEST_SKIP() << "no openbox";
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  ASSERT_TRUE(desktop.StartWindowManager()) << "openbox did not start";
  if (!desktop.StartTray()) GTEST_SKIP() << "no XEmbed tray host (trayer)";
  desktop.Start(Registry(1, false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s)) << desktop.Log();
  const auto icon = TrayIconCentre(desktop);
  ASSERT_TRUE(icon) << desktop.Log();

  // Another program's window, active, over the place the settings window opens at.
  xcb_connection_t* c = desktop.C();
  const xcb_window_t root = desktop.X().Root();
  const xcb_window_t other = MapOtherWindow(c, root, 300, 200, 900, 500);
  ASSERT_TRUE(Eventually([&] { return FrameOf(c, other) != other; }, 10s));
  Activate(c, root, other);

  Child twice({"xdotool", "mousemove", std::to_string(icon->first), std::to_string(icon->second),
               "click", "--repeat", "2", "--delay", "80", "1"},
              desktop.Env());
  ASSERT_EQ(twice.Wait(5s), 0);
  xcb_window_t settings = 0;
  ASSERT_TRUE(Eventually(
      [&] {
        settings = FindClient(c, root, "Buzzmote 1.5");
        return settings && FrameOf(c, settings) != settings;
      },
      10s))
      << desktop.Log();
  EXPECT_TRUE(Eventually(
      [&] {
        const auto active = Property(c, root, "_NET_ACTIVE_WINDOW");
        return StackIndex(c, root, settings) > StackIndex(c, root, other) && active.size() == 1 &&
               active[0] == settings;
      },
      5s))
      << "the settings window behind the other window, or not active";
  EXPECT_TRUE(Has(Property(c, settings, "_NET_WM_STATE"), Atom(c, "_NET_WM_STATE_SKIP_TASKBAR")));
}

// Alt+F4 on the settings window is a close request to it, as on Windows: the program
// ends as at a close, with its settings saved.
TEST(X11Desktop, AltF4OnTheSettingsWindowEndsTheProgramWithItsSettingsSaved) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "no xdotool";
  if (!HaveProgram("openbox")) GTEST_SKIP() << "no openbox";
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  ASSERT_TRUE(desktop.StartWindowManager()) << "openbox did not start";
  if (!desktop.StartTray()) GTEST_SKIP() << "no XEmbed tray host (trayer)";
  Child& program = desktop.Start(Registry(2, /*flyAway=*/false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 2; }, 15s)) << desktop.Log();
  const auto icon = TrayIconCentre(desktop);
  ASSERT_TRUE(icon) << desktop.Log();
  Child twice({"xdotool", "mousemove", std::to_string(icon->first), std::to_string(icon->second),
               "click", "--repeat", "2", "--delay", "80", "1"},
              desktop.Env());
  ASSERT_EQ(twice.Wait(5s), 0);
  xcb_connection_t* c = desktop.C();
  const xcb_window_t root = desktop.X().Root();
  xcb_window_t settings = 0;
  ASSERT_TRUE(Eventually(
      [&] {
        settings = FindClient(c, root, "Buzzmote 1.5");
        const auto active = Property(c, root, "_NET_ACTIVE_WINDOW");
        return settings && active.size() == 1 && active[0] == settings;
      },
      10s))
      << desktop.Log();
  std::remove(desktop.RegistryPath().c_str());
  Child close({"xdotool", "key", "alt+F4"}, desktop.Env());
  ASSERT_EQ(close.Wait(5s), 0);
  EXPECT_EQ(program.Wait(10s), 0) << desktop.Log();
  const std::string reg = ReadFile(desktop.RegistryPath());
  EXPECT_NE(reg.find("\"Flies\"=dword:00000002"), std::string::npos) << reg;
  EXPECT_NE(reg.find("\"FlyAway\"=dword:00000000"), std::string::npos) << reg;
}

// A right click on the tray icon, as the user makes it: the program's menu,
// once it shows.
std::optional<WindowFacts> OpenTheTrayMenu(Desktop& desktop) {
  const auto icon = TrayIconCentre(desktop);
  if (!icon) return std::nullopt;
  const auto [ix, iy] = *icon;
  Child right({"xdotool", "mousemove", std::to_string(ix), std::to_string(iy), "click", "3"},
              desktop.Env());
  if (right.Wait(5s) != 0) return std::nullopt;
  // The menu: a popup of the program's, tall enough for eight rows.
  std::optional<WindowFacts> menu;
  Eventually(
      [&] {
        for (const auto& f : Windows(desktop.C(), desktop.X().Root(), ""))
          if (f.overrideRedirect && f.mapped && f.height > 100 && f.name.rfind("frmPngFly", 0))
            menu = f;
        return menu.has_value();
      },
      5s);
  return menu;
}

TEST(X11Desktop, TheTrayIconsMenuExitEndsWith255) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "no xdotool";
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  if (!desktop.StartTray()) GTEST_SKIP() << "no XEmbed tray host (trayer)";
  Child& program = desktop.Start(Registry(1, false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s)) << desktop.Log();

  const std::optional<WindowFacts> menu = OpenTheTrayMenu(desktop);
  ASSERT_TRUE(menu) << desktop.Log();
  // Exit is the last item.
  Child exit({"xdotool", "mousemove", std::to_string(menu->x + menu->width / 2),
              std::to_string(menu->y + menu->height - 12), "sleep", "0.2", "click", "1"},
             desktop.Env());
  ASSERT_EQ(exit.Wait(5s), 0);
  EXPECT_EQ(program.Wait(10s), 255) << desktop.Log();
  EXPECT_NE(ReadFile(desktop.RegistryPath()).find("\"Flies\"=dword:00000001"), std::string::npos);
}

class WithTheTrayMenuOpen : public testing::TestWithParam<WayOut> {};

// A close that comes while the menu is open closes the menu, saves once and
// ends with 0; the tray icon, whose handler opened the menu, is not
// destroyed under it.
TEST_P(WithTheTrayMenuOpen, ACloseEndsTheProgramWithItsSettingsSaved) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "no xdotool";
  const WayOut way = GetParam();
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  if (!desktop.StartTray()) GTEST_SKIP() << "no XEmbed tray host (trayer)";
  Child& program = desktop.Start(Registry(2, false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 2; }, 15s)) << desktop.Log();
  ASSERT_TRUE(OpenTheTrayMenu(desktop)) << desktop.Log();
  std::remove(desktop.RegistryPath().c_str());
  ASSERT_EQ(AskToEnd(desktop, program, way), 0);
  EXPECT_EQ(program.Wait(10s), 0) << desktop.Log();
  EXPECT_NE(ReadFile(desktop.RegistryPath()).find("\"Flies\"=dword:00000002"), std::string::npos)
      << desktop.Log();
}

INSTANTIATE_TEST_SUITE_P(X11Desktop, WithTheTrayMenuOpen,
                         testing::Values(WayOut{"CloseMessage1127", 0}, WayOut{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.what); });

// The program's message box, titled with its name: waits for it and answers
// it with Enter, as a user would.
bool AnswerTheBox(Desktop& desktop) {
  std::optional<WindowFacts> box;
  const bool shown = Eventually(
      [&] {
        for (const auto& f : Windows(desktop.C(), desktop.X().Root(), "Buzzmote"))
          if (f.mapped && !f.overrideRedirect && f.name == "Buzzmote") box = f;
        return box.has_value();
      },
      10s);
  if (!shown) return false;
  Child enter({"xdotool", "windowfocus", "--sync", std::to_string(box->id), "sleep", "0.2", "key",
               "Return"},
              desktop.Env());
  if (enter.Wait(5s) != 0) return false;
  return Eventually(
      [&] {
        auto f = Facts(desktop.C(), box->id);
        return !f || !f->mapped;
      },
      5s);
}

// A settings file that cannot be read is kept aside, and the user is told
// where in a box, not only on a terminal; once it is answered the program
// runs with the defaults.
TEST(X11Desktop, AnUnreadableSettingsFileIsKeptAsideAndTold) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "no xdotool";
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  desktop.Start("not a registry file\n");
  ASSERT_TRUE(AnswerTheBox(desktop)) << desktop.Log();
  EXPECT_TRUE(Eventually([&] { return desktop.Flies().size() == 5; }, 15s)) << desktop.Log();
  EXPECT_EQ(ReadFile(desktop.RegistryPath() + ".broken"), "not a registry file\n");
  EXPECT_NE(desktop.Log().find("It was kept as " + desktop.RegistryPath() + ".broken;"),
            std::string::npos)
      << desktop.Log();
}

class AFailedSave : public testing::TestWithParam<WayOut> {};

// A save that fails on the way out is tried once and told with its reason
// on standard error, not in a box nobody may be there to answer: the program
// ends at once, neither running on nor holding up the session's end.
TEST_P(AFailedSave, IsToldAndTheProgramEnds) {
  const WayOut way = GetParam();
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  Child& program = desktop.Start(Registry(1));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s)) << desktop.Log();
  // A folder in the file's place: no save can land, not even as root.
  std::remove(desktop.RegistryPath().c_str());
  ASSERT_EQ(mkdir(desktop.RegistryPath().c_str(), 0700), 0);
  // Asked again and again, as a session manager or an impatient user does.
  for (int i = 0; i < 3; ++i)
    AskToEnd(desktop, program, way);
  EXPECT_EQ(program.Wait(5s), 0) << desktop.Log();
  const std::string log = desktop.Log();
  const std::string told = "buzzmote: Failed to set data for 'FlyAway': ";
  ASSERT_NE(log.find(told), std::string::npos) << log;
  EXPECT_EQ(log.find(told, log.find(told) + 1), std::string::npos) << "saved twice: " << log;
  EXPECT_NE(log.find("registry.reg: not a regular file"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(X11Desktop, AFailedSave,
                         testing::Values(WayOut{"CloseMessage1127", 0}, WayOut{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.what); });

class ClosedWhileLoading : public testing::TestWithParam<WayOut> {};

// A close while the box of an unreadable value is open comes before the
// settings have loaded: the box closes without an answer, and the program
// ends at once without writing its defaults over the user's values, and
// makes no autostart entry.
TEST_P(ClosedWhileLoading, EndsWithoutSaving) {
  const WayOut way = GetParam();
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  const std::string stored =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n"
      "\"FlyAway\"=\"on\"\n\"OnTop\"=dword:00000000\n\"Startup\"=dword:00000000\n"
      "\"Flies\"=dword:0000002a\n";
  Child& program = desktop.Start(stored);
  ASSERT_TRUE(Eventually(
      [&] {
        for (const auto& f : Windows(desktop.C(), desktop.X().Root(), "Buzzmote"))
          if (f.mapped && f.name == "Buzzmote") return true;
        return false;
      },
      10s))
      << desktop.Log();
  for (int i = 0; i < 3; ++i)
    AskToEnd(desktop, program, way);
  EXPECT_EQ(program.Wait(5s), 0) << desktop.Log();
  EXPECT_EQ(ReadFile(desktop.RegistryPath()), stored);
  EXPECT_TRUE(desktop.Flies().empty());
  EXPECT_NE(access(desktop.AutostartPath().c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(X11Desktop, ClosedWhileLoading,
                         testing::Values(WayOut{"CloseMessage1127", 0}, WayOut{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.what); });

// The settings window of the program, mapped on the screen.
bool SettingsWindowShown(Desktop& desktop) {
  for (const auto& f : Windows(desktop.C(), desktop.X().Root(), "Buzzmote"))
    if (f.mapped && !f.overrideRedirect) return true;
  return false;
}

TEST(X11Desktop, AnotherClientCanCloseTheProgramAndDoNothingElse) {
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  // Opening the maker's page would leave this mark.
  const std::string bin = desktop.Config() + "/bin", mark = desktop.Config() + "/opened";
  std::system(("mkdir -p '" + bin + "'").c_str());
  {
    FILE* f = std::fopen((bin + "/xdg-open").c_str(), "w");
    std::fprintf(f, "#!/bin/sh\ntouch '%s'\n", mark.c_str());
    std::fclose(f);
    chmod((bin + "/xdg-open").c_str(), 0755);
  }
  setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
  Child& program = desktop.Start(Registry(2, false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 2; }, 15s)) << desktop.Log();
  // The menu's commands: settings, add one, add five, clear, page, exit.
  for (const char* message : {"0x8000", "0x8006", "0x8007", "0x8008", "0x800A", "0x800B"}) {
    Child post({BUZZMOTE_POST_EXE, message}, desktop.Env());
    ASSERT_EQ(post.Wait(5s), 0) << message;
  }
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(program.Running()) << "exited on another client's word";
  const auto flies = desktop.Flies();
  EXPECT_EQ(flies.size(), 2u) << "flies added or cleared";
  EXPECT_TRUE(std::all_of(flies.begin(), flies.end(), [](const auto& f) { return f.mapped; }));
  EXPECT_FALSE(SettingsWindowShown(desktop));
  EXPECT_NE(access(mark.c_str(), F_OK), 0) << "a page was opened";
  // The documented message still works.
  Child post({BUZZMOTE_POST_EXE, "1127"}, desktop.Env());
  ASSERT_EQ(post.Wait(5s), 0);
  EXPECT_EQ(program.Wait(10s), 0) << desktop.Log();
}

// The settings window, hidden or not, as the root names it.
xcb_window_t MainWindow(Desktop& desktop) {
  const auto named = Property(desktop.C(), desktop.X().Root(), "_BUZZMOTE_MAIN_WINDOW");
  return named.size() == 1 ? named[0] : 0;
}

void SendClientMessage(xcb_connection_t* c, xcb_window_t to, xcb_atom_t type,
                       std::array<std::uint32_t, 5> data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = to;
  event.type = type;
  std::copy(data.begin(), data.end(), event.data.data32);
  xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

// A button pressed and let go, as another client can send it to a window.
void SendClick(xcb_connection_t* c, xcb_window_t root, xcb_window_t to, std::uint8_t button) {
  for (std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
    xcb_button_press_event_t event{};
    event.response_type = type;
    event.detail = button;
    event.root = root;
    event.event = to;
    event.event_x = 8;
    event.event_y = 8;
    event.same_screen = 1;
    event.state = type == XCB_BUTTON_RELEASE
                      ? static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (button - 1))
                      : 0;
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
}

// What another client can send the program's windows, short of the close
// request: the embedding protocol's notice to the hidden settings window,
// which would map it, and clicks on the tray icon, which would open the menu
// or the settings window. None of it has any effect.
TEST(X11Desktop, WhatAnotherClientSendsTheWindowsChangesNothing) {
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  if (!desktop.StartTray()) GTEST_SKIP() << "no XEmbed tray host (trayer)";
  Child& program = desktop.Start(Registry(1, false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s)) << desktop.Log();
  xcb_connection_t* c = desktop.C();
  const xcb_window_t root = desktop.X().Root();
  const xcb_window_t main = MainWindow(desktop);
  ASSERT_NE(main, 0u);
  const std::optional<TrayIconAt> icon = FindTrayIcon(desktop.C(), desktop.X().Root());
  ASSERT_TRUE(icon) << desktop.Log();

  constexpr std::uint32_t kEmbeddedNotify = 0, kWindowActivate = 1, kFocusIn = 4;
  for (std::uint32_t message : {kEmbeddedNotify, kWindowActivate, kFocusIn})
    SendClientMessage(c, main, Atom(c, "_XEMBED"), {XCB_CURRENT_TIME, message, 0, root, 0});
  SendClick(c, root, icon->window, 3);
  SendClick(c, root, icon->window, 1);
  SendClick(c, root, icon->window, 1);
  for (const auto& fly : desktop.Flies()) {
    SendClick(c, root, fly.id, 1);
    SendClick(c, root, fly.id, 1);
  }
  std::this_thread::sleep_for(1500ms);

  EXPECT_TRUE(program.Running());
  EXPECT_FALSE(SettingsWindowShown(desktop)) << "shown on another client's word";
  for (const auto& f : Windows(c, root, ""))
    EXPECT_FALSE(f.overrideRedirect && f.mapped && f.height > 100 &&
                 f.name.rfind("frmPngFly", 0) != 0)
        << "a menu opened";
  const auto flies = desktop.Flies();
  ASSERT_EQ(flies.size(), 1u);
  EXPECT_TRUE(flies[0].mapped) << "a sent double click closed the fly";

  // The desktop's own way to close a program politely still ends it, saved.
  std::remove(desktop.RegistryPath().c_str());
  SendClientMessage(c, main, Atom(c, "WM_PROTOCOLS"),
                    {Atom(c, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0});
  EXPECT_EQ(program.Wait(10s), 0) << desktop.Log();
  EXPECT_NE(ReadFile(desktop.RegistryPath()).find("\"Flies\"=dword:00000001"), std::string::npos);
}

// With neither an absolute HOME nor a home of the account, the settings
// have nowhere to go: the program says so and does not start.
TEST(X11Desktop, WithoutAnyHomeTheProgramRefusesToStart) {
  constexpr uid_t kStranger = 4242;
  if (getuid() != 0 || !HaveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  if (getpwuid(kStranger)) GTEST_SKIP() << "uid 4242 has an account here";
  const std::string log = TempDir() + "/refused.log";
  Child program({"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", BUZZMOTE_EXE},
                {{"HOME", "relative/home"}, {"XDG_CONFIG_HOME", ""}, {"DISPLAY", ":0"}}, log);
  EXPECT_EQ(program.Wait(10s), 1);
  EXPECT_NE(ReadFile(log).find("buzzmote: no home folder for the settings"), std::string::npos)
      << ReadFile(log);
}

// The flies' display server is chosen before anything shows: one asked for
// that cannot be had is named, and the program does not start.
TEST(X11Desktop, AWayThatCannotBeHadIsToldAndTheProgramDoesNotStart) {
  const std::string home = TempDir();
  struct Case {
    const char *platform, *wayland, *display;
    const char* says;
  } cases[] = {
      {"xcb", "", ":0", "buzzmote: BUZZMOTE_PLATFORM must be x11 or wayland, not \"xcb\""},
      {"wayland", "", ":0", "buzzmote: BUZZMOTE_PLATFORM=wayland, but WAYLAND_DISPLAY is not set"},
      {"wayland", "buzzmote-no-such-compositor", ":0",
       "buzzmote: BUZZMOTE_PLATFORM=wayland, but the Wayland compositor "
       "\"buzzmote-no-such-compositor\" cannot be reached"},
      {"x11", "buzzmote-no-such-compositor", "",
       "buzzmote: BUZZMOTE_PLATFORM=x11, but DISPLAY is not set"},
      {"", "buzzmote-no-such-compositor", "",
       "buzzmote: cannot reach the Wayland compositor \"buzzmote-no-such-compositor\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.wayland + " " + c.display);
    const std::string log = home + "/refused-" + c.platform + ".log";
    std::remove(log.c_str());
    Child program({BUZZMOTE_EXE},
                  {{"HOME", home},
                   {"XDG_CONFIG_HOME", home},
                   {"XDG_RUNTIME_DIR", home},
                   {"BUZZMOTE_PLATFORM", c.platform},
                   {"WAYLAND_DISPLAY", c.wayland},
                   {"DISPLAY", c.display}},
                  log);
    EXPECT_EQ(program.Wait(10s), 1);
    EXPECT_NE(ReadFile(log).find(c.says), std::string::npos) << ReadFile(log);
  }
}

struct FirstEnds {
  const char* what;
  int signal;  // 0: the close message from buzzmote-post
};

void PrintTo(const FirstEnds& c, std::ostream* os) {
  *os << c.what;
}

class TheOneCopy : public testing::TestWithParam<FirstEnds> {};

// However the one copy ends, it leaves nothing that holds off the next start
// or draws buzzmote-post to a window that is gone.
TEST_P(TheOneCopy, OnceEndedLetsTheNextStartRun) {
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  Child& first = desktop.Start(Registry(1, false), {"hide"});
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s)) << desktop.Log();
  auto post = [&] {
    Child p({BUZZMOTE_POST_EXE}, desktop.Env());
    return p.Wait(5s);
  };
  if (GetParam().signal) {
    first.Signal(GetParam().signal);
    ASSERT_TRUE(first.Wait(10s).has_value());
  } else {
    EXPECT_EQ(post(), 0);
    EXPECT_EQ(first.Wait(10s), 0);
  }
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().empty(); }, 10s));
  Child& next = desktop.StartAnother("next.log", {"hide"});
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s))
      << ReadFile(desktop.Config() + "/next.log");
  EXPECT_TRUE(next.Running());
  EXPECT_EQ(post(), 0);
  EXPECT_EQ(next.Wait(10s), 0) << ReadFile(desktop.Config() + "/next.log");
  EXPECT_EQ(post(), 1) << "found a program that has ended";
}

INSTANTIATE_TEST_SUITE_P(X11Desktop, TheOneCopy,
                         testing::Values(FirstEnds{"Closed", 0}, FirstEnds{"Killed", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.what); });

struct LaterStart {
  const char* what;
  std::vector<std::string> args;
  std::size_t flies;             // then, of the one copy
  bool settingsShown;            // the one copy's settings window
  std::optional<int> firstEnds;  // the one copy's exit status, when the request ends it
};

void PrintTo(const LaterStart& c, std::ostream* os) {
  *os << c.what;
}

class ALaterStart : public testing::TestWithParam<LaterStart> {};

TEST_P(ALaterStart, EndsWithZeroAndTheOneCopyActsOnIt) {
  const LaterStart& c = GetParam();
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  Child& first = desktop.Start(Registry(2, false));
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 2; }, 15s)) << desktop.Log();
  Child& later = desktop.StartAnother("later.log", c.args);
  EXPECT_EQ(later.Wait(5s), 0) << ReadFile(desktop.Config() + "/later.log");
  if (c.firstEnds) {
    EXPECT_EQ(first.Wait(10s), *c.firstEnds) << desktop.Log();
    return;
  }
  EXPECT_TRUE(Eventually([&] { return desktop.Flies().size() == c.flies; }, 10s))
      << desktop.Flies().size() << " flies";
  if (c.settingsShown) {
    EXPECT_TRUE(Eventually([&] { return SettingsWindowShown(desktop); }, 5s));
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(SettingsWindowShown(desktop), c.settingsShown);
  EXPECT_EQ(desktop.Flies().size(), c.flies) << "a second set of flies";
  EXPECT_TRUE(first.Running());
  Child post({BUZZMOTE_POST_EXE}, desktop.Env());
  ASSERT_EQ(post.Wait(5s), 0);
  EXPECT_EQ(first.Wait(10s), 0) << desktop.Log();
}

INSTANTIATE_TEST_SUITE_P(X11Desktop, ALaterStart,
                         testing::Values(LaterStart{"Plain", {}, 2, true, std::nullopt},
                                         LaterStart{"WithHide", {"hide"}, 2, true, std::nullopt},
                                         LaterStart{
                                             "AddFive", {"--add", "5"}, 7, false, std::nullopt},
                                         LaterStart{"Clear", {"--clear"}, 0, false, std::nullopt},
                                         LaterStart{"Exit", {"--exit"}, 0, false, 255}),
                         [](const auto& info) { return std::string(info.param.what); });

// The program file where a user or a package put it.
struct Install {
  const char* what;
  const char* folder;
  bool replacedWhileRunning;  // as a package upgrade does
};

class TheAutostartEntry : public testing::TestWithParam<Install> {};

TEST_P(TheAutostartEntry, NamesTheProgramOnceAsLaunchersReadIt) {
  const Install install = GetParam();
  Desktop desktop(/*compositor=*/false);
  REQUIRE_X(desktop);
  const std::string folder = desktop.Config() + "/" + install.folder;
  const std::string program = folder + "/buzzmote";
  std::system(("mkdir -p '" + folder + "' && cp '" BUZZMOTE_EXE "' '" + program + "'").c_str());
  Child& running = desktop.Start(Registry(1, false), {}, program);
  ASSERT_TRUE(Eventually([&] { return desktop.Flies().size() == 1; }, 15s)) << desktop.Log();
  if (install.replacedWhileRunning)
    std::system(
        ("cp '" + program + "' '" + program + ".new' && mv '" + program + ".new' '" + program + "'")
            .c_str());
  running.Signal(SIGTERM);
  ASSERT_EQ(running.Wait(10s), 0) << desktop.Log();
  const std::string entry = ReadFile(desktop.AutostartPath());
  EXPECT_NE(entry.find("\nExec=\"" + program + "\"\n"), std::string::npos) << entry;
  if (HaveProgram("desktop-file-validate")) {
    Child validate({"desktop-file-validate", desktop.AutostartPath()}, desktop.Env());
    EXPECT_EQ(validate.Wait(10s), 0) << entry;
  }
}

INSTANTIATE_TEST_SUITE_P(X11Desktop, TheAutostartEntry,
                         testing::Values(Install{"InAFolderWithABlank", "my apps", false},
                                         Install{"ReplacedWhileRunning", "bin", true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace buzzmote::x11test
