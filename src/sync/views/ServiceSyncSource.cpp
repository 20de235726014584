/*
 * Supplies the sync window with state and carries out its commands, in two ways. ServiceSyncSource
 * forwards to the running SyncService and ShowController: their signals are folded into one
 * changed signal, and a listener answers it by calling state() for a fresh snapshot.
 * StandInSyncSource holds its state in plain fields and map entries. Its commands leave a readable
 * line in calls, apart from the pairing window flag, and those that alter state then edit the
 * fields and finish with set().
 */
#include "sync/views/SyncViewSource.h"

#include "control/ShowController.h"
#include "devicelink/Handshake.h"

namespace zevor::sync {

// The signals all end in the same changed, which carries no hint of what moved, so a listener has
// to reread everything it shows. screensChanged comes from the show because screens() reads the
// show, while the rest of the signals come from the service.
ServiceSyncSource::ServiceSyncSource(SyncService& service, ShowController& show) : service_(service), show_(show) {
    QObject::connect(&service_, &SyncService::changed, this, &SyncViewSource::changed);
    QObject::connect(&service_, &SyncService::revisionChanged, this, &SyncViewSource::changed);
    QObject::connect(&service_, &SyncService::pairingChanged, this, &SyncViewSource::changed);
    QObject::connect(&service_, &SyncService::statusChanged, this, &SyncViewSource::changed);
    QObject::connect(&service_, &SyncService::listeningChanged, this, &SyncViewSource::changed);
    QObject::connect(&show_, &ShowController::screensChanged, this, &SyncViewSource::changed);
}

// Returns the snapshot by value, so the view can work through one refresh on a single set of
// values even if a command it sends makes the service move on.
SyncViewState ServiceSyncSource::state() const {
    SyncViewState s;
    const SyncService& v = service_;
    s.role = v.role();
    s.listening = v.listening();
    s.serviceName = v.serviceName();
    s.problem = v.problem();
    s.needsLocalNetwork = v.needsLocalNetwork();
    // handshake() is tested first because it can be null; without a handshake, pairing reads as
    // not suspended.
    s.pairingSuspended = service_.handshake() && service_.handshake()->pairingSuspended();
    s.pairingDevice = v.pairingDevice();
    s.pairingPIN = v.pairingPIN();
    s.pairingAddress = v.pairingAddress();
    // In the other roles the list stays empty, so a follower's snapshot carries no paired
    // computers.
    if (s.role == SyncRole::principal) s.backups = v.backups();
    s.status = v.status();
    s.found = v.found();
    s.roundTripMs = v.roundTripMs();
    s.lagMs = v.lagMs();
    s.commandsRepeated = v.commandsRepeated();
    s.operatorRightsHere = v.operatorRightsHere();
    s.assignedOutputs = v.assignedOutputs();
    s.hasShow = v.hasShow();
    s.missing = v.missing();
    s.autoTakeover = v.autoTakeover();
    s.takeoverSeconds = v.takeoverSeconds();
    s.mediaFolder = v.mediaFolder();
    s.revision = v.revision();
    s.tick = v.tick();
    return s;
}

// Asked of the show's engine on each call and not part of state(), so a view that refreshes has to
// fetch it separately.
std::vector<OutputConfig> ServiceSyncSource::outputs() const { return show_.engine().outputs(); }
std::vector<ScreenInfo> ServiceSyncSource::screens() const { return show_.screens(); }
std::optional<uint32_t> ServiceSyncSource::localDisplayID(const QUuid& output) const {
    return service_.localDisplayID(output);
}
void ServiceSyncSource::setRole(SyncRole role) { service_.setRole(role); }
void ServiceSyncSource::setPairingWindowOpen(bool open) { service_.setPairingWindowOpen(open); }
void ServiceSyncSource::setRights(const OperatorRights& rights, const QString& deviceID) {
    service_.setRights(rights, deviceID);
}
void ServiceSyncSource::setAssigned(const QUuid& output, bool on, const QString& deviceID) {
    service_.setAssigned(output, on, deviceID);
}
void ServiceSyncSource::forgetBackup(const QString& deviceID) { service_.forgetBackup(deviceID); }
void ServiceSyncSource::submitPIN(const QString& text) { service_.submitPIN(text); }
void ServiceSyncSource::connectTo(const SyncFound& entry) { service_.connect(entry); }
void ServiceSyncSource::takeOver() { service_.takeOver(false); }
void ServiceSyncSource::disconnectLink() { service_.disconnect(); }
void ServiceSyncSource::resumeFollowing() { service_.resumeFollowing(); }
void ServiceSyncSource::setLocalDisplay(std::optional<uint32_t> displayID, const QUuid& output) {
    service_.setLocalDisplay(displayID, output);
    // The display choice is not in state(); views read it through localDisplayID(), so they are
    // told here to ask again. If the service signals as well, listeners simply reread twice.
    emit changed();
}
void ServiceSyncSource::recheckMedia() { service_.recheckMedia(); }
void ServiceSyncSource::setAutoTakeover(bool on) { service_.setAutoTakeover(on); }
void ServiceSyncSource::setTakeoverSeconds(double seconds) { service_.setTakeoverSeconds(seconds); }
void ServiceSyncSource::setMediaFolder(const std::optional<QString>& folder) { service_.setMediaFolder(folder); }

// ---- stand-in ----------------------------------------------------------------------

namespace {
// Without braces, so a log line holds the bare 8-4-4-4-12 form of the id.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }
}  // namespace

// An output with no stored choice gives nullopt, which is different from a stored display 0.
std::optional<uint32_t> StandInSyncSource::localDisplayID(const QUuid& output) const {
    auto it = displayChoices.find(output);
    if (it == displayChoices.end()) return std::nullopt;
    return it->second;
}

void StandInSyncSource::setRole(SyncRole role) {
    // Begins with the settings key instead of a method name, as the lines for automatic takeover,
    // its seconds and the media folder do.
    calls << syncSettings::role + QLatin1Char(' ') + roleText(role);
    fields.role = role;
    set();
}

// Keeps the flag and nothing else: no line in calls and no set().
void StandInSyncSource::setPairingWindowOpen(bool open) { pairingOpen = open; }

void StandInSyncSource::setRights(const OperatorRights& rights, const QString& deviceID) {
    calls << QStringLiteral("setRights ") + deviceID + QLatin1Char(' ') + QString::fromUtf8(rights.encoded());
    for (SyncBackup& b : fields.backups)
        if (b.id == deviceID) b.rights = rights;
    // Goes up even when deviceID matched no backup, so the revision counts requests and not actual
    // edits.
    ++fields.revision;
    set();
}

// Adding an output that is already assigned, or removing one that is not, leaves that backup's set
// as it was, yet the call is still logged with " on" or " off" and the revision still rises.
void StandInSyncSource::setAssigned(const QUuid& output, bool on, const QString& deviceID) {
    calls << QStringLiteral("setAssigned ") + idText(output) + QLatin1Char(' ') + deviceID +
                 (on ? QStringLiteral(" on") : QStringLiteral(" off"));
    for (SyncBackup& b : fields.backups) {
        if (b.id != deviceID) continue;
        if (on) b.assigned.insert(output);
        else b.assigned.erase(output);
    }
    ++fields.revision;
    set();
}

void StandInSyncSource::forgetBackup(const QString& deviceID) {
    calls << QStringLiteral("forgetBackup ") + deviceID;
    // Removes each entry with this id; an unknown id leaves the list untouched.
    std::erase_if(fields.backups, [&](const SyncBackup& b) { return b.id == deviceID; });
    ++fields.revision;
    set();
}

void StandInSyncSource::submitPIN(const QString& text) { calls << QStringLiteral("submitPIN ") + text; }
void StandInSyncSource::connectTo(const SyncFound& entry) { calls << QStringLiteral("connect ") + entry.name; }
void StandInSyncSource::takeOver() { calls << QStringLiteral("takeOver"); }
void StandInSyncSource::disconnectLink() { calls << QStringLiteral("disconnect"); }
void StandInSyncSource::resumeFollowing() { calls << QStringLiteral("resumeFollowing"); }

void StandInSyncSource::setLocalDisplay(std::optional<uint32_t> displayID, const QUuid& output) {
    // Display 5 is logged as the output id followed by 5, and no display as the id followed by
    // "none". The second case also erases the entry, so localDisplayID() goes back to nullopt.
    calls << QStringLiteral("setLocalDisplay ") + idText(output) + QLatin1Char(' ') +
                 (displayID ? QString::number(*displayID) : QStringLiteral("none"));
    if (displayID) displayChoices[output] = *displayID;
    else displayChoices.erase(output);
    set();
}

void StandInSyncSource::recheckMedia() { calls << QStringLiteral("recheckMedia"); }

void StandInSyncSource::setAutoTakeover(bool on) {
    calls << syncSettings::autoTakeover + (on ? QStringLiteral(" true") : QStringLiteral(" false"));
    fields.autoTakeover = on;
    set();
}

void StandInSyncSource::setTakeoverSeconds(double seconds) {
    // QString::number() writes at most six significant digits, so 3.0 is logged as "3" and 2.5 as
    // "2.5". The field keeps the full double, with no range applied.
    calls << syncSettings::takeoverSeconds + QLatin1Char(' ') + QString::number(seconds);
    fields.takeoverSeconds = seconds;
    set();
}

void StandInSyncSource::setMediaFolder(const std::optional<QString>& folder) {
    calls << syncSettings::mediaFolder + QLatin1Char(' ') + folder.value_or(QStringLiteral("none"));
    // Stored as the optional itself: the word "none" appears in the log line and never in the
    // state.
    fields.mediaFolder = folder;
    set();
}

}  // namespace zevor::sync
