#pragma once
// The right-hand pane of the calibration window: the camera's live preview
// before a run; after one, the white photo with the lit-zone tint, the grid
// through the corners and four orange handles dragged onto the surface.
// It reads the controller and writes only the corners and the tint switch.

#include <QRectF>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;

namespace zevor {

class CalibrationController;
class SettingsStore;

class CalibrationCanvas final : public QWidget {
    Q_OBJECT
public:
    static constexpr double handleDiameter = 16;
    static constexpr double dragThreshold = 10;

    CalibrationCanvas(CalibrationController& calib, SettingsStore* settings, QWidget* parent = nullptr);

    bool resultMode() const;
    bool showLit() const { return showLit_; }
    void setShowLit(bool on);
    // Where the picture is drawn, in widget points.
    QRectF photoRect() const;
    // The fit of a picture of `aspect` (width / height) into a canvas of `size`.
    static QRectF fit(QSizeF size, double aspect);
    QPointF handleCentre(int corner) const;
    // The grid's polylines in widget points (rows, then columns); empty when there is no grid.
    std::vector<std::vector<QPointF>> gridLines() const;
    QString caption() const;
    QCheckBox* litSwitch() const { return switch_; }
    QLabel* captionLabel() const { return caption_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    const QImage* picture() const;
    int handleAt(QPointF p) const;
    void refresh();

    CalibrationController& calib_;
    SettingsStore* settings_;
    bool showLit_ = true;
    QCheckBox* switch_;
    QWidget* switchBox_;
    QLabel* caption_;
    int pressed_ = -1;
    QPointF pressPoint_;
    bool dragging_ = false;
    QRectF dragRect_;
    // The tint in the painter's own format, made once per decode rather than at every paint.
    QImage tint_;
    // The photo with the tint over it, at the size it is drawn: made again only when the
    // picture, the tint, the switch or the size change, so a paint is one straight copy.
    struct PhotoCache {
        QImage image;
        qint64 picture = 0;
        qint64 tint = 0;
        QSize size;
    } photoCache_;
    const QImage& cachedPhoto(const QImage& picture, QSize size);
};

}  // namespace zevor
