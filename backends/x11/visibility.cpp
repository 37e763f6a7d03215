/*
 * Tracks three inputs to Seen: the X screen saver's state, the display's DPMS power, and the login
 * manager's LockedHint for this session. Saver and power are read at construction and again on
 * each saver notify event that Take recognises. The lock comes through an asynchronous session
 * lookup, then a property Get, then PropertiesChanged signals. Each change compares Seen before
 * and after.
 */
#include "backends/x11/visibility.h"

#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cstdlib>
#include <memory>

namespace buzzmote::x11 {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");

// xcb replies are allocated by the library and must be released with free.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

Visibility::Visibility(xcb_connection_t* connection, xcb_window_t root,
                       std::function<void(bool)> onChange)
    : connection_(connection), root_(root), onChange_(std::move(onChange)) {
  // Without an X display only the login manager tells.
  if (!connection_) {
    // Without a connection no extension is queried, so saver and power keep their initial values
    // and only the lock can change Seen.
    WatchSessionLock();
    return;
  }
  const xcb_query_extension_reply_t* saver =
      xcb_get_extension_data(connection_, &xcb_screensaver_id);
  if (saver && saver->present) {
    // Only when the server answers this version query are saver events selected and saverEvent_
    // set; otherwise Take, which tests saverEvent_ first, turns every event away.
    ReplyPtr<xcb_screensaver_query_version_reply_t> version(
        xcb_screensaver_query_version_reply(
            connection_, xcb_screensaver_query_version(connection_, 1, 1), nullptr),
        &std::free);
    if (version) {
      saverEvent_ = saver->first_event;
      xcb_screensaver_select_input(connection_, root_, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
      ReplyPtr<xcb_screensaver_query_info_reply_t> info(
          xcb_screensaver_query_info_reply(connection_,
                                           xcb_screensaver_query_info(connection_, root_), nullptr),
          &std::free);
      saverOn_ = info && info->state == XCB_SCREENSAVER_STATE_ON;
    }
  }
  const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(connection_, &xcb_dpms_id);
  hasDpms_ = dpms && dpms->present;
  ReadDisplayPower();
  WatchSessionLock();
}

Visibility::~Visibility() = default;

bool Visibility::Take(const xcb_generic_event_t* event) {
  // The top bit of response_type marks an event sent by another client and is masked off; the
  // notify code is an offset from the extension's first event.
  if (!saverEvent_ || (event->response_type & 0x7f) != saverEvent_ + XCB_SCREENSAVER_NOTIFY)
    return false;
  const auto* notify = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event);
  const bool wasSeen = Seen();
  saverOn_ = notify->state == XCB_SCREENSAVER_STATE_ON;
  // Power is read again here and at construction only, following the saver's event.
  ReadDisplayPower();
  Tell(wasSeen);
  return true;
}

void Visibility::ReadDisplayPower() {
  if (!hasDpms_) return;
  ReplyPtr<xcb_dpms_info_reply_t> info(
      xcb_dpms_info_reply(connection_, xcb_dpms_info(connection_), nullptr), &std::free);
  // The display counts as off only when DPMS is enabled and its level is anything but on; a failed
  // query counts as on.
  displayOff_ = info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
}

// The session is the one this process runs in, as the login manager knows
// it; asked without waiting, so that a slow or missing bus costs the start
// nothing.
void Visibility::WatchSessionLock() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  const char* id = std::getenv("XDG_SESSION_ID");
  QDBusMessage call;
  // A non-empty XDG_SESSION_ID selects the session by id; otherwise it is looked up by this
  // process's pid.
  if (id && *id) {
    call = QDBusMessage::createMethodCall(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                          QStringLiteral("GetSession"));
    call << QString::fromUtf8(id);
  } else {
    call = QDBusMessage::createMethodCall(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                          QStringLiteral("GetSessionByPID"));
    call << static_cast<quint32>(getpid());
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QDBusObjectPath> reply = *w;
    // The watcher is deleted later, not at once, because it is the sender of the signal being
    // handled.
    w->deleteLater();
    if (!reply.isError()) FollowSession(reply.value().path());
  });
}

void Visibility::FollowSession(const QString& path) {
  QDBusConnection bus = QDBusConnection::systemBus();
  sessionPath_ = path;
  // Only the login manager's own name is heard on this path.
  bus.connect(kLogin, path, kProperties, QStringLiteral("PropertiesChanged"), this,
              SLOT(SessionPropertiesChanged(QString, QVariantMap, QStringList)));
  QDBusMessage get =
      QDBusMessage::createMethodCall(kLogin, path, kProperties, QStringLiteral("Get"));
  get << kSessionInterface << kLockedHint;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QDBusVariant> reply = *w;
    w->deleteLater();
    if (!reply.isError()) SetLocked(reply.value().variant().toBool());
  });
}

void Visibility::SessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                          const QStringList& invalidated) {
  (void)invalidated;
  // Other interfaces are ignored, and so is an invalidated LockedHint, which is not read again.
  if (interface != kSessionInterface) return;
  const auto it = changed.find(kLockedHint);
  if (it != changed.end()) SetLocked(it->toBool());
}

void Visibility::SetLocked(bool locked) {
  const bool wasSeen = Seen();
  locked_ = locked;
  Tell(wasSeen);
}

void Visibility::Tell(bool wasSeen) {
  // onChange_ runs only on a real change, with the new value; reports that leave Seen the same are
  // silent.
  if (Seen() != wasSeen && onChange_) onChange_(Seen());
}

}  // namespace buzzmote::x11
