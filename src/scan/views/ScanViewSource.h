#pragma once
// What the scan window observes of the scan server and the photogrammetry job, and the
// operations it calls on them. The application's source is over the real services
// (ServiceScanSource); tests and the probe set the fields of a stand-in. Main thread.

#include "scan/Photogrammetry.h"
#include "scan/ScanStore.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <map>
#include <optional>

namespace zevor::scan {

class ScanServer;

struct ScanLinkState {
    bool enabled = false;
    bool listening = false;
    std::optional<QString> problem;
    std::optional<QString> deviceName;
    bool deviceHasLiDAR = true;
    std::optional<QString> pairingPIN;
    std::optional<QString> pairingDevice;
    std::optional<QString> pairingAddress;  // where the tablet asking for the PIN connects from
    bool pairingSuspended = false;          // too many wrong PINs: no pairing until the window reopens
    bool hasPairedDevices = false;
    QString serviceName;
    std::optional<QString> sourceName;
    bool deviceIgnored = false;
    int pieces = 0;
    int64_t triangles = 0;
    std::optional<QDateTime> lastUpdate;
};

struct PhotoJobState {
    bool supported = true;
    PhotogrammetryDetail detail = PhotogrammetryDetail::medium;
    PhotogrammetryPhase phase;
    std::optional<QString> folderName;
    int imageCount = 0;
    int skipped = 0;
    double progress = 0;
    std::optional<double> remaining;
    std::optional<QString> stage;
    bool hasSession = false;
};

class ScanViewSource : public QObject {
    Q_OBJECT
public:
    virtual ScanLinkState link() const = 0;
    virtual PhotoJobState photos() const = 0;
    virtual const std::map<QUuid, ScanMesh>& meshes() const = 0;
    virtual int revision() const = 0;
    virtual std::optional<devicelink::Matrix4> pose() const = 0;

    virtual void setEnabled(bool on) = 0;
    virtual void setPairingWindowOpen(bool open) = 0;
    virtual void forgetPairedDevices() = 0;
    virtual void clearScan() = 0;
    virtual void replace(const std::vector<PacketRef>& packets, const QString& name) = 0;
    // The OBJ text, built off the main thread; `done` on the main thread.
    virtual void objText(std::function<void(QByteArray)> done) = 0;
    virtual void setDetail(PhotogrammetryDetail detail) = 0;
    virtual void startPhotos(const QString& folder) = 0;
    virtual void cancelPhotos() = 0;

signals:
    void changed();
};

// Over the application's one scan server and photogrammetry job.
class ServiceScanSource final : public ScanViewSource {
public:
    // Photogrammetry support is asked of `reconstruction` once.
    ServiceScanSource(ScanServer& server, PhotogrammetryJob& job, Reconstruction& reconstruction);
    ScanLinkState link() const override;
    PhotoJobState photos() const override;
    const std::map<QUuid, ScanMesh>& meshes() const override;
    int revision() const override;
    std::optional<devicelink::Matrix4> pose() const override;
    void setEnabled(bool on) override;
    void setPairingWindowOpen(bool open) override;
    void forgetPairedDevices() override;
    void clearScan() override;
    void replace(const std::vector<PacketRef>& packets, const QString& name) override;
    void objText(std::function<void(QByteArray)> done) override;
    void setDetail(PhotogrammetryDetail detail) override;
    void startPhotos(const QString& folder) override;
    void cancelPhotos() override;

private:
    ScanServer& server_;
    PhotogrammetryJob& job_;
    bool supported_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::scan
