// The cue inspector: the sections per kind in order, the summaries, the
// placeholder, and the edits: one edit is one change of the cues, an equal
// value is none, a pending text goes to the cue it was typed for, "Tipo" is
// locked on air, negative times are refused, "Avanzate" is remembered.
#include "GridRig.h"

#include "programming/InspectorLogic.h"
#include "programming/InspectorView.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Sections.h"

#include "app/HeaderBar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
using Inspector::Section;

namespace {

struct InspectorRig : GridRig {
    std::unique_ptr<InspectorView> view;
    InspectorView& makeView() {
        view = std::make_unique<InspectorView>(c(), &playback, &rig.settings);
        view->resize(380, 1400);
        view->show();
        pump();
        return *view;
    }
    void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    CueInspector& form() { return *view->inspector(); }
    QLineEdit* nameField() {
        auto* f = form().section(Section::cue);
        return f ? f->findChildren<QLineEdit*>().value(0) : nullptr;
    }
    // Counts the changes of the cue list while `run` runs.
    int changesDuring(const std::function<void()>& run) {
        int n = 0;
        auto conn = QObject::connect(&c(), &ShowController::cuesChanged, [&] { ++n; });
        run();
        pump();
        QObject::disconnect(conn);
        return n;
    }
};

QStringList titles(const Cue& cue, bool screens, bool advanced) {
    QStringList out;
    for (Section s : Inspector::sections(cue, screens, advanced)) out << Inspector::title(s, cue);
    return out;
}

}  // namespace

TEST(InspectorSections, EachKindShowsItsSectionsInOrder) {
    struct Case {
        CueKind kind;
        bool screens;
        QStringList want;
    };
    const QStringList fx{"Effetti", "Modulazione"};
    const std::vector<Case> cases{
        {CueKind::video, true, QStringList{"Cue", "Schermi", "Media"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::image, false, QStringList{"Cue", "Media"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::live, true, QStringList{"Cue", "Schermi", "Ingresso live"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::text, false, QStringList{"Cue", "Testo"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::board, false, QStringList{"Cue", "Tabellone premi"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::sequence, false, QStringList{"Cue", "Sequenza di immagini"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::generator, false, QStringList{"Cue", "Generatore"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::composition, false, QStringList{"Cue", "Composizione"} + fx + QStringList{"Transizione d'ingresso", "Avanzate"}},
        {CueKind::blackout, true, {"Cue", "Fade a nero", "Avanzate"}},
        {CueKind::timeline, true, {"Cue", "Timeline", "Avanzate"}},
    };
    for (const auto& k : cases) {
        Cue q = Rig::cue("1", k.kind);
        EXPECT_EQ(titles(q, k.screens, false), k.want) << label(k.kind).toStdString();
    }
    Cue pdf = Rig::cue("1", CueKind::image);
    pdf.filePath = QStringLiteral("/x/slide.pdf");
    EXPECT_TRUE(titles(pdf, false, false).contains(QStringLiteral("PDF / presentazione")));

    // The advanced groups.
    Cue black = Rig::cue("1", CueKind::blackout);
    EXPECT_EQ(titles(black, false, true).mid(3), (QStringList{"Identità", "Sequenza", "Note"}));
    Cue live = Rig::cue("1", CueKind::live);
    EXPECT_FALSE(titles(live, false, true).contains(QStringLiteral("Audio")));
    live.liveAudioSourceID = QStringLiteral("mic");
    EXPECT_TRUE(titles(live, false, true).contains(QStringLiteral("Audio")));
    Cue text = Rig::cue("1", CueKind::text);
    EXPECT_EQ(titles(text, false, true).mid(6), (QStringList{"Identità", "Immagine", "Tempi", "Sequenza", "Note"}));
}

TEST(InspectorSummaries, LayoutAndAdvancedChanges) {
    Cue q = Rig::cue("1", CueKind::video);
    q.frame.x = 0.00005;
    EXPECT_EQ(Inspector::layoutSummary(q), QString());
    q.frame.x = 0.0001;
    EXPECT_EQ(Inspector::layoutSummary(q), QStringLiteral("posizione personalizzata"));
    q.crop.width = 0.5;
    EXPECT_EQ(Inspector::layoutSummary(q), QStringLiteral("posizione personalizzata · ritaglio della sorgente"));

    Cue text = Rig::cue("1", CueKind::text);
    text.layerOnTop = true;
    EXPECT_TRUE(Inspector::advancedChanges(text).isEmpty());
    Cue video = Rig::cue("1", CueKind::video);
    video.layerOnTop = true;
    EXPECT_EQ(Inspector::advancedChanges(video), QStringList{"sovrapposto"});
    Cue image = Rig::cue("1", CueKind::image);
    image.outPoint = 5;
    image.inPoint = 2;
    EXPECT_EQ(Inspector::advancedChanges(image), QStringList{"durata"});
    Cue black = Rig::cue("1", CueKind::blackout);
    black.layerOnTop = true;
    EXPECT_TRUE(Inspector::advancedChanges(black).isEmpty());
    video.preWait = std::nan("");
    video.notes = QStringLiteral("x");
    video.continueMode = ContinueMode::autoFollow;
    EXPECT_EQ(Inspector::advancedChanges(video), (QStringList{"sovrapposto", "continua", "note"}));
}

TEST(InspectorView, FollowsTheStandbyAndShowsThePlaceholderWithoutOne) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::video), Rig::cue("2", CueKind::blackout)});
    r.c().setSelection(std::nullopt);
    r.makeView();
    EXPECT_EQ(r.view->inspector(), nullptr);
    EXPECT_TRUE(r.view->placeholder()->isVisible());
    EXPECT_EQ(r.view->placeholder()->title(), QStringLiteral("Nessun cue selezionato"));
    r.c().setSelection(r.c().cues()[1].id);
    r.pump();
    ASSERT_NE(r.view->inspector(), nullptr);
    EXPECT_EQ(r.view->inspector()->cueID(), r.c().cues()[1].id);
    EXPECT_FALSE(r.view->placeholder()->isVisible());
    EXPECT_NE(r.form().section(Section::transition), nullptr);
    EXPECT_EQ(r.form().section(Section::transition)->header()->title(), QStringLiteral("Fade a nero"));
    // A standby id that names no cue.
    {
        ShowController::MirrorScope quiet(r.c());
        r.c().setSelection(QUuid::createUuid());
    }
    r.pump();
    EXPECT_EQ(r.view->inspector(), nullptr);
    EXPECT_TRUE(r.view->placeholder()->isVisible());
}

TEST(InspectorEdits, OneEditIsOneChangeAndAnEqualValueIsNone) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::video)});
    r.c().setSelection(r.c().cues()[0].id);
    r.makeView();
    QLineEdit* name = r.nameField();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->placeholderText(), r.c().cues()[0].displayName());
    const bool dirtyBefore = r.c().isDirty();
    EXPECT_EQ(r.changesDuring([&] {
        name->setText(QStringLiteral("Apertura"));
        name->setModified(true);
        emit name->editingFinished();
    }), 1);
    EXPECT_EQ(r.c().cues()[0].name, QStringLiteral("Apertura"));
    EXPECT_TRUE(r.c().isDirty() || dirtyBefore);
    name = r.nameField();
    EXPECT_EQ(r.changesDuring([&] {
        name->setText(QStringLiteral("Apertura"));
        name->setModified(true);
        emit name->editingFinished();
    }), 0);

    // The transition's duration: negative refused, huge held to 24 h.
    auto* d = r.form().findChild<SecondsField*>(QStringLiteral("transitionDuration"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(r.changesDuring([&] {
        d->setText(QStringLiteral("-2"));
        emit d->editingFinished();
    }), 0);
    EXPECT_DOUBLE_EQ(r.c().cues()[0].transitionDuration, 1);
    d = r.form().findChild<SecondsField*>(QStringLiteral("transitionDuration"));
    EXPECT_EQ(r.changesDuring([&] {
        d->setText(QStringLiteral("1e9"));
        emit d->editingFinished();
    }), 1);
    EXPECT_DOUBLE_EQ(r.c().cues()[0].transitionDuration, ShowController::kLongestTime);
    EXPECT_EQ(Inspector::seconds(-0.5), std::nullopt);
    EXPECT_EQ(Inspector::seconds(std::nan("")), std::nullopt);
    EXPECT_EQ(Inspector::seconds(1e12), ShowController::kLongestTime);
}

TEST(InspectorEdits, TextBeingTypedWhenTheStandbyChangesGoesToItsOwnCue) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::video), Rig::cue("2", CueKind::video)});
    r.c().setSelection(r.c().cues()[0].id);
    r.rig.settings.setValue(Inspector::advancedKey, true);
    r.makeView();
    QLineEdit* name = r.nameField();
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->setText(QStringLiteral("Scritto per il primo"));
    name->setModified(true);
    auto* notes = r.form().findChild<QPlainTextEdit*>(QStringLiteral("notes"));
    ASSERT_NE(notes, nullptr);
    notes->setPlainText(QStringLiteral("nota del primo"));
    notes->document()->setModified(true);
    r.c().setSelection(r.c().cues()[1].id);
    r.pump();
    EXPECT_EQ(r.c().cues()[0].name, QStringLiteral("Scritto per il primo"));
    EXPECT_EQ(r.c().cues()[0].notes, QStringLiteral("nota del primo"));
    EXPECT_EQ(r.c().cues()[1].name, QStringLiteral("Cue 2"));
    EXPECT_TRUE(r.c().cues()[1].notes.isEmpty());
    ASSERT_NE(r.view->inspector(), nullptr);
    EXPECT_EQ(r.view->inspector()->cueID(), r.c().cues()[1].id);
}

TEST(InspectorEdits, KindIsLockedWhileTheCueIsOnAir) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::generator), Rig::cue("2", CueKind::generator)});
    r.c().setSelection(r.c().cues()[0].id);
    r.rig.settings.setValue(Inspector::advancedKey, true);
    r.makeView();
    auto* kind = r.form().findChild<QComboBox*>(QStringLiteral("kind"));
    ASSERT_NE(kind, nullptr);
    EXPECT_TRUE(kind->isEnabled());
    r.c().play(r.c().cues()[0].id, TransitionKind::cut);
    r.c().setSelection(r.c().cues()[0].id);  // a take moves the standby on
    r.playback.changed();
    r.pump();
    ASSERT_NE(r.view->inspector(), nullptr);
    kind = r.form().findChild<QComboBox*>(QStringLiteral("kind"));
    ASSERT_NE(kind, nullptr);
    EXPECT_FALSE(kind->isEnabled());
    // The cue beside it, not on air, keeps its kind free.
    r.c().setSelection(r.c().cues()[1].id);
    r.pump();
    ASSERT_NE(r.view->inspector(), nullptr);
    kind = r.form().findChild<QComboBox*>(QStringLiteral("kind"));
    ASSERT_NE(kind, nullptr);
    EXPECT_TRUE(kind->isEnabled());
    // Choosing a kind writes the kind only.
    const Cue before = r.c().cues()[1];
    emit kind->activated(kind->findData(int(CueKind::image)));
    r.pump();
    Cue after = r.c().cues()[1];
    EXPECT_EQ(after.kind, CueKind::image);
    after.kind = before.kind;
    EXPECT_EQ(after, before);
}

TEST(InspectorAdvanced, TheSwitchIsStoredAndSurvivesANewInspector) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::video)});
    r.c().setSelection(r.c().cues()[0].id);
    r.makeView();
    EXPECT_EQ(r.form().section(Section::identity), nullptr);
    auto* toggle = r.form().findChild<QAbstractButton*>(QStringLiteral("advancedToggle"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    r.pump();
    EXPECT_NE(r.form().section(Section::identity), nullptr);
    EXPECT_EQ(r.rig.settings.boolean(Inspector::advancedKey, false), true);
    // A new pane on the same storage, as after a restart.
    r.view.reset();
    r.makeView();
    EXPECT_TRUE(r.form().showAdvanced());
    EXPECT_NE(r.form().section(Section::series), nullptr);
}

TEST(InspectorPictures, ScreenshotOfTheInspectorForEachKindIsWritten) {
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    for (int k = 0; k <= int(CueKind::board); ++k) {
        InspectorRig r;
        Cue q = Rig::cue("1", CueKind(k));
        q.notes = QStringLiteral("nota");
        r.setCues({q});
        r.c().setSelection(r.c().cues()[0].id);
        r.rig.settings.setValue(Inspector::advancedKey, k % 2 == 0);
        r.makeView();
        const QString path = QStringLiteral(ZEVOR_ARTEFACTS "/inspector-%1.png").arg(k);
        EXPECT_TRUE(r.view->grab().save(path)) << path.toStdString();
    }
}

TEST(InspectorInTheTile, ThePropertiesPopupHoldsTheTilesInspectorAndKeepsWhatWasTyped) {
    InspectorRig r;
    r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::main)});
    r.c().setSelection(r.c().cues()[1].id);
    r.make();
    InputTile* tile = r.tile("1");
    ASSERT_NE(tile, nullptr);
    tile->openProperties();
    ASSERT_NE(tile->propertiesPopup(), nullptr);
    auto* form = tile->propertiesPopup()->findChild<CueInspector*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cueID(), r.cue("1")->id);
    auto* name = form->section(Section::cue)->findChildren<QLineEdit*>().value(0);
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Dal riquadro"));
    name->setModified(true);
    tile->propertiesPopup()->close();
    r.settle();
    EXPECT_EQ(r.cue("1")->name, QStringLiteral("Dal riquadro"));
    EXPECT_EQ(r.cue("2")->name, QStringLiteral("Cue 2"));
}
