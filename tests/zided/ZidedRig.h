/*
 * Puts a live server and a hand-driven client in one process, so a test can act on both ends of
 * the link. ZidedRig sets up the services, starts the server and returns from its constructor
 * after waiting for it to listen; the signals it hears end up in two string lists. Tablet then
 * connects to the rig's port, keeps the welcome and uses its nonce to answer with a proof of the
 * key. A rig must therefore exist before its tablets, and a key must be stored before a tablet can
 * authenticate with it.
 */
#pragma once
// The control-room server on 127.0.0.1 with real sockets, virtual time for its timers, memory
// settings and keys and the fake discovery; a raw tablet that speaks this link's frames.
#include "devicelink/Discovery.h"
#include "devicelink/Messages.h"
#include "devicelink/Pairing.h"
#include "devicelink/SecretStore.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"
#include "zided/ZidedServer.h"

#include "devicelink/RawPeer.h"
#include "remote/Wait.h"

#include <QStringList>

#include <memory>

namespace zevor::test {

using zided::ZidedProtocol;
using Kind = zided::ZidedProtocol::Kind;

inline QByteArray zframe(Kind kind, const QByteArray& payload) { return ZidedProtocol::frame(kind, payload); }
inline QByteArray helloFrame(const QString& device = QStringLiteral("iPad di regia")) {
    return zframe(Kind::hello, zided::ZidedHello{device, QStringLiteral("iPad13,8"), 1}.encoded());
}
inline QByteArray pairFrame(const QString& id, const QString& pin) {
    return zframe(Kind::pair, devicelink::ScanPair{id, pin}.encoded());
}

struct ZidedRig {
    explicit ZidedRig(bool windowOpen = true, ShowController* controller = nullptr) : keys(store, runner, "zided") {
        zided::ZidedServer::Options options;
        options.serviceName = QStringLiteral("KIVO Zevor su prova");
        options.address = QHostAddress::LocalHost;
        zided::ZidedServer::Services services{&settings, &time, &keys, &discovery, controller};
        settings.setValue(zided::ZidedServer::kEnabledSetting, true);
        server = std::make_unique<zided::ZidedServer>(options, services);
        // Connected before start(), so events of the first connection are recorded too. An entry
        // of `closed` is the address, a space and the reason.
        QObject::connect(server.get(), &zided::ZidedServer::connectionClosed,
                         [this](const QString& address, const QString& why) { closed << address + " " + why; });
        QObject::connect(server.get(), &zided::ZidedServer::linked, [this](const QString& id) { linked << id; });
        server->setPairingWindowOpen(windowOpen);
        server->start();
        waitUntil([this] { return server->listening(); });
    }

    quint16 port() const { return server->port(); }

    // A device with a stored key, as if paired in an earlier run.
    QByteArray keyFor(const QString& deviceID) {
        // The bytes depend on the ID alone, so a second call for the same device gives the same
        // key: devices_test stores one for "z1" and later calls again to authenticate. The hash
        // byte is there to tell apart IDs of equal length.
        QByteArray key(32, char(deviceID.size()));
        key[0] = char(qHash(deviceID));
        // Goes straight to the store, under the service name `keys` was built with, and not
        // through the key ring; devices_test calls keys.load() after writing.
        store.write("zided", deviceID, QString::fromLatin1(key.toBase64()));
        return key;
    }

    // Declaration order matters: `keys` is built from `store` and `runner`, and `server` holds
    // pointers to the services above it, so it must be destroyed before them.
    MemorySettings settings;
    VirtualTime time;
    devicelink::MemorySecretStore store;
    InlineRunner runner;
    devicelink::KeyRing keys;
    devicelink::FakeDiscovery discovery;
    std::unique_ptr<zided::ZidedServer> server;
    QStringList closed, linked;
};

// A tablet over a raw socket: the welcome read at once.
struct Tablet {
    Tablet(ZidedRig& rig, const char* from = "127.0.0.1") : peer(rig.port(), from) {
        if (auto f = peer.frame(); f && f->kind == ZidedProtocol::raw(Kind::welcome))
            welcome = devicelink::ScanWelcome::decode(f->payload);
    }

    // The next frame of `kind`, skipping others.
    std::optional<devicelink::RawFrame> next(Kind kind) {
        // Skipped frames are consumed, so a test that needs them must ask for them first.
        while (auto f = peer.frame())
            if (f->kind == ZidedProtocol::raw(kind)) return f;
        return std::nullopt;
    }
    std::optional<devicelink::ScanAuthResult> result() {
        auto f = next(Kind::authResult);
        return f ? devicelink::ScanAuthResult::decode(f->payload) : std::nullopt;
    }
    std::optional<QString> resultMessage() {
        auto r = result();
        return r ? r->message : std::nullopt;
    }

    // Sends an auth with `key`; true when accepted and the computer proved itself.
    bool authenticate(const QString& deviceID, const QByteArray& key, const QByteArray& extra = {}) {
        using devicelink::ScanPairing::proof;
        const QString nonce = QStringLiteral("tablet-nonce");
        // Needs a decoded welcome, since it is dereferenced here. `extra` travels in the same send
        // as the auth, which lets a test place bytes directly behind it.
        peer.send(zframe(Kind::auth, devicelink::ScanAuth{deviceID, proof(key, devicelink::scanClientLabel(),
                                                                           welcome->nonce.value_or(QString())),
                                                          nonce}
                                         .encoded()) +
                  extra);
        auto r = result();
        // The proof is recomputed over this tablet's own nonce with the server label, so echoing
        // the tablet's proof back would not pass.
        return r && r->ok && r->proof && *r->proof == proof(key, devicelink::scanServerLabel(), nonce);
    }

    RawPeer peer;
    std::optional<devicelink::ScanWelcome> welcome;
};

}  // namespace zevor::test
