/*
 * Derives the room's measures from the study and the canvas, places the camera for each kind of
 * view from those measures, and paints the enabled screens into a picture that is kept until the
 * layout changes. The wall lies at z 0 with y upwards, and the audience and projector distances
 * run along z. Wall height and picture size share one aspect function, so both follow the same
 * canvas proportions.
 */
#include "study/StudyRoom.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor::study {

namespace {

double largestProjectorZ(const ProjectionStudy& study) {
    if (study.projectors.empty()) return 0;
    double z = study.projectors.front().z;
    for (const auto& p : study.projectors) z = std::max(z, p.z);
    return z;
}

}  // namespace

double canvasAspect(double canvasWidth, double canvasHeight) {
    // A height of 1 or less is not divided by: the width itself becomes the aspect. The floor of
    // 0.01 keeps later divisions by the aspect finite, even for a width of 0.
    const double a = canvasHeight <= 1 ? canvasWidth : canvasWidth / canvasHeight;
    return std::max(0.01, a);
}

RoomFigures roomFigures(const ProjectionStudy& study, double canvasWidth, double canvasHeight) {
    RoomFigures f;
    f.aspect = canvasAspect(canvasWidth, canvasHeight);
    f.wallWidth = study.wallWidth;
    f.wallHeight = f.wallWidth / f.aspect;
    f.wallBottom = study.wallBottom;
    f.floorWidth = std::max(12.0, 1.6 * f.wallWidth);
    const double farZ = largestProjectorZ(study);
    // With the audience at 10 m and the farthest projector at 12 m, this is max(14, 15) + 4 = 19
    // m, so the floor reaches past both.
    f.floorDepth = std::max(study.audienceDistance + 4, farZ + 3) + 4;
    f.far = std::max(study.audienceDistance, farZ);
    return f;
}

std::optional<render::SceneCamera> StudyCamera::pose(const View& view, const ProjectionStudy& study,
                                                     const ScreenLayout& layout) {
    const RoomFigures f = roomFigures(study, layout.canvasWidth, layout.canvasHeight);
    render::SceneCamera c;
    c.fieldOfView = 50;
    const float screenMid = float(f.wallBottom + f.wallHeight / 2);
    if (std::holds_alternative<AudienceView>(view)) {
        c.position = QVector3D(0, 1.2f, float(std::max(2.0, study.audienceDistance) + 3));
        c.target = QVector3D(0, screenMid, 0);
    } else if (std::holds_alternative<TopView>(view)) {
        // For a 10 m wall and a far of 12 m the camera sits at height 17.2 and z 13.4, looking at
        // z 4.8: a steep slant, not a vertical view.
        c.position = QVector3D(0, float(std::max(f.wallWidth, f.far) * 1.1 + 4), float(f.far * 0.95 + 2));
        c.target = QVector3D(0, 0, float(f.far * 0.4));
    } else if (std::holds_alternative<SideView>(view)) {
        c.position = QVector3D(float(std::max(f.wallWidth, f.far) * 1.1 + 3), float(f.wallHeight / 2 + 3),
                               float(f.far / 2));
        c.target = QVector3D(0, screenMid, float(f.far / 2));
    } else {
        const QUuid id = std::get<ProjectorView>(view).id;
        const auto it = std::find_if(study.projectors.begin(), study.projectors.end(),
                                     [&](const ProjectorSpec& p) { return p.id == id; });
        if (it == study.projectors.end()) return std::nullopt;
        const WallRect image = it->image();
        c.position = QVector3D(float(it->x), float(it->y), float(it->z));
        c.target = QVector3D(float(image.x + image.width / 2), float(image.y + image.height / 2), 0);
        // The half angle spans 0.6 of the image height, so a level view shows 1.2 times the image:
        // 3 m high from 6 m away gives about 33 degrees. The 0.1 floor covers a projector at the
        // wall.
        c.fieldOfView = 2 * std::atan(0.6 * image.height / std::max(0.1, it->z)) * 180 / std::numbers::pi;
    }
    return c;
}

QImage screensImage(const ScreenLayout& layout) {
    const double aspect = canvasAspect(layout.canvasWidth, layout.canvasHeight);
    // 1600 points on the longer side: a tall canvas (the aspect may go down
    // to 0.01) would otherwise make a picture of a gigabyte.
    const int width = aspect >= 1 ? 1600 : int(std::lround(std::max(16.0, 1600 * aspect)));
    // A 16:9 canvas gives 1600 × 900; the shorter side never drops below 16 pixels.
    const int height = aspect >= 1 ? int(std::lround(std::max(16.0, 1600 / aspect))) : 1600;
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Outlines are canvas fractions from the top left, as the picture's rows run.
    for (const StageScreen& s : layout.screens) {
        if (!s.enabled) continue;
        const auto outline = s.outline();
        if (outline.empty()) continue;
        QPainterPath path;
        for (size_t i = 0; i < outline.size(); ++i) {
            const QPointF pt(outline[i].x * width, outline[i].y * height);
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        path.closeSubpath();
        QColor fill = s.color();
        // The translucent fill lets overlapping screens show through each other, while the outline
        // stays opaque.
        fill.setAlphaF(0.45f);
        p.fillPath(path, fill);
        QColor stroke = s.color();
        stroke.setAlphaF(1);
        p.strokePath(path, QPen(stroke, 3));
        const QRectF box = path.boundingRect();
        QFont font;
        font.setBold(true);
        // The name scales with its screen within limits: a box 200 pixels high gets 36, one of 50
        // gets 14 and one of 400 gets 60.
        font.setPixelSize(std::clamp(int(std::lround(0.18 * box.height())), 14, 60));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, s.name);
    }
    return img;
}

bool ScreensPicture::update(const ScreenLayout& layout) {
    // The drawn_ flag makes the first call paint even when the layout equals the initial members.
    // False means image_ is unchanged, so a caller can keep what it made from it.
    if (drawn_ && canvasWidth_ == layout.canvasWidth && canvasHeight_ == layout.canvasHeight &&
        screens_ == layout.screens && referencePath_ == layout.referencePath &&
        referenceOpacity_ == layout.referenceOpacity && blackOutside_ == layout.blackOutsideScreens)
        return false;
    drawn_ = true;
    canvasWidth_ = layout.canvasWidth;
    canvasHeight_ = layout.canvasHeight;
    screens_ = layout.screens;
    referencePath_ = layout.referencePath;
    referenceOpacity_ = layout.referenceOpacity;
    blackOutside_ = layout.blackOutsideScreens;
    image_ = screensImage(layout);
    return true;
}

void ScreensPicture::clear() {
    // Resetting the flag is enough to force a repaint on the next update, though the remembered
    // layout stays.
    drawn_ = false;
    image_ = QImage();
}

}  // namespace zevor::study
