// The settings window's own kinds of control: what the toolkit's stock
// widgets draw or do otherwise than the program's window has always looked
// and behaved.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <utility>

namespace buzzmote::x11 {

// The toolkit would tick a check box by itself; here the program decides.
class CheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
};

// The link's box is as tall as its text: the baseline goes up where needed so
// that the underline stays inside the box and shows.
// It is a tab stop, reached from the keyboard only, and shows the focus with
// the style's focus rectangle.
class LinkLabel : public QLabel {
 public:
  LinkLabel(const QString& text, QWidget* parent, std::function<void()> follow)
      : QLabel(text, parent), follow_(std::move(follow)) {
    setFocusPolicy(Qt::TabFocus);
  }
  void Follow() const { follow_(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const int underlineBottom = metrics.underlinePos() + metrics.lineWidth();
    const int baseline = std::min(metrics.ascent(), height() - underlineBottom);
    painter.drawText(QPoint(0, baseline), text());
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.backgroundColor = palette().color(QPalette::Window);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }

 private:
  std::function<void()> follow_;
};

// A screen reader reads the link as a link, by its text, and can follow it;
// as a plain label it would pass for text.
class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      static_cast<LinkLabel*>(widget())->Follow();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }
};

// The caption sits on the frame's top line, which runs through the middle of
// the text; the caption's own blanks keep the line off the letters.
class GroupFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int line = metrics.height() / 2;
    // An etched frame: a shadow line with a light one beside it.
    const QRect frame(0, line, width() - 2, height() - line - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    const QRect caption(8, 0, metrics.horizontalAdvance(title()), metrics.height());
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
  }
};

// A number field with its two arrows at the right edge, inside the frame.
class SpinField : public QLineEdit {
 public:
  explicit SpinField(QWidget* parent) : QLineEdit(parent) {
    for (QToolButton*& arrow : arrows_) {
      arrow = new QToolButton(this);
      arrow->setFocusPolicy(Qt::NoFocus);
      arrow->setAutoRepeat(true);
      arrow->setAutoRepeatDelay(400);
      arrow->setAutoRepeatInterval(100);
      arrow->setCursor(Qt::ArrowCursor);
    }
    arrows_[0]->setArrowType(Qt::UpArrow);
    arrows_[1]->setArrowType(Qt::DownArrow);
  }
  QToolButton* Up() const { return arrows_[0]; }
  QToolButton* Down() const { return arrows_[1]; }
  // Where a menu asked for from the keyboard opens: at the text cursor.
  QPoint MenuPoint() const { return cursorRect().center(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLineEdit::resizeEvent(event);
    const int w = 15, h = height() / 2;
    arrows_[0]->setGeometry(width() - w - 1, 1, w, h - 1);
    arrows_[1]->setGeometry(width() - w - 1, h, w, height() - h - 1);
    setTextMargins(0, 0, w, 0);
  }

 private:
  QToolButton* arrows_[2] = {};
};

// A picture painted from whichever of its images suits the screen it is on:
// at a device pixel ratio of 2 the one drawn at twice the size.
class PictureLabel : public QLabel {
 public:
  PictureLabel(QIcon picture, QWidget* parent) : QLabel(parent), picture_(std::move(picture)) {}
  const QIcon& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    picture_.paint(&painter, rect(), Qt::AlignLeft | Qt::AlignTop);
  }

 private:
  QIcon picture_;
};

}  // namespace buzzmote::x11
