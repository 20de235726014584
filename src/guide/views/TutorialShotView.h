#pragma once
// One tutorial screenshot, scaled to fit, with everything outside its highlight
// dimmed and the highlight framed in orange. No picture: the view draws nothing.

#include "guide/Tutorial.h"

#include <QImage>
#include <QWidget>

namespace zevor {

class TutorialShotView : public QWidget {
    Q_OBJECT
public:
    TutorialShotView(const TutorialShot& shot, QImage picture, bool large, QWidget* parent = nullptr);

    bool hasPicture() const { return !picture_.isNull(); }
    bool large() const { return large_; }
    // Where the picture is drawn, and the highlight frame (grown by 4 points) within the view.
    QRectF pictureRect() const;
    QRectF frameRect() const;
    double frameWidth() const { return large_ ? 4.0 : 3.0; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TutorialShot shot_;
    QImage picture_;
    bool large_ = false;
    int maxHeight_ = 340;
};

}  // namespace zevor
