/*
 * Asks a tablet for pictures over a link and answers each photo request once, with a decoded
 * picture or with nothing. nextFrame files the callback in waiting_ under a number and sends that
 * number along; the reply in shot, the time-out, a lost device or stop takes the entry out and
 * calls it. Entries leave waiting_ before their callback runs, so a callback may ask for the next
 * photo. start installs the link's callbacks, stop removes them, and the weak copies of alive_
 * turn late calls into nothing once the camera is gone.
 */
#include "calibration/RemoteCalibrationCamera.h"

#include "devicelink/ScanCameraLink.h"

#include <QBuffer>
#include <QImageReader>

namespace zevor {

using Action = devicelink::ScanCameraCommand::Action;

std::variant<std::unique_ptr<RemoteCalibrationCamera>, CalibrationCameraError> RemoteCalibrationCamera::make(
    devicelink::ScanCameraLink& link, Scheduler& scheduler) {
    const auto name = link.deviceName();
    if (!name) return CalibrationCameraError::iPadMissing;
    if (!link.deviceHasCamera()) return CalibrationCameraError::iPadOld;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<RemoteCalibrationCamera>(new RemoteCalibrationCamera(link, scheduler, *name));
}

RemoteCalibrationCamera::RemoteCalibrationCamera(devicelink::ScanCameraLink& link, Scheduler& scheduler, QString name)
    : link_(link), scheduler_(scheduler), name_(std::move(name)) {}

RemoteCalibrationCamera::~RemoteCalibrationCamera() {
    stop();
    failAll();
}

namespace {

// The JPEG reader fills a cut-off picture with grey and calls it read; a
// photo like that would decode into a wrong map, so a JPEG must reach its end marker.
bool cutOffJpeg(const QByteArray& data) {
    // Only data that opens like a JPEG is tested; other formats are left to the image reader.
    if (!data.startsWith("\xff\xd8")) return false;
    qsizetype end = data.size();
    while (end > 0 && data[end - 1] == '\0') --end;  // some encoders pad
    // Four bytes are the least that hold both markers. FF D8 ... FF D9 00 00 loses its two zeros,
    // then ends in FF D9 and passes.
    return end < 4 || uchar(data[end - 2]) != 0xff || uchar(data[end - 1]) != 0xd9;
}

}  // namespace

std::optional<QImage> RemoteCalibrationCamera::decodePicture(const QByteArray& data) {
    if (cutOffJpeg(data)) return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A side of 8192 passes and 8193 does not. A header that cannot be read gives an invalid size
    // and ends here too.
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide) return std::nullopt;
    QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    return picture;
}

std::vector<uint32_t> RemoteCalibrationCamera::waitingIDs() const {
    std::vector<uint32_t> ids;
    for (const auto& [id, w] : waiting_) ids.push_back(id);
    return ids;
}

void RemoteCalibrationCamera::send(Action action, uint32_t id) { link_.sendCameraCommand({action, id}); }

std::optional<CalibrationCameraError> RemoteCalibrationCamera::start() {
    if (!link_.deviceName()) return CalibrationCameraError::iPadMissing;
    running_ = true;
    std::weak_ptr<int> alive = alive_;
    link_.onCameraPreview = [this, alive](const QByteArray& data) {
        if (alive.expired()) return;
        if (auto picture = decodePicture(data); picture && onPreview) onPreview(*picture);
    };
    link_.onCameraShot = [this, alive](uint32_t id, const QByteArray& data) {
        if (!alive.expired()) shot(id, data);
    };
    // When a device becomes active, start is sent again, and lock too if it is wanted. When it
    // goes, the waiting photos fail at once instead of each running to its time-out.
    link_.onCameraDevice = [this, alive](bool active) {
        if (alive.expired() || !running_) return;
        if (active) {
            send(Action::start);
            if (locked_) send(Action::lock);
        } else {
            failAll();
        }
    };
    send(Action::start);
    return std::nullopt;
}

void RemoteCalibrationCamera::stop() {
    if (!running_) return;
    // Cleared before failAll, so a callback that calls nextFrame from there is refused at once and
    // leaves nothing waiting.
    running_ = false;
    send(Action::stop);
    link_.onCameraPreview = nullptr;
    link_.onCameraShot = nullptr;
    link_.onCameraDevice = nullptr;
    failAll();
}

void RemoteCalibrationCamera::nextFrame(FrameCallback done) {
    if (!running_ || !link_.deviceName()) {
        done(std::nullopt);
        return;
    }
    const uint32_t id = nextID_++;  // wraps past 4294967295
    send(Action::shot, id);
    std::weak_ptr<int> alive = alive_;
    const auto timeout = scheduler_.after(shotTimeout, [this, alive, id] {
        if (alive.expired()) return;
        auto it = waiting_.find(id);
        if (it == waiting_.end()) return;
        FrameCallback answer = std::move(it->second.done);
        waiting_.erase(it);
        answer(std::nullopt);
    });
    // After a wrap an id may still be awaited from four billion shots ago: that old wait ends now.
    if (auto old = waiting_.find(id); old != waiting_.end()) {
        Waiting w = std::move(old->second);
        waiting_.erase(old);
        // Left running, the old time-out would find the new entry under the same id and end it
        // early.
        scheduler_.cancel(w.timeout);
        w.done(std::nullopt);
    }
    waiting_[id] = Waiting{std::move(done), timeout};
}

void RemoteCalibrationCamera::shot(uint32_t id, const QByteArray& data) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return;  // late, another camera's, or never asked for
    Waiting w = std::move(it->second);
    waiting_.erase(it);
    scheduler_.cancel(w.timeout);
    w.done(decodePicture(data));
}

void RemoteCalibrationCamera::failAll() {
    // Emptying waiting_ first keeps both loops on a local map, even if a callback adds a request.
    auto all = std::exchange(waiting_, {});
    // An answer may let the camera go; nothing of it is touched after the first.
    for (auto& [id, w] : all) scheduler_.cancel(w.timeout);
    for (auto& [id, w] : all) w.done(std::nullopt);
}

void RemoteCalibrationCamera::lockExposure() {
    // Kept so that a device that becomes active later gets the lock as well.
    locked_ = true;
    send(Action::lock);
}

void RemoteCalibrationCamera::unlockExposure() {
    locked_ = false;
    send(Action::unlock);
}

}  // namespace zevor
