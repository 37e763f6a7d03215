// The monitors of a server whose heads the toolkit cannot see: the heads as
// the server tells them, the window manager's work area, and the monitors
// made of the two.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "backends/x11/heads.h"
#include "backends/x11/message.h"
#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

using platform::MonitorInfo;
using platform::Rect;

struct Cut {
  const char* what;
  std::vector<Rect> heads;
  Rect workArea;
  std::vector<Rect> workAreas;  // one per head
  friend void PrintTo(const Cut& c, std::ostream* os) { *os << c.what; }
};

class HeadMonitors : public testing::TestWithParam<Cut> {};

TEST_P(HeadMonitors, CutTheWorkAreaToEachHeadInTheServersOrder) {
  const Cut& c = GetParam();
  const std::vector<MonitorInfo> monitors = x11::HeadMonitors(c.heads, c.workArea, 1.5);
  ASSERT_EQ(monitors.size(), c.heads.size());
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(monitors[i].bounds, c.heads[i]);
    EXPECT_EQ(monitors[i].workArea, c.workAreas[i]);
    EXPECT_EQ(monitors[i].scale, 1.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Heads, HeadMonitors,
                         testing::Values(
                             // A panel along the bottom of the root cuts the tall head only.
                             Cut{"bottom panel",
                                 {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}},
                                 {0, 0, 3200, 1040},
                                 {{0, 0, 1920, 1040}, {1920, 0, 1280, 720}}},
                             // One along the top cuts both.
                             Cut{"top panel",
                                 {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}},
                                 {0, 30, 3200, 1050},
                                 {{0, 30, 1920, 1050}, {1920, 30, 1280, 690}}},
                             // The primary need not be at the root's corner, nor first on it.
                             Cut{"second head left of the primary",
                                 {{1280, 0, 1920, 1080}, {0, 100, 1280, 1024}},
                                 {0, 0, 3200, 1124},
                                 {{1280, 0, 1920, 1080}, {0, 100, 1280, 1024}}},
                             // A work area that misses a head leaves that head whole.
                             Cut{"work area on the first head only",
                                 {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}},
                                 {0, 0, 1920, 1040},
                                 {{0, 0, 1920, 1040}, {1920, 0, 1280, 720}}},
                             Cut{"no heads", {}, {0, 0, 100, 100}, {}}),
                         [](const testing::TestParamInfo<Cut>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

void SetCardinals(XServer& x, const char* name, const std::vector<std::uint32_t>& values) {
  xcb_connection_t* c = x.Connection();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.Root(), x11::InternAtom(c, name),
                      XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(values.size()),
                      values.data());
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// _NET_WORKAREA as window managers publish it: one rectangle per virtual
// desktop, the current one named apart; x and y may be below zero.
TEST(NetWorkArea, IsTheCurrentDesktopsRectangle) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> areas;  // empty: not published
    std::optional<std::uint32_t> current;
    std::optional<Rect> expected;
  };
  const std::uint32_t minus1280 = static_cast<std::uint32_t>(-1280);
  const Case cases[] = {
      {"none published", {}, std::nullopt, std::nullopt},
      {"one desktop", {0, 0, 3200, 1040}, std::nullopt, Rect{0, 0, 3200, 1040}},
      {"the current of two", {0, 0, 3200, 1040, 0, 30, 3200, 1050}, 1, Rect{0, 30, 3200, 1050}},
      {"current past the list", {0, 0, 3200, 1040}, 3, Rect{0, 0, 3200, 1040}},
      {"left of the origin", {minus1280, 0, 3200, 1080}, 0, Rect{-1280, 0, 3200, 1080}},
      {"of no size", {0, 0, 0, 1080}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XServer x;
    REQUIRE_XVFB(x);
    if (!c.areas.empty()) SetCardinals(x, "_NET_WORKAREA", c.areas);
    if (c.current) SetCardinals(x, "_NET_CURRENT_DESKTOP", {*c.current});
    EXPECT_EQ(x11::NetWorkArea(x.Connection(), x.Root()), c.expected);
  }
}

// A server with RandR answers for Xinerama itself, with its one monitor; the
// heads of a server with Xinerama alone come in the server's order.
TEST(XineramaHeads, AreTheServersHeadsInItsOrder) {
  {
    XServer plain(1280, 800);
    REQUIRE_XVFB(plain);
    EXPECT_EQ(x11::XineramaHeads(plain.Connection()), (std::vector<Rect>{{0, 0, 1280, 800}}));
  }
  XServer heads(XServer::Nested{
      3400,
      1200,
      {"-screen", "1920x1080", "-screen", "1280x720", "+xinerama", "-extension", "RANDR"}});
  REQUIRE_XEPHYR(heads);
  EXPECT_EQ(x11::XineramaHeads(heads.Connection()),
            (std::vector<Rect>{{0, 0, 1920, 1080}, {1920, 0, 1280, 720}}));
}

}  // namespace
}  // namespace buzzmote::x11test
