#pragma once
// The study's room as scene nodes: floor, back wall, screen, performer, the
// floor lines and, for every projector, its body, lens, name, image outline,
// beam, shadow and the dashed outline of its output's portion. Rebuilt whole
// when one of its inputs differs from the stored copy, never edited piece by
// piece. Main thread only.

#include "model/Output.h"
#include "model/ProjectionStudy.h"
#include "model/ScreenLayout.h"
#include "render/SceneNode.h"
#include "study/StudyRoom.h"

#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace zevor::study {

struct SceneInputs {
    ProjectionStudy study;
    double canvasWidth = 1920;
    double canvasHeight = 1080;
    std::optional<QUuid> selection;
    bool showBeams = true;
    bool showShadows = true;
    // The outputs' ids and regions, in their order: nothing else of an
    // output changes the room.
    std::vector<std::pair<QUuid, NormRect>> outputs;

    bool operator==(const SceneInputs&) const = default;
    static SceneInputs of(const ProjectionStudy& study, const ScreenLayout& layout,
                          const std::vector<OutputConfig>& outputs, const std::optional<QUuid>& selection,
                          bool showBeams, bool showShadows);
};

class StudyScene {
public:
    // Builds the room again when the inputs differ from the last ones; true
    // when it did. An unchanged update allocates nothing.
    bool update(const ProjectionStudy& study, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
                const std::optional<QUuid>& selection, bool showBeams, bool showShadows);
    const std::vector<render::SceneNode>& nodes() const { return nodes_; }
    // Moves on every rebuild.
    uint64_t serial() const { return serial_; }
    const RoomFigures& figures() const { return figures_; }
    // The node the wall's picture goes on.
    static constexpr size_t kScreenNode = 2;

    static std::vector<render::SceneNode> build(const SceneInputs& in, RoomFigures* figures = nullptr);
    // A text that changes exactly when a rebuild would happen (for the probe).
    static QString key(const SceneInputs& in);

    // The pieces, for the tests.
    static std::vector<QVector3D> outline(const WallRect& rect, double z, bool dashed);
    // The performer's shadow on the wall in this projector's light, cut to its
    // image; none when the lens is not more than 5 cm behind the performer,
    // or the shadow has no height or misses the image.
    static std::optional<WallRect> shadow(const ProjectorSpec& projector, const ProjectionStudy& study);
    // The depth of a projector's image outline: colours apart by 2 mm.
    static double imageOutlineDepth(int colorIndex);
    static const QImage& gridImage();

private:
    bool matches(const ProjectionStudy& study, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
                 const std::optional<QUuid>& selection, bool showBeams, bool showShadows) const;

    std::optional<SceneInputs> last_;
    std::vector<render::SceneNode> nodes_;
    RoomFigures figures_;
    uint64_t serial_ = 0;
};

}  // namespace zevor::study
