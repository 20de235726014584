// The sync window offscreen over a stand-in source: the role section, the principal's side with
// its rows (lines, rights order, outputs, forgetting), the follower's side over every status and
// role, the PIN field, the pickers, the takeover stepper, the media folder and missing media.
#include "SyncViewRig.h"
#include "../SyncRig.h"
#include "sync/views/SyncViewTexts.h"

#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

// The name is the only field set here, so tests that need the output's id read it back from the
// stored value instead of expecting a fixed one.
OutputConfig output(const QString& name) {
    OutputConfig o;
    o.name = name;
    return o;
}

// Matches on the beginning alone, for long texts whose tail a test does not pin. In a negative
// check it is the stricter form, since it rules out every line that begins this way.
bool anyStartsWith(const QStringList& lines, const QString& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

}  // namespace

TEST(SyncView, RoleSectionOffersFiveRolesAndDescribesTheChosenOne) {
    SyncViewRig rig;
    // The whole list is compared, so any extra section shown to a computer working alone fails
    // here.
    EXPECT_EQ(rig.lines(), (QStringList{"scelta: Questo computer = Da solo",
                                        "testo: KIVO Zevor lavora da sola su questo computer."}));
    const std::pair<QString, SyncRole> choices[] = {{"Principale (fa lo show)", SyncRole::principal},
                                                    {"Riserva (segue un altro computer)", SyncRole::backup},
                                                    {"Uscite (fa alcune uscite di un altro computer)", SyncRole::outputs},
                                                    {"Operatore (comanda parti dello show di un altro computer)",
                                                     SyncRole::operatorMac}};
    // All four choices run on the same view, so each step also checks that the sections of the
    // previous role go away.
    for (const auto& [option, role] : choices) {
        ASSERT_TRUE(rig.view->setControl("Questo computer", option));
        EXPECT_EQ(rig.source.fields.role, role);
        EXPECT_TRUE(rig.has("scelta: Questo computer = " + option));
        // Comparing two booleans checks presence and absence at once: the heading must be there
        // for the principal and missing for the other three roles.
        EXPECT_EQ(rig.has("testo: Computer collegati"), role == SyncRole::principal);
        EXPECT_EQ(rig.has("testo: Stato"), isFollowerRole(role));
    }
    // The log is read after the loop, so this is the entry left by the last choice in the table,
    // operatorMac, which is written as "operator".
    EXPECT_EQ(rig.source.calls.last(), "syncRole operator");
}

TEST(SyncView, ShowingAndHidingOpensAndClosesPairing) {
    SyncViewRig rig(SyncRole::principal);
    // Pairing must already be open once the rig is built. Hiding the view is the only action the
    // test takes itself.
    EXPECT_TRUE(rig.source.pairingOpen);
    rig.view->hide();
    EXPECT_FALSE(rig.source.pairingOpen);
}

TEST(SyncView, PrincipalNetworkProblemsAndPairingBlock) {
    SyncViewRig rig(SyncRole::principal);
    EXPECT_TRUE(rig.has("testo: Apertura della rete…"));
    EXPECT_TRUE(anyStartsWith(rig.lines(), "testo: Nessun computer abbinato."));
    // The reference edits the source's own fields. The view is checked only after rig.set(), which
    // brings it up to date with them.
    auto& f = rig.source.fields;
    f.listening = true;
    f.serviceName = "KIVO Zevor su regia";
    f.problem = "Rete non disponibile: x";
    f.needsLocalNetwork = true;
    f.pairingSuspended = true;
    f.pairingPIN = "4821";
    f.pairingAddress = "10.0.0.7";
    rig.set();
    const QStringList l = rig.lines();
    EXPECT_TRUE(l.contains("testo: In rete come «KIVO Zevor su regia»"));
    EXPECT_TRUE(l.contains("testo: Rete non disponibile: x"));
    EXPECT_TRUE(l.contains("testo: 5 PIN sbagliati: abbinamento sospeso. Chiudi e riapri questa finestra per abbinare "
                           "un computer."));
    EXPECT_TRUE(anyStartsWith(l, "testo: Avvia il servizio Avahi (systemctl start avahi-daemon)"));
    // The test sets only the PIN and the address of the request, never a name for the asker, and
    // «computer» is what must appear in that case.
    EXPECT_TRUE(l.contains("testo: «computer» (10.0.0.7) chiede di fare da riserva. Scrivi questo PIN su quel computer:"));
    EXPECT_TRUE(l.contains("testo: 4 8 2 1"));
    EXPECT_TRUE(l.contains("testo: Se non sei stato tu a collegare un computer, ignora: senza il PIN non entra."));
    // The operator selects the PIN to copy it: a refresh with the same request keeps the selection.
    QLabel* digits = nullptr;
    for (QLabel* label : rig.view->findChildren<QLabel*>())
        if (label->text() == "4 8 2 1") digits = label;
    // An assertion rather than an expectation, because the pointer is dereferenced on the next
    // lines.
    ASSERT_NE(digits, nullptr);
    EXPECT_TRUE(digits->styleSheet().contains(syncView::kYellow.name())) << digits->styleSheet().toStdString();
    EXPECT_EQ(digits->font().pointSize(), 30);
    // Seven characters cover the whole text: four digits and the three spaces between them.
    digits->setSelection(0, 7);
    rig.set();
    // The label found before the refresh is used again here, so the refresh has to keep the same
    // widget. A rebuilt block would lose the selection and leave this pointer dangling.
    EXPECT_EQ(digits->selectedText(), "4 8 2 1");
    // Clearing the PIN alone must remove the digits, even though the address and the suspended
    // flag are still set.
    f.pairingPIN.reset();
    rig.set();
    EXPECT_FALSE(anyStartsWith(rig.lines(), "testo: 4 8 2 1"));
}

TEST(SyncView, RowsShowStateReportAndMissingMedia) {
    SyncViewRig rig(SyncRole::principal);
    SyncBackup a = backupRow("A", "Riserva sala", false, false);
    // In order, the report holds the cue count, the missing media, the delay in ms and whether the
    // outputs are on, as the expected row lines show.
    a.report = SyncReport{5, {}, 1, true};
    SyncBackup b = backupRow("B", "Uscite palco");
    b.isOutputs = true;
    // Five missing names are one more than the row lists, and a delay of -0.5 must round away from
    // zero to -1.
    b.report = SyncReport{7, {"1.mov", "2.mov", "3.mov", "4.mov", "5.mov"}, -0.5, false};
    rig.source.fields.backups = {a, b};
    rig.set();
    const QStringList l = rig.lines();
    EXPECT_TRUE(l.contains("testo: Riserva · non collegato"));
    // Row A has a report, but it is not connected, so its figures must stay hidden.
    EXPECT_FALSE(l.contains("testo: 5 cue · ritardo 1 ms · uscite accese"));
    EXPECT_TRUE(l.contains("testo: Computer di uscite · collegato, segue lo show"));
    EXPECT_TRUE(l.contains("testo: 7 cue · ritardo -1 ms · uscite spente"));
    // The number in brackets counts all five names, while only the first four are written out and
    // the ellipsis stands for the fifth.
    EXPECT_TRUE(l.contains("testo: Media mancanti sulla riserva (5): 1.mov, 2.mov, 3.mov, 4.mov…"));
    EXPECT_TRUE(l.contains("testo: Scegli le uscite che fa questo computer: qui non si apriranno più."));
    EXPECT_FALSE(anyStartsWith(l, "casella: Uscita")) << "a show with no output shows only the hint";
    EXPECT_EQ(l.count("pulsante: Dimentica questo computer"), 2);
}

TEST(SyncView, RightsCheckboxesKeepTheOrderOfSwitchingOn) {
    SyncViewRig rig(SyncRole::principal);
    SyncBackup op = backupRow("OP", "Operatore luci");
    op.isOperator = true;
    rig.source.fields.backups = {op};
    rig.set();
    EXPECT_TRUE(anyStartsWith(rig.lines(), "testo: Per ora può solo guardare."));
    ASSERT_TRUE(rig.view->setControl("Finestre", "sì"));
    // The line «Finestre» is stored as layer 3. Further down, «Sovraimpressioni» is 4 and «Sfondo»
    // is 1.
    EXPECT_EQ(rig.source.fields.backups[0].rights.layers, (std::vector<int64_t>{3}));
    EXPECT_TRUE(rig.has("testo: Ogni comando passa da questo computer, che rifiuta quelli non spuntati."));
    // Switching the line off again empties the list, so the order checked next starts from
    // nothing.
    ASSERT_TRUE(rig.view->setControl("Finestre", "no"));
    // The higher number is switched on first on purpose: a list sorted by number would give 1, 4
    // and fail the check below.
    for (auto [line, on] : {std::pair{"Sovraimpressioni", true}, {"Sfondo", true}}) rig.view->setControl(line, on ? "sì" : "no");
    EXPECT_EQ(rig.source.fields.backups[0].rights.layers, (std::vector<int64_t>{4, 1}));
    // Off and on again moves a line to the end: 4, 1 becomes 1, and then 1, 4.
    rig.view->setControl("Sovraimpressioni", "no");
    rig.view->setControl("Sovraimpressioni", "sì");
    EXPECT_EQ(rig.source.fields.backups[0].rights.layers, (std::vector<int64_t>{1, 4}));
    rig.view->setControl("Tabellone premi", "sì");
    EXPECT_TRUE(rig.source.fields.backups[0].rights.board);
    // The board is a flag of its own and leaves the layers alone. The call carries the complete
    // rights, not just the change, with the layers still in the order of switching on.
    EXPECT_EQ(rig.source.calls.last(), R"(setRights OP {"board":true,"layers":[1,4],"master":false,"show":false})");
    EXPECT_TRUE(rig.has("casella: Sfondo sì"));
    EXPECT_TRUE(rig.has("casella: Finestre no"));
}

TEST(SyncView, OutputCheckboxesAssignToTheRow) {
    SyncViewRig rig(SyncRole::principal);
    rig.source.showOutputs = {output("Fondale"), output("Laterale")};
    SyncBackup b = backupRow("OUT", "Uscite");
    b.isOutputs = true;
    rig.source.fields.backups = {b};
    rig.set();
    // The number in the label is the output's position in the show, counted from 1, followed by
    // its name.
    EXPECT_TRUE(rig.has("casella: Uscita 1 · Fondale no"));
    ASSERT_TRUE(rig.view->setControl("Uscita 2 · Laterale", "sì"));
    // The call names the output by its id without braces and then the row by its id. The visible
    // number 2 is not used, since it is only a position.
    EXPECT_EQ(rig.source.calls.last(),
              "setAssigned " + rig.source.showOutputs[1].id.toString(QUuid::WithoutBraces) + " OUT on");
    EXPECT_TRUE(rig.has("casella: Uscita 2 · Laterale sì"));
    EXPECT_TRUE(rig.has("testo: Le uscite spuntate le fa questo computer; su questo computer non si aprono."));
}

TEST(SyncView, RowsUpdateInPlaceAndRebuildOnlyWhenTheListChanges) {
    SyncViewRig rig(SyncRole::principal);
    rig.source.fields.backups = {backupRow("A", "Uno"), backupRow("B", "Due")};
    rig.set();
    // The counter goes up once per row, so the first refresh with two rows brings it to 2.
    const int built = rig.view->rowBuilds();
    EXPECT_EQ(built, 2);
    for (int i = 0; i < 5; ++i) {
        ++rig.source.fields.tick;
        // Only the report changes, from 0 to 4 over the five rounds, while the ids in the list
        // stay the same. The text checked after the loop must therefore show 4 cues and 4 ms.
        rig.source.fields.backups[1].report = SyncReport{i, {}, double(i), true};
        rig.set();
    }
    EXPECT_EQ(rig.view->rowBuilds(), built);
    EXPECT_TRUE(rig.has("testo: 4 cue · ritardo 4 ms · uscite accese"));
    rig.source.fields.backups.pop_back();
    rig.set();
    // With B gone, the one remaining row is built again, so the count goes from 2 to 3.
    EXPECT_EQ(rig.view->rowBuilds(), built + 1);
}

namespace {
// Answers after the rows changed under the open confirmation.
class ChangingAlerts final : public AlertService {
public:
    // Runs inside ask(), after the request is recorded and before the answer is returned, which is
    // the time the confirmation is open. It may be left empty.
    std::function<void()> meanwhile;
    // An index into the buttons of the request: 0 is «Dimentica», the default here, and 1 is
    // «Annulla».
    int answer = 0;
    std::vector<AlertRequest> asked;
    int ask(const AlertRequest& r) override {
        asked.push_back(r);
        if (meanwhile) meanwhile();
        return answer;
    }
};
}  // namespace

TEST(SyncView, ForgetConfirmationCancelsOrForgetsTheRowItWasOpenedFor) {
    SyncViewRig rig(SyncRole::principal);
    rig.source.fields.backups = {backupRow("A", "Uno"), backupRow("B", "Due")};
    rig.set();
    // Answer 1 picks the second button, «Annulla», so the first half of the test must leave both
    // rows in place.
    rig.alerts.queueAnswer(1);
    ASSERT_TRUE(rig.view->click("Dimentica questo computer"));
    // The confirmation is not expected to have been asked as soon as click() returns. This call,
    // like waitUntil in the second half, gives it time to happen.
    rig.settle();
    ASSERT_EQ(rig.alerts.asked().size(), 1u);
    EXPECT_EQ(rig.alerts.asked()[0].title, "Dimenticare «Uno»?");
    EXPECT_EQ(rig.alerts.asked()[0].text, "Per ricollegarsi dovrà scrivere di nuovo il PIN.");
    EXPECT_EQ(rig.alerts.asked()[0].buttons, (QStringList{"Dimentica", "Annulla"}));
    EXPECT_FALSE(rig.view->forgetting());
    EXPECT_FALSE(rig.source.calls.contains("forgetBackup A"));
    EXPECT_EQ(rig.source.fields.backups.size(), 2u);

    // Declared before the view that holds a pointer to it, so it is destroyed after the view. Keep
    // this order.
    ChangingAlerts changing;
    SyncViewServices s;
    s.alerts = &changing;
    // A second view on the same source, needed because the rig's own view uses the rig's alerts,
    // which cannot change the list while a question is open.
    SyncView view(rig.source, s);
    view.show();
    // The list turns from A, B into C, A while the question is open. Code that remembered position
    // 0 would forget C, and code that remembers the id still finds A at position 1.
    changing.meanwhile = [&] {
        EXPECT_EQ(view.forgetting()->id, "A");
        rig.source.fields.backups = {backupRow("C", "Tre"), backupRow("A", "Uno")};
        rig.set();
    };
    rig.source.fields.backups = {backupRow("A", "Uno"), backupRow("B", "Due")};
    rig.set();
    // Both rows have a button with this text, and the click goes to the first one, which belongs
    // to row A.
    ASSERT_TRUE(view.click("Dimentica questo computer"));
    waitUntil([&] { return !changing.asked.empty(); });
    // The exact count also catches a row forgotten twice.
    EXPECT_EQ(rig.source.calls.count("forgetBackup A"), 1);
    EXPECT_FALSE(rig.source.calls.contains("forgetBackup C"));
    EXPECT_FALSE(view.forgetting());
}

// ---- follower ---------------------------------------------------------------------------

TEST(SyncView, StatusViewsByStatusAndRole) {
    using C = SyncStatus::Case;
    // Both lists hold complete lines, compared as they are: those in want must be shown and those
    // in absent must not.
    struct Case {
        SyncRole role;
        SyncStatus status;
        bool autoTakeover;
        QStringList want;
        QStringList absent;
    };
    // A status is written as case, principal's name and message. The message follows a fixed
    // sentence while pairing and stands alone after a failure. «Prendi il comando ora» is expected
    // for a backup that is following or silent, and must be missing for the other roles and once
    // the command has been taken. The automatic takeover matters for a silent backup, where it
    // changes the advice given.
    const Case cases[] = {
        {SyncRole::backup, {C::connecting, "Regia", {}}, false, {"testo: Collegamento a «Regia»…"}, {"pulsante: Smetti di seguire"}},
        {SyncRole::backup, {C::pairing, "Regia", "Scrivi il PIN."}, false,
         {"testo: Abbinamento con «Regia»", "testo: Primo collegamento con «Regia». Scrivi il PIN.", "campo: PIN = ",
          "pulsante: Collega"}, {}},
        {SyncRole::backup, {C::following, "Regia", {}}, false,
         {"testo: Segue «Regia»", "testo: Rete 4 ms andata e ritorno · ritardo comandi -1 ms · 2 comandi ripetuti",
          "pulsante: Prendi il comando ora", "pulsante: Smetti di seguire"}, {"campo: PIN = "}},
        {SyncRole::outputs, {C::following, "Regia", {}}, false, {"pulsante: Smetti di seguire"}, {"pulsante: Prendi il comando ora"}},
        {SyncRole::operatorMac, {C::silent, "Regia", {}}, false,
         {"testo: «Regia» non risponde", "testo: I comandi da qui non partono finché il principale non risponde."},
         {"pulsante: Prendi il comando ora"}},
        {SyncRole::backup, {C::silent, "Regia", {}}, true,
         {"testo: Questo computer sta per prendere il comando.", "pulsante: Prendi il comando ora"}, {}},
        {SyncRole::backup, {C::silent, "Regia", {}}, false,
         {"testo: Se lo show si è fermato, prendi il comando: le uscite di questo computer si accendono e lo show "
          "continua da qui."}, {}},
        {SyncRole::outputs, {C::silent, "Regia", {}}, false,
         {"testo: Le uscite di questo computer restano come sono; si riallinea appena il principale risponde."}, {}},
        {SyncRole::backup, {C::tookOver, "Regia", {}}, false,
         {"testo: Questo computer ha il comando dello show",
          "testo: Non segue più «Regia». Quando il principale è di nuovo pronto puoi tornare a seguirlo: lo show in "
          "onda qui non si ferma.", "pulsante: Torna a seguire «Regia»"}, {"pulsante: Prendi il comando ora"}},
        {SyncRole::backup, {C::failed, {}, "Collegamento col principale chiuso."}, false,
         {"testo: Collegamento col principale chiuso."}, {"pulsante: Smetti di seguire", "pulsante: Prendi il comando ora"}},
        {SyncRole::operatorMac, {C::searching, {}, {}}, false, {"testo: Cerco il computer principale…"}, {}},
    };
    for (const Case& c : cases) {
        // A new rig for each row, so no text or state is carried over from the row before.
        SyncViewRig rig(c.role);
        rig.source.fields.status = c.status;
        rig.source.fields.autoTakeover = c.autoTakeover;
        // The same figures are set for every row, but only the following backup checks them: 3.5
        // is shown as 4 ms and -0.5 as -1 ms.
        rig.source.fields.roundTripMs = 3.5;
        rig.source.fields.lagMs = -0.5;
        rig.source.fields.commandsRepeated = 2;
        rig.set();
        const QStringList l = rig.lines();
        for (const QString& w : c.want) EXPECT_TRUE(l.contains(w)) << w.toStdString() << "\n" << l.join('\n').toStdString();
        for (const QString& a : c.absent) EXPECT_FALSE(l.contains(a)) << a.toStdString();
    }
}

TEST(SyncView, StatusButtonsCallTheService) {
    SyncViewRig rig(SyncRole::backup);
    rig.source.fields.status = {SyncStatus::Case::following, "Regia", {}};
    rig.set();
    EXPECT_TRUE(rig.view->click("Prendi il comando ora"));
    EXPECT_TRUE(rig.view->click("Smetti di seguire"));
    // The test sets the new status by hand, because the button for following again belongs to
    // tookOver.
    rig.source.fields.status = {SyncStatus::Case::tookOver, "Regia", {}};
    rig.set();
    EXPECT_TRUE(rig.view->click("Torna a seguire «Regia»"));
    // The whole log is compared, so a refresh or a change of status that called the service by
    // itself would fail here.
    EXPECT_EQ(rig.source.calls, (QStringList{"takeOver", "disconnect", "resumeFollowing"}));
}

TEST(SyncView, PinFieldSubmitsOnReturnAndKeepsItsText) {
    SyncViewRig rig(SyncRole::backup);
    rig.source.fields.status = {SyncStatus::Case::pairing, "Regia", "Scrivi il PIN che vedi sul computer principale."};
    rig.set();
    ASSERT_TRUE(rig.view->typeText("1234"));
    ASSERT_TRUE(rig.view->pressKey("Return"));
    EXPECT_TRUE(rig.view->click("Collega"));
    // Return and the button send the same call. The second entry also shows that submitting does
    // not empty the field.
    EXPECT_EQ(rig.source.calls, (QStringList{"submitPIN 1234", "submitPIN 1234"}));
    // While connecting, the field leaves the window. What was typed must survive, so that after a
    // wrong PIN the operator can correct it instead of starting again.
    rig.source.fields.status = {SyncStatus::Case::connecting, "Regia", {}};
    rig.set();
    EXPECT_FALSE(anyStartsWith(rig.lines(), "campo: PIN"));
    rig.source.fields.status = {SyncStatus::Case::pairing, "Regia", "PIN sbagliato."};
    rig.set();
    EXPECT_TRUE(rig.has("campo: PIN = 1234"));
    EXPECT_EQ(rig.view->pin(), "1234");
}

TEST(SyncView, PrincipalsFoundEachOfferFollowing) {
    SyncViewRig rig(SyncRole::backup);
    EXPECT_TRUE(anyStartsWith(rig.lines(), "testo: Nessun computer principale in rete."));
    // Both principals are found while the first is already being followed. Each keeps its button,
    // the followed one included, hence the count of two below.
    rig.source.fields.found = {{"Regia A", {}, 1}, {"Regia B", {}, 2}};
    rig.source.fields.status = {SyncStatus::Case::following, "Regia A", {}};
    rig.set();
    EXPECT_EQ(rig.lines().count("pulsante: Segui questo"), 2);
    EXPECT_FALSE(anyStartsWith(rig.lines(), "testo: Nessun computer principale in rete."));
    ASSERT_TRUE(rig.view->click("Segui questo"));
    EXPECT_EQ(rig.source.calls.last(), "connect Regia A");

    // Tab from the role reaches the rows found later in the order they are seen, not after the
    // media buttons at the bottom.
    QStringList tabbed;
    QWidget* role = nullptr;
    for (auto* b : rig.view->findChildren<QRadioButton*>())
        if (b->isChecked()) role = b;
    ASSERT_NE(role, nullptr);
    // The focus chain is a ring, so the walk starts at the checked role and ends when it comes
    // back to it.
    for (QWidget* w = role->nextInFocusChain(); w != role; w = w->nextInFocusChain()) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        // Hidden widgets and those not reached with Tab are also in the chain and have to be
        // filtered out. The other role buttons are skipped because the walk is about what comes
        // after the role section.
        if (b && !qobject_cast<QRadioButton*>(b) && (b->focusPolicy() & Qt::TabFocus) && b->isVisibleTo(rig.view.get()))
            tabbed << b->text();
    }
    // Only the first five stops are compared, so the buttons further down can change without
    // touching this test.
    EXPECT_EQ(tabbed.mid(0, 5).join(" | ").toStdString(),
              "Prendi il comando ora | Smetti di seguire | Segui questo | Segui questo | Prendi il comando da solo se il "
              "principale non risponde");
}

TEST(SyncView, OutputsSectionHintsAndDisplayPickers) {
    SyncViewRig rig(SyncRole::outputs);
    EXPECT_TRUE(rig.has("testo: Le uscite arrivano quando questo computer segue il principale."));
    // A show without assigned outputs is a different case from no show at all and has its own
    // hint, which sends the operator to the principal's window.
    rig.source.fields.hasShow = true;
    rig.set();
    EXPECT_TRUE(rig.has("testo: Il principale non ha ancora assegnato uscite a questo computer: sceglile nella sua "
                        "finestra «Computer di riserva»."));
    ScreenInfo screen{77, "HDMI-1", {1920, 1080}, true};
    rig.source.displays = {screen};
    rig.source.fields.assignedOutputs = {output("Fondale")};
    rig.set();
    // An output with no display chosen on this computer is shown as «In finestra». Choosing that
    // entry again later sends "none" instead of a display id.
    EXPECT_TRUE(rig.has("scelta: Fondale = In finestra"));
    ASSERT_TRUE(rig.view->setControl("Fondale", screen.label()));
    const QString id = rig.source.fields.assignedOutputs[0].id.toString(QUuid::WithoutBraces);
    EXPECT_EQ(rig.source.calls.last(), "setLocalDisplay " + id + " 77");
    EXPECT_TRUE(rig.has("scelta: Fondale = " + screen.label()));
    ASSERT_TRUE(rig.view->setControl("Fondale", "In finestra"));
    EXPECT_EQ(rig.source.calls.last(), "setLocalDisplay " + id + " none");
    // The pickers follow the displays connected now.
    rig.source.displays.push_back({88, "DP-2", {1280, 720}, false});
    rig.set();
    // The second display was connected after the picker was first filled, so it can be chosen only
    // if the refresh also renews the options.
    EXPECT_TRUE(rig.view->setControl("Fondale", rig.source.displays[1].label()));
}

TEST(SyncView, OperatorSeesItsRights) {
    SyncViewRig rig(SyncRole::operatorMac);
    EXPECT_TRUE(rig.has("testo: I permessi arrivano quando questo computer segue il principale."));
    OperatorRights r;
    r.board = true;
    // Until rights are set here, the section shows the waiting hint checked above.
    rig.source.fields.operatorRightsHere = r;
    rig.set();
    // The expected text is built with summary(), so this checks that the window shows it and
    // leaves its wording alone.
    EXPECT_TRUE(rig.has("testo: Puoi comandare: " + r.summary() + "."));
    EXPECT_TRUE(rig.has("testo: Media"));
    // An operator does not take over, so its section is headed «Media» without the checkbox, where
    // a backup has «Subentro e media».
    EXPECT_FALSE(rig.has("casella: Prendi il comando da solo se il principale non risponde no"));
}

TEST(SyncView, TakeoverStepperShowsWholeSecondsAndStaysInRange) {
    SyncViewRig rig(SyncRole::backup);
    // A fraction is used because the field shows whole seconds: 2.7 is cut to 2, not rounded to 3.
    rig.source.fields.takeoverSeconds = 2.7;
    rig.set();
    EXPECT_TRUE(rig.has("testo: Subentro e media"));
    EXPECT_TRUE(rig.has("campo: Allarme dopo 2 s di silenzio = 2"));
    EXPECT_TRUE(rig.source.calls.isEmpty()) << "opening writes no setting";
    // The field is addressed by the start of its label, since the rest contains the seconds and
    // changes with the value.
    ASSERT_TRUE(rig.view->setControl("Allarme", "40"));
    EXPECT_EQ(rig.source.calls.last(), "syncTakeoverSeconds 30");
    // Values outside 1 to 30 are brought to the nearest end: 40 was sent as 30, and 0 is sent as
    // 1.
    ASSERT_TRUE(rig.view->setControl("Allarme", "0"));
    EXPECT_EQ(rig.source.calls.last(), "syncTakeoverSeconds 1");
    ASSERT_TRUE(rig.view->setControl("Prendi il comando da solo se il principale non risponde", "sì"));
    EXPECT_EQ(rig.source.calls.last(), "syncAutoTakeover true");
}

TEST(SyncView, MediaFolderLineChoiceAndRemoval) {
    SyncViewRig rig(SyncRole::backup);
    EXPECT_TRUE(rig.has("testo: Media negli stessi percorsi del principale"));
    // With no folder chosen there is nothing to remove, so the button is not offered.
    EXPECT_FALSE(rig.has("pulsante: Togli"));
    // Only one path is queued, so the second click on «Scegli cartella…» gets none and counts as
    // cancelled.
    rig.panels.queuePaths({"/home/regia/Show/media"});
    ASSERT_TRUE(rig.view->click("Scegli cartella…"));
    ASSERT_EQ(rig.panels.asked().size(), 1u);
    EXPECT_EQ(rig.panels.asked()[0].title, "Cartella con i media dello show su questo computer");
    EXPECT_TRUE(rig.has("testo: Media in: ~/Show/media"));
    ASSERT_TRUE(rig.view->click("Scegli cartella…"));  // cancelled: nothing changes
    EXPECT_TRUE(rig.has("testo: Media in: ~/Show/media"));
    ASSERT_TRUE(rig.view->click("Togli"));
    // Two entries for three clicks: the cancelled panel must not reach the source, and removing
    // the folder is written as "none".
    EXPECT_EQ(rig.source.calls, (QStringList{"syncMediaFolder /home/regia/Show/media", "syncMediaFolder none"}));
    EXPECT_TRUE(rig.has("testo: Media negli stessi percorsi del principale"));
}

TEST(SyncView, MissingMediaShowsTheFirstTwelve) {
    SyncViewRig rig(SyncRole::backup);
    rig.source.fields.hasShow = true;
    rig.set();
    EXPECT_TRUE(rig.has("testo: Tutti i media dello show ci sono"));
    EXPECT_FALSE(rig.has("pulsante: Controlla di nuovo"));
    // Twelve is the last count shown in full. With 13, the heading gives the true number while the
    // thirteenth name is left out.
    for (int n : {12, 13}) {
        // The list is refilled from clip1 in each round, so it must be emptied first or the second
        // round would hold 25 names.
        rig.source.fields.missing.clear();
        for (int i = 1; i <= n; ++i) rig.source.fields.missing << QStringLiteral("clip%1.mov").arg(i);
        rig.set();
        const QStringList l = rig.lines();
        EXPECT_TRUE(l.contains(QStringLiteral("testo: Mancano %1 media").arg(n)));
        EXPECT_TRUE(l.contains("testo: clip12.mov"));
        EXPECT_FALSE(l.contains("testo: clip13.mov"));
    }
    ASSERT_TRUE(rig.view->click("Controlla di nuovo"));
    EXPECT_EQ(rig.source.calls.last(), "recheckMedia");
}

TEST(SyncView, OpeningOnTheServiceWritesNoSetting) {
    SyncRig service(false, false);
    service.rig.settings.setValue(syncSettings::role, QStringLiteral("backup"));
    service.rig.settings.setValue(syncSettings::takeoverSeconds, 2.7);
    service.service->setRole(SyncRole::backup);
    ServiceSyncSource source(*service.service, *service.rig.controller);
    // No alerts or panels are passed, which is enough because this test presses no button.
    SyncView view(source, {});
    view.show();
    EXPECT_TRUE(view.lines().contains("campo: Allarme dopo 2 s di silenzio = 2"));
    // The field shows 2 while the stored value must remain 2.7. A view that wrote its displayed
    // number back on opening would turn it into 2.
    EXPECT_DOUBLE_EQ(service.service->takeoverSeconds(), 2.7);
    // Pairing is opened by showing the window here too, although the role is backup.
    EXPECT_TRUE(service.service->pairingWindowOpen());
}
