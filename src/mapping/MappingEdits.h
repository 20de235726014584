#pragma once
// The corner section, the fine-adjustment pad and the surface and mask
// sections as operations on the mapping window's state, without widgets:
// the sections, the overlays and the probe all go through these. Each edit
// is one ShowController::updateMapping of the current output; an edit
// addressed to a surface or mask the output no longer has changes nothing.

#include "mapping/MappingItems.h"
#include "model/Output.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

class MappingEditorState;

class MappingEdits {
public:
    explicit MappingEdits(MappingEditorState& state) : state_(&state) {}
    MappingEditorState& state() const { return *state_; }

    // ---- corner section ---------------------------------------------------------------
    static QString cornerHeader();
    static QString cornerFooter(bool advanced);
    static QString crossingWarning();
    struct CornerRow {
        QString label;     // "1. Alto sinistra"
        QString position;  // "12.5%  100.0%"
        bool selected = false;
    };
    // Only while the output's warp is a corner pin; empty otherwise.
    std::vector<CornerRow> cornerRows() const;
    void selectCornerRow(int index);
    bool cornerWarning() const;
    bool resetEnabled() const;
    // Back to the plain corner pin; a disabled reset does nothing.
    void reset();

    // ---- fine adjustment ----------------------------------------------------------------
    QString nudgeLabel() const;
    QString nudgeHelp() const;
    int stepPixels() const;
    // A pad button: a direction in steps of stepPixels output pixels.
    void nudgeButton(int dx, int dy);
    // Moves the point the mode selects by a step already in fractions.
    void nudge(double dx, double dy);

    // ---- surfaces -----------------------------------------------------------------------
    static QString surfaceHeader();
    static QString surfaceFooter();
    struct SurfaceRow {
        QUuid id;
        QString name;
        QString cues;  // "1 cue"
        bool selected = false;
    };
    std::vector<SurfaceRow> surfaceRows() const;
    void addSurface(const MappingItems::SurfacePreset& preset);
    void addSurface(const QString& base, const NormRect& rect);
    void deleteSurface(const QUuid& id);
    void selectSurface(const QUuid& id);
    void renameSurface(const QUuid& id, const QString& name);
    void updateSurface(const QUuid& id, const std::function<void(MappingSurface&)>& change);
    // Offered while a surface is selected, even one the output lacks.
    bool resetToRectangleShown() const;
    void resetToRectangle();
    // The selected surface of the current output, for the second section.
    std::optional<MappingSurface> selectedSurface() const;
    static QString shapeHeader(const QString& name);  // "Forma di «name»"
    // The topmost surface whose outline holds the canvas point.
    std::optional<QUuid> surfaceAt(QPointF point, QSizeF canvas) const;
    // Selects the surface under a click; a click on nothing changes nothing.
    bool clickSurfaces(QPointF point, QSizeF canvas);

    // ---- masks --------------------------------------------------------------------------
    static QString maskHeader();
    static QString maskFooter();
    struct MaskRow {
        QUuid id;
        QString name;
        bool enabled = true;
        QString countText;  // "4 punti"
        int points = 0;
        bool selected = false;
    };
    std::vector<MaskRow> maskRows() const;
    void addMask(MappingMask mask);
    void addMask(const MappingItems::MaskPreset& preset);
    void deleteMask(const QUuid& id);
    void selectMask(const QUuid& id);
    void setMaskEnabled(const QUuid& id, bool on);
    void renameMask(const QUuid& id, const QString& name);
    void updateMask(const QUuid& id, const std::function<void(MappingMask&)>& change);
    // The selected mask as stored in the current output.
    std::optional<MappingMask> selectedMask() const;
    bool pointButtonsShown() const { return selectedMask().has_value(); }
    QString removePointLabel() const;  // "Togli punto N"
    bool removePointEnabled() const;
    void insertPoint();
    void removePoint();
    // A canvas location, clamped into the output.
    void setMaskPoint(const QUuid& id, int index, QPointF location, QSizeF canvas);
    // A handle drag step: selects the point, then moves it under the pointer
    // when the canvas has a size.
    void dragMaskPoint(int index, QPointF location, QSizeF canvas);
    std::optional<QUuid> maskAt(QPointF point, QSizeF canvas) const;
    bool clickMasks(QPointF point, QSizeF canvas);
    // What a press meets, topmost first: a later mask lies above an earlier
    // one and its handles; the selected mask's handles lie above its outline.
    struct MaskHit {
        QUuid mask;
        std::optional<int> handle;
    };
    std::optional<MaskHit> maskHitAt(QPointF point, QSizeF canvas) const;
    // A press on the overlay: on a handle it is the first step of its drag
    // (the handle's index is returned), inside a mask it selects the mask.
    std::optional<int> pressMasks(QPointF point, QSizeF canvas);
    // The handles' hit radius: the drawn 11 points and 6 more.
    static double maskHandleRadius();

private:
    OutputMapping mapping() const;
    MappingEditorState* state_;
};

}  // namespace zevor
