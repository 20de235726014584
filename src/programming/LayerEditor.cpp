/*
 * Shows one cue for editing and writes each change straight back into the show. The editor keeps
 * the cue's id, the selected element, the canvas mode and the aspect lock, but no copy of the cue:
 * each step fetches it again through the controller's binding. refresh() is the central path: it
 * picks the page for a present or deleted cue, builds the side form again when its structure key
 * changed or else reloads its values, then sets up the canvas. Edits from canvas and form take the
 * opposite way, changing a fresh copy and setting it on the binding. Signals from the controller
 * and a listener on the engine lead back to refresh(), which ignores calls made while it is
 * running.
 */
#include "programming/LayerEditor.h"

#include "shell/HeaderBar.h"
#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "control/PlaybackApi.h"
#include "control/ShowController.h"
#include "outputs/sketch/CueSketch.h"
#include "programming/LayerSections.h"
#include "programming/LayerTexts.h"
#include "programming/PayloadSections.h"
#include "programming/RectCanvas.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/Sections.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zevor {

namespace T = layerTexts;
using namespace LayerEdit;

namespace {

// A plain child widget shows its parent's background unless it fills its own, so the palette
// colour alone would have no effect.
QWidget* filled(const QColor& c, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    return w;
}

// The registry's SourceName and the form's are separate types with the same two fields, hence the
// copy entry by entry, in the registry's order.
std::vector<SourceName> names(const std::vector<LiveInputsService::SourceName>& entries) {
    std::vector<SourceName> out;
    for (const auto& e : entries) out.push_back({e.id, e.name});
    return out;
}

// What an element binding reads once its element is gone.
Cue blankText() {
    Cue c;
    c.kind = CueKind::text;
    return c;
}

}  // namespace

LayerEditor::LayerEditor(ShowController& controller, const QUuid& cueID, ThumbnailProvider* thumbnails,
                         ColorChooser* colours, QWidget* parent)
    : QWidget(parent), c_(controller), id_(cueID), thumbnails_(thumbnails), colours_(colours) {
    // colours_ is the pointer used everywhere else. Without a chooser from the caller it points
    // into ownColours_, which keeps the fallback alive as long as the editor.
    if (!colours_) {
        ownColours_ = std::make_unique<QtColorChooser>();
        colours_ = ownColours_.get();
    }
    setMinimumSize(1100, 700);
    setAutoFillBackground(true);
    // Child widgets inherit this palette, so the colours are set once here and not on each
    // control.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::background);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Base, Theme::control);
    pal.setColor(QPalette::Button, Theme::control);
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    // The cue is gone.
    missing_ = new QWidget(stack_);
    {
        auto* v = new QVBoxLayout(missing_);
        v->setContentsMargins(40, 40, 40, 40);
        v->addStretch(1);
        auto* l = new QLabel(T::cueGone, missing_);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
        auto* close = new PanelButton(T::close, missing_);
        close->setObjectName(QStringLiteral("close"));
        connect(close, &QAbstractButton::clicked, this, &LayerEditor::dismiss);
        v->addWidget(close, 0, Qt::AlignHCenter);
        v->addStretch(1);
    }
    stack_->addWidget(missing_);

    editor_ = new QWidget(stack_);
    auto* v = new QVBoxLayout(editor_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* header = filled(Theme::panel, editor_);
    {
        auto* h = new QHBoxLayout(header);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(10);
        symbol_ = new QLabel(header);
        title_ = new QLabel(header);
        QFont f = title_->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.15);
        title_->setFont(f);
        badge_ = new QLabel(T::onAir, header);
        QFont bf = badge_->font();
        bf.setBold(true);
        bf.setPointSizeF(bf.pointSizeF() * 0.85);
        badge_->setFont(bf);
        badge_->setStyleSheet(QStringLiteral("QLabel { color: black; background: %1; border-radius: 8px; padding: 2px 6px; }")
                                  .arg(Theme::program.name()));
        badge_->hide();
        // Segment 0 is position and segment 1 is crop. The picked handler below and setMode() both
        // rely on this order.
        modes_ = new SegmentedControl({label(CanvasMode::position), label(CanvasMode::crop)}, header);
        modes_->setMinimumWidth(420);
        modes_->setCurrentIndex(0);
        connect(modes_, &SegmentedControl::picked, this, [this](int i) { setMode(i == 0 ? CanvasMode::position : CanvasMode::crop); });
        done_ = new PanelButton(T::done, header);
        done_->setActive(true);
        connect(done_, &QAbstractButton::clicked, this, &LayerEditor::dismiss);
        h->addWidget(symbol_);
        h->addWidget(title_);
        h->addWidget(badge_);
        h->addStretch(1);
        h->addWidget(modes_);
        h->addWidget(done_);
    }
    v->addWidget(header);

    auto* body = new QWidget(editor_);
    auto* bh = new QHBoxLayout(body);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(0);
    auto* column = filled(Theme::background, body);
    {
        auto* cv = new QVBoxLayout(column);
        cv->setContentsMargins(12, 12, 12, 12);
        cv->setSpacing(8);
        // The cast gives null when there is no registry or when it is not a LiveLayerHub, and the
        // canvas is then made without one.
        canvas_ = new RectCanvas(thumbnails_, dynamic_cast<LiveLayerHub*>(c_.services().liveInputs), column);
        cv->addWidget(canvas_, 1);
        positionRow_ = new QWidget(column);
        auto* ph = new QHBoxLayout(positionRow_);
        ph->setContentsMargins(0, 0, 0, 0);
        ph->addWidget(layerCaption(T::positionHint, QColor(150, 150, 150), positionRow_), 1);
        cv->addWidget(positionRow_);
        cropNote_ = layerCaption(T::cropOnlyFor, QColor(255, 149, 0), column);
        cv->addWidget(cropNote_);
        cropRow_ = new QWidget(column);
        auto* ch = new QHBoxLayout(cropRow_);
        ch->setContentsMargins(0, 0, 0, 0);
        keep169_ = new QCheckBox(T::keep169, cropRow_);
        // Matches the initial value of lockAspect_. It comes before the connect because toggled
        // would run setLockAspect() and refresh() while the scroll area does not exist yet.
        keep169_->setChecked(true);
        connect(keep169_, &QCheckBox::toggled, this, &LayerEditor::setLockAspect);
        whole_ = new PanelButton(T::wholeSource, cropRow_);
        // Resets the crop of the current element. The click works on whatever element is current
        // at that moment, and does nothing when the cue or the element is gone.
        connect(whole_, &QAbstractButton::clicked, this, [this] {
            const auto cue = currentCue();
            if (!cue) return;
            const auto id = currentElementID();
            auto b = c_.binding(id_);
            if (!b || !id) return;
            Cue c = b->get();
            auto e = element(c, id);
            if (!e) return;
            e->crop = NormRect::full();
            // replaceElement changes the local copy; the show is written to when it reports that
            // the element was found and replaced.
            if (replaceElement(c, *e)) b->set(c);
        });
        ch->addWidget(keep169_);
        ch->addStretch(1);
        ch->addWidget(whole_);
        ch->addWidget(layerCaption(T::cropHint, QColor(150, 150, 150), cropRow_));
        cv->addWidget(cropRow_);
    }
    bh->addWidget(column, 1);
    auto* divider = filled(Theme::border, body);
    divider->setFixedWidth(1);
    bh->addWidget(divider);
    scroll_ = new QScrollArea(body);
    // The form has a fixed width and the canvas column takes the rest. At the minimum width of
    // 1100 that leaves 1100 - 380 - 1 = 719 for the column, and 695 inside its margins of 12.
    scroll_->setFixedWidth(380);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    bh->addWidget(scroll_);
    v->addWidget(body, 1);
    stack_->addWidget(editor_);

    canvas_->onPick = [this](const QUuid& id) { select(id); };

    // Qt drops this connection when the editor is destroyed. The engine listener below has no such
    // tie and is removed in the destructor.
    connect(&c_, &ShowController::cuesChanged, this, &LayerEditor::refresh);
    // The registry announces new lists when it is an object that can (the application's is).
    if (auto* registry = dynamic_cast<QObject*>(c_.services().liveInputs);
        registry && registry->metaObject()->indexOfSignal("sourcesChanged()") >= 0)
        connect(registry, SIGNAL(sourcesChanged()), this, SLOT(liveSourcesChanged()));
    // Engine changes also come without any edit to the cue, so the whole form is not reloaded for
    // them. A changed key leads to a full refresh; otherwise the badge and the surface picker are
    // the parts brought up to date.
    listener_ = c_.engine().addChangeListener([this] {
        updateBadge();
        // Outputs or screens may have changed what the pickers offer.
        if (auto cue = currentCue(); cue && formKey(*cue) != builtKey_) refresh();
        else if (cue && surface_) surface_->load(*cue);
    });
    // Comes last because it needs the pages, the canvas and the scroll area. builtKey_ is still
    // empty here, so a cue that exists gets its first form built.
    refresh();
}

void LayerEditor::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Show events also arrive when a window is restored. Taking the focus again then would select
    // the text anew, and the next key would replace it.
    if (shown_) return;
    shown_ = true;
    // A text is typed at once (the host placed the editor in its window by now).
    if (properties_ && properties_->textStyle()) {
        properties_->textStyle()->content()->setFocus();
        properties_->textStyle()->content()->selectAll();
    }
}

LayerEditor::~LayerEditor() {
    // The listener captures this, so it must not outlive the editor. -1 means that none was
    // registered.
    if (listener_ >= 0) c_.engine().removeChangeListener(listener_);
}

// Returns a copy as of this moment, or nothing once the cue has left the show. Changes to the copy
// have no effect until they are set through a binding.
std::optional<Cue> LayerEditor::currentCue() const {
    auto b = c_.binding(id_);
    if (!b) return std::nullopt;
    return b->get();
}

// Can differ from selected_, which is just the last choice made: the element is worked out from
// the cue as it is now.
std::optional<QUuid> LayerEditor::currentElementID() const {
    const auto cue = currentCue();
    return cue ? LayerEdit::currentElementID(*cue, selected_) : std::nullopt;
}

bool LayerEditor::showsMissingCue() const { return stack_->currentWidget() == missing_; }

void LayerEditor::setMode(CanvasMode m) {
    // The control is set as well, because the mode can also be changed by code and not by a click
    // on it.
    mode_ = m;
    modes_->setCurrentIndex(m == CanvasMode::position ? 0 : 1);
    refresh();
}

void LayerEditor::setLockAspect(bool on) {
    lockAspect_ = on;
    {
        // Without the blocker a call from code would make the check box emit toggled and run this
        // method a second time.
        const QSignalBlocker b(keep169_);
        keep169_->setChecked(on);
    }
    refresh();
}

void LayerEditor::select(const std::optional<QUuid>& id) {
    // The id is stored without checking it against the cue. It is resolved at each use, so an
    // element deleted later needs no clean-up here.
    selected_ = id;
    refresh();
}

void LayerEditor::liveSourcesChanged() {
    // Source names are not part of the form key, so new values are loaded into the existing form
    // and the field in use keeps its focus.
    if (const auto cue = currentCue()) loadForm(*cue);
}

// The editor neither hides nor deletes itself. It clears the id in the controller and leaves the
// closing to whoever shows the sheet.
void LayerEditor::dismiss() { c_.setLayerEditorCueID(std::nullopt); }

void LayerEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Return in a field commits that field (the field has done so); elsewhere it is "Fine".
        QWidget* f = focusWidget();
        // Line edits and spin boxes handle Return and then let the event travel on to their
        // parents, so it arrives here too. Without this test, confirming a value would close the
        // sheet.
        if (f && (qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractSpinBox*>(f))) {
            e->accept();
            return;
        }
        e->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(e);
}

void LayerEditor::updateBadge() {
    bool onAir = false;
    for (const auto& clip : c_.engine().clipStates())
        if (clip.cue.id == id_) onAir = true;
    badge_->setVisible(onAir);
}

// Describes what decides which sections the form has, not their values. With a cue kind of value
// 3, a current element {U} of kind value 0 and two screens the key is "3{U}02"; without an element
// it is "3-2". Names, frames and volumes stay out, because a new form on each edit would take the
// field away from under the user.
QString LayerEditor::formKey(const Cue& cue) const {
    const auto current = LayerEdit::currentElementID(cue, selected_);
    QString key = QString::number(int(cue.kind)) + (current ? current->toString() : QStringLiteral("-"));
    if (const auto e = element(cue, current)) key += QString::number(int(e->kind));
    key += QString::number(c_.engine().layout().screens.size());
    return key;
}

// Width over height of the element's source, for the crop canvas. Falls back to k169 while no
// still or live size is known, or when the height is 0, which also keeps the division valid.
double LayerEditor::sourceAspect(const Cue& e) const {
    if ((e.kind == CueKind::video || e.kind == CueKind::image) && thumbnails_) {
        // The cast keeps the fraction: 1440 by 1080 gives 1.333, where whole numbers would give 1.
        if (auto img = thumbnails_->image(e); img && img->height() > 0) return double(img->width()) / img->height();
    }
    if (e.kind == CueKind::live && e.liveSourceID && c_.services().liveInputs) {
        if (auto s = c_.services().liveInputs->sourceSize(*e.liveSourceID); s && s->height() > 0)
            return double(s->width()) / s->height();
    }
    return k169;
}

void LayerEditor::refresh() {
    // Loading widgets or writing a cue can lead back here. A nested call is dropped, not queued.
    // The flag must be cleared on each way out, or the editor would stop following the show.
    if (refreshing_) return;
    refreshing_ = true;
    const auto cue = currentCue();
    if (!cue) {
        stack_->setCurrentWidget(missing_);
        refreshing_ = false;
        return;
    }
    stack_->setCurrentWidget(editor_);
    symbol_->setPixmap(Icons::icon(symbol(cue->kind), Qt::white, 18).pixmap(18, 18));
    title_->setText(T::cuePrefix + cue->number + QStringLiteral(" · ") + cue->displayName());
    updateBadge();
    // rebuildForm() ends with loadForm(), so the values are loaded once on either branch.
    if (formKey(*cue) != builtKey_) rebuildForm(*cue);
    else loadForm(*cue);
    updateCanvas(*cue);
    refreshing_ = false;
}

// Sets the canvas completely for one of its two uses. Each branch sets aspect, picture, outlines,
// shade, handles and callback, so nothing remains from the previous mode or element.
void LayerEditor::updateCanvas(const Cue& cue) {
    const auto current = LayerEdit::currentElementID(cue, selected_);
    const auto el = element(cue, current);
    // Crop mode alone is not enough: the current element's kind must allow it. Otherwise the
    // canvas works as in position mode and the note tells why.
    const bool crop = mode_ == CanvasMode::crop && el && cropApplies(el->kind);
    positionRow_->setVisible(!crop);
    cropNote_->setVisible(mode_ == CanvasMode::crop && !crop);
    cropRow_->setVisible(crop);
    if (crop) {
        const double sa = sourceAspect(*el);
        // The source is shown uncropped, so that the handles can also reach the parts now cut
        // away. Stretching it over the full frame does not distort it, because the canvas takes
        // the source's own aspect.
        Cue whole = *el;
        whole.crop = NormRect::full();
        whole.frame = NormRect::full();
        whole.fit = FitMode::stretch;
        canvas_->setAspect(sa);
        canvas_->setPicture(whole);
        canvas_->setOutlines({});
        canvas_->setShade(true);
        // With the lock on, the handles keep a ratio worked out from the source's aspect. With it
        // off, they get none and the rectangle is free.
        canvas_->setHandles(RectCanvas::Handles{el->crop, T::cropLabel, Theme::program,
                                                lockAspect_ ? std::optional(cropAspect(sa)) : std::nullopt});
        // The callback stays in the canvas after this call returns, so it holds the id and not the
        // element. It reads the cue again at each move, which keeps changes made elsewhere in the
        // meantime.
        const QUuid eid = el->id;
        canvas_->onRect = [this, eid](const NormRect& r) {
            auto b = c_.binding(id_);
            if (!b) return;
            Cue c = b->get();
            auto e = element(c, eid);
            if (!e) return;
            e->crop = r;
            if (replaceElement(c, *e)) b->set(c);
        };
        whole_->setEnabled(true);
        return;
    }
    canvas_->setAspect(k169);
    canvas_->setPicture(cue);
    canvas_->setShade(false);
    std::vector<RectCanvas::Outline> outlines;
    // The current element gets handles and the others get plain outlines. With elements A, B and C
    // and B current, A and C are outlined; with none current all three are.
    if (cue.kind == CueKind::composition)
        for (const auto& e : cue.elements)
            if (!current || e.id != *current) outlines.push_back({e.id, e.frame});
    canvas_->setOutlines(std::move(outlines));
    if (el) {
        // Frames have no locked ratio; the aspect lock concerns the crop.
        canvas_->setHandles(RectCanvas::Handles{el->frame, el->displayName(), Theme::preview, std::nullopt});
        const QUuid eid = el->id;
        canvas_->onRect = [this, eid](const NormRect& r) {
            auto b = c_.binding(id_);
            if (!b) return;
            Cue c = b->get();
            auto e = element(c, eid);
            if (!e) return;
            e->frame = r;
            if (replaceElement(c, *e)) b->set(c);
        };
    } else {
        // Handles and callback go together, so that no rectangle can still be written to the
        // element edited before.
        canvas_->setHandles(std::nullopt);
        canvas_->onRect = nullptr;
    }
}

void LayerEditor::rebuildForm(const Cue& cue) {
    // The key is stored with the form it describes. refresh() and the engine listener compare
    // against it to decide whether this form still fits.
    builtKey_ = formKey(cue);
    // The old form may hold the field that is being committed: it goes later.
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    // These pointed into the old form. Sections not built for this cue stay null, and loadForm()
    // and formSections() test for that.
    list_ = nullptr;
    properties_ = nullptr;
    layoutSection_ = nullptr;
    surface_ = nullptr;
    screens_ = nullptr;
    empty_ = nullptr;
    composition_ = nullptr;
    volume_ = nullptr;
    onTop_ = nullptr;
    sections_.clear();

    form_ = new QWidget;
    form_->setAutoFillBackground(true);
    QPalette p = form_->palette();
    p.setColor(QPalette::Window, Theme::panel);
    form_->setPalette(p);
    auto* v = new QVBoxLayout(form_);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(10);

    // Reads and writes the whole cue by id at each call, so it stays usable after the cue is
    // deleted: reading gives a default cue and writing does nothing.
    CueAccess top{[this]() -> Cue {
                      auto b = c_.binding(id_);
                      return b ? b->get() : Cue{};
                  },
                  [this](const Cue& c) {
                      if (auto b = c_.binding(id_)) b->set(c);
                  }};
    const bool isComposition = cue.kind == CueKind::composition;
    const auto current = LayerEdit::currentElementID(cue, selected_);
    const auto el = element(cue, current);

    if (isComposition) {
        ElementListSection::Hooks hooks;
        hooks.select = [this](const QUuid& id) { select(id); };
        hooks.liveSources = [this] {
            return c_.services().liveInputs ? names(c_.services().liveInputs->videoSourceNames()) : std::vector<SourceName>{};
        };
        hooks.cues = [this] { return c_.cues(); };
        hooks.chooseFiles = [this] {
            FilePanelRequest r;
            r.title = T::addFiles;
            r.nameFilters = ShowController::mediaTypes();
            return c_.services().filePanels->openFiles(r);
        };
        hooks.kindOf = [this](const QString& path) { return c_.kind(path); };
        hooks.loadDuration = [this](const QUuid& id, const QString& path) { c_.loadDuration(id, path); };
        list_ = new ElementListSection(top, hooks, form_);
        // sections_ is filled in the same order as the layout, because formSections() reports the
        // titles from it.
        sections_.push_back(list_);
        v->addWidget(list_);
    }
    if (el) {
        const QUuid eid = el->id;
        // Gives the element sections a view of one element as if it were a cue of its own. Reading
        // picks it out of the cue; writing puts it back into a fresh copy, so the other elements
        // keep their latest values.
        CueAccess access{[this, eid]() -> Cue {
                             auto b = c_.binding(id_);
                             if (!b) return blankText();
                             return element(b->get(), eid).value_or(blankText());
                         },
                         [this, eid](const Cue& value) {
                             auto b = c_.binding(id_);
                             // A section may have read the blank text after its element went. That
                             // value has another id and must not be stored as this element.
                             if (!b || value.id != eid) return;
                             Cue c = b->get();
                             if (replaceElement(c, value)) b->set(c);
                         }};
        ElementPropertiesSection::Hooks hooks;
        hooks.videoSources = [this] {
            return c_.services().liveInputs ? names(c_.services().liveInputs->videoSourceNames()) : std::vector<SourceName>{};
        };
        hooks.audioSources = [this] {
            return c_.services().liveInputs ? names(c_.services().liveInputs->audioSourceNames()) : std::vector<SourceName>{};
        };
        hooks.chooseFile = [this](const QUuid& id) { c_.chooseFile(id); };
        properties_ = new ElementPropertiesSection(access, isComposition, hooks, colours_, form_);
        for (FormSection* f : properties_->sections()) sections_.push_back(f);
        v->addWidget(properties_);
        layoutSection_ = new LayoutSection(access, form_);
        // Only direct children count, so a section nested in another one is not listed. They come
        // in the order they were created.
        for (auto* f : layoutSection_->findChildren<FormSection*>(QString(), Qt::FindDirectChildrenOnly)) sections_.push_back(f);
        v->addWidget(layoutSection_);
    } else if (isComposition) {
        empty_ = new QLabel(T::addAnElement, form_);
        empty_->setWordWrap(true);
        v->addWidget(empty_);
    }
    auto* mapping = new FormSection(T::mapping, form_);
    // The picker gets a function and not a list, so it can ask for the outputs as they are at that
    // time.
    surface_ = new SurfacePickerRow(top, [this] { return c_.engine().outputs(); }, mapping);
    mapping->addRow(surface_);
    sections_.push_back(mapping);
    v->addWidget(mapping);
    // Without screens there is nothing to choose and the section is left out. The screen count in
    // the form key brings it in when the first screen is added.
    if (!c_.engine().layout().screens.empty()) {
        auto* screens = new FormSection(T::screens, form_);
        screens_ = new CueScreensPicker(top, [this] { return c_.engine().layout().screens; }, screens);
        screens->addRow(screens_);
        sections_.push_back(screens);
        v->addWidget(screens);
    }
    if (isComposition) {
        composition_ = new FormSection(T::composition, form_);
        volume_ = new DoubleSlider(0, 1, composition_);
        // The handler keeps its own copy of the accessor, as the local one ends with this method.
        // It edits the cue as it is when the slider moves.
        connect(volume_, &DoubleSlider::doubleValueMoved, this, [top](double x) { top.edit([x](Cue& c) { c.volume = x; }); });
        composition_->addRow(T::masterVolume, volume_);
        onTop_ = new QCheckBox(T::overlayOnAir, composition_);
        connect(onTop_, &QCheckBox::toggled, this, [top](bool on) { top.edit([on](Cue& c) { c.layerOnTop = on; }); });
        composition_->addRow(onTop_);
        sections_.push_back(composition_);
        v->addWidget(composition_);
    }
    v->addStretch(1);
    // The scroll area takes ownership of the form, which was made without a parent. The layout has
    // to be in place before this call for the form to be sized properly.
    scroll_->setWidget(form_);
    loadForm(cue);
}

// Puts the cue's values into the sections that exist and leaves the form's structure alone. The
// null tests are needed because the set of sections depends on the cue and its current element.
void LayerEditor::loadForm(const Cue& cue) {
    const auto current = LayerEdit::currentElementID(cue, selected_);
    if (list_) list_->load(cue, current);
    if (const auto el = element(cue, current)) {
        if (properties_) properties_->load(*el);
        if (layoutSection_) layoutSection_->load(*el);
    }
    if (surface_) surface_->load(cue);
    if (screens_) screens_->load(cue);
    if (volume_) volume_->setDoubleValue(cue.volume);
    if (onTop_) {
        // setChecked emits toggled on a change, and the handler would write the value just loaded
        // back into the show.
        const QSignalBlocker b(onTop_);
        onTop_->setChecked(cue.layerOnTop);
    }
}

QStringList LayerEditor::formSections() const {
    QStringList out;
    for (FormSection* f : sections_) out << f->header()->title();
    // The hint is a label and not a section, so it is missing from sections_. It is put where it
    // appears on screen, right after the element list: list, hint, mapping.
    if (empty_) out.insert(list_ ? 1 : 0, empty_->text());
    return out;
}

QStringList LayerEditor::describe() const {
    const auto cue = currentCue();
    if (!cue) return {T::cueGone};
    // The heading is read from the label, so it is the text of the last refresh, while the
    // geometry lines come from the cue just fetched.
    QStringList out{title_->text() + QStringLiteral(" | ") + label(mode_)};
    out << describeGeometry(*cue, currentElementID());
    return out;
}

}  // namespace zevor
