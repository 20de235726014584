#pragma once
// The stage canvas of the layout editor: paints the layout at its aspect
// ratio and turns pointer and key events into the editor's operations.
// Under the painted screens lies the live program picture: one view of the
// whole canvas, seen through the outline of each screen with a clip on air.

#include "layout/editor/ScreenLayoutEditor.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace zevor {

class LayoutCanvas : public QWidget {
    Q_OBJECT
public:
    // Makes the view of the live program picture of the whole canvas, which
    // draws itself frame by frame; without it the canvas shows no pictures.
    using ProgramPicture = std::function<QWidget*()>;
    explicit LayoutCanvas(ScreenLayoutEditor& editor, ProgramPicture program = {}, QWidget* parent = nullptr);
    ~LayoutCanvas() override;

    ScreenLayoutEditor& editor() const { return editor_; }
    // The screens whose outline shows the live picture now.
    const std::set<QUuid>& liveScreens() const { return live_; }
    // The live picture's view (none without a maker); shown only while a
    // screen has a clip on air, laid over the drawn canvas.
    QWidget* programPicture() const { return program_; }
    // The drawn canvas in widget coordinates (centred, at the layout's aspect).
    QRectF drawnRect() const;
    QSizeF drawnSize() const { return drawnRect().size(); }

    struct Handle {
        enum class Kind { dot, square } kind;
        QPointF center;  // from the drawn canvas's top left
        int index = -1;  // outline point of a dot
    };
    // The handles of the selected screen, when it shows them.
    std::vector<Handle> handles() const;

    // Paints every layer into `p`, whose origin is the drawn canvas's top left.
    // Inside the outline of a screen on air the layers under it keep only
    // what the live picture, drawn under `p`, leaves of them.
    void paintCanvas(QPainter& p, QSizeF drawn);

    QSize sizeHint() const override { return {720, 405}; }
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    enum class Target { none, background, screen, dot, square };
    struct Press {
        Target target = Target::none;
        QPointF start;  // drawn-canvas coordinates
        std::optional<QUuid> screen;
        int dot = -1;
        bool dragging = false;
    };

    class Layers;
    void paintLayers(QPainter& p);
    void engineChanged();
    void placePicture();

    QPointF toCanvas(QPointF widgetPoint) const;
    std::optional<QUuid> screenAt(QPointF canvasPoint) const;
    void pointerChanged(QPointF at, bool ended);
    void backgroundChanged(QPointF at, bool ended);
    void screenDragChanged(QPointF at);
    void dotChanged(QPointF at);
    void squareChanged(QPointF at);
    void takeFocusIfAsked();

    // The layers under the screens (fill, reference, grid, outputs), which
    // change far less often than the screens, drawn once per change.
    struct BackgroundKey {
        QSizeF drawn;
        qreal ratio = 1;
        qint64 reference = 0;
        double referenceOpacity = 0;
        std::vector<std::pair<NormRect, QString>> outputs;
        bool operator==(const BackgroundKey&) const = default;
    };
    void paintBackground(QPainter& p, QSizeF drawn, const std::optional<QImage>& reference);

    ScreenLayoutEditor& editor_;
    Press press_;
    std::optional<BackgroundKey> backgroundKey_;
    struct ScreenKey {
        StageScreen screen;
        bool selected = false;
        QSizeF drawn;
        qreal ratio = 1;
        QString label;
        bool operator==(const ScreenKey&) const = default;
    };
    struct ScreenImages {
        ScreenKey key;
        QImage image;
        QImage hole;  // the outline's mask, made while the screen is on air
    };
    std::map<QUuid, ScreenImages> screenImages_;
    QImage background_;

    Layers* layers_ = nullptr;      // paints every layer, above the picture
    QWidget* program_ = nullptr;    // the live picture
    std::set<QUuid> live_;
    int engineListener_ = 0;
    QImage composed_;               // the layers over a picture, made apart
};

}  // namespace zevor
