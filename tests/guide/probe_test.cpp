// The probe's view of the catalogue and of the two windows in a run.
#include "support/Probe.h"

#include <gtest/gtest.h>

using namespace zevor::test;
using nlohmann::json;

TEST(GuideProbe, TutorialListPrintsEveryLessonAndStep) {
    const auto r = runProbe({"tutorial", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One line per lesson plus one per step, so 24 lessons and 95 steps. A lesson or step added to
    // the catalogue changes this sum, and a new lesson also changes the progress text in the next
    // test.
    EXPECT_EQ(lines.size(), 24 + 95);
    EXPECT_EQ(lines.value(0), QStringLiteral("first-show|Per iniziare|Il tuo primo show in 10 minuti|10|start|8"));
    EXPECT_EQ(lines.value(1), QStringLiteral("  1|Le tre modalità|Passa a PROGRAMMA|main|0.153,0.038,0.172,0.040"));
    // A dash fills a field that has no value: this step has no action, picture or rectangle, while
    // the next one has an action and dashes for the other two.
    EXPECT_TRUE(lines.contains(QStringLiteral("  1|Tela, schermi e proiettori|-|-|-")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  2|Scansiona|Leggi «Scansione con iPad» nella Guida|-|-")));
    EXPECT_EQ(runProbe({"tutorial", "lessons"}).exitCode, 2);
}

TEST(GuideProbe, WindowsInARunShowTheirStateAndRequests) {
    // Order matters: Avanti brings up the second step, whose card holds the button the last click
    // needs. The two button clicks that ask for a window leave the two requests, in click order.
    const QByteArray script =
        "ui open guide\n"
        "ui click \"Tutorial passo passo\"\n"
        "ui open tutorial\n"
        "ui click Avanti\n"
        "ui click \"Mostrami: Apri la Libreria media\"\n"
        "dump\n";
    const auto r = runProbe({"run", "new", "-"}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u);
    const json& ui = dumps[0].at("ui");
    EXPECT_EQ(ui.at("requests"), json({"tutorial", "library"}));
    json guide, tutorial;
    // The conditional yields an lvalue, so the state is assigned to whichever variable it picks;
    // an id other than "guide" lands in tutorial.
    for (const auto& w : ui.at("windows")) (w.at("id") == "guide" ? guide : tutorial) = w.at("state");
    EXPECT_EQ(guide.at("topic"), "start");
    EXPECT_EQ(guide.at("header"), "Primi passi");
    EXPECT_EQ(guide.at("sections").size(), 7u);
    EXPECT_EQ(guide.at("buttons"), json({"Tutorial passo passo", "Apri «Configura il palco»"}));
    EXPECT_EQ(tutorial.at("progress"), "0 di 24 lezioni completate");
    EXPECT_EQ(tutorial.at("lesson"), "first-show");
    EXPECT_EQ(tutorial.at("step"), 2);
    EXPECT_EQ(tutorial.at("steps"), 8);
    EXPECT_EQ(tutorial.at("cards")[0].at("badge"), "✓");
    EXPECT_EQ(tutorial.at("cards")[1].at("button"), "Mostrami: Apri la Libreria media");
    EXPECT_TRUE(tutorial.at("footer").is_null());
}
