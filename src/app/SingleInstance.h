#pragma once
// One running application per user: a second launch hands its file arguments
// to the first through a local socket that only this user can reach, and quits.

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace zevor {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` overrides the per-user socket (tests).
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultName();

    // Sends `files` to a running instance; true when one took them.
    bool forwardToRunning(const QStringList& files, int timeoutMs = 1000);
    // Starts listening for later launches; false when the socket cannot be made.
    bool listen();

    // Largest message accepted from another launch.
    static constexpr qint64 kMaxMessage = 256 * 1024;

signals:
    void filesReceived(const QStringList& files);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace zevor
