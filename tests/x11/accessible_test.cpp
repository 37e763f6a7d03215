// The settings window as a screen reader reads it: on an accessibility bus of
// the test's own (a session bus, at-spi2-core's bus launcher and registry),
// a probe reads the window's accessible tree with libatspi, as screen
// readers do, and every control has a name and a role.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backends/x11/x11.h"
#include "core/component/application.h"
#include "core/main/face.h"
#include "core/main/main_form.h"
#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

using namespace std::chrono_literals;
using platform::ControlKind;

// Fixed install path; SetUp skips the test when it is not executable.
constexpr char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";

// One line of the probe's output: depth, role, name, state letters, and the labelling names joined
// by "|".
struct Node {
  int depth = 0;
  std::string role, name, states, labelledBy;
};

// Splits each line at tabs. getline drops an empty last field, so "2\tlabel\tOK\ts\t" gives four
// cells; resize(5) pads the missing ones with empty strings. Lines with fewer than two cells are
// skipped.
std::vector<Node> ReadTree(const std::string& text) {
  std::vector<Node> nodes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');)
      fields.push_back(cell);
    if (fields.size() < 2) continue;
    fields.resize(5);
    nodes.push_back({std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4]});
  }
  return nodes;
}

// Strips spaces at both ends only: " OK " gives "OK", and an empty or all-space text gives "".
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The roles a screen reader may be told for each kind (the toolkit's names
// for some of them differ between versions).
std::set<std::string> RolesOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return {"label"};
    case ControlKind::LinkLabel:
      return {"link"};
    case ControlKind::Image:
      return {"image"};
    case ControlKind::FlatButton:
    case ControlKind::Button:
      return {"push button"};
    case ControlKind::GroupBox:
      return {"panel", "grouping"};
    case ControlKind::CheckBox:
      return {"check box"};
    case ControlKind::SpinEdit:
      return {"text", "entry", "spin button"};
  }
  // A kind the switch does not name gets an empty set, which no node can match.
  return {};
}

struct FaceCase {
  const char* what;
  main::Language language;
};

void PrintTo(const FaceCase& c, std::ostream* os) {
  *os << c.what;
}

class ScreenReader : public testing::TestWithParam<FaceCase> {
 protected:
  void SetUp() override {
    REQUIRE_XVFB(x_);
    // Tests on an X server need Xvfb and the D-Bus tools; without them they are skipped instead of
    // failing.
    if (!HaveProgram("dbus-daemon") || !HaveProgram("dbus-send")) GTEST_SKIP() << "no dbus-daemon";
    if (access(kBusLauncher, X_OK) != 0) GTEST_SKIP() << "no at-spi2-core";
    dir_ = TempDir();
    const std::string socket = dir_ + "/bus";
    // A private session bus on a socket in the test's temporary directory, so the test never
    // touches the user's own bus.
    bus_ = std::make_unique<Child>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                            "--address=unix:path=" + socket},
                                   std::map<std::string, std::string>{}, dir_ + "/bus.log");
    // The daemon is ready once its socket file exists.
    ASSERT_TRUE(Eventually([&] { return access(socket.c_str(), F_OK) == 0; }, 10s));
    // These variables go to every child and, below, into this process too, so the probe, the
    // launcher and the toolkit all meet on the same bus and display.
    env_ = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket}, {"DISPLAY", x_.Display()}};
    launcher_ = std::make_unique<Child>(std::vector<std::string>{kBusLauncher}, env_,
                                        dir_ + "/launcher.log");
    // As a screen reader does when it starts: it tells the desktop that it
    // reads, and the toolkit then offers its windows on the bus.
    ASSERT_TRUE(Eventually(
        [&] {
          // Retried until the launcher answers, because it may not own its bus name yet; the whole
          // attempt gives up after 10 seconds.
          Child enable(
              {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
               "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
               "string:ScreenReaderEnabled", "variant:boolean:true"},
              env_);
          return enable.Wait(5s) == 0;
        },
        10s))
        << "the accessibility bus did not come up";
    // Set before OpenDesktop, so the toolkit connects to this bus and display when it starts.
    for (const auto& [name, value] : env_)
      setenv(name.c_str(), value.c_str(), 1);
    os_ = x11::OpenDesktop(1, argv_);
    ASSERT_NE(os_, nullptr);
    app_ = std::make_unique<Application>(*os_);
    app_->SetTitle("Buzzmote");
    frm_ = new main::TfrmMain(
        *app_, [](const clFly::FlySettings&, bool) {}, main::FaceOf(GetParam().language));
  }
  // The application goes before the platform it was built on, and the launcher is stopped before
  // the bus it uses.
  void TearDown() override {
    app_.reset();
    os_.reset();
    // The launcher ends its own bus and registry with it.
    if (launcher_) {
      launcher_->Signal(SIGTERM);
      launcher_->Wait(5s);
    }
    launcher_.reset();
    bus_.reset();
  }

  // Runs the program's message loop between checks; without it the program could not answer the
  // probe's questions.
  template <typename F>
  bool Pump(F done, std::chrono::milliseconds timeout) {
    return Eventually(
        [&] {
          app_->ProcessMessages();
          return done();
        },
        timeout);
  }

  XServer x_;
  std::string dir_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Child> bus_;
  std::unique_ptr<Child> launcher_;
  char name_[24] = "x11_accessible_tests";
  // A null-terminated argument list, as OpenDesktop takes with its count of 1.
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<platform::Platform> os_;
  std::unique_ptr<Application> app_;
  main::TfrmMain* frm_ = nullptr;
};

TEST_P(ScreenReader, ReadsEveryControlByNameAndRoleAndSkipsTheUnseenOne) {
  const platform::FormLayout& layout = main::FaceOf(GetParam().language).form;
  // Opens the settings window; its controls are read only once it shows.
  frm_->Settings1Click();
  ASSERT_TRUE(Pump([&] { return frm_->Visible(); }, 10s));
  const std::string out = dir_ + "/tree.txt";
  // The probe gets this process's id, waits up to 20 seconds for a window, and writes its lines
  // into tree.txt.
  Child probe({BUZZMOTE_ACCESS_PROBE, std::to_string(getpid()), "20"}, env_, out);
  // The program answers the probe from its own loop.
  ASSERT_TRUE(Pump([&] { return !probe.Running(); }, 30s)) << "the probe never finished";
  // A nonzero exit means no window came, and the probe's output is printed with the failure.
  ASSERT_EQ(probe.Wait(1s), 0) << ReadFile(out);
  const std::vector<Node> tree = ReadTree(ReadFile(out));

  // The settings window, and what lies under it.
  const auto window = std::find_if(tree.begin(), tree.end(), [&](const Node& n) {
    // The settings window is the top-level node whose name is the form's caption.
    return n.depth == 0 && n.name == layout.caption;
  });
  ASSERT_NE(window, tree.end()) << ReadFile(out);
  EXPECT_TRUE(window->role == "frame" || window->role == "dialog") << window->role;
  std::vector<Node> inside;
  // Its subtree is every following line until the next line at depth 0.
  for (auto it = window + 1; it != tree.end() && it->depth > 0; ++it)
    inside.push_back(*it);
  SCOPED_TRACE(ReadFile(out));

  // Nothing a reader lands on is nameless.
  for (const Node& n : inside) {
    // Only nodes in the showing state must have a name; hidden ones may be nameless.
    if (n.states.find('s') != std::string::npos) {
      EXPECT_FALSE(Trimmed(n.name).empty()) << "a " << n.role << " without a name";
    }
  }

  // Takes the first node whose role is one of those accepted for the kind and whose trimmed name
  // is exactly the expected one.
  const auto find = [&](const std::set<std::string>& roles, const std::string& name) {
    return std::find_if(inside.begin(), inside.end(), [&](const Node& n) {
      return roles.count(n.role) && Trimmed(n.name) == name;
    });
  };
  for (int i = 0; i < main::kControlCount; ++i) {
    const platform::ControlSpec& spec = layout.controls[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string(spec.name));
    // The expected name starts as the trimmed caption; a spoken name replaces it, and a control
    // with a label is named by that label's caption instead.
    std::string name = Trimmed(spec.caption);
    if (!spec.spokenName.empty()) name = spec.spokenName;
    if (spec.label >= 0) name = layout.controls[static_cast<std::size_t>(spec.label)].caption;
    const auto node = find(RolesOf(spec.kind), name);
    // A control outside the client area may be missing from the tree, but if it is there it must
    // not be showing.
    if (!platform::InClientArea(layout, static_cast<std::size_t>(i))) {
      EXPECT_TRUE(node == inside.end() || node->states.find('s') == std::string::npos)
          << "a control nobody can see is read out";
      continue;
    }
    ASSERT_NE(node, inside.end()) << "no " << *RolesOf(spec.kind).begin() << " named " << name;
    EXPECT_NE(node->states.find('s'), std::string::npos) << "not showing";
    if (spec.label >= 0) {
      // Both sides are wrapped in "|" so that only whole names match: "|Count|Size|" holds
      // "|Size|" but not "|Siz|".
      EXPECT_NE(("|" + node->labelledBy + "|").find("|" + name + "|"), std::string::npos)
          << "the label does not say it is one: " << node->labelledBy;
    }
  }
  // The count field's arrows, each by its own name.
  for (std::string_view arrow : {layout.stepUpName, layout.stepDownName})
    EXPECT_NE(find({"push button"}, std::string(arrow)), inside.end()) << arrow;
}

// Each language's face is tested; the instances are named Chinese and English.
INSTANTIATE_TEST_SUITE_P(X11, ScreenReader,
                         testing::Values(FaceCase{"Chinese", main::Language::Chinese},
                                         FaceCase{"English", main::Language::English}),
                         [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace buzzmote::x11test
