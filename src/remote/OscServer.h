#pragma once
// The OSC listener: one UDP port on every local address, read on its own
// thread ("vostrane.osc"); every parsed message reaches the main thread in
// arrival order, with the sender's host.

#include "remote/OscParser.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace zevor {

class OSCServer : public QObject {
    Q_OBJECT
public:
    explicit OSCServer(QObject* parent = nullptr);
    ~OSCServer() override;

    // (Re)starts on `port`; the outcome arrives through stateChanged only.
    void start(uint16_t port);
    // Stops listening; reports "Spento".
    void stop();

    bool listening() const { return listening_; }
    const QString& stateText() const { return stateText_; }

    // The numeric IPv4 addresses of the interfaces that are up, loopback left out.
    static QStringList localIPv4Addresses();

signals:
    void messageReceived(const zevor::OSCMessage& message, const QString& host);
    void stateChanged(bool listening, const QString& text);

private:
    void report(bool listening, const QString& text);
    void deliver(uint64_t generation, std::vector<OSCMessage> messages, const QString& host);

    struct Reader;
    std::unique_ptr<Reader> reader_;
    uint64_t generation_ = 0;
    bool listening_ = false;
    QString stateText_ = QStringLiteral("Spento");
};

}  // namespace zevor
