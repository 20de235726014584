// The texts and list edits of the inspector's modulation rows.
#include "audio/ModulationEditing.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace zevor {
namespace {

namespace me = modulationEditing;

// Checks the labels the inspector shows for modulations and the functions that edit their list.
// Labels are compared in the order of the enum and rate lists, so a reordering fails as well as a
// changed text. The edit functions return new lists and find entries by id.
TEST(ModulationEditing, LabelsOfEveryCaseInOrder) {
    QStringList targets, shapes;
    for (ModTarget t : kAllModTargets) targets << me::targetLabel(t);
    for (LFOShape s : kAllLFOShapes) shapes << me::shapeLabel(s);
    EXPECT_EQ(targets, (QStringList{"Opacità", "Scala", "Rotazione", "Sposta orizzontale", "Sposta verticale",
                                    "Intensità effetti"}));
    EXPECT_EQ(shapes, (QStringList{"Sinusoide", "Triangolo", "Quadra", "Dente di sega", "Casuale"}));
    QStringList rates;
    for (double r : me::kSyncedRates) rates << me::syncedRateLabel(r);
    EXPECT_EQ(rates, (QStringList{"1/4 di battito", "1/2 di battito", "1 battito", "2 battiti", "4 battiti",
                                  "8 battiti", "16 battiti"}));
    // The index counts from 0, and the rate of 4 beats happens to sit at position 4. A rate
    // outside the list gives no index rather than the nearest one.
    EXPECT_EQ(me::syncedRateIndex(4), 4);
    EXPECT_FALSE(me::syncedRateIndex(3).has_value());
}

TEST(ModulationEditing, AmountTextsRoundHalfAwayFromZero) {
    struct Row {
        double amount;
        const char* text;
    };
    // 0.005 is half a percent and goes to 1%, its negative to -1%. NaN reads as 0%.
    for (const Row& r : {Row{-0.5, "-50%"}, Row{0.005, "1%"}, Row{-0.005, "-1%"}, Row{1, "100%"}, Row{0.3, "30%"},
                         Row{std::nan(""), "0%"}})
        EXPECT_EQ(me::amountText(r.amount), QString::fromUtf8(r.text)) << r.amount;
}

TEST(ModulationEditing, NewRemovedAndReplacedKeepTheOthersInOrder) {
    const Modulation m = me::made();
    EXPECT_EQ(m.source, ModSource::bass);
    EXPECT_EQ(m.target, ModTarget::scale);
    EXPECT_EQ(m.amount, 0.3);
    EXPECT_EQ(m.shape, LFOShape::sine);
    EXPECT_EQ(m.rate, 1.0);
    EXPECT_TRUE(m.syncToBPM && m.enabled);
    // Each new modulation needs its own id, since removing and replacing rely on it.
    EXPECT_NE(me::made().id, m.id);

    const Modulation a = me::made(), b = me::made(), c = me::made();
    const auto without = me::removed({a, b, c}, b.id);
    ASSERT_EQ(without.size(), 2u);
    EXPECT_EQ(without[0].id, a.id);
    EXPECT_EQ(without[1].id, c.id);
    // The copy keeps c's id, which is how replaced() finds the entry to change.
    Modulation changed = c;
    changed.amount = -1;
    const auto edited = me::replaced({a, b, c}, changed);
    EXPECT_EQ(edited[2].amount, -1);
    EXPECT_EQ(edited[0], a);

    struct Step {
        double rate;
        int steps;
        double result;
    };
    // A step adds or takes 0.1 and the result is held between 0.01 and 20: 0.05 - 0.1 is raised to
    // 0.01, 19.95 + 0.1 is cut to 20, and 50 comes down to 20 even when stepping by -1.
    for (const Step& s : {Step{1, 1, 1.1}, Step{0.05, -1, 0.01}, Step{19.95, 1, 20}, Step{50, -1, 20}})
        EXPECT_NEAR(me::steppedRate(s.rate, s.steps), s.result, 1e-12) << s.rate;
}

}  // namespace
}  // namespace zevor
