#pragma once
// What the warp controls show and what each of them does, without widgets.
// A model is a snapshot of the warp as stored when it was made (the controls
// are rebuilt from it after every change); every action applies to the warp
// stored at that moment through one WarpEditing::update. The selection and
// the source flag are the window's.

#include "mapping/WarpActions.h"
#include "mapping/WarpEditing.h"

#include <QString>

namespace zevor {

class MappingEditorState;

class WarpControlsModel {
public:
    WarpControlsModel(const WarpEditing& editing, MappingEditorState& state, bool allowAdvanced);

    struct KindEntry {
        WarpKind kind;
        const char* label;
    };
    static constexpr KindEntry kKinds[] = {
        {WarpKind::corners, "4 angoli"},
        {WarpKind::mesh, "Griglia (mesh)"},
        {WarpKind::polygon, "Poligono (3+ punti)"},
    };
    struct CurvatureEntry {
        int smoothing;
        const char* label;
    };
    static constexpr CurvatureEntry kCurvatures[] = {
        {1, "Spigoli (lineare)"},
        {2, "Morbida"},
        {3, "Più morbida"},
        {4, "Massima"},
    };
    static QString kindLabel(WarpKind kind);
    static QString manyPiecesWarning();
    static QString fitHelp();

    const Warp& shown() const { return shown_; }
    const WarpEditing& editing() const { return editing_; }

    bool kindPickerShown() const;
    WarpKind kind() const { return shown_.kind; }
    // The mesh controls show only with a mesh kind that has its mesh; likewise the polygon's.
    bool meshControlsShown() const { return shown_.kind == WarpKind::mesh && shown_.mesh.has_value(); }
    bool polygonControlsShown() const { return shown_.kind == WarpKind::polygon && shown_.polygon.has_value(); }

    int columns() const;
    int rows() const;
    int smoothing() const;
    int pieces() const;
    bool piecesWarning() const { return meshControlsShown() && WarpActions::manyPieces(pieces()); }

    int pointCount() const;
    bool editSource() const;
    QString removeLabel() const;  // "Togli punto N"
    bool removeEnabled() const { return pointCount() >= 4; }

    void chooseKind(WarpKind kind);
    void setColumns(int columns);
    void setRows(int rows);
    void setCurvature(int smoothing);
    void resetGrid();
    void setEditSource(bool on);
    void addPoint();
    void removePoint();
    void applyShape(WarpActions::ReadyShape shape);
    void fitSources();

private:
    WarpEditing editing_;
    MappingEditorState* state_;
    bool allowAdvanced_;
    Warp shown_;
};

}  // namespace zevor
