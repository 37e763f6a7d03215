// The settings window as a person sees it under a real window manager, in
// both faces: each control where the table puts it, every text whole on the
// screen (the link's underline too) and the group caption on its frame, a
// title bar with the caption, no taskbar entry, a fixed size, and in front
// when the tray opens it.
//
// With BUZZMOTE_SCREENSHOTS set to a folder, the window with its frame is
// saved there as settings.png (Chinese) and settings-en.png (English).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backends/x11/form.h"
#include "backends/x11/x11.h"
#include "core/component/application.h"
#include "core/main/face.h"
#include "core/main/main_form.h"
#include "resources/resources.h"
#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

using namespace std::chrono_literals;
using platform::ControlKind;

QRect ScreenRect(xcb_connection_t* c, xcb_window_t window) {
  auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  auto* root = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, geo ? geo->root : 0, 0, 0), nullptr);
  QRect r;
  if (geo && root) r = QRect(root->dst_x, root->dst_y, geo->width, geo->height);
  free(geo);
  free(root);
  return r;
}

// The pixels of a window as the server holds them.
QImage Grab(xcb_connection_t* c, xcb_window_t window) {
  auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (!geo) return {};
  const int w = geo->width, h = geo->height;
  free(geo);
  const std::vector<std::uint8_t> bgrx = Image(c, window, 0, 0, w, h);
  if (bgrx.size() < std::size_t(w) * h * 4) return {};
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    std::memcpy(image.scanLine(y), bgrx.data() + std::size_t(y) * w * 4, std::size_t(w) * 4);
  return image;
}

// Text ink: pixels far from the window's face colour. Frames, bevels and
// gradients stay near it; glyph strokes, the link's blue and its underline
// do not.
bool Ink(QRgb pixel, QRgb face) {
  return std::max({std::abs(qRed(pixel) - qRed(face)), std::abs(qGreen(pixel) - qGreen(face)),
                   std::abs(qBlue(pixel) - qBlue(face))}) > 96;
}

std::optional<QRect> InkBox(const QImage& image, QRect area, QRgb face) {
  area &= image.rect();
  std::optional<QRect> box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Ink(image.pixel(x, y), face))
        box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
  return box;
}

// Where a control's text lies within its rectangle: a button's bevel and
// a group box's frame and children stay out of it.
QRect TextArea(const platform::ControlSpec& spec, QRect rect) {
  switch (spec.kind) {
    case ControlKind::Button:
      return rect.adjusted(3, 3, -3, -3);
    case ControlKind::GroupBox:
      return QRect(rect.topLeft(), QSize(rect.width(), 20));
    default:
      return rect;
  }
}

bool HasText(const platform::ControlSpec& spec) {
  return !spec.caption.empty() && spec.kind != ControlKind::SpinEdit && spec.top < 188;
}

// The control alone, with room to spare on every side: its text as it looks
// when nothing clips it.
QImage Unclipped(const platform::ControlSpec& spec) {
  static constexpr int kRoom = 200;
  platform::ControlSpec alone = spec;
  alone.parent = -1;
  alone.left = 0;
  alone.top = 0;
  alone.width += kRoom;
  alone.height += 20;
  const std::array<platform::ControlSpec, 1> controls{alone};
  const platform::FormLayout layout{"alone", "alone",  {0, 0}, {alone.width, alone.height},
                                    "",      controls, "",     ""};
  x11::SettingsForm form(&layout, [](std::string_view n) { return resources::Find(n); }, {});
  return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct FaceCase {
  const char* what;
  main::Language language;
  const char* screenshot;
};

void PrintTo(const FaceCase& c, std::ostream* os) {
  *os << c.what;
}

class SettingsWindow : public testing::TestWithParam<FaceCase> {
 protected:
  void SetUp() override {
    REQUIRE_XVFB(x_);
    if (!HaveProgram("openbox")) GTEST_SKIP() << "no openbox";
    wm_ = StartWindowManager(x_);
    ASSERT_NE(wm_, nullptr) << "openbox did not start";
    setenv("DISPLAY", x_.Display().c_str(), 1);
    os_ = x11::OpenDesktop(1, argv_);
    ASSERT_NE(os_, nullptr);
    app_ = std::make_unique<Application>(*os_);
    app_->SetTitle("Buzzmote");
    frm_ = new main::TfrmMain(
        *app_, [](const clFly::FlySettings&, bool) {}, main::FaceOf(GetParam().language));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmMain") form_ = static_cast<x11::SettingsForm*>(w);
    ASSERT_NE(form_, nullptr);
  }
  void TearDown() override {
    app_.reset();
    os_.reset();
    wm_.reset();
  }

  xcb_connection_t* C() const { return x_.Connection(); }

  xcb_window_t Client() const { return static_cast<xcb_window_t>(form_->winId()); }
  const platform::FormLayout& Layout() const { return main::FaceOf(GetParam().language).form; }

  // Runs the program's loop until `done` holds.
  template <typename F>
  bool Pump(F done, std::chrono::milliseconds timeout = 10s) {
    return Eventually(
        [&] {
          app_->ProcessMessages();
          return done();
        },
        timeout);
  }
  void Settle() {
    Pump([] { return false; }, 400ms);
  }

  bool Framed() {
    const QRect frame = ScreenRect(C(), FrameOf(C(), Client()));
    return FrameOf(C(), Client()) != Client() && frame.height() > 188 &&
           !Property(C(), Client(), "_NET_FRAME_EXTENTS").empty();
  }

  // Whether the window's content has reached the screen: the toolkit puts
  // all of it there at once, so OK's caption stands for every text.
  bool Painted() {
    const platform::ControlSpec& ok = Layout().controls[main::bOK];
    const QRect rect(ok.left, ok.top, ok.width, ok.height);
    return InkBox(Grab(C(), Client()), TextArea(ok, rect),
                  form_->palette().color(QPalette::Window).rgb())
        .has_value();
  }

  // The settings item of the tray menu, as the tray's double click runs it.
  void OpenFromTheTray() {
    frm_->Settings1Click();
    ASSERT_TRUE(Pump([&] { return form_->isVisible() && Framed(); }))
        << "never framed: visible " << form_->isVisible() << ", frame " << FrameOf(C(), Client())
        << " of " << Client() << ", extents "
        << Property(C(), Client(), "_NET_FRAME_EXTENTS").size() << ", frame height "
        << ScreenRect(C(), FrameOf(C(), Client())).height();
    Settle();
  }

  XServer x_;
  std::unique_ptr<Child> wm_;
  char name_[24] = "x11_settings_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<platform::Platform> os_;
  std::unique_ptr<Application> app_;
  main::TfrmMain* frm_ = nullptr;
  x11::SettingsForm* form_ = nullptr;
};

TEST_P(SettingsWindow, EveryControlStandsAtItsTableRectangle) {
  OpenFromTheTray();
  const auto& controls = Layout().controls;
  EXPECT_EQ(ScreenRect(C(), Client()).size(), QSize(427, 188));
  for (int i = 0; i < main::kControlCount; ++i) {
    const platform::ControlSpec& spec = controls[i];
    QPoint at(spec.left, spec.top);
    if (spec.parent >= 0) at += QPoint(controls[spec.parent].left, controls[spec.parent].top);
    const QWidget* w = form_->Control(i);
    ASSERT_NE(w, nullptr) << spec.name;
    QRect expected(at, QSize(spec.width, spec.height));
    // The like button hops one pixel up and back.
    if (i == main::bLike && w->y() == spec.top - 1) expected.translate(0, -1);
    EXPECT_EQ(QRect(w->mapTo(form_, QPoint(0, 0)), w->size()), expected) << spec.name;
  }
}

TEST_P(SettingsWindow, EveryTextShowsWholeTheUnderlineIncludedAndTheGroupCaptionOnItsFrame) {
  OpenFromTheTray();
  ASSERT_TRUE(Pump([&] { return Painted(); })) << "the window was never painted";
  const QImage screen = Grab(C(), Client());
  ASSERT_FALSE(screen.isNull());
  const QRgb face = form_->palette().color(QPalette::Window).rgb();
  const auto& controls = Layout().controls;
  for (int i = 0; i < main::kControlCount; ++i) {
    const platform::ControlSpec& spec = controls[i];
    if (!HasText(spec)) continue;
    SCOPED_TRACE(std::string(spec.name));
    QPoint at(spec.left, spec.top);
    if (spec.parent >= 0) at += QPoint(controls[spec.parent].left, controls[spec.parent].top);
    const QRect rect(at, QSize(spec.width, spec.height));
    const std::optional<QRect> shown = InkBox(screen, TextArea(spec, rect), face);
    const QImage free = Unclipped(spec);
    const std::optional<QRect> whole =
        InkBox(free, TextArea(spec, QRect(0, 0, free.width(), free.height())), face);
    ASSERT_TRUE(whole) << "no text drawn at all";
    ASSERT_TRUE(shown) << "no text on the screen";
    // Clipping takes ink away at an edge: the box on the screen shrinks.
    EXPECT_EQ(shown->width(), whole->width());
    EXPECT_EQ(shown->height(), whole->height());
    if (spec.kind == ControlKind::GroupBox) {
      // The caption sits on the frame: the frame's top line, the first row
      // drawn right across the box beside the caption, runs through its
      // letters.
      int line = -1;
      for (int y = rect.top(); y < rect.top() + 30 && line < 0; ++y) {
        int drawn = 0, span = 0;
        for (int x = shown->right() + 4; x < rect.right() - 4; ++x, ++span) {
          const QRgb p = screen.pixel(x, y);
          drawn += std::max({std::abs(qRed(p) - qRed(face)), std::abs(qGreen(p) - qGreen(face)),
                             std::abs(qBlue(p) - qBlue(face))}) > 16;
        }
        if (span > 0 && drawn >= span * 9 / 10) line = y;
      }
      EXPECT_GT(line, shown->top()) << "the frame above the caption";
      EXPECT_LT(line, shown->bottom()) << "the frame below the caption";
    }
    if (spec.kind == ControlKind::LinkLabel) {
      // The underline: one row of ink across the whole text.
      bool underline = false;
      for (int y = shown->top(); y <= shown->bottom(); ++y) {
        int n = 0;
        for (int x = shown->left(); x <= shown->right(); ++x)
          n += Ink(screen.pixel(x, y), face);
        underline |= n >= shown->width() * 9 / 10;
      }
      EXPECT_TRUE(underline);
    }
  }
}

// What room a control leaves its text: a check box's box and a button's
// bevel take their share, a group box's caption starts 8 pixels in.
QSize TextRoom(const platform::ControlSpec& spec, QWidget& widget) {
  switch (spec.kind) {
    case ControlKind::CheckBox:
    case ControlKind::Button: {
      QStyleOptionButton option;
      option.initFrom(&widget);
      option.text = static_cast<QAbstractButton&>(widget).text();
      return widget.style()
          ->subElementRect(spec.kind == ControlKind::CheckBox ? QStyle::SE_CheckBoxContents
                                                              : QStyle::SE_PushButtonContents,
                           &option, &widget)
          .size();
    }
    case ControlKind::GroupBox:
      return {spec.width - 16, spec.height};
    default:
      return widget.contentsRect().size();
  }
}

TEST_P(SettingsWindow, EveryCaptionFitsItsControlInTheWindowsElevenPixelFont) {
  const auto& controls = Layout().controls;
  for (int i = 0; i < main::kControlCount; ++i) {
    const platform::ControlSpec& spec = controls[i];
    if (!HasText(spec)) continue;
    QWidget& widget = *form_->Control(i);
    // The face the font system really gave, at the window's 11-pixel
    // character height; another face would measure differently.
    const QFontInfo face(widget.font());
    EXPECT_EQ(face.family(), "WenQuanYi Micro Hei") << spec.name;
    EXPECT_EQ(face.pixelSize(), 11) << spec.name;
    const QFontMetrics metrics(widget.font());
    const QString caption = QString::fromUtf8(spec.caption.data(), spec.caption.size());
    const QSize need(metrics.horizontalAdvance(caption), metrics.height());
    const QSize room = TextRoom(spec, widget);
    RecordProperty(std::string(spec.name),
                   std::to_string(need.width()) + "x" + std::to_string(need.height()) + " in " +
                       std::to_string(room.width()) + "x" + std::to_string(room.height()));
    EXPECT_LE(need.width(), room.width()) << spec.name << ": " << spec.caption;
    EXPECT_LE(need.height(), room.height()) << spec.name << ": " << spec.caption;
  }
}

// The window is made at start, its controls only when it first shows: what
// the program set meanwhile must be what they show, and nothing of the
// toolkit's own (its polish at start) may make them early.
TEST_P(SettingsWindow, ControlsMadeAtTheFirstShowShowWhatWasSetBefore) {
  const auto& controls = Layout().controls;
  x11::SettingsForm form(&Layout(), [](std::string_view n) { return resources::Find(n); }, {});
  std::vector<int> boxes;
  for (int i = 0; i < main::kControlCount; ++i)
    if (controls[i].kind == ControlKind::CheckBox) boxes.push_back(i);
  ASSERT_FALSE(boxes.empty());
  for (int i : boxes)
    form.SetChecked(i, !controls[i].checked);
  form.SetText(main::sedFly, "42");
  form.SetText(main::bOK, "Fine");
  form.SetTop(main::bLike, controls[main::bLike].top - 1);
  form.Focus(main::sedFly);
  Settle();
  EXPECT_FALSE(form.Built()) << "the controls were made before the window showed";

  form.show();
  ASSERT_TRUE(form.Built());
  for (int i : boxes)
    EXPECT_EQ(static_cast<QCheckBox*>(form.Control(i))->isChecked(), !controls[i].checked)
        << controls[i].name;
  EXPECT_EQ(static_cast<QLineEdit*>(form.Control(main::sedFly))->text(), "42");
  EXPECT_EQ(static_cast<QPushButton*>(form.Control(main::bOK))->text(), "Fine");
  EXPECT_EQ(form.Control(main::bLike)->y(), controls[main::bLike].top - 1);
  EXPECT_EQ(form.focusWidget(), form.Control(main::sedFly));
  form.hide();
}

TEST_P(SettingsWindow, HasATitleBarWithTheCaptionNoTaskbarEntryAndAFixedSize) {
  OpenFromTheTray();
  // The title bar: the frame reserves room above the client and the window
  // manager draws the caption it names.
  const auto extents = Property(C(), Client(), "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  ASSERT_EQ(extents.size(), 4u);
  EXPECT_GE(extents[2], 12u);
  EXPECT_EQ(TextProperty(C(), Client(), "_NET_WM_NAME"), "Buzzmote 1.5");
  const QRect frame = ScreenRect(C(), FrameOf(C(), Client()));
  const QRect client = ScreenRect(C(), Client());
  EXPECT_EQ(frame.topLeft(), QPoint(527, 339)) << "the window's first place";
  // Text in the title bar: far more colours than a plain gradient has.
  QImage whole;
  auto titleColours = [&] {
    whole = Grab(C(), FrameOf(C(), Client()));
    std::set<QRgb> seen;
    for (int y = 0; y < client.top() - frame.top() && y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        seen.insert(whole.pixel(x, y));
    return static_cast<int>(seen.size());
  };
  EXPECT_TRUE(Pump([&] { return titleColours() > 8 && Painted(); })) << "a title bar without text";
  if (const char* dir = std::getenv("BUZZMOTE_SCREENSHOTS"))
    whole.save(QString::fromUtf8(dir) + "/" + GetParam().screenshot);

  // No taskbar entry, and no resizing: neither by the frame nor by the
  // window manager's own actions.
  const auto state = Property(C(), Client(), "_NET_WM_STATE");
  EXPECT_TRUE(Has(state, Atom(C(), "_NET_WM_STATE_SKIP_TASKBAR")));
  const auto actions = Property(C(), Client(), "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_FALSE(actions.empty());
  EXPECT_FALSE(Has(actions, Atom(C(), "_NET_WM_ACTION_RESIZE")));
  const auto hints = Property(C(), Client(), "WM_NORMAL_HINTS");
  ASSERT_GE(hints.size(), 9u);
  // flags, x, y, w, h, min w, min h, max w, max h
  EXPECT_TRUE((hints[0] & 0x30) == 0x30) << "minimum and maximum size given";
  EXPECT_EQ(hints[5], 427u);
  EXPECT_EQ(hints[6], 188u);
  EXPECT_EQ(hints[7], 427u);
  EXPECT_EQ(hints[8], 188u);

  // Hidden with OK and opened again: the window manager forgot the state
  // when the window was withdrawn, and it is back.
  frm_->bOKClick();
  ASSERT_TRUE(Pump([&] { return !form_->isVisible(); }));
  Settle();
  OpenFromTheTray();
  EXPECT_TRUE(
      Has(Property(C(), Client(), "_NET_WM_STATE"), Atom(C(), "_NET_WM_STATE_SKIP_TASKBAR")));
}

TEST_P(SettingsWindow, ComesToTheFrontWhenOpenedFromTheTray) {
  // Shown once, then hidden, then covered by another program's window.
  OpenFromTheTray();
  frm_->bOKClick();
  ASSERT_TRUE(Pump([&] { return !form_->isVisible(); }));
  xcb_connection_t* c = C();
  const xcb_window_t other = MapOtherWindow(c, x_.Root(), 400, 250, 700, 450);
  ASSERT_TRUE(Pump([&] { return FrameOf(c, other) != other; })) << "the other window unmanaged";
  Settle();

  OpenFromTheTray();
  EXPECT_GT(StackIndex(c, x_.Root(), Client()), StackIndex(c, x_.Root(), other));
  const auto active = Property(c, x_.Root(), "_NET_ACTIVE_WINDOW");
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0], Client());

  // And again while it is shown, from behind the other window.
  Activate(c, x_.Root(), other);
  ASSERT_TRUE(
      Pump([&] { return StackIndex(c, x_.Root(), other) > StackIndex(c, x_.Root(), Client()); }));
  frm_->Settings1Click();
  EXPECT_TRUE(
      Pump([&] { return StackIndex(c, x_.Root(), Client()) > StackIndex(c, x_.Root(), other); }));
  xcb_destroy_window(c, other);
  xcb_flush(c);
}

// The keyboard alone does what the mouse does, with the keys a Windows user knows: the
// focus goes only where it is seen, Shift+Tab goes backwards, the link is a tab stop that
// Enter opens, Shift+F10 or the menu key opens the context menu at the control with the
// focus, and the window shown again has the focus where it was.
TEST_P(SettingsWindow, TheKeyboardAloneReachesWhatTheMouseDoes) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "no xdotool";
  // The browser that xdg-open starts: it only notes the address.
  const std::string opened = "/tmp/x11-settings-opened-" + std::to_string(getpid());
  const std::string browser = opened + ".sh";
  std::remove(opened.c_str());
  {
    std::FILE* f = std::fopen(browser.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$1\" >>'%s'\n", opened.c_str());
    std::fclose(f);
    chmod(browser.c_str(), 0755);
  }
  setenv("BROWSER", browser.c_str(), 1);
  // On a busy machine a key held between xdotool's press and release would
  // repeat, and one Shift+F10 would open two menus.
  const std::uint32_t noRepeat[] = {XCB_AUTO_REPEAT_MODE_OFF};
  xcb_change_keyboard_control(C(), XCB_KB_AUTO_REPEAT_MODE, noRepeat);
  xcb_flush(C());
  OpenFromTheTray();
  const auto keys = [&](const char* what) {
    Child xdo({"xdotool", "key", what}, {{"DISPLAY", x_.Display()}});
    ASSERT_EQ(xdo.Wait(5s), 0) << what;
  };
  const auto focusIs = [&](int control) {
    return Pump(
        [&] {
          return frm_->FocusedControl() == control &&
                 QApplication::focusWidget() == form_->Control(control);
        },
        5s);
  };
  // The first focus, and every stop of a whole round of Tab, is a control a
  // person sees: shown, and inside the window.
  ASSERT_TRUE(focusIs(main::chbOnTop));
  const QRect client = form_->rect();
  std::vector<int> stops;
  for (int i = 0; i < main::kControlCount && (stops.empty() || stops.back() != main::chbOnTop);
       ++i) {
    keys("Tab");
    Settle();
    QWidget* focus = QApplication::focusWidget();
    const int control = frm_->FocusedControl();
    ASSERT_EQ(focus, form_->Control(control)) << "the focus on no control of the window";
    EXPECT_TRUE(focus->isVisible()) << Layout().controls[control].name;
    EXPECT_TRUE(client.intersects(QRect(focus->mapTo(form_, QPoint(0, 0)), focus->size())))
        << Layout().controls[control].name << " lies outside the window";
    stops.push_back(control);
  }
  EXPECT_EQ(stops, (std::vector<int>{main::chbStartup, main::sedFly, main::chbFlyFromCursor,
                                     main::bOK, main::lbHomePage, main::chbOnTop}));
  keys("shift+Tab");
  EXPECT_TRUE(focusIs(main::lbHomePage));
  keys("shift+Tab");
  EXPECT_TRUE(focusIs(main::bOK));
  keys("Tab");
  EXPECT_TRUE(focusIs(main::lbHomePage));
  keys("Return");
  EXPECT_TRUE(Pump([&] { return !ReadFile(opened).empty(); }, 10s)) << "the link did not open";
  EXPECT_TRUE(form_->isVisible()) << "Enter on the link is no OK";
  keys("Tab");
  ASSERT_TRUE(focusIs(main::chbOnTop));

  // The menu, each time: where it opened, then shut as Escape would, but
  // only once the key's release, queued behind its press, has reached the
  // open menu as it does when a person types; a menu shut at once leaves the
  // release to the window.
  for (const char* key : {"shift+F10", "Menu"}) {
    SCOPED_TRACE(key);
    std::optional<QPoint> menuAt;
    int menus = 0;
    QWidget* open = nullptr;
    int openTicks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup) {
        open = nullptr;
        return;
      }
      if (popup != open) {
        open = popup;
        openTicks = 0;
        menuAt = popup->pos();
        ++menus;
      }
      if (++openTicks >= 4) {
        popup->close();
        open = nullptr;
      }
    });
    watch.start(50);
    keys(key);
    EXPECT_TRUE(Pump([&] { return menuAt.has_value(); }, 5s)) << "no menu";
    Settle();
    watch.stop();
    EXPECT_EQ(menus, 1) << "one key, one menu";
    if (menuAt) {
      QWidget* box = form_->Control(main::chbOnTop);
      EXPECT_EQ(*menuAt, box->mapToGlobal(QPoint(0, 0)));
    }
    EXPECT_TRUE(focusIs(main::chbOnTop));
  }

  // OK from the keyboard, then the window again from the tray: the focus is
  // back on OK, where it was, and Tab goes on from there.
  keys("shift+Tab");
  keys("shift+Tab");
  ASSERT_TRUE(focusIs(main::bOK));
  keys("Return");
  ASSERT_TRUE(Pump([&] { return !form_->isVisible(); }, 5s)) << "OK did not hide the window";
  Settle();
  OpenFromTheTray();
  EXPECT_TRUE(focusIs(main::bOK));
  EXPECT_TRUE(form_->isActiveWindow());
  keys("Tab");
  EXPECT_TRUE(focusIs(main::lbHomePage)) << "Tab does nothing after showing again";
  unsetenv("BROWSER");
  std::remove(browser.c_str());
  std::remove(opened.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    X11, SettingsWindow,
    testing::Values(FaceCase{"Chinese", main::Language::Chinese, "settings.png"},
                    FaceCase{"English", main::Language::English, "settings-en.png"}),
    [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace buzzmote::x11test
