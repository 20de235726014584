// A study built with `run` verbs reads back through `dump`, under both
// locales, and `zevor-probe study report` words each projector's lines.
#include "support/Probe.h"

#include <gtest/gtest.h>

using namespace zevor::test;
using nlohmann::json;

namespace {

// The macro has to be a plain string literal, because the two pieces are joined at compile time.
const QString kShow = QStringLiteral(ZEVOR_TEST_DATA "/study_show.json");

// Feeds the script to `run new -` on standard input and hands back only the "study" part of the
// dump, so each script must end in `dump`. The exit code is checked with EXPECT because gtest's
// ASSERT cannot be used in a function that returns a value.
json runStudy(const QByteArray& script) {
    const auto r = runProbe({"run", "new", "-"}, script);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return json::parse(r.out.toStdString())["study"];
}

}  // namespace

TEST(StudyEditorProbe, RunVerbsUnderBothLocales) {
    struct Case {
        const char* locale;
        const char* width;  // typed in the locale
    };
    for (const Case c : {Case{"it_IT", "12,5"}, Case{"en_US", "12.5"}}) {
        SCOPED_TRACE(c.locale);
        // The locale verb comes first because the width after it is typed in that locale. "study
        // add 1" binds the new show's output, which gives the card its name "Uscita 1"; the plain
        // "study add" binds none.
        const QByteArray script = QByteArray("study locale ") + c.locale +
                                  "\nstudy add 1\nstudy add\n"
                                  "study type wallWidth " + c.width + "\n"
                                  "study type wallBottom 1e400\n"  // not finite: left as it was
                                  "study card 2 name Laterale\n"
                                  "study card 2 z 500\n"
                                  "study card 2 preset throw \"Lunga 2,5:1\"\n"
                                  "study gain \"Muro chiaro (0,7)\"\n"
                                  "study place 1 height\n"
                                  "study select 2\nstudy view proiettore\n"
                                  "dump\n";
        const json s = runStudy(script);
        const json& p = s["projection"];
        EXPECT_EQ(p["wallWidth"], 12.5);
        EXPECT_EQ(p["wallBottom"], 0.5);
        EXPECT_EQ(p["screenGain"], 0.7);
        ASSERT_EQ(p["projectors"].size(), 2u);
        EXPECT_EQ(p["projectors"][0]["name"], "Uscita 1");
        EXPECT_EQ(p["projectors"][1]["name"], "Laterale");
        // The typed 500 is held to the upper bound of 300.
        EXPECT_EQ(p["projectors"][1]["z"], 300.0);
        EXPECT_EQ(p["projectors"][1]["throwRatio"], 2.5);
        EXPECT_EQ(s["selection"], 2);
        EXPECT_EQ(s["camera"], "projector");
        EXPECT_EQ(s["outputsWithoutProjector"], json::array());
        // 12.5 m at 1920×1080 is 12.5 × 1080 / 1920 = 7.03125 m. The comma appears under en_US
        // too: metre texts do not follow the locale.
        EXPECT_EQ(s["heightText"], "7,03 m  (tela 1920×1080)");
        // 0.7 is one of the four named gains, so no extra entry is added for it.
        EXPECT_EQ(s["gainChoices"].size(), 4u);
        // Distance over throw ratio gives the width: 300 / 2.5 = 120 m, and 120 × 9 / 16 = 67.5 m
        // high. The clamped z and the preset have both reached the figures.
        EXPECT_EQ(s["cards"][1]["lines"][0]["text"], "Immagine 120,00 m × 67,50 m");
    }

    // Deleting the selected projector clears the selection; "Dal proiettore" is then refused.
    const auto r = runProbe({"run", "new", "-"}, "study add\nstudy select 1\nstudy delete 1\nstudy view proiettore\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Dal proiettore"))) << r.err.toStdString();
    // A run without study verbs dumps as before.
    EXPECT_FALSE(json::parse(runProbe({"run", "new", "-"}, "dump\n").out.toStdString()).contains("study"));
}

TEST(StudyEditorProbe, ReportOfAShow) {
    // The report's texts are expected to be the same under both locales, decimal commas included.
    for (const char* locale : {"it_IT", "en_US"}) {
        const auto r = runProbe({"study", "report", kShow, "--locale", locale});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const json j = json::parse(r.out.toStdString());
        ASSERT_EQ(j.size(), 2u);
        EXPECT_EQ(j[0]["name"], "Centrale");
        EXPECT_EQ(j[0]["dot"], "#FF8C33");
        EXPECT_EQ(j[1]["dot"], "#4DE6D9");  // colour index −1
        const json& lines = j[0]["lines"];
        // Six lines: image, light, pixels, coverage, shadow and overlap. The coverage line sits at
        // index 3 only for a projector with an output, and the overlap comes last.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[1], json::parse(R"({"symbol":"sun.max","color":null,
            "text":"400 lux · 127 nit — Buona anche con le luci di scena"})"));
        EXPECT_EQ(lines[3]["symbol"], "exclamationmark.triangle");
        EXPECT_EQ(lines[3]["color"], "orange");
        EXPECT_EQ(lines[5]["text"], "Si sovrappone a «Lontano» per 6,67 m: usa l'edge blending");
    }
    // The show is the one that just passed, so the unknown locale alone causes exit code 2.
    // Leaving out the show gives the same code.
    EXPECT_EQ(runProbe({"study", "report", kShow, "--locale", "fr_FR"}).exitCode, 2);
    EXPECT_EQ(runProbe({"study", "report"}).exitCode, 2);
}
