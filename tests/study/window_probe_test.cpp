// The study window built by `run` verbs: what `dump` reads of it follows the
// show's study and the run's selection, and `grab projection` draws it.
#include "support/Probe.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zevor::test;
using nlohmann::json;

namespace {

// Matches a whole element, so a text that merely contains the wanted one does not count. A null
// list has no elements and gives false.
bool has(const json& list, const std::string& text) {
    return std::find(list.begin(), list.end(), json(text)) != list.end();
}

json button(const json& window, const std::string& text) {
    for (const auto& b : window["buttons"])
        if (b["text"] == text) return b;
    // Null rather than a throw: reading "enabled" from it gives null again, which differs from
    // true, so a missing button fails the expectation and the test goes on.
    return nullptr;
}

}  // namespace

TEST(StudyWindowProbe, DumpFollowsTheStudyAndTheSelection) {
    struct Case {
        const char* locale;
        const char* width;
        const char* shownWidth;
    };
    // The width is typed with each locale's own decimal separator and must come back as typed.
    for (const Case c : {Case{"it_IT", "12,5", "12,5"}, Case{"en_US", "12.5", "12.5"}}) {
        SCOPED_TRACE(c.locale);
        // The `dump` verbs fill dumps[0] to dumps[3] in this order: window just opened, one
        // projector added and its width typed, a second one added and deleted, window closed.
        const QByteArray script = QByteArray("study locale ") + c.locale +
                                  "\nstudy window open\ndump\n"
                                  "study add\nstudy type wallWidth " + c.width + "\ndump\n"
                                  "study add-for-outputs\nstudy delete 2\ndump\n"
                                  "study window close\ndump\n";
        const auto r = runProbe({"run", "new", "-"}, script);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto dumps = probeDumps(r.out);
        // Asserted because the indexes below would run past the end of a shorter list.
        ASSERT_EQ(dumps.size(), 4u);

        const json& empty = dumps[0]["studyWindow"];
        EXPECT_TRUE(has(empty["texts"], "Palco"));
        EXPECT_FALSE(has(empty["texts"], "Dal proiettore"));
        EXPECT_EQ(button(empty, "Uno per ogni uscita")["enabled"], true);

        const json& one = dumps[1]["studyWindow"];
        EXPECT_TRUE(has(one["texts"], "Proiettore 1"));
        EXPECT_TRUE(has(one["texts"], c.shownWidth));
        // On a 1920×1080 canvas 12.5 m of width gives 12.5 × 1080 / 1920 = 7.03125 m of height,
        // expected with a comma under both locales.
        EXPECT_TRUE(has(one["texts"], "7,03 m  (tela 1920×1080)"));
        EXPECT_TRUE(has(one["texts"], "Dal proiettore"));  // the added projector is selected

        // The one output got its projector, which is then deleted with the selection.
        const json& after = dumps[2]["studyWindow"];
        EXPECT_FALSE(has(after["texts"], "Dal proiettore"));
        EXPECT_EQ(button(after, "Uno per ogni uscita")["enabled"], true);
        // One projector added by hand and one for the output make two; deleting number 2 leaves
        // one.
        EXPECT_EQ(dumps[2]["study"]["projection"]["projectors"].size(), 1u);

        EXPECT_TRUE(dumps[3]["studyWindow"].is_null());
    }
}

TEST(StudyWindowProbe, GrabDrawsTheWindowAndListsItsTexts) {
    const QString script = writeTempFile("grab.txt", "study add-for-outputs\nstudy card 1 lumens 1e300\n");
    // The file exists but is empty before the run, so the size check at the end fails unless the
    // probe writes an image there.
    const QString png = QFileInfo(writeTempFile("grab.png", "")).absoluteFilePath();
    const auto r = runProbe({"grab", "projection", "new", "--script", script, "--size", "1400x860", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], png);
    EXPECT_TRUE(lines.contains("Davanti alla sua porzione"));
    EXPECT_TRUE(lines.contains("Dal proiettore"));
    // An absurd lumen value reads "—" in its figures, never a crash.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("— lux"); }))
        << r.out.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(1400, 860));
}
