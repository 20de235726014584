#pragma once
// One running application per user: a second launch hands its file arguments
// to the first and quits. Socket and lock live in a private folder
// ($XDG_RUNTIME_DIR/kivo-zevor, else /tmp/kivo-zevor-<uid>) that must be a
// real folder of this user that nobody else may enter. The lock (flock) says
// whether an instance runs; files are sent only to a socket of this user
// whose peer runs as this user, so nobody else can catch them. When no
// trusted instance answers, the launch starts normally.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

class QLocalServer;
class QLocalSocket;

namespace zevor {

class Scheduler;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` overrides the private folder (tests); `scheduler` runs the
    // connection time-outs and the listening check (default: the main one).
    explicit SingleInstance(QString folder = {}, Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();
    // Makes `folder` (mode 0700) when missing. True when it is a folder, not a
    // link, owned by this user and closed to everybody else; otherwise false
    // with the reason in `why`.
    static bool ensurePrivateFolder(const QString& folder, QString* why = nullptr);

    QString folder() const { return folder_; }
    QString socketPath() const;
    QString lockPath() const;

    // Takes the single-instance lock; false when another instance holds it or
    // the folder cannot be trusted (see trouble()).
    bool acquire();
    bool holdsLock() const { return lockFd_ >= 0; }
    // Sends `files` to the running instance; true when it took them.
    bool forwardToRunning(const QStringList& files, int timeoutMs = 1000);
    // Listens for later launches (with the lock held); listens again whenever
    // the socket was lost. False when the socket cannot be made.
    bool listen();
    bool isListening() const;
    // Why the single instance could not be set up ("" when it could).
    QString trouble() const { return trouble_; }
    int openConnections() const { return int(connections_.size()); }

    // Largest message accepted from another launch.
    static constexpr qint64 kMaxMessage = 256 * 1024;
    // Connections held at once (the oldest goes first) and how long one may stay.
    static constexpr int kMaxConnections = 8;
    static constexpr double kConnectionTimeout = 5.0;
    // How often a lost socket is looked for.
    static constexpr double kListenCheck = 1.0;

    // The server, for tests that break it.
    QLocalServer* server() const { return server_; }

signals:
    void filesReceived(const QStringList& files);

private:
    bool startServer();
    void accept();
    void drop(QLocalSocket* s);

    QString folder_;
    Scheduler& scheduler_;
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
    QString trouble_;
    std::vector<QPointer<QLocalSocket>> connections_;
    uint64_t listenTask_ = 0;
};

// The uid of the process at the other end of a connected local socket; -1
// when it cannot be read.
long peerUid(qintptr socketDescriptor);

}  // namespace zevor
