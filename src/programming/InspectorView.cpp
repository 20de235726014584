/*
 * Shows one cue as a form of sections and keeps that form in step with the cue. The pane hears
 * selection and cue changes, marks itself pending and asks for a frame; when the frame comes it
 * either refreshes the open form or replaces it with one for the newly selected cue. Inside the
 * form, a change rebuilds the whole body when the list of sections differs, and otherwise just the
 * sections that cannot follow in place. Typed text waits in a shared list of commits, which has to
 * run before its widgets are taken down. A building flag keeps edits made during a build from
 * starting another.
 */
#include "programming/InspectorView.h"

#include "shell/HeaderBar.h"
#include "shell/Theme.h"
#include "control/ShowController.h"
#include "platform/Settings.h"
#include "programming/GridPlayback.h"
#include "programming/InspectorSections.h"
#include "programming/ModulationSectionHook.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"
#include "render/FrameClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zevor {

using Inspector::Section;

namespace {

// The order offered in the line menu, from the front of the picture to the back. It need not match
// the enum's values, so items carry the value as data and are looked up by it.
const CueLayer linesTopDown[] = {CueLayer::overlay, CueLayer::windows, CueLayer::main, CueLayer::background};
const TransitionKind transitions[] = {TransitionKind::cut, TransitionKind::crossfade, TransitionKind::fadeThroughBlack};
const ContinueMode continueModes[] = {ContinueMode::none, ContinueMode::autoContinue, ContinueMode::autoFollow};
const EndAction endActions[] = {EndAction::holdLastFrame, EndAction::clear, EndAction::loop, EndAction::pingPong};

}  // namespace

namespace {

// What a section of the inspector's own shows of the cue.
QStringList shownBy(Section s, const Cue& cue) {
    // Title and summary go in for any section, so a section that falls to the default case below
    // still counts as changed when its heading or summary text does.
    QStringList out{Inspector::title(s, cue), Inspector::summary(s, cue)};
    switch (s) {
    case Section::cue:
        out << cue.name << cue.displayName() << QString::number(int(cue.layer)) << QString::number(int(cue.kind));
        break;
    case Section::media:
        out << cue.filePath.value_or(QString()) << QString::number(int(cue.isMissingMedia()));
        break;
    case Section::document: out << cue.filePath.value_or(QString()) << QString::number(cue.page); break;
    case Section::transition:
        // Seventeen significant digits tell any two different doubles apart, so even a tiny change
        // of duration is noticed.
        out << QString::number(int(cue.transition)) << QString::number(cue.transitionDuration, 'g', 17);
        break;
    case Section::identity: out << cue.number << QString::number(int(cue.kind)); break;
    case Section::notes: out << cue.notes; break;
    default: break;
    }
    return out;
}

}  // namespace

// ---- one cue's form ----

CueInspector::CueInspector(ShowController& controller, const QUuid& cueID, GridPlayback* playback,
                           SettingsStore* settings, QWidget* parent)
    : QWidget(parent), c_(controller), editor_(controller, cueID), playback_(playback), settings_(settings) {
    setObjectName(QStringLiteral("cueInspector"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    build();
    if (playback_) connect(playback_, &GridPlayback::clipsChanged, this, &CueInspector::refreshOnAir);
    // Taken after the first build, so a later layout or output signal is compared with the stage
    // this form was built for.
    stage_ = stageKey();
    // New screens or surfaces: the pickers (and whether "Schermi" shows) follow.
    if (playback_) {
        connect(playback_, &GridPlayback::layoutChanged, this, &CueInspector::stageChanged);
        connect(playback_, &GridPlayback::outputsChanged, this, &CueInspector::stageChanged);
    }
}

CueInspector::~CueInspector() = default;

// Layout and output signals that leave the key as it was cost no rebuild, so the widgets in use
// stay. A real change is built from the event loop, after the signal that reported it has
// returned.
void CueInspector::stageChanged() {
    QStringList now = stageKey();
    if (now == stage_) return;
    stage_ = std::move(now);
    QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
}

// A list of strings that stands for what the pickers depend on: identity, name and colour index of
// screens, and the names of outputs with their surfaces. A screen that is merely resized gives the
// same key, so the form is left alone.
QStringList CueInspector::stageKey() const {
    QStringList key;
    for (const auto& s : c_.engine().layout().screens)
        key << s.id.toString() + s.name + QString::number(s.colorIndex);
    // Marks where the screens end, so entries of the two lists cannot be mistaken for each other.
    key << QStringLiteral("|");
    for (const auto& o : c_.engine().outputs()) {
        key << o.name;
        for (const auto& m : o.mapping.surfaces) key << m.id.toString() + m.name;
    }
    return key;
}

// Text typed but not yet confirmed is written when the form disappears. During a build this is
// skipped, because the build does its own commit first.
void CueInspector::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!building_) commitPending();
}

// Without a settings store the advanced sections stay closed, and toggling them just builds the
// same form again.
bool CueInspector::showAdvanced() const { return settings_ && settings_->boolean(Inspector::advancedKey, false); }

void CueInspector::setShowAdvanced(bool on) {
    if (settings_) settings_->setValue(Inspector::advancedKey, on);
    build();
}

// Gives null when the section is not among those now built. The pointer goes stale once that
// section is rebuilt, so ask again rather than keep it.
FormSection* CueInspector::section(Section s) const {
    for (const auto& p : parts_)
        if (p.section == s) return p.form;
    return nullptr;
}

// Walks a copy, because a commit edits the cue and whatever reacts to that may change the list.
// The entries stay in the list; running them again does nothing until the user types more, since a
// commit clears its field's modified mark.
void CueInspector::commitPending() {
    auto pending = pending_;
    for (const auto& [form, commit] : pending) commit();
}

// Used before a single section is replaced: its commits run, then they are dropped, while those of
// the other sections stay registered.
void CueInspector::commitPending(FormSection* form) {
    auto pending = pending_;
    for (const auto& [f, commit] : pending)
        if (f == form) commit();
    std::erase_if(pending_, [form](const auto& p) { return p.first == form; });
}

// A deleted cue or one equal to what is shown changes nothing. If a change alters which sections
// apply, such as another kind of cue, the body is rebuilt; otherwise the sections are asked one by
// one.
void CueInspector::refresh() {
    const auto now = editor_.cue();
    if (!now || *now == built_) return;
    const bool hasScreens = !c_.engine().layout().screens.empty();
    if (Inspector::sections(*now, hasScreens, showAdvanced()) != shown_) {
        build();
        return;
    }
    // The same sections: each follows the cue in place, or is built again.
    built_ = *now;
    // A section without an update function, or whose function returns false, is rebuilt. The
    // others keep their widgets, and with them focus, cursor and a drag in progress.
    for (auto& part : parts_)
        if (!part.update || !part.update(*now)) rebuildPart(part, *now);
    refreshOnAir();
}

// Swaps one section at its place in the layout. Typed text is committed first, while the old
// widgets still exist, and the flag stops a change caused by that commit from rebuilding again in
// the middle.
void CueInspector::rebuildPart(Part& part, const Cue& cue) {
    if (building_) return;
    building_ = true;
    commitPending(part.form);
    // The type menu lives in the form about to go; left set, the pointer would dangle when
    // refreshOnAir uses it next.
    if (part.section == Section::identity) kind_ = nullptr;
    FormSection* old = part.form;
    part.form = makeSection(part.section, cue, part.update);
    delete body_->layout()->replaceWidget(old, part.form);  // the old item is ours
    old->hide();
    // Deleted later and not at once, since one of its own widgets may be the sender of the signal
    // being handled.
    old->deleteLater();
    building_ = false;
}

// Makes the form through a registered builder if there is one, else through buildSection. The
// update function comes back through the reference, and stays empty if a builder sets none, which
// means a rebuild on any later change.
FormSection* CueInspector::makeSection(Section s, const Cue& cue, std::function<bool(const Cue&)>& update) {
    auto* f = new FormSection(Inspector::title(s, cue), body_);
    f->setObjectName(QStringLiteral("section"));
    // While this is set, textField files its commits under this form, so that they can later be
    // run and dropped together with it.
    filling_ = f;
    update = nullptr;
    if (const auto* builder = Inspector::sectionBuilder(s)) {
        // The context lives just for this call and holds the cue by reference. An update function
        // that outlives it must copy what it needs, not capture the context or the cue by
        // reference.
        Inspector::SectionContext x{c_, editor_, cue, f, this, nullptr};
        (*builder)(x);
        update = std::move(x.update);
    } else {
        // The update function below compares strings taken now with those of the changed cue. If
        // page 3 becomes 4 the document section differs and is rebuilt; if just the notes change,
        // it stays as long as its title and summary read the same.
        buildSection(s, cue, f);
        // Built again only when what it shows changed.
        update = [s, shown = shownBy(s, cue)](const Cue& q) { return shownBy(s, q) == shown; };
    }
    filling_ = nullptr;
    return f;
}

// Enables or locks the type menu according to what is playing. It does nothing when the identity
// section is not shown, and without a playback no cue counts as on air.
void CueInspector::refreshOnAir() {
    if (!kind_) return;
    const bool free = editor_.kindEditable([this](const QUuid& id) {
        if (!playback_) return false;
        for (const auto& clip : playback_->clips())
            if (clip.cueID == id) return true;
        return false;
    });
    kind_->setEnabled(free);
    kind_->setToolTip(free ? QString() : QStringLiteral("Non si cambia il tipo di un cue in onda"));
}

// Reads the cue as last built or refreshed, not the live one, so the lines match what the widgets
// show. A section without a summary gives its title alone.
QStringList CueInspector::describe() const {
    QStringList out;
    for (Section s : shown_) {
        QString line = Inspector::title(s, built_);
        const QString text = Inspector::summary(s, built_);
        if (!text.isEmpty()) line += QStringLiteral(": ") + text;
        out << line;
    }
    return out;
}

namespace {

// The text of a field as the probe prints it, or empty for no field.
QString fieldText(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex() < 0 ? QStringLiteral("—") : c->currentText();
    // Just the first line of a long text, so that a field never spreads over several lines of
    // output.
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return t->toPlainText().section(u'\n', 0, 0);
    if (auto* d = qobject_cast<const DoubleSlider*>(w)) return QString::number(d->doubleValue(), 'f', 2);
    if (auto* n = qobject_cast<const QSpinBox*>(w)) return n->text();
    if (auto* well = qobject_cast<const ColorWell*>(w)) return well->hex();
    return {};
}

QStringList layoutTexts(const QLayout* l, const QWidget* top);

// What one widget shows, in layout order: a line per row.
QStringList widgetTexts(const QWidget* w, const QWidget* top) {
    // Asks whether the widget would show if the top form did, so the texts can be read even while
    // the pane itself is hidden. Header bars are left out because describeFields prints the
    // headings itself.
    if (!w || !w->isVisibleTo(top) || qobject_cast<const HeaderBar*>(w)) return {};
    if (auto* box = qobject_cast<const QCheckBox*>(w))
        return {(box->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + box->text()};
    if (auto* b = qobject_cast<const QPushButton*>(w))
        return b->text().isEmpty() ? QStringList{} : QStringList{QStringLiteral("‹") + b->text() + QStringLiteral("›")};
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().isEmpty() ? QStringList{} : QStringList{l->text()};
    // A chosen symbol (the text's alignment) by its tooltip.
    if (auto* sb = qobject_cast<const SymbolButton*>(w))
        return sb->isActive() && sb->text().isEmpty() ? QStringList{QStringLiteral("(") + sb->toolTip() + QStringLiteral(")")}
                                                      : QStringList{};
    const bool field = qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
                       qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const DoubleSlider*>(w) ||
                       qobject_cast<const QSpinBox*>(w) || qobject_cast<const ColorWell*>(w);
    // Known controls end the walk here and give their value; going on into them would list their
    // inner parts as separate texts.
    if (field) return {fieldText(w)};
    return w->layout() ? layoutTexts(w->layout(), top) : QStringList{};
}

QStringList itemTexts(QLayoutItem* item, const QWidget* top) {
    if (!item) return {};
    if (item->widget()) return widgetTexts(item->widget(), top);
    if (item->layout()) return layoutTexts(item->layout(), top);
    return {};
}

// Form rows become "label: value", so a label "Pagina" beside a spin box at 3 reads "Pagina: 3".
// Hidden rows are skipped, and a row that spans both columns gives its own texts without a label.
QStringList layoutTexts(const QLayout* l, const QWidget* top) {
    QStringList out;
    if (auto* form = qobject_cast<const QFormLayout*>(l)) {
        for (int r = 0; r < form->rowCount(); ++r) {
            if (!form->isRowVisible(r)) continue;
            if (QLayoutItem* span = form->itemAt(r, QFormLayout::SpanningRole)) {
                out += itemTexts(span, top);
                continue;
            }
            const QStringList label = itemTexts(form->itemAt(r, QFormLayout::LabelRole), top);
            // A field made of several controls is joined with spaces, which keeps the row on one
            // line.
            const QString value = itemTexts(form->itemAt(r, QFormLayout::FieldRole), top).join(u' ');
            out << (label.isEmpty() ? value : label.join(u' ') + QStringLiteral(": ") + value);
        }
        return out;
    }
    for (int i = 0; i < l->count(); ++i) out += itemTexts(l->itemAt(i), top);
    // A row of controls reads as one line.
    if (qobject_cast<const QHBoxLayout*>(l) && !out.isEmpty()) return {out.join(u' ').trimmed()};
    return out;
}

}  // namespace

QStringList CueInspector::describeFields() const {
    QStringList out;
    const QStringList heads = describe();
    for (size_t i = 0; i < parts_.size(); ++i) {
        // Headings and parts run in parallel, since build makes one part for each shown section in
        // the same order. An index past the end would give an empty heading and not fail.
        out << heads.value(qsizetype(i));
        for (const QString& f : widgetTexts(parts_[i].form, parts_[i].form))
            if (!f.isEmpty()) out << QStringLiteral("  ") + f;
    }
    return out;
}

// Makes a line edit whose text reaches the cue through the given setter. The same commit runs on
// Enter, on loss of focus and from the pending list, whichever comes first. It must be called
// while a section is being filled, so that the commit is filed under the right form.
QLineEdit* CueInspector::textField(const QString& value, const QString& placeholder,
                                   std::function<void(Cue&, const QString&)> set) {
    auto* field = new QLineEdit(value);
    field->setPlaceholderText(placeholder);
    QPointer<QLineEdit> guard(field);
    auto commit = [this, guard, set] {
        // The pending list can outlive the widget, hence the guarded pointer. The modified mark is
        // set by typing and not by the initial value, so an untouched field never writes its old
        // text over a newer one.
        if (!guard || !guard->isModified()) return;
        // Cleared before the edit, so that a second commit set off by the edit finds nothing left
        // to write.
        guard->setModified(false);
        const QString text = guard->text();
        editor_.edit([&](Cue& q) { set(q, text); });
    };
    connect(field, &QLineEdit::editingFinished, this, commit);
    pending_.emplace_back(filling_, commit);
    return field;
}

// Throws the body away and makes it anew from the cue. The flag goes up before anything else,
// because the commit below edits the cue and hiding widgets can move the focus, and neither may
// start a nested build.
void CueInspector::build() {
    if (building_) return;
    building_ = true;
    // Has to come before the lists are cleared and before the cue is read below; otherwise typed
    // text would be lost or the new form would show the value from before it.
    commitPending();
    pending_.clear();
    parts_.clear();
    kind_ = nullptr;
    if (body_) {
        body_->hide();
        // Build can be reached from a signal of a widget in this body, so the old one is hidden
        // now and freed once control is back in the event loop.
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    const auto cue = editor_.cue();
    shown_.clear();
    // If the cue is gone the body stays empty and no section counts as shown.
    if (cue) {
        built_ = *cue;
        const bool hasScreens = !c_.engine().layout().screens.empty();
        shown_ = Inspector::sections(*cue, hasScreens, showAdvanced());
        for (Section s : shown_) {
            Part part{s, nullptr, nullptr};
            part.form = makeSection(s, *cue, part.update);
            v->addWidget(part.form);
            parts_.push_back(std::move(part));
        }
    }
    // Takes up the spare height, so the sections stay together at the top.
    v->addStretch(1);
    column_->addWidget(body_);
    refreshOnAir();
    building_ = false;
}

void CueInspector::buildSection(Section s, const Cue& cue, FormSection* f) {
    const QUuid id = cue.id;
    // Queues the edit instead of making it inside the widget's signal, because the edit may lead
    // to a rebuild that replaces that very widget. The call is tied to the inspector and is
    // dropped if the inspector is destroyed first.
    auto editNow = [this](std::function<void(Cue&)> change) {
        QMetaObject::invokeMethod(this, [this, change] { editor_.edit(change); }, Qt::QueuedConnection);
    };
    switch (s) {
    case Section::cue: {
        f->addRow(QStringLiteral("Nome"),
                  textField(cue.name, cue.displayName(), [](Cue& q, const QString& t) { q.name = t; }));
        auto* line = new QComboBox;
        line->setToolTip(QStringLiteral(
            "Le linee più in alto coprono quelle sotto; un GO sostituisce solo quello che è in onda sulla sua linea"));
        for (CueLayer l : linesTopDown) line->addItem(label(l), int(l));
        line->setCurrentIndex(line->findData(int(cue.layer)));
        // The activated signal comes from a choice by the user and not from setCurrentIndex, so
        // filling the menu edits nothing. The line changes through the controller's move rather
        // than by writing the field, with no position given.
        connect(line, &QComboBox::activated, this, [this, line, id](int i) {
            const auto layer = CueLayer(line->itemData(i).toInt());
            QMetaObject::invokeMethod(this, [this, id, layer] { c_.move(id, layer, std::nullopt); },
                                      Qt::QueuedConnection);
        });
        f->addRow(QStringLiteral("Linea"), line);
        // Blackout and timeline cues get neither the layer button nor the layout summary under it.
        if (cue.kind != CueKind::blackout && cue.kind != CueKind::timeline) {
            auto* b = new QPushButton(QStringLiteral("Modifica layer: posizione, ritaglio, testo…"));
            connect(b, &QPushButton::clicked, this, [this, id] { c_.setLayerEditorCueID(id); });
            f->addRow(b);
            f->setFooter(Inspector::layoutSummary(cue));
        }
        break;
    }
    case Section::media: {
        auto* file = new QLabel(Inspector::summary(s, cue), f);
        file->setObjectName(QStringLiteral("mediaFile"));
        file->setWordWrap(true);
        QPalette p = file->palette();
        p.setColor(QPalette::WindowText, cue.isMissingMedia() ? Theme::danger : QColor(Qt::white));
        file->setPalette(p);
        f->addRow(QStringLiteral("File"), file);
        auto* b = new QPushButton(QStringLiteral("Scegli file…"));
        connect(b, &QPushButton::clicked, this, [this, id] { c_.chooseFile(id); });
        f->addRow(b);
        break;
    }
    case Section::document: {
        auto* page = new QSpinBox;
        // The spin box clamps to this range, so a cue with page 0 would show 1. The cue itself is
        // not touched until editing ends.
        page->setRange(1, 9999);
        page->setValue(cue.page);
        connect(page, &QSpinBox::editingFinished, this, [editNow, page] {
            const int p = page->value();
            editNow([p](Cue& q) { q.page = p; });
        });
        f->addRow(QStringLiteral("Pagina"), page);
        break;
    }
    case Section::timeline: {
        f->setFooter(Inspector::summary(s, cue));
        auto* b = new QPushButton(QStringLiteral("Apri timeline…"));
        connect(b, &QPushButton::clicked, this, [this, id] { c_.setTimelineEditorCueID(id); });
        f->addRow(b);
        break;
    }
    case Section::transition: {
        // A blackout offers no choice of transition, just its duration.
        if (cue.kind != CueKind::blackout) {
            auto* kind = new QComboBox;
            for (TransitionKind t : transitions) kind->addItem(label(t), int(t));
            kind->setCurrentIndex(kind->findData(int(cue.transition)));
            connect(kind, &QComboBox::activated, this, [editNow, kind](int i) {
                const auto t = TransitionKind(kind->itemData(i).toInt());
                editNow([t](Cue& q) { q.transition = t; });
            });
            f->addRow(QStringLiteral("Tipo di transizione"), kind);
        }
        auto* d = new SecondsField;
        d->setObjectName(QStringLiteral("transitionDuration"));
        d->setValue(cue.transitionDuration);
        connect(d, &SecondsField::committed, this, [editNow](double v) {
            // A value that gives no usable number of seconds is ignored and the cue keeps its
            // duration.
            if (auto s = Inspector::seconds(v)) editNow([s](Cue& q) { q.transitionDuration = *s; });
        });
        f->addRow(QStringLiteral("Durata (s)"), d);
        break;
    }
    case Section::advancedRow: {
        const bool open = showAdvanced();
        auto* b = new SymbolButton(QStringLiteral("chevron.down"), QStringLiteral("Avanzate"));
        b->setObjectName(QStringLiteral("advancedToggle"));
        b->setSymbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        b->setToolTip(QStringLiteral("Numero, tipo, superficie, adattamento, punti In/Out, uscita audio, pre-wait, sequenza e note"));
        // The state is captured when the row is built. That holds because toggling rebuilds the
        // form, which makes a new button with the new state.
        connect(b, &QAbstractButton::clicked, this, [this, open] {
            QMetaObject::invokeMethod(this, [this, open] { setShowAdvanced(!open); }, Qt::QueuedConnection);
        });
        f->addRow(b);
        // With the advanced sections closed, the footer sums them up; once open, they speak for
        // themselves.
        if (!open) f->setFooter(Inspector::summary(s, cue));
        break;
    }
    case Section::identity: {
        f->addRow(QStringLiteral("Numero"),
                  textField(cue.number, QString(), [](Cue& q, const QString& t) { q.number = t; }));
        // Kept as a member so refreshOnAir can lock it while the cue plays. It is cleared whenever
        // this section is torn down.
        kind_ = new QComboBox;
        kind_->setObjectName(QStringLiteral("kind"));
        // Counts through the enum from 0 to board, so it relies on the values having no gaps and
        // on board being the last. A kind added after board would not be offered, and a cue of
        // that kind would show no selection.
        for (int k = 0; k <= int(CueKind::board); ++k) kind_->addItem(label(CueKind(k)), k);
        kind_->setCurrentIndex(kind_->findData(int(cue.kind)));
        connect(kind_, &QComboBox::activated, this, [this, editNow](int i) {
            const auto k = CueKind(kind_->itemData(i).toInt());
            editNow([k](Cue& q) { q.kind = k; });
        });
        f->addRow(QStringLiteral("Tipo"), kind_);
        break;
    }
    case Section::notes: {
        auto* notes = new QPlainTextEdit(cue.notes);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setMinimumHeight(60);
        QPointer<QPlainTextEdit> guard(notes);
        // A plain text edit has no signal for the end of editing, so the notes reach the cue
        // through the pending list: when the form hides, is rebuilt or gives way to another cue.
        // The modified mark is kept on the document here, and does the same job as in textField.
        auto commit = [this, guard] {
            if (!guard || !guard->document()->isModified()) return;
            guard->document()->setModified(false);
            const QString text = guard->toPlainText();
            editor_.edit([&](Cue& q) { q.notes = text; });
        };
        pending_.emplace_back(f, commit);
        f->addRow(notes);
        break;
    }
    case Section::modulation:
        // The rows come from a hook and hand back the full list after a change, which replaces the
        // cue's own. With no hook set, the section falls through to the plain summary below.
        if (const auto& rows = inspectorHooks::modulationRows()) {
            f->addRow(rows(cue.modulations, [editNow](std::vector<Modulation> list) {
                editNow([list](Cue& q) { q.modulations = list; });
            }));
            break;
        }
        [[fallthrough]];
    // Sections with no form of their own show just their summary, or an empty form if there is
    // none.
    default: {
        const QString text = Inspector::summary(s, cue);
        if (!text.isEmpty()) f->setFooter(text);
        break;
    }
    }
}

// ---- the pane ----

InspectorView::InspectorView(ShowController& controller, GridPlayback* playback, SettingsStore* settings,
                             QWidget* parent)
    : QWidget(parent), c_(controller), playback_(playback), settings_(settings) {
    setObjectName(QStringLiteral("inspectorView"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::panel);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, Theme::control);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, Theme::control);
    p.setColor(QPalette::ButtonText, Qt::white);
    setPalette(p);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
    placeholder_ = new EmptyState(QStringLiteral("slider.horizontal.3"), QStringLiteral("Nessun cue selezionato"),
                                  QStringLiteral("Seleziona un cue per modificarne le proprietà."), this);
    v->addWidget(scroll_, 1);
    v->addWidget(placeholder_, 1);
    // Both signals just mark the pane as pending. A burst of changes, such as a selection that
    // also edits cues, therefore costs one update.
    connect(&c_, &ShowController::selectionChanged, this, &InspectorView::followSoon);
    connect(&c_, &ShowController::cuesChanged, this, &InspectorView::followSoon);
    // Its form is rebuilt once the outputs have their frame.
    frameHook_ = render::FrameClock::shared().addFollower([this] {
        if (pending_) follow();
    });
    // Called directly, so that the pane shows the right thing from the start without waiting for a
    // frame.
    follow();
}

// The follower captures this view, and the shared clock outlives it, so the hook has to be taken
// back here.
InspectorView::~InspectorView() { render::FrameClock::shared().removePreparation(frameHook_); }

// Catches up first if an update is waiting, so a caller never gets the form of the previous
// selection. The result is null when no existing cue is selected.
CueInspector* InspectorView::inspector() const {
    if (pending_) const_cast<InspectorView*>(this)->follow();
    return inspector_;
}

EmptyState* InspectorView::placeholder() const {
    if (pending_) const_cast<InspectorView*>(this)->follow();
    return placeholder_;
}

void InspectorView::followSoon() {
    if (pending_) return;
    // Set before the commit below: that edit may report a cue change and come back here, where it
    // now returns at once.
    pending_ = true;
    // What was typed goes to its cue now; the form follows with the frame.
    if (inspector_ && c_.selection() != inspector_->cueID()) inspector_->commitPending();
    render::FrameClock::shared().requestFrame();
}

// Brings the pane in line with the selection: the same cue refreshes its form, another cue gets a
// new one, and none, or one that no longer exists, leaves the placeholder.
void InspectorView::follow() {
    // Cleared first, so a change reported while this runs marks the pane again and is picked up by
    // a later frame.
    pending_ = false;
    const auto id = c_.selection();
    const bool exists = id && c_.findCue(*id);
    if (inspector_ && exists && inspector_->cueID() == *id) {
        inspector_->refresh();
        return;
    }
    if (inspector_) {
        // What was typed belongs to the cue the form was opened for.
        inspector_->commitPending();
        // Takes the form back from the scroll area, which would otherwise delete it at once when
        // given a new one. It can then be freed later, after any signal of its own has finished.
        scroll_->takeWidget();
        inspector_->hide();
        inspector_->deleteLater();
        inspector_ = nullptr;
    }
    if (exists) {
        inspector_ = new CueInspector(c_, *id, playback_, settings_);
        // Counts whole forms made for a cue; refreshes and rebuilt sections inside an open form do
        // not add to it.
        ++formsMade_;
        scroll_->setWidget(inspector_);
    }
    scroll_->setVisible(exists);
    placeholder_->setVisible(!exists);
}

}  // namespace zevor
