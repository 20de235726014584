#pragma once
// The scan server: one instance, main thread. It runs the scan tablet service on the link core,
// keeps one tablet active, turns its events into observable state and keeps the store of scan
// pieces, saved two seconds after its last change (on one writer, in order) and loaded at launch.

#include "devicelink/Discovery.h"
#include "devicelink/ScanCameraLink.h"
#include "devicelink/ScanLink.h"
#include "scan/ScanStore.h"
#include "platform/Time.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zevor {
class AppPaths;
class SettingsStore;
class WorkRunner;
}  // namespace zevor

namespace zevor::scan {

namespace scanServerTexts {
inline const QString tooLarge = QStringLiteral(
    "La scansione è troppo grande: i pezzi nuovi vengono ignorati. Salvala ed esportala, poi ricomincia.");
inline const QString cannotOpen = QStringLiteral("Non riesco ad aprire la rete per la scansione: ");
inline const QString networkDown = QStringLiteral("Rete non disponibile: ");
inline const QString cannotSave = QStringLiteral("Non riesco a salvare la scansione: ");
QString oldTablet(const QString& device);
}  // namespace scanServerTexts

// "KIVO Zevor su " and the pretty host name of `machineInfo` (the text of /etc/machine-info), else
// `hostName`, else "computer".
QString scanServiceName(const QString& machineInfo, const QString& hostName);
// The same from the system.
QString systemScanServiceName();

class ScanServer final : public devicelink::ScanCameraLink {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(QString deviceName READ deviceNameText NOTIFY deviceNameChanged)
    Q_PROPERTY(bool deviceHasLiDAR READ deviceHasLiDAR NOTIFY deviceHasLiDARChanged)
    Q_PROPERTY(bool deviceHasCamera READ deviceHasCamera NOTIFY deviceHasCameraChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdateTime NOTIFY lastUpdateChanged)
    Q_PROPERTY(QString sourceName READ sourceNameText NOTIFY sourceNameChanged)
    Q_PROPERTY(bool deviceIgnored READ deviceIgnored NOTIFY deviceIgnoredChanged)
    Q_PROPERTY(QString pairingDevice READ pairingDeviceText NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingPIN READ pairingPINText NOTIFY pairingChanged)
public:
    // Camera previews beyond these are dropped before they reach onCameraPreview.
    static constexpr qsizetype kMaxPreviewBytes = 4 * 1024 * 1024;
    static constexpr int kMaxPreviewSide = 4096;
    static constexpr double kSaveDelay = 2.0;
    static inline const QString kServiceType = QStringLiteral("_dorbel-scan._tcp");

    struct Options {
        QString serviceName;
        QHostAddress address = QHostAddress::Any;
        quint16 port = 0;
    };

    // `files` runs the saves and the load, one at a time in order (workPools::scans()); the
    // listener is advertised through `discovery` and counts as listening once it is.
    ScanServer(Options options, SettingsStore& settings, Scheduler& scheduler, WallClock& wall,
               devicelink::KeyRing& keys, WorkRunner& files, const AppPaths& paths,
               devicelink::Discovery& discovery, QObject* parent = nullptr);
    ~ScanServer() override;

    std::function<void(const QString&)> log;

    // Once at launch: loads the saved scan, then opens the listener by its setting.
    void start();
    void update();
    void setEnabled(bool on);
    void setPairingWindowOpen(bool open);
    bool pairingWindowOpen() const { return pairingOpen_; }

    void clearScan();
    void replace(const std::vector<PacketRef>& packets, const QString& name);
    void forgetPairedDevices();
    void stopListener();
    // The OBJ text of the store, built from a snapshot on the file pool; `done` on the main thread.
    void objText(std::function<void(QByteArray)> done) const;

    // The link service's callbacks, public so that the routing runs without sockets in tests.
    void promote(devicelink::PeerId id, std::shared_ptr<devicelink::LinkConnection> connection,
                 const std::optional<devicelink::ScanHello>& hello);
    void handle(devicelink::PeerId id, devicelink::ScanEvent&& event);
    void hello(const devicelink::ScanHello& hello);

    // ScanCameraLink
    bool enabled() const override { return enabled_; }
    std::optional<QString> deviceName() const override { return deviceName_; }
    bool deviceHasCamera() const override { return deviceHasCamera_; }
    std::optional<devicelink::ScanCameraStatus> cameraStatus() const override { return cameraStatus_; }
    std::optional<QString> pairingPIN() const override;
    std::optional<QString> pairingDevice() const override;
    bool sendCameraCommand(const devicelink::ScanCameraCommand& command) override;

    bool listening() const { return listening_; }
    quint16 port() const { return port_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool deviceHasLiDAR() const { return deviceHasLiDAR_; }
    const std::optional<devicelink::Matrix4>& devicePose() const { return devicePose_; }
    const std::map<QUuid, ScanMesh>& meshes() const { return store_.meshes(); }
    int64_t triangleCount() const { return store_.triangleCount(); }
    int revision() const { return revision_; }
    const std::optional<QDateTime>& lastUpdate() const { return lastUpdate_; }
    const std::optional<QString>& sourceName() const { return sourceName_; }
    bool deviceIgnored() const { return deviceIgnored_; }
    const QString& serviceName() const { return options_.serviceName; }
    QString savedPath() const;
    bool started() const { return started_; }
    bool hasActiveTablet() const { return active_ != 0; }
    devicelink::LinkConnection* connection() const { return connection_.get(); }
    devicelink::HandshakeEngine& handshake() { return service_->handshake(); }
    const devicelink::KeyRing& keys() const { return keys_; }

    QString problemText() const { return problem_.value_or(QString()); }
    QString deviceNameText() const { return deviceName_.value_or(QString()); }
    QDateTime lastUpdateTime() const { return lastUpdate_.value_or(QDateTime()); }
    QString sourceNameText() const { return sourceName_.value_or(QString()); }
    QString pairingDeviceText() const { return pairingDevice().value_or(QString()); }
    QString pairingPINText() const { return pairingPIN().value_or(QString()); }

signals:
    void enabledChanged();
    void listeningChanged();
    void problemChanged();
    void deviceNameChanged();
    void deviceHasLiDARChanged();
    void deviceHasCameraChanged();
    void cameraStatusChanged();
    void devicePoseChanged();
    void revisionChanged();
    void lastUpdateChanged();
    void sourceNameChanged();
    void deviceIgnoredChanged();
    void pairingChanged();
    // The saved scan was written with `pieces` pieces, or deleted for an empty store.
    void saved(int pieces);
    void fileRemoved();
    // The saved scan has been read (with or without pieces); the listener may open.
    void loaded();

private:
    void startListener();
    void listenerFailed(const QString& prefix, const QString& error);
    void apply(devicelink::ScanEvent&& event);
    void storeChanged();
    void setSource(const std::optional<QString>& name);
    void scheduleSave();
    void loadSaved(std::function<void()> done);
    void dropActive();
    void setProblem(const std::optional<QString>& text);
    void setListening(bool on);
    void setDeviceName(const std::optional<QString>& name);
    void setDeviceIgnored(bool on);
    void setCameraStatus(const std::optional<devicelink::ScanCameraStatus>& status);
    void setDevicePose(const std::optional<devicelink::Matrix4>& pose);
    void preview(const QByteArray& picture);
    void announceChanged();

    Options options_;
    SettingsStore& settings_;
    Scheduler& scheduler_;
    WallClock& wall_;
    devicelink::KeyRing& keys_;
    WorkRunner& files_;
    const AppPaths& paths_;
    devicelink::Discovery& discovery_;
    std::unique_ptr<devicelink::ScanLinkService> service_;
    std::unique_ptr<devicelink::DiscoveryHandle> advert_;

    bool enabled_ = false;
    bool started_ = false;
    bool loaded_ = false;
    bool listenerOpen_ = false;  // listen() asked and not stopped
    bool listening_ = false;
    quint16 port_ = 0;
    uint64_t listenGeneration_ = 0;
    bool pairingOpen_ = false;
    std::optional<QString> problem_;
    std::optional<QString> deviceName_;
    bool deviceHasLiDAR_ = true;
    bool deviceHasCamera_ = false;
    std::optional<devicelink::ScanCameraStatus> cameraStatus_;
    std::optional<devicelink::Matrix4> devicePose_;
    ScanStore store_;
    int revision_ = 0;
    std::optional<QDateTime> lastUpdate_;
    std::optional<QString> sourceName_;
    bool deviceIgnored_ = false;

    devicelink::PeerId active_ = 0;
    std::shared_ptr<devicelink::LinkConnection> connection_;

    Scheduler::TaskId saveTask_ = 0;
    uint64_t saveSequence_ = 0;
    // The newest snapshot written or deleted; shared with the writer, never the server itself.
    std::shared_ptr<std::atomic<uint64_t>> lastWritten_ = std::make_shared<std::atomic<uint64_t>>(0);

    std::optional<QByteArray> waitingPreview_;
    bool previewPosted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::scan
