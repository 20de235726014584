#pragma once
// The control-room tablet server: one instance, main thread. It publishes the computer as
// "_dorbel-zided._tcp", admits the tablets' connections on the device-link I/O thread
// "dorbel.zided", runs the shared handshake (PIN only while «iPad di zided» is open), keeps one
// link per paired tablet and pushes each its state every 0.2 s when it changed. Each paired tablet
// has a role (waiting, one board cue's console, the show commands) kept in "zidedRoles"; its
// commands end in the controller's public command methods, the path of every operator command.

#include "devicelink/Discovery.h"
#include "devicelink/Handshake.h"
#include "devicelink/LinkTransport.h"
#include "platform/Time.h"
#include "zided/ZidedMessages.h"
#include "zided/ZidedProtocol.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zevor {
struct Cue;
class SettingsStore;
class ShowController;
}  // namespace zevor

namespace zevor::devicelink {
class KeyRing;
}

namespace zevor::zided {

class ZidedServer final : public QObject {
    Q_OBJECT
public:
    static constexpr double kStateInterval = 0.2;
    static constexpr double kRetrySeconds = 4;
    static constexpr int kMaxLinks = 8;
    static constexpr qint64 kMaxUnsent = 4 * 1024 * 1024;
    static inline const QString kEnabledSetting = QStringLiteral("zidedEnabled");
    static inline const QString kNamesSetting = QStringLiteral("zidedDeviceNames");
    static inline const QString kKeyService = QStringLiteral("zided");
    static inline const QString kRolesSetting = QStringLiteral("zidedRoles");
    // Where an entry that could not be read is kept before the first write replaces it.
    static inline const QString kUnreadableRolesSetting = QStringLiteral("zidedRoles.illeggibile");
    static constexpr int kMaxOfferText = 200;

    struct Options {
        // The scan server's name ("KIVO Zevor su " and the host name): one name on the network.
        QString serviceName;
        QHostAddress address = QHostAddress::Any;
        quint16 port = 0;
    };
    struct Services {
        SettingsStore* settings = nullptr;
        Scheduler* scheduler = nullptr;
        devicelink::KeyRing* keys = nullptr;  // the service "zided"
        devicelink::Discovery* discovery = nullptr;
        ShowController* controller = nullptr;  // none in tests of the link alone
    };

    // One paired tablet as the pane lists it.
    struct Device {
        QString id;
        QString name;
        bool connected = false;
        ZidedRole role;
        bool operator==(const Device&) const = default;
    };

    struct Link {
        std::shared_ptr<devicelink::LinkConnection> connection;
        std::optional<ZidedState> lastSent;
    };

    ZidedServer(Options options, Services services, QObject* parent = nullptr);
    ~ZidedServer() override;

    // Once at launch; later calls do nothing.
    void start();
    // The listener in line with `enabled` (nothing before start()).
    void update();
    void setEnabled(bool on);
    // The window «iPad di zided» shown or not: PINs only while it is.
    void setPairingWindowOpen(bool open);
    // Forgets a paired tablet: its link, key and name.
    void forget(const QString& deviceID);

    // The paired tablets (those with a key): connected first, then by name (case-sensitive).
    std::vector<Device> devices() const;
    // As stored: read again whenever "zidedRoles" holds other than what was last read or written.
    const std::map<QString, ZidedRole>& roles() const;
    // Stores the whole map in "zidedRoles"; revision+1.
    void setRoles(std::map<QString, ZidedRole> roles);
    // The pane's choice: stored, then every tablet gets its state at once.
    void setRole(const QString& deviceID, const ZidedRole& role);
    // Waiting for a device without one.
    ZidedRole role(const QString& deviceID) const;
    ZidedState makeState(const ZidedRole& role) const;
    // The board of one cue as its tablet sees it; a function of its arguments only.
    static ZidedBoard boardState(const Cue& cue, bool onAir);
    // The first `limit` code points of `text`.
    static QString cutText(const QString& text, int limit);
    // A command of a linked tablet, as its role allows.
    void perform(const ZidedCommand& command, const QString& deviceID);
    // Sends each linked tablet its state, when it changed or always.
    void sendState(bool force);

    bool started() const { return started_; }
    bool enabled() const { return enabled_; }
    bool listening() const { return listening_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool needsLocalNetwork() const { return needsLocalNetwork_; }
    bool pairingWindowOpen() const { return pairingOpen_; }
    bool pairingSuspended() const { return engine_.pairingSuspended(); }
    const std::optional<QString>& pairingPIN() const { return engine_.pairingPIN(); }
    const std::optional<QString>& pairingDevice() const { return engine_.pairingDevice(); }
    const std::optional<QString>& pairingAddress() const { return engine_.pairingAddress(); }
    const QString& serviceName() const { return options_.serviceName; }
    quint16 port() const { return port_; }
    size_t pendingCount() const { return engine_.pendingCount(); }
    const std::map<QString, Link>& links() const { return links_; }
    QStringList linkIDs() const;
    int revision() const { return revision_; }
    std::map<QString, QString> deviceNames() const;
    QString serverID() { return engine_.serverID(); }
    devicelink::HandshakeEngine& handshake() { return engine_; }

signals:
    // Any observable field changed.
    void changed();
    void paired(const QString& deviceID);
    void linked(const QString& deviceID);
    void unlinked(const QString& deviceID);
    // A connection ended, by either side, with why.
    void connectionClosed(const QString& address, const QString& reason);

private:
    class Peer;
    devicelink::ServiceDescription description();
    void startListener();
    void publish();
    void stopListener();
    void listenFailed(const QString& text);
    void advertFailed(const QString& error);
    void scheduleRetry();
    void accepted(std::shared_ptr<devicelink::LinkConnection> connection);
    void frame(const std::shared_ptr<Peer>& peer, devicelink::PeerId id, const devicelink::RawFrame& f);
    void ended(const std::shared_ptr<Peer>& peer, devicelink::PeerId id, const std::optional<QString>& reason);
    void promote(devicelink::HandshakeEngine::Promoted&& promoted);
    void dropLink(const QString& deviceID, const QString& reason);
    void setDeviceName(const QString& deviceID, const std::optional<QString>& helloName);
    void pairingStateChanged();
    void setProblem(const std::optional<QString>& text);
    void setListening(bool on);
    void notify() { emit changed(); }
    // True when the stored roles were read again.
    bool refreshRoles() const;
    void readRoles(const std::optional<QVariant>& value) const;
    void storeRoles();
    ZidedRole storedRole(const QString& deviceID) const;
    std::set<QUuid> onAirIDs() const;
    bool onAir(const QUuid& cueID) const;
    ZidedState makeState(const ZidedRole& role, const std::set<QUuid>& onAir) const;
    const Cue* boardCue(const ZidedRole& role) const;

    Options options_;
    Services services_;
    devicelink::HandshakeEngine engine_;
    std::unique_ptr<devicelink::LinkServer> server_;
    std::unique_ptr<devicelink::DiscoveryHandle> advert_;
    bool started_ = false;
    bool enabled_ = false;
    bool listenerOpen_ = false;  // a listener asked for and not stopped or failed
    bool listening_ = false;
    bool needsLocalNetwork_ = false;
    bool pairingOpen_ = false;
    std::optional<QString> problem_;
    quint16 port_ = 0;
    uint64_t generation_ = 0;
    Scheduler::TaskId timer_ = 0, retry_ = 0;
    std::map<QString, Link> links_;
    std::map<devicelink::PeerId, std::shared_ptr<Peer>> peers_;  // pending and linked, by handshake id
    int revision_ = 0;
    mutable std::map<QString, ZidedRole> roles_;
    mutable std::optional<QVariant> rolesValue_;  // the value roles_ was read from or written as
    // The stored value when some of it could not be read, until it has been set aside.
    mutable std::optional<QVariant> unreadableRoles_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::zided
