#pragma once
// The controller's media tools (folder frames, duration probing, presentation
// conversion) carried out by the playback library, off the main thread.

#include "control/Services.h"
#include "playback/PresentationConverter.h"
#include "playback/WorkRunner.h"

#include <functional>
#include <memory>

namespace zevor {

class PlaybackMediaTools final : public MediaToolsService {
public:
    // `libraryFolders` gives the media-library folders when asked (they change
    // with the settings).
    explicit PlaybackMediaTools(WorkRunner& runner, std::function<QStringList()> libraryFolders = {});
    QStringList frames(const QString& folder) const override;
    void probeDuration(const QString& path, std::function<void(std::optional<double>)> done) override;
    bool inLibrary(const QString& path) const override;

private:
    WorkRunner& runner_;
    std::function<QStringList()> libraryFolders_;
};

class PlaybackPresentations final : public PresentationService {
public:
    PlaybackPresentations(PresentationConverter& converter, WorkRunner& runner);
    std::optional<QString> existingPDF(const QString& presentation) const override;
    void convert(const QString& presentation,
                 std::function<void(std::optional<QString> pdf, QString error)> done) override;

private:
    PresentationConverter& converter_;
    WorkRunner& runner_;
};

}  // namespace zevor
