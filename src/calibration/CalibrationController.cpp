/*
 * Drives a calibration from the first pattern to the changed output mapping. start() creates a
 * Run, then step(), photograph() and received() hand over to one another once per frame until none
 * is left and decode() takes the photos. finishRun() ends a run on success, failure and
 * cancellation alike. Timer, camera and decoder answers arrive later, so each carries the run's
 * number and a QPointer and is dropped when either no longer matches. apply() works only on the
 * map a successful decode left behind, with whatever quad is set by then.
 */
#include "calibration/CalibrationController.h"

#include "calibration/GrayCodeDecoder.h"
#include "calibration/Texts.h"
#include "control/ShowController.h"
#include "devicelink/ScanCameraLink.h"
#include "model/Homography.h"
#include "model/Output.h"
#include "playback/EngineOverlays.h"
#include "playback/PlaybackEngine.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {
const QString kCameraKey = QStringLiteral("calibrationCameraID");
const QString kSettleKey = QStringLiteral("calibrationSettle");
// Only read here, with false as the default: it decides whether refreshCameras() lists the
// simulated camera.
const QString kSimulatorKey = QStringLiteral("calibrationSimulator");
}  // namespace

QString CalibrationPhase::describe() const {
    switch (kind) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::capturing: return QStringLiteral("capturing %1/%2").arg(index).arg(total);
    case Kind::decoding: return QStringLiteral("decoding");
    case Kind::done: return QStringLiteral("done");
    case Kind::failed: return QStringLiteral("failed: ") + message;
    }
    return {};
}

// One capture run: what was taken at start, and how far it got.
struct CalibrationController::Run {
    // Compared by the late callbacks; a different number means the answer belongs to an earlier
    // run.
    int number = 0;
    std::vector<GrayCodeFrame> frames;
    size_t next = 0;  // the frame being shown
    double settle = defaultSettle;
    // Shared with camera_, so the object is still there for finishRun() to unlock even if the
    // controller has let go of it.
    std::shared_ptr<CalibrationCamera> camera;
    // Fixed at start: choosing another output during the run does not move the patterns.
    QUuid output;
    GrayCodeDecoder::Captures captures;
    // The white photo as the camera gave it, for display; the captures hold only grey versions.
    std::optional<QImage> white;
    // Zero when no timer is pending, which finishRun() relies on.
    Scheduler::TaskId wait = 0;
    bool exposureLocked = false;
};

// Scales the quad by 0.94 about its centre, so its shape and corner order stay the same. For the
// default quad the centre is (0.5, 0.5), and the corner (0.2, 0.2) moves to 0.2 + 0.3 × 0.06 =
// 0.218 on both axes.
CalibrationController::Quad CalibrationController::inset(const Quad& p) {
    const QPointF c = (p[0] + p[1] + p[2] + p[3]) * 0.25;
    Quad out;
    for (size_t i = 0; i < 4; ++i) out[i] = p[i] + (c - p[i]) * 0.06;
    return out;
}

// The finite test has to come first, as std::clamp would let NaN through. Examples: 0 gives 0.4,
// 0.05 gives 0.15 and 3 gives 1.5.
double CalibrationController::sanitisedSettle(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return defaultSettle;
    return std::clamp(seconds, minSettle, maxSettle);
}

CalibrationController::CalibrationController(Services services, QObject* parent) : QObject(parent), s_(std::move(services)) {
    QPointer<CalibrationController> self(this);
    // Replaces any function the caller supplied. It reads the engine's current pattern at each
    // call, and gives none once the controller is gone or nothing is shown.
    s_.cameras.shownPattern = [self]() -> std::optional<QImage> {
        if (!self || !self->s_.engine) return std::nullopt;
        const auto& shown = self->s_.engine->calibrationPattern();
        if (!shown) return std::nullopt;
        return shown->image;
    };
    // The stored camera is only remembered here: it is neither opened nor checked against the list
    // until refreshCameras() or openCamera() runs.
    if (s_.settings) {
        cameraID_ = s_.settings->text(kCameraKey).value_or(QString());
        if (const auto v = s_.settings->value(kSettleKey)) {
            bool ok = false;
            const double d = v->toDouble(&ok);
            settle_ = ok ? sanitisedSettle(d) : defaultSettle;
        }
    }
}

CalibrationController::~CalibrationController() {
    // The run ends before the camera stops, so the pattern leaves the output and the exposure is
    // unlocked while the camera is still running.
    if (run_) reset();
    if (camera_) camera_->stop();
}

void CalibrationController::setOutputID(const std::optional<QUuid>& id) {
    if (id == outputID_) return;
    outputID_ = id;
    emit outputIDChanged();
}

void CalibrationController::setCameraID(const QString& id) {
    // Saved even when the id is unchanged, so a choice equal to the current one still reaches the
    // settings.
    if (s_.settings) s_.settings->setValue(kCameraKey, id);
    if (id == cameraID_) return;
    cameraID_ = id;
    emit cameraIDChanged();
    // Switches over at once only if a camera is already open; otherwise the new choice waits for
    // openCamera().
    if (camera_) openCamera();
}

void CalibrationController::setSettle(double seconds) {
    // The sanitised value is the one stored and compared, so setting 3 twice saves 1.5 both times
    // but signals at most once.
    const double v = sanitisedSettle(seconds);
    if (s_.settings) s_.settings->setValue(kSettleKey, v);
    if (v == settle_) return;
    settle_ = v;
    emit settleChanged();
}

void CalibrationController::setGridSize(int size) {
    if (size == gridSize_) return;
    gridSize_ = size;
    emit gridSizeChanged();
}

void CalibrationController::setQuad(const Quad& quad) {
    // One corner that is not finite rejects the whole quad and the old one stays. Values outside 0
    // to 1 are accepted here; only setCorner() clamps.
    for (const QPointF& p : quad)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
    if (quad == quad_) return;
    quad_ = quad;
    emit quadChanged();
}

void CalibrationController::setCorner(int index, QPointF point) {
    if (index < 0 || index > 3) return;
    Quad q = quad_;
    // Clamping lets NaN through, but setQuad() then refuses it.
    q[size_t(index)] = QPointF(std::clamp(point.x(), 0.0, 1.0), std::clamp(point.y(), 0.0, 1.0));
    setQuad(q);
}

void CalibrationController::setPhase(const CalibrationPhase& phase) {
    // An equal phase is not announced; during capture the index differs from frame to frame, so
    // each step still signals.
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

void CalibrationController::setCameraProblem(const std::optional<QString>& text) {
    if (text == cameraProblem_) return;
    cameraProblem_ = text;
    emit cameraProblemChanged();
}

void CalibrationController::setAppliedMessage(const std::optional<QString>& text) {
    if (text == appliedMessage_) return;
    appliedMessage_ = text;
    emit appliedMessageChanged();
}

// Forgets what the last decode produced, signalling only for what was there. The quad is kept, so
// corners the operator placed survive.
void CalibrationController::clearResults() {
    setAppliedMessage(std::nullopt);
    if (map_) {
        map_.reset();
        emit mapChanged();
    }
    if (overlay_) {
        overlay_.reset();
        emit overlayChanged();
    }
    if (whiteImage_) {
        whiteImage_.reset();
        emit whiteImageChanged();
    }
}

void CalibrationController::refreshCameras() {
    const bool simulator = s_.settings && s_.settings->boolean(kSimulatorKey, false);
    std::vector<CalibrationCameraInfo> list = CalibrationCameraInfo::available(simulator, s_.cameras);
    const auto has = [&](const QString& id) {
        return std::any_of(list.begin(), list.end(), [&](const CalibrationCameraInfo& c) { return c.id == id; });
    };
    // The tablet stays chosen while it is away.
    if (cameraID_ == CalibrationCameraInfo::tabletID && !has(CalibrationCameraInfo::tabletID))
        list.insert(list.begin(), {CalibrationCameraInfo::tabletID, calibrationTexts::tabletAwayName});
    // Entries compare by id and name, so a renamed camera is announced too.
    if (list != cameras_) {
        cameras_ = list;
        emit camerasChanged();
    }
    // A choice that is still listed stands, and so does the tablet while away; only a vanished
    // camera or an empty choice is replaced below.
    if (has(cameraID_) || (cameraID_ == CalibrationCameraInfo::tabletID)) return;
    // Takes the first entry that is neither the simulated camera nor one with "FaceTime" in its
    // name, in any letter case.
    for (const auto& c : cameras_)
        if (c.id != CalibrationCameraInfo::simulatorID && !c.name.contains(QStringLiteral("FaceTime"), Qt::CaseInsensitive)) {
            setCameraID(c.id);
            return;
        }
    // Only passed-over cameras are left, so the first of them is taken; an empty list gives an
    // empty id, which openCamera() reports as no camera.
    setCameraID(cameras_.empty() ? QString() : cameras_.front().id);
}

void CalibrationController::closeCamera() {
    if (!camera_) return;
    // Cleared before stop(), so a picture delivered while stopping does not reach the preview.
    camera_->onPreview = {};
    camera_->stop();
    camera_.reset();
}

void CalibrationController::openCamera() {
    // The old camera is released before the new one is made, which matters when both are the same
    // device.
    closeCamera();
    setCameraProblem(std::nullopt);
    if (cameraID_.isEmpty()) {
        setCameraProblem(calibrationTexts::noCamera);
        return;
    }
    OpenedCalibrationCamera made = makeCalibrationCamera(cameraID_, s_.cameras);
    if (!made.camera) {
        setCameraProblem(text(made.error.value_or(CalibrationCameraError::cannotOpen)));
        return;
    }
    QPointer<CalibrationController> self(this);
    made.camera->onPreview = [self](const QImage& picture) {
        // Once a run is done, live pictures are ignored and preview_ keeps the last one from
        // before.
        if (!self || self->phase_.kind == CalibrationPhase::Kind::done) return;
        self->preview_ = picture;
        emit self->previewChanged();
    };
    // A camera that fails to start is destroyed on return and camera_ stays null, so start() can
    // take a non-null camera_ as one that was started.
    if (const auto error = made.camera->start()) {
        made.camera->onPreview = {};
        setCameraProblem(text(*error));
        return;
    }
    camera_ = std::move(made.camera);
}

// Ignored during a run, so the list and the camera do not change between photos. Otherwise the
// tablet is opened if it is the chosen camera, is not already open without a problem, and its link
// reports a name.
void CalibrationController::iPadChanged() {
    if (phase_.running()) return;
    refreshCameras();
    if (cameraID_ != CalibrationCameraInfo::tabletID) return;
    if (camera_ && !cameraProblem_) return;
    if (s_.cameras.tablet && s_.cameras.tablet->deviceName()) openCamera();
}

bool CalibrationController::exposureLocked() const { return run_ && run_->exposureLocked; }

std::optional<QUuid> CalibrationController::targetOutput() const {
    if (!s_.engine) return std::nullopt;
    const auto& outs = s_.engine->outputs();
    if (!outputID_) {
        if (outs.empty()) return std::nullopt;
        return outs.front().id;
    }
    // A chosen output that has gone gives none rather than the first one, so patterns and mappings
    // do not land on an output nobody picked.
    const bool there = std::any_of(outs.begin(), outs.end(), [&](const OutputConfig& o) { return o.id == *outputID_; });
    return there ? outputID_ : std::nullopt;
}

void CalibrationController::start() {
    if (phase_.running() || !s_.engine) return;
    const auto output = targetOutput();
    if (!output) {
        // A stale choice would photograph nothing 38 times; no output at all is no run.
        if (outputID_) setPhase(CalibrationPhase::failed(calibrationTexts::outputGone));
        return;
    }
    if (s_.controller && !s_.controller->outputVisible()) {
        setPhase(CalibrationPhase::failed(calibrationTexts::outputsOff));
        return;
    }
    // openCamera() has already set the camera problem when this fails. The results are cleared
    // only after every check, so a refused start leaves the previous map usable.
    if (!camera_) openCamera();
    if (!camera_) return;
    clearResults();
    run_ = std::make_unique<Run>();
    run_->number = ++runNumber_;
    run_->frames = plan_.frames();
    run_->settle = sanitisedSettle(settle_);
    run_->camera = camera_;
    run_->output = *output;
    step();
}

// Shows the next frame and waits for it to settle; after the last one, decodes.
void CalibrationController::step() {
    Run& r = *run_;
    while (r.next < r.frames.size()) {
        setPhase(CalibrationPhase::capturing(int(r.next) + 1, int(r.frames.size())));
        QImage picture = plan_.image(r.frames[r.next]);
        // A frame without a picture is skipped without a photo, so the captures have no entry for
        // it.
        if (picture.isNull()) {
            ++r.next;
            continue;
        }
        s_.engine->setCalibrationPattern(CalibrationPattern{r.output, std::move(picture)});
        QPointer<CalibrationController> self(this);
        const int number = r.number;
        // The wait gives output and camera time to show the new pattern before the photo. reset()
        // may end the run meanwhile, hence the number check.
        r.wait = s_.scheduler->after(r.settle, [self, number] {
            if (!self || !self->run_ || self->run_->number != number) return;
            // This task has fired, so finishRun() must not try to cancel it.
            self->run_->wait = 0;
            self->photograph();
        });
        return;
    }
    decode();
}

// Asks for one picture; received() stores it and calls step() again, which closes the loop.
void CalibrationController::photograph() {
    QPointer<CalibrationController> self(this);
    const int number = run_->number;
    run_->camera->nextFrame([self, number](std::optional<QImage> photo) {
        if (self) self->received(number, std::move(photo));
    });
}

void CalibrationController::received(int number, std::optional<QImage> photo) {
    if (!run_ || run_->number != number) return;  // cancelled or superseded
    Run& r = *run_;
    std::optional<GrayImage> grey;
    if (photo) grey = GrayImage::fromImage(*photo, photoMaxWidth);
    // One missing or unusable photo fails the whole run; there is no second try for a frame.
    if (!grey) {
        finishRun(CalibrationPhase::failed(calibrationTexts::noPhoto));
        return;
    }
    const GrayCodeFrame frame = r.frames[r.next];
    r.captures[frame] = std::move(*grey);
    // Exposure is locked once the white picture is in, so the frames after it are taken with the
    // same exposure and their brightness can be compared.
    if (frame.kind == GrayCodeFrame::Kind::white) {
        r.white = std::move(photo);
        r.camera->lockExposure();
        r.exposureLocked = true;
    }
    // Advanced only once the capture is stored, so r.next still named the photographed frame
    // above.
    ++r.next;
    step();
}

void CalibrationController::decode() {
    s_.engine->setCalibrationPattern(std::nullopt);
    setPhase(CalibrationPhase::decoding());
    // The decoder gets values only; the answer is checked against the run that asked.
    auto captures = std::make_shared<GrayCodeDecoder::Captures>(std::move(run_->captures));
    // Written by the work and read by the answer, so the answer must run after the work has ended.
    auto result = std::make_shared<std::optional<GrayCodeDecoder::Result>>();
    const GrayCodePlan plan = plan_;
    const int number = run_->number;
    QPointer<CalibrationController> self(this);
    auto work = [plan, captures, result] { *result = GrayCodeDecoder::decode(plan, *captures, minContrast); };
    auto done = [self, number, result] {
        // A reset during decoding has already removed the run, so its result is dropped here.
        if (!self || !self->run_ || self->run_->number != number || !*result) return;
        if (const auto* error = std::get_if<GrayCodeDecoder::DecodeError>(&**result)) {
            self->finishRun(CalibrationPhase::failed(GrayCodeDecoder::text(*error)));
            return;
        }
        CalibrationMap& map = std::get<CalibrationMap>(**result);
        self->map_ = std::move(map);
        emit self->mapChanged();
        self->whiteImage_ = self->run_->white;
        emit self->whiteImageChanged();
        self->overlay_ = self->map_->overlay(60, 220, 120);
        emit self->overlayChanged();
        const auto lit = self->map_->litCorners();
        // Without lit corners the proposal falls back to the default quad, which the operator can
        // then move.
        self->setQuad(lit ? inset(*lit) : defaultQuad());
        // Comes last because the white image is read from the run, and so that listeners to
        // phaseChanged find map, images and quad in place.
        self->finishRun(CalibrationPhase::done());
    };
    if (s_.decoder) s_.decoder->run(std::move(work), std::move(done));
    else {
        // Without a runner the same two steps run right here, blocking until the decoding is done.
        work();
        done();
    }
}

// Every way out of a run: the pattern off the output, the exposure back to automatic.
void CalibrationController::finishRun(const CalibrationPhase& phase) {
    // Taken out of run_ first: callbacks arriving from here on, and listeners to phaseChanged, see
    // no active run.
    std::unique_ptr<Run> r = std::move(run_);
    if (r->wait) s_.scheduler->cancel(r->wait);
    s_.engine->setCalibrationPattern(std::nullopt);
    r->camera->unlockExposure();
    setPhase(phase);
}

void CalibrationController::reset() {
    if (run_) finishRun(CalibrationPhase::idle());
    clearResults();
    // Brings a done or failed phase back to idle; after a cancelled run the phase is already idle
    // and nothing is signalled.
    setPhase(CalibrationPhase::idle());
}

std::optional<std::vector<QPointF>> CalibrationController::cameraGrid(int size) const {
    const std::vector<QPointF> quad(quad_.begin(), quad_.end());
    // The homography alone accepts a crossed quad, which would fold the mesh.
    if (!Homography::isConvex(quad)) return std::nullopt;
    // Maps the unit square onto the quad. The corners pair up by position, so the quad must run
    // top-left, top-right, bottom-right, bottom-left.
    const auto h = Homography::matrix({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}, quad);
    if (!h) return std::nullopt;
    if (size == 0) return std::vector<QPointF>{};
    // A size of 1 would divide by zero in size - 1 below.
    if (size < 2) return std::nullopt;
    const auto& m = *h;
    std::vector<QPointF> points;
    points.reserve(size_t(size) * size_t(size));
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            // Even steps from 0 to 1 in the unit square: size 3 gives 0, 0.5 and 1. With the
            // default quad the middle point lands on (0.5, 0.5).
            const double u = double(i) / (size - 1), v = double(j) / (size - 1);
            const double w = m[6] * u + m[7] * v + m[8];
            // The perspective divide; when w is almost zero the unit-square point is used instead
            // of a huge or infinite one.
            if (std::abs(w) > 1e-12) points.emplace_back((m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w);
            else points.emplace_back(u, v);
        }
    return points;
}

void CalibrationController::apply() {
    if (!map_) return;
    const auto output = targetOutput();
    if (!output) {
        if (outputID_) setAppliedMessage(calibrationTexts::outputGone);
        return;
    }
    // Holds the grid to 2 to 9 points a side: 1 becomes 2 and 12 becomes 9. With at least 2,
    // cameraGrid() can return none only because of the quad.
    const int n = std::clamp(gridSize_, 2, 9);
    const auto grid = cameraGrid(n);
    if (!grid) {
        setAppliedMessage(calibrationTexts::invalidQuad);
        return;
    }
    std::vector<NormPoint> points;
    points.reserve(grid->size());
    for (const QPointF& p : *grid) {
        const auto q = map_->projector(p, 4);
        // A single point the map cannot place stops everything before the mapping is touched, so
        // no partly filled grid is applied.
        if (!q) {
            setAppliedMessage(calibrationTexts::outsideZone);
            return;
        }
        points.push_back(*q);
    }
    // The points lie row by row, so the corners sit at fixed places, listed clockwise from the
    // top-left: for n = 3 they are 0, 2, 8 and 6.
    const std::vector<NormPoint> corners = {points[0], points[size_t(n - 1)], points[size_t(n * n - 1)],
                                            points[size_t(n * (n - 1))]};
    const auto change = [&](OutputMapping& m) {
        m.enabled = true;
        m.corners = corners;
        // Four points are just the corners, so no mesh is built and the one already in the mapping
        // is left alone.
        if (n == 2) {
            m.warp.kind = WarpKind::corners;
            return;
        }
        WarpMesh mesh(n, n, corners, 2);
        // Replaces the mesh's points with the measured ones; both count n × n.
        mesh.points = points;
        m.warp.mesh = std::move(mesh);
        m.warp.kind = WarpKind::mesh;
    };
    if (s_.controller) s_.controller->updateMapping(output, change);
    setAppliedMessage(gridSize_ <= 2 ? calibrationTexts::appliedCorners
                                     : QStringLiteral("Applicato: griglia %1×%1 sull'uscita.").arg(n));
}

}  // namespace zevor
