#pragma once
// The sync between computers on this computer: its role, every setting of the feature, the
// principal's records of the computers paired with it (names, kinds, assigned outputs, operator
// rights, pairing keys) and the observable state the sync window shows. One instance, made by the
// application with everything it needs given to it (so two run in one test process); main thread.
// The principal's side (listener, admission, links, show push, mirroring) is SyncPrincipal.cpp.

#include "devicelink/Handshake.h"
#include "devicelink/LinkTransport.h"
#include "devicelink/Tls.h"
#include "model/Output.h"
#include "sync/SyncConnection.h"
#include "sync/SyncProtocol.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zevor {
class MediaClock;
class Scheduler;
class SettingsStore;
class ShowController;
}  // namespace zevor

namespace zevor::devicelink {
class Discovery;
class DiscoveryHandle;
class KeyRing;
}  // namespace zevor::devicelink

namespace zevor::sync {

enum class SyncRole { off, principal, backup, outputs, operatorMac };
// "off", "principal", "backup", "outputs", "operator".
QString roleText(SyncRole role);
// Any other text (case-sensitive) is off.
SyncRole roleFromText(const QString& text);
bool isFollowerRole(SyncRole role);
inline constexpr SyncRole kAllRoles[] = {SyncRole::off, SyncRole::principal, SyncRole::backup, SyncRole::outputs,
                                         SyncRole::operatorMac};

struct SyncStatus {
    enum class Case { connecting, pairing, following, silent, tookOver, failed, searching };
    Case state = Case::searching;
    QString name;     // the principal's, for every case but failed and searching
    QString message;  // pairing: the prompt or refusal; failed: the reason
    bool operator==(const SyncStatus&) const = default;
};

// One principal found on the network.
struct SyncFound {
    QString name;
    QHostAddress address;
    quint16 port = 0;
    bool operator==(const SyncFound&) const = default;
};

// One row of the principal's list of paired computers.
struct SyncBackup {
    QString id;
    QString name;
    bool connected = false;
    bool responding = false;
    std::optional<SyncReport> report;
    bool isOutputs = false;
    std::set<QUuid> assigned;
    bool isOperator = false;
    OperatorRights rights;
    bool operator==(const SyncBackup&) const = default;
};

// One authenticated follower on the principal.
struct SyncLink {
    std::shared_ptr<AcceptedSyncConnection> connection;
    devicelink::PeerId peer = 0;
    double lastSeen = 0;
    std::optional<SyncReport> report;
    bool needsShow = true;
    bool ready = false;
    QString deviceID;
    int showsSent = 0;
};

namespace syncSettings {
inline const QString role = QStringLiteral("syncRole");
inline const QString autoTakeover = QStringLiteral("syncAutoTakeover");
inline const QString takeoverSeconds = QStringLiteral("syncTakeoverSeconds");
inline const QString mediaFolder = QStringLiteral("syncMediaFolder");
inline const QString deviceID = QStringLiteral("syncDeviceID");
inline const QString lastPrincipal = QStringLiteral("syncLastPrincipal");
inline const QString backupNames = QStringLiteral("syncBackupNames");
inline const QString nodeKinds = QStringLiteral("syncNodeKinds");
inline const QString outputAssignments = QStringLiteral("syncOutputAssignments");
inline const QString operatorRights = QStringLiteral("syncOperatorRights");
inline const QString outputDisplays = QStringLiteral("syncOutputDisplays");
// Older entries whose keys move into the key store once.
inline const QString oldPairedBackups = QStringLiteral("syncPairedBackups");
inline const QString oldPairedPrincipals = QStringLiteral("syncPairedPrincipals");
}  // namespace syncSettings

namespace syncTexts {
inline const QString category = QStringLiteral("Più computer");
inline const QString fallbackName = QStringLiteral("computer");
inline const QString servicePrefix = QStringLiteral("KIVO Zevor su ");
inline const QString cannotOpen = QStringLiteral("Non riesco ad aprire la rete per i computer di riserva: ");
inline const QString networkDown = QStringLiteral("Rete non disponibile: ");
inline const QString avahiDown =
    QStringLiteral("Il servizio Avahi non è attivo, quindi le riserve non trovano questo computer.");
inline const QString badNumber =
    QStringLiteral("Lo show contiene un numero non valido: non lo mando agli altri computer.");
inline const QString tooMany = QStringLiteral("Troppe riserve collegate.");
inline const QString unlinked = QStringLiteral("Computer scollegato: ");
inline const QString outputsLinked = QStringLiteral("Computer di uscite collegato");
inline const QString operatorLinked = QStringLiteral("Operatore collegato");
inline const QString backupLinked = QStringLiteral("Riserva collegata");
inline const QString operatorRefused =
    QStringLiteral("I comandi da un computer operatore non sono ancora accettati da questo computer principale.");
inline const QString invalidData = QStringLiteral("Dati non validi da un altro computer: collegamento chiuso.");
inline const QString lostPrefix = QStringLiteral("Collegamento perso: ");
inline const QString tooMuchUnsent =
    QStringLiteral("Un computer collegato non riceve più i dati: collegamento chiuso.");
inline const QString silentPrefix = QStringLiteral("Nessun segnale da 10 s, collegamento chiuso: ");
}  // namespace syncTexts

// "KIVO Zevor su " and the computer's name, else "computer".
QString syncServiceName(const QString& computerName);

// The sync service's handshake values: kinds, its own label words, texts, caps.
devicelink::ServiceDescription syncServiceDescription(const QString& name);
QByteArray syncClientLabel();
QByteArray syncServerLabel();

class SyncService final : public QObject {
    Q_OBJECT
public:
    static constexpr double kTickSeconds = 0.5;
    static constexpr double kRetrySeconds = 4.0;
    static constexpr double kRespondingSeconds = 2.0;
    static constexpr double kSilentLinkSeconds = 10.0;
    static constexpr int kMaxLinks = 4;
    static constexpr qint64 kMaxUnsent = qint64(128) << 20;
    static inline const QString kServiceType = QStringLiteral("_dorbel-sync._tcp");

    struct Deps {
        ShowController* controller = nullptr;
        SettingsStore* settings = nullptr;
        MediaClock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        devicelink::KeyRing* backupKeys = nullptr;     // the principal's keys of its followers
        devicelink::KeyRing* principalKeys = nullptr;  // a follower's keys of its principals
        // Where the principal advertises "_dorbel-sync._tcp"; none: it is not advertised.
        devicelink::Discovery* discovery = nullptr;
        std::function<void(const QString& category, const QString& text)> log;
        std::function<QStringList()> libraryFolders;
        QString computerName;  // the system's name of this computer; empty: "computer"
        // The show document's JSON as sent; none: the controller's current show.
        std::function<Json()> document;
        QHostAddress listenAddress = QHostAddress::Any;
        quint16 listenPort = 0;
        // A link whose follower leaves more than this unread is closed.
        qint64 maxUnsent = kMaxUnsent;
    };

    explicit SyncService(Deps deps, QObject* parent = nullptr);
    ~SyncService() override;

    // ---- role ----------------------------------------------------------------------
    SyncRole role() const { return role_; }
    // A different role: stored, logged, everything stopped, the new role started.
    void setRole(SyncRole role);
    bool isFollower() const { return isFollowerRole(role_); }
    // Once at launch: starts the role of the settings.
    void start();
    bool started() const { return started_; }
    void update();
    void stopAll();

    // ---- observable state ----------------------------------------------------------
    bool listening() const { return listening_; }
    quint16 port() const { return port_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool needsLocalNetwork() const { return needsLocalNetwork_; }
    const std::optional<QString>& pairingDevice() const { return pairingDevice_; }
    const std::optional<QString>& pairingPIN() const { return pairingPIN_; }
    const std::optional<QString>& pairingAddress() const { return pairingAddress_; }
    const QString& serviceName() const { return serviceName_; }
    const std::vector<SyncFound>& found() const { return found_; }
    const SyncStatus& status() const { return status_; }
    const QStringList& missing() const { return missing_; }
    bool hasShow() const { return hasShow_; }
    double lagMs() const { return lagMs_; }
    double roundTripMs() const { return roundTripMs_; }
    int commandsRepeated() const { return commandsRepeated_; }
    const std::optional<QString>& lastCommand() const { return lastCommand_; }
    const std::optional<OperatorRights>& operatorRightsHere() const { return operatorRightsHere_; }
    const std::vector<OutputConfig>& assignedOutputs() const { return assignedOutputs_; }
    bool autoTakeover() const;
    void setAutoTakeover(bool on);
    double takeoverSeconds() const;
    void setTakeoverSeconds(double seconds);
    std::optional<QString> mediaFolder() const;
    void setMediaFolder(const std::optional<QString>& folder);
    const std::map<QString, SyncLink>& links() const { return links_; }
    int revision() const { return revision_; }
    int tick() const { return tick_; }
    const std::optional<QByteArray>& lastSentShow() const { return lastSentShow_; }
    // The advert of the listener is registered with the discovery.
    bool advertised() const { return advertised_; }
    size_t pendingCount() const;

    // ---- pairing window ------------------------------------------------------------
    // PINs are drawn only while the window that shows them is open.
    void setPairingWindowOpen(bool open);
    bool pairingWindowOpen() const { return pairingOpen_; }

    // ---- records (principal) -------------------------------------------------------
    std::vector<SyncBackup> backups() const;
    std::set<QUuid> assigned(const QString& deviceID) const;
    void setAssigned(const QUuid& output, bool on, const QString& deviceID);
    void applyRemoteOutputs();
    OperatorRights rights(const QString& deviceID) const;
    void setRights(const OperatorRights& rights, const QString& deviceID);
    void forgetBackup(const QString& deviceID);

    // Settings-backed maps, read on every access.
    std::map<QString, QString> backupNames() const;
    void setBackupNames(const std::map<QString, QString>& names);
    std::map<QString, QString> nodeKinds() const;
    void setNodeKinds(const std::map<QString, QString>& kinds);
    std::map<QString, QStringList> outputAssignments() const;
    void setOutputAssignments(const std::map<QString, QStringList>& map);
    std::map<QString, QByteArray> operatorRightsMap() const;
    void setOperatorRightsMap(const std::map<QString, QByteArray>& map);
    // The device ids of the principal's key store.
    QStringList pairedBackups() const;

    QString serverID();
    QString deviceID();

    // ---- principal -----------------------------------------------------------------
    void startPrincipal();
    // The show's change-detection encoding; none when it cannot be encoded.
    std::optional<QByteArray> showData() const;
    void principalTick();
    void broadcast(const ShowCommand& command);
    void sendShow(SyncLink& link);
    // Filled by the operator-command work: until then every command is refused.
    void operatorCommand(const SyncCommandFrame& frame, SyncLink& link);
    devicelink::HandshakeEngine* handshake() { return engine_.get(); }

signals:
    void changed();           // any observable field
    void revisionChanged();
    void linked(const QString& deviceID);
    void unlinked(const QString& deviceID);
    void pairingChanged();
    void listeningChanged();

private:
    void log(const QString& text) const;
    void setProblem(const std::optional<QString>& text);
    void setListening(bool on);
    void bumpRevision();
    QString recordedName(const QString& deviceID) const;
    void migrateOldKeys();

    // principal
    void ensureServer();
    void listenerFailed(const QString& error);
    void advertise();
    void advertFailed(const QString& error);
    void accepted(std::shared_ptr<devicelink::LinkConnection> connection);
    void frameArrived(devicelink::PeerId peer, std::optional<SyncKind> kind, const QByteArray& payload, bool closed);
    void linkFrame(SyncLink& link, SyncKind kind, const QByteArray& payload);
    void promote(devicelink::HandshakeEngine::Promoted&& promoted);
    void pairingStateChanged();
    void sendShowWith(SyncLink& link, const QByteArray& fileJson);
    void dropSilentLinks();

    Deps d_;
    SyncRole role_ = SyncRole::off;
    bool started_ = false;
    bool listening_ = false;
    quint16 port_ = 0;
    std::optional<QString> problem_;
    bool needsLocalNetwork_ = false;
    std::optional<QString> pairingDevice_, pairingPIN_, pairingAddress_;
    QString serviceName_;
    std::vector<SyncFound> found_;
    SyncStatus status_;
    QStringList missing_;
    bool hasShow_ = false;
    double lagMs_ = 0, roundTripMs_ = 0;
    int commandsRepeated_ = 0;
    std::optional<QString> lastCommand_;
    std::optional<OperatorRights> operatorRightsHere_;
    std::vector<OutputConfig> assignedOutputs_;
    bool userClosed_ = false;
    bool pairingOpen_ = false;
    bool badShowLogged_ = false;

    std::unique_ptr<devicelink::HandshakeEngine> engine_;
    std::unique_ptr<devicelink::LinkServer> server_;
    bool listenerOpen_ = false;
    uint64_t listenGeneration_ = 0;
    uint64_t timer_ = 0;
    uint64_t retry_ = 0;
    std::unique_ptr<devicelink::DiscoveryHandle> advert_;
    uint64_t advertRetry_ = 0;
    bool advertised_ = false;
    std::map<devicelink::PeerId, std::shared_ptr<AcceptedSyncConnection>> pendingConnections_;
    std::map<QString, SyncLink> links_;
    std::optional<QByteArray> lastSentShow_;
    mutable ShowEncoder encoder_;
    int revision_ = 0;
    int tick_ = 0;
    std::optional<QString> serverID_, deviceID_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::sync
