#pragma once
// What the study window asks of its 3D room: what the wall shows and where
// the camera goes.

#include <QString>
#include <QUuid>

#include <array>
#include <variant>

namespace zevor::study {

enum class WallContent { program, screens };

// "In onda", "Schermi": the segments of the window's control, in this order.
QString wallContentText(WallContent content);
inline constexpr std::array<WallContent, 2> kWallContents{WallContent::program, WallContent::screens};

struct AudienceView {
    bool operator==(const AudienceView&) const = default;
};
struct TopView {
    bool operator==(const TopView&) const = default;
};
struct SideView {
    bool operator==(const SideView&) const = default;
};
struct ProjectorView {
    QUuid id;
    bool operator==(const ProjectorView&) const = default;
};
using View = std::variant<ProjectorView, AudienceView, TopView, SideView>;

// Every request the window makes carries a token of its own, so asking for
// the same view twice moves the camera twice.
struct CameraRequest {
    View view = AudienceView{};
    QUuid token = QUuid::createUuid();

    static CameraRequest make(View view) { return CameraRequest{view, QUuid::createUuid()}; }
    bool operator==(const CameraRequest&) const = default;
};

}  // namespace zevor::study
