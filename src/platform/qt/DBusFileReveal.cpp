#include "platform/qt/DBusFileReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zevor {

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
}

void DBusFileReveal::reveal(const QString& path) {
    const QUrl item = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asking whether the name has an owner is a short bus round trip; the
    // call itself is sent without waiting for the file manager.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService)) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           kService, QStringLiteral("ShowItems"));
        call << QStringList{item.toString()} << QString();
        if (bus.send(call)) {
            lastRoute_ = QStringLiteral("dbus");
            return;
        }
    }
    lastRoute_ = QStringLiteral("fallback");
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace zevor
