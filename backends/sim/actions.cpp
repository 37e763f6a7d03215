// The scripted user of the simulated desktop: each action becomes the events
// a real desktop would deliver for it.
#include <stdexcept>

#include "backends/common/utf8.h"
#include "backends/sim/desktop.h"

namespace buzzmote::sim {

using platform::ControlInput;
using platform::ControlInputKind;
using platform::TraceField;

namespace {

// Decodes UTF-8 one character at a time; a stray byte stands for itself.
char32_t NextChar(std::string_view s, std::size_t& i) {
  auto [ch, n] = utf8::Decode(s, i);
  // An invalid or truncated sequence consumes only one byte, and that byte's value becomes the
  // character, so typing keeps moving through bad input.
  if (n == 0) return static_cast<unsigned char>(s[i++]);
  i += n;
  return ch;
}

// Controls that take the keyboard focus when clicked.
bool TakesFocus(platform::ControlKind kind) {
  using K = platform::ControlKind;
  return kind == K::Button || kind == K::CheckBox || kind == K::SpinEdit;
}

// Where a control lies in its form's client area, following group boxes.
platform::Point ControlOrigin(const Window& form, int index) {
  platform::Point p{0, 0};
  // Sums the offsets up the parent chain. The walk stops at any index outside the control list,
  // such as a negative parent.
  for (int i = index; i >= 0 && i < static_cast<int>(form.controls.size());
       i = form.controls[i].parent) {
    p.x += form.controls[i].pos.x;
    p.y += form.controls[i].top;
  }
  return p;
}

}  // namespace

bool Desktop::Perform(std::string_view line) {
  // A line that fails to parse throws, with the line text in the message. A well-formed action
  // that finds nothing to act on instead returns false through Miss.
  auto parsed = ParseAction(line);
  if (auto* e = std::get_if<ScriptError>(&parsed)) {
    throw std::invalid_argument(std::string(line) + ": " + e->message);
  }
  ScriptAction a = std::get<ScriptAction>(std::move(parsed));
  // Stamps the action with the desktop's current time before dispatching it.
  a.t = now_;
  return Perform(a);
}

bool Desktop::Miss(const ScriptAction& a, std::string_view why) {
  if (Tracing()) {
    TraceField f[] = {TraceField::Int("line", a.line), TraceField::Text("why", why)};
    trace_.Write(now_, "script-miss", f);
  }
  return false;
}

bool Desktop::Perform(const ScriptAction& a) {
  // An inert desktop reports every action as failed and writes no trace.
  if (inert_) return false;
  switch (a.kind) {
    case ActionKind::Move:
      return Pointer(a, {a.x, a.y}, false, false);
    case ActionKind::DblClick:
      return Pointer(a, {a.x, a.y}, true, false);
    case ActionKind::Touch:
      return AimAtFly(a, false);
    case ActionKind::DblClickFly:
      return AimAtFly(a, true);
    case ActionKind::Tray:
      return TrayAction(a);
    case ActionKind::Menu:
      return MenuAction(a);
    case ActionKind::TrayMenu:
      return TrayMenuAction(a);
    case ActionKind::Check:
    case ActionKind::Type:
    case ActionKind::Key:
    case ActionKind::Click:
      return ControlAction(a);
    case ActionKind::Post: {
      const Window* main = MainFormWindow();
      if (!main) return Miss(a, "no main form window");
      // Queues the main form's id with a.n on posted_ rather than calling the sink.
      posted_.push_back({main->id, static_cast<unsigned>(a.n)});
      return true;
    }
    case ActionKind::Close: {
      const Window* main = MainFormWindow();
      if (!main) return Miss(a, "no main form window");
      if (sink_) sink_->OnClose(main->id);
      return true;
    }
    case ActionKind::EndSession:
      if (sink_) {
        // sink_ is checked again after the query callback returns. The session ends only if the
        // script asks for it and the program agreed.
        bool yes = sink_->OnQueryEndSession();
        if (sink_) sink_->OnEndSession(a.on && yes);
      }
      return true;
    case ActionKind::Screen:
      SetScreenSize({a.x, a.y});
      return true;
    case ActionKind::WorkArea:
      SetWorkAreaSize({a.x, a.y});
      return true;
    case ActionKind::Monitors:
      SetMonitors(a.monitors);
      return true;
    case ActionKind::SetFault:
      SetFault(a.fault, a.on);
      return true;
    case ActionKind::Start:
      return StartAnother(a);
    case ActionKind::Lock:
      SetLocked(a.on);
      return true;
    case ActionKind::Display:
      SetDisplayOn(a.on);
      return true;
    case ActionKind::FullScreen:
      // a.n is one higher than the index SetFullScreen takes, so a.n of 2 selects monitor index 1.
      if (!SetFullScreen(a.n - 1, a.on)) return Miss(a, "no monitor " + std::to_string(a.n));
      return true;
    case ActionKind::TaskbarCreated:
      // The shell started again: the icons it held went with the old one.
      tray_.reset();
      if (Tracing()) trace_.Write(now_, "taskbar-created", {});
      if (sink_) sink_->OnTaskbarCreated();
      return true;
  }
  return false;
}

bool Desktop::Pointer(const ScriptAction& a, platform::Point p, bool dblclick, bool aimed) {
  if (aimed && !OnSomeMonitor(p)) return Miss(a, "the fly is off the screen");
  // The cursor moves even when nothing is hit. Only aimed actions fail on an empty spot; a plain
  // move or double-click still succeeds.
  cursor_ = ClampToMonitors(p);
  platform::WindowId hit = windows_.HitTest(cursor_);
  if (!hit) return aimed ? Miss(a, "no window under the fly's body") : true;
  // Another program's window takes the pointer itself.
  if (windows_.Find(hit)->foreign)
    return aimed ? Miss(a, "the fly is below a full-screen window") : true;
  if (sink_) {
    if (dblclick) {
      sink_->OnDoubleClick(hit);
    } else {
      sink_->OnMouseMove(hit);
    }
  }
  return true;
}

bool Desktop::AimAtFly(const ScriptAction& a, bool dblclick) {
  const Window* fly = Fly(a.n);
  if (!fly) return Miss(a, "no fly " + std::to_string(a.n));
  if (!fly->HasContent()) return Miss(a, "fly " + std::to_string(a.n) + " has no image");
  // The body: the most opaque pixel nearest the middle of the image.
  platform::Size s = fly->contentSize;
  // Picks the pixel with the highest alpha, and among equal alphas the one nearest the centre.
  // Coordinates are doubled so an even-sized image has an integer centre: in an image 4 pixels
  // wide, x=1 and x=2 both give dx of magnitude 1.
  platform::Point best{-1, -1};
  int bestAlpha = 0;
  long bestDist = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      int alpha = fly->AlphaAt({x, y});
      long dx = 2 * x + 1 - s.width, dy = 2 * y + 1 - s.height;
      long dist = dx * dx + dy * dy;
      // The alpha > 0 test means a fully transparent pixel is never chosen. The strict < keeps the
      // first pixel in row order when two are equally close.
      if (alpha > bestAlpha || (alpha == bestAlpha && alpha > 0 && dist < bestDist)) {
        best = {x, y};
        bestAlpha = alpha;
        bestDist = dist;
      }
    }
  }
  if (bestAlpha == 0) return Miss(a, "fly " + std::to_string(a.n) + " is fully transparent");
  return Pointer(a, {fly->pos.x + best.x, fly->pos.y + best.y}, dblclick, true);
}

bool Desktop::TrayAction(const ScriptAction& a) {
  if (!tray_) return Miss(a, "no tray icon");
  platform::WindowId window = tray_->window;
  if (!sink_) return true;
  // Any word other than these three acts as a left click, sent as down then up.
  if (a.word == "dblclick") {
    sink_->OnTrayNotify(window, platform::kTrayLButtonDblClk);
  } else if (a.word == "activate") {
    sink_->OnTrayNotify(window, platform::kTraySelect);
  } else if (a.word == "rclick") {
    sink_->OnTrayNotify(window, platform::kTrayRButtonDown);
    // The sink is checked again between the two halves of the click in case the first call
    // detached it.
    if (sink_) sink_->OnTrayNotify(window, platform::kTrayRButtonUp);
  } else {
    sink_->OnTrayNotify(window, platform::kTrayLButtonDown);
    if (sink_) sink_->OnTrayNotify(window, platform::kTrayLButtonUp);
  }
  return true;
}

bool Desktop::MenuAction(const ScriptAction& a) {
  if (!tray_) return Miss(a, "no tray icon");
  // Only menus opened during this action are searched for a chosen item.
  std::size_t before = menus_.size();
  {
    // The choice lasts while this action runs, whatever the program throws.
    struct Pending {
      Desktop& d;
      Pending(Desktop& desk, const ScriptAction& act) : d(desk) {
        d.pendingMenu_ = &act;
        d.menuAnswered_ = false;
      }
      ~Pending() { d.pendingMenu_ = nullptr; }
    } pending(*this, a);
    // menuAnswered_ was reset by Pending, so only an answer given during this call counts.
    if (sink_) sink_->OnTrayNotify(tray_->window, platform::kTrayRButtonUp);
  }
  if (!menuAnswered_) return Miss(a, "the menu did not open");
  for (std::size_t i = before; i < menus_.size(); ++i) {
    if (menus_[i].chosen >= 0) return true;
  }
  return Miss(a, "no item " + a.name + " in the menu");
}

bool Desktop::TrayMenuAction(const ScriptAction& a) {
  if (!tray_) return Miss(a, "no tray icon");
  // Names must match exactly, and the first visible, non-separator match wins. The sink receives
  // that item's index in trayMenu_, which counts hidden items and separators too.
  for (std::size_t i = 0; i < trayMenu_.size(); ++i) {
    const TrayMenuItem& item = trayMenu_[i];
    // A panel shows neither hidden items nor separators as something to choose.
    if (item.name != a.name || item.separator || !item.visible) continue;
    if (sink_) sink_->OnTrayMenuCommand(tray_->window, static_cast<int>(i));
    return true;
  }
  return Miss(a, "no item " + a.name + " in the tray's menu");
}

Window* Desktop::VisibleMainForm() {
  const Window* w = MainFormWindow();
  return w && w->visible ? windows_.Find(w->id) : nullptr;
}

bool Desktop::ControlAction(const ScriptAction& a) {
  Window* form = VisibleMainForm();
  if (!form) return Miss(a, "the settings window is not shown");
  std::string name = a.name;
  ControlInputKind step = ControlInputKind::Click;
  // A .up or .down suffix is tried only when no control has the full name, so a control whose own
  // name ends in ".up" still wins.
  if (a.kind == ActionKind::Click && form->FindControl(name) < 0) {
    // NAME.up / NAME.down: the arrows of a spin edit.
    for (auto [suffix, kind] : {std::pair{".up", ControlInputKind::StepUp},
                                std::pair{".down", ControlInputKind::StepDown}}) {
      std::string_view s = suffix;
      // Requiring the name to be longer than the suffix keeps a bare ".up" from producing an empty
      // base name.
      if (name.size() > s.size() && name.ends_with(s)) {
        std::string base = name.substr(0, name.size() - s.size());
        int i = form->FindControl(base);
        // Only a spin edit has arrows. For any other control the name stays whole, and the lookup
        // below then misses.
        if (i >= 0 && form->controls[i].kind == platform::ControlKind::SpinEdit) {
          name = base;
          step = kind;
        }
      }
    }
  }
  int index = form->FindControl(name);
  if (index < 0) return Miss(a, "no control " + a.name);
  platform::WindowId id = form->id;

  // Neither the mouse nor the keyboard focus reaches a control that lies
  // outside the window's client area.
  {
    platform::Point o = ControlOrigin(*form, index);
    const Control& c = form->controls[index];
    // Tests the control's centre in client coordinates: a 20x10 control at origin (-15, 0) has its
    // centre at (-5, 5) and is refused.
    int cx = o.x + c.size.width / 2, cy = o.y + c.size.height / 2;
    if (cx < 0 || cy < 0 || cx >= form->size.width || cy >= form->size.height) {
      return Miss(a, "control " + a.name + " lies outside the window");
    }
  }
  auto input = [&](ControlInputKind kind, std::string_view text = {}) {
    // Every input carries the current cursor position, and the input is dropped when there is no
    // sink.
    if (sink_) sink_->OnControlInput(id, index, ControlInput{kind, cursor_, text});
  };
  // Clicking into a control, or pressing a key in it, first gives it the focus.
  auto focus = [&] {
    // The window is looked up again on every call, and a missing window is handled, because sink
    // callbacks run between these steps.
    Window* w = windows_.Find(id);
    if (!w || w->focusedControl == index) return;
    // A key press focuses any control. A click focuses only buttons, check boxes and spin edits;
    // clicking other kinds sends no Focus.
    if (a.kind != ActionKind::Key && !TakesFocus(w->controls[index].kind)) return;
    w->focusedControl = index;
    input(ControlInputKind::Focus);
  };
  auto control = [&]() -> Control* {
    Window* w = windows_.Find(id);
    return w ? &w->controls[index] : nullptr;
  };

  switch (a.kind) {
    case ActionKind::Check:
      // Clicks at most twice and re-reads checked after each click, because the program decides
      // the new state. A box already in the wanted state gets no click.
      for (int i = 0; i < 2 && control() && control()->checked != a.on; ++i) {
        focus();
        input(ControlInputKind::Click);
      }
      if (control() && control()->checked != a.on) {
        return Miss(a, a.name + " stays " + (a.on ? "off" : "on"));
      }
      return true;
    case ActionKind::Type: {
      focus();
      // Typing replaces the text: the control is emptied and an empty edit is reported before the
      // first character.
      if (Control* c = control()) c->text.clear();
      input(ControlInputKind::TextEdited, "");
      for (std::size_t i = 0; i < a.text.size();) {
        char32_t ch = NextChar(a.text, i);
        // Each character is offered to the program first. A refused character, or one that arrives
        // after the control is gone, leaves the text unchanged.
        bool accepted = sink_ && sink_->OnControlChar(id, index, ch);
        Control* c = control();
        if (!accepted || !c) continue;
        std::string text = c->text;
        utf8::Append(text, ch);
        c->text = text;
        input(ControlInputKind::TextEdited, text);
      }
      return true;
    }
    case ActionKind::Key:
      focus();
      // Any word other than the four named ones is sent as Enter.
      input(a.word == "up"          ? ControlInputKind::KeyUp
            : a.word == "down"      ? ControlInputKind::KeyDown
            : a.word == "tab"       ? ControlInputKind::KeyTab
            : a.word == "shift-tab" ? ControlInputKind::KeyBackTab
                                    : ControlInputKind::KeyEnter);
      return true;
    default:
      focus();
      // Sends a plain click, or StepUp or StepDown for a NAME.up or NAME.down arrow.
      input(step);
      return true;
  }
}

}  // namespace buzzmote::sim
