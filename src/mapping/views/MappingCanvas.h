#pragma once
// The large picture of the mapping editor: the output as its projector shows
// it (a live stage view of the engine, registered like the output windows),
// fitted at the output's aspect and centred, with the reference-photo layer
// and the overlay of the current mode on top, clipped to the picture and
// framed by a 1-point border.
//
// Plug-in points for other sections:
//   setReferenceOverlay(w)      a layer over the picture in every mode;
//   setModeOverlay(mode, w)     the overlay shown in that mode (replaces the
//                               one there; "Proiettore" and "Deformazione"
//                               come with their own).
// Layers measure the picture's exact size from its top left (the "mapCanvas"
// space: a normalised point (x, y) lies at (x·w, y·h)); their widgets cover it
// in whole points. A PictureLayer is handed that size.

#include "mapping/MappingEditorState.h"
#include "mapping/views/PictureLayer.h"
#include "stage/StageView.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace zevor {

class PlaybackEngine;
class StageMonitor;

class MappingCanvas : public QWidget {
    Q_OBJECT
public:
    // Without an engine, or with `livePicture` false (windowless tests and
    // the probe), the picture is left empty and the layers still work.
    MappingCanvas(MappingEditorState& state, PlaybackEngine* engine, StageView::Services stage, bool livePicture,
                  QWidget* parent = nullptr);
    ~MappingCanvas() override;

    void setReferenceOverlay(QWidget* overlay);
    void setModeOverlay(MappingMode mode, QWidget* overlay);
    QWidget* referenceOverlay() const { return reference_; }
    QWidget* modeOverlay(MappingMode mode) const;

    // The picture's place in the canvas, in points: its exact fitted size at
    // the stack's whole-point origin; empty when nothing fits.
    QRectF pictureRect() const;
    // Space offered to the picture; by default the widget's own size. Set it
    // to lay the canvas out without a window (the probe's "mapping open W H").
    void setOfferedSize(std::optional<QSizeF> size);
    // The live stage view, none without a live picture.
    StageView* stageView() const;
    // The output the picture shows (none: the unwarped stage canvas).
    std::optional<QUuid> pictureOutput() const;
    // The widget of the layer stack (picture and overlays), for grabs.
    QWidget* stack() const { return stack_; }

signals:
    void pictureGeometryChanged(const QRectF& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void followState();
    void placeLayers();

    MappingEditorState& state_;
    QWidget* stack_ = nullptr;
    QWidget* picture_ = nullptr;
    QWidget* frame_ = nullptr;
    QPointer<QWidget> reference_;
    std::map<MappingMode, QPointer<QWidget>> overlays_;
    std::unique_ptr<StageMonitor> monitor_;
    std::optional<QSizeF> offered_;
    QRectF rect_;
};

// The label "Questa uscita mostra …" in the picture's bottom-left corner, in
// "Proiettore"; takes no pointer events.
class RegionOverlay : public PictureLayer {
    Q_OBJECT
public:
    RegionOverlay(MappingEditorState& state, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MappingEditorState& state_;
};

}  // namespace zevor
