/*
 * Builds the side-panel controls for the output being edited and keeps them in step with the
 * editor state. The constructor creates the widgets once and connects them to small action
 * methods, which write through the ShowController or, for the overlap, to the state itself. The
 * state's changed signal then runs refresh(), which reads the values back and puts them into the
 * widgets. Since that path loops, refresh() blocks the signals of the sliders it sets, so that
 * showing a value is not taken for an edit. view() reports the same content as plain data.
 */
#include "mapping/views/ProjectorSection.h"

#include "control/ShowController.h"
#include "mapping/MappingEditorState.h"
#include "mapping/views/LEDWallSection.h"
#include "mapping/views/SideSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

using namespace projector;

namespace {

// The fixed-pitch font, fixed width and right alignment keep the digits in place, so a slider
// beside the text does not shift or resize while its value changes.
QLabel* valueText(int width) {
    auto* l = new QLabel;
    l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Writes only a text that differs, because QLineEdit::setText moves the cursor to the end and
// clears the modified flag even when the text is the same.
void setText(QLineEdit* field, const QString& text) {
    if (field->hasFocus() && field->isModified()) return;  // the operator is typing
    if (field->text() != text) field->setText(text);
}

}  // namespace

ProjectorSection::ProjectorSection(MappingEditorState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // ---- "Uscita"
    auto* output = new SideSection(QStringLiteral("Uscita"), {}, this);
    name_ = new QLineEdit;
    // textEdited fires for typing but not for setText, so a name put in by refresh() is not
    // written back.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { typeName(t); });
    output->addRow(QStringLiteral("Nome"), name_);
    display_ = new QComboBox;
    // The picker's width follows the minimum length set below and not its longest entry, so a long
    // display name cannot widen the panel.
    display_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    display_->setMinimumContentsLength(12);
    connect(display_, &QComboBox::activated, this, [this](int i) { chooseDisplay(i); });
    output->addRow(QStringLiteral("Display"), display_);
    windowed_ = new QCheckBox(QStringLiteral("In finestra (prove)"));
    // clicked, unlike toggled, is not emitted by setChecked, so refresh() can set this box and the
    // other check boxes without blocking their signals.
    connect(windowed_, &QCheckBox::clicked, this, [this](bool on) { setWindowed(on); });
    output->addWidget(windowed_);
    flipH_ = new QCheckBox(QStringLiteral("Orizzontale"));
    flipV_ = new QCheckBox(QStringLiteral("Verticale"));
    connect(flipH_, &QCheckBox::clicked, this, [this](bool on) { setFlip(true, on); });
    connect(flipV_, &QCheckBox::clicked, this, [this](bool on) { setFlip(false, on); });
    output->addRow(QStringLiteral("Capovolgi"), sideBySide({flipH_, flipV_}, 8),
                   QStringLiteral("Orizzontale: retroproiezione. Verticale: proiettore appeso a testa in giù"));
    warning_ = captionLabel({}, warningOrange());
    output->addWidget(warning_);
    portionValue_ = new QLabel;
    portionRow_ = output->addRow(QStringLiteral("Parte della tela"), portionValue_,
                                 QStringLiteral("Impostata da «Configura il palco». Si cambia con «Avanzate»."));
    column->addWidget(output);

    // ---- "Edge blending"
    auto* blend = new SideSection(
        QStringLiteral("Edge blending"),
        QStringLiteral("Scurisce gradualmente i bordi che si sovrappongono a un altro proiettore, così la zona comune "
                       "non appare più luminosa. Larghezze in % di questa uscita. Regola il gamma finché la giunzione "
                       "sparisce sulla griglia di prova."),
        this);
    blendOn_ = new QCheckBox(QStringLiteral("Attiva sfumatura"));
    connect(blendOn_, &QCheckBox::clicked, this, [this](bool on) { setBlendOn(on); });
    blend->addWidget(blendOn_);
    // One entry per slider: its field, its label, its top tick (each range starts at 0) and the
    // width of its value text in pixels.
    const struct {
        BlendField field;
        const char* label;
        int ticks;
        int width;
    } rows[] = {
        {BlendField::left, "Sinistra", kBlendTicks, 44}, {BlendField::right, "Destra", kBlendTicks, 44},
        {BlendField::top, "Alto", kBlendTicks, 44},       {BlendField::bottom, "Basso", kBlendTicks, 44},
        {BlendField::gamma, "Gamma", kGammaTicks, 36},    {BlendField::curve, "Curva", kCurveTicks, 36},
    };
    for (const auto& r : rows) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, r.ticks);
        auto* text = valueText(r.width);
        auto* label = new QLabel(QString::fromUtf8(r.label));
        label->setMinimumWidth(56);
        auto* row = sideBySide({label, slider, text}, 6);
        // Copied so that the lambda captures a value; r refers to a local table that is gone once
        // the constructor returns.
        const BlendField f = r.field;
        // valueChanged covers dragging, keys and wheel, but setValue emits it too, which is why
        // refresh() needs a blocker around each slider.
        connect(slider, &QSlider::valueChanged, this, [this, f](int v) { moveBlendSlider(f, v); });
        blend->addWidget(row);
        // refresh() and blendSlider() look rows up by field, so the order here sets only the order
        // on screen.
        blendRows_.push_back({f, row, slider, text});
    }
    column->addWidget(blend);

    // ---- LED wall of the edited output
    ledHost_ = new QVBoxLayout;
    // A layout of its own holds the LED section's place in the column, between the blending and
    // the portion, when rebuildLED() swaps the widget.
    ledHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(ledHost_);

    // ---- "Porzione della tela (%)"
    portionSection_ = new SideSection(
        QStringLiteral("Porzione della tela (%)"),
        QStringLiteral("Con la tela intera tutte le uscite mostrano la stessa immagine. Con porzioni diverse più "
                       "proiettori formano un'unica immagine larga."),
        this);
    portions_ = new QToolButton;
    portions_->setText(QStringLiteral("Porzioni rapide"));
    portions_->setPopupMode(QToolButton::InstantPopup);
    portions_->setMenu(new QMenu(portions_));
    // Filled as it opens: an entry is never deleted while it is being chosen.
    connect(portions_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = portions_->menu();
        menu->clear();
        const auto entries = portionEntries(state_.show().engine().layout());
        for (size_t i = 0; i < entries.size(); ++i) {
            // The quick portions come first and the entries after them are set apart by a
            // separator. With 5 quick portions it goes in before entry 5, and is left out if there
            // are no further entries. The index passed on counts entries, not menu rows, so the
            // separator does not shift it.
            if (i == quickPortions().size()) menu->addSeparator();
            const int index = int(i);
            menu->addAction(entries[i].title, this, [this, index] { choosePortion(index); });
        }
    });
    portionSection_->addWidget(portions_);
    const struct {
        RegionField field;
        const char* label;
    } fields[] = {{RegionField::x, "X"}, {RegionField::y, "Y"}, {RegionField::width, "Larghezza"},
                  {RegionField::height, "Altezza"}};
    std::vector<QWidget*> pairs;
    for (const auto& f : fields) {
        auto* edit = new QLineEdit;
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(64);
        const RegionField field = f.field;
        // Runs on Return and when focus leaves. An untouched field is not written, so tabbing
        // through cannot replace the stored value with its displayed text. The flag must be
        // cleared before refresh(), or setText() would still skip a field that has focus after
        // Return; with it cleared, text that is not a number gives way to the stored value.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
            if (edit->isModified()) typeRegion(field, edit->text());
            edit->setModified(false);
            refresh();
        });
        // refresh() fills these fields by position, so the order X, Y, width, height must match
        // its own table.
        regionFields_.push_back(edit);
        pairs.push_back(sideBySide({new QLabel(QString::fromUtf8(f.label)), edit}, 4));
    }
    portionSection_->addWidget(sideBySide({pairs[0], pairs[1]}, 12));
    portionSection_->addWidget(sideBySide({pairs[2], pairs[3]}, 12));
    column->addWidget(portionSection_);

    // ---- "Più proiettori"
    tilingSection_ = new SideSection(
        QStringLiteral("Più proiettori"),
        QStringLiteral("Divide la tela tra le uscite, da sinistra a destra nell'ordine dell'elenco, con la "
                       "sovrapposizione scelta, e imposta l'edge blending sui bordi interni."),
        this);
    overlap_ = new QSlider(Qt::Horizontal);
    // The same limits as the clamp in setOverlap().
    overlap_->setRange(0, 30);
    overlapText_ = valueText(36);
    connect(overlap_, &QSlider::valueChanged, this, [this](int v) { setOverlap(v); });
    tilingSection_->addRow(QStringLiteral("Sovrapposizione"), sideBySide({overlap_, overlapText_}, 6));
    tilingNote_ = captionLabel({}, warningOrange());
    tilingSection_->addWidget(tilingNote_);
    tileButton_ = new QPushButton(QStringLiteral("Affianca tutte le uscite in orizzontale"));
    connect(tileButton_, &QPushButton::clicked, this, [this] { tile(); });
    tilingSection_->addWidget(tileButton_);
    column->addWidget(tilingSection_);

    connect(&state_, &MappingEditorState::changed, this, [this] { refresh(); });
    // Has to stay last: refresh() uses the widgets created above without checking for null.
    refresh();
}

ProjectorSection::~ProjectorSection() = default;

QUuid ProjectorSection::outputID() const { return state_.currentID(); }

// Runs on each refresh but replaces the section only when the edited output has changed or the old
// section is gone, so ordinary changes leave its widgets alone. The old one is hidden at once and
// deleted later from the event loop, since this call may come from a signal it is still handling.
void ProjectorSection::rebuildLED() {
    const QUuid id = outputID();
    if (led_ && ledOutput_ == id) return;
    // A new section per output: its note of the last automatic layout starts empty.
    if (led_) {
        led_->hide();
        led_->deleteLater();
    }
    ledOutput_ = id;
    led_ = new LEDWallSection(state_, id, this);
    ledHost_->addWidget(led_);
}

// Safe to repeat: it only reads the state and the engine and sets widgets, apart from swapping the
// LED section.
void ProjectorSection::refresh() {
    const OutputConfig o = state_.current();
    ShowController& show = state_.show();
    const auto& outputs = show.engine().outputs();
    const bool advanced = state_.showAdvanced();

    setText(name_, o.name);
    {
        const QSignalBlocker block(display_);
        const QStringList entries = displayEntries(show.screens());
        QStringList now;
        for (int i = 0; i < display_->count(); ++i) now << display_->itemText(i);
        // The items are rebuilt only when the list of displays differs; otherwise just the
        // selection moves. Index -1 leaves the picker with nothing selected.
        if (now != entries) {
            display_->clear();
            display_->addItems(entries);
        }
        display_->setCurrentIndex(displayEntryIndex(o, show.screens()));
    }
    windowed_->setChecked(o.windowed);
    flipH_->setChecked(o.flipH);
    flipV_->setChecked(o.flipV);
    const auto warning = sharedDisplayWarning(outputs, o);
    warning_->setText(warning.value_or(QString()));
    warning_->setVisible(warning.has_value());
    const auto portion = portionRow(o.region, advanced);
    portionValue_->setText(portion.value_or(QString()));
    portionRow_->setVisible(portion.has_value());

    blendOn_->setChecked(o.blend.enabled);
    const auto rows = blendRows(o.blend, advanced);
    for (auto& w : blendRows_) {
        // blendRows() returns just the rows to show, which depends on the advanced setting. A row
        // it leaves out is hidden and keeps its old text and position until it is shown again.
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const BlendRow& r) { return r.field == w.field; });
        w.row->setVisible(it != rows.end());
        if (it == rows.end()) continue;
        w.text->setText(it->text);
        EdgeBlend b = o.blend;
        const double v = blendValue(b, w.field);
        const int t = w.field == BlendField::gamma ? gammaTicks(v) : w.field == BlendField::curve ? curveTicks(v) : blendTicks(v);
        // Ticks are whole numbers and can be coarser than the stored value. Without the blocker,
        // merely showing an output would send the rounded value back through moveBlendSlider().
        const QSignalBlocker block(w.slider);
        w.slider->setValue(t);
    }

    rebuildLED();

    portionSection_->setVisible(advanced);
    // The fields are filled only while visible; view() likewise reads them only when the section
    // is shown.
    if (advanced) {
        const RegionField fields[] = {RegionField::x, RegionField::y, RegionField::width, RegionField::height};
        for (size_t i = 0; i < 4; ++i) setText(regionFields_[i], percentText(regionValue(o.region, fields[i])));
    }
    // Tiling needs at least two outputs to divide the canvas between.
    tilingSection_->setVisible(advanced && outputs.size() >= 2);
    {
        const QSignalBlocker block(overlap_);
        // The slider takes the nearest whole percent, so 12.4 shows as 12, while the text beside
        // it gets the unrounded value. The blocker keeps that 12 from replacing 12.4 in the state.
        overlap_->setValue(int(std::lround(state_.overlapPercent())));
    }
    overlapText_->setText(overlapText(state_.overlapPercent()));
    const auto note = tilingNote(int(outputs.size()), state_.overlapPercent());
    tilingNote_->setText(note.value_or(QString()));
    tilingNote_->setVisible(note.has_value());
}

ProjectorSection::View ProjectorSection::view() const {
    const OutputConfig o = state_.current();
    ShowController& show = state_.show();
    const bool advanced = state_.showAdvanced();
    View v;
    v.name = o.name;
    v.displays = displayEntries(show.screens());
    v.display = displayEntryIndex(o, show.screens());
    v.windowed = o.windowed;
    v.flipH = o.flipH;
    v.flipV = o.flipV;
    v.warning = sharedDisplayWarning(show.engine().outputs(), o);
    v.portion = portionRow(o.region, advanced);
    v.blendOn = o.blend.enabled;
    v.blend = blendRows(o.blend, advanced);
    // isHidden() tells whether the section itself was hidden by refresh(). isVisible() would also
    // be false whenever the window is not on screen, and the view would then lack these parts.
    v.portionSection = !portionSection_->isHidden();
    if (v.portionSection) {
        for (const auto& e : portionEntries(show.engine().layout())) v.portionEntries << e.title;
        for (auto* f : regionFields_) v.regionTexts << f->text();
    }
    v.tiling = !tilingSection_->isHidden();
    if (v.tiling) {
        v.overlapText = overlapText_->text();
        v.tilingNote = tilingNote(int(show.engine().outputs().size()), state_.overlapPercent());
    }
    return v;
}

// Returns null if no row has this field.
QSlider* ProjectorSection::blendSlider(BlendField field) const {
    for (const auto& w : blendRows_)
        if (w.field == field) return w.slider;
    return nullptr;
}

void ProjectorSection::typeName(const QString& text) { projector::setName(state_.show(), outputID(), text); }

// The entry number is resolved against the current screens, the same list refresh() builds the
// picker from.
void ProjectorSection::chooseDisplay(int entry) {
    state_.show().setDisplay(displayOfEntry(entry, state_.show().screens()), outputID());
}

// The projector:: prefix is required: inside the class the plain name finds this method, which
// hides the free function. The same holds for setFlip().
void ProjectorSection::setWindowed(bool on) { projector::setWindowed(state_.show(), outputID(), on); }

void ProjectorSection::setFlip(bool horizontal, bool on) { projector::setFlip(state_.show(), outputID(), horizontal, on); }

void ProjectorSection::setBlendOn(bool on) { setBlendEnabled(state_.show(), outputID(), on); }

// The reverse of the tick conversion in refresh(): gamma and curve each have their own scale, and
// the four edge widths share one.
void ProjectorSection::moveBlendSlider(BlendField field, int ticks) {
    const double v = field == BlendField::gamma   ? gammaOfTicks(ticks)
                     : field == BlendField::curve ? curveOfTicks(ticks)
                                                  : blendFraction(ticks);
    setBlend(state_.show(), outputID(), field, v);
}

// Tries the default locale first, then the C locale, so both decimal signs work: under an Italian
// locale "12,5" is read by the first attempt and "12.5" by the second, both giving 12.5. If
// neither can read the text, nothing is written.
void ProjectorSection::typeRegion(RegionField field, const QString& text) {
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok) writeRegion(state_.show(), outputID(), field, v);
}

// The entries are built again from the current layout, so an index past the end of a list that has
// since become shorter is ignored.
void ProjectorSection::choosePortion(int entry) {
    const auto entries = portionEntries(state_.show().engine().layout());
    if (entry < 0 || entry >= int(entries.size())) return;
    setRegion(state_.show(), outputID(), entries[size_t(entry)].region);
}

// Callers other than the slider can pass any number: 45 becomes 30 and -5 becomes 0.
void ProjectorSection::setOverlap(int percent) { state_.setOverlapPercent(std::clamp(percent, 0, 30)); }

// Uses the percentage held in the state, not the slider's rounded position.
void ProjectorSection::tile() { tileOutputs(state_.show(), state_.overlapPercent()); }

}  // namespace zevor
