#pragma once
// The show's files: the show as one document, opening and applying a file,
// a show received from a principal machine, saving, a new show and the
// questions before dropping the show. Reading, relinking and writing run on
// the show-file runner; the outcome is applied on the main thread. A part of
// ShowController, whose methods of the same names forward here.

#include "control/ShowController.h"

#include <functional>
#include <optional>
#include <set>

namespace zevor {

class ShowFiles {
public:
    using Relink = ShowController::Relink;
    using DisplayChoice = ShowController::DisplayChoice;

    explicit ShowFiles(ShowController& controller);
    ShowFiles(const ShowFiles&) = delete;
    ShowFiles& operator=(const ShowFiles&) = delete;

    ShowFile currentShowFile(const std::optional<QString>& name) const;
    void open(const QString& path, std::function<void(bool opened)> done = {});
    void openShow();
    void newShow();
    void applyFromPrincipal(const ShowFile& file, const std::optional<QUuid>& standby,
                            const Relink& relink, bool first, const std::set<QUuid>& remote,
                            const DisplayChoice& display, std::function<void(bool applied)> done = {});
    bool saveAs(std::function<void(bool saved)> done = {});
    bool save(std::function<void(bool saved)> done = {});
    bool write(const QString& path, std::function<void(bool saved)> done = {});
    bool confirmDiscard(std::function<void()> proceed = {});
    bool confirmQuitWhileLive();

private:
    // The show's cues as they are: relinking and media checks are done before.
    // Takes the file's cues (left empty).
    void apply(ShowFile& file);
    void applyReceived(ShowFile& file, const std::optional<QUuid>& standby, bool first, const std::set<QUuid>& remote,
                       const DisplayChoice& display);
    void showOpenPanel();
    void resetToNewShow();

    ShowController& c_;
    // A later open or received show supersedes one still being read.
    uint64_t openGeneration_ = 0;
    bool opening_ = false;
    std::vector<std::function<void()>> afterOpen_;  // saves asked for while opening
    // A first received show was superseded before it was applied.
    bool principalFirstPending_ = false;
};

}  // namespace zevor
