#include "calibration/DeviceCalibrationCamera.h"

#include "calibration/FrameGrabber.h"
#include "platform/WorkRunner.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <map>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zevor {

namespace {

// Capture devices of this system are named by their node (/dev/videoN).
bool isDeviceNode(const QString& id) { return id.startsWith(QLatin1Char('/')); }

int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// A control the device has and that is not switched off or read-only right now.
bool usable(int fd, __u32 id, v4l2_queryctrl& q) {
    q = {};
    q.id = id;
    if (xioctl(fd, VIDIOC_QUERYCTRL, &q) < 0) return false;
    return !(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY));
}

bool menuHas(int fd, const v4l2_queryctrl& q, int value) {
    if (q.type != V4L2_CTRL_TYPE_MENU) return value >= q.minimum && value <= q.maximum;
    if (value < q.minimum || value > q.maximum) return false;
    v4l2_querymenu m{};
    m.id = q.id;
    m.index = __u32(value);
    return xioctl(fd, VIDIOC_QUERYMENU, &m) == 0;
}

void setControl(int fd, __u32 id, int value) {
    v4l2_control c{};
    c.id = id;
    c.value = value;
    xioctl(fd, VIDIOC_S_CTRL, &c);
}

// Exposure and white balance of a device node held or automatic; whatever
// the device lacks (or a node that will not open) is left as it is.
void setExposureLocked(const QString& node, bool locked) {
    const QByteArray path = node.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    v4l2_queryctrl q;
    if (usable(fd, V4L2_CID_EXPOSURE_AUTO, q)) {
        // Many cameras know only manual and aperture priority as their automatic mode.
        int mode = V4L2_EXPOSURE_MANUAL;
        if (!locked) mode = menuHas(fd, q, V4L2_EXPOSURE_APERTURE_PRIORITY) ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_AUTO;
        if (menuHas(fd, q, mode)) setControl(fd, V4L2_CID_EXPOSURE_AUTO, mode);
    }
    if (usable(fd, V4L2_CID_AUTO_WHITE_BALANCE, q)) setControl(fd, V4L2_CID_AUTO_WHITE_BALANCE, locked ? 0 : 1);
    ::close(fd);
}

// A control write is a USB transfer that a hung camera can hold for seconds: one thread of its
// own, in the order asked, so a lock and the unlock after it land in that order.
WorkPool& controlsPool() {
    static WorkPool* pool = new WorkPool(QStringLiteral("calibration-camera"), 1);
    return *pool;
}

// Runs `fn` on the main thread; the application outlives every camera.
template <class F>
void onMainThread(F fn) {
    if (QObject* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

// Touched on the main thread only; the backend's thread holds it weakly.
struct DeviceCalibrationCamera::State {
    DeviceCalibrationCamera* owner = nullptr;
    Scheduler& scheduler;
    std::shared_ptr<FrameGrabber> grabber;
    std::unique_ptr<media::CaptureStream> stream;
    struct Pending {
        FrameCallback done;
        Scheduler::TaskId timeout = 0;
    };
    std::map<uint64_t, Pending> pending;
    uint64_t nextTicket = 1;
    bool locked = false;

    State(Scheduler& s, const MediaClock& clock) : scheduler(s), grabber(std::make_shared<FrameGrabber>(clock)) {}

    // Whoever takes the entry out answers it: the frame, the time-out or a stop.
    void answer(uint64_t ticket, std::optional<QImage> picture) {
        auto it = pending.find(ticket);
        if (it == pending.end()) return;
        Pending p = std::move(it->second);
        pending.erase(it);
        scheduler.cancel(p.timeout);
        p.done(std::move(picture));
    }
    void answerAll() {
        grabber->takeWaiters();
        auto all = std::exchange(pending, {});
        // An answer may let the camera go; nothing of it is touched after the first.
        for (auto& [ticket, p] : all) scheduler.cancel(p.timeout);
        for (auto& [ticket, p] : all) p.done(std::nullopt);
    }
};

std::variant<std::unique_ptr<DeviceCalibrationCamera>, CalibrationCameraError> DeviceCalibrationCamera::make(
    media::CaptureBackend& backend, const QString& id, Scheduler& scheduler, const MediaClock& clock) {
    for (const auto& d : backend.videoDevices())
        if (d.id == id)
            return std::unique_ptr<DeviceCalibrationCamera>(
                new DeviceCalibrationCamera(backend, id, d.name, scheduler, clock));
    return CalibrationCameraError::notFound;
}

DeviceCalibrationCamera::DeviceCalibrationCamera(media::CaptureBackend& backend, QString id, QString name,
                                                 Scheduler& scheduler, const MediaClock& clock)
    : backend_(backend), id_(std::move(id)), name_(std::move(name)), state_(std::make_shared<State>(scheduler, clock)) {
    state_->owner = this;
    std::weak_ptr<State> weak = state_;
    state_->grabber->onPreview = [weak](const QImage& picture) {
        onMainThread([weak, picture] {
            auto s = weak.lock();
            if (s && s->owner->onPreview) s->owner->onPreview(picture);
        });
    };
}

DeviceCalibrationCamera::~DeviceCalibrationCamera() {
    stop();
    state_->owner = nullptr;
}

bool DeviceCalibrationCamera::running() const { return state_->stream != nullptr; }
int DeviceCalibrationCamera::waitingCount() const { return int(state_->pending.size()); }

std::optional<CalibrationCameraError> DeviceCalibrationCamera::start() {
    if (state_->stream) return std::nullopt;
    const auto devices = backend_.videoDevices();
    if (std::none_of(devices.begin(), devices.end(), [&](const auto& d) { return d.id == id_; }))
        return CalibrationCameraError::notFound;
    if (isDeviceNode(id_)) {
        // The capture stack reports a node it may not open as just failing; the node's
        // permissions tell why (without opening the device, which may take a while).
        const QByteArray path = id_.toLocal8Bit();
        if (::access(path.constData(), R_OK | W_OK) != 0) {
            if (errno == EACCES || errno == EPERM) return CalibrationCameraError::denied;
            if (errno == ENOENT) return CalibrationCameraError::notFound;
        }
    }
    std::weak_ptr<State> weak = state_;
    auto ended = [weak] {
        onMainThread([weak] {
            if (auto s = weak.lock()) s->answerAll();
        });
    };
    state_->stream = backend_.open(id_, FrameGrabber::sinkOf(state_->grabber, ended));
    if (!state_->stream) return CalibrationCameraError::cannotOpen;
    return std::nullopt;
}

void DeviceCalibrationCamera::stop() {
    const bool wasRunning = state_->stream != nullptr;
    state_->stream.reset();
    if (wasRunning || state_->locked) setLocked(false);
    // Nothing more will come for them.
    state_->answerAll();
}

void DeviceCalibrationCamera::nextFrame(FrameCallback done) {
    if (!state_->stream) {
        done(std::nullopt);
        return;
    }
    const uint64_t ticket = state_->nextTicket++;
    std::weak_ptr<State> weak = state_;
    const auto timeout = state_->scheduler.after(frameTimeout, [weak, ticket] {
        if (auto s = weak.lock()) s->answer(ticket, std::nullopt);
    });
    state_->pending.emplace(ticket, State::Pending{std::move(done), timeout});
    state_->grabber->addWaiter([weak, ticket](std::optional<QImage> picture) {
        onMainThread([weak, ticket, picture = std::move(picture)]() mutable {
            if (auto s = weak.lock()) s->answer(ticket, std::move(picture));
        });
    });
}

void DeviceCalibrationCamera::lockExposure() { setLocked(true); }
void DeviceCalibrationCamera::unlockExposure() { setLocked(false); }

void DeviceCalibrationCamera::setLocked(bool locked) {
    state_->locked = locked;
    if (isDeviceNode(id_)) controlsPool().run([node = id_, locked] { setExposureLocked(node, locked); }, {});
}

}  // namespace zevor
