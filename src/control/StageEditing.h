#pragma once
// Editing the stage: outputs, mapping and the stage layout, control monitors
// and the captions of their panes, display identification, the document
// split and the show audio device. A part of ShowController, whose methods
// of the same names forward here.

#include "control/ShowController.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zevor {

class StageEditing {
public:
    using Combine = ShowController::Combine;

    explicit StageEditing(ShowController& controller) : c_(controller) {}
    StageEditing(const StageEditing&) = delete;
    StageEditing& operator=(const StageEditing&) = delete;

    void updateOutput(const QUuid& id, const std::function<void(OutputConfig&)>& change);
    void updateMapping(const std::optional<QUuid>& output, const std::function<void(OutputMapping&)>& change);
    void updateLayout(const std::function<void(ScreenLayout&)>& change);
    void updateScreen(const QUuid& screenID, const std::function<void(StageScreen&)>& change);
    QUuid addOutput();
    void removeOutput(const QUuid& id);
    void setDisplay(const std::optional<uint32_t>& displayID, const QUuid& output);
    void addStageScreen(const QString& name, int projectors, Combine combine, double overlap);
    void applyStageSetup(const ScreenLayout& built, std::vector<OutputConfig> outputs);
    QUuid addMonitor();
    void updateMonitor(const QUuid& id, const std::function<void(ControlMonitor&)>& change);
    void removeMonitor(const QUuid& id);
    std::optional<QUuid> monitorFocus() const;
    QString destinationText() const;
    QString previewTitle() const;
    QString programTitle(const std::optional<QUuid>& focus) const;
    std::optional<ScreenInfo> screen(const OutputConfig& output) const;
    std::vector<IdentificationCard> identificationCards(const std::map<QUuid, QRect>& windowFrames) const;
    void identifyScreens(const std::map<QUuid, QRect>& windowFrames);
    void splitDocumentPages(const std::function<int(const QString& path)>& pageCount);
    void setShowAudioDeviceUID(const std::optional<QString>& uid);
    QString audioDeviceName(const std::optional<QString>& uid) const;

private:
    ShowController& c_;
};

}  // namespace zevor
