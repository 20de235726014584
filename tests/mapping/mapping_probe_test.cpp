// The mapping window through `zevor-probe run`: a script opens it, switches
// the output to a mesh, drags a point, and the dump shows the stored mesh and
// the handles; the closing rules and the errors.

#include "support/Probe.h"

#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// Runs the script through `zevor-probe run new` and returns only the last dump, or a null value
// when nothing was dumped. A caller that passes no `code` gets the check for exit status 0 made
// here; one that passes it takes over that check. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void, so after a failure the output is still parsed.
nlohmann::json runMapping(const QByteArray& script, QString* err = nullptr, int* code = nullptr) {
    const QString file = writeTempFile(QStringLiteral("mapping.txt"), script);
    const auto r = runProbe({QStringLiteral("run"), QStringLiteral("new"), file});
    if (err) *err = r.err;
    if (code) *code = r.exitCode;
    if (!code) EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    return dumps.empty() ? nlohmann::json() : dumps.back();
}

TEST(MappingProbe, MeshDragIsStoredAndShownByTheHandles) {
    const auto d = runMapping("dump\n"
                              "mapping open 1000 600\n"
                              "mapping setkind mesh\n"
                              "mapping drag 500 281.25 600 200 steps 3\n"
                              "dump\n");
    // The script's first dump precedes `mapping open`; runMapping drops it, so these checks read
    // the state after the drag.
    const auto& m = d["mapping"];
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(m["mode"], "corners");
    EXPECT_EQ(m["modes"], nlohmann::json::array({"projector", "corners"}));
    EXPECT_EQ(m["modeWidth"], 236);
    // A width of 1000 at 16:9 gives a height of 562.5, which fits in the 600 available. The drag
    // starts at 500, 281.25, exactly half of each, so it grabs the centre point.
    EXPECT_EQ(m["picture"], nlohmann::json::array({1000.0, 562.5}));
    EXPECT_EQ(m["warpTarget"], "main");
    // Index 4 is row 1, column 1 counted from zero: 1 × 3 + 1.
    EXPECT_EQ(m["selectedCorner"], 4);  // the centre of the 3 × 3 mesh
    EXPECT_EQ(m["warp"]["kind"], "mesh");
    const auto& centre = m["warp"]["mesh"]["points"][4];
    // Mesh points are stored as fractions of the picture: 600 / 1000 = 0.6 and 200 / 562.5 ≈
    // 0.356. The handles below turn them back into canvas units.
    EXPECT_NEAR(centre["x"].get<double>(), 0.6, 1e-9);
    EXPECT_NEAR(centre["y"].get<double>(), 200 / 562.5, 1e-9);
    ASSERT_EQ(m["handles"].size(), 9u);
    EXPECT_EQ(m["handles"][4]["x"], 600.0);
    EXPECT_EQ(m["handles"][4]["y"], 200.0);
    EXPECT_EQ(m["handles"][4]["selected"], true);
    EXPECT_EQ(m["handles"][4]["size"], 12.0);
    EXPECT_TRUE(m["handles"][4]["label"].is_null());
    // Three lines along the rows and three along the columns.
    ASSERT_EQ(m["lines"].size(), 6u);
    // Two cells of 12 steps each plus the closing point: 2 × 12 + 1 = 25.
    EXPECT_EQ(m["lines"][0]["points"].size(), 25u);  // smoothing 2: 12 per cell
    EXPECT_EQ(m["lines"][0]["dashed"], false);
}

TEST(MappingProbe, CornersOutputsModesAndClosing) {
    // The checks below go by dump index: 0 after adding an output, 1 in corners mode with both
    // switches on, 2 after the close box, 3 after reopening, 4 after closing with "fine" and
    // reopening. A dump added to the script shifts the later ones.
    const QString file = writeTempFile(QStringLiteral("mapping2.txt"), "mapping open\n"
                                                                       "mapping add-output\n"
                                                                       "dump\n"
                                                                       "mapping switch grid on\n"
                                                                       "mapping switch advanced on\n"
                                                                       "mapping mode corners\n"
                                                                       "mapping select 1\n"
                                                                       "dump\n"
                                                                       "mapping close box\n"
                                                                       "dump\n"
                                                                       "mapping open\n"
                                                                       "dump\n"
                                                                       "mapping close fine\n"
                                                                       "mapping open\n"
                                                                       "dump\n");
    const auto r = runProbe({QStringLiteral("run"), QStringLiteral("new"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 5u);
    const auto& added = dumps[0]["mapping"];
    EXPECT_EQ(added["mode"], "projector");
    EXPECT_EQ(added["output"], 2);
    // Two outputs exist now. With one left, removal is refused, as a row of ErrorsNameTheLine
    // checks.
    EXPECT_EQ(added["removeEnabled"], true);
    // The projector mode has nothing to warp, so it offers neither a target nor handles.
    EXPECT_TRUE(added["warpTarget"].is_null());
    EXPECT_TRUE(added["handles"].empty());
    EXPECT_EQ(added["hint"], "Ogni uscita è un proiettore: scegli il display e quale parte della tela dello show mostra.");
    const auto& corners = dumps[1]["mapping"];
    EXPECT_EQ(corners["modes"].size(), 4u);
    // 118 for each mode: 4 × 118 = 472 here, against 2 × 118 = 236 for the two modes of the mesh
    // test.
    EXPECT_EQ(corners["modeWidth"], 472);
    EXPECT_EQ(corners["testPattern"], true);
    ASSERT_EQ(corners["handles"].size(), 4u);
    // Labels count from 1 while `mapping select` and the array count from 0, so handle 1 reads
    // "2". Mesh handles have a null label and a smaller size, 12 instead of 22.
    EXPECT_EQ(corners["handles"][1]["label"], "2");
    EXPECT_EQ(corners["handles"][1]["selected"], true);
    EXPECT_EQ(corners["handles"][1]["size"], 22.0);
    ASSERT_EQ(corners["lines"].size(), 1u);
    EXPECT_EQ(corners["lines"][0]["dashed"], true);
    EXPECT_EQ(corners["lines"][0]["points"].size(), 4u);
    // The close box leaves the grid on; "Fine" turns it off.
    EXPECT_TRUE(dumps[2]["mapping"].is_null());
    EXPECT_EQ(dumps[3]["mapping"]["testPattern"], true);
    EXPECT_EQ(dumps[3]["mapping"]["mode"], "corners");  // a fresh window
    // Adding an output had moved the selection to 2; reopening starts again from 1.
    EXPECT_EQ(dumps[3]["mapping"]["output"], 1);
    EXPECT_EQ(dumps[4]["mapping"]["testPattern"], false);
}

TEST(MappingProbe, ErrorsNameTheLine) {
    struct Row {
        const char* script;
        const char* error;
    };
    // Every script runs on its own new show. The errors are fragments, matched anywhere in the
    // message, so the rest of the wording may change. A new show has a single output, which is why
    // the accepted range reads "da 1 a 1".
    const std::vector<Row> rows = {
        {"mapping drag 0 0 1 1\n", "non è aperta"},
        {"mapping open\nmapping mode masks\n", "non è offerto"},
        {"mapping open\nmapping output 3\n", "da 1 a 1"},
        {"mapping open\nmapping remove-output\n", "ultima uscita"},
        {"mapping open\nmapping setkind spline\n", "corners, mesh o polygon"},
        {"mapping open\nmapping mode projector\nmapping setkind mesh\n", "nessuna deformazione"},
        {"mapping open 20000 10\n", "16384"},
        {"mapping open\nmapping fly\n", "non conosce"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        QString err;
        int code = 0;
        // Passing `code` keeps runMapping from expecting success; the returned dump is not needed.
        runMapping(row.script, &err, &code);
        EXPECT_EQ(code, 1);
        // The fragments hold accented letters, so they are decoded as UTF-8 before the comparison.
        EXPECT_TRUE(err.contains(QString::fromUtf8(row.error))) << err.toStdString();
    }
}

}  // namespace
