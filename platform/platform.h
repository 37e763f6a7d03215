// What the program needs of a desktop, and nothing more.
//
// The calls are shaped after the Windows services the program was designed
// around, so that a native Windows backend is a one-to-one mapping; the Linux
// desktop (Qt + xcb) and the simulated desktop implement the same meanings.
// The core calls down through Platform; a backend calls up through EventSink.
// Handles are small values; 0 is never a live handle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace buzzmote::platform {

struct WindowId {
  std::uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend auto operator<=>(WindowId, WindowId) = default;
};

struct TimerId {
  std::uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend auto operator<=>(TimerId, TimerId) = default;
};

struct RegKey {
  std::uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend auto operator<=>(RegKey, RegKey) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(Point, Point) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(Size, Size) = default;
};

// A rectangle of the desktop: left and top included, in desktop pixels.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(Rect, Rect) = default;
};

// One monitor of the desktop. Bounds and work area are desktop pixels, the
// monitors' origins included (a monitor left of or above the primary has
// negative ones); the work area is the bounds less taskbars and panels.
// `scale` is the monitor's dpi / 96: how many desktop pixels one pixel of
// the program's own drawing takes.
struct MonitorInfo {
  Rect bounds;
  Rect workArea;
  double scale = 1.0;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// Premultiplied 32-bit pixels, rows from the top, bytes B, G, R, A.
// `key` is non-zero when the same key always comes with the same pixels, so a
// backend may keep its own copy (an X pixmap, say) and skip the upload.
struct LayeredImage {
  const std::uint8_t* bgra = nullptr;
  Size size;
  std::uint64_t key = 0;
};

// The settings window as data: one table that every backend builds its
// window from. Positions are pixels at 96 dpi; a control inside a group box
// is placed relative to the box.
enum class ControlKind {
  Label,
  LinkLabel,
  Image,
  FlatButton,
  Button,
  GroupBox,
  CheckBox,
  SpinEdit
};

struct ControlSpec {
  std::string_view name;
  ControlKind kind = ControlKind::Label;
  int parent = -1;  // index of the group box holding it; -1: the form itself
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::string_view caption;   // UTF-8
  int tabOrder = -1;          // within its parent; -1: not a tab stop
  bool checked = false;       // check boxes, as created
  std::string_view resource;  // embedded image of a picture or a flat button
  bool isDefault = false;     // the form's default button
  // For screen readers, which read a control by its caption: the label whose
  // caption names this control (-1: none), and the name of a control that
  // has no caption of its own (a picture, a glyph). UTF-8.
  int label = -1;
  std::string_view spokenName;
};

struct FormLayout {
  std::string_view name;
  std::string_view caption;  // UTF-8
  Point position;            // where it is first shown
  Size clientSize;
  std::string_view icon;  // embedded icon resource
  std::span<const ControlSpec> controls;
  // What a screen reader calls a spin edit's up and down arrows. UTF-8.
  std::string_view stepUpName;
  std::string_view stepDownName;
};

// Whether some of control `index` lies inside the form's client area. One
// that lies wholly outside can never be seen: backends create it hidden, and
// neither the keyboard focus nor a screen reader goes there.
constexpr bool InClientArea(const FormLayout& form, std::size_t index) {
  if (index >= form.controls.size()) return false;
  const ControlSpec& c = form.controls[index];
  int left = c.left, top = c.top;
  if (c.parent >= 0 && static_cast<std::size_t>(c.parent) < form.controls.size()) {
    left += form.controls[c.parent].left;
    top += form.controls[c.parent].top;
  }
  return left < form.clientSize.width && top < form.clientSize.height && left + c.width > 0 &&
         top + c.height > 0;
}

enum class WindowKind {
  Application,  // the application's own hidden top-level window
  Fly,          // borderless popup, per-pixel alpha once layered
  MainForm,     // the settings window, built from a FormLayout
};

enum class MessageIcon { None, Stop, Error };

// Mouse events on the tray icon, numbered as Windows numbers them.
enum TrayEvent : int {
  // NIN_SELECT: the desktop's own "activate" of the icon, as a panel that
  // draws the icon over D-Bus sends it for a left click.
  kTraySelect = 1024,
  kTrayMouseMove = 512,
  kTrayLButtonDown = 513,
  kTrayLButtonUp = 514,
  kTrayLButtonDblClk = 515,
  kTrayRButtonDown = 516,
  kTrayRButtonUp = 517,
};

enum class TrayAction { Add, Delete, Modify };
enum class IconId { MainForm, Application };

struct TrayIconData {
  WindowId window;
  unsigned id = 1;
  unsigned callbackMessage = 1025;
  IconId icon = IconId::MainForm;
  std::string_view tip;
};

struct MenuItem {
  std::string_view name;     // also the command: TrackPopupMenu returns its index
  std::string_view caption;  // UTF-8; empty for a separator
  bool separator = false;
  bool visible = true;
  bool isDefault = false;  // drawn in bold
};

// Registry value types, numbered as Windows numbers them.
enum class RegType : std::uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  Link = 6,
  MultiSz = 7,
  Qword = 11,
};

struct RegValue {
  RegType type = RegType::None;
  std::string data;  // the raw bytes, as stored
};

enum class RegAccess { Read, Write };

// User input to a control of a form; the core owns what the controls hold
// and answers by setting the control's state back through Platform.
enum class ControlInputKind {
  Click,       // left click (a check box toggles, a button is pressed)
  RightClick,  // `point` is the cursor in screen pixels, or the control's corner from the
               // keyboard (Shift+F10, the menu key)
  KeyUp,
  KeyDown,
  KeyEnter,
  KeyTab,
  KeyBackTab,  // Shift+Tab
  Focus,       // the control received the keyboard focus
  TextEdited,  // the user changed the text (typing, paste, cut): `text` is all of it
  StepUp,      // the spin arrows
  StepDown,
};

struct ControlInput {
  ControlInputKind kind = ControlInputKind::Click;
  Point point;
  std::string_view text;
};

// A later start of the program, handed to the copy that already runs in the
// user's session: it does what the tray menu's item of the same name does.
// The numbers travel between processes and never change.
enum class SessionCommand : std::uint32_t {
  ShowSettings = 1,
  AddFlies = 2,  // `count` flies
  ClearFlies = 3,
  Exit = 4,
};

// The most flies one start may ask for: as many as the settings allow at start.
inline constexpr std::uint32_t kMostFliesPerRequest = 99;

struct SessionRequest {
  SessionCommand command = SessionCommand::ShowSettings;
  std::uint32_t count = 0;  // AddFlies: 1 to kMostFliesPerRequest; otherwise 0
  friend bool operator==(const SessionRequest&, const SessionRequest&) = default;
};

// A request that came from another process is taken only in this shape.
constexpr bool IsWellFormed(const SessionRequest& request) {
  switch (request.command) {
    case SessionCommand::AddFlies:
      return request.count >= 1 && request.count <= kMostFliesPerRequest;
    case SessionCommand::ShowSettings:
    case SessionCommand::ClearFlies:
    case SessionCommand::Exit:
      return request.count == 0;
  }
  return false;
}

enum class SessionClaim {
  Claimed,     // this copy is the session's one copy now
  HandedOver,  // another copy runs and has taken the request
  NoAnswer,    // another copy holds the session but could not be reached
};

// Trace of what the program did, for the simulated desktop's recordings.
struct TraceField {
  enum class Kind { Int, Real, Bool, Text };
  std::string_view key;
  Kind kind = Kind::Int;
  std::int64_t i = 0;
  double d = 0;
  std::string_view s;

  static TraceField Int(std::string_view k, std::int64_t v) { return {k, Kind::Int, v, 0, {}}; }
  static TraceField Real(std::string_view k, double v) { return {k, Kind::Real, 0, v, {}}; }
  static TraceField Bool(std::string_view k, bool v) { return {k, Kind::Bool, v, 0, {}}; }
  static TraceField Text(std::string_view k, std::string_view v) {
    return {k, Kind::Text, 0, 0, v};
  }
};

// Events a backend delivers to the program, one at a time, on the one thread.
class EventSink {
 public:
  // `cookie` is the one the program gave SetTimer.
  virtual void OnTimer(TimerId timer, std::uint32_t cookie) = 0;
  virtual void OnMouseMove(WindowId window) = 0;
  virtual void OnDoubleClick(WindowId window) = 0;
  virtual void OnClose(WindowId window) = 0;                  // WM_CLOSE
  virtual void OnMessage(WindowId window, unsigned msg) = 0;  // posted by another process (1127)
  virtual void OnQuit(int exitCode) = 0;                      // the quit message left the queue
  virtual bool OnQueryEndSession() = 0;
  virtual void OnEndSession(bool ending) = 0;
  virtual void OnTrayNotify(WindowId window, int event) = 0;
  // An item of the menu given to SetTrayMenu was chosen where the desktop
  // drew it; `item` is its index there.
  virtual void OnTrayMenuCommand(WindowId window, int item) = 0;
  // The notification area was made anew (its shell started again): every
  // icon it held is gone. Windows broadcasts "TaskbarCreated".
  virtual void OnTaskbarCreated() = 0;
  virtual void OnFormShown(WindowId window, bool shown) = 0;  // hidden <-> shown, by any means
  virtual void OnControlInput(WindowId form, int control, const ControlInput& input) = 0;
  // Whether a typed character goes into an edit control; the core beeps when not.
  virtual bool OnControlChar(WindowId form, int control, char32_t ch) = 0;
  // A later start's request, well formed (IsWellFormed) whatever sent it.
  virtual void OnSessionRequest(const SessionRequest& request) = 0;
  // Whether the program acts on a later start's request now: not once it is
  // ending. A backend asks before it hands one over, and tells a later start
  // that finds the program ending, so that it waits for it to go and runs.
  virtual bool TakesSessionRequests() { return true; }

  // --- Session visibility ----------------------------------------------------
  // Whether anyone can see the desktop: false while the session is locked,
  // the screen saver has blanked the screen or the display is off. Told on
  // every change; the program starts out taking the desktop as seen.
  virtual void OnSessionVisible(bool visible) = 0;

  // --- Full-screen windows -----------------------------------------------------
  // The active window came to cover monitor `monitor` whole (a film, slides,
  // a game), or no longer does; `monitor` is its index as Monitor(i) gives it
  // at the moment of the call. Told on every change; at start no monitor is
  // covered. A monitor that is unplugged while covered need not be told of.
  virtual void OnFullScreen(int monitor, bool covered) = 0;

 protected:
  ~EventSink() = default;
};

enum class OutputStream { Out, Err };

// What a start needs before any desktop is opened: its command line, and a
// way to answer it where it was typed (--help, --version, a refused word),
// so that such a start needs no display and touches nothing.
class Console {
 public:
  virtual ~Console() = default;

  virtual std::string CommandLine() = 0;  // the whole line, program first
  // Text for whoever started the program: its standard output, or its
  // standard error, where the text of an error comes after "buzzmote: ". A
  // program that has neither (a windowed program on Windows) shows the text
  // in a box with the application's title, an error with the stop icon.
  virtual void WriteOutput(OutputStream stream, std::string_view text) = 0;
  // This desktop's part of the usage text: where the settings live, and what
  // in the environment changes how the program runs. Whole lines.
  virtual std::string UsageNotes() = 0;
};

class Platform : public Console {
 public:
  // --- Message loop --------------------------------------------------------
  virtual void SetEventSink(EventSink* sink) = 0;
  virtual void HandleMessage() = 0;   // waits for one message and delivers it
  virtual bool ProcessMessage() = 0;  // delivers one waiting message; false when none waits
  // The quit message also closes every open message box and menu: their
  // loops end at once, and the quit waits for the outermost loop.
  virtual void PostQuitMessage(int exitCode) = 0;
  virtual void PostMessage(WindowId window, unsigned msg) = 0;

  // --- Windows -------------------------------------------------------------
  virtual WindowId CreateWindow(WindowKind kind, const FormLayout* layout) = 0;
  virtual void DestroyWindow(WindowId window) = 0;
  virtual void SetWindowText(WindowId window, std::string_view text) = 0;
  virtual void ShowWindow(WindowId window, bool visible) = 0;
  virtual void SetWindowPos(WindowId window, Point topLeft) = 0;
  virtual void SetWindowSize(WindowId window, Size size) = 0;
  virtual void SetOwnerToDesktop(WindowId window) = 0;
  virtual void SetTopmost(WindowId window, bool topmost) = 0;
  virtual void SetForegroundWindow(WindowId window) = 0;  // also brings it to the front
  virtual void SetFocus(WindowId window) = 0;

  // --- Layered content -----------------------------------------------------
  virtual bool SetLayeredStyle(WindowId window) = 0;  // false: refused, see LastErrorText
  virtual bool UpdateLayeredWindow(WindowId window, Point topLeft, const LayeredImage& image,
                                   std::uint8_t constantAlpha) = 0;
  virtual std::string LastErrorText() = 0;

  // --- Timers --------------------------------------------------------------
  // Fires every interval until killed; a zero id means no timer was left.
  // Each firing brings back `cookie`, so that the program finds its timer
  // without a search.
  virtual TimerId SetTimer(unsigned intervalMs, std::uint32_t cookie) = 0;
  virtual void KillTimer(TimerId timer) = 0;

  // --- Cursor, screen and work area -----------------------------------------
  virtual Point CursorPos() = 0;
  virtual Size ScreenSize() = 0;    // the primary display
  virtual Size WorkAreaSize() = 0;  // extent only: its origin is never used

  // --- Monitors ---------------------------------------------------------------
  // Asked afresh at every use: monitors come and go, change size and scale.
  virtual int MonitorCount() = 0;              // at least 1
  virtual MonitorInfo Monitor(int index) = 0;  // 0 is the primary

  // --- Message boxes and sounds --------------------------------------------
  // Modal: returns when answered; other events keep arriving meanwhile.
  virtual void MessageBox(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
  virtual void Beep() = 0;

  // --- Tray icon and popup menu --------------------------------------------
  // False when the notification area refused or did not answer.
  virtual bool NotifyIcon(TrayAction action, const TrayIconData& data) = 0;
  // Returns when the menu closes: the index of the chosen item, or -1.
  virtual int TrackPopupMenu(WindowId owner, std::span<const MenuItem> items, Point at) = 0;

  // --- Tray menu drawn by the desktop, and desktop notifications ------------
  // A panel that draws the tray icon's menu itself (over D-Bus) shows these
  // items, as the program's own menu has them; a choice comes back as
  // OnTrayMenuCommand. Where the tray leaves menus to the program, the call
  // changes nothing and TrackPopupMenu stays the only way to the items.
  virtual void SetTrayMenu(WindowId owner, std::span<const MenuItem> items) = 0;
  // A passing notice through the desktop's notification service; false
  // where the desktop has none.
  virtual bool ShowNotification(std::string_view title, std::string_view text) = 0;

  // --- The settings window's controls ---------------------------------------
  virtual void SetControlChecked(WindowId form, int control, bool checked) = 0;
  virtual void SetControlText(WindowId form, int control, std::string_view text) = 0;
  virtual void SetControlTop(WindowId form, int control, int top) = 0;
  virtual void FocusControl(WindowId form, int control) = 0;
  virtual char32_t DecimalSeparator() = 0;

  // --- Registry (the current user's hive) -----------------------------------
  // A key opened to read takes only the right to read values, one opened to
  // write only the right to write them: a store that denies writing can
  // still be read.
  virtual RegKey RegCreateKey(std::string_view path, RegAccess access) = 0;  // 0 when refused
  virtual std::optional<RegValue> RegQueryValue(RegKey key, std::string_view name) = 0;
  // A refused write or flush says why in LastErrorText. A backend may hold
  // written values until the key is flushed: all of them then reach the
  // store together, or none does.
  virtual bool RegSetValue(RegKey key, std::string_view name, const RegValue& value) = 0;
  virtual bool RegFlushKey(RegKey key) = 0;
  virtual void RegDeleteValue(RegKey key, std::string_view name) = 0;
  virtual void RegCloseKey(RegKey key) = 0;

  // --- Shell ---------------------------------------------------------------
  virtual void OpenUrl(std::string_view url) = 0;

  // --- Process -------------------------------------------------------------
  // CommandLine(), WriteOutput() and UsageNotes(): see Console.
  virtual std::string ModuleFileName() = 0;  // full path of the running program
  virtual std::uint32_t TickCount() = 0;     // ms since the system started
  virtual std::uint64_t PerformanceCounter() = 0;
  // The language the user reads the desktop in, as a lower-case ISO 639
  // code ("zh", "en", "de"); empty when the system does not say.
  virtual std::string UserLanguage() = 0;
  // Resources linked into the program, by exact name; empty when none.
  virtual std::span<const std::uint8_t> FindResource(std::string_view name) = 0;

  // --- One copy per session --------------------------------------------------
  // Claims the user's session for this process, or hands `request` to the
  // copy that holds it; waits a few seconds at most for that copy to answer.
  // The claim ends with the process.
  virtual SessionClaim ClaimSession(const SessionRequest& request) = 0;
  // --- Failures told while the program ends ----------------------------------
  // Once the program is ending nobody is there to answer a box: a failure is
  // told where the user finds it later (standard error; on Windows also kept
  // for the next start).
  virtual void ReportFailure(std::string_view text) = 0;
  // What an earlier run kept to tell at this start, once; empty when nothing.
  virtual std::string TakeEarlierFailure() = 0;

  // --- Full-screen windows -----------------------------------------------------
  // Puts a window out of the topmost band and just below the active window
  // that covers monitor `monitor`, without activating either, so that it
  // stays out of the way of that window while it goes on being moved and
  // drawn. Nothing happens when no full-screen window covers that monitor.
  virtual void PutBelowFullScreen(WindowId window, int monitor) = 0;

  // --- Trace ---------------------------------------------------------------
  virtual bool Tracing() const { return false; }
  virtual void Trace(std::string_view event, std::span<const TraceField> fields) {
    (void)event;
    (void)fields;
  }
};

}  // namespace buzzmote::platform
