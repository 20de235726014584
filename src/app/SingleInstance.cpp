/*
 * Keeps one process per user by holding a file lock, and passes file names between launches as a
 * JSON array over a local socket. The launch that gets the lock in acquire() can listen; another
 * one uses forwardToRunning(), which writes the list and disconnects. That disconnect marks the
 * end of the message: accept() gathers bytes per connection and emits filesReceived only after it.
 * Both ends compare the peer's uid with their own. The scheduler ends connections that stay too
 * long and restarts a server that stopped listening.
 */
#include "app/SingleInstance.h"

#include "shell/Texts.h"
#include "platform/AppPaths.h"
#include "platform/SystemErrors.h"
#include "platform/Time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevor {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A folder of this user that nobody else may enter, seen without following links.
bool isPrivate(const struct stat& st) {
    // 0077 covers group and others: mode 0700 passes, 0750 does not.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

// The kernel recorded these credentials at connect or listen; they are not something the peer
// sends. A short answer counts as a failure.
long peerUid(qintptr fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
    return long(cred.uid);
}

SingleInstance::SingleInstance(QString folder, Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)),
      scheduler_(scheduler ? *scheduler : mainScheduler()) {}

SingleInstance::~SingleInstance() {
    // The task captures a bare this, so it must not outlive the object. The connection time-outs
    // hold guarded pointers and need no cancelling.
    if (listenTask_) scheduler_.cancel(listenTask_);
    for (auto& s : connections_)
        if (s) s->abort();
    // Closed while the lock is still held: the next holder makes its socket at the same path, and
    // closing later could remove that one.
    if (server_) server_->close();
    if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

QString SingleInstance::defaultFolder() {
    const QString runtime = systemAppPaths().runtimeFolder();
    struct stat st {};
    // A runtime folder that is unset, a link or open to others is passed over for one in /tmp,
    // with the uid in its name so that users do not collide.
    if (!runtime.isEmpty() && lstat(native(runtime).constData(), &st) == 0 && isPrivate(st))
        return QDir(runtime).filePath(QStringLiteral("kivo-zevor"));
    return QStringLiteral("/tmp/kivo-zevor-%1").arg(uint(getuid()));
}

bool SingleInstance::ensurePrivateFolder(const QString& folder, QString* why) {
    const QByteArray path = native(folder);
    // An existing folder is no failure; the checks below judge it like a new one.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = texts::folderNotCreated.arg(folder, systemErrorText(errno));
        return false;
    }
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) {
        if (why) *why = texts::folderNotReadable.arg(folder, systemErrorText(errno));
        return false;
    }
    // In /tmp another user may have taken the name first. lstat shows a link as itself, so a link
    // to a folder fails here too.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        if (why) *why = texts::folderNotOurs.arg(folder);
        return false;
    }
    // Our own folder left open to others: close it; what others may have put
    // in it is checked again when it is used.
    if ((st.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0) {
        if (why) *why = texts::folderOpenToOthers.arg(folder);
        return false;
    }
    return true;
}

QString SingleInstance::socketPath() const { return QDir(folder_).filePath(QStringLiteral("kivo-zevor.sock")); }
QString SingleInstance::lockPath() const { return QDir(folder_).filePath(QStringLiteral("kivo-zevor.lock")); }

bool SingleInstance::acquire() {
    // A second open() of the file would count as a separate flock holder and be refused by our own
    // lock.
    if (lockFd_ >= 0) return true;
    if (!ensurePrivateFolder(folder_, &trouble_)) return false;
    // Without O_CLOEXEC a program started from here would inherit the descriptor and could keep
    // the lock after this process ends.
    const int fd = open(native(lockPath()).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        trouble_ = texts::lockNotOpened.arg(lockPath(), systemErrorText(errno));
        return false;
    }
    // Does not wait, and leaves trouble_ alone. The kernel drops the lock when its holder dies, so
    // a leftover lock file blocks nobody.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;  // another instance runs
    }
    lockFd_ = fd;
    return true;
}

bool SingleInstance::forwardToRunning(const QStringList& files, int timeoutMs) {
    // Only to a socket of this user, in a folder nobody else may enter.
    struct stat st {};
    if (lstat(native(folder_).constData(), &st) != 0 || !isPrivate(st)) return false;
    if (lstat(native(socketPath()).constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    if (peerUid(socket.socketDescriptor()) != long(getuid())) {
        socket.abort();
        return false;
    }
    QJsonArray arr;
    // The running instance may have another working folder, and it skips relative paths: "a.mov"
    // given in /media/x travels as "/media/x/a.mov". No files gives "[]", which still counts as a
    // message.
    for (const QString& f : files) arr.append(QFileInfo(f).absoluteFilePath());
    socket.write(QJsonDocument(arr).toJson(QJsonDocument::Compact));
    socket.flush();
    // waitForBytesWritten() returns false when flush() has already sent everything, so an empty
    // write queue counts as success too.
    const bool ok = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return ok;
}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

bool SingleInstance::startServer() {
    // With the lock held a socket left here is a crashed instance's.
    QLocalServer::removeServer(socketPath());
    // Applies to the next listen(), so it has to come first.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    return server_->listen(socketPath());
}

bool SingleInstance::listen() {
    if (isListening()) return true;
    if (!acquire()) return false;
    if (!server_) {
        server_ = new QLocalServer(this);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    // The check below is armed even when this attempt fails, so a false result can still turn into
    // a listening server later.
    const bool ok = startServer();
    // The server closes its socket when accepting fails (no descriptors
    // left): a later launch must still find this instance.
    if (!listenTask_)
        listenTask_ = scheduler_.every(kListenCheck, [this] {
            if (server_ && !server_->isListening()) startServer();
        });
    return ok;
}

void SingleInstance::drop(QLocalSocket* s) {
    std::erase_if(connections_, [s](const QPointer<QLocalSocket>& p) { return !p || p == s; });
    // Nothing of a dropped connection is taken as a message.
    QObject::disconnect(s, nullptr, this, nullptr);
    s->abort();
    // Deferred, because drop() can run inside this socket's own readyRead handler.
    s->deleteLater();
}

void SingleInstance::accept() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        if (peerUid(s->socketDescriptor()) != long(getuid())) {
            drop(s);
            continue;
        }
        // Deleted sockets leave null entries; cleared first, they do not cost a live connection
        // its place.
        std::erase_if(connections_, [](const QPointer<QLocalSocket>& p) { return !p; });
        // Idle connections cannot crowd out a real launch: the oldest goes.
        while (int(connections_.size()) >= kMaxConnections) {
            QPointer<QLocalSocket> oldest = connections_.front();
            connections_.erase(connections_.begin());
            if (oldest) drop(oldest);
        }
        connections_.push_back(s);
        // Shared by the two handlers below and freed with them.
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guard(s);
        QPointer<SingleInstance> self(this);
        // Counts from acceptance, not from the last byte, so a slow sender is cut off as well. If
        // the socket has gone by then, guard is null and nothing happens.
        scheduler_.after(kConnectionTimeout, [self, guard] {
            if (self && guard) self->drop(guard);
        });
        connect(s, &QLocalSocket::readyRead, this, [this, s, buffer] {
            buffer->append(s->readAll());
            // Checked after each read; a message of exactly 262144 bytes still passes.
            if (buffer->size() > kMaxMessage) {
                buffer->clear();
                drop(s);
            }
        });
        connect(s, &QLocalSocket::disconnected, this, [this, s, buffer] {
            // Takes the bytes that no readyRead has delivered yet; they may pass the limit, so the
            // size is tested again below.
            buffer->append(s->readAll());
            std::erase_if(connections_, [s](const QPointer<QLocalSocket>& p) { return !p || p == s; });
            s->deleteLater();
            if (buffer->isEmpty() || buffer->size() > kMaxMessage) return;
            QJsonParseError err;
            const QJsonDocument doc = QJsonDocument::fromJson(*buffer, &err);
            if (err.error != QJsonParseError::NoError || !doc.isArray()) return;
            QStringList files;
            // Unsuitable entries are skipped and the rest kept: ["/a", 3, "b"] gives just "/a".
            for (const auto& v : doc.array())
                if (v.isString() && QFileInfo(v.toString()).isAbsolute()) files << v.toString();
            emit filesReceived(files);  // empty: just bring the window forward
        });
    }
}

}  // namespace zevor
