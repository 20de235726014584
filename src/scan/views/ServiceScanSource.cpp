/*
 * Adapts the scan server and the photogrammetry job to the one interface the window observes.
 * Their many change signals all end in a single changed() without arguments, after which a
 * listener reads link() and photos() again for the full state. Operations go the other way,
 * straight to the server or the job. Both are held by reference and must outlive this object; the
 * only state kept here is whether photogrammetry is supported.
 */
#include "devicelink/SecretStore.h"
#include "scan/ScanServer.h"
#include "scan/views/ScanViewSource.h"

namespace zevor::scan {

ServiceScanSource::ServiceScanSource(ScanServer& server, PhotogrammetryJob& job, Reconstruction& reconstruction)
    : server_(server), job_(job) {
    const auto notify = [this] { emit changed(); };
    // One loop can connect these because the signals share one pointer type. A server property
    // missing from the list would still be read by link(), but its change alone would not refresh
    // the window.
    for (auto signal : {&ScanServer::enabledChanged, &ScanServer::listeningChanged, &ScanServer::problemChanged,
                        &ScanServer::deviceNameChanged, &ScanServer::deviceHasLiDARChanged,
                        &ScanServer::devicePoseChanged, &ScanServer::revisionChanged, &ScanServer::lastUpdateChanged,
                        &ScanServer::sourceNameChanged, &ScanServer::deviceIgnoredChanged,
                        &ScanServer::pairingChanged})
        connect(&server_, signal, this, notify);
    for (auto signal : {&PhotogrammetryJob::detailChanged, &PhotogrammetryJob::phaseChanged,
                        &PhotogrammetryJob::folderNameChanged, &PhotogrammetryJob::imageCountChanged,
                        &PhotogrammetryJob::skippedChanged, &PhotogrammetryJob::progressChanged,
                        &PhotogrammetryJob::remainingChanged, &PhotogrammetryJob::stageChanged})
        connect(&job_, signal, this, notify);
    // "Dimentica gli iPad abbinati" shows while any tablet is paired.
    connect(&server_.keys(), &devicelink::KeyRing::changed, this, notify);
    // The support answer comes through a plain callback, which Qt does not disconnect when this
    // object dies. The weak pointer expires with alive_, so a late answer returns before it
    // touches `this`. Until an answer arrives, supported_ stays true.
    std::weak_ptr<bool> alive = alive_;
    reconstruction.checkSupport([this, alive](bool ok) {
        if (alive.expired()) return;
        supported_ = ok;
        emit changed();
    });
}

// Builds a fresh copy on each call, so a caller's snapshot does not follow later changes. The
// pairing address and suspension come from the handshake, and hasPairedDevices from whether the
// key ring is empty.
ScanLinkState ServiceScanSource::link() const {
    ScanLinkState s;
    s.enabled = server_.enabled();
    s.listening = server_.listening();
    s.problem = server_.problem();
    s.deviceName = server_.deviceName();
    s.deviceHasLiDAR = server_.deviceHasLiDAR();
    s.pairingPIN = server_.pairingPIN();
    s.pairingDevice = server_.pairingDevice();
    s.pairingAddress = server_.handshake().pairingAddress();
    s.pairingSuspended = server_.handshake().pairingSuspended();
    s.hasPairedDevices = !server_.keys().keys().empty();
    s.serviceName = server_.serviceName();
    s.sourceName = server_.sourceName();
    s.deviceIgnored = server_.deviceIgnored();
    s.pieces = server_.pieceCount();
    s.triangles = server_.triangleCount();
    s.lastUpdate = server_.lastUpdate();
    return s;
}

PhotoJobState ServiceScanSource::photos() const {
    PhotoJobState p;
    p.supported = supported_;
    p.detail = job_.detail();
    p.phase = job_.phase();
    p.folderName = job_.folderName();
    p.imageCount = job_.imageCount();
    p.skipped = job_.skipped();
    p.progress = job_.progress();
    p.remaining = job_.remaining();
    p.stage = job_.stage();
    p.hasSession = job_.hasSession();
    return p;
}

// Hands out the server's own map, not a copy: unlike link(), what the caller holds changes with
// the server.
const std::map<QUuid, ScanMesh>& ServiceScanSource::meshes() const { return server_.meshes(); }
int ServiceScanSource::revision() const { return server_.revision(); }
std::optional<devicelink::Matrix4> ServiceScanSource::pose() const { return server_.devicePose(); }
void ServiceScanSource::setEnabled(bool on) { server_.setEnabled(on); }
void ServiceScanSource::setPairingWindowOpen(bool open) { server_.setPairingWindowOpen(open); }

void ServiceScanSource::forgetPairedDevices() { server_.forgetPairedDevices(); }

void ServiceScanSource::clearScan() { server_.clearScan(); }
void ServiceScanSource::replace(const std::vector<PacketRef>& packets, const QString& name) {
    server_.replace(packets, name);
}
// `done` goes on as it is, without the alive_ check used for the support answer, so the caller
// must guard whatever it captures.
void ServiceScanSource::objText(std::function<void(QByteArray)> done) { server_.objText(std::move(done)); }
void ServiceScanSource::setDetail(PhotogrammetryDetail detail) { job_.setDetail(detail); }
void ServiceScanSource::startPhotos(const QString& folder) { job_.start(folder); }
void ServiceScanSource::cancelPhotos() {
    // Without a session the call does nothing.
    if (job_.hasSession()) job_.cancel();
}

}  // namespace zevor::scan
