#include "backends/x11/form.h"

#include "backends/x11/artwork.h"
#include "backends/x11/form_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace buzzmote::x11 {
namespace {

using platform::ControlInputKind;
using platform::ControlKind;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The program has no taskbar entry anywhere, the settings window included.
// The window manager reads the state when the window is mapped and drops it
// when it is withdrawn, so it is set again before every showing; the toolkit
// merges its own states into it.
void SkipTaskbar(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  constexpr std::array<const char*, 3> names{"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                             "_NET_WM_STATE_SKIP_PAGER"};
  std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
  for (std::size_t i = 0; i < names.size(); ++i)
    cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  std::array<xcb_atom_t, names.size()> atoms{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr), std::free);
    if (!reply) return;
    atoms[i] = reply->atom;
  }
  // Without a window manager nobody clears the state: add only what is missing.
  Reply<xcb_get_property_reply_t> state(
      xcb_get_property_reply(c, xcb_get_property(c, 0, id, atoms[0], XCB_ATOM_ATOM, 0, 64),
                             nullptr),
      std::free);
  std::vector<xcb_atom_t> have;
  if (state && state->format == 32) {
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
    have.assign(values, values + xcb_get_property_value_length(state.get()) / 4);
  }
  std::vector<xcb_atom_t> add;
  for (xcb_atom_t atom : {atoms[1], atoms[2]})
    if (std::find(have.begin(), have.end(), atom) == have.end()) add.push_back(atom);
  if (add.empty()) return;
  xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atoms[0], XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(add.size()), add.data());
  xcb_flush(c);
}

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

platform::Point ScreenPoint(QPoint logical) {
  const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
  return {static_cast<int>(logical.x() * dpr), static_cast<int>(logical.y() * dpr)};
}

}  // namespace

SettingsForm::SettingsForm(const platform::FormLayout* layout, const Resources& resources,
                           Events events)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      events_(std::move(events)),
      layout_(layout),
      resources_(resources) {
  // Chinese captions need a face that has them; this one is small and clear
  // at the window's 11-pixel character height, and its Latin letters serve
  // the English captions.
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(11);
  setFont(font);
  // A screen reader reads it as a window, by its caption; as a plain widget
  // it would pass for a filler.
  QAccessible::registerAccessibleInterface(new QAccessibleWidget(this, QAccessible::Window));
  if (!layout) return;
  setObjectName(Text(layout->name));
  setWindowTitle(Text(layout->caption));
  setFixedSize(layout->clientSize.width, layout->clientSize.height);
  position_ = layout->position;
  move(layout->position.x, layout->position.y);
  pending_.resize(layout->controls.size());
}

void SettingsForm::setVisible(bool visible) {
  if (visible) Build();
  QWidget::setVisible(visible);
}

bool SettingsForm::event(QEvent* event) {
  // The toolkit asks for a polish of its own at start, from the font set
  // above; it comes again, for real, when the window is shown or grabbed.
  if (event->type() == QEvent::PolishRequest && !built_) return true;
  if (event->type() == QEvent::Polish) Build();
  return QWidget::event(event);
}

void SettingsForm::Build() {
  if (built_ || !layout_) return;
  built_ = true;
  const platform::FormLayout& layout = *layout_;
  const Resources& resources = resources_;
  if (QIcon icon = IconFromIco(resources(layout.icon)); !icon.isNull()) setWindowIcon(icon);

  const auto& specs = layout.controls;
  controls_.assign(specs.size(), nullptr);
  kinds_.assign(specs.size(), ControlKind::Label);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const platform::ControlSpec& spec = specs[i];
    QWidget* parent = this;
    if (spec.parent >= 0 && static_cast<std::size_t>(spec.parent) < i && controls_[spec.parent])
      parent = controls_[spec.parent];
    QWidget* widget = nullptr;
    const int index = static_cast<int>(i);
    switch (spec.kind) {
      case ControlKind::Label: {
        auto* label = new QLabel(Text(spec.caption), parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case ControlKind::LinkLabel: {
        auto* label = new LinkLabel(Text(spec.caption), parent,
                                    [this, index] { Send(index, ControlInputKind::Click); });
        QAccessible::registerAccessibleInterface(new LinkAccessible(label));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont f = font();
        f.setBold(true);
        f.setUnderline(true);
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Link));
        label->setPalette(p);
        label->setCursor(Qt::PointingHandCursor);
        widget = label;
        break;
      }
      case ControlKind::Image: {
        const std::string name(spec.resource);
        widget = new PictureLabel(PictureIcon(resources(name), resources(name + "@2x")), parent);
        // It paints its own picture and holds no pixmap, so the toolkit
        // would read it as text: a screen reader is told it is an image.
        QAccessible::registerAccessibleInterface(
            new QAccessibleWidget(widget, QAccessible::Graphic));
        break;
      }
      case ControlKind::FlatButton: {
        auto* button = new QToolButton(parent);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The glyph's lower-left pixel names its transparent colour.
        const std::string name(spec.resource);
        const QIcon glyph =
            PictureIcon(resources(name), resources(name + "@2x"), KeyColour::LowerLeft);
        button->setIcon(glyph);
        const QList<QSize> sizes = glyph.availableSizes();
        if (!sizes.isEmpty()) button->setIconSize(sizes.front());
        connect(button, &QToolButton::clicked, this,
                [this, index] { Send(index, ControlInputKind::Click); });
        widget = button;
        break;
      }
      case ControlKind::Button: {
        auto* button = new QPushButton(Text(spec.caption), parent);
        // Drawn as the default button; Enter itself goes to the program.
        button->setAutoDefault(false);
        button->setDefault(spec.isDefault);
        connect(button, &QPushButton::clicked, this,
                [this, index] { Send(index, ControlInputKind::Click); });
        widget = button;
        break;
      }
      case ControlKind::GroupBox:
        widget = new GroupFrame(Text(spec.caption), parent);
        break;
      case ControlKind::CheckBox: {
        auto* box = new CheckBox(Text(spec.caption), parent);
        box->setChecked(spec.checked);
        connect(box, &QCheckBox::clicked, this,
                [this, index] { Send(index, ControlInputKind::Click); });
        widget = box;
        break;
      }
      case ControlKind::SpinEdit: {
        auto* field = new SpinField(parent);
        field->setText(Text(spec.caption));
        field->Up()->setAccessibleName(Text(layout.stepUpName));
        field->Down()->setAccessibleName(Text(layout.stepDownName));
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
          const QByteArray utf8 = text.toUtf8();
          Send(index, ControlInputKind::TextEdited, {},
               std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        });
        // An arrow steps at once, again after 400 ms, then every 100 ms, and
        // takes the focus into the field as it does so.
        connect(field->Up(), &QToolButton::pressed, this, [this, index, field] {
          if (!field->hasFocus()) field->setFocus(Qt::MouseFocusReason);
          Send(index, ControlInputKind::StepUp);
        });
        connect(field->Down(), &QToolButton::pressed, this, [this, index, field] {
          if (!field->hasFocus()) field->setFocus(Qt::MouseFocusReason);
          Send(index, ControlInputKind::StepDown);
        });
        widget = field;
        break;
      }
    }
    widget->setObjectName(Text(spec.name));
    widget->setGeometry(spec.left, spec.top, spec.width, spec.height);
    if (spec.tabOrder < 0 && widget->focusPolicy() != Qt::NoFocus)
      widget->setFocusPolicy(Qt::ClickFocus);
    if (!spec.spokenName.empty()) widget->setAccessibleName(Text(spec.spokenName));
    if (spec.label >= 0 && static_cast<std::size_t>(spec.label) < i) {
      // The label names the field to a screen reader, and says so.
      if (auto* label = qobject_cast<QLabel*>(controls_[spec.label])) {
        label->setBuddy(widget);
        widget->setAccessibleName(label->text());
      }
    }
    if (!platform::InClientArea(layout, i)) {
      // Nobody can see it: no focus goes there, and a screen reader skips it.
      widget->setFocusPolicy(Qt::NoFocus);
      widget->setVisible(false);
    }
    widget->installEventFilter(this);
    controls_[i] = widget;
    kinds_[i] = spec.kind;
  }

  // The toolkit's own focus chain follows the table's tab order, so that a
  // window activated with no focused control focuses the first tab stop.
  std::vector<QWidget*> chain;
  std::function<void(int)> collect = [&](int parent) {
    std::vector<std::size_t> stops;
    for (std::size_t i = 0; i < specs.size(); ++i)
      if (specs[i].parent == parent && specs[i].tabOrder >= 0 && platform::InClientArea(layout, i))
        stops.push_back(i);
    std::stable_sort(stops.begin(), stops.end(), [&](std::size_t a, std::size_t b) {
      return specs[a].tabOrder < specs[b].tabOrder;
    });
    for (std::size_t i : stops) {
      if (specs[i].kind == ControlKind::GroupBox) {
        collect(static_cast<int>(i));
      } else {
        chain.push_back(controls_[i]);
      }
    }
  };
  collect(-1);
  for (std::size_t i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(chain[i - 1], chain[i]);

  // Now as the program last set them.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Pending& p = pending_[i];
    const int index = static_cast<int>(i);
    if (p.checked) SetChecked(index, *p.checked);
    if (p.text) SetText(index, *p.text);
    if (p.top) SetTop(index, *p.top);
  }
  pending_.clear();
  if (const std::optional<int> focus = std::exchange(pendingFocus_, std::nullopt)) Focus(*focus);
}

QWidget* SettingsForm::Control(int control) {
  Build();
  return Made(control);
}

QWidget* SettingsForm::Made(int control) const {
  if (control < 0 || static_cast<std::size_t>(control) >= controls_.size()) return nullptr;
  return controls_[control];
}

int SettingsForm::IndexOf(QObject* widget) const {
  auto it = std::find(controls_.begin(), controls_.end(), widget);
  return it == controls_.end() ? -1 : static_cast<int>(it - controls_.begin());
}

void SettingsForm::Send(int control, platform::ControlInputKind kind, platform::Point point,
                        std::string_view text) {
  if (events_.input) events_.input(control, platform::ControlInput{kind, point, text});
}

void SettingsForm::SetChecked(int control, bool checked) {
  if (!built_) {
    if (Pending* p = PendingOf(control)) p->checked = checked;
    return;
  }
  if (auto* box = qobject_cast<QAbstractButton*>(Made(control))) box->setChecked(checked);
}

void SettingsForm::SetText(int control, std::string_view text) {
  if (!built_) {
    if (Pending* p = PendingOf(control)) p->text = std::string(text);
    return;
  }
  QWidget* widget = Made(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(Text(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(Text(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(Text(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(Text(text));
  }
}

void SettingsForm::SetTop(int control, int top) {
  if (!built_) {
    if (Pending* p = PendingOf(control)) p->top = top;
    return;
  }
  if (QWidget* widget = Made(control)) widget->move(widget->x(), top);
}

void SettingsForm::Focus(int control) {
  if (!built_) {
    if (PendingOf(control)) pendingFocus_ = control;
    return;
  }
  if (QWidget* widget = Made(control)) widget->setFocus(Qt::OtherFocusReason);
}

SettingsForm::Pending* SettingsForm::PendingOf(int control) {
  if (control < 0 || static_cast<std::size_t>(control) >= pending_.size()) return nullptr;
  return &pending_[static_cast<std::size_t>(control)];
}

bool SettingsForm::eventFilter(QObject* watched, QEvent* event) {
  const int index = IndexOf(watched);
  if (index < 0) return QWidget::eventFilter(watched, event);
  const ControlKind kind = kinds_[index];
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Tab:
          Send(index, ControlInputKind::KeyTab);
          return true;
        case Qt::Key_Backtab:
          Send(index, ControlInputKind::KeyBackTab);
          return true;
        case Qt::Key_F10:
          // Shift+F10 asks for the context menu, as the menu key does.
          if (!(key->modifiers() & Qt::ShiftModifier)) break;
          [[fallthrough]];
        case Qt::Key_Menu:
          KeyboardMenu(index);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          Send(index, ControlInputKind::KeyEnter);
          return true;
        case Qt::Key_Up:
          Send(index, ControlInputKind::KeyUp);
          return true;
        case Qt::Key_Down:
          Send(index, ControlInputKind::KeyDown);
          return true;
        case Qt::Key_Delete:
          // Not a character: the field deletes without asking.
          return false;
        default:
          break;
      }
      if (kind == ControlKind::SpinEdit && !key->text().isEmpty()) {
        const char32_t ch = key->text().toUcs4().value(0);
        if (events_.character && !events_.character(index, ch)) return true;
      }
      return false;
    }
    case QEvent::FocusIn:
      Send(index, ControlInputKind::Focus);
      return false;
    case QEvent::ContextMenu: {
      // The count field keeps its own edit menu; everywhere else the
      // program shows its menu.
      if (kind == ControlKind::SpinEdit) return false;
      auto* menu = static_cast<QContextMenuEvent*>(event);
      if (menu->reason() == QContextMenuEvent::Keyboard) {
        KeyboardMenu(index);
      } else {
        Send(index, ControlInputKind::RightClick, ScreenPoint(menu->globalPos()));
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (kind == ControlKind::LinkLabel && mouse->button() == Qt::LeftButton &&
          static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint())) {
        Send(index, ControlInputKind::Click);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void SettingsForm::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    KeyboardMenu(-1);
    return;
  }
  Send(-1, ControlInputKind::RightClick, ScreenPoint(event->globalPos()));
}

void SettingsForm::KeyboardMenu(int index) {
  QWidget* widget = Made(index);
  if (widget && kinds_[index] == ControlKind::SpinEdit) {
    // The count field's own edit menu, at its text cursor.
    auto* field = static_cast<SpinField*>(widget);
    QContextMenuEvent own(QContextMenuEvent::Keyboard, field->MenuPoint(),
                          field->mapToGlobal(field->MenuPoint()));
    QCoreApplication::sendEvent(field, &own);
    return;
  }
  // At the top left corner of the control, kept inside the window (Button1
  // lies below it); for the window itself, at its own corner.
  QPoint at(0, 0);
  if (widget) {
    const QPoint corner = widget->mapTo(this, QPoint(0, 0));
    at = QPoint(std::clamp(corner.x(), 0, std::max(width() - 1, 0)),
                std::clamp(corner.y(), 0, std::max(height() - 1, 0)));
  }
  Send(index, ControlInputKind::RightClick, ScreenPoint(mapToGlobal(at)));
}

void SettingsForm::closeEvent(QCloseEvent* event) {
  // The window stays; the program decides what a close request means.
  event->ignore();
  if (events_.close) events_.close();
}

void SettingsForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Before the map: the window is not mapped yet while its show event runs.
  if (!event->spontaneous()) SkipTaskbar(*this);
  if (shown_) return;
  shown_ = true;
  if (events_.shown) events_.shown(true);
}

void SettingsForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!shown_) return;
  shown_ = false;
  if (events_.shown) events_.shown(false);
}

}  // namespace buzzmote::x11
