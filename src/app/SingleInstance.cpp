#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace zevor {

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? defaultName() : std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

QString SingleInstance::defaultName() {
    // The runtime folder is private to the user; /tmp is not, so there the
    // name carries the uid and the socket is made user-only.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("kivo-zevor.sock"));
    return QStringLiteral("kivo-zevor-%1").arg(uint(getuid()));
}

bool SingleInstance::forwardToRunning(const QStringList& files, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QJsonArray arr;
    for (const QString& f : files) arr.append(QFileInfo(f).absoluteFilePath());
    QByteArray data = QJsonDocument(arr).toJson(QJsonDocument::Compact);
    socket.write(data);
    socket.flush();
    bool ok = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return ok;
}

bool SingleInstance::listen() {
    if (server_) return true;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket left behind by a crashed instance: nobody answered above.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            delete server_;
            server_ = nullptr;
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QLocalSocket::readyRead, s, [s, buffer] {
                buffer->append(s->readAll());
                if (buffer->size() > kMaxMessage) {
                    buffer->clear();
                    s->abort();
                }
            });
            connect(s, &QLocalSocket::disconnected, this, [this, s, buffer] {
                buffer->append(s->readAll());
                s->deleteLater();
                if (buffer->isEmpty() || buffer->size() > kMaxMessage) return;
                QJsonParseError err;
                QJsonDocument doc = QJsonDocument::fromJson(*buffer, &err);
                if (err.error != QJsonParseError::NoError || !doc.isArray()) return;
                QStringList files;
                for (const auto& v : doc.array())
                    if (v.isString() && QFileInfo(v.toString()).isAbsolute()) files << v.toString();
                emit filesReceived(files);  // empty: just bring the window forward
            });
        }
    });
    return true;
}

}  // namespace zevor
