// The add-screen sheet's form: the proposed name, the rows that apply and
// the check of the grown stage.
#include "layout/setup/AddScreenForm.h"

#include <gtest/gtest.h>

using namespace zevor;
using Combine = StageSetupPlan::Combine;

namespace {

std::vector<QString> names(std::initializer_list<const char*> list) {
    std::vector<QString> v;
    for (const char* n : list) v.push_back(QString::fromUtf8(n));
    return v;
}

ScreenLayout stageOf(double width, double height, int screens) {
    ScreenLayout l;
    l.canvasWidth = width;
    l.canvasHeight = height;
    l.screens.clear();
    for (int i = 0; i < screens; ++i) l.screens.push_back(StageScreen{});
    return l;
}

}  // namespace

TEST(AddScreenForm, ProposedNameTable) {
    struct Case {
        std::vector<QString> existing;
        QString proposed;
    };
    const std::vector<QString> allEight = StageSetupPlan::suggestedNames();
    std::vector<QString> ten = allEight;
    ten.push_back(QStringLiteral("Extra"));
    ten.push_back(QStringLiteral("Altro"));
    const Case cases[] = {
        {{}, QStringLiteral("Fondale")},
        {names({"Fondale"}), QStringLiteral("LED centrale")},
        {names({"fondale"}), QStringLiteral("Fondale")},
        {names({"Fondale", "LED centrale", "Sipario"}), QStringLiteral("Laterale sinistro")},
        {allEight, QStringLiteral("Schermo 9")},
        {ten, QStringLiteral("Schermo 11")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddScreenForm::proposedName(c.existing), c.proposed) << c.proposed.toStdString();
        EXPECT_EQ(AddScreenForm(c.existing).canvas.name, c.proposed);
    }
}

TEST(AddScreenForm, InitialCanvasAndTrimming) {
    const AddScreenForm f;
    EXPECT_EQ(f.canvas.projectors, 1);
    EXPECT_EQ(f.canvas.combine, Combine::horizontal);
    EXPECT_EQ(f.canvas.overlap, 15);
    EXPECT_EQ(f.overlapText(), QStringLiteral("15 %"));

    struct Case {
        const char* typed;
        const char* trimmed;
    };
    const Case cases[] = {
        {"  Palco  ", "Palco"}, {"\tPalco\t ", "Palco"}, {"   ", ""}, {"\t", ""},
        {"Pal co", "Pal co"},   {"\nPalco", "\nPalco"},  // only blanks and tabs go
    };
    for (const auto& c : cases) EXPECT_EQ(AddScreenForm::trimmedName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.trimmed)) << c.typed;
}

TEST(AddScreenForm, RowsThatApplyKeepTheHiddenValues) {
    struct Case {
        int projectors;
        Combine combine;
        bool picker, overlap;
    };
    const Case cases[] = {
        {1, Combine::horizontal, false, false}, {1, Combine::stacked, false, false},
        {2, Combine::horizontal, true, true},   {2, Combine::vertical, true, true},
        {3, Combine::stacked, true, false},     {8, Combine::horizontal, true, true},
    };
    for (const auto& c : cases) {
        AddScreenForm f;
        f.canvas.overlap = 22;
        f.setProjectors(c.projectors);
        f.canvas.combine = c.combine;
        EXPECT_EQ(f.pickerShown(), c.picker) << c.projectors;
        EXPECT_EQ(f.overlapShown(), c.overlap) << c.projectors;
        EXPECT_EQ(f.canvas.overlap, 22) << "a hidden overlap stays";
    }
}

TEST(AddScreenForm, StepperAndSliderStayInTheirRanges) {
    AddScreenForm f;
    const std::pair<int, int> projectors[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {8, 8}, {9, 8}, {100, 8}};
    for (auto [given, held] : projectors) {
        f.setProjectors(given);
        EXPECT_EQ(f.canvas.projectors, held) << given;
        EXPECT_EQ(f.canLessen(), held > 1);
        EXPECT_EQ(f.canGrow(), held < 8);
    }
    const std::pair<double, double> overlaps[] = {{-1, 0}, {0, 0}, {12.4, 12}, {12.6, 13}, {40, 40}, {55, 40}, {NAN, 0}};
    for (auto [given, held] : overlaps) {
        f.setOverlap(given);
        EXPECT_EQ(f.canvas.overlap, held) << given;
    }
}

TEST(AddScreenForm, AddIsRefusedForABlankNameOrAStageBeyondTheCanvasLimit) {
    struct Case {
        const char* what;
        ScreenLayout current;
        const char* name;
        int projectors;
        Combine combine;
        bool problem;
        bool enabled;
    };
    const Case cases[] = {
        {"empty stage", stageOf(1920, 1080, 0), "Fondale", 2, Combine::horizontal, false, true},
        {"blank name", stageOf(1920, 1080, 0), " \t ", 1, Combine::horizontal, false, false},
        // 8 projectors of 1920 at 15 %: 13344 wide, next to 4000 px of stage.
        {"grown stage too wide", stageOf(4000, 1080, 1), "LED", 8, Combine::horizontal, true, false},
        {"stacked stays narrow", stageOf(4000, 1080, 1), "LED", 8, Combine::stacked, false, true},
        {"just fits beside", stageOf(3000, 1080, 1), "LED", 8, Combine::horizontal, false, true},
        // On an empty stage only the new screen counts (13344 fits).
        {"first screen at the edge", stageOf(99999, 1080, 0), "LED", 8, Combine::horizontal, false, true},
        // Projector height follows a stage of 3000 px: 8 vertical reach 20850.
        {"tall stage grows taller", stageOf(1000, 3000, 1), "Torre", 8, Combine::vertical, true, false},
    };
    for (const auto& c : cases) {
        AddScreenForm f;
        f.canvas.name = QString::fromUtf8(c.name);
        f.setProjectors(c.projectors);
        f.canvas.combine = c.combine;
        const auto problem = f.problem(c.current);
        EXPECT_EQ(problem.has_value(), c.problem) << c.what;
        if (problem) {
            EXPECT_TRUE(problem->startsWith(QStringLiteral("La tela verrebbe di "))) << c.what;
        }
        EXPECT_EQ(f.addEnabled(c.current), c.enabled) << c.what;
    }
}
