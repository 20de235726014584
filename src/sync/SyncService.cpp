/*
 * Holds this computer's sync role and the records of its paired devices: names, kinds, assigned
 * outputs and operator rights. start migrates old keys once and calls update, which starts the
 * principal's or the follower's side; setRole stores the new role, tears the old one down with
 * stopAll and calls update again. The records are settings maps keyed by device id, read afresh by
 * their getters and written whole by their setters, which then bump the revision. A change of
 * assignments or rights also sets needsShow on the links concerned. Key-store callbacks hold
 * alive_, since they may run after the object is gone.
 */
#include "sync/SyncService.h"

#include "control/ShowController.h"
#include "devicelink/Discovery.h"
#include "devicelink/Pairing.h"
#include "devicelink/SecretStore.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <QMetaType>
#include <QVariantMap>

#include <algorithm>

namespace zevor::sync {

// Settings store these texts and roleFromText finds a role by comparing against them, so changing
// one makes a role saved earlier read back as off.
QString roleText(SyncRole role) {
    switch (role) {
    case SyncRole::off: return QStringLiteral("off");
    case SyncRole::principal: return QStringLiteral("principal");
    case SyncRole::backup: return QStringLiteral("backup");
    case SyncRole::outputs: return QStringLiteral("outputs");
    case SyncRole::operatorMac: return QStringLiteral("operator");
    }
    return QStringLiteral("off");
}

SyncRole roleFromText(const QString& text) {
    // A role missing from kAllRoles could be saved but would read back as off.
    for (SyncRole r : kAllRoles)
        if (roleText(r) == text) return r;
    return SyncRole::off;
}

bool isFollowerRole(SyncRole role) {
    return role == SyncRole::backup || role == SyncRole::outputs || role == SyncRole::operatorMac;
}

QString syncServiceName(const QString& computerName) {
    // A name of spaces alone counts as empty and gets the fallback.
    const QString name = computerName.trimmed();
    return syncTexts::servicePrefix + (name.isEmpty() ? syncTexts::fallbackName : name);
}

// Reads the saved role without acting on it; nothing runs until start. A missing or unknown text
// gives off.
SyncService::SyncService(Deps deps, QObject* parent) : QObject(parent), d_(std::move(deps)) {
    serviceName_ = syncServiceName(d_.computerName);
    role_ = roleFromText(d_.settings->text(syncSettings::role).value_or(QString()));
}

// The alive flag drops before the teardown, so a key-store answer that arrives later leaves this
// object alone. The engine's callbacks are emptied so that it cannot call back here afterwards.
SyncService::~SyncService() {
    *alive_ = false;
    stopAll();
    if (engine_) {
        engine_->promote = nullptr;
        engine_->changed = nullptr;
        engine_->paired = nullptr;
    }
}

void SyncService::log(const QString& text) const {
    if (d_.log) d_.log(syncTexts::category, text);
}

void SyncService::setProblem(const std::optional<QString>& text) {
    // Repeating the same problem emits nothing, so callers need not check first.
    if (problem_ == text) return;
    problem_ = text;
    emit changed();
}

void SyncService::setListening(bool on) {
    if (listening_ == on) return;
    listening_ = on;
    emit listeningChanged();
    emit changed();
}

// The record setters call this after writing, so a listener that reads back on the signal gets the
// new value.
void SyncService::bumpRevision() {
    ++revision_;
    emit revisionChanged();
    emit changed();
}

// ---- role ------------------------------------------------------------------------------

void SyncService::setRole(SyncRole role) {
    // Choosing the current role again leaves running links alone. Otherwise the order matters:
    // stopAll ends what the old role ran, and update then reads role_, which must already be the
    // new one. Before start, update does nothing and the role is only saved.
    if (role == role_) return;
    role_ = role;
    d_.settings->setValue(syncSettings::role, roleText(role));
    log(QStringLiteral("Ruolo: ") + roleText(role));
    stopAll();
    update();
    emit changed();
}

void SyncService::start() {
    if (started_) return;
    // Set before update, which returns at once without it.
    started_ = true;
    migrateOldKeys();
    update();
}

// The off role matches neither test, so nothing is started for it.
void SyncService::update() {
    if (!started_) return;
    if (isFollowerRole(role_)) {
        startBackup();
        return;
    }
    if (role_ == SyncRole::principal) startPrincipal();
}

// Ends the work of both the principal and the follower, whichever was running, and resets the
// state that belongs to a run. Timers, engine and server are tested first, so it can be called
// with nothing started. Settings and started_ stay as they are, which lets setRole call update
// right after.
void SyncService::stopAll() {
    ShowController& c = *d_.controller;
    // 1. the tick
    if (timer_) d_.scheduler->cancel(timer_);
    // 0 stands for no timer, so a second stopAll does not cancel the same one again.
    timer_ = 0;
    if (retry_) d_.scheduler->cancel(retry_);
    retry_ = 0;
    // 2. the hooks
    c.onCommand = nullptr;
    c.interceptCommand = nullptr;
    // 3, 4
    operatorRightsHere_.reset();
    c.followsPrincipal = false;
    // 5. outputs that other computers rendered open here again
    if (!c.remoteOutputIDs().empty()) {
        // The set is emptied before the windows are shown, so that they come up with no output
        // left to other computers.
        c.setRemoteOutputIDs({});
        if (c.outputVisible() && c.services().windows) c.services().windows->showOutputs();
    }
    // 6
    assignedOutputs_.clear();
    // 7. links
    auto links = std::move(links_);
    // The links were moved to a local first, so whatever a close sets off finds links_ empty and
    // cannot change the map being walked. The explicit clear is needed because a moved-from map is
    // valid but not guaranteed to be empty.
    links_.clear();
    for (auto& [id, link] : links) link.connection->close();
    // 8, 9. pending connections, PIN
    if (engine_) engine_->stop();
    pendingConnections_.clear();
    pairingPIN_.reset();
    pairingDevice_.reset();
    pairingAddress_.reset();
    // 10. the listener and its advert
    ++listenGeneration_;
    advert_.reset();
    advertised_ = false;
    if (advertRetry_) d_.scheduler->cancel(advertRetry_);
    advertRetry_ = 0;
    if (server_) server_->stopListening();
    listenerOpen_ = false;
    // Written directly, because setListening would emit in the middle of the teardown. The signals
    // go out at the end, when the whole state is reset.
    listening_ = false;
    port_ = 0;
    // the follower's search, link and received show
    browser_.reset();
    resolving_.clear();
    resolved_.clear();
    dropClient();
    if (reconnect_) d_.scheduler->cancel(reconnect_);
    reconnect_ = 0;
    waitingFrames_.clear();
    lastShow_.reset();
    samples_.clear();
    clockOffset_ = 0;
    principalID_.reset();
    ++applyGeneration_;
    applying_ = false;
    firstPending_ = false;
    // 11-15
    lastSentShow_.reset();
    userClosed_ = true;
    found_.clear();
    status_ = SyncStatus{};
    hasShow_ = false;
    missing_.clear();
    emit pairingChanged();
    emit listeningChanged();
    emit changed();
}

// ---- settings ----------------------------------------------------------------------------

bool SyncService::autoTakeover() const { return d_.settings->boolean(syncSettings::autoTakeover, false); }

void SyncService::setAutoTakeover(bool on) {
    d_.settings->setValue(syncSettings::autoTakeover, on);
    emit changed();
}

// Gives 3.0 when the value is missing, is not a number, or is zero, negative or infinite. Text
// counts if it parses: "2.5" gives 2.5 and "abc" gives 3.0.
double SyncService::takeoverSeconds() const {
    const auto v = d_.settings->value(syncSettings::takeoverSeconds);
    if (!v) return 3.0;
    bool ok = false;
    const double s = v->toDouble(&ok);
    const int type = v->typeId();
    // The type is checked as well because QVariant converts more than numbers: a stored true would
    // otherwise read as 1 second.
    const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                        type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong ||
                        type == QMetaType::QString;
    if (!number || !ok || !std::isfinite(s) || s <= 0) return 3.0;
    return s;
}

void SyncService::setTakeoverSeconds(double seconds) {
    // Stored without a range check, since the getter filters: -1 is written but reads back as 3.0.
    d_.settings->setValue(syncSettings::takeoverSeconds, seconds);
    emit changed();
}

std::optional<QString> SyncService::mediaFolder() const { return d_.settings->text(syncSettings::mediaFolder); }

void SyncService::setMediaFolder(const std::optional<QString>& folder) {
    // No folder removes the key, so mediaFolder gives none again rather than an empty text.
    if (folder) d_.settings->setValue(syncSettings::mediaFolder, *folder);
    else d_.settings->remove(syncSettings::mediaFolder);
    emit changed();
    // Every write, the same folder too: the last show is relinked and reported again.
    if (isFollower() && lastShow_) applyShow(*lastShow_, false);
}

namespace {

// None covers both a missing key and a value of another type; an empty map is still returned as a
// map. migrateOldKeys looks at the raw value to tell the first two apart.
std::optional<QVariantMap> storedMap(const SettingsStore& settings, const QString& key) {
    const auto v = settings.value(key);
    if (!v || v->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return v->toMap();
}

// Keeps a stored text that parses as a UUID other than null and returns it exactly as written.
// Otherwise a new id is made and saved at once, so that later calls find the same one.
QString idFromSettings(SettingsStore& settings, const QString& key) {
    if (auto stored = settings.text(key); stored && !QUuid::fromString(*stored).isNull()) return *stored;
    const QString made = json::uuidText(QUuid::createUuid());
    settings.setValue(key, made);
    return made;
}

}  // namespace

std::map<QString, QString> SyncService::backupNames() const {
    std::map<QString, QString> out;
    const auto m = storedMap(*d_.settings, syncSettings::backupNames);
    if (!m) return out;
    for (auto it = m->begin(); it != m->end(); ++it) {
        // One value of the wrong type voids the whole result, so callers get no names rather than
        // part of them. operatorRightsMap differs: it skips just the bad entry.
        if (it.value().typeId() != QMetaType::QString) return {};
        out[it.key()] = it.value().toString();
    }
    return out;
}

void SyncService::setBackupNames(const std::map<QString, QString>& names) {
    QVariantMap m;
    for (const auto& [k, v] : names) m.insert(k, v);
    d_.settings->setValue(syncSettings::backupNames, m);
    bumpRevision();
}

// Values are texts such as "outputs" and "operator", which backups compares exactly; a device with
// no entry is neither. A wrong type voids the map, as in backupNames.
std::map<QString, QString> SyncService::nodeKinds() const {
    std::map<QString, QString> out;
    const auto m = storedMap(*d_.settings, syncSettings::nodeKinds);
    if (!m) return out;
    for (auto it = m->begin(); it != m->end(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return {};
        out[it.key()] = it.value().toString();
    }
    return out;
}

void SyncService::setNodeKinds(const std::map<QString, QString>& kinds) {
    QVariantMap m;
    for (const auto& [k, v] : kinds) m.insert(k, v);
    d_.settings->setValue(syncSettings::nodeKinds, m);
    bumpRevision();
}

std::map<QString, QStringList> SyncService::outputAssignments() const {
    std::map<QString, QStringList> out;
    const auto m = storedMap(*d_.settings, syncSettings::outputAssignments);
    if (!m) return out;
    for (auto it = m->begin(); it != m->end(); ++it) {
        const int type = it.value().typeId();
        // The setter writes a QStringList, but a settings store can hand the same list back as a
        // QVariantList, so both are read.
        if (type == QMetaType::QStringList) {
            out[it.key()] = it.value().toStringList();
        } else if (type == QMetaType::QVariantList) {
            QStringList list;
            for (const QVariant& e : it.value().toList()) {
                if (e.typeId() != QMetaType::QString) return {};
                list << e.toString();
            }
            out[it.key()] = list;
        } else {
            return {};
        }
    }
    return out;
}

void SyncService::setOutputAssignments(const std::map<QString, QStringList>& map) {
    QVariantMap m;
    for (const auto& [k, v] : map) m.insert(k, v);
    d_.settings->setValue(syncSettings::outputAssignments, m);
    bumpRevision();
}

std::map<QString, QByteArray> SyncService::operatorRightsMap() const {
    std::map<QString, QByteArray> out;
    const auto m = storedMap(*d_.settings, syncSettings::operatorRights);
    if (!m) return out;
    for (auto it = m->begin(); it != m->end(); ++it) {
        // A value that is not data stays stored and gives no rights.
        if (it.value().typeId() == QMetaType::QByteArray) out[it.key()] = it.value().toByteArray();
    }
    return out;
}

void SyncService::setOperatorRightsMap(const std::map<QString, QByteArray>& map) {
    QVariantMap m;
    if (auto old = storedMap(*d_.settings, syncSettings::operatorRights)) m = *old;
    for (auto it = m.begin(); it != m.end();) {
        // erase returns the next position, so the loop advances by hand. After the inserts below
        // the stored keys are exactly those of `map`: with A and B stored and B and C given, B and
        // C remain.
        if (!map.count(it.key())) it = m.erase(it);
        else ++it;
    }
    for (const auto& [k, v] : map) m.insert(k, v);
    d_.settings->setValue(syncSettings::operatorRights, m);
    bumpRevision();
}

// The key ring decides who is paired; a device that has only a name or a kind in settings is not
// listed.
QStringList SyncService::pairedBackups() const {
    QStringList out;
    for (const auto& [id, key] : d_.backupKeys->keys()) out << id;
    return out;
}

QString SyncService::serverID() {
    // Read once and then kept, so the id stays the same for the life of this object.
    if (!serverID_) serverID_ = devicelink::serverID(*d_.settings);
    return *serverID_;
}

QString SyncService::deviceID() {
    if (!deviceID_) deviceID_ = idFromSettings(*d_.settings, syncSettings::deviceID);
    return *deviceID_;
}

// Moves pairing keys from old settings entries into the key rings. An entry that is not a map,
// holds no valid key or has no ring to go to is removed at once. Otherwise it stays until each
// store has reported success, so after a failure the next start tries again.
void SyncService::migrateOldKeys() {
    auto move = [this](const QString& key, devicelink::KeyRing* ring) {
        const auto m = storedMap(*d_.settings, key);
        if (!m) {
            if (d_.settings->value(key)) d_.settings->remove(key);
            return;
        }
        auto remaining = std::make_shared<int>(0);
        auto allOk = std::make_shared<bool>(true);
        // The count must be complete before the first store, because a store may answer at once
        // and would bring a running count to zero too early. With 3 valid keys it goes 3, 2, 1, 0
        // and the last answer alone can remove the entry. The test here and the one in the loop
        // below must stay the same, or the count never matches the stores made.
        for (auto it = m->begin(); it != m->end(); ++it)
            if (it.value().typeId() == QMetaType::QString && devicelink::decodeBase64Strict(it.value().toString())) ++*remaining;
        if (*remaining == 0 || !ring) {
            d_.settings->remove(key);
            return;
        }
        for (auto it = m->begin(); it != m->end(); ++it) {
            if (it.value().typeId() != QMetaType::QString || !devicelink::decodeBase64Strict(it.value().toString()))
                continue;
            // The callback shares ownership of the counters and the alive flag, so it may run
            // after this function has returned, and it reaches d_ only once the flag has been
            // tested.
            ring->store(it.key(), it.value().toString(), [this, alive = alive_, key, remaining, allOk](bool ok) {
                *allOk = *allOk && ok;
                // The old entry goes only once every key is in the store.
                if (--*remaining == 0 && *allOk && *alive) d_.settings->remove(key);
            });
        }
    };
    move(syncSettings::oldPairedBackups, d_.backupKeys);
    move(syncSettings::oldPairedPrincipals, d_.principalKeys);
}

// ---- records -------------------------------------------------------------------------------

QString SyncService::recordedName(const QString& deviceID) const {
    const auto names = backupNames();
    auto it = names.find(deviceID);
    // A device without a name appears under its id here, while backups gives it the fallback name.
    return it == names.end() ? deviceID : it->second;
}

// Joins the paired ids with the stored records and the live links, one row for each id. A link
// whose device has no key gives no row.
std::vector<SyncBackup> SyncService::backups() const {
    const auto names = backupNames();
    const auto kinds = nodeKinds();
    const double now = d_.clock->now();
    std::vector<SyncBackup> rows;
    for (const QString& id : pairedBackups()) {
        SyncBackup b;
        b.id = id;
        auto n = names.find(id);
        b.name = n == names.end() ? syncTexts::fallbackName : n->second;
        auto l = links_.find(id);
        b.connected = l != links_.end();
        // A link that has been silent for kRespondingSeconds or longer still counts as connected
        // but no longer as responding.
        b.responding = b.connected && now - l->second.lastSeen < kRespondingSeconds;
        if (b.connected) b.report = l->second.report;
        auto k = kinds.find(id);
        b.isOutputs = k != kinds.end() && k->second == QLatin1String("outputs");
        b.isOperator = k != kinds.end() && k->second == QLatin1String("operator");
        b.assigned = assigned(id);
        b.rights = rights(id);
        rows.push_back(std::move(b));
    }
    // Connected devices come first, then names in order. The sort is stable so that equal names,
    // such as two devices with the fallback, keep the order of pairedBackups and do not swap
    // between calls.
    std::stable_sort(rows.begin(), rows.end(), [](const SyncBackup& a, const SyncBackup& b) {
        if (a.connected != b.connected) return a.connected;
        return a.name < b.name;
    });
    return rows;
}

std::set<QUuid> SyncService::assigned(const QString& deviceID) const {
    std::set<QUuid> out;
    const auto map = outputAssignments();
    auto it = map.find(deviceID);
    if (it == map.end()) return out;
    for (const QString& text : it->second) {
        // QUuid::fromString also accepts braces, which make 38 characters; only the plain form
        // counts here. A bad text is skipped and the rest of the list is kept.
        if (text.size() != 36) continue;
        const QUuid id = QUuid::fromString(text);
        if (!id.isNull()) out.insert(id);
    }
    return out;
}

// Keeps an output with one device at most: it is taken out of the stored lists first and then, if
// `on`, added to this device. Moving X from A to B therefore takes a single call for B.
void SyncService::setAssigned(const QUuid& output, bool on, const QString& deviceID) {
    auto map = outputAssignments();
    const QString text = json::uuidText(output);
    // Ignoring case also removes an id that was saved in lower case, which an exact comparison
    // would leave behind as a second owner.
    for (auto& [id, list] : map)
        list.removeIf([&](const QString& t) { return t.compare(text, Qt::CaseInsensitive) == 0; });
    if (on) map[deviceID].append(text);
    setOutputAssignments(map);
    log(QStringLiteral("Uscita ") + text.left(8) + QLatin1Char(' ') +
        (on ? QStringLiteral("assegnata a") : QStringLiteral("tolta da")) + QLatin1Char(' ') + recordedName(deviceID));
    // Must follow the write, because it reads the assignments back from settings. Each link is
    // then marked, not just this device's, since the one that lost the output has to hear of it
    // too.
    applyRemoteOutputs();
    for (auto& [id, link] : links_) link.needsShow = true;
}

// Works out from settings which outputs other computers render and hands them to the controller.
// Whether a device is connected plays no part: its outputs stay remote while its link is down.
void SyncService::applyRemoteOutputs() {
    if (role_ != SyncRole::principal) return;
    ShowController& c = *d_.controller;
    const auto kinds = nodeKinds();
    std::set<QUuid> collected;
    for (const auto& [device, kind] : kinds) {
        // An assignment stored for a device of another kind is left in settings but does not take
        // the output away from this computer.
        if (kind != QLatin1String("outputs")) continue;
        const auto ids = assigned(device);
        collected.insert(ids.begin(), ids.end());
    }
    std::set<QUuid> remote;
    // Ids that the engine does not have are dropped: with A and B assigned and B and C in the
    // engine, only B is remote.
    for (const OutputConfig& o : c.engine().outputs())
        if (collected.count(o.id)) remote.insert(o.id);
    // An unchanged set ends here, so the output windows are not touched without need.
    if (remote == c.remoteOutputIDs()) return;
    c.setRemoteOutputIDs(remote);
    if (c.outputVisible() && c.services().windows) c.services().windows->showOutputs();
}

OperatorRights SyncService::rights(const QString& deviceID) const {
    const auto map = operatorRightsMap();
    auto it = map.find(deviceID);
    if (it == map.end()) return {};
    // Data that does not decode gives the same default rights as a device with no entry.
    return OperatorRights::decode(it->second).value_or(OperatorRights{});
}

void SyncService::setRights(const OperatorRights& r, const QString& deviceID) {
    auto map = operatorRightsMap();
    map[deviceID] = r.encoded();
    setOperatorRightsMap(map);
    log(QStringLiteral("Operatore ") + recordedName(deviceID) + QStringLiteral(": ") + r.summary());
    // Rights travel inside the show message, so a linked operator gets the new ones when the show
    // is sent again; without a link the stored value is enough.
    if (auto it = links_.find(deviceID); it != links_.end()) it->second.needsShow = true;
}

void SyncService::forgetBackup(const QString& deviceID) {
    if (auto it = links_.find(deviceID); it != links_.end()) {
        // The connection is copied out because erasing the link destroys its own reference. The
        // link leaves the map before the close, so whatever the close sets off no longer finds it.
        auto connection = it->second.connection;
        links_.erase(it);
        connection->close();
        emit unlinked(deviceID);
    }
    // The answer may come later, hence the alive flag. A failure is only logged; the name and the
    // assignments below are removed either way.
    d_.backupKeys->forget(deviceID, [this, alive = alive_](bool ok) {
        if (*alive && !ok) log(QStringLiteral("Non riesco a togliere la chiave di abbinamento dall'archivio."));
    });
    auto names = backupNames();
    names.erase(deviceID);
    setBackupNames(names);
    auto map = outputAssignments();
    map.erase(deviceID);
    setOutputAssignments(map);
    // Runs after the assignments are written, so that outputs this device rendered go back to this
    // computer.
    applyRemoteOutputs();
    emit changed();
}

}  // namespace zevor::sync
