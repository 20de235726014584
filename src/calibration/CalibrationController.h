#pragma once
// The one calibration controller: what the operator chose (output, camera,
// wait before each photo, grid, the four corners on the photo) and the state of
// a run. A run shows each stripe picture on the output, photographs it, has the
// photos decoded off the main thread and proposes corners around the lit zone;
// apply() turns the corners into the output's corner pin or warp grid.

#include "calibration/CalibrationCamera.h"
#include "calibration/CalibrationMap.h"
#include "calibration/GrayCode.h"
#include "model/NormGeometry.h"
#include "platform/Time.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

class PlaybackEngine;
class SettingsStore;
class ShowController;
class WorkRunner;

struct CalibrationPhase {
    enum class Kind { idle, capturing, decoding, done, failed };
    Kind kind = Kind::idle;
    int index = 0;  // capturing: frame index counting from 1, of total
    int total = 0;
    QString message;  // failed: why

    static CalibrationPhase idle() { return {}; }
    static CalibrationPhase capturing(int index, int total) { return {Kind::capturing, index, total, {}}; }
    static CalibrationPhase decoding() { return {Kind::decoding, 0, 0, {}}; }
    static CalibrationPhase done() { return {Kind::done, 0, 0, {}}; }
    static CalibrationPhase failed(const QString& why) { return {Kind::failed, 0, 0, why}; }
    bool running() const { return kind == Kind::capturing || kind == Kind::decoding; }
    // "idle", "capturing 12/38", "decoding", "done", "failed: …".
    QString describe() const;
    bool operator==(const CalibrationPhase&) const = default;
};

class CalibrationController final : public QObject {
    Q_OBJECT
public:
    using Quad = std::array<QPointF, 4>;

    struct Services {
        ShowController* controller = nullptr;
        PlaybackEngine* engine = nullptr;
        SettingsStore* settings = nullptr;
        Scheduler* scheduler = nullptr;
        // The cameras' backends; the shown pattern is filled in from the engine.
        CalibrationCameraSources cameras;
        // Runs the decoder away from the main thread and answers on it.
        WorkRunner* decoder = nullptr;
    };

    static constexpr double minSettle = 0.15;
    static constexpr double maxSettle = 1.5;
    static constexpr double defaultSettle = 0.4;
    static constexpr int minContrast = 25;
    static constexpr int photoMaxWidth = 1280;
    static Quad defaultQuad() { return {QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)}; }
    // Each point 6 % of the way towards the four points' centre.
    static Quad inset(const Quad& points);
    // A stored wait read back: not finite or not above 0 gives 0.4; the rest held to the slider's range.
    static double sanitisedSettle(double seconds);

    explicit CalibrationController(Services services, QObject* parent = nullptr);
    ~CalibrationController() override;

    const std::optional<QUuid>& outputID() const { return outputID_; }
    void setOutputID(const std::optional<QUuid>& id);
    const QString& cameraID() const { return cameraID_; }
    void setCameraID(const QString& id);
    double settle() const { return settle_; }
    void setSettle(double seconds);
    int gridSize() const { return gridSize_; }
    void setGridSize(int size);
    const Quad& quad() const { return quad_; }
    void setQuad(const Quad& quad);
    void setCorner(int index, QPointF point);
    const std::vector<CalibrationCameraInfo>& cameras() const { return cameras_; }
    const CalibrationPhase& phase() const { return phase_; }
    const std::optional<QImage>& preview() const { return preview_; }
    const std::optional<QString>& cameraProblem() const { return cameraProblem_; }
    const std::optional<QImage>& whiteImage() const { return whiteImage_; }
    const std::optional<QImage>& overlay() const { return overlay_; }
    const std::optional<CalibrationMap>& map() const { return map_; }
    const std::optional<QString>& appliedMessage() const { return appliedMessage_; }
    const GrayCodePlan& plan() const { return plan_; }
    bool cameraOpen() const { return camera_ != nullptr; }
    CalibrationCamera* camera() const { return camera_.get(); }
    // The run's camera holds the exposure it set on the white picture.
    bool exposureLocked() const;

    void refreshCameras();
    void openCamera();
    // Stops the open camera (the window closing).
    void closeCamera();
    void iPadChanged();
    void start();
    void reset();
    // size × size camera points inside quad, row by row from the top-left; none
    // unless quad is a strictly convex quadrilateral. 0 gives an empty list.
    std::optional<std::vector<QPointF>> cameraGrid(int size) const;
    void apply();

    // The output a run or apply goes to: outputID, or the engine's first output. None when outputID
    // names no output any more or there is no output.
    std::optional<QUuid> targetOutput() const;

signals:
    void outputIDChanged();
    void cameraIDChanged();
    void settleChanged();
    void gridSizeChanged();
    void quadChanged();
    void camerasChanged();
    void phaseChanged();
    void previewChanged();
    void cameraProblemChanged();
    void whiteImageChanged();
    void overlayChanged();
    void mapChanged();
    void appliedMessageChanged();

private:
    struct Run;
    void setPhase(const CalibrationPhase& phase);
    void setCameraProblem(const std::optional<QString>& text);
    void setAppliedMessage(const std::optional<QString>& text);
    void clearResults();
    void step();
    void photograph();
    void received(int number, std::optional<QImage> photo);
    void decode();
    void finishRun(const CalibrationPhase& phase);

    Services s_;
    std::optional<QUuid> outputID_;
    QString cameraID_;
    double settle_ = defaultSettle;
    int gridSize_ = 2;
    Quad quad_ = defaultQuad();
    std::vector<CalibrationCameraInfo> cameras_;
    CalibrationPhase phase_;
    std::optional<QImage> preview_;
    std::optional<QString> cameraProblem_;
    std::optional<QImage> whiteImage_;
    std::optional<QImage> overlay_;
    std::optional<CalibrationMap> map_;
    std::optional<QString> appliedMessage_;
    std::shared_ptr<CalibrationCamera> camera_;
    std::unique_ptr<Run> run_;
    int runNumber_ = 0;  // a late answer of an older run is dropped
    const GrayCodePlan plan_{1920, 1080, 4};
};

}  // namespace zevor
