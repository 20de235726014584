#pragma once
// A read-only drawing of a stage: the black canvas, the screens on it, the
// part each output frames (dashed, lightly filled, so overlaps read lighter)
// and a caption with the canvas size under it.

#include "model/Output.h"
#include "model/ScreenLayout.h"

#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QPainter;

#include <vector>

namespace zevor {

class StagePreview : public QWidget {
public:
    static constexpr double kCaptionHeight = 30;

    struct Placement {
        QRectF canvas;   // where the canvas is drawn
        QPointF caption;  // top left of the caption
    };
    // The canvas as large as the area allows above the caption strip, centred.
    static Placement place(QSizeF area, double canvasWidth, double canvasHeight);
    static QString captionText(const ScreenLayout& layout);

    explicit StagePreview(QWidget* parent = nullptr);
    void setStage(const ScreenLayout& layout, const std::vector<OutputConfig>& outputs);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void draw(QPainter& p);

    ScreenLayout layout_;
    std::vector<OutputConfig> outputs_;
    QIcon projectorIcon_;  // a missing icon draws nothing
    QImage cache_;         // the drawing at the widget's size, until the stage changes
};

}  // namespace zevor
