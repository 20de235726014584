/*
 * Keeps the current stage scan, fed by one connected tablet at a time or by an imported model, and
 * saves it to disk. start() loads the saved scan first and only then lets update() open the
 * listener; a promoted connection becomes the active one, and its events reach the store, the
 * camera callbacks or the observable state. Changes to the store meet in storeChanged(), which
 * raises the revision and schedules a delayed save. File work goes through the work runner on
 * snapshots, while generation and sequence numbers discard answers that come too late.
 */
#include "scan/ScanServer.h"

#include "devicelink/Frames.h"
#include "devicelink/Messages.h"
#include "devicelink/SecretStore.h"
#include "platform/AppPaths.h"
#include "platform/RegularFile.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"
#include "scan/SavedScan.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QSysInfo>

#include <sys/stat.h>

namespace zevor::scan {

using namespace devicelink;

namespace {
const QString kEnabledSetting = QStringLiteral("scanEnabled");
const QString kSourceSetting = QStringLiteral("scanSourceName");
const QString kOldKeysSetting = QStringLiteral("scanPairedDevices");

// Returns whether the value really changed, which lets the setters below emit their signals only
// on a change.
template <class T> bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
}  // namespace

QString scanServerTexts::oldTablet(const QString& device) {
    return QStringLiteral("KIVO Scan su «") + device + QStringLiteral("» è una versione vecchia: aggiornala per collegarla.");
}

// A later PRETTY_HOSTNAME line overrides an earlier one, since the loop does not stop at the
// first. The prefix is 16 characters long, so PRETTY_HOSTNAME="Regia" leaves "Regia" in quotes,
// and the matching pair is then cut off. An empty or blank value falls back to the host name, then
// to a fixed word.
QString scanServiceName(const QString& machineInfo, const QString& hostName) {
    QString name;
    for (const QString& line : machineInfo.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (!l.startsWith(QLatin1String("PRETTY_HOSTNAME="))) continue;
        name = l.mid(16).trimmed();
        if (name.size() >= 2 && (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('\'')) &&
            name.back() == name.front())
            name = name.mid(1, name.size() - 2);
    }
    if (name.trimmed().isEmpty()) name = hostName.trimmed();
    if (name.isEmpty()) name = QStringLiteral("computer");
    return QStringLiteral("KIVO Zevor su ") + name;
}

// A file that cannot be opened leaves the text empty, which makes the host name decide. The read
// is capped at 64 KiB.
QString systemScanServiceName() {
    QFile f(QStringLiteral("/etc/machine-info"));
    QString info;
    if (f.open(QIODevice::ReadOnly)) info = QString::fromUtf8(f.read(64 * 1024));
    return scanServiceName(info, QSysInfo::machineHostName());
}

ScanServer::ScanServer(Options options, SettingsStore& settings, Scheduler& scheduler, WallClock& wall,
                       KeyRing& keys, WorkRunner& files, const AppPaths& paths, Discovery& discovery,
                       QObject* parent)
    : ScanCameraLink(parent),
      options_(std::move(options)),
      settings_(settings),
      scheduler_(scheduler),
      wall_(wall),
      keys_(keys),
      files_(files),
      paths_(paths),
      discovery_(discovery) {
    // Only restores the switch; no listener opens before start() has run and the saved scan is
    // loaded.
    enabled_ = settings_.boolean(kEnabledSetting, false);
    auto description = scanServiceDescription(options_.serviceName);
    // Asked through a callback, so the service sees the window's present state and not the one at
    // construction.
    description.pairingWindowOpen = [this] { return pairingOpen_; };
    service_ = std::make_unique<ScanLinkService>(std::move(description), settings_, scheduler_, keys_, this);
    service_->onPromoted = [this](PeerId id, const std::shared_ptr<LinkConnection>& c, const std::optional<ScanHello>& h) {
        promote(id, c, h);
    };
    service_->onHello = [this](const ScanHello& h) { hello(h); };
    service_->onLinkEvent = [this](PeerId id, ScanEvent& e) { handle(id, std::move(e)); };
    auto& engine = service_->handshake();
    engine.changed = [this] { emit pairingChanged(); announceChanged(); };
    engine.problem = [this](const QString& text) { setProblem(text); };
    engine.log = [this](const QString& line) { if (log) log(line); };
}

ScanServer::~ScanServer() {
    *alive_ = false;
    // The delayed save is dropped, not carried out: a change made within the last kSaveDelay is
    // not written by this object.
    scheduler_.cancel(saveTask_);
    advert_.reset();
    // The service is a member and outlives this body, so its callbacks are cleared before the
    // other members start to go.
    service_->onPromoted = nullptr;
    service_->onLinkEvent = nullptr;
    service_->onHello = nullptr;
    service_->handshake().changed = nullptr;
    service_->handshake().problem = nullptr;
}

QString ScanServer::savedPath() const { return savedScanPath(paths_.supportFolder()); }

std::optional<QString> ScanServer::pairingPIN() const { return service_->handshake().pairingPIN(); }
std::optional<QString> ScanServer::pairingDevice() const { return service_->handshake().pairingDevice(); }

void ScanServer::announceChanged() { emit ScanCameraLink::changed(); }

// --- service ---------------------------------------------------------------------------------

void ScanServer::start() {
    if (started_) return;
    started_ = true;
    // The load finishes before any tablet can connect, so pieces from disk cannot land on top of
    // fresher ones from a tablet.
    loadSaved([this] {
        loaded_ = true;
        emit loaded();
        update();
    });
}

void ScanServer::update() {
    if (!started_ || !loaded_) return;
    // Does nothing when the listener is already open, so repeated calls are harmless. With the
    // service off, the full stop runs each time, even if nothing was open.
    if (enabled_ && !listenerOpen_) startListener();
    else if (!enabled_) stopListener();
}

void ScanServer::setEnabled(bool on) {
    settings_.setValue(kEnabledSetting, on);
    if (assign(enabled_, on)) {
        emit enabledChanged();
        announceChanged();
    }
    // Runs even when the value did not change: switching on again after a listener failure is what
    // retries it.
    update();
}

void ScanServer::setPairingWindowOpen(bool open) {
    pairingOpen_ = open;
    service_->handshake().pairingWindowChanged();
    emit pairingChanged();
}

void ScanServer::startListener() {
    setProblem(std::nullopt);
    listenerOpen_ = true;
    // Numbers this attempt. If attempt 3 is still pending when a stop or failure raises the
    // counter to 4, its late answer no longer matches and is ignored.
    const uint64_t generation = ++listenGeneration_;
    auto alive = alive_;
    service_->listen(options_.address, options_.port, [this, alive, generation](std::optional<quint16> port, const QString& error) {
        if (!*alive || generation != listenGeneration_ || !listenerOpen_) return;
        if (!port) {
            listenerFailed(scanServerTexts::cannotOpen, error);
            return;
        }
        port_ = *port;
        // Listening means reachable: ready once the network knows the service.
        devicelink::Discovery::AdvertCallbacks callbacks;
        callbacks.registered = [this, generation](const QString&) {
            if (generation != listenGeneration_ || !listenerOpen_) return;
            setListening(true);
            setProblem(std::nullopt);
        };
        callbacks.failed = [this, generation](const QString& text) {
            if (generation != listenGeneration_ || !listenerOpen_) return;
            // The prefix depends on whether the service had already been announced: a lost network
            // if so, a failed opening if not.
            listenerFailed(listening_ ? scanServerTexts::networkDown : scanServerTexts::cannotOpen, text);
        };
        advert_ = discovery_.advertise({kServiceType, options_.serviceName, port_, {}}, std::move(callbacks));
    });
}

// No listener any more: the next update() with the service on opens a new one. Tablets already
// connected stay.
void ScanServer::listenerFailed(const QString& prefix, const QString& error) {
    // Raised first, so that a callback still under way for this attempt finds itself outdated.
    ++listenGeneration_;
    listenerOpen_ = false;
    service_->stopListening();
    advert_.reset();
    setListening(false);
    setProblem(prefix + error);
    if (log) log(prefix + error);
}

void ScanServer::stopListener() {
    // The link is closed while its id is still known; clearing active_ afterwards makes handle()
    // ignore whatever that link may still deliver.
    if (active_) service_->closeLink(active_);
    active_ = 0;
    connection_.reset();
    service_->stop();  // pending connections, the PIN, the listener
    advert_.reset();
    ++listenGeneration_;
    listenerOpen_ = false;
    setListening(false);
    setDeviceName(std::nullopt);
    setDevicePose(std::nullopt);
    setCameraStatus(std::nullopt);
    emit pairingChanged();
    // Sent even when no tablet was connected, so the receiver has to accept a repeated false.
    if (onCameraDevice) onCameraDevice(false);
}

void ScanServer::setListening(bool on) {
    if (assign(listening_, on)) emit listeningChanged();
}

// --- tablets ---------------------------------------------------------------------------------

void ScanServer::hello(const ScanHello& h) {
    // Only explains the problem to the user. The name comes from the device, hence the cleaning
    // before it is shown.
    if (h.version <= 1) setProblem(scanServerTexts::oldTablet(cleanPeerText(h.device)));
}

void ScanServer::promote(PeerId id, std::shared_ptr<LinkConnection> connection, const std::optional<ScanHello>& h) {
    // The newest tablet wins: a different active one is closed, while a repeated promotion of the
    // same id keeps its link.
    if (active_ && active_ != id) service_->closeLink(active_);
    active_ = id;
    connection_ = std::move(connection);
    emit pairingChanged();
    setProblem(std::nullopt);
    // Without a hello the tablet is called "iPad" and taken to have LiDAR but no calibration
    // camera.
    setDeviceName(h ? cleanPeerText(h->device) : QStringLiteral("iPad"));
    if (assign(deviceHasLiDAR_, h ? h->hasLiDAR : true)) emit deviceHasLiDARChanged();
    if (assign(deviceHasCamera_, h && h->calibrationCamera.value_or(false))) emit deviceHasCameraChanged();
    setCameraStatus(std::nullopt);
    announceChanged();
    if (onCameraDevice) onCameraDevice(true);
}

// Clears what belonged to the connection and leaves the listener and the scan alone. It does not
// close the link itself, so a caller that ends a live link must do that first.
void ScanServer::dropActive() {
    active_ = 0;
    connection_.reset();
    setDeviceName(std::nullopt);
    setDevicePose(std::nullopt);
    setCameraStatus(std::nullopt);
    if (onCameraDevice) onCameraDevice(false);
}

void ScanServer::handle(PeerId id, ScanEvent&& event) {
    // Events of a replaced tablet may still be on their way; without this test they would alter
    // the scan of the current one.
    if (id == 0 || id != active_) return;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, scanevent::Mesh> || std::is_same_v<E, scanevent::Remove> ||
                          std::is_same_v<E, scanevent::Clear>) {
                // While a named source is loaded, the tablet may not touch the geometry. This
                // covers Clear too, so the tablet cannot wipe an imported model; the flag records
                // that its data was ignored.
                if (sourceName_) setDeviceIgnored(true);
                else apply(std::move(event));
            } else if constexpr (std::is_same_v<E, scanevent::Pose>) {
                setDevicePose(e.pose);
            } else if constexpr (std::is_same_v<E, scanevent::CameraPreview>) {
                preview(e.picture);
            } else if constexpr (std::is_same_v<E, scanevent::CameraShot>) {
                if (onCameraShot) onCameraShot(e.shot.id, e.shot.jpeg);
            } else if constexpr (std::is_same_v<E, scanevent::CameraStatus>) {
                setCameraStatus(e.status);
            } else if constexpr (std::is_same_v<E, scanevent::Closed>) {
                // The connection state goes first, then the reason is shown, so the message
                // remains after the tablet has gone.
                dropActive();
                if (e.reason) setProblem(cleanPeerText(*e.reason));
            }
        },
        event);
}

void ScanServer::preview(const QByteArray& picture) {
    if (picture.size() > kMaxPreviewBytes) return;
    {
        QBuffer buffer;
        buffer.setData(picture);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Checks the dimensions without decoding the pixels, so an oversized picture costs little.
        const QSize size = reader.size();  // the header only
        if (size.width() > kMaxPreviewSide || size.height() > kMaxPreviewSide) return;
    }
    // A newer picture replaces the one still waiting for its turn.
    waitingPreview_ = picture;
    // At most one delivery is queued. If pictures A, B and C arrive before it runs, only C is
    // delivered.
    if (previewPosted_) return;
    previewPosted_ = true;
    auto alive = alive_;
    scheduler_.post([this, alive] {
        if (!*alive) return;
        // Reset before the callback, so a picture that arrives during it can queue the next
        // delivery.
        previewPosted_ = false;
        auto picture = std::move(waitingPreview_);
        waitingPreview_.reset();
        // The tablet may have left between posting and now, in which case the picture is dropped.
        if (picture && onCameraPreview && active_) onCameraPreview(*picture);
    });
}

bool ScanServer::sendCameraCommand(const ScanCameraCommand& command) {
    return devicelink::sendCameraCommand(connection_.get(), command);
}

void ScanServer::forgetPairedDevices() {
    keys_.forgetAll([this, alive = alive_](bool ok) {
        if (*alive && !ok && log) log(QStringLiteral("Non riesco a dimenticare gli iPad abbinati."));
    });
    settings_.remove(kOldKeysSetting);
    // The link is closed before dropActive() sets its id to zero.
    if (active_) service_->closeLink(active_);
    dropActive();
}

// --- store -----------------------------------------------------------------------------------

void ScanServer::apply(ScanEvent&& event) {
    if (std::holds_alternative<scanevent::Clear>(event)) {
        clearScan();
    } else if (const auto* r = std::get_if<scanevent::Remove>(&event)) {
        // A removal the store reports as having changed nothing raises no revision and triggers no
        // save.
        if (store_.remove(r->id)) storeChanged();
    } else if (auto* m = std::get_if<scanevent::Mesh>(&event)) {
        // Decoded on the I/O thread; moved, not copied, into the store.
        if (store_.putFromTablet(std::make_shared<const ScanMeshPacket>(std::move(m->packet)))) storeChanged();
        else setProblem(scanServerTexts::tooLarge);
    }
}

// The common end of each edit. The save is scheduled before the signals go out, so its snapshot is
// taken before any listener reacts.
void ScanServer::storeChanged() {
    ++revision_;
    lastUpdate_ = wall_.now();
    scheduleSave();
    emit revisionChanged();
    emit lastUpdateChanged();
}

// The name also decides whether tablet geometry is accepted, and it is kept in the settings so
// that a reload restores that choice. The ignored flag starts afresh with each call.
void ScanServer::setSource(const std::optional<QString>& name) {
    if (assign(sourceName_, name)) emit sourceNameChanged();
    setDeviceIgnored(false);
    if (name) settings_.setValue(kSourceSetting, *name);
    else settings_.remove(kSourceSetting);
}

// Dropping the source name lets the tablet feed the scan again. The save that follows has no
// pieces and therefore deletes the file.
void ScanServer::clearScan() {
    store_.clear();
    setSource(std::nullopt);
    storeChanged();
}

void ScanServer::replace(const std::vector<PacketRef>& packets, const QString& name) {
    store_.clear();
    for (const auto& p : packets) store_.putLoaded(p);
    // Set before storeChanged(), so listeners of the revision already see the new name.
    setSource(name);
    storeChanged();
}

void ScanServer::setProblem(const std::optional<QString>& text) {
    if (assign(problem_, text)) emit problemChanged();
}
void ScanServer::setDeviceName(const std::optional<QString>& name) {
    if (assign(deviceName_, name)) {
        emit deviceNameChanged();
        announceChanged();
    }
}
void ScanServer::setDeviceIgnored(bool on) {
    if (assign(deviceIgnored_, on)) emit deviceIgnoredChanged();
}
void ScanServer::setCameraStatus(const std::optional<ScanCameraStatus>& status) {
    if (assign(cameraStatus_, status)) {
        emit cameraStatusChanged();
        announceChanged();
    }
}
void ScanServer::setDevicePose(const std::optional<Matrix4>& pose) {
    if (assign(devicePose_, pose)) emit devicePoseChanged();
}

// --- saved scan ------------------------------------------------------------------------------

namespace {
// Filled by the background step and read by the finishing one, so the two share no server state.
struct SaveResult {
    bool skipped = false;
    bool removed = false;
    int pieces = 0;
    QString error;
};

SaveResult writeSnapshot(const std::vector<PacketRef>& pieces, const QString& path) {
    SaveResult r;
    r.pieces = int(pieces.size());
    if (pieces.empty()) {
        r.removed = true;
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one; the second test makes sure that
        // such a link is removed as well.
        if (!info.exists() && !info.isSymLink()) return r;
        QFile file(path);
        if (!file.remove()) r.error = file.errorString();
        return r;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous scan in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        r.error = file.errorString();
        return r;
    }
    const QByteArray bytes = savedScanBytes(pieces);
    if (file.write(bytes) != bytes.size()) {
        r.error = file.errorString();
        // After cancelWriting(), commit() discards the temporary file instead of replacing the
        // target.
        file.cancelWriting();
        file.commit();
        return r;
    }
    if (!file.commit()) r.error = file.errorString();
    return r;
}
}  // namespace

void ScanServer::scheduleSave() {
    // Each change restarts the delay, so a burst of pieces ends in one write of the latest state.
    // The snapshot copies only the references, not the meshes.
    scheduler_.cancel(saveTask_);
    auto snapshot = std::make_shared<std::vector<PacketRef>>(store_.snapshot());
    const uint64_t sequence = ++saveSequence_;
    auto alive = alive_;
    saveTask_ = scheduler_.after(kSaveDelay, [this, alive, snapshot, sequence] {
        if (!*alive) return;
        saveTask_ = 0;
        auto result = std::make_shared<SaveResult>();
        // Held by shared pointer, so the background step can use it even if the server is gone by
        // then.
        auto lastWritten = lastWritten_;
        const QString path = savedPath();
        QPointer<ScanServer> self(this);
        files_.run(
            [snapshot, sequence, lastWritten, path, result] {
                // A snapshot older than the one written last would bring back what was cleared.
                if (sequence < lastWritten->load()) {
                    result->skipped = true;
                    return;
                }
                *result = writeSnapshot(*snapshot, path);
                // Recorded only on success. Once 6 is written, a late save numbered 5 is skipped,
                // but a failed 6 would not block it.
                if (result->error.isEmpty()) lastWritten->store(sequence);
            },
            [self, result] {
                if (!self || result->skipped) return;
                if (!result->error.isEmpty()) {
                    const QString text = scanServerTexts::cannotSave + result->error;
                    if (self->log) self->log(text);
                    self->setProblem(text);
                } else if (result->removed) {
                    emit self->fileRemoved();
                } else {
                    emit self->saved(result->pieces);
                }
            });
    });
}

void ScanServer::loadSaved(std::function<void()> done) {
    struct Loaded {
        std::vector<PacketRef> pieces;
        std::optional<QDateTime> modified;
    };
    auto loaded = std::make_shared<Loaded>();
    const QString path = savedPath();
    QPointer<ScanServer> self(this);
    files_.run(
        [loaded, path] {
            RegularFile file = RegularFile::open(path);
            if (!file.isOpen()) return;
            auto bytes = file.read(file.size());
            if (!bytes) return;
            loaded->pieces = readSavedScan(*bytes);
            struct stat st {};
            // Taken from the open descriptor, so the time belongs to the file just read. 10 s and
            // 250,000,000 ns become 10,250 ms.
            if (::fstat(file.fd(), &st) == 0)
                loaded->modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        },
        [self, loaded, done = std::move(done)] {
            if (!self) return;
            // With no pieces the stored source name is not restored either, so an old name cannot
            // keep tablet geometry out of an empty scan.
            if (!loaded->pieces.empty()) {
                for (auto& p : loaded->pieces) self->store_.putLoaded(std::move(p));
                if (assign(self->sourceName_, self->settings_.text(kSourceSetting))) emit self->sourceNameChanged();
                // Bypasses storeChanged() on purpose of keeping the file's own time as the last
                // update and not writing back what was just read.
                ++self->revision_;
                self->lastUpdate_ = loaded->modified;
                emit self->revisionChanged();
                emit self->lastUpdateChanged();
            }
            // Runs for a missing or unreadable file too, since start() depends on it to open the
            // listener.
            done();
        });
}

void ScanServer::objText(std::function<void(QByteArray)> done) const {
    // Later edits do not affect the export. Neither step captures the server, so the result can be
    // delivered without it.
    auto snapshot = std::make_shared<std::vector<PacketRef>>(store_.snapshot());
    auto text = std::make_shared<QByteArray>();
    files_.run([snapshot, text] { *text = scan::objText(*snapshot); }, [text, done = std::move(done)] { done(std::move(*text)); });
}

}  // namespace zevor::scan
