#pragma once
// What the pane «iPad di zided» reads of the control-room server and the show, and what it calls.
// The application's source is over the one ZidedServer and the show controller
// (ServiceZidedSource); tests set the fields of a stand-in that lists every call. Main thread.

#include "zided/ZidedServer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor::zided {

// A prize-board cue of the show, in cue-list order.
struct ZidedBoardCue {
    QUuid id;
    QString number;
    QString name;  // the cue's display name
    bool operator==(const ZidedBoardCue&) const = default;
};

struct ZidedViewState {
    bool enabled = false;
    bool listening = false;
    QString serviceName;
    std::optional<QString> problem;
    bool needsLocalNetwork = false;
    quint16 port = 0;
    std::optional<QString> pairingDevice, pairingPIN;
    std::vector<ZidedServer::Device> devices;  // in the server's order
    std::vector<ZidedBoardCue> boardCues;
};

class ZidedViewSource : public QObject {
    Q_OBJECT
public:
    virtual ZidedViewState state() const = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void setPairingWindowOpen(bool open) = 0;
    // Stores the role and pushes the state to every linked tablet at once.
    virtual void setRole(const QString& deviceID, const ZidedRole& role) = 0;
    virtual void forget(const QString& deviceID) = 0;

signals:
    void changed();
};

class ServiceZidedSource final : public ZidedViewSource {
public:
    ServiceZidedSource(ZidedServer& server, ShowController& show);
    ZidedViewState state() const override;
    void setEnabled(bool on) override;
    void setPairingWindowOpen(bool open) override;
    void setRole(const QString& deviceID, const ZidedRole& role) override;
    void forget(const QString& deviceID) override;

private:
    // The application's windows may outlive the server at exit: a pane closed then finds it gone.
    QPointer<ZidedServer> server_;
    ShowController& show_;
};

// Fields set by the caller; every call is listed in `calls` ("enabled on", "role ID {…}",
// "forget ID") and changes the fields as the server would.
class StandInZidedSource final : public ZidedViewSource {
public:
    ZidedViewState fields;
    QStringList calls;
    bool pairingOpen = false;

    void set() { emit changed(); }
    ZidedViewState state() const override { return fields; }
    void setEnabled(bool on) override;
    void setPairingWindowOpen(bool open) override;
    void setRole(const QString& deviceID, const ZidedRole& role) override;
    void forget(const QString& deviceID) override;
};

}  // namespace zevor::zided
