#pragma once
// What the "Proiettori e mapping" window keeps while it is open, and the
// values derived from the engine's outputs afresh on every read. No widgets:
// the window, its sections and the probe all read and write this object.
//
// Sections plugged into the window read and write the fields through the
// setters (each emits changed()); they never keep copies of the output.

#include "mapping/WarpEditing.h"
#include "mapping/WarpTarget.h"
#include "model/Output.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

class PlaybackApi;
class SettingsStore;
class ShowController;

enum class MappingMode { projector, corners, surfaces, masks };

inline constexpr MappingMode kAllMappingModes[] = {MappingMode::projector, MappingMode::corners,
                                                   MappingMode::surfaces, MappingMode::masks};
// "Proiettore", "Deformazione", "Superfici", "Maschere".
QString mappingModeLabel(MappingMode mode);
// "projector", "corners", "surfaces", "masks".
QString mappingModeName(MappingMode mode);
std::optional<MappingMode> mappingModeFromName(const QString& name);

namespace settingKeys {
inline constexpr const char* mappingShowAdvanced = "mappingShowAdvanced";  // Boolean, false when missing
}

class MappingEditorState : public QObject {
    Q_OBJECT
public:
    // Pixels per segment of the mode picker.
    static constexpr int kModeSegmentWidth = 118;
    static constexpr int kFallbackWidth = 1920;
    static constexpr int kFallbackHeight = 1080;

    // `settings` may be null (the advanced view then starts off and is not kept).
    MappingEditorState(ShowController& show, SettingsStore* settings, QObject* parent = nullptr);
    ~MappingEditorState() override;

    ShowController& show() const { return *show_; }

    // ---- fields -------------------------------------------------------------------
    MappingMode mode() const { return mode_; }
    void setMode(MappingMode mode);
    int selectedCorner() const { return selectedCorner_; }
    void setSelectedCorner(int index);
    const std::optional<QUuid>& selectedMaskID() const { return selectedMaskID_; }
    void setSelectedMaskID(const std::optional<QUuid>& id);
    int selectedPoint() const { return selectedPoint_; }
    void setSelectedPoint(int index);
    const std::optional<QUuid>& selectedSurfaceID() const { return selectedSurfaceID_; }
    void setSelectedSurfaceID(const std::optional<QUuid>& id);
    double stepPixels() const { return stepPixels_; }
    void setStepPixels(double pixels);
    bool editSource() const { return editSource_; }
    void setEditSource(bool on);
    const std::optional<QUuid>& editingOutputID() const { return editingOutputID_; }
    void setEditingOutputID(const std::optional<QUuid>& id);
    double overlapPercent() const { return overlapPercent_; }
    void setOverlapPercent(double percent);
    // Kept under settingKeys::mappingShowAdvanced.
    bool showAdvanced() const { return showAdvanced_; }
    void setShowAdvanced(bool on);

    // ---- derived, read afresh ---------------------------------------------------------
    // The output chosen, or the first one when the chosen one is gone.
    OutputConfig current() const;
    QUuid currentID() const { return current().id; }
    // Pixels of the current output's picture; both sides at least 1.
    QSize outputSize() const;
    std::vector<MappingMode> visibleModes() const;
    // Points of the mode picker: 118 per visible mode.
    int modePickerWidth() const { return kModeSegmentWidth * int(visibleModes().size()); }
    std::optional<WarpTarget> warpTarget() const;
    // The editing value of warpTarget for the current output.
    std::optional<WarpEditing> warpEditing() const;
    bool showingSource() const;
    // The line under the canvas.
    QString hint() const;
    // The label over the picture in "Proiettore" (none in other modes and
    // for an output showing the whole canvas).
    std::optional<QString> regionLabel() const;
    bool removeEnabled() const;
    // The outputs are off: the header shows the orange warning.
    bool outputsOffWarning() const;

    // ---- the header's operations --------------------------------------------------------
    void chooseOutput(const QUuid& id) { setEditingOutputID(id); }
    // A new output, chosen, in "Proiettore".
    QUuid addOutput();
    // Removes the current output (refused by the controller for the last one).
    void removeCurrentOutput();
    void setMappingEnabled(bool on);

signals:
    // Any field or derived value may have changed (engine outputs, displays,
    // the outputs' visibility, a field).
    void changed();
    // The output being edited is another one (chosen, added, removed, or the
    // chosen one vanished).
    void currentOutputChanged(const QUuid& id);
    void modeChanged(MappingMode mode);

private:
    void refresh();
    void emitChanged();

    ShowController* show_;
    // Kept apart: the listener is removed through it even while the
    // controller itself is being taken down.
    PlaybackApi* engine_;
    SettingsStore* settings_;
    int listenerID_ = -1;

    MappingMode mode_ = MappingMode::corners;
    int selectedCorner_ = 0;
    std::optional<QUuid> selectedMaskID_;
    int selectedPoint_ = 0;
    std::optional<QUuid> selectedSurfaceID_;
    double stepPixels_ = 1;
    bool editSource_ = false;
    std::optional<QUuid> editingOutputID_;
    double overlapPercent_ = 10;
    bool showAdvanced_ = false;

    std::vector<MappingMode> lastModes_;
    QUuid lastCurrent_;
};

}  // namespace zevor
