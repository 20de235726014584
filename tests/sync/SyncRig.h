/*
 * Puts a real sync service on a loopback socket while its clock, scheduler, keys and discovery are
 * fakes owned by the rig, so a test can replace the service and keep its settings and keys. At the
 * other end, FollowerPeer records the frames it receives and sends only what the test asks for.
 * The handshake has a fixed order: wait for the welcome, say hello, pair if there is no key yet,
 * then authenticate. linkedFollower() runs all of it, and followerRig() makes a follower out of a
 * real service instead.
 */
#pragma once
// A principal on fakes (controller rig, virtual time, keys in memory) listening on 127.0.0.1 over
// TLS, and FollowerPeer, a scripted follower over SyncDialer that pairs, authenticates and pings.
#include "../control/ControllerRig.h"
#include "devicelink/Discovery.h"
#include "devicelink/Messages.h"
#include "devicelink/Pairing.h"
#include "devicelink/SecretStore.h"
#include "platform/WorkRunner.h"
#include "../remote/Wait.h"
#include "sync/SyncService.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace zevor::test {

// Members are destroyed in reverse order of declaration: the service first, then the key rings,
// then the runner and store those rings were built on.
struct SyncRig {
    explicit SyncRig(bool principal = true, bool windowOpen = true, std::function<Json()> document = {},
                     qint64 maxUnsent = sync::SyncService::kMaxUnsent, quint16 port = 0) {
        rig.withCues(3);
        backupKeys = std::make_unique<devicelink::KeyRing>(store, runner, QStringLiteral("syncBackups"));
        principalKeys = std::make_unique<devicelink::KeyRing>(store, runner, QStringLiteral("syncPrincipals"));
        if (principal) rig.settings.setValue(sync::syncSettings::role, QStringLiteral("principal"));
        // These three are set before rebuild(), which copies them into the service's dependencies,
        // and they are kept so that a later rebuild uses the same values.
        document_ = std::move(document);
        maxUnsent_ = maxUnsent;
        port_ = port;
        rebuild(QStringLiteral("Regia"));
        // Set on the service just built. rebuild() neither sets the pairing window nor starts the
        // service, so a test that restarts must do both itself if it needs them.
        service->setPairingWindowOpen(windowOpen);
        if (principal) {
            service->start();
            // A reported problem ends the wait too, so a listener that cannot open does not use up
            // the whole timeout; the constructor does not fail, and the test must look at the
            // service.
            waitUntil([this] { return service->listening() || service->problem(); });
        }
    }

    // A new service on the same fakes (a restart), named `computerName`.
    void rebuild(const QString& computerName) {
        // The old service is destroyed before the new one is made. Assigning over it would build
        // the new one first, and for a moment two services would share the keys and perhaps the
        // port.
        service.reset();
        sync::SyncService::Deps d;
        d.controller = rig.controller.get();
        d.settings = &rig.settings;
        d.clock = &rig.time;
        d.scheduler = &rig.time;
        d.backupKeys = backupKeys.get();
        d.principalKeys = principalKeys.get();
        d.log = [this](const QString& category, const QString& text) { log << category + QStringLiteral(": ") + text; };
        d.computerName = computerName;
        d.listenAddress = QHostAddress::LocalHost;
        d.document = document_;
        d.discovery = &discovery;
        d.beep = &rig.beep;
        d.files = files;
        // Read when the service asks, so a test may change the folders after a rebuild. `files` is
        // copied just above and needs a rebuild to take effect.
        d.libraryFolders = [this] { return libraryFolders; };
        d.maxUnsent = maxUnsent_;
        // With 0 the system picks a free port, so port() may differ after each restart.
        d.listenPort = port_;
        service = std::make_unique<sync::SyncService>(std::move(d));
    }

    ShowController& controller() { return *rig.controller; }
    quint16 port() const { return service->port(); }
    // Advances virtual time one principal tick.
    void tick() { rig.time.advance(sync::SyncService::kTickSeconds); }
    // Searches the lines of earlier services too, since the log is not cleared by rebuild().
    bool logged(const QString& text) const {
        for (const QString& l : log)
            if (l.contains(text)) return true;
        return false;
    }

    Rig rig;
    WorkRunner* files = nullptr;  // where the media index is built; none: at once
    QStringList libraryFolders;
    QStringList log;
    devicelink::MemorySecretStore store;
    devicelink::FakeDiscovery discovery;
    InlineRunner runner;
    std::unique_ptr<devicelink::KeyRing> backupKeys, principalKeys;
    std::unique_ptr<sync::SyncService> service;

private:
    std::function<Json()> document_;
    qint64 maxUnsent_ = 0;
    quint16 port_ = 0;
};

struct Received {
    sync::SyncKind kind;
    QByteArray payload;
};

class FollowerPeer {
public:
    explicit FollowerPeer(quint16 port, QString deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                          bool tls = true)
        : deviceID_(std::move(deviceID)), dialer_(sync::SyncDialer::Options{tls}) {
        dialer_.onFrame = [this](sync::SyncKind k, const QByteArray& p) {
            frames.push_back({k, p});
            // The frame is recorded first, so one that does not decode is still in `frames` while
            // `welcome` stays empty.
            if (k == sync::SyncKind::welcome) welcome = devicelink::ScanWelcome::decode(p);
        };
        dialer_.onClosed = [this](const QString& r) {
            closed = true;
            reason = r;
        };
        // Connects only once both callbacks are in place, so no frame or close can be missed.
        dialer_.connectTo(QHostAddress::LocalHost, port);
    }

    const QString& deviceID() const { return deviceID_; }
    sync::SyncDialer& dialer() { return dialer_; }

    // A close ends the wait early; the second test then tells a welcome from a refusal. A welcome
    // followed by a close still gives true.
    bool waitWelcome() { return waitUntil([this] { return welcome.has_value() || closed; }) && welcome.has_value(); }
    void hello(const QString& name, const std::optional<QString>& role = std::nullopt) {
        dialer_.send(sync::SyncKind::hello, sync::SyncHello{name, 1, role}.encoded());
    }
    void pair(const QString& pin) { dialer_.send(sync::SyncKind::pair, devicelink::ScanPair{deviceID_, pin}.encoded()); }
    // The proof over the welcome's nonce, bound to this TLS connection unless `binding` says otherwise.
    void auth(const QByteArray& key, std::optional<QString> binding = std::nullopt) {
        // The welcome is dereferenced below, so call this only after waitWelcome() gave true.
        // Passing a binding lets a test prove over a wrong one.
        const QString bound = binding ? *binding : dialer_.binding().value_or(QString());
        myNonce = QStringLiteral("bm9uY2Ugb2YgdGhlIGZvbGxvd2Vy");
        const QString proof = devicelink::ScanPairing::proof(key, sync::syncClientLabel(),
                                                              welcome->nonce.value_or(QString()) + QLatin1Char(':') + bound);
        dialer_.send(sync::SyncKind::auth, devicelink::ScanAuth{deviceID_, proof, myNonce}.encoded());
    }
    void ping(double t) { dialer_.send(sync::SyncKind::ping, sync::SyncPing{t}.encoded()); }

    // The first frame of `kind` after position `from`, waiting for it.
    std::optional<Received> next(sync::SyncKind kind, size_t* from = nullptr, int timeoutMs = 30000) {
        // Without `from` the search starts at the first recorded frame, so a repeated call returns
        // the same frame again.
        size_t start = from ? *from : 0;
        std::optional<Received> found;
        waitUntil(
            [&] {
                // Frames that came before the call count as well, so a fast answer is not lost.
                for (size_t i = start; i < frames.size(); ++i) {
                    if (frames[i].kind == kind) {
                        found = frames[i];
                        // A match at index 2 sets the position to 3, so the next call looks past
                        // it.
                        if (from) *from = i + 1;
                        return true;
                    }
                }
                // Nothing more can come after a close, so the wait ends and the result is empty.
                return closed;
            },
            timeoutMs);
        return found;
    }
    // Counts what has arrived so far and does not wait; wait for a later frame or a close before
    // expecting 0.
    int count(sync::SyncKind kind) const {
        int n = 0;
        for (const auto& f : frames) n += f.kind == kind;
        return n;
    }
    bool waitClosed(int timeoutMs = 30000) { return waitUntil([this] { return closed; }, timeoutMs); }

    // Pairs with the PIN the principal shows and returns the key.
    std::optional<QByteArray> pairWith(sync::SyncService& service) {
        // The empty PIN makes the principal show one. It is read straight from the service, as a
        // person would read it from the screen, and sent back in a second pair.
        pair(QString());
        if (!waitUntil([&] { return service.pairingPIN().has_value() || closed; }) || !service.pairingPIN())
            return std::nullopt;
        pair(*service.pairingPIN());
        auto p = next(sync::SyncKind::paired);
        if (!p) return std::nullopt;
        auto paired = devicelink::ScanPaired::decode(p->payload);
        if (!paired) return std::nullopt;
        // The key travels as Base64 text; auth() needs the raw bytes.
        return QByteArray::fromBase64(paired->key.toLatin1());
    }

    std::optional<devicelink::ScanWelcome> welcome;
    std::vector<Received> frames;
    bool closed = false;
    QString reason;
    QString myNonce;

private:
    QString deviceID_;
    sync::SyncDialer dialer_;
};

// A follower service of `role` on its own fakes and virtual time, started, found nothing yet.
inline std::unique_ptr<SyncRig> followerRig(sync::SyncRole role, const QString& name = QStringLiteral("Palco"),
                                            WorkRunner* files = nullptr) {
    // As it is not a principal, the constructor leaves its service unstarted. The runner and role
    // are set next, and rebuild() replaces that service with one that has them.
    auto r = std::make_unique<SyncRig>(false);
    r->files = files;
    r->rig.settings.setValue(sync::syncSettings::role, sync::roleText(role));
    r->rebuild(name);
    r->service->start();
    return r;
}

// A follower paired (when its key is not stored yet), authenticated and linked; none on failure.
inline std::unique_ptr<FollowerPeer> linkedFollower(SyncRig& r, const QString& name = QStringLiteral("Riserva"),
                                                    std::optional<QString> role = QStringLiteral("backup"),
                                                    QString device = {}) {
    auto f = device.isEmpty() ? std::make_unique<FollowerPeer>(r.port()) : std::make_unique<FollowerPeer>(r.port(), device);
    if (!f->waitWelcome()) return nullptr;
    f->hello(name, role);
    std::optional<QByteArray> key;
    // A device with a stored key skips pairing, so passing the same `device` again reconnects it
    // even when the pairing window is closed.
    if (auto stored = r.backupKeys->key(f->deviceID())) key = QByteArray::fromBase64(stored->toLatin1());
    else key = f->pairWith(*r.service);
    if (!key) return nullptr;
    const QString id = f->deviceID();
    f->auth(*key);
    // Waits for the service's own list of links, keyed by device ID, and not merely for an answer
    // frame. A close also ends the wait, so it is tested again.
    if (!waitUntil([&] { return r.service->links().count(id) || f->closed; }) || f->closed) return nullptr;
    return f;
}

}  // namespace zevor::test
