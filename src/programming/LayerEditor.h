#pragma once
// The layer editor sheet on one cue: a header (the cue, "IN ONDA" while it is
// on air, the canvas mode, "Fine"), the position or crop canvas on the left
// and the side form on the right. Every change goes straight into the show;
// nothing is locked in live mode. Closing clears the controller's
// layerEditorCueID.

#include "model/Cue.h"
#include "programming/LayerEditorLogic.h"

#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zevor {

class ColorChooser;
class CueScreensPicker;
class DoubleSlider;
class ElementListSection;
class ElementPropertiesSection;
class FormSection;
class LayoutSection;
class PanelButton;
class RectCanvas;
class SegmentedControl;
class ShowController;
class SurfacePickerRow;
class ThumbnailProvider;

class LayerEditor : public QWidget {
    Q_OBJECT
public:
    // `thumbnails` and `colours` may be none (no stills in the picture; the
    // system's colour dialog).
    LayerEditor(ShowController& controller, const QUuid& cueID, ThumbnailProvider* thumbnails = nullptr,
                ColorChooser* colours = nullptr, QWidget* parent = nullptr);
    ~LayerEditor() override;

    const QUuid& cueID() const { return id_; }
    LayerEdit::CanvasMode mode() const { return mode_; }
    void setMode(LayerEdit::CanvasMode m);
    bool lockAspect() const { return lockAspect_; }
    void setLockAspect(bool on);
    const std::optional<QUuid>& selectedElementID() const { return selected_; }
    void select(const std::optional<QUuid>& id);
    // The element the form and the crop canvas edit.
    std::optional<QUuid> currentElementID() const;
    // Closes the sheet (Fine, Chiudi, Return outside a field).
    void dismiss();

    // For tests and the probe.
    bool showsMissingCue() const;
    QLabel* title() const { return title_; }
    QLabel* onAirBadge() const { return badge_; }
    SegmentedControl* modePicker() const { return modes_; }
    PanelButton* doneButton() const { return done_; }
    RectCanvas* canvas() const { return canvas_; }
    QLabel* cropNote() const { return cropNote_; }
    QWidget* cropRow() const { return cropRow_; }
    PanelButton* wholeSourceButton() const { return whole_; }
    ElementListSection* elementList() const { return list_; }
    ElementPropertiesSection* properties() const { return properties_; }
    LayoutSection* layout() const { return layoutSection_; }
    SurfacePickerRow* surfacePicker() const { return surface_; }
    CueScreensPicker* screensPicker() const { return screens_; }
    QLabel* emptyComposition() const { return empty_; }
    FormSection* compositionSection() const { return composition_; }
    // The side form's section titles in order.
    QStringList formSections() const;
    // The probe's lines: the cue, then each element's frame and crop.
    QStringList describe() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private slots:
    // The live-input registry listed other sources: the pickers follow, the ids stay.
    void liveSourcesChanged();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refresh();
    void rebuildForm(const Cue& cue);
    void loadForm(const Cue& cue);
    void updateCanvas(const Cue& cue);
    void updateBadge();
    QString formKey(const Cue& cue) const;
    double sourceAspect(const Cue& element) const;
    std::optional<Cue> currentCue() const;

    ShowController& c_;
    QUuid id_;
    ThumbnailProvider* thumbnails_;
    ColorChooser* colours_;
    std::unique_ptr<ColorChooser> ownColours_;
    std::optional<QUuid> selected_;
    LayerEdit::CanvasMode mode_ = LayerEdit::CanvasMode::position;
    bool lockAspect_ = true;
    int listener_ = -1;

    QStackedWidget* stack_ = nullptr;
    QWidget* missing_ = nullptr;
    QWidget* editor_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    SegmentedControl* modes_ = nullptr;
    PanelButton* done_ = nullptr;
    RectCanvas* canvas_ = nullptr;
    QWidget* positionRow_ = nullptr;
    QLabel* cropNote_ = nullptr;
    QWidget* cropRow_ = nullptr;
    QCheckBox* keep169_ = nullptr;
    PanelButton* whole_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* form_ = nullptr;
    QString builtKey_;
    ElementListSection* list_ = nullptr;
    ElementPropertiesSection* properties_ = nullptr;
    LayoutSection* layoutSection_ = nullptr;
    SurfacePickerRow* surface_ = nullptr;
    CueScreensPicker* screens_ = nullptr;
    QLabel* empty_ = nullptr;
    FormSection* composition_ = nullptr;
    DoubleSlider* volume_ = nullptr;
    QCheckBox* onTop_ = nullptr;
    std::vector<FormSection*> sections_;
    bool refreshing_ = false;
    bool shown_ = false;
};

}  // namespace zevor
