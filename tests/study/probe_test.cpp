// `zevor-probe study`: the room's JSON of a show with two projectors, the
// key that moves with a rebuild, the feed's size rule and the usage errors.
#include "support/Probe.h"

#include <gtest/gtest.h>

using namespace zevor::test;
using nlohmann::json;

namespace {

// Both tests run the probe as a command on this show and judge its exit code and printed text. The
// macro must expand to a string literal, since it is joined to the path at compile time.
const QString kShow = QStringLiteral(ZEVOR_TEST_DATA "/study_show.json");

// A failed run is reported with its error text, but parsing still follows and throws if the output
// is not JSON. ASSERT_EQ cannot be used here, because it needs a function returning void.
json scene(const QStringList& extra = {}) {
    const auto r = runProbe(QStringList{"study", "scene", kShow} + extra);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return json::parse(r.out.toStdString());
}

// The result points into the given JSON, so that must outlive it; passing the result of scene()
// directly would leave the pointer dangling. An unknown name gives null.
const json* node(const json& j, const std::string& name) {
    for (const auto& n : j["nodes"])
        if (n["name"] == name) return &n;
    return nullptr;
}

}  // namespace

TEST(StudyProbe, SceneOfAShow) {
    const json j = scene({"--selected", "1"});
    // The whole object is compared, so a missing or additional key fails too. A is 16/9 at six
    // decimals, and H is 10 × 9/16 = 5.625.
    EXPECT_EQ(j["room"], json::parse(R"({"A":1.777778,"W":10.0,"H":5.625,"B":0.5,"F":16.0,"D":27.0,"far":20.0})"));
    EXPECT_EQ(j["cameras"]["top"]["position"], json::parse("[0.0,26.0,21.0]"));
    EXPECT_EQ(j["cameras"]["side"]["position"], json::parse("[25.0,5.8125,10.0]"));
    EXPECT_NEAR(j["cameras"]["projector 1"]["fov"].get<double>(), 25.3608, 1e-3);

    const json* shadow = node(j, "shadow 1");
    ASSERT_TRUE(shadow);
    // This position is the shadow's lower left corner, not its centre: −0.3125 + 0.625 / 2 = 0,
    // straight behind the performer.
    EXPECT_EQ((*shadow)["position"], json::parse("[-0.3125,1.125]"));
    EXPECT_EQ((*shadow)["size"], json::parse("[0.625,0.375]"));
    const json* beam = node(j, "beam 1");
    ASSERT_TRUE(beam);
    EXPECT_EQ((*beam)["alpha"], 0.07);  // selected
    EXPECT_EQ((*beam)["additive"], true);
    EXPECT_EQ((*beam)["depthWrite"], false);
    EXPECT_EQ((*node(j, "beam 2"))["alpha"], 0.035);
    // Projector 1's output covers the left half of the canvas: a dashed outline there.
    const json* portion = node(j, "portion 1");
    ASSERT_TRUE(portion);
    EXPECT_EQ((*portion)["segments"][0], json::parse("[[-5.0,0.5,0.008],[-4.75,0.5,0.008]]"));
    EXPECT_FALSE(node(j, "portion 2"));  // no output
    EXPECT_EQ((*node(j, "image 2"))["segments"][0][0][2], 0.022);  // colour index −1
    EXPECT_EQ((*node(j, "performer"))["lighting"], "lambert");
    EXPECT_EQ((*node(j, "label 1"))["kind"], "text");

    // The key moves with what rebuilds the room, and only with that.
    EXPECT_EQ(scene({"--selected", "1"})["key"], j["key"]);
    // Dropping the selection is enough to change the key, since it changes colours and opacities
    // in the nodes.
    EXPECT_NE(scene()["key"], j["key"]);
    const json bare = scene({"--selected", "1", "--beams", "off", "--shadows", "off"});
    EXPECT_NE(bare["key"], j["key"]);
    EXPECT_FALSE(node(bare, "beam 1"));
    EXPECT_FALSE(node(bare, "shadow 1"));
}

TEST(StudyProbe, FeedSizeAndErrors) {
    struct Case {
        QStringList args;
        int code;
        const char* text;  // in the output (code 0) or the error
    };
    // Sizes keep their shape up to 1600 and no side goes below 16: 1920 × 1080 shrinks by
    // 1600/1920 to 1600 × 900, while 3000 × 20 would give a height of about 10.7 and is held at
    // 16. Code 2 marks bad arguments, code 1 a projector the show does not have.
    const Case cases[] = {
        {{"feed-size", "1920", "1080"}, 0, "1600x900"},
        {{"feed-size", "3000", "20"}, 0, "1600x16"},
        {{"feed-size", "10", "10"}, 0, "16x16"},
        {{"feed-size", "1920"}, 2, "LARGHEZZA e ALTEZZA"},
        {{"feed-size", "-5", "10"}, 2, "non negativi"},
        {{"scene", kShow, "--selected", "3"}, 1, "nessun proiettore 3: lo studio ne ha 2"},
        {{"scene", kShow, "--beams", "forse"}, 2, "on oppure off"},
        {{"scene", kShow, "--view", "top"}, 2, "non riconosciuto"},
        {{"render", kShow, "--view", "davanti", "--size", "10x10", "--png", "x.png"}, 2, "audience, top, side"},
        {{"render", kShow, "--view", "top", "--png", "x.png"}, 2, "manca «--size»"},
        {{"boh"}, 2, "non conosce «boh»"},
    };
    for (const auto& c : cases) {
        const auto r = runProbe(QStringList{"study"} + c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE((c.code == 0 ? r.out : r.err).contains(QString::fromUtf8(c.text)))
            << c.args.join(' ').toStdString() << ": " << (r.out + r.err).toStdString();
    }
}
