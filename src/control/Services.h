#pragma once
// The services of other subsystems that the show controller calls. Each is a
// small interface here, below the subsystems that implement it; the
// controller holds a no-op stand-in for every service nobody provides.

#include "model/Cue.h"
#include "model/Modulation.h"
#include "platform/Displays.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QUuid>

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

class ShowController;

// Remote control inputs: only the MIDI learn switch is the controller's
// business (entering live ends learning).
class RemoteControlService {
public:
    virtual ~RemoteControlService() = default;
    virtual bool learnMode() const = 0;
    virtual void setLearnMode(bool on) = 0;
};

// Automation: timeline cues and the show-opening work.
class AutomationService {
public:
    virtual ~AutomationService() = default;
    // Starts (or restarts) the run of a timeline cue.
    virtual void startTimeline(const Cue& cue) = 0;
    virtual void stopTimeline(const QUuid& cueID) = 0;
    virtual void stopAllTimelines() = 0;
    virtual bool isTimelineRunning(const QUuid& cueID) const = 0;
    // Whether that timeline is being started by the chain of starts under
    // way, so that starting it again now is refused.
    virtual bool isTimelineStarting(const QUuid& cueID) const = 0;
    // After a show file was opened and applied.
    virtual void showOpened() = 0;
};

// Modulation: the current value 0…1 of a modulation's source at `at`
// (media-clock seconds). The engine's element nodes ask the same question.
class ModulationService {
public:
    virtual ~ModulationService() = default;
    virtual double value(const Modulation& modulation, double at) const = 0;
};

// Live inputs: names of live sources for the views and the report.
class LiveInputsService {
public:
    virtual ~LiveInputsService() = default;
    // "nessuna" for none, the source's name, or "Non collegata".
    virtual QString name(const std::optional<QString>& sourceID) const = 0;
    struct SourceName {
        QString id;
        QString name;
    };
    // The sources on offer for the pickers, in the registry's order.
    virtual std::vector<SourceName> videoSourceNames() const { return {}; }
    virtual std::vector<SourceName> audioSourceNames() const { return {}; }
    // A source's picture size once known.
    virtual std::optional<QSize> sourceSize(const QString& sourceID) const {
        (void)sourceID;
        return std::nullopt;
    }
};

// Pre-show check.
struct ShowCheckIssue {
    enum class Severity { error, warning, info };
    Severity severity = Severity::info;
    QString title;
    QString detail;
    std::optional<QUuid> cueID;
    QUuid id;  // new for every issue of every run, so that views tell rows apart
};

class ShowCheckService {
public:
    virtual ~ShowCheckService() = default;
    // Errors first.
    virtual std::vector<ShowCheckIssue> run(const ShowController& controller) const = 0;
};

// Identification cards on every display.
struct IdentificationCard {
    QString number;
    QString title;
    QString subtitle;
    QString detail;
    QRect frame;  // screen coordinates
    bool highlighted = false;
    // A display's card: the display, and the frame assumed for it (displays
    // side by side), so the card can be placed on the real one instead.
    std::optional<uint32_t> displayID;
    QRect displayFrame;
};

class ScreenIdentifierService {
public:
    virtual ~ScreenIdentifierService() = default;
    // Replaces the cards shown; they close by themselves after 6 s.
    virtual void show(const std::vector<IdentificationCard>& cards) = 0;
    virtual void hide() = 0;
};

// The output and control-monitor windows (they live in the views layer).
class OutputWindowsService {
public:
    virtual ~OutputWindowsService() = default;
    // Brings the output windows in line with the engine's outputs.
    virtual void showOutputs() = 0;
    virtual void closeOutputs() = 0;
    // Reconciles the monitor windows with the controller's monitors.
    virtual void refreshMonitors() = 0;
    // Gives the first output its display at start-up.
    virtual void applyDefaultDisplay() = 0;
    // Displays were connected, removed or changed (after `screens` is fresh).
    virtual void screensChanged() = 0;
};

// The moves of a prize-board game, run inside the command path.
class BoardGameService {
public:
    virtual ~BoardGameService() = default;
    virtual void eliminate(const QUuid& prizeID, const std::optional<QUuid>& cueID) = 0;
    virtual void openBox(int box, const std::optional<QUuid>& cueID) = 0;
    virtual void confirmReveal(const std::optional<QUuid>& cueID) = 0;
    virtual void press(int number, const std::optional<QUuid>& cueID) = 0;
    virtual void highlight(const std::optional<QUuid>& prizeID, const std::optional<QUuid>& cueID) = 0;
    virtual void undo(const std::optional<QUuid>& cueID) = 0;
    virtual void offerText(const QString& text, const std::optional<QUuid>& cueID) = 0;
    virtual void offerShow(const std::optional<QUuid>& cueID) = 0;
    virtual void offerAccept(const std::optional<QUuid>& cueID) = 0;
    virtual void offerRefuse(const std::optional<QUuid>& cueID) = 0;
    virtual void offerHide(const std::optional<QUuid>& cueID) = 0;
    virtual void resetGame(const std::optional<QUuid>& cueID) = 0;
};

// ---- media tools for cue creation ----
// What creating cues needs from the media layer, which the controller may not
// include: the images of a folder, a movie's length, the media library.
class MediaToolsService {
public:
    virtual ~MediaToolsService() = default;
    // The image files of a folder (full paths) in the order they play.
    virtual QStringList frames(const QString& folder) const = 0;
    // Reads a movie's length off the main thread; `done` runs on the main
    // thread with the seconds, or none when the file cannot be read.
    virtual void probeDuration(const QString& path, std::function<void(std::optional<double>)> done) = 0;
    // Whether the file lies inside one of the media-library folders.
    virtual bool inLibrary(const QString& path) const = 0;
};

// Presentations turned into PDF documents.
class PresentationService {
public:
    virtual ~PresentationService() = default;
    // An up-to-date PDF made earlier, if any (reads the disk).
    virtual std::optional<QString> existingPDF(const QString& presentation) const = 0;
    // Converts one presentation; `done` runs later on the main thread with the
    // PDF's path, or none and the error's description.
    virtual void convert(const QString& presentation,
                         std::function<void(std::optional<QString> pdf, QString error)> done) = 0;
};

}  // namespace zevor
