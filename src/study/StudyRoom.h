#pragma once
// The room's figures, the camera's place for each view and the screens
// picture: pure functions of the study and the stage layout.

#include "model/ProjectionStudy.h"
#include "model/ScreenLayout.h"
#include "render/SceneNode.h"
#include "study/StudyRequests.h"

#include <QImage>

#include <optional>

namespace zevor::study {

struct RoomFigures {
    double aspect = 1;       // A: canvas width / height, at least 0.01
    double wallWidth = 0;    // W
    double wallHeight = 0;   // H = W / A
    double wallBottom = 0;   // B
    double floorWidth = 0;   // F
    double floorDepth = 0;   // D
    double far = 0;          // the farthest of the audience and the projectors
};

double canvasAspect(double canvasWidth, double canvasHeight);
RoomFigures roomFigures(const ProjectionStudy& study, double canvasWidth, double canvasHeight);

struct StudyCamera {
    // Where the camera stands, looks at and how wide it sees for `view`;
    // none for a projector the study does not hold.
    static std::optional<render::SceneCamera> pose(const View& view, const ProjectionStudy& study,
                                                   const ScreenLayout& layout);
};

// The stage screens drawn over the canvas's proportions, 1600 points on
// the longer side.
QImage screensImage(const ScreenLayout& layout);

// The screens picture, drawn again only when the layout fields it shows
// change (canvas size, screens, reference path and opacity, black outside).
class ScreensPicture {
public:
    // True when the picture was drawn anew.
    bool update(const ScreenLayout& layout);
    const QImage& image() const { return image_; }
    void clear();

private:
    bool drawn_ = false;
    double canvasWidth_ = 0;
    double canvasHeight_ = 0;
    std::vector<StageScreen> screens_;
    std::optional<QString> referencePath_;
    double referenceOpacity_ = 0;
    bool blackOutside_ = false;
    QImage image_;
};

}  // namespace zevor::study
