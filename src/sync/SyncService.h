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
#include "platform/SystemBeep.h"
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
#include <tuple>
#include <vector>

namespace zevor {
class MediaClock;
class Scheduler;
class SettingsStore;
class ShowController;
class WorkRunner;
struct ScreenInfo;
}  // namespace zevor

namespace zevor::devicelink {
class Discovery;
class DiscoveryHandle;
class KeyRing;
struct FoundService;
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
inline const QString lastPrincipalID = QStringLiteral("syncLastPrincipalID");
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
inline const QString invalidData = QStringLiteral("Dati non validi da un altro computer: collegamento chiuso.");
inline const QString lostPrefix = QStringLiteral("Collegamento perso: ");
inline const QString tooMuchUnsent =
    QStringLiteral("Un computer collegato non riceve più i dati: collegamento chiuso.");
inline const QString silentPrefix = QStringLiteral("Nessun segnale da 10 s, collegamento chiuso: ");
// follower
inline const QString pinPrompt = QStringLiteral("Scrivi il PIN che vedi sul computer principale.");
inline const QString otherVersion =
    QStringLiteral("Il computer principale ha una versione di KIVO Zevor diversa: aggiornale tutte e due.");
inline const QString notPaired = QStringLiteral("Questo computer principale non è quello abbinato: collegamento rifiutato.");
inline const QString linkClosed = QStringLiteral("Collegamento col principale chiuso.");
inline const QString linkLostPrefix = QStringLiteral("Collegamento col principale: ");
inline const QString searchFailed = QStringLiteral("Ricerca in rete non riuscita: ");
inline const QString tookOverAuto =
    QStringLiteral("Il computer principale non risponde: questo computer ha preso il comando dello show.");
inline const QString tookOverManual = QStringLiteral("Questo computer ha preso il comando dello show.");
inline const QString notAllowed = QStringLiteral("Il computer principale non ti permette questo comando.");
inline const QString notAnswering = QStringLiteral("Il computer principale non risponde: il comando non è partito.");
inline const QString operatorFallback = QStringLiteral("operatore");
// "«NOME» non è il computer principale abbinato: scegli di nuovo il principale."
QString otherPrincipal(const QString& name);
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
    static constexpr double kReconnectSeconds = 2.0;
    static constexpr double kHandshakeSeconds = 10.0;
    static constexpr size_t kClockSamples = 20;
    static constexpr int kMaxIndexEntries = 50000;
    static constexpr qsizetype kMaxOperatorText = 4096;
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
        // Where the media index is built (off the main thread); none: at once, on the caller.
        WorkRunner* files = nullptr;
        // The two short sounds of the follower, on the computer's own output; none: silent.
        SystemBeep* beep = nullptr;
        // A follower's TLS key; none: the one of the settings, as the principal's.
        std::optional<devicelink::TlsPsk> followerPsk;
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
    // Runs an operator computer's command when its rights allow it, else refuses it on that link.
    void operatorCommand(const SyncCommandFrame& frame, SyncLink& link);
    devicelink::HandshakeEngine* handshake() { return engine_.get(); }

    // ---- follower (SyncFollower.cpp) ------------------------------------------------
    void startBackup();
    // The user's choice of a principal: the only way a principal with another id is taken.
    void connect(const SyncFound& entry);
    void submitPIN(const QString& text);
    void disconnect();
    void takeOver(bool automatic);
    void resumeFollowing();
    double clockOffset() const { return clockOffset_; }
    size_t clockSamples() const { return samples_.size(); }
    const std::optional<QString>& principalID() const { return principalID_; }
    bool followerConnected() const { return client_ != nullptr; }
    // Internal steps, public for the tests.
    void foundChanged(std::vector<SyncFound> found);
    void clientFrame(SyncKind kind, const QByteArray& payload);
    void backupTick();
    void clientLost(const QString& reason);
    // The body of the operator computer's interceptCommand hook: true always (nothing runs here).
    bool sendOperatorCommand(const ShowCommand& command);

    // ---- received shows (ReceivedShow.cpp) ------------------------------------------
    // Steps 1-4 now; the rest once the controller has applied it (`done` then, true) or a
    // later show or open took over (false).
    void applyShow(const SyncShow& show, bool first, std::function<void(bool applied)> done = {});
    // Rebuilt (on the files pool) when the folder list changed; `done` on the main thread.
    void refreshMediaIndex(std::function<void()> done = {});
    void sendReport();
    void recheckMedia();
    void setLocalDisplay(std::optional<uint32_t> displayID, const QUuid& output);
    std::optional<uint32_t> localDisplayID(const QUuid& output) const;
    std::map<QString, QString> localDisplays() const;
    const std::map<QString, QString>& mediaIndex() const { return mediaIndex_; }
    const QStringList& mediaIndexFolders() const { return mediaIndexFolders_; }
    const std::optional<SyncShow>& lastShow() const { return lastShow_; }
    // A show is being applied or the index built: frames wait.
    bool busy() const { return applying_ || indexing_; }
    size_t waitingFrames() const { return waitingFrames_.size(); }
    int indexBuilds() const { return indexBuilds_; }
    // The folder list as the index is made from: the media folder first, then the library's.
    QStringList indexFolders() const;
    // The index of `folders`, first name wins, hidden entries and symlinks skipped.
    static std::map<QString, QString> buildMediaIndex(const QStringList& folders, int maxEntries = kMaxIndexEntries);

signals:
    void changed();           // any observable field
    void revisionChanged();
    void linked(const QString& deviceID);
    void unlinked(const QString& deviceID);
    void pairingChanged();
    void listeningChanged();
    void statusChanged();
    void soundPlayed(zevor::SystemSound sound);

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

    // follower
    void setStatus(SyncStatus status);
    void startClient(const SyncFound& entry, bool userChosen);
    void dropClient();
    void sendAuth();
    void clientReady();
    void handleFrame(SyncKind kind, const QByteArray& payload);
    void drainFrames();
    void performMirrored(const SyncCommandFrame& frame);
    void clockUpdate(const SyncPong& pong);
    void scheduleRetry();
    void play(SystemSound sound);
    void browseResult(const devicelink::FoundService& service, bool added);
    void publishFound();
    void finishApply(const SyncShow& show, bool first, const std::set<QUuid>& assignedIDs);
    std::optional<std::tuple<std::optional<uint32_t>, std::optional<QString>, bool>> displayFor(
        const OutputConfig& output, const std::vector<QUuid>& assignedIDs,
        const std::vector<OutputConfig>& fileOutputs, const std::map<QString, QString>& choices) const;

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

    // follower
    std::unique_ptr<devicelink::DiscoveryHandle> browser_;
    std::map<QString, std::unique_ptr<devicelink::DiscoveryHandle>> resolving_;
    std::map<QString, SyncFound> resolved_;
    std::unique_ptr<SyncDialer> client_;
    uint64_t clientGeneration_ = 0;
    bool clientUserChosen_ = false;
    bool clientAuthenticated_ = false;
    bool pinSent_ = false;
    uint64_t handshakeTimer_ = 0;
    uint64_t reconnect_ = 0;
    std::optional<SyncFound> target_;
    QString principalName_;
    std::optional<QString> principalID_;
    QString principalNonce_, myNonce_;
    double lastPong_ = 0;
    double clockOffset_ = 0;
    std::vector<std::pair<double, double>> samples_;  // rtt, offset
    std::vector<std::pair<SyncKind, QByteArray>> waitingFrames_;
    std::optional<SyncShow> lastShow_;
    std::map<QString, QString> mediaIndex_;
    QStringList mediaIndexFolders_;
    bool indexFoldersKnown_ = false;
    bool applying_ = false;
    bool indexing_ = false;
    uint64_t applyGeneration_ = 0;
    bool firstPending_ = false;
    uint64_t indexGeneration_ = 0;
    int indexBuilds_ = 0;
    std::vector<std::function<void()>> afterIndex_;
};

}  // namespace zevor::sync
