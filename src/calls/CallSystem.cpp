/*
 * Wires the call server to the hub thread, the slot decoders and the identity. Pictures pass from
 * a slot's decoder thread to the server's thread by queued calls, while key-frame requests go from
 * the decoder to the hub as text. The result of opening the listener comes back to the
 * application's thread by a queued call as well. Teardown must end the service before the server
 * it feeds.
 */
#include "calls/CallSystem.h"

#include "calls/CallCertificate.h"
#include "calls/CallKeys.h"
#include "calls/CallService.h"
#include "calls/DecodingSlotMedia.h"

#include <QCoreApplication>
#include <QPointer>

namespace zevor::calls {

class CallSystem::Listening final : public CallListening {
public:
    Listening(CallService& service, QHostAddress bind) : service_(service), bind_(std::move(bind)) {}
    void open(quint16 port, const CallIdentity& identity, std::function<void(std::optional<QString>)> done) override {
        service_.open(bind_, port, identity, [done = std::move(done)](const QString& reason) {
            // done is reached on the hub thread; the queued call moves it to the application
            // object's thread. An empty reason becomes nullopt there.
            QMetaObject::invokeMethod(qApp, [done, reason] {
                if (reason.isEmpty()) done(std::nullopt);
                else done(reason);
            }, Qt::QueuedConnection);
        });
    }
    void close() override { service_.stopListening(); }

private:
    CallService& service_;
    QHostAddress bind_;
};

CallSystem::CallSystem(Options o) {
    certificate_ = std::make_unique<CallCertificate>(
        o.supportFolder, CallCertificate::Options{QStringLiteral("/usr/bin/openssl"), [] { return localIPv4Addresses(); }});
    MediaClock* clock = o.clock;
    // The server exists before any slot's media is made: media come with the first guest.
    auto server = std::make_shared<CallServer*>(nullptr);
    service_ = std::make_unique<CallService>(*clock, [this, clock, server](int slot) {
        DecodingSlotMedia::Outlets outlets;
        outlets.frame = [server](int slot, QImage picture) {
            CallServer* s = *server;
            if (!s) return;
            QMetaObject::invokeMethod(s, [s, slot, picture = std::move(picture)]() mutable { s->deliver(slot, std::move(picture)); },
                                      Qt::QueuedConnection);
        };
        outlets.keyRequest = [this](int slot) { service_->hub().sendText(QByteArrayLiteral(R"({"type":"key"})"), slot); };
        return std::make_shared<DecodingSlotMedia>(slot, *clock, outlets);
    });
    listening_ = std::make_unique<Listening>(*service_, o.bind);
    CallServer::Services s;
    s.settings = o.settings;
    s.scheduler = o.scheduler;
    s.wall = o.wall;
    s.hub = &service_->hub();
    s.listening = listening_.get();
    CallCertificate* certificate = certificate_.get();
    s.identity = [certificate] { return certificate->identity(); };
    s.identityRunner = o.identityRunner;
    s.addresses = o.addresses ? o.addresses : [] { return localIPv4Addresses(); };
    server_ = std::make_unique<CallServer>(std::move(s));
    *server = server_.get();
}

CallSystem::~CallSystem() {
    // The hub thread goes first: no picture or event reaches a server that is gone.
    server_->releaseHub();
    // Waits for the hub thread to end. Pictures already queued to the server are discarded when it
    // is deleted below, since Qt drops the posted calls of a destroyed receiver.
    service_.reset();
    server_.reset();
}

CallHub& CallSystem::hub() { return service_->hub(); }

std::shared_ptr<DecodingSlotMedia> CallSystem::media(int slot) {
    // The cast holds because the factory above makes no other kind of media.
    return std::static_pointer_cast<DecodingSlotMedia>(service_->hub().media(slot));
}

}  // namespace zevor::calls
