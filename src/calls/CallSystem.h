#pragma once
// The guest calls put together once for the application and the probe: the
// hub thread with its listener, the slots' decoders, the HTTPS identity and
// the call server over them.

#include "calls/CallServer.h"

#include <QHostAddress>

#include <memory>

namespace zevor {
class MediaClock;
}

namespace zevor::calls {

class CallCertificate;
class CallService;
class DecodingSlotMedia;

class CallSystem final {
public:
    struct Options {
        SettingsStore* settings = nullptr;
        Scheduler* scheduler = nullptr;  // the main thread's
        WallClock* wall = nullptr;
        MediaClock* clock = nullptr;
        WorkRunner* identityRunner = nullptr;  // the certificate tool runs there
        QString supportFolder;                 // the identity lives in its "Chiamate"
        QHostAddress bind = QHostAddress(QHostAddress::AnyIPv4);
        // None: this computer's addresses.
        std::function<QStringList()> addresses;
    };

    explicit CallSystem(Options options);
    // Destroy it while the application object still exists (the hub thread ends through it).
    ~CallSystem();

    CallServer& server() { return *server_; }
    CallHub& hub();
    // The slot's decoders, made on first use (the guests' voice players read them).
    std::shared_ptr<DecodingSlotMedia> media(int slot);

private:
    class Listening;
    std::unique_ptr<CallCertificate> certificate_;
    std::unique_ptr<CallService> service_;
    std::unique_ptr<Listening> listening_;
    std::unique_ptr<CallServer> server_;
};

}  // namespace zevor::calls
