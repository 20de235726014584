#pragma once
// The photogrammetry job: one observable run at a time that rebuilds a model from a folder of
// photos through a reconstruction (COLMAP in production, a scripted one in tests). Main thread.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zevor {
class AppPaths;
class MediaClock;
class SettingsStore;
}  // namespace zevor

namespace zevor::scan {

enum class PhotogrammetryDetail { preview, reduced, medium, full };
QString detailName(PhotogrammetryDetail detail);   // "preview", …, the setting's text
QString detailLabel(PhotogrammetryDetail detail);  // "Anteprima (veloce)", …
std::optional<PhotogrammetryDetail> detailFromName(const QString& name);

struct PhotogrammetryPhase {
    enum class Kind { idle, running, finished, cancelled, failed };
    Kind kind = Kind::idle;
    QString message;  // with failed: the whole Italian text
    bool operator==(const PhotogrammetryPhase&) const = default;
    QString name() const;  // "idle", "running", "finished", "cancelled", "failed"
};

enum class ReconstructionStage { preProcessing, imageAlignment, pointCloudGeneration, meshGeneration, textureMapping,
                                 optimization, other };
QString describe(ReconstructionStage stage);

// One thing a running reconstruction reports, always on the main thread.
struct ReconstructionOutput {
    enum class Kind {
        requestError,     // text: the error
        requestComplete,  // text: the model file written
        progress,         // fraction
        progressInfo,     // remaining, stage
        invalidSample,
        skippedSample,
        cancelled,
        endedWithError,   // the outputs end early; text: why
    };
    Kind kind = Kind::progress;
    QString text;
    double fraction = 0;
    std::optional<double> remaining;
    std::optional<ReconstructionStage> stage;
};

class ReconstructionSession {
public:
    virtual ~ReconstructionSession() = default;
    // Starts the one model request; an error text when it cannot start. Outputs follow on the
    // main thread, never from inside this call.
    virtual std::optional<QString> process(const QString& modelFile, PhotogrammetryDetail detail) = 0;
    // Asks the run to stop; it answers with `cancelled` once it has.
    virtual void cancel() = 0;
    std::function<void(const ReconstructionOutput&)> outputs;
};

class Reconstruction {
public:
    virtual ~Reconstruction() = default;
    // Whether this computer can reconstruct at all; `done` runs on the main thread, maybe at once.
    virtual void checkSupport(std::function<void(bool)> done) = 0;
    // A session over the folder, or the error's text in `error`.
    virtual std::unique_ptr<ReconstructionSession> create(const QString& folder, QString* error) = 0;
};

class PhotogrammetryJob : public QObject {
    Q_OBJECT
public:
    static inline const QStringList imageExtensions = {"jpg", "jpeg", "heic", "heif", "png", "tif", "tiff", "dng"};
    static constexpr int kMinimumPhotos = 20;

    PhotogrammetryJob(Reconstruction& reconstruction, SettingsStore& settings, const AppPaths& paths);
    ~PhotogrammetryJob() override;

    // Accepted photos directly in the folder (hidden files skipped); 0 when it cannot be listed.
    static int images(const QString& folder);
    // The photo files themselves, sorted by name.
    static QStringList imageFiles(const QString& folder);
    // "<support>/Fotogrammetria/<folder name, '/' as '-', else Modello>.ply".
    static QString modelPath(const QString& supportFolder, const QString& folderName);

    void start(const QString& folder);
    // Asks the running session to stop; the phase changes when it has.
    void cancel();
    // At quit: a running session ends now, its children killed and its workspace handed to the
    // runner for removal; the phase stays as it was.
    void shutdown();

    PhotogrammetryDetail detail() const { return detail_; }
    void setDetail(PhotogrammetryDetail detail);  // always written to the setting
    const PhotogrammetryPhase& phase() const { return phase_; }
    const std::optional<QString>& folderName() const { return folderName_; }
    int imageCount() const { return imageCount_; }
    int skipped() const { return skipped_; }
    double progress() const { return progress_; }
    const std::optional<double>& remaining() const { return remaining_; }
    const std::optional<QString>& stage() const { return stage_; }
    bool hasSession() const { return session_ != nullptr; }

    // A finished run's model file (the application sets pendingModelImport and scanVisible).
    std::function<void(const QString&)> onModel;

signals:
    void detailChanged();
    void phaseChanged();
    void folderNameChanged();
    void imageCountChanged();
    void skippedChanged();
    void progressChanged();
    void remainingChanged();
    void stageChanged();

private:
    void afterSupport(bool supported, const QString& folder);
    void handle(const ReconstructionOutput& output);
    void fail(const QString& message);
    void dropSession();
    void setPhase(PhotogrammetryPhase phase);
    void setFolderName(std::optional<QString> v);
    void setImageCount(int v);
    void setSkipped(int v);
    void setProgress(double v);
    void setRemaining(std::optional<double> v);
    void setStage(std::optional<QString> v);

    Reconstruction& reconstruction_;
    SettingsStore& settings_;
    const AppPaths& paths_;
    PhotogrammetryDetail detail_ = PhotogrammetryDetail::medium;
    PhotogrammetryPhase phase_;
    std::optional<QString> folderName_;
    int imageCount_ = 0;
    int skipped_ = 0;
    double progress_ = 0;
    std::optional<double> remaining_;
    std::optional<QString> stage_;
    std::unique_ptr<ReconstructionSession> session_;
    bool checking_ = false;  // a start waits for the support check
    // Outputs of a session that was replaced or is gone are dropped.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace zevor::scan
