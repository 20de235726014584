#pragma once
// The built-in tutorial: five levels, 24 lessons of steps, and the screenshots
// with their highlighted areas. Constant data, built once on first use.

#include "control/WorkMode.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace zevor {

enum class TutorialLevel { start, control, creative, projection, show };

inline constexpr std::array<TutorialLevel, 5> kAllTutorialLevels = {
    TutorialLevel::start, TutorialLevel::control, TutorialLevel::creative, TutorialLevel::projection,
    TutorialLevel::show};

// The level's Italian title, also its identity.
QString title(TutorialLevel level);
// Exactly one of the five titles; any other text gives none.
std::optional<TutorialLevel> tutorialLevelFromTitle(const QString& text);

struct TutorialAction {
    enum class Kind {
        mode, guide, stage, mapping, library, projection, calibration, scan, zided, calls, schedule, board,
        audioTempo, settings
    };
    Kind kind = Kind::settings;
    WorkMode mode = WorkMode::prepare;    // only for Kind::mode
    GuideTopic topic = GuideTopic::start;  // only for Kind::guide

    static TutorialAction switchMode(WorkMode m) { return {Kind::mode, m, GuideTopic::start}; }
    static TutorialAction openGuide(GuideTopic t) { return {Kind::guide, WorkMode::prepare, t}; }
    static TutorialAction open(Kind k) { return {k, WorkMode::prepare, GuideTopic::start}; }

    // The text after "Mostrami: " on the step's button.
    QString label() const;
    bool operator==(const TutorialAction& o) const {
        return kind == o.kind && (kind != Kind::mode || mode == o.mode) && (kind != Kind::guide || topic == o.topic);
    }
};

struct TutorialStep {
    QString title;
    QString text;
    std::optional<TutorialAction> action;
};

struct TutorialLesson {
    QString id;
    TutorialLevel level = TutorialLevel::start;
    QString title;
    QString symbol;
    int minutes = 0;
    QString summary;
    std::optional<GuideTopic> guide;
    std::vector<TutorialStep> steps;
};

struct TutorialShot {
    QString image;                     // picture name ("main")
    std::optional<QRectF> highlight;   // fractions of the picture, origin top left

    // The picture: the resource "tutorial-<image>.jpg"; a null image when it is missing or unreadable.
    QImage picture() const;
    bool operator==(const TutorialShot& o) const { return image == o.image && highlight == o.highlight; }
};

namespace tutorial {

const std::vector<TutorialLesson>& lessons();
// Keyed by lesson id, "|" and step title.
const std::map<QString, TutorialShot>& shots();
QString shotKey(const TutorialLesson& lesson, const TutorialStep& step);
std::optional<TutorialShot> shot(const TutorialLesson& lesson, const TutorialStep& step);
// The folder of resources the pictures are read from (tests point it elsewhere).
void setPictureRoot(const QString& root);
QString pictureRoot();

}  // namespace tutorial
}  // namespace zevor
