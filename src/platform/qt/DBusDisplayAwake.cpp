/*
 * Asks the session's screen saver service to keep the display on, once per object. hold() sends
 * the request and returns; the reply arrives later through the event loop and either stores the
 * cookie or reports the failure.
 */
#include "platform/qt/DBusDisplayAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zevor {

DBusDisplayAwake::~DBusDisplayAwake() = default;

void DBusDisplayAwake::hold(const QString& reason, std::function<void(const QString&)> failed) {
    if (asked_) return;
    // Set before the bus is checked, so a failed attempt also counts and later calls do nothing.
    asked_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // This failure is reported before hold() returns, the ones below only after it.
        if (failed) failed(QStringLiteral("Nessun bus di sessione: lo schermo potrebbe spegnersi durante lo show."));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("KIVO Zevor")
                                                                      : QCoreApplication::applicationName();
    call << app << reason;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The lambda holds its own share of the cookie and not this object, so a late reply still has
    // somewhere to write. For the same reason `failed` may run after the object is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [cookie = cookie_, failed](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<uint32_t> reply = *w;
                         if (reply.isError()) {
                             if (failed)
                                 failed(QStringLiteral("Impossibile tenere acceso lo schermo: ") +
                                        reply.error().message());
                         } else {
                             *cookie = reply.value();
                         }
                         w->deleteLater();
                     });
}

}  // namespace zevor
