#pragma once
// "Foto di riferimento", at the foot of the side panel in every mode: choose
// or change the photo of the edited output, its transparency, size and
// position, whether the projector shows it, back to the centre, remove. And
// the layer that draws the photo over the canvas's picture, under the
// handles of every mode. Photos are asked for on a worker; both redraw when
// one arrives.

#include "mapping/ReferenceLogic.h"
#include "mapping/views/PictureLayer.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace zevor {

class FilePanels;
class MappingEditorState;
class PlaybackEngine;
class SideSection;
class WorkRunner;

struct ReferenceServices {
    PlaybackEngine* engine = nullptr;  // the set of outputs projecting their photo; none: no toggle effect
    FilePanels* panels = nullptr;      // none: the controller's
    WorkRunner* photos = nullptr;      // decodes; none: the files pool
};

// The photo of the edited output, once decoded; asks for it otherwise and
// calls `arrived` when the decode ends.
std::optional<QImage> requestPhoto(MappingEditorState& state, const QString& path, WorkRunner* photos,
                                   std::function<void()> arrived);

class ReferenceSection : public QWidget {
    Q_OBJECT
public:
    ReferenceSection(MappingEditorState& state, ReferenceServices services, QWidget* parent = nullptr);
    ~ReferenceSection() override;

    struct View {
        bool hasPhoto = false;
        QString file;
        bool missing = false;
        std::vector<std::pair<QString, QString>> rows;  // label, value text
        bool shown = false;
    };
    View view() const;

    // "Scegli foto…" / "Cambia…": the panel, then the choice.
    void choose();
    void setShown(bool on);
    void setValue(referencephoto::Field field, double v);
    void center();
    void removePhoto();

signals:
    void photoArrived();

private:
    void refresh();
    bool shown() const;

    MappingEditorState& state_;
    ReferenceServices services_;
    QPushButton* chooseButton_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* missing_ = nullptr;
    struct SliderRow {
        referencephoto::Field field;
        QSlider* slider;
        QLabel* text;
        double min, max;
    };
    std::vector<SliderRow> sliders_;
    QCheckBox* show_ = nullptr;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The photo over the canvas's picture, at its opacity; nothing while the
// canvas shows a warp's source, without a photo or while it cannot be read.
class ReferenceOverlayView : public PictureLayer {
    Q_OBJECT
public:
    ReferenceOverlayView(MappingEditorState& state, WorkRunner* photos, QWidget* parent = nullptr);
    ~ReferenceOverlayView() override;
    // Where the photo lies now, in this layer's points.
    std::optional<QRectF> overlay();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MappingEditorState& state_;
    WorkRunner* photos_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zevor
