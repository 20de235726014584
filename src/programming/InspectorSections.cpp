/*
 * Builds the form rows of the inspector's sections and ties their widgets to one cue. A typical
 * builder fills a widget from x.cue, connects its signal to an edit through the CueEditor, adds
 * the row and leaves x.update behind to refresh the same widgets later. An update returns false
 * when the rows no longer fit the cue, and true when refreshing was enough. The callbacks keep the
 * editor's and controller's addresses, so both must outlive the connections, which end with
 * x.owner. Builders are found through a table that registerSection can extend or override, and the
 * colour chooser handed to the sections can be replaced too.
 */
#include "programming/InspectorSections.h"

#include "shell/AudioDevicePicker.h"
#include "control/ShowController.h"
#include "model/MediaTypes.h"
#include "platform/Alerts.h"
#include "programming/EffectsSection.h"
#include "programming/PayloadSections.h"
#include "programming/Pickers.h"
#include "programming/SectionRules.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Sections.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <cmath>
#include <map>

namespace zevor::Inspector {

namespace {

// The order in these arrays is the order of the choices in the pickers.
const EndAction endActions[] = {EndAction::holdLastFrame, EndAction::clear, EndAction::loop, EndAction::pingPong};
const ContinueMode continueModes[] = {ContinueMode::none, ContinueMode::autoContinue, ContinueMode::autoFollow};
const FitMode fitModes[] = {FitMode::fit, FitMode::fill, FitMode::stretch};

QLabel* secondary(const QString& text) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #9e9e9e"));
    return l;
}

QLabel* caption(const QString& text) {
    auto* l = secondary(text);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    return l;
}

// The enum value is stored as an int in the item data, and handlers cast it back from itemData(i),
// so positions in the list carry no meaning. A current value absent from the array makes findData
// return -1, which leaves the picker with nothing selected.
template <typename E, size_t N> QComboBox* enumPicker(const E (&values)[N], E current) {
    auto* box = new QComboBox;
    for (E v : values) box->addItem(label(v), int(v));
    box->setCurrentIndex(box->findData(int(current)));
    // As wide as the column gives, not as its longest choice: the popup shows
    // each choice whole.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// The locale's number with 0 to 2 decimals.
QString number(double v) {
    QString t = QLocale().toString(v, 'f', 2);
    const QChar dot = QLocale().decimalPoint().front();
    // Zeros are stripped only behind a decimal separator, otherwise 100 would shrink to 1. With a
    // comma locale 25 goes from "25,00" to "25", 12.5 to "12,5", and 29.97 stays "29,97".
    if (t.contains(dot)) {
        while (t.endsWith(u'0')) t.chop(1);
        if (t.endsWith(dot)) t.chop(1);
    }
    return t;
}

// Gives a time field whose committed value goes through set into the cue. The lambda keeps the
// editor's address and a copy of set, not x, because it runs long after the builder has returned.
SecondsField* seconds(SectionContext& x, const QString& name, double value, std::function<void(Cue&, double)> set) {
    auto* field = new SecondsField;
    field->setObjectName(name);
    field->setValue(value);
    CueEditor* editor = &x.editor;
    QObject::connect(field, &SecondsField::committed, x.owner, [editor, set](double v) {
        // The qualified name is required: a plain seconds would find the field builder above,
        // which hides the outer function. A negative or non-finite value yields none and the cue
        // is left alone.
        if (auto s = Inspector::seconds(v)) editor->edit([&](Cue& q) { set(q, *s); });
    });
    return field;
}

// ---- the sections ----

void screens(SectionContext& x) {
    auto* picker = new ScreensPicker;
    ShowController* c = &x.controller;
    picker->setScreens(c->engine().layout().screens);
    picker->setSelection(x.cue.screenIDs);
    CueEditor* editor = &x.editor;
    QObject::connect(picker, &ScreensPicker::edited, x.owner,
                     [editor](const std::vector<QUuid>& ids) { editor->edit([&](Cue& q) { q.screenIDs = ids; }); });
    x.form->addRow(picker);
    // The screens are read from the engine again, not just the selection, because the stage layout
    // can change while the inspector is open.
    x.update = [picker, c](const Cue& q) {
        picker->setScreens(c->engine().layout().screens);
        picker->setSelection(q.screenIDs);
        return true;
    };
}

std::vector<LiveSource> names(const std::vector<LiveInputsService::SourceName>& in) {
    std::vector<LiveSource> out;
    for (const auto& s : in) out.push_back({s.id, s.name});
    return out;
}

void liveInput(SectionContext& x) {
    CueEditor* editor = &x.editor;
    ShowController* c = &x.controller;
    // May be null when there is no live input service; both lists below then start from an empty
    // set of sources.
    LiveInputsService* live = c->services().liveInputs;
    auto* video = new RefreshingComboBox;
    video->setObjectName(QStringLiteral("liveSource"));
    // The cue's own source id goes into the choices as well as into the selection, so the list can
    // take account of a source that is not among the available ones.
    auto fillVideo = [video, live](const Cue& q) {
        showChoices(video, liveVideoChoices(live ? names(live->videoSourceNames()) : std::vector<LiveSource>{}, q.liveSourceID),
                    q.liveSourceID);
    };
    fillVideo(x.cue);
    // Refills from the cue and the sources as they are at that moment; x.cue is only the state at
    // build time. Nothing is refilled once the cue is gone.
    video->beforePopup = [fillVideo, editor] {
        if (const auto q = editor->cue()) fillVideo(*q);
    };
    // QComboBox emits activated only for a choice by the user, so refilling the list from code
    // does not come back as an edit.
    QObject::connect(video, &QComboBox::activated, x.owner, [video, editor](int i) {
        const auto id = choiceAt<QString>(video, i);
        editor->edit([&](Cue& q) { q.liveSourceID = id; });
    });
    x.form->addRow(QStringLiteral("Sorgente video"), video);
    auto* audio = new RefreshingComboBox;
    audio->setObjectName(QStringLiteral("liveAudio"));
    audio->setToolTip(QStringLiteral("Per una scheda di acquisizione HDMI/SDI scegli il suo ingresso audio: va al "
                                     "mixer e all'uscita audio dello show."));
    auto fillAudio = [audio, live](const Cue& q) {
        showChoices(audio, liveAudioChoices(live ? names(live->audioSourceNames()) : std::vector<LiveSource>{}),
                    q.liveAudioSourceID);
    };
    fillAudio(x.cue);
    audio->beforePopup = [fillAudio, editor] {
        if (const auto q = editor->cue()) fillAudio(*q);
    };
    QObject::connect(audio, &QComboBox::activated, x.owner, [audio, editor](int i) {
        const auto id = choiceAt<QString>(audio, i);
        editor->edit([&](Cue& q) { q.liveAudioSourceID = id; });
    });
    x.form->addRow(QStringLiteral("Audio dell'ingresso"), audio);
    DoubleSlider* volume = nullptr;
    QCheckBox* always = nullptr;
    QLabel* explain = nullptr;
    const auto explanation = [](bool on) {
        return on ? QStringLiteral("L'audio si sente sempre, anche quando questo ingresso non è in onda (es. il "
                                   "microfono del presentatore).")
                  : QStringLiteral("L'audio segue il video: si sente solo quando l'ingresso è in onda.");
    };
    // Fixes the shape of the form for its lifetime: the volume, the checkbox and the explanation
    // exist only when this is true. The update compares against it.
    const bool withAudio = bool(x.cue.liveAudioSourceID);
    if (withAudio) {
        volume = new DoubleSlider(0, 1);
        volume->setObjectName(QStringLiteral("volume"));
        volume->setDoubleValue(x.cue.volume);
        QObject::connect(volume, &DoubleSlider::doubleValueMoved, x.owner,
                         [editor](double v) { editor->edit([v](Cue& q) { q.volume = v; }); });
        x.form->addRow(QStringLiteral("Volume"), volume);
        always = new QCheckBox(QStringLiteral("Audio sempre attivo"));
        always->setChecked(x.cue.audioAlwaysOn);
        QObject::connect(always, &QCheckBox::toggled, x.owner,
                         [editor](bool on) { editor->edit([on](Cue& q) { q.audioAlwaysOn = on; }); });
        x.form->addRow(always);
        explain = caption(explanation(x.cue.audioAlwaysOn));
        x.form->addRow(explain);
    }
    auto* shot = new QPushButton(QStringLiteral("Nuova inquadratura da questo ingresso"));
    // Copied out because the click comes after the builder has returned. The new shot is requested
    // for this cue, whatever is in standby by then.
    const QUuid id = x.cue.id;
    QObject::connect(shot, &QPushButton::clicked, x.owner, [c, id] { c->addShot(id); });
    x.form->addRow(shot);
    x.update = [=](const Cue& q) {
        // Choosing the first audio source, or removing it, adds or drops whole rows, which
        // refreshing cannot do. Returning here also keeps the null volume, always and explain
        // pointers from being used below.
        if (bool(q.liveAudioSourceID) != withAudio) return false;
        fillVideo(q);
        fillAudio(q);
        if (withAudio) {
            // While the user holds the handle the slider is ahead of the cue; writing the stored
            // value back would pull it from under the pointer.
            if (!volume->isSliderDown()) volume->setDoubleValue(q.volume);
            // toggled fires for setChecked from code too. Without the blocker, showing the cue's
            // value would start another edit.
            const QSignalBlocker quiet(always);
            always->setChecked(q.audioAlwaysOn);
            explain->setText(explanation(q.audioAlwaysOn));
        }
        return true;
    };
}

void textStyle(SectionContext& x) {
    auto* s = new TextStyleSection(colorChooser());
    // Inspector:: is needed here, since the builder of the same name hides the function that reads
    // the style from the cue. The board and generator builders do the same.
    s->setStyle(Inspector::textStyle(x.cue));
    CueEditor* editor = &x.editor;
    QObject::connect(s, &TextStyleSection::edited, x.owner,
                     [editor](const TextStyle& t) { editor->edit([&](Cue& q) { q.text = t; }); });
    x.form->addRow(s);
    x.update = [s](const Cue& q) {
        s->setStyle(Inspector::textStyle(q));
        return true;
    };
}

void board(SectionContext& x) {
    ShowController* c = &x.controller;
    const QUuid id = x.cue.id;
    BoardSection::Host host;
    // These callbacks hold the cue's id, so sounds and the console belong to the cue the section
    // was built for.
    host.previewSound = [c, id](const std::optional<QUuid>& prize) { c->boardPreviewSound(prize, id); };
    host.openConsole = [c, id] {
        // The cue is set before the console is made visible, so that it does not first appear on
        // another cue.
        c->setBoardConsoleCueID(id);
        c->setBoardVisible(true);
    };
    host.chooseSound = [c](const QString& label) -> std::optional<QString> {
        // Without a file panel service the answer is none, the same type of answer the panel's own
        // result is passed back with.
        if (!c->services().filePanels) return std::nullopt;
        FilePanelRequest r;
        r.title = QStringLiteral("Suono speciale per «") + label + QStringLiteral("»");
        r.nameFilters = {QStringLiteral("Audio (*.wav *.aif *.aiff *.mp3 *.m4a *.aac *.flac *.ogg *.opus)")};
        return c->services().filePanels->openFile(r);
    };
    auto* s = new BoardSection(colorChooser(), std::move(host));
    s->setSpec(Inspector::board(x.cue));
    CueEditor* editor = &x.editor;
    // The section hands over a complete spec, which replaces the cue's board as a whole. An edit
    // that leaves it equal is dropped by the editor.
    QObject::connect(s, &BoardSection::edited, x.owner,
                     [editor](const BoardSpec& b) { editor->edit([&](Cue& q) { q.board = b; }); });
    x.form->addRow(s);
    x.update = [s](const Cue& q) {
        s->setSpec(Inspector::board(q));
        return true;
    };
}

void generator(SectionContext& x) {
    auto* s = new GeneratorSection(colorChooser());
    s->setSpec(Inspector::generator(x.cue));
    CueEditor* editor = &x.editor;
    QObject::connect(s, &GeneratorSection::edited, x.owner,
                     [editor](const GeneratorSpec& g) { editor->edit([&](Cue& q) { q.generator = g; }); });
    x.form->addRow(s);
    x.update = [s](const Cue& q) {
        s->setSpec(Inspector::generator(q));
        return true;
    };
}

// Leaves x.update unset: the folder, count and duration labels are written once. Only the rate
// field renews its own text, after an edit.
void sequence(SectionContext& x) {
    const Cue& cue = x.cue;
    CueEditor* editor = &x.editor;
    ShowController* c = &x.controller;
    x.form->addRow(QStringLiteral("Cartella"),
                   secondary(cue.filePath ? QFileInfo(*cue.filePath).fileName() : QStringLiteral("nessuna")));
    if (cue.filePath) {
        // At one picture a second the duration is the count.
        const auto oneASecond = c->sequenceDuration(*cue.filePath, 1);
        // A folder of 240 pictures lasts 240 s at this rate and shows 240. The duration is a
        // double, hence the rounding; when none can be worked out the row shows 0.
        auto* count = secondary(QString::number(oneASecond ? std::llround(*oneASecond) : 0));
        count->setObjectName(QStringLiteral("pictureCount"));
        x.form->addRow(QStringLiteral("Immagini"), count);
    }
    auto* fps = new QLineEdit(number(cue.fps));
    fps->setObjectName(QStringLiteral("fps"));
    fps->setFixedWidth(60);
    fps->setAlignment(Qt::AlignRight);
    // editingFinished comes on Enter and when the field loses focus, so a half-typed number is not
    // applied at each key.
    QObject::connect(fps, &QLineEdit::editingFinished, x.owner, [fps, editor, c] {
        bool ok = false;
        // Read with the same locale that number() writes with, so the text shown in the field can
        // be parsed back.
        const double v = QLocale().toDouble(fps->text().trimmed(), &ok);
        const auto now = editor->cue();
        if (!ok || !now) {
            // Unreadable text is replaced by the stored rate. If the cue is gone there is nothing
            // to restore, and the text stays.
            if (now) fps->setText(number(now->fps));
            return;
        }
        editor->edit([&](Cue& q) {
            // The duration lookup is passed in as a function, so setFrameRate can ask for a
            // folder's length at a rate without knowing the controller.
            setFrameRate(q, v, [c](const QString& folder, double rate) { return c->sequenceDuration(folder, rate); });
        });
        // Shows what the cue holds now, not what was typed. If 12.5 was stored from "12,50", the
        // field turns to "12,5" in a comma locale.
        if (const auto after = editor->cue()) fps->setText(number(after->fps));
    });
    x.form->addRow(QStringLiteral("Immagini al secondo"), fps);
    if (cue.mediaDuration) {
        auto* d = secondary(formatTime(*cue.mediaDuration));
        d->setObjectName(QStringLiteral("sequenceDuration"));
        x.form->addRow(QStringLiteral("Durata"), d);
    }
    auto* end = enumPicker(endActions, cue.endAction);
    QObject::connect(end, &QComboBox::activated, x.owner, [end, editor](int i) {
        const auto a = EndAction(end->itemData(i).toInt());
        editor->edit([a](Cue& q) { q.endAction = a; });
    });
    x.form->addRow(QStringLiteral("A fine media"), end);
}

// The element rows are plain labels, red for missing media; here only the overall volume can be
// edited.
void composition(SectionContext& x) {
    for (const auto& e : x.cue.elements) {
        auto* l = new QLabel(e.displayName());
        if (e.isMissingMedia()) l->setStyleSheet(QStringLiteral("color: #ff453a"));
        x.form->addRow(l);
    }
    if (x.cue.elements.empty())
        x.form->addRow(secondary(QStringLiteral("Nessun elemento: aprila con «Modifica layer…».")));
    auto* volume = new DoubleSlider(0, 1);
    volume->setObjectName(QStringLiteral("volume"));
    volume->setDoubleValue(x.cue.volume);
    CueEditor* editor = &x.editor;
    QObject::connect(volume, &DoubleSlider::doubleValueMoved, x.owner,
                     [editor](double v) { editor->edit([v](Cue& q) { q.volume = v; }); });
    x.form->addRow(QStringLiteral("Volume generale"), volume);
    // A copy of what the rows were built from, kept by the update below. x.cue cannot serve for
    // this, as it belongs to the build.
    const std::vector<Cue> elements = x.cue.elements;
    x.update = [volume, elements](const Cue& q) {
        // Any difference in the elements, even in one that no label shows, reports the rows as
        // outdated. A change of volume alone is handled in place.
        if (q.elements != elements) return false;
        if (!volume->isSliderDown()) volume->setDoubleValue(q.volume);
        return true;
    };
}

void effects(SectionContext& x) {
    auto* s = new EffectsSection(colorChooser());
    s->setEffects(x.cue.effects);
    CueEditor* editor = &x.editor;
    QObject::connect(s, &EffectsSection::edited, x.owner,
                     [editor](const std::vector<VideoEffect>& list) { editor->edit([&](Cue& q) { q.effects = list; }); });
    x.form->addRow(s);
    x.form->setFooter(EffectsSection::kFooter);
    // The list is passed back to the same widget whatever its length, so unlike the composition
    // rows it has no case that returns false.
    x.update = [s](const Cue& q) {
        s->setEffects(q.effects);
        return true;
    };
}

void image(SectionContext& x) {
    const Cue& cue = x.cue;
    CueEditor* editor = &x.editor;
    ShowController* c = &x.controller;
    auto* surface = new QComboBox;
    surface->setObjectName(QStringLiteral("surface"));
    // Reads the outputs each time it runs, so a later update also picks up surfaces added or
    // removed since the build. The cue's present id is passed along with them.
    auto fillSurface = [surface, c](const Cue& q) {
        showChoices(surface, surfaceChoices(c->engine().outputs(), q.surfaceID), q.surfaceID);
    };
    fillSurface(cue);
    QObject::connect(surface, &QComboBox::activated, x.owner, [surface, editor](int i) {
        const auto id = choiceAt<QUuid>(surface, i);
        editor->edit([&](Cue& q) { q.surfaceID = id; });
    });
    x.form->addRow(QStringLiteral("Superficie"), surface);
    // Stays null for kinds other than video, image and live, which get no fit row; the update
    // tests it before use.
    QComboBox* fit = nullptr;
    if (cue.kind == CueKind::video || cue.kind == CueKind::image || cue.kind == CueKind::live) {
        fit = enumPicker(fitModes, cue.fit);
        fit->setObjectName(QStringLiteral("fit"));
        QObject::connect(fit, &QComboBox::activated, x.owner, [fit, editor](int i) {
            const auto f = FitMode(fit->itemData(i).toInt());
            editor->edit([f](Cue& q) { q.fit = f; });
        });
        x.form->addRow(QStringLiteral("Adattamento"), fit);
    }
    auto* onTop = new QCheckBox(QStringLiteral("Sovrapponi ai layer in onda"));
    onTop->setObjectName(QStringLiteral("layerOnTop"));
    onTop->setToolTip(QStringLiteral(
        "Se attivo, il cue va sopra quelli già in onda invece di sostituirli (es. logo, sottotitolo)."));
    onTop->setChecked(cue.layerOnTop);
    QObject::connect(onTop, &QCheckBox::toggled, x.owner,
                     [editor](bool on) { editor->edit([on](Cue& q) { q.layerOnTop = on; }); });
    x.form->addRow(onTop);
    x.update = [=](const Cue& q) {
        fillSurface(q);
        if (fit) {
            const QSignalBlocker quiet(fit);
            fit->setCurrentIndex(fit->findData(int(q.fit)));
        }
        // Needed because the checkbox reports changes made from code as well, and its handler
        // edits the cue.
        const QSignalBlocker quiet(onTop);
        onTop->setChecked(q.layerOnTop);
        return true;
    };
}

void timing(SectionContext& x) {
    const Cue& cue = x.cue;
    if (cue.mediaDuration) {
        auto* d = secondary(formatTime(*cue.mediaDuration));
        d->setObjectName(QStringLiteral("mediaDuration"));
        x.form->addRow(QStringLiteral("Durata file"), d);
    }
    // timeRows decides which times the cue has and how they are labelled; this loop only supplies
    // the current value and the setter.
    for (const TimeRow& r : timeRows(cue)) {
        // The last branch takes whatever is neither In nor Out as the end fade, so a new TimeField
        // needs its own case here.
        const double now = r.field == TimeField::inPoint    ? cue.inPoint
                           : r.field == TimeField::outPoint ? cue.outPoint
                                                            : cue.endFadeDuration;
        // Copied by value because r ends with its loop pass, while the setter runs on a later
        // commit.
        const TimeField which = r.field;
        x.form->addRow(r.label, seconds(x, QStringLiteral("time%1").arg(int(which)), now,
                                        [which](Cue& q, double s) { setTime(q, which, s); }));
    }
}

void audio(SectionContext& x) {
    ShowController* c = &x.controller;
    // The entry for following the show names the show's current device. The text is made at build
    // time, and no update is left to renew it.
    auto* picker =
        new AudioDevicePicker(QStringLiteral("Come lo show (") + c->audioDeviceName(c->engine().audioDeviceUID()) +
                              QStringLiteral(")"));
    picker->setObjectName(QStringLiteral("audioDevice"));
    picker->attachTo(*c);
    picker->setSelection(x.cue.audioDeviceUID);
    CueEditor* editor = &x.editor;
    // The optional is stored as it comes: an empty one clears the cue's own device, so that the
    // cue counts as having no audio output of its own.
    QObject::connect(picker, &AudioDevicePicker::selectionEdited, x.owner, [editor](const std::optional<QString>& uid) {
        editor->edit([&](Cue& q) { q.audioDeviceUID = uid; });
    });
    x.form->addRow(QStringLiteral("Uscita audio"), picker);
}

void series(SectionContext& x) {
    const Cue& cue = x.cue;
    CueEditor* editor = &x.editor;
    x.form->addRow(QStringLiteral("Pre-wait (s)"),
                   seconds(x, QStringLiteral("preWait"), cue.preWait, [](Cue& q, double s) { q.preWait = s; }));
    auto* mode = enumPicker(continueModes, cue.continueMode);
    mode->setObjectName(QStringLiteral("continueMode"));
    QObject::connect(mode, &QComboBox::activated, x.owner, [mode, editor](int i) {
        const auto m = ContinueMode(mode->itemData(i).toInt());
        editor->edit([m](Cue& q) { q.continueMode = m; });
    });
    x.form->addRow(QStringLiteral("Continua"), mode);
    // The target picker exists only if the cue already continued when the section was built.
    // Changing the mode edits the cue but does not add or remove this row by itself, and no
    // x.update is set here.
    if (cue.continueMode != ContinueMode::none) {
        auto* follow = new QComboBox;
        follow->setObjectName(QStringLiteral("followCue"));
        showChoices(follow, followChoices(x.controller.cues(), cue), cue.followCueID);
        QObject::connect(follow, &QComboBox::activated, x.owner, [follow, editor](int i) {
            const auto id = choiceAt<QUuid>(follow, i);
            editor->edit([&](Cue& q) { q.followCueID = id; });
        });
        x.form->addRow(QStringLiteral("Poi vai a"), follow);
    }
}

// A static inside the function is built on the first call, so a registration made during start-up
// finds the table ready whatever the order of initialisation. Sections not listed, such as media,
// transition or notes, have no builder until one is registered.
std::map<Section, SectionBuilder>& table() {
    static std::map<Section, SectionBuilder> t{
        {Section::screens, screens},       {Section::liveInput, liveInput}, {Section::textStyle, textStyle},
        {Section::board, board},           {Section::sequence, sequence},   {Section::generator, generator},
        {Section::composition, composition}, {Section::effects, effects},   {Section::image, image},
        {Section::timing, timing},         {Section::audio, audio},         {Section::series, series},
    };
    return t;
}

// Borrowed, not owned. Null means the Qt dialog is used.
ColorChooser* chosenColours = nullptr;

}  // namespace

// Assigning through the key adds a builder or replaces the one already there, including those
// built in above.
void registerSection(Section s, SectionBuilder build) { table()[s] = std::move(build); }

// Null when the section has no builder, so callers must test it. The pointer leads into the map
// and stays valid when others are registered, as std::map does not move its elements; registering
// the same section again changes what it points to.
const SectionBuilder* sectionBuilder(Section s) {
    const auto& t = table();
    const auto it = t.find(s);
    return it == t.end() ? nullptr : &it->second;
}

// The builders ask for the chooser while they build, so a replacement reaches sections built after
// it was set. The default dialog object lives until the program ends.
ColorChooser* colorChooser() {
    static QtColorChooser dialog;
    return chosenColours ? chosenColours : &dialog;
}

// The caller keeps ownership and must keep the object alive while it is set or a section still
// uses it. Passing null brings the default dialog back.
void setColorChooser(ColorChooser* chooser) { chosenColours = chooser; }

}  // namespace zevor::Inspector
