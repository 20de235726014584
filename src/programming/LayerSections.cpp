/*
 * Builds the layer editor's panels as Qt widgets and binds them to a cue through CueAccess. A
 * user's change travels from a widget's signal into an edit of the cue, while load() carries a
 * cue's values back into the widgets, with signals blocked where a setter would otherwise count as
 * a user's edit. The rules themselves, such as rectangle limits, row lists and picker entries,
 * come from LayerEdit. Hooks supply sources, cues and file dialogs, and their callers here test
 * them before use because they may be unset. An edit may lead to load() while a widget's own
 * signal is still being handled, so replaced rows and boxes are removed with deleteLater().
 */
#include "programming/LayerSections.h"

#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "programming/LayerTexts.h"
#include "programming/PayloadSections.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/SymbolButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QFormLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace T = layerTexts;
using namespace LayerEdit;

namespace {


const QColor kSecondary(150, 150, 150);

// A one-line text shortened in the middle when it does not fit; text() stays whole.
class MiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's painting altogether, so only plain text on one line is drawn. Shortening
    // happens at paint time from the current width, so a resized panel shows more or less of the
    // name with no extra call.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()));
    }
};

void setCombo(QComboBox* box, int index) {
    // An index of -1, which findData() returns for an unknown value, leaves the box with nothing
    // selected.
    const QSignalBlocker b(box);
    box->setCurrentIndex(index);
}

}  // namespace

QLabel* layerCaption(const QString& text, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// ---- CommitField --------------------------------------------------------------------------------

CommitField::CommitField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Qt sends editingFinished on Return and again when the focus leaves, so the modified flag
        // decides whether there is anything to commit. It is cleared before the signal goes out:
        // the second one finds nothing to do, and a handler that calls show() is not turned away
        // while the field still has the focus.
        if (isModified()) {
            setModified(false);
            emit committed(text());
        }
    });
}

void CommitField::show(const QString& text) {
    // Text being typed is kept when a load arrives in the middle of it. Once committed, the flag
    // is clear and the stored value may replace the text even with the focus in place.
    if (hasFocus() && isModified()) return;
    // Setting equal text again would still move the cursor and drop the undo history.
    if (this->text() != text) setText(text);
    setModified(false);
}

// ---- the element list --------------------------------------------------------------------------

ElementListSection::ElementListSection(CueAccess cue, Hooks hooks, QWidget* parent)
    : FormSection(T::elementsHeader, parent), cue_(std::move(cue)), hooks_(std::move(hooks)) {
    auto* box = new QWidget(this);
    list_ = new QVBoxLayout(box);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    addRow(box);
    add_ = new QToolButton(this);
    add_->setText(T::addElement);
    add_->setIcon(Icons::icon(QStringLiteral("plus"), Qt::white, 14));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(add_);
    add_->setMenu(menu);
    // The menu is refilled each time it opens, so it lists the live sources and cues of that
    // moment.
    connect(menu, &QMenu::aboutToShow, this, &ElementListSection::fillMenu);
    fillMenu();
    addRow(add_);
    setFooter(T::elementsFooter);
}

void ElementListSection::fillMenu() {
    QMenu* menu = add_->menu();
    menu->clear();
    menu->addAction(T::addFiles, this, [this] { addFiles(); });
    QMenu* live = menu->addMenu(T::addLive);
    if (hooks_.liveSources)
        for (const auto& s : hooks_.liveSources()) {
            // The actions run long after the loop, when the list returned by the hook is gone, so
            // id and name are copied into the lambda.
            const QString id = s.id, name = s.name;
            live->addAction(name, this, [this, id, name] { add(liveElement(id, name)); });
        }
    menu->addAction(T::addText, this, [this] { add(textElement()); });
    QMenu* gen = menu->addMenu(T::addGenerator);
    for (GeneratorStyle s : {GeneratorStyle::solid, GeneratorStyle::gradient, GeneratorStyle::bars, GeneratorStyle::grid,
                             GeneratorStyle::checker})
        gen->addAction(styleLabel(s), this, [this, s] { add(generatorElement(s)); });
    QMenu* copy = menu->addMenu(T::copyFromCue);
    if (hooks_.cues) {
        const auto cues = hooks_.cues();
        for (const auto& choice : copyChoices(cues)) {
            const QUuid id = choice.id;
            copy->addAction(choice.label, this, [this, id] {
                if (!hooks_.cues) return;
                // The cue is looked up again when the entry is clicked: the copy has its latest
                // content, and a cue deleted in the meantime adds nothing.
                for (const auto& c : hooks_.cues())
                    if (c.id == id) return add(copiedElement(c));
            });
        }
    }
}

void ElementListSection::add(Cue element) {
    // Reads the cue afresh on each call, so several files added in a row build on one another and
    // addElement() sees the growing count. Files with a whole frame added to an empty composition
    // land on the full canvas, then top right, then bottom left.
    Cue c = cue_.get();
    const QUuid id = addElement(c, std::move(element));
    cue_.set(c);
    // Selecting comes after storing, because the id means nothing to a cue that does not hold the
    // element yet.
    if (hooks_.select) hooks_.select(id);
}

void ElementListSection::addFiles() {
    if (!hooks_.chooseFiles) return;
    const QStringList paths = hooks_.chooseFiles();
    std::vector<std::pair<QUuid, QString>> added;
    for (const QString& path : paths) {
        const auto kind = hooks_.kindOf ? hooks_.kindOf(path) : std::nullopt;
        // A file whose kind is not recognised is skipped, and the others are still added.
        if (!kind) continue;
        Cue e = fileElement(*kind, path);
        // The id and path are noted before the element is moved into the composition; the duration
        // hook needs both later.
        added.emplace_back(e.id, path);
        add(std::move(e));
    }
    // The durations are read once every file is in.
    if (hooks_.loadDuration)
        for (const auto& [id, path] : added) {
            auto load = hooks_.loadDuration;
            // The zero timer waits until control is back in the event loop. The values are
            // captured by copy because the list of added files is gone by then, and with this
            // section as context Qt drops the call if the section is destroyed first.
            QTimer::singleShot(0, this, [load, id = id, path = path] { load(id, path); });
        }
}

// The key joins everything a row displays: the current id, then each element's id, name, kind and
// missing mark, in order. While it is unchanged the rows stay, so dragging a frame does not
// rebuild the list. Anything new shown in a row must also go into the key, or the row will not
// refresh.
void ElementListSection::load(const Cue& composition, const std::optional<QUuid>& current) {
    QString key = current ? current->toString() : QString();
    for (const auto& e : composition.elements)
        key += e.id.toString() + e.displayName() + QString::number(int(e.kind)) + (e.isMissingMedia() ? "!" : "");
    if (key == shownKey_) return;
    shownKey_ = key;
    // A click on a row's own button can lead here through cue_.edit(), so the old row must outlive
    // the handler that is still running in it.
    for (QWidget* w : rowWidgets_) w->deleteLater();
    rowWidgets_.clear();
    const int n = int(composition.elements.size());
    for (int i = 0; i < n; ++i) {
        const Cue& e = composition.elements[size_t(i)];
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("elementRow"));
        // The filter finds the element through this property, whichever child of the row was
        // pressed.
        row->setProperty("elementId", QVariant::fromValue(e.id));
        row->setAutoFillBackground(true);
        QPalette p = row->palette();
        QColor hi = Theme::preview;
        hi.setAlphaF(0.3);
        // The palette colour is painted only because autoFillBackground is on; rows that are not
        // current get a transparent one.
        p.setColor(QPalette::Window, current && *current == e.id ? hi : QColor(Qt::transparent));
        row->setPalette(p);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 4, 2);
        auto* sym = new QLabel(row);
        sym->setPixmap(Icons::icon(symbol(e.kind), Qt::white, 14).pixmap(14, 14));
        sym->setFixedWidth(18);
        h->addWidget(sym);
        auto* name = new QLabel(e.displayName(), row);
        name->setObjectName(QStringLiteral("name"));
        h->addWidget(name);
        if (e.isMissingMedia()) {
            auto* warn = new QLabel(row);
            warn->setPixmap(Icons::icon(QStringLiteral("exclamationmark.triangle.fill"), Theme::danger, 14).pixmap(14, 14));
            h->addWidget(warn);
        }
        h->addStretch(1);
        auto button = [&](const QString& symbolName, const QString& objectName, const QString& tip) {
            auto* b = new SymbolButton(symbolName, QString(), row);
            b->setObjectName(objectName);
            b->setToolTip(tip);
            h->addWidget(b);
            return b;
        };
        // The first row is the rearmost element, as the last element counts as frontmost in
        // currentElementID(). Moving up the list therefore means moving back.
        auto* up = button(QStringLiteral("chevron.up"), QStringLiteral("up"), T::moveBack);
        auto* down = button(QStringLiteral("chevron.down"), QStringLiteral("down"), T::moveFront);
        auto* remove = button(QStringLiteral("trash"), QStringLiteral("remove"), QString());
        remove->setAccessibleName(T::remove);
        up->setEnabled(i > 0);
        down->setEnabled(i < n - 1);
        // The lambda keeps the position, not the element. It stays right because a change in order
        // or number changes the key in load(), which builds new rows with new positions. The edit
        // functions also refuse a position outside the list.
        connect(up, &QAbstractButton::clicked, this, [this, i] { cue_.edit([i](Cue& c) { moveElement(c, i, -1); }); });
        connect(down, &QAbstractButton::clicked, this, [this, i] { cue_.edit([i](Cue& c) { moveElement(c, i, 1); }); });
        connect(remove, &QAbstractButton::clicked, this, [this, i] { cue_.edit([i](Cue& c) { removeElement(c, i); }); });
        row->installEventFilter(this);
        // The labels are watched as well as the row, so a press on the icon or the name selects
        // too. The buttons are not watched and handle their own clicks.
        for (QLabel* l : row->findChildren<QLabel*>()) l->installEventFilter(this);
        list_->addWidget(row);
        rowWidgets_.push_back(row);
    }
}

bool ElementListSection::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // Climbs from the pressed label to the row that holds it; w ends as null when there is no
        // such parent.
        QWidget* w = qobject_cast<QWidget*>(o);
        while (w && w->objectName() != QStringLiteral("elementRow")) w = w->parentWidget();
        if (w && hooks_.select) {
            const QUuid id = w->property("elementId").value<QUuid>();
            // The click may rebuild the rows: select after the event.
            QTimer::singleShot(0, this, [this, id] {
                if (hooks_.select) hooks_.select(id);
            });
            // The press is consumed here, so neither the label nor the row handles it further.
            return true;
        }
    }
    return FormSection::eventFilter(o, e);
}

// ---- the element properties ---------------------------------------------------------------------

ElementPropertiesSection::ElementPropertiesSection(CueAccess element, bool isElement, Hooks hooks, ColorChooser* chooser,
                                                   QWidget* parent)
    : QWidget(parent), element_(std::move(element)), hooks_(std::move(hooks)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    form_ = new FormSection(isElement ? T::element : T::layer, this);
    v->addWidget(form_);
    const Cue e = element_.get();
    // The kind is read once and decides which widgets exist. load() tests each pointer and skips
    // rows that were not built, so an element of another kind needs a new section.
    rows_ = rows(e.kind);
    for (Row r : rows_) {
        switch (r) {
        case Row::name:
            name_ = new CommitField(form_);
            // The inner lambda holds t by reference, so it relies on edit() calling it before
            // returning. The other edits here that capture with & depend on the same thing.
            connect(name_, &CommitField::committed, this, [this](const QString& t) { element_.edit([&](Cue& c) { c.name = t; }); });
            form_->addRow(T::name, name_);
            break;
        case Row::file: {
            auto* row = new QWidget(form_);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            file_ = new MiddleElidedLabel(row);
            file_->setTextFormat(Qt::PlainText);
            file_->setMinimumWidth(40);
            // With an ignored width policy a long file name cannot widen the panel; the label
            // takes the space left and shortens its text.
            file_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* choose = new PanelButton(T::choose, row);
            connect(choose, &QAbstractButton::clicked, this, [this] {
                // The id is asked for at the click, not remembered from construction.
                if (hooks_.chooseFile) hooks_.chooseFile(element_.get().id);
            });
            h->addWidget(file_, 1);
            h->addWidget(choose);
            form_->addRow(T::file, row);
            break;
        }
        case Row::live: {
            auto* row = new QWidget(form_);
            auto* g = new QFormLayout(row);
            g->setContentsMargins(0, 0, 0, 0);
            video_ = new QComboBox(row);
            audio_ = new QComboBox(row);
            audio_->setToolTip(T::audioTip);
            g->addRow(T::videoSource, video_);
            g->addRow(T::audioSource, audio_);
            connect(video_, &QComboBox::activated, this, [this](int i) {
                const QVariant d = video_->itemData(i);
                // The entry for nothing carries null item data, which is stored as no source at
                // all, not as an empty id.
                element_.edit([&](Cue& c) { c.liveSourceID = d.isNull() ? std::nullopt : std::optional(d.toString()); });
            });
            connect(audio_, &QComboBox::activated, this, [this](int i) {
                const QVariant d = audio_->itemData(i);
                element_.edit([&](Cue& c) { c.liveAudioSourceID = d.isNull() ? std::nullopt : std::optional(d.toString()); });
            });
            form_->addRow(row);
            break;
        }
        case Row::fit:
            fit_ = new QComboBox(form_);
            // The mode itself is the item's data, so load() finds the entry by value and the order
            // on screen can change freely.
            for (FitMode m : {FitMode::fit, FitMode::fill, FitMode::stretch}) fit_->addItem(fitLabel(m), int(m));
            connect(fit_, &QComboBox::activated, this, [this](int i) {
                const auto m = FitMode(fit_->itemData(i).toInt());
                element_.edit([m](Cue& c) { c.fit = m; });
            });
            form_->addRow(T::fit, fit_);
            break;
        case Row::speed: {
            auto* row = new QWidget(form_);
            row->setToolTip(T::speedTip);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            // Steps of 0.05 from 0.25 to 2.
            speed_ = new QSlider(Qt::Horizontal, row);
            speed_->setRange(5, 40);
            speedValue_ = new QLabel(row);
            speedValue_->setFixedWidth(44);
            speedValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The number beside the slider is also a control: eventFilter() handles a double click
            // on it.
            speedValue_->installEventFilter(this);
            h->addWidget(speed_, 1);
            h->addWidget(speedValue_);
            // valueChanged covers dragging, keys and clicks on the groove, but also setValue()
            // from code, which is why load() has to block it.
            connect(speed_, &QSlider::valueChanged, this, [this](int v) {
                const double s = v * 0.05;
                element_.edit([s](Cue& c) { c.speed = s; });
            });
            form_->addRow(T::speed, row);
            break;
        }
        case Row::endAction:
            end_ = new QComboBox(form_);
            for (EndAction a : {EndAction::holdLastFrame, EndAction::clear, EndAction::loop, EndAction::pingPong})
                end_->addItem(endActionLabel(a), int(a));
            connect(end_, &QComboBox::activated, this, [this](int i) {
                const auto a = EndAction(end_->itemData(i).toInt());
                element_.edit([a](Cue& c) { c.endAction = a; });
            });
            form_->addRow(T::endOfMedia, end_);
            break;
        case Row::inPoint:
            in_ = new SecondsField(form_);
            connect(in_, &SecondsField::committed, this, [this](double s) { element_.edit([s](Cue& c) { c.inPoint = s; }); });
            form_->addRow(T::inPoint, in_);
            break;
        case Row::outPoint:
            out_ = new SecondsField(form_);
            connect(out_, &SecondsField::committed, this, [this](double s) { element_.edit([s](Cue& c) { c.outPoint = s; }); });
            form_->addRow(T::outPoint, out_);
            break;
        case Row::volume: {
            auto* row = new QWidget(form_);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            volume_ = new DoubleSlider(0, 1, row);
            mute_ = new PanelButton(T::mute, row);
            mute_->setCheckable(true);
            h->addWidget(volume_, 1);
            h->addWidget(mute_);
            connect(volume_, &DoubleSlider::doubleValueMoved, this, [this](double v) { element_.edit([v](Cue& c) { c.volume = v; }); });
            // toggled is also sent by setChecked(), so load() blocks it and sets the active look
            // itself.
            connect(mute_, &QAbstractButton::toggled, this, [this](bool on) {
                mute_->setActive(on);
                element_.edit([on](Cue& c) { c.muted = on; });
            });
            form_->addRow(T::volume, row);
            break;
        }
        }
    }
    // The payload editors are the inspector's; this section only binds them to the element.
    if (e.kind == CueKind::generator) {
        payload_ = new FormSection(T::generator, this);
        generator_ = new GeneratorSection(chooser, payload_);
        // The edited value replaces the whole generator. An element without one shows the defaults
        // from generatorOf() and gets a stored generator with the first edit.
        connect(generator_, &GeneratorSection::edited, this,
                [this](const GeneratorSpec& g) { element_.edit([&](Cue& c) { c.generator = g; }); });
        payload_->addRow(generator_);
        v->addWidget(payload_);
    } else if (e.kind == CueKind::text) {
        payload_ = new FormSection(T::textContent, this);
        textStyle_ = new TextStyleSection(chooser, payload_);
        connect(textStyle_, &TextStyleSection::edited, this,
                [this](const TextStyle& t) { element_.edit([&](Cue& c) { c.text = t; }); });
        payload_->addRow(textStyle_);
        v->addWidget(payload_);
    }
    // Comes last because load() fills only the widgets that exist by now.
    load(e);
}

// The payload form is present only for generator and text elements, and follows the main form in
// the same order as the layout.
std::vector<FormSection*> ElementPropertiesSection::sections() const {
    std::vector<FormSection*> out{form_};
    if (payload_) out.push_back(payload_);
    return out;
}

QStringList ElementPropertiesSection::rowTitles() const {
    QStringList out;
    for (Row r : rows_) {
        switch (r) {
        case Row::name: out << T::name; break;
        case Row::file: out << T::file; break;
        // The live row has no title of its own: its two pickers carry their labels inside the row,
        // so an empty string holds its place.
        case Row::live: out << QString(); break;
        case Row::fit: out << T::fit; break;
        case Row::speed: out << T::speed; break;
        case Row::endAction: out << T::endOfMedia; break;
        case Row::inPoint: out << T::inPoint; break;
        case Row::outPoint: out << T::outPoint; break;
        case Row::volume: out << T::volume; break;
        }
    }
    return out;
}

// Both boxes are emptied and refilled on each load, as sources may come and go. With sources A and
// B and a stored C, the entries are nothing, A, B and the warning, and index 3 is selected; with
// nothing stored the empty ids match and index 0 is.
void ElementPropertiesSection::loadPickers(const Cue& e) {
    const auto fill = [](QComboBox* box, const std::vector<Choice>& choices, const std::optional<QString>& stored) {
        const QSignalBlocker b(box);
        box->clear();
        int selected = 0;
        for (size_t i = 0; i < choices.size(); ++i) {
            box->addItem(choices[i].label, choices[i].id ? QVariant(*choices[i].id) : QVariant());
            if (choices[i].id == stored) selected = int(i);
        }
        box->setCurrentIndex(selected);
    };
    fill(video_, videoChoices(hooks_.videoSources ? hooks_.videoSources() : std::vector<SourceName>{}, e.liveSourceID),
         e.liveSourceID);
    fill(audio_, audioChoices(hooks_.audioSources ? hooks_.audioSources() : std::vector<SourceName>{}, e.liveAudioSourceID),
         e.liveAudioSourceID);
}

void ElementPropertiesSection::load(const Cue& e) {
    if (name_) {
        // An empty name field shows the cue's display name as a hint, without storing it as a
        // name.
        name_->setPlaceholderText(e.displayName());
        name_->show(e.name);
    }
    if (file_) {
        file_->setText(fileText(e));
        QPalette p = file_->palette();
        p.setColor(QPalette::WindowText, e.isMissingMedia() ? Theme::danger : QColor(Qt::white));
        file_->setPalette(p);
    }
    if (video_) loadPickers(e);
    if (fit_) setCombo(fit_, fit_->findData(int(e.fit)));
    if (speed_) {
        // Without the blocker, showing a speed would change it: 1.03 lies between two steps, the
        // slider takes step 21, and valueChanged would store 1.05.
        const QSignalBlocker b(speed_);
        speed_->setValue(int(std::lround(std::clamp(e.speed, 0.25, 2.0) / 0.05)));
        // The text comes from the stored speed, not from the slider, so 3 reads 300% while the
        // slider rests at its end of 2.
        speedValue_->setText(speedText(e.speed));
        QPalette p = speedValue_->palette();
        p.setColor(QPalette::WindowText, speedChanged(e.speed) ? QColor(255, 149, 0) : QColor(Qt::white));
        speedValue_->setPalette(p);
    }
    if (end_) setCombo(end_, end_->findData(int(e.endAction)));
    // A seconds field with the focus is left alone, so a load does not overwrite what is being
    // typed.
    if (in_ && !in_->hasFocus()) in_->setValue(e.inPoint);
    if (out_ && !out_->hasFocus()) out_->setValue(e.outPoint);
    if (volume_) volume_->setDoubleValue(e.volume);
    if (mute_) {
        const QSignalBlocker b(mute_);
        mute_->setChecked(e.muted);
        // The blocked toggled signal would have set this look, so it is set by hand.
        mute_->setActive(e.muted);
    }
    if (generator_) generator_->setSpec(generatorOf(e));
    if (textStyle_) textStyle_->setStyle(textOf(e));
}

bool ElementPropertiesSection::eventFilter(QObject* o, QEvent* e) {
    if (o == speedValue_ && e->type() == QEvent::MouseButtonDblClick) {
        // A double click on the number returns to normal speed, which the slider can also reach at
        // step 20.
        element_.edit([](Cue& c) { c.speed = 1; });
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// ---- the layout section -------------------------------------------------------------------------

LayoutSection::LayoutSection(CueAccess element, QWidget* parent) : QWidget(parent), element_(std::move(element)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* frame = new FormSection(T::frameHeader, this);
    quick_ = new QToolButton(frame);
    quick_->setText(T::quickPositions);
    quick_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(quick_);
    for (const auto& q : LayerEdit::quickPositions()) {
        const NormRect r = q.rect;
        // A quick position writes all four numbers of the frame at once and leaves the crop as it
        // is.
        menu->addAction(q.label, this, [this, r] { element_.edit([r](Cue& c) { c.frame = r; }); });
    }
    quick_->setMenu(menu);
    frame->addRow(quick_);
    frame->addRow(percentRow(false, RectField::x, T::x, RectField::y, T::y));
    frame->addRow(percentRow(false, RectField::width, T::width, RectField::height, T::height));
    v->addWidget(frame);
    // Decided once, from the kind at construction. For the other kinds the crop fields and the
    // button are not built, and load() passes over them.
    if (cropApplies(element_.get().kind)) {
        cropForm_ = new FormSection(T::cropHeader, this);
        cropForm_->addRow(percentRow(true, RectField::x, T::x, RectField::y, T::y));
        cropForm_->addRow(percentRow(true, RectField::width, T::width, RectField::height, T::height));
        whole_ = new PanelButton(T::wholeSource, cropForm_);
        connect(whole_, &QAbstractButton::clicked, this, [this] { element_.edit([](Cue& c) { c.crop = NormRect::full(); }); });
        cropForm_->addRow(whole_);
        v->addWidget(cropForm_);
    }
    load(element_.get());
}

// Makes one row of two fields, for either rectangle. Each field is stored under the number of its
// RectField, and load() turns that number back into a RectField, so both depend on the enumeration
// starting at 0 with its present four entries.
QWidget* LayoutSection::percentRow(bool crop, RectField a, const QString& ta, RectField b, const QString& tb) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (auto [f, title] : {std::pair{a, ta}, std::pair{b, tb}}) {
        h->addWidget(new QLabel(title, row));
        auto* field = new CommitField(row);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (crop ? crop_ : frame_)[int(f)] = field;
        connect(field, &CommitField::committed, this, [this, crop, f = f, field](const QString& text) {
            const auto v = parsePercent(text);
            // Text that is not a number changes nothing in the cue; the load puts the stored value
            // back in place of it.
            if (!v) {
                load(element_.get());
                return;
            }
            element_.edit([&](Cue& c) {
                NormRect& r = crop ? c.crop : c.frame;
                // One typed number can change others, as withPercent() keeps the rectangle inside.
                // Typing 80 for x at a width of 50 stores 50, and the load below shows what was
                // really stored.
                r = withPercent(r, f, *v);
            });
            // An equal value leaves the cue as it was: show the stored value again.
            field->setModified(false);
            load(element_.get());
        });
        h->addWidget(field, 1);
    }
    return row;
}

void LayoutSection::load(const Cue& e) {
    for (int i = 0; i < 4; ++i) {
        // Display rounds to one decimal, but the stored number keeps its precision: a field writes
        // back only after the user has modified it, so 0.33333 showing as 33.3 is not cut to
        // 0.333.
        frame_[i]->show(percentText(percent(e.frame, RectField(i))));
        if (crop_[i]) crop_[i]->show(percentText(percent(e.crop, RectField(i))));
    }
    // The button has nothing to do when the crop already covers the source.
    if (whole_) whole_->setEnabled(!isWhole(e.crop));
}

// ---- the surface and screens pickers ------------------------------------------------------------

SurfacePickerRow::SurfacePickerRow(CueAccess cue, std::function<std::vector<OutputConfig>()> outputs, QWidget* parent)
    : QWidget(parent), cue_(std::move(cue)), outputs_(std::move(outputs)) {
    auto* f = new QFormLayout(this);
    f->setContentsMargins(0, 0, 0, 0);
    box_ = new QComboBox(this);
    f->addRow(T::surface, box_);
    connect(box_, &QComboBox::activated, this, [this](int i) {
        // The box and choices_ are filled together in load(), so a row number in one is valid in
        // the other; the test covers -1 and anything beyond the list.
        if (i < 0 || size_t(i) >= choices_.size()) return;
        // The id is copied out first, because the edit may bring on a load() that replaces
        // choices_.
        const auto id = choices_[size_t(i)].id;
        cue_.edit([&](Cue& c) { c.surfaceID = id; });
    });
    load(cue_.get());
}

void SurfacePickerRow::load(const Cue& cue) {
    // A surface that no longer exists still gets an entry, which is selected below. Showing the
    // picker therefore leaves the stored id alone until the user chooses something else.
    choices_ = surfaceChoices(outputs_ ? outputs_() : std::vector<OutputConfig>{}, cue.surfaceID);
    const QSignalBlocker b(box_);
    box_->clear();
    int selected = 0;
    for (size_t i = 0; i < choices_.size(); ++i) {
        box_->addItem(choices_[i].label);
        if (choices_[i].id == cue.surfaceID) selected = int(i);
    }
    box_->setCurrentIndex(selected);
}

CueScreensPicker::CueScreensPicker(CueAccess cue, std::function<std::vector<StageScreen>()> screens, QWidget* parent)
    : QWidget(parent), cue_(std::move(cue)), screens_(std::move(screens)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    main_ = new QCheckBox(T::controlScreen, this);
    main_->setToolTip(T::controlScreenTip);
    connect(main_, &QCheckBox::clicked, this, [this](bool on) {
        // An empty list of screens stands for the control screen, so ticking this box clears the
        // list. Unticking it by hand edits nothing, and the load that follows ticks it again as
        // long as the list is empty. The way out of this state is to tick one of the screens.
        if (on) cue_.edit([](Cue& c) { c.screenIDs.clear(); });
        load(cue_.get());
    });
    v->addWidget(main_);
    auto* list = new QWidget(this);
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(list);
    caption_ = layerCaption(T::fixedScreens, kSecondary, this);
    v->addWidget(caption_);
    load(cue_.get());
}

void CueScreensPicker::load(const Cue& cue) {
    const auto screens = screens_ ? screens_() : std::vector<StageScreen>{};
    std::vector<QUuid> ids;
    for (const auto& s : screens) ids.push_back(s.id);
    // The boxes are rebuilt only when the ids or their order differ from the last build. Otherwise
    // only the ticks are updated, and a box that is being clicked stays in place.
    if (ids != builtFor_) {
        builtFor_ = ids;
        for (auto& [id, box] : toggles_) box->deleteLater();
        toggles_.clear();
        for (const auto& s : screens) {
            auto* box = new QCheckBox(s.name, this);
            QPixmap dot(8, 8);
            dot.fill(Qt::transparent);
            {
                // The block ends the painter before the pixmap is handed to the icon; a pixmap
                // should not be copied while it is still being painted on.
                QPainter p(&dot);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(s.color());
                p.drawEllipse(0, 0, 8, 8);
            }
            box->setIcon(QIcon(dot));
            const QUuid id = s.id;
            // clicked comes only from the user, not from setChecked(), so updating the ticks does
            // not edit the cue.
            connect(box, &QCheckBox::clicked, this, [this, id](bool on) {
                cue_.edit([&](Cue& c) { c.screenIDs = screensToggled(c.screenIDs, id, on); });
            });
            list_->addWidget(box);
            toggles_.emplace_back(id, box);
        }
    }
    const QSignalBlocker b(main_);
    // Follows the stored list, not the boxes. If the cue names only a screen that is not in the
    // layout, this box is unticked and so are all the others.
    main_->setChecked(cue.screenIDs.empty());
    for (auto& [id, box] : toggles_) {
        const QSignalBlocker bb(box);
        box->setChecked(std::find(cue.screenIDs.begin(), cue.screenIDs.end(), id) != cue.screenIDs.end());
    }
    // The note about fixed screens appears only when the cue names at least one.
    caption_->setVisible(!cue.screenIDs.empty());
}

}  // namespace zevor
