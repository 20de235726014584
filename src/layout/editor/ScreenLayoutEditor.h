#pragma once
// The state of one open layout editor page and every operation that changes
// the selection or the stage layout. It keeps no copy of the layout: it reads
// the engine's and writes through the show controller only.

#include "control/PlaybackApi.h"
#include "model/ScreenLayout.h"
#include "layout/editor/LayoutImport.h"
#include "layout/editor/ScreenInspector.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zevor {

class SettingsStore;
class ShowController;

namespace layoutSettingKeys {
inline constexpr const char* snap = "layoutSnap";
inline constexpr const char* showReference = "layoutShowReference";
}  // namespace layoutSettingKeys

class ScreenLayoutEditor : public QObject {
    Q_OBJECT
public:
    enum class Tool { select, rectangle, shape };
    enum class Direction { up, down, left, right };

    static const std::array<Tool, 3>& tools();
    static QString rawValue(Tool tool);
    static std::optional<Tool> toolFromRaw(const QString& raw);

    struct SnapLines {
        std::vector<double> xs;
        std::vector<double> ys;
    };

    // `settings` may be null: snap and reference then start on and are not kept.
    ScreenLayoutEditor(ShowController& show, SettingsStore* settings, std::function<void()> onBack = {},
                       QObject* parent = nullptr);
    ~ScreenLayoutEditor() override;

    ShowController& show() const { return show_; }
    const ScreenLayout& layout() const;
    const std::function<void()>& onBack() const { return onBack_; }

    // ---- state ----
    Tool tool() const { return tool_; }
    // A change of tool cancels drawing.
    void setTool(Tool tool);
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<QUuid> id);
    // The selected screen when the id names one of the layout.
    std::optional<StageScreen> selectedScreen() const;
    const std::optional<NormRect>& dragStart() const { return dragStart_; }
    void setDragStart(std::optional<NormRect> frame) { dragStart_ = frame; }
    const std::optional<NormRect>& drawing() const { return drawing_; }
    void setDrawing(std::optional<NormRect> rect);
    const std::vector<NormPoint>& polygon() const { return polygon_; }
    void appendPolygonPoint(NormPoint p);
    const std::optional<NormPoint>& hover() const { return hover_; }
    void setHover(std::optional<NormPoint> p);
    bool canvasFocused() const { return canvasFocused_; }
    void setCanvasFocused(bool on);
    bool snap() const { return snap_; }
    void setSnap(bool on);
    bool showReference() const { return showReference_; }
    void setShowReference(bool on);
    // Esc, "Annulla" and every change of tool: the polygon and the drawn
    // rectangle go; tool and selection stay.
    void cancelDrawing();

    // ---- conversions shared by the pointer operations ----
    static NormPoint canvasPoint(QPointF location, QSizeF drawnCanvas);
    static QPointF snapTolerance(QSizeF drawnCanvas);
    static NormRect clampFrame(NormRect frame);
    static bool contains(const StageScreen& screen, NormPoint p);
    // The canvas drawn in an available size at the layout's aspect ratio.
    static QSizeF fittedCanvas(QSizeF available, double canvasWidth, double canvasHeight);

    // ---- operations ----
    QString nextName() const;
    void addScreen(const StageScreen& screen);
    // A new rectangular screen with the given frame, named by nextName.
    StageScreen newRectangularScreen(NormRect frame) const;
    void finishPolygon();
    void deleteSelected();
    void move(const QUuid& id, int position);
    void apply(const LayoutPreset& preset);
    void nudge(Direction direction, bool shift);
    void selectAt(NormPoint p, const QUuid& tapped);
    SnapLines snapLines(const std::optional<QUuid>& excluding) const;
    static double snapValue(double value, const std::vector<double>& lines, double tolerance);
    NormRect snappedMove(NormRect proposed, QSizeF drawnCanvas, const std::optional<QUuid>& excluding) const;
    // A canvas point snapped on both axes when snap is on.
    NormPoint snappedPoint(NormPoint p, QSizeF drawnCanvas, const std::optional<QUuid>& excluding) const;
    std::vector<StageScreen> editorOrder() const;
    // The layout's reference picture; a file not yet decoded starts a worker
    // and gives none until it arrives (referenceChanged then).
    std::optional<QImage> referenceImage();

    // ---- live pictures ----
    // The screens of `layout` that show a live picture: those a clip on air
    // plays on, where a clip for the whole canvas plays on every screen. A
    // clip fading out still counts, as its picture is still there.
    static std::set<QUuid> screensOnAir(const ScreenLayout& layout, const std::vector<ClipState>& clips);
    // How opaque a screen's live picture is drawn: dimmed on a screen that is off.
    static double livePictureOpacity(const StageScreen& screen) { return screen.enabled ? 0.85 : 0.25; }

    // ---- texts of the page ----
    QString hint() const;
    // The pointer position in canvas pixels, or none while the pointer is off the canvas.
    std::optional<QString> pointerText() const;
    // The size line of a screen's label, such as "640 × 360 px".
    QString sizeLabel(const StageScreen& screen) const;

    // ---- header ----
    // Canvas sides, held to 16…16384 pixels.
    void setCanvasWidth(double pixels);
    void setCanvasHeight(double pixels);
    // The preset at `index` of ScreenLayout::presets(); a layout with screens
    // asks first. True when it was applied.
    bool choosePreset(int index);
    static QString presetQuestion(int screens);

    // ---- screens section ----
    QString screensHeader() const;
    void addCircle();
    void rename(const QUuid& id, const QString& name);
    void toggleLocked(const QUuid& id);
    void toggleEnabled(const QUuid& id);
    void removeScreen(const QUuid& id);
    // A click on a row: that screen, with the select tool.
    void selectRow(const QUuid& id);
    static QString lockHelp(bool locked);
    static QString eyeHelp(bool enabled);

    // ---- reference section ----
    void setReferenceOpacity(double opacity);
    void removeReference();
    // The section's lines as shown, top to bottom (the red line only once the
    // picture was tried).
    QStringList referenceLines();

    // ---- import ----
    // Takes the controller's waiting file and imports it one turn later.
    void takePendingImport();
    // The open panel, then importURL.
    void importFile();
    // By extension: Photoshop, SVG or a picture; failures are alerts. The
    // file is read and its screens made on a worker (the controller's files
    // runner); the sheet opens when they are ready. A later import replaces
    // one still being read.
    void importURL(const QString& path);
    // The file being read for the sheet, if any.
    const std::optional<QString>& importReading() const { return importReading_; }
    const std::optional<ImportPreview>& pendingImport() const { return pendingImport_; }
    void setImportChosen(const QUuid& id, bool on);
    void chooseAllImport();
    void chooseNoImport();
    void setImportResize(bool on);
    void cancelImport();
    void confirmImport(bool replace);

    // ---- inspector of the selected screen ----
    using FrameField = screenInspector::FrameField;
    using Order = screenInspector::Order;
    void setFramePixels(FrameField field, double pixels);
    void setOpacity(double opacity);
    void setFeather(double feather);
    void setLocked(bool on);
    void setColor(int index);
    void convertToShape();
    void makeRectangular();
    std::array<bool, 4> orderEnabled() const;
    void order(Order order);
    void duplicateSelected();
    void showSelectedOn(const QUuid& outputID);
    void targetSelected();

signals:
    // Any state of the editor or, through it, the layout changed.
    void changed();
    void referenceChanged();
    // The import sheet opens, changes or closes.
    void importChanged();

private:
    void startReferenceLoad(const QString& path);
    void updateSelected(const std::function<void(StageScreen&)>& change);

    ShowController& show_;
    SettingsStore* settings_ = nullptr;
    std::function<void()> onBack_;
    Tool tool_ = Tool::select;
    std::optional<QUuid> selectedID_;
    std::optional<NormRect> dragStart_;
    std::optional<NormRect> drawing_;
    std::vector<NormPoint> polygon_;
    std::optional<NormPoint> hover_;
    bool canvasFocused_ = false;
    bool snap_ = true;
    bool showReference_ = true;
    // Path and picture (none: unreadable) of the last reference decoded.
    std::optional<std::pair<QString, std::optional<QImage>>> reference_;
    std::optional<QString> loadingPath_;
    QFutureWatcher<std::optional<QImage>>* loader_ = nullptr;
    std::optional<ImportPreview> pendingImport_;
    std::optional<QString> importReading_;
    uint64_t importRead_ = 0;  // the latest read asked for
};

}  // namespace zevor
