#pragma once
// The reconstruction behind the photogrammetry job on Linux: COLMAP's command-line steps as child
// processes in a workspace beside the model, HEIC photos converted with heif-convert, normals of
// the sparse points by our own neighbourhood PCA, and a Poisson mesh. Main thread; the heavy
// file work runs on the runner it is given.

#include "scan/Photogrammetry.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zevor {
class MediaClock;
class Scheduler;
class WorkRunner;
}  // namespace zevor

namespace zevor::scan {

// What COLMAP's log says, line by line, turned into one progress that never goes back.
class ColmapProgress {
public:
    enum class Step { convert, extract, match, map, mesh, check };

    explicit ColmapProgress(int photos) : photos_(photos) {}
    void begin(Step step);
    // The share of the current step done, for steps that print nothing to count.
    void advance(double withinStep);
    // True when the line moved the progress.
    bool line(QStringView text);
    double progress() const { return progress_; }
    Step step() const { return step_; }
    ReconstructionStage stage() const;
    // elapsed × (1 − p) / p once p ≥ 0.05, none before.
    std::optional<double> remaining(double elapsed) const;
    // Photos the extractor could not read, seen so far.
    int unreadable() const { return unreadable_; }
    // The last line that reads as an error, else empty.
    const QString& lastError() const { return lastError_; }
    void setPhotos(int photos) { photos_ = photos; }

private:
    void reach(double withinStep);
    int photos_;
    Step step_ = Step::convert;
    double progress_ = 0;
    int unreadable_ = 0;
    QString lastError_;
};

struct PointObservation {
    std::array<float, 3> position;
    std::array<float, 3> towardCameras;  // sum of unit vectors to the cameras that saw it
    std::array<uint8_t, 3> colour{128, 128, 128};
};

// Unit normals of the points from their k nearest neighbours, each turned toward its cameras.
std::vector<std::array<float, 3>> pointNormals(const std::vector<PointObservation>& points, int k = 16);

struct SparseModel {
    std::vector<PointObservation> points;
    int registeredImages = 0;
};
// COLMAP's TXT model (images.txt and points3D.txt of a folder); none when unreadable, with why.
std::optional<SparseModel> readSparseText(const QString& folder, QString* error);
// A binary little-endian PLY of points with normals and colours (the Poisson mesher wants both).
bool writePointsPly(const QString& path, const std::vector<PointObservation>& points,
                    const std::vector<std::array<float, 3>>& normals);

class ColmapReconstruction final : public Reconstruction {
public:
    ColmapReconstruction(Scheduler& scheduler, const MediaClock& clock, WorkRunner& files);
    void checkSupport(std::function<void(bool)> done) override;
    std::unique_ptr<ReconstructionSession> create(const QString& folder, QString* error) override;

    // COLMAP's image size and Poisson depth for a level of detail.
    static int maxImageSize(PhotogrammetryDetail detail);
    static int poissonDepth(PhotogrammetryDetail detail);

private:
    Scheduler& scheduler_;
    const MediaClock& clock_;
    WorkRunner& files_;
    bool supported_ = false;  // only a yes is kept: COLMAP may be installed later
};

}  // namespace zevor::scan
