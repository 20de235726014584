// The cue sketch: one node per element in element order, thumbnails shown in
// place, nodes replaced when an element's kind of content changes, live feeds
// detached when the sketch leaves its window.
#include "stage/elements/ElementNode.h"
#include "outputs/sketch/CueSketch.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

// Writes both calls to one list, "+" for attach and "-" for detach, so a test can check their
// order and spot a repeated call as well as a missing one. The layer is ignored.
class Hub final : public LiveLayerHub {
public:
    std::vector<QString> log;
    void attach(const render::LayerPtr&, const QString& id) override { log.push_back("+" + id); }
    void detach(const render::LayerPtr&, const QString& id) override { log.push_back("-" + id); }
};

class Thumbs final : public ThumbnailProvider {
public:
    std::map<QUuid, QImage> images;
    std::vector<QUuid> asked;
    // The id is noted before the lookup, so a request that finds nothing still shows up in
    // `asked`. An empty result stands for a thumbnail that has not arrived yet.
    std::optional<QImage> image(const Cue& e) override {
        asked.push_back(e.id);
        auto it = images.find(e.id);
        if (it == images.end()) return std::nullopt;
        return it->second;
    }
};

Cue element(CueKind kind, NormRect frame = NormRect::full()) {
    Cue c;
    c.kind = kind;
    c.frame = frame;
    return c;
}

QImage picture(QColor colour) {
    QImage img(64, 36, QImage::Format_RGBA8888_Premultiplied);
    img.fill(colour);
    return img;
}

// `view` holds pointers to `time` and `hub`, so it is declared after them: members are destroyed
// in reverse order and the view goes first, while both still exist.
struct Sketch : ::testing::Test {
    VirtualTime time;
    Hub hub;
    Thumbs thumbs;
    CueSketchView view{&time, &hub};
    Cue composition;
    Cue video = element(CueKind::video, {0, 0, 0.5, 0.5});
    Cue text = element(CueKind::text, {0, 0.5, 1, 0.5});
    Cue live = element(CueKind::live);

    Sketch() {
        // Has to be set before the element list is built: the list holds copies, and a later
        // change to `live` would not reach the composition. The copies keep their ids, which is
        // how `node(live)` finds its node.
        live.liveSourceID = QStringLiteral("cam:1");
        composition.kind = CueKind::composition;
        composition.elements = {video, text, live};
        // The view needs a window before it builds any nodes; with no value here the node map
        // stays empty, as the window test below shows.
        view.windowChanged(1.0);
        view.setViewSize({320, 180});
    }
    // Returns null when the element has no node. The pointer is borrowed from the view's map, so
    // it is good only until an update drops or replaces that node.
    ElementNode* node(const Cue& e) {
        auto it = view.nodes().find(e.id);
        return it == view.nodes().end() ? nullptr : it->second.get();
    }
};

}  // namespace

TEST_F(Sketch, ACompositionStacksOneNodePerElementInOrder) {
    thumbs.images[video.id] = picture(Qt::red);
    updateSketch(view, composition, &thumbs);
    ASSERT_EQ(view.nodes().size(), 3u);
    EXPECT_EQ(thumbs.asked, std::vector<QUuid>{video.id}) << "only pictures of media are asked for";
    EXPECT_EQ(node(video)->container()->zPosition(), 0);
    EXPECT_EQ(node(text)->container()->zPosition(), 1);
    EXPECT_EQ(node(live)->container()->zPosition(), 2);
    EXPECT_EQ(node(video)->content().kind, ElementContent::Kind::image);
    ASSERT_TRUE(node(video)->currentImage());
    // Equal cache keys mean that the node shows the provider's own image data and not a redrawn
    // copy.
    EXPECT_EQ(node(video)->currentImage()->cacheKey(), thumbs.images[video.id].cacheKey());
    // Laid out on the sketch's bounds: half the width and height, at the top left.
    EXPECT_EQ(node(video)->container()->frame().size(), QSizeF(160, 90));
    // The text's frame covers just the lower half, yet its node is told the size of the whole
    // sketch, 320 by 180.
    EXPECT_EQ(node(text)->stageSize(), QSizeF(320, 180));
    EXPECT_EQ(hub.log, std::vector<QString>{"+cam:1"});
    for (const auto& [id, n] : view.nodes()) EXPECT_EQ(n->container()->superlayer(), view.rootLayer().get());
}

TEST_F(Sketch, NodesFollowTheElements) {
    updateSketch(view, composition, &thumbs);
    // Kept as a bare address so that a later lookup can prove that the node was reused and not
    // rebuilt.
    ElementNode* videoNode = node(video);
    ASSERT_FALSE(videoNode->currentImage()) << "no thumbnail yet";

    // The thumbnail arrives: the same node shows it.
    thumbs.images[video.id] = picture(Qt::blue);
    updateSketch(view, composition, &thumbs);
    EXPECT_EQ(node(video), videoNode);
    ASSERT_TRUE(videoNode->currentImage());

    // An image element that becomes text gets a new node; a removed one loses its node.
    Cue edited = composition;
    // The element keeps its id and changes kind, so `node(video)` still finds it, now with text
    // content. Dropping the last element takes the live one away.
    edited.elements[0].kind = CueKind::text;
    edited.elements.pop_back();
    updateSketch(view, edited, &thumbs);
    ASSERT_EQ(view.nodes().size(), 2u);
    EXPECT_EQ(node(video)->content().kind, ElementContent::Kind::text);
    EXPECT_EQ(node(live), nullptr);
    // A single "+" across three updates: the live node was not attached again while its element
    // stayed, and it was detached once on removal.
    EXPECT_EQ(hub.log, (std::vector<QString>{"+cam:1", "-cam:1"}));

    // A plain cue is its own only element; kinds without a picture get an empty node.
    Cue blackout = element(CueKind::blackout);
    updateSketch(view, blackout, &thumbs);
    ASSERT_EQ(view.nodes().size(), 1u);
    EXPECT_EQ(node(blackout)->content().kind, ElementContent::Kind::empty);
}

TEST_F(Sketch, LeavingTheWindowDetachesLiveSourcesAndEnteringRebuilds) {
    updateSketch(view, composition, &thumbs);
    view.windowChanged(std::nullopt);
    EXPECT_TRUE(view.nodes().empty());
    EXPECT_EQ(hub.log, (std::vector<QString>{"+cam:1", "-cam:1"}));
    updateSketch(view, composition, &thumbs);
    EXPECT_TRUE(view.nodes().empty()) << "nothing is drawn outside a window";
    // No update follows this call: the view builds the three nodes from the cue it was already
    // given, and attaches the live source again.
    view.windowChanged(2.0);
    EXPECT_EQ(view.nodes().size(), 3u);
    EXPECT_EQ(hub.log.back(), "+cam:1");
}

TEST_F(Sketch, ResizingDrawsTheTextAgain) {
    updateSketch(view, composition, &thumbs);
    const auto key = node(text)->textKey();
    const auto drawn = node(text)->picturesDrawn();
    // Only the size changes, with no new update. The text is drawn again under another key, and
    // the video's half frame goes from 160 by 90 to 320 by 180.
    view.setViewSize({640, 360});
    EXPECT_NE(node(text)->textKey(), key);
    EXPECT_GT(node(text)->picturesDrawn(), drawn);
    EXPECT_EQ(node(video)->container()->frame().size(), QSizeF(320, 180));
}
