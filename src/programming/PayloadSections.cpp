/*
 * Builds the forms that edit a text style, a generated picture and a prize board. Each form keeps
 * its own copy of the value: the host loads one through setStyle or setSpec, while a control
 * passes its change to write, which stores the result, refills the controls and then emits edited
 * with the whole value. A change that leaves the value equal stops there, which ends echoes
 * between form and host. Refilling must not start new edits, hence the signal blockers. The
 * board's prize text is the exception: it is parsed directly and fill leaves it as typed.
 */
#include "programming/PayloadSections.h"

#include "model/Color.h"

#include "programming/SectionRules.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace {

// Sets the caption at 85% of the label's own size, so 13 pt becomes 11.05 pt. Without a parent the
// label is owned by the form or row it is later added to.
QLabel* note(const QString& text, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #9a9a9a"));
    return l;
}

// Installs the form on `w`, which then owns it. The zero margins let a form nested in another line
// up with the rows around it.
QFormLayout* formOn(QWidget* w) {
    auto* f = new QFormLayout(w);
    f->setContentsMargins(0, 0, 0, 0);
    f->setHorizontalSpacing(8);
    f->setVerticalSpacing(4);
    return f;
}

// Stores the name as item data as well as text, because the handlers and showFont work with the
// data.
QComboBox* fontPicker() {
    auto* box = new QComboBox;
    for (const QString& name : Inspector::fontNames()) {
        box->addItem(name, name);
        // Draws the entry in its own typeface, so the list doubles as a preview.
        box->setItemData(box->count() - 1, QFont(name, 13), Qt::FontRole);
    }
    return box;
}

void showFont(QComboBox* box, const QString& name) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(name));  // -1: a name of no entry stays stored, unmarked
}

// `toggled` fires for changes made by code too, so without the blocker a refill would call back
// into write.
void setChecked(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

// Looks the entry up by its data, the enum value as an int, so the order of the entries is free. A
// value with no entry gives -1 and leaves the box without a selection.
void setCurrent(QComboBox* box, int data) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(data));
}

// Puts the parts side by side in a new widget that becomes their parent. `stretchAt` is the index
// of the part that takes the spare width: with {top, slider, bottom} and 1 the slider grows and
// the captions keep their size. With -1 an empty stretch at the end packs the parts to the left.
QWidget* inRow(std::initializer_list<QWidget*> parts, int stretchAt = -1) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (QWidget* p : parts) h->addWidget(p, i++ == stretchAt ? 1 : 0);
    if (stretchAt < 0) h->addStretch(1);
    return w;
}

// Fixed-width digits keep a number from jittering while its slider is dragged; only the size comes
// from `base`.
QFont digits(const QFont& base) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(base.pointSizeF());
    return f;
}

}  // namespace

// ---- text style ----

TextStyleSection::TextStyleSection(ColorChooser* colors, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("textStyleSection"));
    rows_ = formOn(this);
    content_ = new QPlainTextEdit;
    content_->setMinimumHeight(70);
    content_->setMaximumHeight(110);
    // Writes at every keystroke. The signal also fires when code sets the text, which is why fill
    // blocks it.
    connect(content_, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = content_->toPlainText();
        write([t](TextStyle& s) { s.content = t; });
    });
    rows_->addRow(content_);
    font_ = fontPicker();
    // `activated` comes only from the operator's choice, not from setCurrentIndex, so showing a
    // font never counts as an edit.
    connect(font_, &QComboBox::activated, this, [this](int i) {
        const QString name = font_->itemData(i).toString();
        write([name](TextStyle& s) { s.fontName = name; });
    });
    rows_->addRow(QStringLiteral("Carattere"), font_);
    size_ = new DoubleSlider(2, 30);
    sizeValue_ = new QLabel;
    sizeValue_->setFont(digits(QWidget::font()));
    // The fixed width keeps the slider from changing length as the number gains or loses a digit.
    sizeValue_->setFixedWidth(36);
    sizeValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(size_, &DoubleSlider::doubleValueMoved, this, [this](double v) { write([v](TextStyle& s) { s.size = v; }); });
    rows_->addRow(QStringLiteral("Dimensione"), inRow({size_, sizeValue_}, 0));
    bold_ = new QCheckBox(QStringLiteral("Grassetto"));
    italic_ = new QCheckBox(QStringLiteral("Corsivo"));
    shadow_ = new QCheckBox(QStringLiteral("Ombra"));
    connect(bold_, &QCheckBox::toggled, this, [this](bool on) { write([on](TextStyle& s) { s.bold = on; }); });
    connect(italic_, &QCheckBox::toggled, this, [this](bool on) { write([on](TextStyle& s) { s.italic = on; }); });
    connect(shadow_, &QCheckBox::toggled, this, [this](bool on) { write([on](TextStyle& s) { s.shadow = on; }); });
    rows_->addRow(inRow({bold_, italic_, shadow_}));
    const QString alignSymbols[] = {QStringLiteral("text.alignleft"), QStringLiteral("text.aligncenter"),
                                    QStringLiteral("text.alignright")};
    const QString alignNames[] = {QStringLiteral("Sinistra"), QStringLiteral("Centro"), QStringLiteral("Destra")};
    auto* aligns = new QWidget;
    auto* alignRow = new QHBoxLayout(aligns);
    alignRow->setContentsMargins(0, 0, 0, 0);
    alignRow->setSpacing(2);
    // The loop index is also the TextAlign value: 0 left, 1 centre, 2 right. The symbols, the
    // tooltips and the enum must keep the same order, and fill relies on it again to mark the
    // active button.
    for (int i = 0; i < 3; ++i) {
        align_[size_t(i)] = new SymbolButton(alignSymbols[i], QString(), aligns, 14);
        align_[size_t(i)]->setToolTip(alignNames[i]);
        alignRow->addWidget(align_[size_t(i)], 1);
        const TextAlign a = TextAlign(i);
        connect(align_[size_t(i)], &QAbstractButton::clicked, this, [this, a] { write([a](TextStyle& s) { s.align = a; }); });
    }
    rows_->addRow(QStringLiteral("Allineamento"), aligns);
    vertical_ = new DoubleSlider(0, 1);
    connect(vertical_, &DoubleSlider::doubleValueMoved, this,
            [this](double v) { write([v](TextStyle& s) { s.vertical = v; }); });
    auto* top = note(QStringLiteral("Alto"));
    auto* bottom = note(QStringLiteral("Basso"));
    // note() wraps by default, which would let the layout squeeze these short captions next to the
    // slider.
    top->setWordWrap(false);
    bottom->setWordWrap(false);
    rows_->addRow(QStringLiteral("Verticale"), inRow({top, vertical_, bottom}, 1));
    color_ = new ColorWell(colors);
    connect(color_, &ColorWell::hexChanged, this, [this](const QString& h) { write([h](TextStyle& s) { s.color = h; }); });
    rows_->addRow(QStringLiteral("Colore"), color_);
    background_ = new QCheckBox(QStringLiteral("Riquadro di sfondo"));
    connect(background_, &QCheckBox::toggled, this,
            [this](bool on) { write([on](TextStyle& s) { s.background = on; }); });
    rows_->addRow(background_);
    backgroundColor_ = new ColorWell(colors);
    connect(backgroundColor_, &ColorWell::hexChanged, this,
            [this](const QString& h) { write([h](TextStyle& s) { s.backgroundColor = h; }); });
    rows_->addRow(QStringLiteral("Colore sfondo"), backgroundColor_);
    backgroundOpacity_ = new DoubleSlider(0, 1);
    connect(backgroundOpacity_, &DoubleSlider::doubleValueMoved, this,
            [this](double v) { write([v](TextStyle& s) { s.backgroundOpacity = v; }); });
    rows_->addRow(QStringLiteral("Opacità sfondo"), backgroundOpacity_);
    // Shows the default style now, because setStyle returns early when the first style loaded
    // equals that default and would leave the controls unfilled.
    fill();
}

// Loads a value from the host without emitting `edited`, so loading is not reported back as an
// edit.
void TextStyleSection::setStyle(const TextStyle& style) {
    if (style == style_) return;
    style_ = style;
    fill();
}

// Single way in for the operator's edits. The change runs on a copy, so it can be compared with
// the stored style before anything is touched.
void TextStyleSection::write(const std::function<void(TextStyle&)>& change) {
    TextStyle next = style_;
    change(next);
    if (next == style_) return;
    // Stored before the signal goes out: a host that answers `edited` by calling setStyle with the
    // same value then stops at the equality check.
    style_ = next;
    fill();
    emit edited(style_);
}

// Counts a label and its field as one row. The form has ten rows; with the background off its
// colour and opacity are hidden, which leaves eight.
int TextStyleSection::visibleRows() const {
    int n = 0;
    for (int r = 0; r < rows_->rowCount(); ++r)
        if (rows_->isRowVisible(r)) ++n;
    return n;
}

void TextStyleSection::fill() {
    // setPlainText sends the cursor back to the start and drops the undo history, so it runs only
    // when the text differs. While the operator types, the stored content already matches and the
    // editor is left alone.
    if (content_->toPlainText() != style_.content) {
        const QSignalBlocker quiet(content_);
        content_->setPlainText(style_.content);
    }
    showFont(font_, style_.fontName);
    // A drag reaches this point through write, so setting the value here would pull at the handle
    // the operator is holding. The number beside it is still updated.
    if (!size_->isSliderDown()) size_->setDoubleValue(style_.size);
    sizeValue_->setText(Inspector::sizeText(style_.size));
    setChecked(bold_, style_.bold);
    setChecked(italic_, style_.italic);
    setChecked(shadow_, style_.shadow);
    for (int i = 0; i < 3; ++i) align_[size_t(i)]->setActive(i == int(style_.align));
    if (!vertical_->isSliderDown()) vertical_->setDoubleValue(style_.vertical);
    color_->setHex(style_.color);
    setChecked(background_, style_.background);
    backgroundColor_->setHex(style_.backgroundColor);
    if (!backgroundOpacity_->isSliderDown()) backgroundOpacity_->setDoubleValue(style_.backgroundOpacity);
    // Hiding the row rather than the field takes its label away too.
    rows_->setRowVisible(backgroundColor_, style_.background);
    rows_->setRowVisible(backgroundOpacity_, style_.background);
}

// ---- generator ----

GeneratorSection::GeneratorSection(ColorChooser* colors, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("generatorSection"));
    rows_ = formOn(this);
    style_ = new QComboBox;
    // Counts from 0 to `checker`, so the styles must be contiguous and `checker` the last one; a
    // style added after it would not be listed.
    for (int s = 0; s <= int(GeneratorStyle::checker); ++s) style_->addItem(label(GeneratorStyle(s)), s);
    connect(style_, &QComboBox::activated, this, [this](int i) {
        const auto s = GeneratorStyle(style_->itemData(i).toInt());
        write([s](GeneratorSpec& g) { g.style = s; });
    });
    rows_->addRow(QStringLiteral("Tipo"), style_);
    // Made as its own label, not passed as text to addRow, because fill rewrites it for each
    // style. addRow sets the buddy only for labels it creates, so that is done by hand below.
    color1Label_ = new QLabel;
    color1_ = new ColorWell(colors);
    connect(color1_, &ColorWell::hexChanged, this, [this](const QString& h) { write([h](GeneratorSpec& g) { g.color1 = h; }); });
    color1Label_->setBuddy(color1_);
    rows_->addRow(color1Label_, color1_);
    color2Label_ = new QLabel;
    color2_ = new ColorWell(colors);
    connect(color2_, &ColorWell::hexChanged, this, [this](const QString& h) { write([h](GeneratorSpec& g) { g.color2 = h; }); });
    color2Label_->setBuddy(color2_);
    rows_->addRow(color2Label_, color2_);
    vertical_ = new QCheckBox(QStringLiteral("Dall'alto in basso"));
    connect(vertical_, &QCheckBox::toggled, this, [this](bool on) { write([on](GeneratorSpec& g) { g.vertical = on; }); });
    rows_->addRow(vertical_);
    bars_ = note(QStringLiteral("Barre al 75% e scala di grigi: per controllare colori e livelli dei proiettori."));
    rows_->addRow(bars_);
    divisionsLabel_ = new QLabel;
    divisions_ = new QSpinBox;
    // The limits also clamp what fill shows, not only what the operator enters.
    divisions_->setRange(2, 64);
    connect(divisions_, &QSpinBox::valueChanged, this, [this](int n) { write([n](GeneratorSpec& g) { g.divisions = n; }); });
    divisionsLabel_->setBuddy(divisions_);
    rows_->addRow(divisionsLabel_, divisions_);
    fill();
}

void GeneratorSection::setSpec(const GeneratorSpec& spec) {
    if (spec == spec_) return;
    spec_ = spec;
    fill();
}

// Same order as the text style's write: compare, store, refill, then emit. The refill comes first
// so that labels and visible rows already match the new style when the host hears of it.
void GeneratorSection::write(const std::function<void(GeneratorSpec&)>& change) {
    GeneratorSpec next = spec_;
    change(next);
    if (next == spec_) return;
    spec_ = next;
    fill();
    emit edited(spec_);
}

// Takes the text from the label of a two-column row, or from the check box or note that spans the
// whole row. A gradient gives "Tipo", "Da", "A" and "Dall'alto in basso"; a grid gives "Tipo",
// "Linee / riquadri", "Fondo" and the divisions label with its number.
QStringList GeneratorSection::visibleLabels() const {
    QStringList out;
    for (int r = 0; r < rows_->rowCount(); ++r) {
        if (!rows_->isRowVisible(r)) continue;
        auto* item = rows_->itemAt(r, QFormLayout::LabelRole);
        auto* field = rows_->itemAt(r, QFormLayout::SpanningRole);
        if (item && qobject_cast<QLabel*>(item->widget())) out << qobject_cast<QLabel*>(item->widget())->text();
        else if (field && qobject_cast<QCheckBox*>(field->widget())) out << qobject_cast<QCheckBox*>(field->widget())->text();
        else if (field && qobject_cast<QLabel*>(field->widget())) out << qobject_cast<QLabel*>(field->widget())->text();
    }
    return out;
}

void GeneratorSection::fill() {
    setCurrent(style_, int(spec_.style));
    const GeneratorStyle s = spec_.style;
    // Grid and checker share the same rows: two colours and the number of divisions.
    const bool lines = s == GeneratorStyle::grid || s == GeneratorStyle::checker;
    color1Label_->setText(s == GeneratorStyle::gradient ? QStringLiteral("Da")
                          : lines                       ? QStringLiteral("Linee / riquadri")
                                                        : QStringLiteral("Colore"));
    color2Label_->setText(s == GeneratorStyle::gradient ? QStringLiteral("A") : QStringLiteral("Fondo"));
    color1_->setHex(spec_.color1);
    color2_->setHex(spec_.color2);
    setChecked(vertical_, spec_.vertical);
    {
        // The spin box clamps to 2..64. With its signal blocked a stored 100 shows as 64 but is
        // not overwritten by the mere act of showing it.
        const QSignalBlocker quiet(divisions_);
        divisions_->setValue(spec_.divisions);
    }
    divisionsLabel_->setText(QStringLiteral("Riquadri in larghezza: %1").arg(spec_.divisions));
    // Rows follow the style: the bars show only their note, gradient, grid and checker show both
    // colours, and what is left shows the first colour alone.
    rows_->setRowVisible(color1_, s != GeneratorStyle::bars);
    rows_->setRowVisible(color2_, s == GeneratorStyle::gradient || lines);
    rows_->setRowVisible(vertical_, s == GeneratorStyle::gradient);
    rows_->setRowVisible(bars_, s == GeneratorStyle::bars);
    rows_->setRowVisible(divisions_, lines);
}

// ---- prize board ----

namespace {

// The order here is the order in the combo box and nothing else, since the enum value travels as
// item data. The labels are UTF-8 bytes, hence fromUtf8 where they are added.
const std::pair<BoardLayoutStyle, const char*> layoutLabels[] = {{BoardLayoutStyle::edges, "Barre dai bordi"},
                                                                  {BoardLayoutStyle::plates, "Targhette"}};
const std::pair<BoardEliminatedStyle, const char*> eliminatedLabels[] = {{BoardEliminatedStyle::slide, "Esce di lato"},
                                                                         {BoardEliminatedStyle::dim, "Scurito"},
                                                                         {BoardEliminatedStyle::strike, "Barrato"},
                                                                         {BoardEliminatedStyle::hide, "Sparisce"}};

}  // namespace

// Builds four titled groups: the look, the colours and sounds per prize, the centre prize, and the
// boxes. The rows per prize and per box are not made here but by the first fill. Calls to the host
// are checked before use, so a host may leave them unset.
BoardSection::BoardSection(ColorChooser* colors, Host host, QWidget* parent)
    : QWidget(parent), colors_(colors), host_(std::move(host)) {
    setObjectName(QStringLiteral("boardSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Adds a bold heading and an empty form below it, and returns the form for the caller to fill.
    auto group = [&](const QString& title) {
        auto* head = new QLabel(title);
        QFont f = head->font();
        f.setBold(true);
        head->setFont(f);
        column->addWidget(head);
        auto* w = new QWidget;
        column->addWidget(w);
        return formOn(w);
    };
    // Ties a well to one field of the spec through a pointer to member. The outer lambda copies
    // `field` because it outlives this call; the inner one may capture by reference because write
    // runs it before returning.
    auto colourWell = [&](QFormLayout* rows, const QString& label, QString BoardSpec::* field) {
        auto* well = new ColorWell(colors_);
        connect(well, &ColorWell::hexChanged, this, [this, field](const QString& h) { write([&](BoardSpec& s) { s.*field = h; }); });
        rows->addRow(label, well);
        return well;
    };
    auto toggle = [&](QFormLayout* rows, const QString& label, bool BoardSpec::* field) {
        auto* box = new QCheckBox(label);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) { write([&](BoardSpec& s) { s.*field = on; }); });
        rows->addRow(box);
        return box;
    };

    QFormLayout* look = group(QStringLiteral("Tabellone premi"));
    title_ = new QLineEdit;
    // `textEdited` is silent when code sets the text, so fill can call setText without a blocker.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& t) { write([&](BoardSpec& s) { s.title = t; }); });
    look->addRow(QStringLiteral("Titolo (facoltativo)"), title_);
    look->addRow(note(QStringLiteral("Premi, uno per riga (dal più basso al più alto)")));
    prizes_ = new QPlainTextEdit;
    prizes_->setObjectName(QStringLiteral("boardPrizes"));
    prizes_->setMinimumHeight(140);
    prizes_->setFont(digits(font()));
    // Does not go through write, because applyPrizes decides whether the text leads to a new spec:
    // on false the stored spec stays as it was and nothing is emitted. The text itself is not
    // rewritten, so the operator's cursor and line layout survive.
    connect(prizes_, &QPlainTextEdit::textChanged, this, [this] {
        if (filling_) return;
        const QString text = prizes_->toPlainText();
        BoardSpec next = spec_;
        if (!BoardEdit::applyPrizes(next, text)) return;
        spec_ = next;
        fill();
        emit edited(spec_);
    });
    look->addRow(prizes_);
    layout_ = new QComboBox;
    for (const auto& [v, t] : layoutLabels) layout_->addItem(QString::fromUtf8(t), int(v));
    connect(layout_, &QComboBox::activated, this, [this](int i) {
        const auto v = BoardLayoutStyle(layout_->itemData(i).toInt());
        write([v](BoardSpec& s) { s.layoutStyle = v; });
    });
    look->addRow(QStringLiteral("Stile"), layout_);
    columns_ = new QSpinBox;
    columns_->setRange(1, 6);
    columns_->setPrefix(QStringLiteral("Colonne: "));
    connect(columns_, &QSpinBox::valueChanged, this, [this](int n) { write([n](BoardSpec& s) { s.columns = n; }); });
    look->addRow(columns_);
    font_ = fontPicker();
    connect(font_, &QComboBox::activated, this, [this](int i) {
        const QString name = font_->itemData(i).toString();
        write([name](BoardSpec& s) { s.fontName = name; });
    });
    look->addRow(QStringLiteral("Carattere"), font_);
    text_ = colourWell(look, QStringLiteral("Testo"), &BoardSpec::textColor);
    plate_ = colourWell(look, QStringLiteral("Targhette"), &BoardSpec::plateColor);
    plateOpacity_ = new DoubleSlider(0, 1);
    connect(plateOpacity_, &DoubleSlider::doubleValueMoved, this, [this](double v) { write([v](BoardSpec& s) { s.plateOpacity = v; }); });
    look->addRow(QStringLiteral("Opacità targhette"), plateOpacity_);
    accent_ = colourWell(look, QStringLiteral("Evidenziato"), &BoardSpec::accentColor);
    plateWidth_ = new DoubleSlider(0.08, 0.4);
    plateWidthValue_ = new QLabel;
    plateWidthValue_->setFont(digits(font()));
    plateWidthValue_->setFixedWidth(38);
    plateWidthValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(plateWidth_, &DoubleSlider::doubleValueMoved, this, [this](double v) { write([v](BoardSpec& s) { s.plateWidth = v; }); });
    look->addRow(QStringLiteral("Larghezza colonne"), inRow({plateWidth_, plateWidthValue_}, 0));
    look->addRow(note(QStringLiteral(
        "Le colonne stanno ai lati: il centro resta libero per la camera e per il premio al centro.")));
    eliminated_ = new QComboBox;
    for (const auto& [v, t] : eliminatedLabels) eliminated_->addItem(QString::fromUtf8(t), int(v));
    connect(eliminated_, &QComboBox::activated, this, [this](int i) {
        const auto v = BoardEliminatedStyle(eliminated_->itemData(i).toInt());
        write([v](BoardSpec& s) { s.eliminatedStyle = v; });
    });
    look->addRow(QStringLiteral("Premio eliminato"), eliminated_);
    exitSound_ = toggle(look, QStringLiteral("Whoosh quando un premio esce"), &BoardSpec::exitSound);
    exitSound_->setToolTip(QStringLiteral("Suona solo con il tabellone in onda, sulla sua uscita audio, e segue il master"));
    soundVolume_ = new DoubleSlider(0, 1);
    connect(soundVolume_, &DoubleSlider::doubleValueMoved, this, [this](double v) { write([v](BoardSpec& s) { s.soundVolume = v; }); });
    auto* listen = new SymbolButton(QStringLiteral("play.fill"), QString());
    listen->setToolTip(QStringLiteral("Ascolta il whoosh"));
    // An empty id asks the host for the common whoosh; the buttons in the prize rows pass the
    // prize's id instead.
    connect(listen, &QAbstractButton::clicked, this, [this] {
        if (host_.previewSound) host_.previewSound(std::nullopt);
    });
    look->addRow(QStringLiteral("Volume suoni"), inRow({soundVolume_, listen}, 0));
    compact_ = toggle(look, QStringLiteral("Quelli sopra scendono a chiudere il buco"), &BoardSpec::compact);
    compact_->setToolTip(
        QStringLiteral("Con «Esce di lato» o «Sparisce»: i premi rimasti scivolano verso il basso"));

    QFormLayout* tints = group(QStringLiteral("Colori e suoni dei premi"));
    tints->addRow(note(QStringLiteral(
        "♪ assegna a un premio un suono speciale (un tuo file audio): suona al posto del whoosh quando esce quel "
        "premio, in qualunque pacco si trovi.")));
    auto* blueRed = new QPushButton(QStringLiteral("Bassi blu, alti rossi"));
    blueRed->setToolTip(QStringLiteral("La prima metà dei premi blu, la seconda rossa"));
    connect(blueRed, &QPushButton::clicked, this, [this] { write(BoardEdit::lowBlueHighRed); });
    auto* plates = new QPushButton(QStringLiteral("Tutti come le targhette"));
    connect(plates, &QPushButton::clicked, this, [this] { write(BoardEdit::plateColours); });
    tints->addRow(inRow({blueRed, plates}));
    // This container stays for the life of the form while the rows inside it are thrown away and
    // made again.
    prizeRows_ = new QWidget;
    formOn(prizeRows_);
    tints->addRow(prizeRows_);

    QFormLayout* centre = group(QStringLiteral("Premio al centro"));
    centre->addRow(note(QStringLiteral("Si scrive in diretta dalla consolle: appare rosso; se il concorrente accetta "
                                       "diventa verde, se rifiuta scorre verso il basso e sparisce.")));
    offerAtBottom_ = toggle(centre, QStringLiteral("In basso, tra le colonne"), &BoardSpec::offerAtBottom);
    offerPending_ = colourWell(centre, QStringLiteral("In attesa"), &BoardSpec::offerPendingColor);
    offerAccepted_ = colourWell(centre, QStringLiteral("Accettata"), &BoardSpec::offerAcceptedColor);

    QFormLayout* boxes = group(QStringLiteral("Pacchi"));
    reveal_ = toggle(boxes, QStringLiteral("Pacchi chiusi con rivelazione del premio"), &BoardSpec::reveal);
    revealNote_ = note(QString());
    boxes->addRow(revealNote_);
    pairingBox_ = new QWidget;
    auto* pairingRows = formOn(pairingBox_);
    pairing_ = new QLabel;
    pairingRows->addRow(QStringLiteral("Abbinamento"), pairing_);
    draw_ = new QPushButton;
    draw_->setToolTip(QStringLiteral("Sorteggio con il generatore casuale del sistema, imprevedibile"));
    // A host can put its own random source in place of the system's. The draw passes through write
    // like any other edit, so the rows and the count of assigned boxes are refreshed with it.
    connect(draw_, &QPushButton::clicked, this, [this] {
        write([this](BoardSpec& s) { BoardEdit::draw(s, host_.random ? host_.random() : systemSecureRandom()); });
    });
    pairingRows->addRow(draw_);
    // Only shows or hides the rows below and is not part of the spec. Those rows are kept up to
    // date while hidden.
    auto* byHand = new QCheckBox(QStringLiteral("Assegna a mano (es. dal notaio)"));
    pairingRows->addRow(byHand);
    boxRows_ = new QWidget;
    formOn(boxRows_);
    boxRows_->hide();
    connect(byHand, &QCheckBox::toggled, boxRows_, &QWidget::setVisible);
    pairingRows->addRow(boxRows_);
    boxes->addRow(pairingBox_);
    auto* console = new QPushButton(QStringLiteral("Apri la consolle del tabellone"));
    connect(console, &QPushButton::clicked, this, [this] {
        if (host_.openConsole) host_.openConsole();
    });
    boxes->addRow(console);
    // The first fill always builds the rows, because `boxes_` is still empty and at least one box
    // is expected.
    spec_ = BoardSpec{};
    fill();
    {
        // fill never writes the prize text, so it is set here once. The blocker keeps it from
        // being parsed back as an edit.
        const QSignalBlocker quiet(prizes_);
        prizes_->setPlainText(BoardEdit::prizesText(spec_));
    }
}

void BoardSection::setSpec(const BoardSpec& spec) {
    if (spec == spec_) return;
    // Has to be worked out before `spec_` is replaced: it asks whether the editor still holds
    // exactly the text of the old spec, meaning nothing typed would be lost, while the form is not
    // on screen.
    const bool first = !isVisible() && prizes_->toPlainText() == BoardEdit::prizesText(spec_);
    spec_ = spec;
    // The editor is filled when it comes on screen; later it keeps what is typed.
    if (first) {
        // The flag makes the textChanged handler return at once, so the loaded text is not applied
        // as an edit.
        filling_ = true;
        prizes_->setPlainText(BoardEdit::prizesText(spec_));
        filling_ = false;
    }
    fill();
}

// Every board control except the prize text ends up here. The refill may rebuild the prize and box
// rows, so pointers to them should not be kept across a call.
void BoardSection::write(const std::function<void(BoardSpec&)>& change) {
    BoardSpec next = spec_;
    change(next);
    if (next == spec_) return;
    spec_ = next;
    fill();
    emit edited(spec_);
}

// Throws away and remakes the rows that depend on the prizes: a colour and sound row per prize,
// then a picker per box. removeRow deletes the widgets, so the vectors of bare pointers are
// cleared with them.
void BoardSection::rebuildPrizeRows() {
    auto* rows = static_cast<QFormLayout*>(prizeRows_->layout());
    while (rows->rowCount() > 0) rows->removeRow(0);
    prizeColours_.clear();
    soundRows_.clear();
    for (size_t i = 0; i < spec_.prizes.size(); ++i) {
        const BoardPrize& p = spec_.prizes[i];
        auto* well = new ColorWell(colors_);
        connect(well, &ColorWell::hexChanged, this, [this, i](const QString& h) {
            // The row's index is the prize's index. The check covers a list that has become
            // shorter than the rows.
            write([&](BoardSpec& s) {
                if (i < s.prizes.size()) s.prizes[i].color = h;
            });
        });
        prizeColours_.push_back(well);
        QWidget* sound = nullptr;
        if (!p.soundPath) {
            auto* b = new SymbolButton(QStringLiteral("music.note"), QString());
            b->setToolTip(QStringLiteral("Assegna un suono speciale a questo premio"));
            // Copied because `p` refers into `spec_`, which write replaces; the lambda must not
            // hold on to it.
            const QString label = p.label;
            connect(b, &QAbstractButton::clicked, this, [this, i, label] {
                if (!host_.chooseSound) return;
                const auto path = host_.chooseSound(label);
                // No path means nothing was chosen, and the prize stays as it was.
                if (!path) return;
                // Stored as an absolute path so that it does not depend on the working directory.
                const QString absolute = QFileInfo(*path).absoluteFilePath();
                write([i, absolute](BoardSpec& s) {
                    if (i < s.prizes.size()) s.prizes[i].soundPath = absolute;
                });
            });
            sound = b;
        } else {
            const QFileInfo file(*p.soundPath);
            auto* play = new SymbolButton(QStringLiteral("play.fill"), QString());
            const QUuid id = p.id;
            connect(play, &QAbstractButton::clicked, this, [this, id] {
                if (host_.previewSound) host_.previewSound(id);
            });
            // Drops only the last suffix: "tromba.lunga.wav" shows as "tromba.lunga". This label
            // is also how fill recognises a row that has a sound.
            auto* name = note(file.completeBaseName());
            name->setWordWrap(false);
            name->setMaximumWidth(90);
            // Only prizes with a sound get an entry, so an index into `soundRows_` is not a prize
            // index.
            soundRows_.push_back({play, name, *p.soundPath});
            showSoundFile(soundRows_.back());
            auto* drop = new SymbolButton(QStringLiteral("xmark.circle.fill"), QString());
            drop->setToolTip(QStringLiteral("Togli il suono speciale (torna il whoosh)"));
            connect(drop, &QAbstractButton::clicked, this, [this, i] {
                write([i](BoardSpec& s) {
                    if (i < s.prizes.size()) s.prizes[i].soundPath.reset();
                });
            });
            sound = inRow({play, name, drop});
        }
        rows->addRow(p.label, inRow({well, sound}));
    }
    auto* boxRows = static_cast<QFormLayout*>(boxRows_->layout());
    while (boxRows->rowCount() > 0) boxRows->removeRow(0);
    boxes_.clear();
    // Keeps one picker even when there are no prizes; the size check in fill expects the same
    // minimum.
    const int count = std::max<int>(1, int(spec_.prizes.size()));
    for (int n = 1; n <= count; ++n) {
        auto* pick = new QComboBox;
        // Carries no data, so choosing it gives an invalid variant and clears the box.
        pick->addItem(QStringLiteral("—"));
        for (const auto& p : spec_.prizes) pick->addItem(p.label, p.id);
        connect(pick, &QComboBox::activated, this, [this, pick, n](int i) {
            const QVariant v = pick->itemData(i);
            const std::optional<QUuid> prize = v.isValid() ? std::optional<QUuid>(v.toUuid()) : std::nullopt;
            // Boxes are numbered from 1 here but stored from 0: "Pacco 1" is `boxes_[0]` and shows
            // `spec_.boxes[0]`.
            write([n, prize](BoardSpec& s) { BoardEdit::setBox(s, n, prize); });
        });
        boxRows->addRow(QStringLiteral("Pacco %1").arg(n), pick);
        boxes_.push_back(pick);
    }
}

// Looks at the disk each time it is called, at build and on every later fill, so a file that was
// moved or restored shows at the next refresh. When it is missing the tooltip gives the whole path
// to help find it.
void BoardSection::showSoundFile(const SoundRow& row) {
    const QFileInfo file(row.path);
    const bool there = file.exists();
    row.play->setEnabled(there);
    row.play->setToolTip(there ? QStringLiteral("Ascolta: ") + file.fileName() : QStringLiteral("File non trovato: ") + row.path);
    // Replaces the whole style sheet, so an empty string also removes the grey that note() gave
    // the label.
    row.name->setStyleSheet(there ? QString() : QStringLiteral("color: #ff453a"));
}

// The pointers last until the next rebuild of the rows.
std::vector<QAbstractButton*> BoardSection::soundPlayButtons() const {
    std::vector<QAbstractButton*> out;
    for (const SoundRow& row : soundRows_) out.push_back(row.play);
    return out;
}

// Refreshes the fixed controls first and the rows per prize last, since those may have to be
// rebuilt before colours and boxes can be set on them.
void BoardSection::fill() {
    // setText moves the cursor to the end, so it is skipped when the title already matches, as it
    // does while the operator types.
    if (title_->text() != spec_.title) title_->setText(spec_.title);
    setCurrent(layout_, int(spec_.layoutStyle));
    {
        // As with the divisions, a stored number outside 1..6 is shown clamped without being
        // written back.
        const QSignalBlocker quiet(columns_);
        columns_->setValue(spec_.columns);
    }
    showFont(font_, spec_.fontName);
    text_->setHex(spec_.textColor);
    plate_->setHex(spec_.plateColor);
    if (!plateOpacity_->isSliderDown()) plateOpacity_->setDoubleValue(spec_.plateOpacity);
    accent_->setHex(spec_.accentColor);
    if (!plateWidth_->isSliderDown()) plateWidth_->setDoubleValue(spec_.plateWidth);
    // Shown as a whole percentage, cut off rather than rounded: 0.129 shows as 12%.
    plateWidthValue_->setText(QString::number(static_cast<long long>(std::trunc(spec_.plateWidth * 100))) +
                              QStringLiteral("%"));
    setCurrent(eliminated_, int(spec_.eliminatedStyle));
    setChecked(exitSound_, spec_.exitSound);
    if (!soundVolume_->isSliderDown()) soundVolume_->setDoubleValue(spec_.soundVolume);
    setChecked(compact_, spec_.compact);
    // Closing the gap makes sense only when an eliminated prize leaves its place; dimmed and
    // struck ones stay where they are. The stored choice is kept while the box is disabled.
    compact_->setEnabled(spec_.eliminatedStyle != BoardEliminatedStyle::dim &&
                         spec_.eliminatedStyle != BoardEliminatedStyle::strike);
    setChecked(offerAtBottom_, spec_.offerAtBottom);
    offerPending_->setHex(spec_.offerPendingColor);
    offerAccepted_->setHex(spec_.offerAcceptedColor);
    setChecked(reveal_, spec_.reveal);
    revealNote_->setText(spec_.reveal
                             ? QStringLiteral("Ogni pacco nasconde un premio. In zided apri il pacco: il premio appare in "
                                              "grande sul tabellone e, alla tua conferma, viene eliminato.")
                             : QStringLiteral("Niente pacchi: in zided elimini direttamente i premi dal tabellone, "
                                              "nell'ordine che decide il gioco."));
    // Hides the pairing controls only; the stored pairing is not touched.
    pairingBox_->setVisible(spec_.reveal);
    const bool assigned = spec_.isAssigned();
    pairing_->setText(assigned ? QString::number(spec_.prizes.size()) + QStringLiteral(" pacchi assegnati")
                               : QStringLiteral("da fare"));
    draw_->setText(assigned ? QStringLiteral("Sorteggia di nuovo") : QStringLiteral("Sorteggia i pacchi"));
    // Rows of prizes follow the prizes: labels, colours, sounds and boxes.
    bool rowsFit = prizeColours_.size() == spec_.prizes.size() &&
                   boxes_.size() == size_t(std::max<size_t>(1, spec_.prizes.size()));
    // Equal counts are not enough: the labels and the presence of a sound must match too. Colours
    // are left out on purpose, as they are set below on the existing wells, so picking a colour
    // does not destroy the well in use.
    if (rowsFit) {
        auto* rows = static_cast<QFormLayout*>(prizeRows_->layout());
        for (size_t i = 0; i < spec_.prizes.size() && rowsFit; ++i) {
            auto* l = qobject_cast<QLabel*>(rows->itemAt(int(i), QFormLayout::LabelRole)->widget());
            // A label inside the field means the row was built with a sound name. Adding another
            // label to these rows would make this test fail and cause a rebuild at every fill.
            rowsFit = l && l->text() == spec_.prizes[i].label &&
                      (rows->itemAt(int(i), QFormLayout::FieldRole)->widget()->findChildren<QLabel*>().isEmpty() ==
                       !spec_.prizes[i].soundPath);
        }
    }
    if (!rowsFit)
        rebuildPrizeRows();
    else
        for (const SoundRow& row : soundRows_) showSoundFile(row);
    for (size_t i = 0; i < spec_.prizes.size(); ++i) {
        // A prize without a colour of its own shows the plate colour, so its well follows when the
        // plates change.
        const QString hex = spec_.prizes[i].color.value_or(spec_.plateColor);
        // An unreadable colour shows as the system blue until one is picked.
        prizeColours_[i]->setHex(colorFromHex(hex) ? hex : QStringLiteral("#0A84FF"));
    }
    for (size_t b = 0; b < boxes_.size(); ++b) {
        // The stored list may be shorter than the rows; the boxes beyond its end count as
        // unassigned.
        const auto id = b < spec_.boxes.size() ? spec_.boxes[b] : std::nullopt;
        const QSignalBlocker quiet(boxes_[b]);
        // An id that matches no prize gives -1, which becomes entry 0, the dash, instead of a
        // blank picker.
        boxes_[b]->setCurrentIndex(id ? std::max(0, boxes_[b]->findData(*id)) : 0);
    }
}

}  // namespace zevor
