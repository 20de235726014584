// The guide and the tutorial window on the real controller, offscreen.
#include "control/ControllerRig.h"
#include "guide/Guide.h"
#include "guide/Tutorial.h"
#include "guide/views/GuideSymbols.h"
#include "guide/views/GuideView.h"
#include "guide/views/TutorialShotView.h"
#include "guide/views/TutorialView.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// The view works on the controller, so open() has to run make() first. As a member of the derived
// struct, view is destroyed before the members of Rig.
struct GuideRig : Rig {
    std::unique_ptr<GuideView> view;
    GuideView& open() {
        make();
        view = std::make_unique<GuideView>(*controller);
        view->resize(900, 600);
        view->show();
        // Delivers the pending show and layout events, so that the tests measure widgets at their
        // real sizes.
        QApplication::processEvents();
        return *view;
    }
};

}  // namespace

TEST(GuideView, TopicFollowsTheControllerAndTheList) {
    GuideRig r;
    GuideView& v = r.open();
    r.controller->openGuide(GuideTopic::start);
    auto s = v.state();
    EXPECT_EQ(s.header, QStringLiteral("Primi passi"));
    EXPECT_EQ(s.sections.size(), 7);
    EXPECT_EQ(s.buttons, QStringList({"Tutorial passo passo", "Apri «Configura il palco»"}));

    auto* list = v.findChild<QListWidget*>("guideTopics");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 12);
    list->setCurrentRow(1);  // "Configurare il palco"
    EXPECT_EQ(r.controller->guideTopic(), GuideTopic::stage);
    EXPECT_EQ(v.state().sections.size(), 13);
    EXPECT_EQ(v.state().buttons.size(), 2);

    // Only the first two topics offer the stage setup.
    for (int row = 2; row < 12; ++row) {
        // Rows 0 and 1 were checked above with two buttons each; the other ten keep only the
        // tutorial button. The streamed row tells which topic failed.
        list->setCurrentRow(row);
        EXPECT_EQ(v.state().buttons, QStringList({"Tutorial passo passo"})) << row;
    }
    // Opened elsewhere while open: the shown topic and the selection follow.
    r.controller->openGuide(GuideTopic::control);
    EXPECT_EQ(v.state().header, QStringLiteral("Zided: preview e program"));
    EXPECT_EQ(v.state().sections.size(), 27);
    // The view itself has to move the selection here, since the loop left the list on row 11.
    EXPECT_EQ(list->currentRow(), 2);
    // A cleared selection keeps the topic.
    list->setCurrentRow(-1);
    // Neither row -1 nor a cleared selection names a topic, so they must not be taken as a choice.
    list->clearSelection();
    EXPECT_EQ(r.controller->guideTopic(), GuideTopic::control);
    EXPECT_EQ(v.state().topic, GuideTopic::control);
}

TEST(GuideView, ButtonsAndSelectableWrappedTexts) {
    GuideRig r;
    GuideView& v = r.open();
    r.controller->openGuide(GuideTopic::control);
    QApplication::processEvents();
    auto* tutorial = v.findChild<QPushButton*>("guideTutorialButton");
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(tutorial->toolTip(), QStringLiteral("Lezioni guidate, un passo alla volta"));
    tutorial->click();
    EXPECT_TRUE(r.controller->tutorialVisible());

    const auto headings = v.findChildren<QLabel*>("guideSectionHeading");
    const auto texts = v.findChildren<QLabel*>("guideSectionText");
    // One heading and one text for each of the topic's 27 sections. Asserted, because the search
    // for the longest text dereferences its result and needs a non-empty list.
    ASSERT_EQ(headings.size(), 27);
    ASSERT_EQ(texts.size(), 27);
    // The pointer reaching a text makes it selectable; a heading never is.
    auto reach = [](QWidget* w) {
        // The enter event is built by hand because no real pointer moves here. sendEvent delivers
        // it before returning, so the label's flags can be read at once.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
    };
    for (auto* h : headings) {
        reach(h);
        EXPECT_FALSE(h->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    for (auto* t : texts) {
        reach(t);
        EXPECT_TRUE(t->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(t->wordWrap());
    }
    // The longest text is not cut: its label is as tall as its wrapped text needs.
    QLabel* longest = *std::max_element(texts.begin(), texts.end(),
                                        [](QLabel* a, QLabel* b) { return a->text().size() < b->text().size(); });
    QApplication::processEvents();
    const int needed = longest->heightForWidth(longest->width());
    // Guards the next check: with a text of one line, a label that ignores wrapping would pass
    // too.
    EXPECT_GT(needed, longest->fontMetrics().height() * 2);  // it wraps
    EXPECT_GE(longest->height(), needed);
    // Nothing runs past the right edge either.
    auto* scroll = v.findChild<QScrollArea*>("guideScroll");
    // The right edge is mapped into the viewport's coordinates, where anything beyond the
    // viewport's width would be out of sight.
    for (auto* t : texts) EXPECT_LE(t->mapTo(scroll->viewport(), QPoint(t->width(), 0)).x(), scroll->viewport()->width());
    auto* tutorialButton = v.findChild<QPushButton*>("guideTutorialButton");
    EXPECT_LE(tutorialButton->mapTo(scroll->viewport(), QPoint(tutorialButton->width(), 0)).x(), scroll->viewport()->width());

    r.controller->openGuide(GuideTopic::stage);
    QApplication::processEvents();
    auto* stage = v.findChild<QPushButton*>("guideStageSetupButton");
    // findChild returns hidden children too, so visibility is checked as well; the pointer comes
    // first so that a missing button is not dereferenced.
    ASSERT_TRUE(stage && stage->isVisible());
    stage->click();
    EXPECT_TRUE(r.controller->layoutEditorVisible());
}

namespace {

// The opener callback given to the view only records the ids it gets in opened. It captures this,
// so a rig must stay where it was built while its view lives.
struct TutorialRig : Rig {
    std::unique_ptr<TutorialView> view;
    QStringList opened;
    TutorialView& open(const QString& stored = {}) {
        // The stored progress has to be in the settings before the view is built. The default
        // argument is a null string and leaves the key unset; a string that is merely empty is
        // still written.
        if (!stored.isNull()) settings.setValue(TutorialView::kDoneKey, stored);
        make();
        view = std::make_unique<TutorialView>(*controller, [this](const QString& id) { opened << id; });
        view->resize(1150, 760);
        view->show();
        QApplication::processEvents();
        return *view;
    }
    QString stored() const { return settings.text(TutorialView::kDoneKey).value_or(QString()); }
    // Looks the button up anew on each call, because moving to another step can change which
    // buttons exist. The null for a missing one is what ends the loops over tutorialNext.
    QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(name); }
    // Clicks on to the last step, where tutorialNext no longer exists and tutorialComplete does. A
    // failed ASSERT_TRUE leaves only this function; the calling test goes on.
    void complete() {
        while (auto* next = button("tutorialNext")) next->click();
        ASSERT_TRUE(button("tutorialComplete"));
        button("tutorialComplete")->click();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(TutorialView, FirstLaunchNavigationAndCompletion) {
    TutorialRig r;
    TutorialView& v = r.open();
    auto s = v.state();
    EXPECT_EQ(s.progress, QStringLiteral("0 di 24 lezioni completate"));
    EXPECT_TRUE(s.done.isEmpty());
    EXPECT_EQ(s.lesson, QStringLiteral("first-show"));
    // state().step counts from 1 for display, while step() and setStep() count from 0.
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(s.steps, 8);
    EXPECT_EQ(s.cards.front().button, QStringLiteral("Mostrami: Passa a PROGRAMMA"));
    ASSERT_TRUE(r.button("tutorialBack"));
    EXPECT_FALSE(r.button("tutorialBack")->isEnabled());
    EXPECT_FALSE(s.footer);

    // A click on a later card jumps there; the earlier badges turn to checkmarks.
    auto cards = v.findChildren<QWidget*>("tutorialStepCard");
    ASSERT_EQ(cards.size(), 8);
    QTest::mouseClick(cards[4], Qt::LeftButton, {}, QPoint(cards[4]->width() - 4, 8));
    s = v.state();
    EXPECT_EQ(s.step, 5);
    // cards[4] is step 5, so the badges at index 0 to 3 are checkmarks and those at 4 to 7 still
    // show their numbers, 5 to 8.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.cards[size_t(i)].badge, i < 4 ? QStringLiteral("✓") : QString::number(i + 1));
    // The current card sits in the middle of the scrolled view.
    auto* scroll = v.findChild<QScrollArea*>("tutorialScroll");
    QWidget* current = nullptr;
    for (auto* c : v.findChildren<QWidget*>("tutorialStepCard"))
        if (c->property("stepIndex").toInt() == 4) current = c;
    ASSERT_TRUE(current);
    const int centreInView = current->mapTo(scroll->viewport(), QPoint(0, current->height() / 2)).y();
    const QScrollBar* bar = scroll->verticalScrollBar();
    // A card can be centred only if the view is free to scroll both ways. With the bar at either
    // end, that end decides the position and the check is left out.
    if (bar->value() > 0 && bar->value() < bar->maximum()) {
        EXPECT_NEAR(centreInView, scroll->viewport()->height() / 2, 2);
    }

    QTest::keyClick(&v, Qt::Key_Return);  // "Avanti" is the default
    EXPECT_EQ(v.step(), 5);
    while (auto* next = r.button("tutorialNext")) next->click();
    s = v.state();
    EXPECT_EQ(s.step, 8);
    EXPECT_EQ(s.footer, QStringLiteral("Completata · Prossima lezione"));
    r.button("tutorialComplete")->click();
    EXPECT_EQ(r.stored(), QStringLiteral("first-show"));
    s = v.state();
    EXPECT_EQ(s.lesson, QStringLiteral("stage"));
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(s.done, QStringList({"first-show"}));
    EXPECT_EQ(s.progress, QStringLiteral("1 di 24 lezioni completate"));
    // completed speaks of the selected lesson, not of the whole progress: false for the stage
    // lesson just opened, true once first-show is selected again.
    EXPECT_FALSE(s.completed);
    v.selectLesson(QStringLiteral("first-show"));
    EXPECT_TRUE(v.state().completed);
    EXPECT_TRUE(v.findChild<QWidget*>("tutorialCompleted"));
}

// The first case completes stage before first-show and still expects first-show first, so the
// stored ids follow the order of the lessons, not that of completion. The last case completes a
// lesson that is already stored, which must not add it twice.
TEST(TutorialView, CompletionOrderAndStoredProgress) {
    struct Case {
        const char* stored;
        std::vector<const char*> complete;
        const char* progressBefore;
        const char* after;
    };
    const Case cases[] = {
        {"", {"stage", "first-show"}, "0 di 24 lezioni completate", "first-show,stage"},
        // Doubled and unknown pieces count until the next completion rewrites them.
        {"media,media,zzz,", {"control"}, "2 di 24 lezioni completate", "media,control"},
        {"portable", {"portable"}, "1 di 24 lezioni completate", "portable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new rig for each case keeps the progress stored by one from counting in the next.
        TutorialRig r;
        TutorialView& v = r.open(QString::fromLatin1(c.stored));
        EXPECT_EQ(v.state().progress, QString::fromUtf8(c.progressBefore));
        for (const char* id : c.complete) {
            v.selectLesson(QString::fromLatin1(id));
            r.complete();
        }
        EXPECT_EQ(r.stored(), QString::fromLatin1(c.after));
    }
    // The last lesson: its own label, and it stays selected.
    TutorialRig r;
    TutorialView& v = r.open();
    v.selectLesson(QStringLiteral("portable"));
    while (auto* next = r.button("tutorialNext")) next->click();
    EXPECT_EQ(v.state().footer, QStringLiteral("Completa il tutorial"));
    r.button("tutorialComplete")->click();
    EXPECT_EQ(v.state().lesson, QStringLiteral("portable"));
    EXPECT_TRUE(v.state().completed);
}

TEST(TutorialView, SidebarSelectionResetsTheStep) {
    TutorialRig r;
    TutorialView& v = r.open();
    // Moves off the first step beforehand; otherwise the 0 expected after the selection would hold
    // even without a reset.
    v.setStep(3);
    auto* tree = v.findChild<QTreeWidget*>("tutorialLessons");
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("In zided"));
    tree->setCurrentItem(tree->topLevelItem(1)->child(2));  // "grid"
    EXPECT_EQ(v.state().lesson, QStringLiteral("grid"));
    EXPECT_EQ(v.step(), 0);
    tree->setCurrentItem(tree->topLevelItem(0));  // a level heading selects nothing
    EXPECT_EQ(v.state().lesson, QStringLiteral("grid"));
    v.selectLesson(std::nullopt);
    EXPECT_TRUE(v.findChild<QLabel*>("tutorialEmpty")->isVisible());
}

// Each action runs on a rig of its own, and its request is looked for where it belongs: mapping
// and settings go to the opener callback, the others to the controller.
TEST(TutorialView, PerformAsTheTableSays) {
    using K = TutorialAction::Kind;
    struct Case {
        TutorialAction action;
        const char* request;  // the window asked of the controller, or of the shell's opener
        bool byOpener;
    };
    const Case cases[] = {
        {TutorialAction::open(K::stage), "layout", false},
        {TutorialAction::open(K::library), "library", false},
        {TutorialAction::open(K::projection), "projection", false},
        {TutorialAction::open(K::calibration), "calibration", false},
        {TutorialAction::open(K::scan), "scan", false},
        {TutorialAction::open(K::zided), "zided", false},
        {TutorialAction::open(K::calls), "calls", false},
        {TutorialAction::open(K::schedule), "schedule", false},
        {TutorialAction::open(K::board), "board", false},
        {TutorialAction::open(K::audioTempo), "audioTempo", false},
        {TutorialAction::openGuide(GuideTopic::scan), "guide", false},
        {TutorialAction::open(K::mapping), "mapping", true},
        {TutorialAction::open(K::settings), "settings", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        TutorialRig r;
        TutorialView& v = r.open();
        // Starts in live mode so that the mapping case, which has to end in prepare mode, shows a
        // real change.
        r.controller->setWorkMode(WorkMode::live);
        v.perform(c.action);
        if (c.byOpener) {
            EXPECT_EQ(r.opened, QStringList({c.request}));
        } else {
            EXPECT_TRUE(r.controller->isWindowRequested(c.request));
        }
        if (c.action.kind == K::mapping) {
            EXPECT_EQ(r.controller->workMode(), WorkMode::prepare);
        }
        if (c.action.kind == K::guide) {
            EXPECT_EQ(r.controller->guideTopic(), GuideTopic::scan);
        }
        EXPECT_EQ(v.step(), 0);  // the step never advances by itself
    }
    TutorialRig r;
    TutorialView& v = r.open();
    v.perform(TutorialAction::switchMode(WorkMode::live));
    EXPECT_EQ(r.controller->workMode(), WorkMode::live);
    // The footer's guide button opens the lesson's topic.
    v.selectLesson(QStringLiteral("media"));
    r.button("tutorialGuide")->click();
    EXPECT_EQ(r.controller->guideTopic(), GuideTopic::cues);
    EXPECT_TRUE(r.controller->guideVisible());
}

TEST(TutorialView, ScreenshotZoomAndMissingPictures) {
    QTemporaryDir dir;
    // The picture root is shared by the whole process, so it is remembered here and put back at
    // the end. It is changed before the view opens, because the first step shows its picture at
    // once.
    const QString before = tutorial::pictureRoot();
    tutorial::setPictureRoot(dir.path());
    QImage main(1000, 600, QImage::Format_RGB32);
    main.fill(Qt::darkGray);
    ASSERT_TRUE(main.save(dir.filePath("tutorial-main.jpg"), "JPG"));

    TutorialRig r;
    TutorialView& v = r.open();
    auto* small = v.findChild<TutorialShotView*>("tutorialShot");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->toolTip(), QStringLiteral("Clic per ingrandire"));
    EXPECT_LE(small->height(), 340);
    EXPECT_EQ(small->frameWidth(), 3.0);
    // The frame: the highlight's fractions of the drawn picture, grown by 4 points.
    const QRectF p = small->pictureRect();
    // On a picture drawn 500 wide, the highlight starts at 0.153 × 500 = 76.5 and is 0.172 × 500 =
    // 86 wide. Growing by 4 on each side gives a frame that starts 72.5 from the picture's left
    // edge and is 94 wide.
    const QRectF f = small->frameRect();
    EXPECT_NEAR(f.x(), p.x() + 0.153 * p.width() - 4, 0.01);
    EXPECT_NEAR(f.width(), 0.172 * p.width() + 8, 0.01);

    QTest::mouseClick(small, Qt::LeftButton);
    ASSERT_TRUE(v.zoomOpen());
    auto* large = v.zoomDialog()->findChild<TutorialShotView*>("tutorialShotLarge");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->frameWidth(), 4.0);
    QTest::keyClick(v.zoomDialog(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(v.zoomOpen());
    QTest::mouseClick(v.findChild<TutorialShotView*>("tutorialShot"), Qt::LeftButton);
    ASSERT_TRUE(v.zoomOpen());
    v.zoomDialog()->findChild<QPushButton*>("tutorialZoomClose")->click();
    QApplication::processEvents();
    EXPECT_FALSE(v.zoomOpen());

    // "libreria" is missing: the card keeps its text and buttons, without a picture.
    v.setStep(1);
    EXPECT_FALSE(v.findChild<TutorialShotView*>("tutorialShot"));
    EXPECT_TRUE(v.findChild<QLabel*>("tutorialStepText"));
    EXPECT_TRUE(r.button("tutorialShowMe"));
    EXPECT_TRUE(r.button("tutorialNext"));
    tutorial::setPictureRoot(before);
}

// The names come from the topic and lesson tables as well as a fixed list, so a topic or lesson
// added to those tables is checked without a change here.
TEST(GuideSymbols, EveryTopicLessonAndViewSymbolIsDrawn) {
    QStringList names = {"graduationcap", "book", "checkmark.circle.fill", "list.number", "clock",
                         "hand.point.right.fill", "checkmark"};
    for (GuideTopic t : guide::kAllTopics) names << guide::symbol(t);
    for (const auto& l : tutorial::lessons()) names << l.symbol;
    for (const QString& n : names) {
        EXPECT_TRUE(guideSymbols::has(n)) << n.toStdString();
        EXPECT_FALSE(guideSymbols::icon(n, Qt::white).isNull()) << n.toStdString();
    }
    // An unknown name must give a null icon; with a fallback picture instead, the isNull check
    // above could not detect a missing symbol.
    EXPECT_TRUE(guideSymbols::icon(QStringLiteral("no.such.symbol"), Qt::white).isNull());
}
