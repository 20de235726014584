/*
 * Adapts the playback library to the two services the controller asks for. The classes keep
 * references to the runner and converter they are given, so those must outlive them, and hold no
 * results of their own. Long work goes through the runner and answers through a callback.
 */
#include "playback/ControllerMediaServices.h"

#include "playback/DocumentPages.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/MediaProbe.h"

#include <QDir>
#include <QFileInfo>

namespace zevor {

PlaybackMediaTools::PlaybackMediaTools(WorkRunner& runner, std::function<QStringList()> libraryFolders)
    : runner_(runner), libraryFolders_(std::move(libraryFolders)) {}

QStringList PlaybackMediaTools::frames(const QString& folder) const { return ImageSequencePlayer::frames(folder); }

void PlaybackMediaTools::probeDuration(const QString& path, std::function<void(std::optional<double>)> done) {
    // The qualifier picks the free function; without it the name would find this method.
    zevor::probeDuration(path, runner_, std::move(done));
}

bool PlaybackMediaTools::inLibrary(const QString& path) const {
    if (!libraryFolders_) return false;
    // Compare clean absolute paths so "a/../b" and "a/b/" match as the same folder.
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folders are asked for on each call, so a settings change counts at once.
    for (const QString& folder : libraryFolders_()) {
        const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // An empty root would make the prefix a lone slash, which every absolute path starts with.
        if (root.isEmpty()) continue;
        // The added slash keeps the match on whole folder names: /media/lib does not claim
        // /media/library/a.mov.
        if (file.startsWith(root + QLatin1Char('/'))) return true;
    }
    return false;
}

PlaybackPresentations::PlaybackPresentations(PresentationConverter& converter, WorkRunner& runner)
    : converter_(converter), runner_(runner) {}

std::optional<QString> PlaybackPresentations::existingPDF(const QString& presentation) const {
    return DocumentPages::existingPDF(presentation);
}

void PlaybackPresentations::convert(const QString& presentation,
                                    std::function<void(std::optional<QString>, QString)> done) {
    DocumentPages::convertToPDF(presentation, converter_, runner_,
                                [done = std::move(done)](DocumentPages::ConversionResult result) {
                                    // Splits the result into the service's two arguments: success
                                    // gives a path and an empty error, failure gives no path and
                                    // the error's description.
                                    if (const auto* pdf = std::get_if<QString>(&result))
                                        done(*pdf, QString());
                                    else
                                        done(std::nullopt, std::get<ConversionError>(result).errorDescription);
                                });
}

}  // namespace zevor
