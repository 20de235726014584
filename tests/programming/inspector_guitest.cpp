// The cue inspector: the sections per kind in order, the summaries, the
// placeholder, and the edits: one edit is one change of the cues, an equal
// value is none, a pending text goes to the cue it was typed for, "Tipo" is
// locked on air, negative times are refused, "Avanzate" is remembered.
#include "GridRig.h"

#include "programming/EffectsSection.h"
#include "programming/InspectorLogic.h"
#include "programming/InspectorSections.h"
#include "programming/PayloadSections.h"
#include "programming/Pickers.h"
#include "programming/InspectorView.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Sections.h"
#include "render/FrameClock.h"

#include "shell/HeaderBar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
using Inspector::Section;

namespace {

// Holds the view under test next to the controller, playback and settings of the grid rig. Being a
// member of the derived struct, the view is destroyed before the base members it was built on. It
// stays null until makeView() runs, so cues, selection and settings can be put in place first.
struct InspectorRig : GridRig {
    std::unique_ptr<InspectorView> view;
    // Gives the view a fixed size, shows it and pumps events so that tests start from a settled
    // form. A second call builds the new view before the assignment destroys the old one; a test
    // that must not have both alive calls view.reset() first.
    InspectorView& makeView() {
        view = std::make_unique<InspectorView>(c(), &playback, &rig.settings);
        view->resize(380, 1400);
        view->show();
        pump();
        return *view;
    }
    // Runs pending events and then delivers the deferred deletes by hand, because processEvents()
    // outside an event loop leaves deleteLater() objects alive. Three rounds let work posted by
    // one round finish in the next. Widgets replaced along the way are really gone afterwards, so
    // pointers fetched before a pump may dangle.
    void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Valid only after makeView() and while the standby names a cue: without one inspector() is
    // null and this would dereference it. The form can be replaced when the selection changes, so
    // ask for it again instead of keeping the reference.
    CueInspector& form() { return *view->inspector(); }
    // Finds the field by position, as the first line edit in the cue section. Putting another line
    // edit ahead of it would silently redirect the tests that use this. Gives null when the
    // section is absent or holds no line edit.
    QLineEdit* nameField() {
        auto* f = form().section(Section::cue);
        return f ? f->findChildren<QLineEdit*>().value(0) : nullptr;
    }
    // Counts the changes of the cue list while `run` runs.
    int changesDuring(const std::function<void()>& run) {
        // The pump comes before the disconnect so that changes made by queued work are counted
        // too. The connection is then cut by hand because the lambda refers to this local counter,
        // which must not be reached after the return.
        int n = 0;
        auto conn = QObject::connect(&c(), &ShowController::cuesChanged, [&] { ++n; });
        run();
        pump();
        QObject::disconnect(conn);
        return n;
    }
};

// Section titles depend on the cue as well as on the section, which is why both are passed on: an
// image cue whose file is a PDF gets a different media title.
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
    // The kinds with a picture share these two sections between their own payload and the
    // transition. Blackout and timeline have neither, so their expected lists are written out
    // whole.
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
    // Screens are offered only when the flag is true, and not even then for blackout and timeline:
    // both cases pass true and still expect no "Schermi".
    for (const auto& k : cases) {
        Cue q = Rig::cue("1", k.kind);
        EXPECT_EQ(titles(q, k.screens, false), k.want) << label(k.kind).toStdString();
    }
    // Only the path differs from a plain image cue, so the changed title must come from the file's
    // extension.
    Cue pdf = Rig::cue("1", CueKind::image);
    pdf.filePath = QStringLiteral("/x/slide.pdf");
    EXPECT_TRUE(titles(pdf, false, false).contains(QStringLiteral("PDF / presentazione")));

    // The advanced groups.
    Cue black = Rig::cue("1", CueKind::blackout);
    // The first three titles are the basic part, "Cue", "Fade a nero" and "Avanzate"; mid(3)
    // leaves just the advanced groups. For the text cue below the basic part has six titles, hence
    // mid(6).
    EXPECT_EQ(titles(black, false, true).mid(3), (QStringList{"Identità", "Sequenza", "Note"}));
    Cue live = Rig::cue("1", CueKind::live);
    // A live cue gets the audio group only once it has an audio source; the video source alone
    // does not bring it.
    EXPECT_FALSE(titles(live, false, true).contains(QStringLiteral("Audio")));
    live.liveAudioSourceID = QStringLiteral("mic");
    EXPECT_TRUE(titles(live, false, true).contains(QStringLiteral("Audio")));
    Cue text = Rig::cue("1", CueKind::text);
    EXPECT_EQ(titles(text, false, true).mid(6), (QStringList{"Identità", "Immagine", "Tempi", "Sequenza", "Note"}));
}

TEST(InspectorSummaries, LayoutAndAdvancedChanges) {
    Cue q = Rig::cue("1", CueKind::video);
    // These two values straddle the tolerance: an offset of 0.00005 still counts as the default
    // position, while 0.0001 is already reported. The summary therefore ignores rounding noise
    // left by dragging or by loading.
    q.frame.x = 0.00005;
    EXPECT_EQ(Inspector::layoutSummary(q), QString());
    q.frame.x = 0.0001;
    EXPECT_EQ(Inspector::layoutSummary(q), QStringLiteral("posizione personalizzata"));
    q.crop.width = 0.5;
    EXPECT_EQ(Inspector::layoutSummary(q), QStringLiteral("posizione personalizzata · ritaglio della sorgente"));

    Cue text = Rig::cue("1", CueKind::text);
    // Being on top is reported only where it is a departure worth naming: a video lists
    // "sovrapposto", while text and blackout cues with the same flag list nothing.
    text.layerOnTop = true;
    EXPECT_TRUE(Inspector::advancedChanges(text).isEmpty());
    Cue video = Rig::cue("1", CueKind::video);
    video.layerOnTop = true;
    EXPECT_EQ(Inspector::advancedChanges(video), QStringList{"sovrapposto"});
    Cue image = Rig::cue("1", CueKind::image);
    // An image has a duration rather than a trimmed range, so setting both points yields the
    // single word "durata" and not one entry for each.
    image.outPoint = 5;
    image.inPoint = 2;
    EXPECT_EQ(Inspector::advancedChanges(image), QStringList{"durata"});
    Cue black = Rig::cue("1", CueKind::blackout);
    black.layerOnTop = true;
    EXPECT_TRUE(Inspector::advancedChanges(black).isEmpty());
    // A NaN wait must not be listed as a change. The result keeps a fixed order, with
    // "sovrapposto" still there from the flag set earlier on this same cue, and does not follow
    // the order in which the fields were set here.
    video.preWait = std::nan("");
    video.notes = QStringLiteral("x");
    video.continueMode = ContinueMode::autoFollow;
    EXPECT_EQ(Inspector::advancedChanges(video), (QStringList{"sovrapposto", "continua", "note"}));
}

// Three states are walked through: no selection, a selected cue, and an id that belongs to no cue.
// The last must fall back to the placeholder like the first, with no form left showing the earlier
// cue.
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

// A run of GOs moves the standby many times between two frames: the form is
// made once, for where the standby ended.
TEST(InspectorView, FollowsTheStandbyOnceAFrameHoweverOftenItMoves) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::video), Rig::cue("2", CueKind::blackout), Rig::cue("3", CueKind::video)});
    r.c().setSelection(r.c().cues()[0].id);
    r.makeView();
    // Taken after makeView(), which already made a form, so that only forms made by the moves
    // below are counted.
    const uint64_t made = r.view->formsMade();
    // No events are pumped inside the loop, so the count has to stay put until a frame runs. The
    // last index is 301 % 3 = 1, which makes the second cue the one the form must show, and not
    // the first cue it started on.
    for (int i = 1; i <= 301; ++i) r.c().setSelection(r.c().cues()[size_t(i % 3)].id);
    EXPECT_EQ(r.view->formsMade(), made);
    // Drives one frame by hand instead of waiting for a timer. The single form made here stands
    // for all 301 moves.
    render::FrameClock::shared().runFrame();
    EXPECT_EQ(r.view->formsMade(), made + 1);
    ASSERT_NE(r.view->inspector(), nullptr);
    EXPECT_EQ(r.view->inspector()->cueID(), r.c().cues()[1].id);
}

// Covers the path from a field to the controller: a new value gives one cuesChanged, the same
// value again gives none, and times pass through a range check before they are stored.
TEST(InspectorEdits, OneEditIsOneChangeAndAnEqualValueIsNone) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::video)});
    r.c().setSelection(r.c().cues()[0].id);
    r.makeView();
    QLineEdit* name = r.nameField();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->placeholderText(), r.c().cues()[0].displayName());
    const bool dirtyBefore = r.c().isDirty();
    // setText() clears the modified flag and does not emit editingFinished, so the flag is set
    // after the text and the signal is sent by hand. Reversing the first two steps would make the
    // field look untouched.
    EXPECT_EQ(r.changesDuring([&] {
        name->setText(QStringLiteral("Apertura"));
        name->setModified(true);
        emit name->editingFinished();
    }), 1);
    EXPECT_EQ(r.c().cues()[0].name, QStringLiteral("Apertura"));
    EXPECT_TRUE(r.c().isDirty() || dirtyBefore);
    // Fetched again because the edit may have led to a new form. The flag and the signal are the
    // same as before, so the zero expected here comes from comparing values and not from a missing
    // signal.
    name = r.nameField();
    EXPECT_EQ(r.changesDuring([&] {
        name->setText(QStringLiteral("Apertura"));
        name->setModified(true);
        emit name->editingFinished();
    }), 0);

    // The transition's duration: negative refused, huge held to 24 h.
    auto* d = r.form().findChild<SecondsField*>(QStringLiteral("transitionDuration"));
    ASSERT_NE(d, nullptr);
    // A refused time leaves the cue as it was: after "-2" the duration is still 1. A time that is
    // too long is handled differently, as "1e9" does count as one change and is stored as
    // kLongestTime.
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
    // The same rule without widgets: negative and NaN give no value at all, while 1e12 is brought
    // down to the longest time.
    EXPECT_EQ(Inspector::seconds(-0.5), std::nullopt);
    EXPECT_EQ(Inspector::seconds(std::nan("")), std::nullopt);
    EXPECT_EQ(Inspector::seconds(1e12), ShowController::kLongestTime);
}

TEST(InspectorEdits, TextBeingTypedWhenTheStandbyChangesGoesToItsOwnCue) {
    InspectorRig r;
    r.setCues({Rig::cue("1", CueKind::video), Rig::cue("2", CueKind::video)});
    r.c().setSelection(r.c().cues()[0].id);
    // Must be stored before the view is made: the notes field belongs to the advanced part and
    // would not be found with the switch off.
    r.rig.settings.setValue(Inspector::advancedKey, true);
    r.makeView();
    QLineEdit* name = r.nameField();
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->setText(QStringLiteral("Scritto per il primo"));
    // Marks the text as typed but not yet committed, since editingFinished is not sent. The notes
    // get the same treatment below, again after setting the text, because setPlainText() resets
    // the document's flag.
    name->setModified(true);
    auto* notes = r.form().findChild<QPlainTextEdit*>(QStringLiteral("notes"));
    ASSERT_NE(notes, nullptr);
    notes->setPlainText(QStringLiteral("nota del primo"));
    notes->document()->setModified(true);
    // The form has to write its pending texts under its own cue id before it gives way to the next
    // one. Writing them to the current standby would put the first cue's name and notes on the
    // second, which the checks below would catch.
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
    // Sends the playback signal by hand so that the inspector learns the cue is on air; the pump
    // then lets it update before the combo box is fetched again.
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
    // Setting a combo box's index in code does not emit activated, so the operator's choice is
    // imitated by sending the signal. The box's own index is not moved, which means the handler
    // has to use the index it is given.
    emit kind->activated(kind->findData(int(CueKind::image)));
    r.pump();
    Cue after = r.c().cues()[1];
    EXPECT_EQ(after.kind, CueKind::image);
    // With the old kind put back, comparing whole cues proves that no other field was touched by
    // the change of kind.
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
    // The old view was destroyed first, so the open state can only come from the stored setting
    // and not from anything the earlier widget remembered.
    r.makeView();
    EXPECT_TRUE(r.form().showAdvanced());
    EXPECT_NE(r.form().section(Section::series), nullptr);
}

TEST(InspectorPictures, ScreenshotOfTheInspectorForEachKindIsWritten) {
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    // Relies on the kinds being numbered without gaps from 0, with board as the last; a kind added
    // after board would get no picture.
    for (int k = 0; k <= int(CueKind::board); ++k) {
        InspectorRig r;
        Cue q = Rig::cue("1", CueKind(k));
        q.notes = QStringLiteral("nota");
        // Varies the pictures: every third kind has two effects and every even kind has the
        // advanced part open. Kind 0 shows both, kind 2 only the advanced part, kind 3 only the
        // effects. The test checks that each picture is saved, not what it looks like.
        if (k % 3 == 0) q.effects = {VideoEffect(VideoEffectKind::hue), VideoEffect(VideoEffectKind::monochrome)};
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
    // The standby is put on the other cue on purpose, to show that the popup's form belongs to the
    // tile's cue and does not follow the selection.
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
    // Closing is the only thing that can commit the name here, as editingFinished was not sent.
    // The standby cue must keep its own name.
    tile->propertiesPopup()->close();
    r.settle();
    EXPECT_EQ(r.cue("1")->name, QStringLiteral("Dal riquadro"));
    EXPECT_EQ(r.cue("2")->name, QStringLiteral("Cue 2"));
}

namespace {

// The lists are plain public vectors handed out as copies on each call, so a test can plug a
// source in or out after the inspector has been built.
struct FakeLiveInputs final : LiveInputsService {
    QString name(const std::optional<QString>& id) const override { return id.value_or(QStringLiteral("nessuna")); }
    std::vector<SourceName> videoSourceNames() const override { return video; }
    std::vector<SourceName> audioSourceNames() const override { return audio; }
    std::vector<SourceName> video;
    std::vector<SourceName> audio;
};

// The inspector of one cue, with the advanced part open or closed.
struct OneCue : InspectorRig {
    FakeLiveInputs live;
    // Order matters here. The services are extended before the new controller is made from them;
    // the hook then runs ahead of the cues and the view, so that layouts, outputs and live sources
    // are there for the first form; the advanced switch is stored before makeView() reads it.
    explicit OneCue(Cue q, bool advanced = false, std::function<void(OneCue&)> before = {}) {
        auto s = rig.services();
        s.filePanels = &panels;
        s.liveInputs = &live;
        rig.controller = std::make_unique<ShowController>(s);
        if (before) before(*this);
        setCues({std::move(q)});
        c().setSelection(c().cues()[0].id);
        rig.settings.setValue(Inspector::advancedKey, advanced);
        makeView();
    }
    // Refers to the controller's own list, so it shows later edits. Tests that compare before and
    // after take a copy first.
    const Cue& cue() const { return rig.controller->cues()[0]; }
    // Looks the section up on each call and so finds the widget of the current form. Null means
    // either that the section is not shown or that it has no such child; without a name the first
    // child of that type is taken.
    template <typename W> W* in(Section s, const QString& name = {}) {
        FormSection* f = form().section(s);
        if (!f) return nullptr;
        return name.isEmpty() ? f->findChild<W*>() : f->findChild<W*>(name);
    }
    // Chooses entry i as the operator does.
    int pick(QComboBox* box, int i) {
        // setCurrentIndex() alone does not emit activated, so it is sent afterwards even if the
        // index was already chosen. A result of 0 therefore means the edit was dropped as equal,
        // and 2 would mean one choice had been written twice.
        return changesDuring([&] {
            box->setCurrentIndex(i);
            emit box->activated(i);
        });
    }
    QStringList entries(QComboBox* box) const {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
};

}  // namespace

TEST(InspectorInPlace, ASliderBeingDraggedStaysAndEachMoveIsOneChange) {
    Cue q = Rig::cue("1", CueKind::video);
    q.effects = {VideoEffect(VideoEffectKind::hue)};
    OneCue r(q);
    auto* fx = r.in<EffectsSection>(Section::effects);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(r.form().section(Section::effects)->footer(), EffectsSection::kFooter);
    // A QPointer turns null when its widget is destroyed. As changesDuring() also delivers
    // deferred deletes, a form rebuilt during the drag would show up at once.
    QPointer<DoubleSlider> slider = fx->blocks()[0].sliders[0];
    slider->setSliderDown(true);
    for (int step : {100, 200, 300}) {
        EXPECT_EQ(r.changesDuring([&] { slider->setValue(step); }), 1);
        ASSERT_FALSE(slider.isNull());  // not built again under the mouse
        EXPECT_EQ(r.in<EffectsSection>(Section::effects), fx);
    }
    // The slider moves in thousandths of its range: step 300 is 0.3 of the way from minimum to
    // maximum. The volume slider below follows the same scale, with 500 giving 0.5.
    EXPECT_NEAR(r.cue().effects[0].params[0], params(VideoEffectKind::hue)[0].minimum +
                                                  0.3 * (params(VideoEffectKind::hue)[0].maximum -
                                                         params(VideoEffectKind::hue)[0].minimum),
                1e-9);
    // An effect added elsewhere (another window, a remote) shows here too.
    Cue more = r.cue();
    more.effects.push_back(VideoEffect(VideoEffectKind::blur));
    // Changes the cue through the controller and not through the form, so the open form has to
    // notice by itself and grow a second effect block.
    r.c().updateAnywhere(more.id, [&](Cue& x) { x = more; });
    r.pump();
    EXPECT_EQ(r.in<EffectsSection>(Section::effects)->blocks().size(), 2u);

    // The composition's volume slider, likewise.
    Cue comp = Rig::cue("1", CueKind::composition);
    OneCue k(comp);
    QPointer<DoubleSlider> volume = k.in<DoubleSlider>(Section::composition, QStringLiteral("volume"));
    ASSERT_FALSE(volume.isNull());
    volume->setSliderDown(true);
    EXPECT_EQ(k.changesDuring([&] { volume->setValue(500); }), 1);
    EXPECT_FALSE(volume.isNull());
    EXPECT_NEAR(k.cue().volume, 0.5, 1e-9);
    EXPECT_NE(k.form().section(Section::composition)->findChildren<QLabel*>().size(), 0);
}

TEST(InspectorPayloads, TheFirstChangeStoresTheWholePayload) {
    OneCue text(Rig::cue("1", CueKind::text));
    // The cue starts without a payload while the section already shows the defaults. The first
    // click must store the complete default style with only bold turned off, not just the one
    // field.
    ASSERT_FALSE(text.cue().text);
    auto* style = text.in<TextStyleSection>(Section::textStyle);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->content()->toPlainText(), "Testo");
    EXPECT_EQ(text.changesDuring([&] { style->bold()->click(); }), 1);
    ASSERT_TRUE(text.cue().text);
    TextStyle want;
    want.bold = false;
    EXPECT_EQ(*text.cue().text, want);

    OneCue gen(Rig::cue("1", CueKind::generator));
    auto* g = gen.in<GeneratorSection>(Section::generator);
    ASSERT_NE(g, nullptr);
    // The enum value is used as the list index, so the entries have to stay in enum order. The 16
    // divisions checked below were not chosen here and arrive with the default payload.
    EXPECT_EQ(gen.pick(g->style(), int(GeneratorStyle::checker)), 1);
    ASSERT_TRUE(gen.cue().generator);
    EXPECT_EQ(gen.cue().generator->style, GeneratorStyle::checker);
    EXPECT_EQ(gen.cue().generator->divisions, 16);
    EXPECT_EQ(gen.pick(g->style(), int(GeneratorStyle::checker)), 0);  // the same value is no edit

    OneCue board(Rig::cue("1", CueKind::board));
    auto* b = board.in<BoardSection>(Section::board);
    ASSERT_NE(b, nullptr);
    // Plain text edits have no editingFinished; the change is written as the text changes. Each
    // line becomes a prize, so "A\nB" gives two, the second labelled "B".
    EXPECT_EQ(board.changesDuring([&] { b->prizes()->setPlainText("A\nB"); }), 1);
    ASSERT_TRUE(board.cue().board);
    ASSERT_EQ(board.cue().board->prizes.size(), 2u);
    EXPECT_EQ(board.cue().board->prizes[1].label, "B");
}

TEST(InspectorPickers, ScreensSurfaceAndFollowOnWriteTheirFieldOnly) {
    StageScreen left, right;
    left.name = "Sinistro";
    right.name = "Destro";
    MappingSurface wall;
    wall.name = "Parete";
    OutputConfig out("Palco");
    out.mapping.surfaces = {wall};
    OneCue r(Rig::cue("1", CueKind::video), true, [&](OneCue& x) {
        ScreenLayout layout;
        layout.screens = {left, right};
        x.rig.engine.setLayout(layout);
        x.rig.engine.setOutputs({out});
    });
    auto* screens = r.in<ScreensPicker>(Section::screens);
    ASSERT_NE(screens, nullptr);
    const Cue before = r.cue();
    EXPECT_EQ(r.changesDuring([&] { screens->screenBoxes()[1]->click(); }), 1);
    EXPECT_EQ(r.cue().screenIDs, std::vector<QUuid>{right.id});
    Cue only = r.cue();
    only.screenIDs = before.screenIDs;
    EXPECT_EQ(only, before);

    auto* surface = r.in<QComboBox>(Section::image, QStringLiteral("surface"));
    ASSERT_NE(surface, nullptr);
    // With a single output the surface goes by its bare name. With two outputs, as in the last
    // test, the same list reads "B · Fondale" and the first entry says it covers all outputs.
    EXPECT_EQ(r.entries(surface), (QStringList{"Schermo intero", "Parete"}));
    EXPECT_EQ(r.pick(surface, 1), 1);
    EXPECT_EQ(r.cue().surfaceID, wall.id);
    EXPECT_EQ(r.pick(surface, 1), 0);
    auto* onTop = r.in<QCheckBox>(Section::image, QStringLiteral("layerOnTop"));
    ASSERT_NE(onTop, nullptr);
    EXPECT_EQ(r.changesDuring([&] { onTop->click(); }), 1);
    EXPECT_TRUE(r.cue().layerOnTop);
    EXPECT_NE(r.in<QComboBox>(Section::image, QStringLiteral("fit")), nullptr);

    // "Poi vai a" comes with a continue mode; auto-continue leaves the cue itself out.
    EXPECT_EQ(r.in<QComboBox>(Section::series, QStringLiteral("followCue")), nullptr);
    auto* mode = r.in<QComboBox>(Section::series, QStringLiteral("continueMode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(r.pick(mode, 1), 1);
    r.pump();
    // This picker appears only once a continue mode is set, so it is looked up after the pump. In
    // a show of one cue, mode 1 offers just the next cue; mode 2 also lists the cue itself, which
    // may then follow itself.
    auto* follow = r.in<QComboBox>(Section::series, QStringLiteral("followCue"));
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(r.entries(follow), QStringList{"Cue successivo"});
    mode = r.in<QComboBox>(Section::series, QStringLiteral("continueMode"));
    EXPECT_EQ(r.pick(mode, 2), 1);
    r.pump();
    follow = r.in<QComboBox>(Section::series, QStringLiteral("followCue"));
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(r.entries(follow), (QStringList{"Cue successivo", "1 · Cue 1"}));
    EXPECT_EQ(r.pick(follow, 1), 1);
    EXPECT_EQ(r.cue().followCueID, r.cue().id);
}

TEST(InspectorTimes, FieldsByKindWriteTheirTimeAndTheFadeFollowsTheEndAction) {
    Cue video = Rig::cue("1", CueKind::video);
    video.mediaDuration = 90;
    OneCue r(video, true);
    FormSection* times = r.form().section(Section::timing);
    ASSERT_NE(times, nullptr);
    EXPECT_NE(r.in<QLabel>(Section::timing, QStringLiteral("mediaDuration")), nullptr);
    // The fields are named by role and not by position: time0 is the in point, time1 the out point
    // and time2 the final fade. A text cue has time1 without time0.
    auto* in = r.in<SecondsField>(Section::timing, QStringLiteral("time0"));
    auto* outField = r.in<SecondsField>(Section::timing, QStringLiteral("time1"));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(outField, nullptr);
    EXPECT_EQ(r.in<SecondsField>(Section::timing, QStringLiteral("time2")), nullptr);
    EXPECT_EQ(r.changesDuring([&] {
        outField->setText("12");
        emit outField->editingFinished();
    }), 1);
    EXPECT_EQ(r.cue().outPoint, 12);
    in = r.in<SecondsField>(Section::timing, QStringLiteral("time0"));
    EXPECT_EQ(r.changesDuring([&] {
        in->setText("-1");
        emit in->editingFinished();
    }), 0);
    // "Sfuma a nero" brings "Fade finale (s)".
    Cue fading = r.cue();
    fading.endAction = EndAction::clear;
    // The end action is changed through the controller, and the open form must respond by adding
    // the fade field that was missing above.
    r.c().updateAnywhere(fading.id, [&](Cue& x) { x = fading; });
    r.pump();
    auto* fade = r.in<SecondsField>(Section::timing, QStringLiteral("time2"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(r.changesDuring([&] {
        fade->setText("3");
        emit fade->editingFinished();
    }), 1);
    EXPECT_EQ(r.cue().endFadeDuration, 3);

    // A text cue has one duration, without "Durata file".
    OneCue text(Rig::cue("1", CueKind::text), true);
    EXPECT_EQ(text.in<QLabel>(Section::timing, QStringLiteral("mediaDuration")), nullptr);
    auto* d = text.in<SecondsField>(Section::timing, QStringLiteral("time1"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text.in<SecondsField>(Section::timing, QStringLiteral("time0")), nullptr);
    EXPECT_EQ(text.in<QComboBox>(Section::image, QStringLiteral("fit")), nullptr);
}

TEST(InspectorSequence, CountRateAndDurationOfTheFolder) {
    QTemporaryDir dir;
    // The files are created empty, so the count of 50 rests on the folder listing and not on
    // readable pictures.
    for (int i = 1; i <= 50; ++i) {
        QFile f(dir.filePath(QStringLiteral("img%1.png").arg(i, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Cue q = Rig::cue("1", CueKind::sequence);
    q.filePath = dir.path();
    q.fps = 10;
    OneCue r(q);
    auto* count = r.in<QLabel>(Section::sequence, QStringLiteral("pictureCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), "50");
    EXPECT_EQ(r.in<QLabel>(Section::sequence, QStringLiteral("sequenceDuration")), nullptr);
    struct Case {
        QString typed;
        double fps;
        std::optional<double> duration;
    };
    // The rate is held between 1 and 120 and the duration is 50 pictures divided by it: 25 gives 2
    // s, "0" becomes 1 and gives 50 s, "500" becomes 120 and gives about 0.417 s. Rate and
    // duration are written together, as one change.
    for (const Case& c : std::vector<Case>{{"25", 25, 2.0}, {"0", 1, 50.0}, {"500", 120, 50.0 / 120}}) {
        auto* fps = r.in<QLineEdit>(Section::sequence, QStringLiteral("fps"));
        ASSERT_NE(fps, nullptr);
        EXPECT_EQ(r.changesDuring([&] {
            fps->setText(c.typed);
            emit fps->editingFinished();
        }), 1) << c.typed.toStdString();
        EXPECT_EQ(r.cue().fps, c.fps);
        ASSERT_TRUE(r.cue().mediaDuration);
        EXPECT_NEAR(*r.cue().mediaDuration, *c.duration, 1e-9);
    }
    EXPECT_NE(r.in<QLabel>(Section::sequence, QStringLiteral("sequenceDuration")), nullptr);
    auto* fps = r.in<QLineEdit>(Section::sequence, QStringLiteral("fps"));
    // Text that is not a number is dropped, unlike a number out of range, which is brought to the
    // nearest limit and stored.
    EXPECT_EQ(r.changesDuring([&] {
        fps->setText("molti");
        emit fps->editingFinished();
    }), 0);
}

TEST(InspectorLive, PickersListTheInputsAndTheAudioRowsComeWithAnAudioSource) {
    Cue q = Rig::cue("1", CueKind::live);
    // This id is missing from the list of inputs, so the picker adds a fourth entry for it and
    // keeps it chosen, instead of falling back to "Nessuna" and losing the cue's source.
    q.liveSourceID = "cam-staccata";
    OneCue r(q, false, [](OneCue& x) {
        x.live.video = {{"cam1", "Camera palco"}, {"ndi:regia", "Regia"}};
        x.live.audio = {{"hdmi", "Scheda HDMI"}};
    });
    auto* video = r.in<QComboBox>(Section::liveInput, QStringLiteral("liveSource"));
    auto* audio = r.in<QComboBox>(Section::liveInput, QStringLiteral("liveAudio"));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(r.entries(video), (QStringList{"Nessuna", "Camera palco", "Regia", "⚠︎ Non collegata"}));
    EXPECT_EQ(video->currentIndex(), 3);
    EXPECT_EQ(r.entries(audio), (QStringList{"Nessuno", "Scheda HDMI"}));
    EXPECT_EQ(r.in<DoubleSlider>(Section::liveInput, QStringLiteral("volume")), nullptr);
    // The camera comes back: opening the picker shows it by its name, chosen.
    r.live.video.push_back({"cam-staccata", "Camera ospite"});
    // Opening the list reads the inputs again. The returned camera replaces the warning entry at
    // index 3, matched by id, and the cue itself is not edited.
    video->showPopup();
    EXPECT_EQ(r.entries(video), (QStringList{"Nessuna", "Camera palco", "Regia", "Camera ospite"}));
    EXPECT_EQ(video->currentIndex(), 3);
    video->hidePopup();
    EXPECT_EQ(r.pick(video, 0), 1);
    EXPECT_EQ(r.cue().liveSourceID, std::nullopt);
    EXPECT_EQ(r.pick(audio, 1), 1);
    EXPECT_EQ(r.cue().liveAudioSourceID, QString("hdmi"));
    r.pump();
    EXPECT_NE(r.in<DoubleSlider>(Section::liveInput, QStringLiteral("volume")), nullptr);
    auto* always = r.in<QCheckBox>(Section::liveInput);
    ASSERT_NE(always, nullptr);
    EXPECT_EQ(r.changesDuring([&] { always->click(); }), 1);
    EXPECT_TRUE(r.cue().audioAlwaysOn);
    bool explained = false;
    for (auto* l : r.form().section(Section::liveInput)->findChildren<QLabel*>())
        explained |= l->text().startsWith("L'audio si sente sempre");
    EXPECT_TRUE(explained);
}

TEST(InspectorAudio, TheOutputPickerNamesTheShowsDevice) {
    OneCue r(Rig::cue("1", CueKind::video), true);
    auto* picker = r.in<QComboBox>(Section::audio, QStringLiteral("audioDevice"));
    ASSERT_NE(picker, nullptr);
    // Only the text around the device name is checked, since the name depends on the machine. An
    // unset device on the cue means it goes with the show's.
    EXPECT_TRUE(picker->itemText(0).startsWith("Come lo show ("));
    EXPECT_TRUE(picker->itemText(0).endsWith(")"));
    EXPECT_EQ(r.cue().audioDeviceUID, std::nullopt);
}

TEST(InspectorPickers, NewScreensAndSurfacesReachAnOpenInspector) {
    OneCue r(Rig::cue("1", CueKind::video), true);
    EXPECT_EQ(r.form().section(Section::screens), nullptr);
    StageScreen screen;
    screen.name = "Centrale";
    ScreenLayout layout;
    layout.screens = {screen};
    r.rig.engine.setLayout(layout);
    OutputConfig a("A"), b("B");
    MappingSurface s;
    s.name = "Fondale";
    b.mapping.surfaces = {s};
    r.rig.engine.setOutputs({a, b});
    // The engine was changed directly, so the signals are sent by hand to tell the open inspector.
    // The screens section, absent until now for lack of any screen, must appear without a new
    // selection.
    emit r.playback.layoutChanged();
    emit r.playback.outputsChanged();
    r.pump();
    auto* screens = r.in<ScreensPicker>(Section::screens);
    ASSERT_NE(screens, nullptr);
    ASSERT_EQ(screens->screenBoxes().size(), 1u);
    EXPECT_EQ(screens->screenBoxes()[0]->text(), "Centrale");
    auto* surface = r.in<QComboBox>(Section::image, QStringLiteral("surface"));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(r.entries(surface), (QStringList{"Schermo intero (tutte le uscite)", "B · Fondale"}));
}
