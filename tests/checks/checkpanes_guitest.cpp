// The panes "Controllo show" and "Diagnostica" offscreen on a controller of fakes: the summary
// per mix of severities, the rows and their clicks, the log's window of 500, the filter, clearing
// and the report.
#include "checks/TestTone.h"
#include "checks/views/DiagnosticsPane.h"
#include "checks/views/ShowCheckPane.h"
#include "checks/views/TestToolsView.h"
#include "control/ControllerRig.h"
#include "platform/FileReveal.h"
#include "support/stage/StageRig.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

using Severity = ShowCheckIssue::Severity;

// Gives the controller a list of issues chosen by the test, whatever the show contains, so the
// panes are tested apart from the real rules.
struct FixedCheck final : ShowCheckService {
    std::vector<ShowCheckIssue> issues;
    // Returns a copy: a change to issues reaches a pane only with its next run.
    std::vector<ShowCheckIssue> run(const ShowController&) const override { return issues; }
};

// Puts a controller with the fixed check in place of the rig's own, and holds the fakes that the
// panes are given. A test fills check.issues before it shows a pane, because showing runs the
// check.
struct PanesRig {
    Rig rig;
    FixedCheck check;
    FakeFileReveal reveal;

    PanesRig() {
        // The services are copied, changed and handed to a new controller. The cues come last, so
        // that they are in the controller the panes will use.
        auto s = rig.services();
        s.showCheck = &check;
        rig.controller = std::make_unique<ShowController>(s);
        rig.withCues(3);
    }
    ShowController& c() { return *rig.controller; }
    // Each issue gets a fresh id, and without a cue its row has nothing to select.
    static ShowCheckIssue issue(Severity s, const char* title, const char* detail = "d", std::optional<QUuid> cue = {}) {
        return {s, QString::fromUtf8(title), QString::fromUtf8(detail), cue, QUuid::createUuid()};
    }
};

// Handles the events already waiting, such as those from show() or a click, and returns without
// waiting for later ones.
void settle() { QApplication::processEvents(); }

}  // namespace

TEST(ShowCheckPane, SummaryAndLogPerMixOfSeverities) {
    struct Row {
        int errors, warnings, infos;
        const char* summary;
        const char* colour;
        bool empty;
    };
    // The worst severity decides both colour and count: 2 errors with 5 warnings read "2 da
    // sistemare" in red, and the warnings aren't mentioned. Notes alone leave the show ready, but
    // the list is then not empty.
    const Row rows[] = {
        {0, 0, 0, "Pronto per andare in scena", "verde", true},
        {0, 0, 2, "Pronto per andare in scena", "verde", false},
        {0, 3, 1, "3 da controllare", "arancione", false},
        {2, 5, 1, "2 da sistemare prima dello show", "rosso", false},
    };
    for (const auto& row : rows) {
        // A new rig for each row starts the log from nothing, so the counts of log lines below
        // hold for every mix.
        PanesRig r;
        for (int i = 0; i < row.errors; ++i) r.check.issues.push_back(PanesRig::issue(Severity::error, "e"));
        for (int i = 0; i < row.warnings; ++i) r.check.issues.push_back(PanesRig::issue(Severity::warning, "w"));
        for (int i = 0; i < row.infos; ++i) r.check.issues.push_back(PanesRig::issue(Severity::info, "i"));
        ShowCheckPane pane(r.c());
        // Building the pane doesn't run the check; the time stays empty until it is shown.
        EXPECT_TRUE(pane.state().checkedAt.isEmpty());
        pane.show();  // shown: runs at once
        settle();
        const auto s = pane.state();
        EXPECT_EQ(s.summary.toStdString(), row.summary) << row.summary;
        EXPECT_EQ(s.colour.toStdString(), row.colour);
        EXPECT_EQ(s.empty, row.empty);
        EXPECT_EQ(s.issues.size(), size_t(row.errors + row.warnings + row.infos));
        EXPECT_TRUE(s.checkedAt.startsWith(QStringLiteral("Controllato alle ")));
        EXPECT_TRUE(s.checkedAt.endsWith(QStringLiteral(" · tocca una voce per selezionare il cue")));
        // The log names errors and warnings but not notes: the third row gives "0 problemi, 3
        // attenzioni", without its one note.
        const QString expectedLog = QStringLiteral("Controllo dello show: %1 problemi, %2 attenzioni").arg(row.errors).arg(row.warnings);
        EXPECT_EQ(r.rig.logTexts(QStringLiteral("Controllo")), std::vector<QString>{expectedLog});
        pane.findChild<QPushButton*>(QStringLiteral("checkAgain"))->click();
        // One line from showing the pane and one from the button.
        EXPECT_EQ(r.rig.logTexts(QStringLiteral("Controllo")).size(), 2u);
    }
}

TEST(ShowCheckPane, RowsShowDetailAndArrowAndOnlyCueRowsSelect) {
    PanesRig r;
    const QUuid second = r.c().cues()[1].id;
    // Three cases in one list: a cue with detail, detail without a cue, and neither. The order
    // matters, since the rows below are read by index.
    r.check.issues = {PanesRig::issue(Severity::error, "Cue 2: file mancante", "/x/y.mp4", second),
                      PanesRig::issue(Severity::warning, "Uscite spente", "Il pubblico…"),
                      PanesRig::issue(Severity::info, "Senza dettaglio", "")};
    ShowCheckPane pane(r.c());
    pane.resize(500, 400);
    pane.show();
    settle();
    const auto rows = pane.findChildren<QPushButton*>(QStringLiteral("issueRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Cue 2: file mancante"));
    EXPECT_EQ(rows[0]->findChildren<QLabel*>(QStringLiteral("issueArrow")).size(), 1);
    EXPECT_EQ(rows[1]->findChildren<QLabel*>(QStringLiteral("issueArrow")).size(), 0);
    EXPECT_EQ(rows[1]->findChildren<QLabel*>(QStringLiteral("issueDetail")).size(), 1);
    // An empty detail makes no label at all, rather than an empty one that would take up room.
    EXPECT_EQ(rows[2]->findChildren<QLabel*>(QStringLiteral("issueDetail")).size(), 0);
    const auto s = pane.state();
    EXPECT_EQ(s.issues[0].severity, QStringLiteral("errore"));
    EXPECT_TRUE(s.issues[0].arrow);
    EXPECT_FALSE(s.issues[2].arrow);

    QTest::mouseClick(rows[1], Qt::LeftButton);  // no cue: nothing
    EXPECT_EQ(r.c().selection(), std::nullopt);
    // Clicked 10 pixels from the right edge, where the arrow is expected, to show that the row
    // selects from there as well as from its text.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(rows[0]->width() - 10, rows[0]->height() / 2));
    EXPECT_EQ(r.c().selection(), second);
}

TEST(ShowCheckPane, TheWindowMakesThePanesAnewOnEachShowing) {
    PanesRig r;
    StageRig stage;
    RecordingToneOutput output;
    TestTone tone{output, stage.diagnostics.get()};
    // The view works on the controller, engine and tone made above, so they are declared first and
    // outlive it.
    TestToolsView view(r.c(), *stage.engine, tone, &r.reveal);
    view.show();
    settle();
    // The window opens on another tab, and the check pane doesn't exist until its tab is chosen.
    EXPECT_EQ(view.checkPane(), nullptr);
    view.findChild<QPushButton*>(QStringLiteral("tab_check"))->click();
    settle();
    ASSERT_NE(view.checkPane(), nullptr);
    EXPECT_EQ(r.rig.logTexts(QStringLiteral("Controllo")).size(), 1u);
    view.findChild<QPushButton*>(QStringLiteral("tab_diagnostics"))->click();
    settle();
    // Leaving the tab removes the pane, so a pointer to it must not be kept across a change of
    // tab.
    EXPECT_EQ(view.checkPane(), nullptr);
    ASSERT_NE(view.diagnosticsPane(), nullptr);
    view.findChild<QPushButton*>(QStringLiteral("tab_check"))->click();
    settle();
    // Coming back makes a new pane, which runs the check again: one line from the first visit and
    // one from this.
    EXPECT_EQ(r.rig.logTexts(QStringLiteral("Controllo")).size(), 2u);
}

TEST(DiagnosticsPane, ShowsTheLast500AndAppendsWithoutARebuild) {
    PanesRig r;
    // Logged before the pane exists, so the first fill has to pick the last 500: 1200 - 500 + 1 =
    // 701 is the oldest shown.
    for (int i = 1; i <= 1200; ++i) r.rig.log.log(QStringLiteral("GO"), QString::number(i));
    DiagnosticsPane pane(r.c(), &r.reveal);
    auto s = pane.state();
    ASSERT_EQ(s.log.size(), 500u);
    EXPECT_EQ(s.log.front().text, QStringLiteral("701"));
    EXPECT_EQ(s.log.back().text, QStringLiteral("1200"));
    // The spies are attached after the first fill, so they count only what the next entry causes.
    QSignalSpy resets(&pane.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&pane.model(), &QAbstractItemModel::rowsInserted);
    r.rig.log.log(QStringLiteral("GO"), QStringLiteral("1201"));
    s = pane.state();
    ASSERT_EQ(s.log.size(), 500u);
    EXPECT_EQ(s.log.front().text, QStringLiteral("702"));
    EXPECT_EQ(s.log.back().text, QStringLiteral("1201"));
    // The window moved from 701–1200 to 702–1201 with one insertion and no reset. A reset would
    // make an attached view lose its selection and scroll position.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
}

TEST(DiagnosticsPane, FilterIsExactAndCaseSensitiveWithColours) {
    PanesRig r;
    DiagnosticsPane pane(r.c(), &r.reveal);
    EXPECT_EQ(pane.state().empty, QStringLiteral("Registro vuoto."));
    pane.setOnlyProblems(true);
    EXPECT_EQ(pane.state().empty, QStringLiteral("Nessun avviso o errore."));
    // Two exact names and four that must not match, among them "errore" in lower case and "Errore
    // grave", which only begins with the name.
    const char* categories[] = {"Errore", "Avviso", "errore", "Errore grave", "GO", "Controllo"};
    for (const char* cat : categories) r.rig.log.log(QString::fromUtf8(cat), QStringLiteral("t"));
    auto s = pane.state();
    // The entries came in while the filter was on, so it applies to new lines as well as to those
    // already there.
    ASSERT_EQ(s.log.size(), 2u);
    EXPECT_EQ(s.log[0].category, QStringLiteral("Errore"));
    EXPECT_EQ(s.log[0].colour, QStringLiteral("rosso"));
    EXPECT_EQ(s.log[1].colour, QStringLiteral("arancione"));
    EXPECT_TRUE(s.empty.isEmpty());
    pane.setOnlyProblems(false);
    s = pane.state();
    // The filter only hides: the four entries left out are back when it goes off.
    ASSERT_EQ(s.log.size(), 6u);
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(s.log[i].colour, QStringLiteral("secondario")) << s.log[i].category.toStdString();
    EXPECT_EQ(s.footer, QStringLiteral("Il registro si salva da solo in logs e resta tra un avvio e l'altro."));
}

TEST(DiagnosticsPane, ClearingAsksAndCancellingKeepsEverything) {
    PanesRig r;
    r.rig.log.log(QStringLiteral("GO"), QStringLiteral("uno"));
    DiagnosticsPane pane(r.c(), &r.reveal);
    // The answer is queued before the click, because the question is asked and answered within it.
    r.rig.alerts.queueAnswer(0);  // "Annulla"
    pane.findChild<QPushButton*>(QStringLiteral("clearLog"))->click();
    ASSERT_EQ(r.rig.alerts.asked().size(), 1u);
    EXPECT_EQ(r.rig.alerts.asked()[0].title, QStringLiteral("Svuotare il registro diagnostico?"));
    EXPECT_TRUE(r.rig.alerts.asked()[0].buttons.contains(QStringLiteral("Svuota")));
    EXPECT_EQ(pane.state().log.size(), 1u);
    r.rig.alerts.queueAnswer(1);  // "Svuota"
    pane.clearLog();
    const auto s = pane.state();
    // The one entry left is not "uno": the clearing writes its own line after emptying the log.
    ASSERT_EQ(s.log.size(), 1u);
    EXPECT_EQ(s.log[0].text, QStringLiteral("Registro svuotato"));
}

TEST(DiagnosticsPane, ReportLineReplacedByTheNewerReportAndItsWaysOut) {
    PanesRig r;
    DiagnosticsPane pane(r.c(), &r.reveal);
    pane.show();
    settle();
    EXPECT_EQ(pane.state().report, std::nullopt);
    EXPECT_FALSE(pane.findChild<QWidget*>(QStringLiteral("send"))->isVisible());
    QDateTime when(QDate(2026, 1, 5), QTime(10, 0, 0));
    // The lambda captures when by reference, so moving the variable moves the pane's clock.
    pane.now = [&] { return when; };
    pane.findChild<QPushButton*>(QStringLiteral("makeReport"))->click();
    // 10:00:00 plus 61 seconds is 10:01:01. Minutes and seconds both change, so the name below can
    // only belong to the second report.
    when = when.addSecs(61);
    pane.makeReport();
    const auto s = pane.state();
    ASSERT_TRUE(s.report);
    EXPECT_EQ(*s.report, QStringLiteral("Resoconto pronto: KIVO Zevor diagnostica 2026-01-05 10.01.01.txt. Contiene versione, "
                                        "sistema, uscite, controllo dello show e registro."));
    // Stops the test if there is no path, since the lines below read its value.
    ASSERT_TRUE(s.reportPath);
    EXPECT_TRUE(QFileInfo(*s.reportPath).isFile());
    EXPECT_TRUE(pane.findChild<QWidget*>(QStringLiteral("send"))->isVisible());

    pane.copyReport();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard carries the report as a file and its path as text, so it can be pasted into a
    // file manager or a text field.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(*s.reportPath)});
    EXPECT_EQ(data->text(), *s.reportPath);
    pane.findChild<QPushButton*>(QStringLiteral("reveal"))->click();
    // The list has one entry, so the button asked once and for the newer report.
    EXPECT_EQ(r.reveal.shown(), QStringList{*s.reportPath});
}
