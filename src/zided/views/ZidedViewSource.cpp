#include "zided/views/ZidedViewSource.h"

#include "control/ShowController.h"

#include <algorithm>

namespace zevor::zided {

ServiceZidedSource::ServiceZidedSource(ZidedServer& server, ShowController& show) : server_(&server), show_(show) {
    connect(&server, &ZidedServer::changed, this, &ZidedViewSource::changed);
    // Board cues come and go with the cue list; their numbers and names with it.
    connect(&show_, &ShowController::cuesChanged, this, &ZidedViewSource::changed);
}

ZidedViewState ServiceZidedSource::state() const {
    ZidedViewState s;
    // With the server gone the defaults go out: switch off, port 0, no tablets, and no board cues
    // either, though the show could still list them.
    if (!server_) return s;
    s.enabled = server_->enabled();
    s.listening = server_->listening();
    s.serviceName = server_->serviceName();
    s.problem = server_->problem();
    s.needsLocalNetwork = server_->needsLocalNetwork();
    s.port = server_->port();
    s.pairingDevice = server_->pairingDevice();
    s.pairingPIN = server_->pairingPIN();
    s.devices = server_->devices();
    for (const Cue& c : show_.boardCues()) s.boardCues.push_back({c.id, c.number, c.displayName()});
    return s;
}

void ServiceZidedSource::setEnabled(bool on) {
    if (server_) server_->setEnabled(on);
}

void ServiceZidedSource::setPairingWindowOpen(bool open) {
    if (server_) server_->setPairingWindowOpen(open);
}

// The server stores it and pushes every tablet its state at once.
void ServiceZidedSource::setRole(const QString& deviceID, const ZidedRole& role) {
    if (server_) server_->setRole(deviceID, role);
}

void ServiceZidedSource::forget(const QString& deviceID) {
    if (server_) server_->forget(deviceID);
}

void StandInZidedSource::setEnabled(bool on) {
    calls << QStringLiteral("enabled ") + (on ? QStringLiteral("on") : QStringLiteral("off"));
    fields.enabled = on;
    set();
}

// Neither logged in `calls` nor followed by changed(): the flag itself is what can be checked.
void StandInZidedSource::setPairingWindowOpen(bool open) { pairingOpen = open; }

void StandInZidedSource::setRole(const QString& deviceID, const ZidedRole& role) {
    calls << QStringLiteral("role ") + deviceID + QLatin1Char(' ') + QString::fromUtf8(role.encoded());
    for (auto& d : fields.devices)
        if (d.id == deviceID) d.role = role;
    set();
}

// An id that matches no tablet removes nothing, yet is still logged and still emits changed().
void StandInZidedSource::forget(const QString& deviceID) {
    calls << QStringLiteral("forget ") + deviceID;
    std::erase_if(fields.devices, [&](const ZidedServer::Device& d) { return d.id == deviceID; });
    set();
}

}  // namespace zevor::zided
