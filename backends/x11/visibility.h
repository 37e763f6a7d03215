// Whether anyone can see the desktop, from what the desktop tells; nothing
// is polled:
// - the X server's screen saver (MIT-SCREEN-SAVER notify events). The server
//   also turns the saver on when DPMS switches the display off;
// - DPMS itself, read at the start and whenever the saver changes, for a
//   display switched off while the saver was not (this libxcb has no DPMS
//   events, so a switch without a saver change is seen at the next one);
// - the session's lock, as the login manager's LockedHint on the session's
//   object says over the system bus, from the login manager only.
// A source that is not there (no extension, no bus, no login manager)
// counts as seen.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace buzzmote::x11 {

class Visibility : public QObject {
  Q_OBJECT

 public:
  // `onChange` hears every change of Seen(); it is never called from inside
  // the constructor. Without an X connection (null) only the lock counts.
  Visibility(xcb_connection_t* connection, xcb_window_t root, std::function<void(bool)> onChange);
  ~Visibility() override;

  bool Seen() const { return !saverOn_ && !displayOff_ && !locked_; }
  // For the native event filter: true when the event was the saver's.
  bool Take(const xcb_generic_event_t* event);

 private Q_SLOTS:
  void SessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                const QStringList& invalidated);

 private:
  void ReadDisplayPower();
  void WatchSessionLock();
  void FollowSession(const QString& path);
  void SetLocked(bool locked);
  void Tell(bool wasSeen);

  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::function<void(bool)> onChange_;
  std::uint8_t saverEvent_ = 0;  // the extension's event number; 0: no extension
  bool hasDpms_ = false;
  bool saverOn_ = false;
  bool displayOff_ = false;
  bool locked_ = false;
  QString sessionPath_;
};

}  // namespace buzzmote::x11
