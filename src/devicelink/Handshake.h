#pragma once
// The handshake every device-link service runs on the main thread: admission (caps per service
// and per address, a first-frame timeout and a deadline), the welcome with a fresh nonce,
// challenge-response authentication, PIN pairing and the promotion call. A service describes
// itself with a ServiceDescription; the connections are HandshakePeers.

#include "devicelink/Messages.h"
#include "platform/Time.h"

#include <QByteArray>
#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zevor {
class SettingsStore;
}

namespace zevor::devicelink {

class KeyRing;

struct ServiceDescription {
    QString keyService;  // the key store's name of the service
    QString name;        // the welcome's name
    int version = 0;
    uint8_t welcomeKind = 0, pairedKind = 0, authResultKind = 0;
    QByteArray clientLabel, serverLabel;
    QString refusalText, wrongPinText, promptText;
    QString windowClosedText, tooManyPinsText;
    QString fallbackName;
    int maxPending = 4;
    int maxPendingPerAddress = 2;
    double firstFrameSeconds = 10;
    double deadlineSeconds = 120;
    int maxWrongPins = 5;
    // Whether the window that shows the PIN is open; PINs are drawn only then.
    std::function<bool()> pairingWindowOpen;
    // A valid auth of `deviceID` may still be refused (too many links): the refusal's text.
    std::function<std::optional<QString>(const QString& deviceID)> refuseLink;
    // The proofs cover the connection's binding; a connection without one cannot authenticate.
    bool bindProofs = false;
    // The answer to the last wrong PIN allowed, and a refusal by refuseLink, also close the
    // connection (otherwise it stays pending until its deadline).
    bool closeAfterLockout = false;
    bool closeRefusedLink = false;
};

// The scan service's values; `name` is the service name shown on the tablet.
ServiceDescription scanServiceDescription(const QString& name);
// The label words of the scan and control-room tablet services.
QByteArray scanClientLabel();
QByteArray scanServerLabel();

namespace handshakeTexts {
inline const QString randomFailed = QStringLiteral("Generatore casuale non disponibile: abbinamento impossibile.");
inline const QString storeFailed = QStringLiteral("Non riesco a salvare l'abbinamento su questo computer.");
// Why the handshake closed a connection (for the log and the probe).
inline const QString closedBusy = QStringLiteral("troppe connessioni in attesa");
inline const QString closedSilent = QStringLiteral("nessun messaggio valido in tempo");
inline const QString closedDeadline = QStringLiteral("non autenticato in tempo");
inline const QString closedPins = QStringLiteral("troppi PIN sbagliati");
inline const QString closedRefused = QStringLiteral("collegamento rifiutato");
inline const QString closedRandom = QStringLiteral("generatore casuale non disponibile");
inline const QString closedStopped = QStringLiteral("servizio spento");
}  // namespace handshakeTexts

// The main-thread side of one connection in the handshake.
class HandshakePeer {
public:
    virtual ~HandshakePeer() = default;
    // One frame, fire and forget.
    virtual void send(const QByteArray& frame) = 0;
    // Marks the connection closed (it reports nothing more) and cancels it.
    virtual void close() = 0;
    // The same, by the handshake, for a reason the operator may read.
    virtual void closeFor(const QString& reason) {
        (void)reason;
        close();
    }
    virtual QString address() const = 0;
    // What the proofs of this connection bind to (a TLS exporter value), or none.
    virtual std::optional<QString> binding() const { return std::nullopt; }
};

using PeerId = uint64_t;

class HandshakeEngine {
public:
    struct Promoted {
        PeerId id = 0;
        std::shared_ptr<HandshakePeer> peer;
        std::optional<QString> helloName;
        std::any hello;  // the service's own hello record, as given to hello()
        QString deviceID;
    };

    HandshakeEngine(ServiceDescription service, SettingsStore& settings, Scheduler& scheduler, KeyRing& keys);
    ~HandshakeEngine();

    // Called with the authenticated connection, already out of the pending table; it must
    // authenticate the connection.
    std::function<void(Promoted&&)> promote;
    // A device paired (its key is stored); the connection stays pending until it authenticates.
    std::function<void(PeerId, const QString& deviceID, const std::optional<QString>& helloName)> paired;
    // Handshake state changed (PIN, device, pending count).
    std::function<void()> changed;
    // A problem for the operator (Italian sentence).
    std::function<void(const QString&)> problem;
    // A line for the application log; never a PIN or a key.
    std::function<void(const QString&)> log;

    // Admits the connection and sends the welcome, or closes it (caps, no random source).
    std::optional<PeerId> accept(std::shared_ptr<HandshakePeer> peer);
    void hello(PeerId id, const QString& deviceName, std::any record = {});
    // A hello that did not decode: the connection keeps no hello (and has not spoken yet).
    void clearHello(PeerId id);
    void auth(PeerId id, const ScanAuth& auth);
    void pair(PeerId id, const ScanPair& pair);
    void closed(PeerId id);

    // Reads the window predicate again: a closed window withdraws the PIN and lifts a suspension.
    void pairingWindowChanged();
    // Closes every pending connection and hides the PIN.
    void stop();

    const std::optional<QString>& pairingPIN() const { return pin_; }
    const std::optional<QString>& pairingDevice() const { return device_; }
    const std::optional<QString>& pairingAddress() const { return address_; }
    int pinAttempts() const { return attempts_; }
    bool pairingSuspended() const { return suspended_; }
    size_t pendingCount() const { return pending_.size(); }
    bool isPending(PeerId id) const { return pending_.count(id) != 0; }
    QString serverID();
    const ServiceDescription& service() const { return service_; }

private:
    struct Pending {
        std::shared_ptr<HandshakePeer> peer;
        QString nonce;
        QString address;
        std::optional<QString> helloName;
        std::any hello;
        bool spoken = false;  // a valid handshake frame came
        bool storing = false;  // a new key is being stored
        Scheduler::TaskId firstFrame = 0, deadline = 0;
    };

    Pending* entry(PeerId id);
    void heard(Pending& p);
    void remove(PeerId id, bool closePeer, const QString& reason = {});
    void afterRemoval();
    void reply(Pending& p, const ScanAuthResult& result);
    // Asks for a PIN on behalf of `p`: false when the connection had to close.
    bool showPIN(PeerId id, Pending& p);
    void askerIs(const Pending& p);
    // The answer when no PIN may be drawn now, or none.
    std::optional<QString> noPINText() const;
    bool windowOpen() const;
    void randomFailed(PeerId id);
    void closePeer(HandshakePeer& peer, const QString& reason);
    void checkAuth(PeerId id, const ScanAuth& auth);
    void notify();

    ServiceDescription service_;
    SettingsStore& settings_;
    Scheduler& scheduler_;
    KeyRing& keys_;
    std::optional<QString> serverID_;
    std::map<PeerId, Pending> pending_;
    PeerId nextID_ = 1;
    std::optional<QString> pin_, device_, address_;
    int attempts_ = 0;
    bool suspended_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::devicelink
