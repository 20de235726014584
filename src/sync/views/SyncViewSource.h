#pragma once
// What the sync window observes of the sync service and the show, and the operations it calls.
// The application's source is over the one SyncService (ServiceSyncSource); tests and the probe
// set the fields of a stand-in that lists every call. Main thread.

#include "platform/Displays.h"
#include "sync/SyncService.h"

#include <QObject>

#include <optional>
#include <vector>

namespace zevor::sync {

struct SyncViewState {
    SyncRole role = SyncRole::off;
    // principal
    bool listening = false;
    QString serviceName;
    std::optional<QString> problem;
    bool needsLocalNetwork = false;
    bool pairingSuspended = false;  // too many wrong PINs: no pairing until the window reopens
    std::optional<QString> pairingDevice, pairingPIN, pairingAddress;
    std::vector<SyncBackup> backups;
    // follower
    SyncStatus status;
    std::vector<SyncFound> found;
    double roundTripMs = 0, lagMs = 0;
    int commandsRepeated = 0;
    std::optional<OperatorRights> operatorRightsHere;
    std::vector<OutputConfig> assignedOutputs;
    bool hasShow = false;
    QStringList missing;
    bool autoTakeover = false;
    double takeoverSeconds = 3;
    std::optional<QString> mediaFolder;
    int revision = 0;
    int tick = 0;
};

class SyncViewSource : public QObject {
    Q_OBJECT
public:
    virtual SyncViewState state() const = 0;
    // The show's outputs in order and the connected displays.
    virtual std::vector<OutputConfig> outputs() const = 0;
    virtual std::vector<ScreenInfo> screens() const = 0;
    virtual std::optional<uint32_t> localDisplayID(const QUuid& output) const = 0;

    virtual void setRole(SyncRole role) = 0;
    virtual void setPairingWindowOpen(bool open) = 0;
    virtual void setRights(const OperatorRights& rights, const QString& deviceID) = 0;
    virtual void setAssigned(const QUuid& output, bool on, const QString& deviceID) = 0;
    virtual void forgetBackup(const QString& deviceID) = 0;
    virtual void submitPIN(const QString& text) = 0;
    virtual void connectTo(const SyncFound& entry) = 0;
    virtual void takeOver() = 0;
    virtual void disconnectLink() = 0;
    virtual void resumeFollowing() = 0;
    virtual void setLocalDisplay(std::optional<uint32_t> displayID, const QUuid& output) = 0;
    virtual void recheckMedia() = 0;
    virtual void setAutoTakeover(bool on) = 0;
    virtual void setTakeoverSeconds(double seconds) = 0;
    virtual void setMediaFolder(const std::optional<QString>& folder) = 0;

signals:
    void changed();
};

// Over the application's sync service and show controller.
class ServiceSyncSource final : public SyncViewSource {
public:
    ServiceSyncSource(SyncService& service, ShowController& show);
    SyncViewState state() const override;
    std::vector<OutputConfig> outputs() const override;
    std::vector<ScreenInfo> screens() const override;
    std::optional<uint32_t> localDisplayID(const QUuid& output) const override;
    void setRole(SyncRole role) override;
    void setPairingWindowOpen(bool open) override;
    void setRights(const OperatorRights& rights, const QString& deviceID) override;
    void setAssigned(const QUuid& output, bool on, const QString& deviceID) override;
    void forgetBackup(const QString& deviceID) override;
    void submitPIN(const QString& text) override;
    void connectTo(const SyncFound& entry) override;
    void takeOver() override;
    void disconnectLink() override;
    void resumeFollowing() override;
    void setLocalDisplay(std::optional<uint32_t> displayID, const QUuid& output) override;
    void recheckMedia() override;
    void setAutoTakeover(bool on) override;
    void setTakeoverSeconds(double seconds) override;
    void setMediaFolder(const std::optional<QString>& folder) override;

private:
    SyncService& service_;
    ShowController& show_;
};

// Fields set by the caller; every operation is listed in `calls` ("setRights ID {…}",
// "forgetBackup ID", "syncTakeoverSeconds 5", …) and changes the fields as the service would.
class StandInSyncSource final : public SyncViewSource {
public:
    SyncViewState fields;
    std::vector<OutputConfig> showOutputs;
    std::vector<ScreenInfo> displays;
    std::map<QUuid, uint32_t> displayChoices;
    QStringList calls;

    void set() { emit changed(); }
    SyncViewState state() const override { return fields; }
    std::vector<OutputConfig> outputs() const override { return showOutputs; }
    std::vector<ScreenInfo> screens() const override { return displays; }
    std::optional<uint32_t> localDisplayID(const QUuid& output) const override;
    void setRole(SyncRole role) override;
    void setPairingWindowOpen(bool open) override;
    void setRights(const OperatorRights& rights, const QString& deviceID) override;
    void setAssigned(const QUuid& output, bool on, const QString& deviceID) override;
    void forgetBackup(const QString& deviceID) override;
    void submitPIN(const QString& text) override;
    void connectTo(const SyncFound& entry) override;
    void takeOver() override;
    void disconnectLink() override;
    void resumeFollowing() override;
    void setLocalDisplay(std::optional<uint32_t> displayID, const QUuid& output) override;
    void recheckMedia() override;
    void setAutoTakeover(bool on) override;
    void setTakeoverSeconds(double seconds) override;
    void setMediaFolder(const std::optional<QString>& folder) override;
    bool pairingOpen = false;
};

}  // namespace zevor::sync
