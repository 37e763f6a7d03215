// The desktop's making and its windows: the fly windows, the settings
// window, and the hidden application window.
#include <QAbstractEventDispatcher>
#include <QMenu>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/x11/desktop.h"
#include "backends/x11/message.h"
#include "backends/x11/way.h"
#include "backends/x11/x11.h"

namespace buzzmote::x11 {
namespace {

int ScreenNumber() {
  // DISPLAY is host:display.screen; Qt opened the default screen.
  const char* display = std::getenv("DISPLAY");
  if (!display) return 0;
  const char* colon = std::strrchr(display, ':');
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  return dot ? std::atoi(dot + 1) : 0;
}

}  // namespace

Desktop::Desktop(char* program, std::string commandLine, std::string configHome,
                 std::unique_ptr<WaylandFlies> wayland, bool verbose)
    : qtArgv_{program, nullptr},
      // The toolkit sees the program's name only: the command line is the
      // program's own, and none of it is an option for the toolkit.
      app_(std::make_unique<QApplication>(qtArgc_, qtArgv_)),
      commandLine_(std::move(commandLine)),
      registry_(std::move(configHome)) {
  app_->setApplicationName(QStringLiteral("buzzmote"));
  // No display name: the toolkit would append it to every window title and
  // message box caption, and those are the program's own texts.
  dispatcher_ = QThread::currentThread()->eventDispatcher();
  auto mouseMove = [this](WindowId w) { Deliver([&] { sink_->OnMouseMove(w); }); };
  auto doubleClick = [this](WindowId w) { Deliver([&] { sink_->OnDoubleClick(w); }); };
  if (wayland) {
    wflies_ = wayland.get();
    wflies_->Start({mouseMove, doubleClick, [this] { monitors_.clear(); }, verbose});
    flies_ = std::move(wayland);
  } else {
    connection_ = app_->nativeInterface<QNativeInterface::QX11Application>()->connection();
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; it.rem && i < ScreenNumber(); ++i)
      xcb_screen_next(&it);
    if (it.rem) root_ = it.data->root;
    messageAtom_ = InternAtom(connection_, kMessageAtom);
    requestAtom_ = InternAtom(connection_, kRequestAtom);
    xembedAtom_ = InternAtom(connection_, "_XEMBED");
    auto flies = std::make_unique<FlyWindows>(connection_, ScreenNumber(),
                                              FlyWindows::Input{mouseMove, doubleClick, verbose});
    xflies_ = flies.get();
    flies_ = std::move(flies);
    app_->installNativeEventFilter(xflies_);
    app_->installNativeEventFilter(this);
  }

  // One flush per pass of the loop, after all the timers that fell due have
  // moved their flies: the requests go out together and none waits for a reply.
  connect(dispatcher_, &QAbstractEventDispatcher::aboutToBlock, this, [this] { AfterEvents(); });

  WatchScreen(QGuiApplication::primaryScreen());
  connect(app_.get(), &QGuiApplication::primaryScreenChanged, this, &Desktop::WatchScreen);
  WatchScreens();
  if (wflies_ && verbose) {
    for (const platform::MonitorInfo& m : Monitors())
      std::fprintf(stderr, "buzzmote: output %dx%d at %d,%d, scale %g, work area %dx%d at %d,%d\n",
                   m.bounds.width, m.bounds.height, m.bounds.left, m.bounds.top, m.scale,
                   m.workArea.width, m.workArea.height, m.workArea.left, m.workArea.top);
  }

  app_->setQuitOnLastWindowClosed(false);
  connect(app_.get(), &QGuiApplication::commitDataRequest, this, [this](QSessionManager& sm) {
    bool agreed = true;
    Deliver([&] { agreed = sink_->OnQueryEndSession(); });
    if (!agreed) {
      sm.cancel();
      Deliver([&] { sink_->OnEndSession(false); });
      return;
    }
    Deliver([&] { sink_->OnEndSession(true); });
  });
  signals_ = std::make_unique<SignalWatch>([this](int signo) {
    if (signo == SIGUSR1) {
      ReportCounts();
    } else {
      LogOff();
    }
  });
  visibility_ = std::make_unique<Visibility>(
      connection_, root_, [this](bool seen) { Deliver([&] { sink_->OnSessionVisible(seen); }); });
  // Other programs' windows are X windows only on an X display.
  if (connection_) WatchFullScreen();
}

void Desktop::WatchFullScreen() {
  FullScreenWatch::Hooks hooks;
  hooks.monitors = [this] {
    std::vector<platform::Rect> bounds;
    for (const platform::MonitorInfo& m : Monitors())
      bounds.push_back(m.bounds);
    return bounds;
  };
  hooks.changed = [this](int monitor, bool covered) {
    Deliver([&] { sink_->OnFullScreen(monitor, covered); });
  };
  fullScreen_ = std::make_unique<FullScreenWatch>(connection_, root_, std::move(hooks));
}

void Desktop::SetEventSink(platform::EventSink* sink) {
  sink_ = sink;
  // The program takes the desktop as seen until told otherwise.
  if (sink_ && !visibility_->Seen()) Deliver([&] { sink_->OnSessionVisible(false); });
  // Likewise no monitor covered.
  for (int i = 0, n = MonitorCount(); sink_ && fullScreen_ && i < n; ++i)
    if (fullScreen_->Covering(i)) Deliver([&] { sink_->OnFullScreen(i, true); });
}

Desktop::~Desktop() {
  fullScreen_.reset();
  visibility_.reset();
  signals_.reset();
  tray_.reset();
  if (published_) WithdrawMainWindow(connection_, root_, published_);
  // The selection goes with its window: a later start then claims it.
  if (sessionWindow_) {
    xcb_destroy_window(connection_, sessionWindow_);
    xcb_flush(connection_);
  }
  windows_.clear();
  if (xflies_) {
    app_->removeNativeEventFilter(this);
    app_->removeNativeEventFilter(xflies_);
  }
  local_.reset();
  flies_.reset();
}

// --- Windows ------------------------------------------------------------------

SettingsForm* Desktop::Form(WindowId window) {
  auto it = windows_.find(window.value);
  return it == windows_.end() ? nullptr : it->second.form.get();
}

WindowId Desktop::CreateWindow(platform::WindowKind kind, const platform::FormLayout* layout) {
  const WindowId id{nextWindow_++};
  switch (kind) {
    case platform::WindowKind::Fly:
      flies_->Create(id);
      return id;
    case platform::WindowKind::Application:
      windows_[id.value] = Window{kind, nullptr};
      return id;
    case platform::WindowKind::MainForm: {
      SettingsForm::Events events;
      events.input = [this, id](int control, const platform::ControlInput& input) {
        Deliver([&] { sink_->OnControlInput(id, control, input); });
      };
      events.character = [this, id](int control, char32_t ch) {
        bool accepted = false;
        Deliver([&] { accepted = sink_->OnControlChar(id, control, ch); });
        return accepted;
      };
      events.close = [this, id] { Deliver([&] { sink_->OnClose(id); }); };
      events.shown = [this, id](bool shown) { Deliver([&] { sink_->OnFormShown(id, shown); }); };
      auto form = std::make_unique<SettingsForm>(
          layout, [](std::string_view name) { return resources::Find(name); }, std::move(events));
      if (!mainForm_) mainForm_ = id;
      if (connection_) {
        // The window must exist on the server while hidden: other programs
        // send it messages.
        const auto native = static_cast<xcb_window_t>(form->winId());
        formByNative_[native] = id.value;
        if (!published_) {
          PublishMainWindow(connection_, root_, native);
          published_ = native;
        }
      }
      windows_[id.value] = Window{kind, std::move(form)};
      return id;
    }
  }
  return {};
}

void Desktop::DestroyWindow(WindowId window) {
  if (flies_->Has(window)) {
    flies_->Destroy(window);
    return;
  }
  auto it = windows_.find(window.value);
  if (it == windows_.end()) return;
  if (mainForm_ == window) mainForm_ = {};
  if (it->second.form && connection_) {
    const auto native = static_cast<xcb_window_t>(it->second.form->winId());
    formByNative_.erase(native);
    if (native == published_) {
      WithdrawMainWindow(connection_, root_, native);
      published_ = 0;
    }
  }
  windows_.erase(it);
}

void Desktop::SetWindowText(WindowId window, std::string_view text) {
  if (flies_->Has(window)) return flies_->SetText(window, text);
  if (SettingsForm* form = Form(window)) form->setWindowTitle(Text(text));
}

void Desktop::ShowWindow(WindowId window, bool visible) {
  if (flies_->Has(window)) return flies_->Show(window, visible);
  auto it = windows_.find(window.value);
  if (it == windows_.end() || !it->second.form) return;
  SettingsForm& form = *it->second.form;
  if (visible) {
    form.show();
  } else {
    form.hide();
  }
  RethrowPending();
}

void Desktop::SetWindowPos(WindowId window, platform::Point topLeft) {
  if (flies_->Has(window)) return flies_->Move(window, topLeft);
  if (SettingsForm* form = Form(window)) {
    const qreal dpr = Dpr();
    form->move(qRound(topLeft.x / dpr), qRound(topLeft.y / dpr));
  }
}

void Desktop::SetWindowSize(WindowId window, platform::Size size) {
  if (flies_->Has(window)) return flies_->Resize(window, size);
  if (SettingsForm* form = Form(window)) {
    const qreal dpr = Dpr();
    form->setFixedSize(qRound(size.width / dpr), qRound(size.height / dpr));
  }
}

void Desktop::SetTopmost(WindowId window, bool topmost) {
  if (flies_->Has(window)) return flies_->SetTopmost(window, topmost);
  if (SettingsForm* form = Form(window)) {
    const bool wasVisible = form->isVisible();
    form->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (wasVisible) form->show();
  }
}

void Desktop::SetForegroundWindow(WindowId window) {
  if (flies_->Has(window)) return flies_->Raise(window);
  SettingsForm* form = Form(window);
  if (!form || !form->isVisible()) return;
  form->raise();
  form->activateWindow();
  RethrowPending();
}

void Desktop::SetFocus(WindowId window) {
  SettingsForm* form = Form(window);
  if (!form || !form->isVisible()) return;
  form->activateWindow();
  RethrowPending();
}

// --- Layered content ----------------------------------------------------------

bool Desktop::SetLayeredStyle(WindowId window) {
  if (flies_->Has(window)) return true;
  lastError_ = "Invalid window handle";
  return false;
}

bool Desktop::UpdateLayeredWindow(WindowId window, platform::Point topLeft,
                                  const platform::LayeredImage& image, std::uint8_t constantAlpha) {
  if (flies_->Update(window, topLeft, image, constantAlpha)) return true;
  lastError_ = flies_->Has(window) ? "The parameter is incorrect" : "Invalid window handle";
  return false;
}

std::unique_ptr<platform::Platform> OpenDesktop(int argc, char** argv, bool verbose) {
  // Without a home the settings could not be loaded nor saved anywhere the
  // user would find them again.
  const std::optional<std::string> configHome = ConfigHome();
  if (!configHome) {
    std::fprintf(stderr,
                 "buzzmote: no home folder for the settings: HOME is not an absolute path and "
                 "the account has none (XDG_CONFIG_HOME, when absolute, names another place)\n");
    return nullptr;
  }
  std::unique_ptr<WaylandFlies> wayland;
  const WayChoice way = ChooseWay(
      {std::getenv("BUZZMOTE_PLATFORM"), std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY")},
      [&] {
        wayland = WaylandFlies::Connect();
        if (!wayland) return Compositor::Unreachable;
        return wayland->HasLayerShell() ? Compositor::WithLayerShell
                                        : Compositor::WithoutLayerShell;
      });
  if (!way.error.empty()) {
    std::fprintf(stderr, "buzzmote: %s\n", way.error.c_str());
    return nullptr;
  }
  // Asked first, so that an unreachable display is a plain message and not
  // the toolkit's abort.
  const auto xReachable = [] {
    if (!std::getenv("DISPLAY")) return false;
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool reachable = !xcb_connection_has_error(probe);
    xcb_disconnect(probe);
    return reachable;
  };
  if (way.server == FlyServer::Wayland) {
    // The shell through Xwayland where there is one: a Wayland client may
    // not place a menu of no window of its own, so the menu that a panel
    // asks the program to open (swaybar's) would come as a window of its own,
    // tiled over the screen; an X menu opens where the panel says its icon
    // was clicked.
    qputenv("QT_QPA_PLATFORM", xReachable() ? "xcb" : "wayland");
  } else {
    wayland.reset();
    if (!xReachable()) {
      std::fprintf(stderr, "buzzmote: cannot open the X display \"%s\"\n", std::getenv("DISPLAY"));
      return nullptr;
    }
    // The flies are X windows: on a Wayland session without layer surfaces
    // the program runs through Xwayland like any X client.
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  // Qt's own event loop rather than glib's: a fly's tick comes through it a
  // hundred times a second, and glib's prepare-poll-check-dispatch round
  // over its sources costs more than the tick. Nothing here needs glib's.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  std::vector<std::string> args(argv, argv + argc);
  return std::make_unique<Desktop>(argv[0], CommandLineFromArgs(args), *configHome,
                                   std::move(wayland), verbose || VerboseWanted());
}

}  // namespace buzzmote::x11
