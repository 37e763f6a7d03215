// buzzmote with real panels that draw tray items over D-Bus (xfce4-panel,
// lxqt-panel), each on its own X server and session bus: the panel sees the
// program's menu, and what the panel would call is called from outside, as
// the panel calls it. Beside them an X tray on a desktop that has a session
// bus but no such panel, a desktop with no tray at all, and the launcher's
// actions, the way in where there is no tray.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

using namespace std::chrono_literals;

const std::string kRegistry =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"
    "\"Flies\"=dword:00000001\r\n\"FlyAway\"=dword:00000000\r\n"
    "\"OnTop\"=dword:00000001\r\n\"StartUp\"=dword:00000000\r\n";

void WriteFile(const std::string& path, const std::string& text) {
  std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// An X server, a session bus of its own, what runs on them, and the program.
class Session {
 public:
  Session() {
    if (!x_.Ok()) return;
    dir_ = TempDir();
    bus_ = std::make_unique<Child>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + dir_ + "/bus"},
        Env(), dir_ + "/bus.log");
    struct stat st {};
    busUp_ = Eventually([&] { return stat((dir_ + "/bus").c_str(), &st) == 0; }, 10s);
  }
  ~Session() {
    program_.reset();
    helpers_.clear();
    bus_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool Ok() const { return x_.Ok() && busUp_; }
  xcb_connection_t* C() const { return x_.Connection(); }
  xcb_window_t Root() const { return x_.Root(); }
  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", x_.Display()},
            {"XDG_CONFIG_HOME", dir_ + "/config"},
            {"XDG_RUNTIME_DIR", dir_},
            {"HOME", dir_},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_ + "/bus"},
            {"LC_ALL", "C.UTF-8"},
            {"NO_AT_BRIDGE", "1"}};
  }
  std::string Log(const std::string& name) const { return ReadFile(dir_ + "/" + name + ".log"); }

  // Runs beside the program until the session ends.
  Child& Helper(const std::vector<std::string>& argv, const std::string& log) {
    helpers_.push_back(std::make_unique<Child>(argv, Env(), dir_ + "/" + log + ".log"));
    return *helpers_.back();
  }

  void Configure(const std::string& path, const std::string& text) {
    WriteFile(dir_ + "/config/" + path, text);
  }

  Child& Start() {
    Configure("BuzzmotePro/registry.reg", kRegistry);
    program_ = std::make_unique<Child>(std::vector<std::string>{BUZZMOTE_EXE}, Env(),
                                       dir_ + "/buzzmote.log");
    return *program_;
  }
  // A later start, as a launcher runs it: its exit status.
  std::optional<int> Run(const std::vector<std::string>& argv, const std::string& log) {
    Child later(argv, Env(), dir_ + "/" + log + ".log");
    return later.Wait(10s);
  }

  // The probe's exit status; its output in `out`.
  int Probe(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv{PANEL_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = dir_ + "/probe-" + std::to_string(++probes_) + ".log";
    Child probe(argv, Env(), log);
    const std::optional<int> status = probe.Wait(40s);
    if (out) *out = ReadFile(log);
    return status.value_or(-1);
  }

  std::size_t Flies() { return Windows(C(), Root(), "frmPngFly").size(); }

  bool SettingsWindowShown() {
    for (const WindowFacts& f : Windows(C(), Root(), "Buzzmote 1.5"))
      if (f.mapped && !f.overrideRedirect) return true;
    return false;
  }

  // The program's own popup menu: an override-redirect window tall enough
  // for its rows.
  std::optional<WindowFacts> OwnMenu() {
    for (const WindowFacts& f : Windows(C(), Root(), ""))
      if (f.overrideRedirect && f.mapped && f.height > 100 && f.name.rfind("frmPngFly", 0) != 0)
        return f;
    return std::nullopt;
  }
  bool OwnMenuShown() { return OwnMenu().has_value(); }

 private:
  XServer x_;
  std::string dir_;
  bool busUp_ = false;
  std::unique_ptr<Child> bus_;
  std::vector<std::unique_ptr<Child>> helpers_;
  std::unique_ptr<Child> program_;
  int probes_ = 0;
};

#define REQUIRE_SESSION(session)                                            \
  do {                                                                      \
    if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb";                    \
    if (!HaveProgram("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";      \
    ASSERT_TRUE((session).Ok()) << "Xvfb or the session bus did not start"; \
  } while (0)

// One panel with nothing on it but its tray, set up as its own files say.
struct Panel {
  const char* name;
  const char* program;
  const char* configPath;
  const char* config;
};

constexpr Panel kPanels[] = {
    {"Xfce", "xfce4-panel", "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=640;y=785"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)"},
    {"LXQt", "lxqt-panel", "lxqt/panel.conf",
     "[General]\n__userfile__=true\npanels=panel1\n\n"
     "[panel1]\nplugins=statusnotifier\nposition=Bottom\n\n"
     "[statusnotifier]\ntype=statusnotifier\n"},
};

void PrintTo(const Panel& panel, std::ostream* out) {
  *out << panel.name;
}

class PanelTest : public ::testing::TestWithParam<Panel> {
 protected:
  // The panel up with its watcher, a notification server, and the program's
  // item registered with it.
  void SetUp() override {
    const Panel& panel = GetParam();
    if (!HaveProgram(panel.program)) GTEST_SKIP() << "no " << panel.program;
    REQUIRE_SESSION(session);
    session.Configure(panel.configPath, panel.config);
    session.Helper({panel.program}, "panel");
    ASSERT_EQ(session.Probe({"host", "30"}), 0) << session.Log("panel");
    session.Helper({PANEL_PROBE, "notifications", "60"}, "notifications");
    ASSERT_EQ(session.Probe({"owned", "org.freedesktop.Notifications", "20"}), 0);
    session.Start();
    ASSERT_TRUE(Eventually([&] { return session.Flies() == 1; }, 20s)) << session.Log("buzzmote");
    ASSERT_EQ(session.Probe({"item", "20"}), 0) << session.Log("buzzmote") << session.Log("panel");
  }

  Session session;
};

TEST_P(PanelTest, TheMenuIsTheProgramsAndAdd5FliesAddsFive) {
  std::string menu;
  ASSERT_EQ(session.Probe({"menu"}, &menu), 0) << menu;
  std::vector<std::string> visible;
  for (const std::string& line : Lines(menu))
    if (line.starts_with("1\t")) visible.push_back(line.substr(2));
  EXPECT_EQ(visible, (std::vector<std::string>{"Settings", "-", "Add a fly", "Add 5 flies",
                                               "Clear all", "-", "About...", "Exit"}))
      << menu;

  ASSERT_EQ(session.Probe({"click", "Add 5 flies"}), 0);
  EXPECT_TRUE(Eventually([&] { return session.Flies() == 6; }, 10s)) << session.Flies();
  ASSERT_EQ(session.Probe({"click", "Clear all"}), 0);
  EXPECT_TRUE(Eventually([&] { return session.Flies() == 0; }, 10s)) << session.Flies();
  EXPECT_FALSE(session.SettingsWindowShown());
  EXPECT_EQ(session.Log("notifications"), "") << "told of a missing tray where one is";
}

// The panel waits for each answer: they come while what they opened is still
// open, also while the program's own menu (opened for a panel that asks for
// it) is open, not once it closes. A handler that waited for the window or the
// menu would leave the call unanswered until the probe gives up.
TEST_P(PanelTest, ActivateShowsTheSettingsAndEveryCallIsAnsweredAtOnce) {
  std::string ms;
  ASSERT_EQ(session.Probe({"activate"}, &ms), 0) << ms;
  EXPECT_TRUE(Eventually([&] { return session.SettingsWindowShown(); }, 10s))
      << session.Log("buzzmote");

  ASSERT_EQ(session.Probe({"contextmenu"}, &ms), 0) << ms;
  ASSERT_TRUE(Eventually([&] { return session.OwnMenuShown(); }, 10s)) << session.Log("buzzmote");
  for (const char* call : {"contextmenu", "activate"}) {
    ASSERT_EQ(session.Probe({call}, &ms), 0) << call << ": " << ms;
    EXPECT_TRUE(session.OwnMenuShown())
        << call << " was answered only once the menu closed, after " << ms << " ms";
  }
}

// A panel that draws no menu (swaybar) asks for the program's own and says
// where its icon was clicked: the menu opens there (moved to stay on the
// screen near an edge), not where the pointer happens to be.
TEST_P(PanelTest, TheProgramsOwnMenuOpensWhereThePanelWasClicked) {
  struct Click {
    int x, y;
  };
  for (const Click click : {Click{200, 150}, Click{1275, 795}}) {
    SCOPED_TRACE(std::to_string(click.x) + "," + std::to_string(click.y));
    std::string ms;
    ASSERT_EQ(session.Probe({"contextmenu", std::to_string(click.x), std::to_string(click.y)}, &ms),
              0)
        << ms;
    std::optional<WindowFacts> menu;
    ASSERT_TRUE(Eventually([&] { return (menu = session.OwnMenu()).has_value(); }, 10s))
        << session.Log("buzzmote");
    const bool atClick = menu->x - 2 <= click.x && click.x <= menu->x + menu->width + 2 &&
                         menu->y - 2 <= click.y && click.y <= menu->y + menu->height + 2;
    EXPECT_TRUE(atClick) << "menu at " << menu->x << "," << menu->y << " " << menu->width << "x"
                         << menu->height;
    EXPECT_LE(menu->x + menu->width, 1280);
    EXPECT_LE(menu->y + menu->height, 800);
    Child escape({"xdotool", "key", "Escape"}, session.Env(), "/dev/null");
    escape.Wait(10s);
    ASSERT_TRUE(Eventually([&] { return !session.OwnMenuShown(); }, 10s));
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelTest, ::testing::ValuesIn(kPanels),
                         [](const auto& info) { return std::string(info.param.name); });

// A session bus without a D-Bus panel: the X tray takes the icon, and the
// program's own menu opens on a right click as before.
TEST(XTrayWithASessionBus, KeepsTheProgramsOwnMenu) {
  if (!HaveProgram("trayer") || !HaveProgram("xdotool")) GTEST_SKIP() << "no trayer or xdotool";
  Session session;
  REQUIRE_SESSION(session);
  session.Helper({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                  "--height", "32", "--SetDockType", "true", "--transparent", "false"},
                 "trayer");
  session.Start();
  ASSERT_TRUE(Eventually([&] { return session.Flies() == 1; }, 20s)) << session.Log("buzzmote");
  const auto icon = ProgramIconCentre(session.C(), session.Root());
  ASSERT_TRUE(icon) << session.Log("buzzmote");
  Child right({"xdotool", "mousemove", std::to_string(icon->first), std::to_string(icon->second),
               "click", "3"},
              session.Env());
  ASSERT_EQ(right.Wait(5s), 0);
  EXPECT_TRUE(Eventually([&] { return session.OwnMenuShown(); }, 10s)) << session.Log("buzzmote");
}

// No tray of either kind: the user is told once how to reach the settings
// and Exit, and the flies come all the same.
TEST(NoTray, TheUserIsToldTheWayInOnce) {
  Session session;
  REQUIRE_SESSION(session);
  session.Helper({PANEL_PROBE, "notifications", "60"}, "notifications");
  ASSERT_EQ(session.Probe({"owned", "org.freedesktop.Notifications", "20"}), 0);
  session.Start();
  ASSERT_TRUE(Eventually([&] { return session.Flies() == 1; }, 20s)) << session.Log("buzzmote");
  ASSERT_TRUE(Eventually([&] { return !session.Log("notifications").empty(); }, 10s));
  std::this_thread::sleep_for(500ms);
  const std::vector<std::string> told = Lines(session.Log("notifications"));
  ASSERT_EQ(told.size(), 1u) << session.Log("notifications");
  EXPECT_TRUE(told[0].starts_with("Buzzmote\t")) << told[0];
  for (const char* way : {"launcher", "--settings", "--exit"})
    EXPECT_NE(told[0].find(way), std::string::npos) << way;
}

// The launcher's actions, as its file says them; each run by the file's own
// command line, with the program's path for its name.
struct LauncherAction {
  std::string id, name;
  std::vector<std::string> argv;
};

std::vector<LauncherAction> ReadLauncher(const std::string& text) {
  std::vector<LauncherAction> actions;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("[Desktop Action ")) {
      actions.push_back({line.substr(16, line.size() - 17), "", {}});
    } else if (!actions.empty() && line.starts_with("Name=")) {
      actions.back().name = line.substr(5);
    } else if (!actions.empty() && line.starts_with("Exec=buzzmote ")) {
      std::istringstream words(line.substr(5));
      for (std::string word; words >> word;)
        actions.back().argv.push_back(actions.back().argv.empty() ? BUZZMOTE_EXE : word);
    }
  }
  return actions;
}

TEST(Launcher, ItsActionsReachTheRunningCopy) {
  const std::string text = ReadFile(LAUNCHER);
  if (HaveProgram("desktop-file-validate")) {
    Child validate({"desktop-file-validate", LAUNCHER}, {});
    EXPECT_EQ(validate.Wait(10s), 0);
  }
  const std::vector<LauncherAction> actions = ReadLauncher(text);
  std::vector<std::string> names;
  for (const LauncherAction& a : actions)
    names.push_back(a.name);
  ASSERT_EQ(names, (std::vector<std::string>{"Settings", "Add a fly", "Add 5 flies", "Clear all",
                                             "Exit"}));
  EXPECT_NE(text.find("Actions=Settings;AddFly;AddFiveFlies;ClearAll;Exit;"), std::string::npos);

  Session session;
  REQUIRE_SESSION(session);
  Child& program = session.Start();
  ASSERT_TRUE(Eventually([&] { return session.Flies() == 1; }, 20s)) << session.Log("buzzmote");
  // What each action does to the running copy, in the launcher's order.
  struct Effect {
    std::function<bool()> seen;
    const char* what;
  } effects[] = {
      {[&] { return session.SettingsWindowShown(); }, "the settings window shown"},
      {[&] { return session.Flies() == 2; }, "one fly more"},
      {[&] { return session.Flies() == 7; }, "five flies more"},
      {[&] { return session.Flies() == 0; }, "no fly left"},
      {[&] { return !program.Running(); }, "the running copy ended"},
  };
  for (std::size_t i = 0; i < actions.size(); ++i) {
    ASSERT_FALSE(actions[i].argv.empty()) << actions[i].id << " does not run buzzmote";
    EXPECT_EQ(session.Run(actions[i].argv, actions[i].id), 0) << actions[i].id;
    EXPECT_TRUE(Eventually(effects[i].seen, 10s)) << actions[i].id << ": " << effects[i].what;
  }
  EXPECT_EQ(program.Wait(5s), 255) << "Exit ends the copy as the menu's Exit does";
  EXPECT_EQ(session.Flies(), 0u);
}

}  // namespace
}  // namespace buzzmote::x11test
