/*
 * Builds the card of one projector and keeps it in step with the study. The card holds just the
 * projector's id: each control writes through editor_ with that id, and refresh() looks the
 * projector up again and fills the widgets without setting off further writes. Selecting, looking
 * from and deleting are left to the owner through onSelect, onViewFrom and onDelete, which may be
 * unset. The owner calls refresh() after changes to the study; its last step, showLines(), updates
 * the figures at the bottom.
 */
#include "study/views/ProjectorCard.h"

#include "programming/toolkit/Icons.h"
#include "study/StudyColors.h"
#include "study/Texts.h"
#include "study/views/MeterField.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zevor::study {

namespace {

const QColor kSecondary(150, 150, 150);
const QColor kOrange(255, 149, 0);
const QColor kGreen(52, 199, 89);

// Tones other than orange and green come out grey.
QColor toneColour(FigureLine::Tone tone) {
    return tone == FigureLine::Tone::orange ? kOrange : tone == FigureLine::Tone::green ? kGreen : kSecondary;
}

QLabel* secondary(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kSecondary);
    l->setPalette(pal);
    return l;
}

QToolButton* menuButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    // A click opens the menu at once, as the button has no action of its own. The menu is the
    // button's child and goes with it.
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(new QMenu(b));
    return b;
}

QString dotStyle(const QColor& c) {
    // A radius of 5 is half the dot's fixed size of 10, which makes the square label a circle.
    // HexRgb leaves out the alpha.
    return QStringLiteral("background:%1;border-radius:5px;").arg(c.name(QColor::HexRgb));
}

// The slider's position for a stored shift: inside its range, 0 for no sound value.
int sliderPosition(double shift, const QSlider* s) {
    // NaN would pass through the clamp unchanged, and turning it into an int is undefined.
    if (!std::isfinite(shift)) return 0;
    // Rounded, because a product such as 28.999… would otherwise be cut to the step below.
    const double steps = std::round(shift * ProjectorCard::kSliderScale);
    // Clamped while still a double: a huge finite shift would not fit an int.
    return int(std::clamp(steps, double(s->minimum()), double(s->maximum())));
}

}  // namespace

ProjectorCard::ProjectorCard(StudyEditor& editor, const QUuid& id, QWidget* parent)
    : SelectableRow(QApplication::palette().color(QPalette::Highlight), 0.12, parent), editor_(editor), id_(id) {
    content()->setContentsMargins(6, 4, 6, 4);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    content()->addLayout(rows, 1);

    // 1. Header.
    auto* header = new QHBoxLayout;
    dot_ = new QLabel(this);
    dot_->setFixedSize(10, 10);
    header->addWidget(dot_);
    name_ = new QLineEdit(this);
    name_->setFrame(false);
    name_->setPlaceholderText(texts::kNamePlaceholder);
    QFont semibold = name_->font();
    semibold.setWeight(QFont::DemiBold);
    name_->setFont(semibold);
    header->addWidget(name_, 1);
    eye_ = new QToolButton(this);
    eye_->setAutoRaise(true);
    eye_->setIcon(Icons::icon(QStringLiteral("eye"), palette().color(QPalette::ButtonText)));
    eye_->setToolTip(texts::kLookFrom);
    header->addWidget(eye_);
    trash_ = new QToolButton(this);
    trash_->setAutoRaise(true);
    trash_->setIcon(Icons::icon(QStringLiteral("trash"), QColor(255, 69, 58)));
    trash_->setToolTip(texts::kRemove);
    header->addWidget(trash_);
    rows->addLayout(header);

    // 2. Output.
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(new QLabel(texts::kOutput, this));
    output_ = new QComboBox(this);
    outputRow->addWidget(output_, 1);
    rows->addLayout(outputRow);

    // 3–5. Position.
    x_ = new MeterField(texts::kX, *cardFieldRange(QStringLiteral("x")), this);
    y_ = new MeterField(texts::kY, *cardFieldRange(QStringLiteral("y")), this);
    z_ = new MeterField(texts::kZ, *cardFieldRange(QStringLiteral("z")), this);
    for (MeterField* m : {x_, y_, z_}) rows->addWidget(m);

    // 6. Throw ratio.
    auto* throwRow = new QHBoxLayout;
    throwRow->setSpacing(4);
    throwRow->addWidget(new QLabel(texts::kThrowRatio, this));
    throwRow->addSpacing(4);
    throwRow->addStretch(1);
    throw_ = new NumberField(2, 56, this);
    throwRow->addWidget(throw_);
    throwRow->addWidget(secondary(texts::kThrowUnit, this));
    // The presets are a second way to the same setter as the typed field. Each action copies its
    // value, since p ends with the loop.
    throwMenu_ = menuButton(this);
    for (const Preset& p : throwPresets())
        throwMenu_->menu()->addAction(p.label, this, [this, v = p.value] { editor_.setThrowRatio(id_, v); });
    throwRow->addWidget(throwMenu_);
    rows->addLayout(throwRow);

    // 7. Lumens.
    auto* lumenRow = new QHBoxLayout;
    lumenRow->setSpacing(4);
    lumenRow->addWidget(new QLabel(texts::kLumens, this));
    lumenRow->addSpacing(4);
    lumenRow->addStretch(1);
    lumens_ = new NumberField(0, 72, this);
    lumenRow->addWidget(lumens_);
    lumenMenu_ = menuButton(this);
    for (const Preset& p : lumenPresets())
        lumenMenu_->menu()->addAction(p.label, this, [this, v = p.value] { editor_.setLumens(id_, v); });
    lumenRow->addWidget(lumenMenu_);
    rows->addLayout(lumenRow);

    // 8. Resolution.
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(new QLabel(texts::kResolution, this));
    resolutionRow->addStretch(1);
    // The button's text is the current resolution, written by refresh(), and its menu is the
    // card's only way to change it. Each preset carries two numbers, width in value and height in
    // value2.
    resolution_ = menuButton(this);
    resolution_->setAutoRaise(false);
    for (const Preset& p : resolutionPresets())
        resolution_->menu()->addAction(
            p.label, this, [this, w = p.value, h = p.value2] { editor_.setResolution(id_, w, h); });
    resolutionRow->addWidget(resolution_);
    rows->addLayout(resolutionRow);

    // 9–10. Lens shift.
    const auto shiftRow = [this, rows](const QString& label, double limit, QSlider*& slider, QLabel*& text,
                                       bool vertical) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(label, this));
        // slider and text are references to the card's members, so this call fills shiftV_ and
        // shiftVText_, or their horizontal pair.
        slider = new QSlider(Qt::Horizontal, this);
        // The slider counts whole steps of 1 / kSliderScale. A limit of 1.0 gives -kSliderScale to
        // kSliderScale, and 0.5 gives half of that on either side.
        slider->setRange(int(-limit * kSliderScale), int(limit * kSliderScale));
        row->addWidget(slider, 1);
        text = new QLabel(this);
        text->setFixedWidth(44);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont digits = text->font();
        digits.setStyleHint(QFont::Monospace);
        digits.setFamily(QStringLiteral("monospace"));
        text->setFont(digits);
        row->addWidget(text);
        rows->addLayout(row);
        // valueChanged also comes during a drag, so the study follows the handle. The division
        // undoes the scaling in sliderPosition(), and the cast to double keeps it from dropping
        // the fraction. Only this and vertical are captured, because the references end with the
        // call.
        connect(slider, &QSlider::valueChanged, this,
                [this, vertical](int v) { editor_.setShift(id_, vertical, double(v) / kSliderScale); });
    };
    // The vertical shift runs to 1.0 either way, the horizontal one only to 0.5.
    shiftRow(texts::kShiftV, 1.0, shiftV_, shiftVText_, true);
    shiftRow(texts::kShiftH, 0.5, shiftH_, shiftHText_, false);

    // 11. Placements.
    placements_ = new QWidget(this);
    auto* placeRow = new QHBoxLayout(placements_);
    placeRow->setContentsMargins(0, 0, 0, 0);
    placeFront_ = new QPushButton(texts::kPlaceFront, placements_);
    placeHeight_ = new QPushButton(texts::kPlaceHeight, placements_);
    placeHeight_->setToolTip(texts::kPlaceHeightHelp);
    for (QPushButton* b : {placeFront_, placeHeight_}) {
        QFont small = b->font();
        small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
        b->setFont(small);
        placeRow->addWidget(b);
    }
    placeRow->addStretch(1);
    rows->addWidget(placements_);

    // 12. Figures.
    figures_ = new QVBoxLayout;
    figures_->setSpacing(3);
    rows->addLayout(figures_);

    // The callbacks are tested at the time of the click, because the owner sets them only after
    // this constructor has returned.
    clicked = [this] {
        if (onSelect) onSelect();
    };
    connect(eye_, &QToolButton::clicked, this, [this] {
        if (onViewFrom) onViewFrom();
    });
    connect(trash_, &QToolButton::clicked, this, [this] {
        if (onDelete) onDelete();
    });
    // textEdited comes from typing alone, so the setText() in refresh() does not write the name
    // back. Each keystroke is stored at once.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { editor_.setName(id_, text); });
    connect(output_, &QComboBox::activated, this, [this](int index) {
        // The first entry, for no output, carries no data. Its invalid QVariant becomes an empty
        // optional, which unbinds the projector.
        const QVariant data = output_->itemData(index);
        editor_.setOutput(id_, data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt);
    });
    // The key must be the one that picked the field's range above: it decides which coordinate the
    // editor changes.
    const auto bindMeter = [this](MeterField* m, const QString& key) {
        connect(m, &MeterField::edited, this, [this, key](double v) { editor_.setCardField(id_, key, v); });
    };
    bindMeter(x_, QStringLiteral("x"));
    bindMeter(y_, QStringLiteral("y"));
    bindMeter(z_, QStringLiteral("z"));
    // A NumberField has no range, unlike a MeterField, so the setter gets whatever finite number
    // was typed.
    connect(throw_, &NumberField::committed, this, [this](double v) { editor_.setThrowRatio(id_, v); });
    connect(lumens_, &NumberField::committed, this, [this](double v) { editor_.setLumens(id_, v); });
    connect(placeFront_, &QPushButton::clicked, this, [this] { editor_.placeFront(id_); });
    connect(placeHeight_, &QPushButton::clicked, this, [this] { editor_.placeAtHeight(id_); });
    // Fills the card before the owner first sees it. The controls are already connected, so
    // refresh() has to set them without triggering their handlers.
    refresh();
}

MeterField* ProjectorCard::meter(const QString& key) const {
    if (key == u"x") return x_;
    if (key == u"y") return y_;
    if (key == u"z") return z_;
    return nullptr;
}

// Returns false, leaving the card as it was, once the study no longer has this projector.
bool ProjectorCard::refresh() {
    const ProjectorSpec* found = editor_.projector(id_);
    if (!found) return false;
    const ProjectorSpec p = *found;  // the editor's study may be replaced by any write below
    const QString dot = dotStyle(StudyColors::color(p.colorIndex));
    if (dot_->styleSheet() != dot) dot_->setStyleSheet(dot);  // a style sheet is costly to apply
    // Setting even the same text would move the cursor to the end, so a name being typed in the
    // middle would lose its place.
    if (name_->text() != p.name) name_->setText(p.name);

    {
        QSignalBlocker quiet(output_);
        QStringList listed;
        // Id and name are joined, so a rename or a new order counts as a change as well as an
        // output added or removed.
        for (const OutputConfig& o : editor_.outputs()) listed << o.id.toString() + o.name;
        if (listed != listedOutputs_) {
            // Rebuilt only when the outputs change, never under the picker's own signal.
            listedOutputs_ = listed;
            output_->clear();
            output_->addItem(texts::kNoOutput);
            for (const OutputConfig& o : editor_.outputs()) output_->addItem(o.name, o.id);
        }
        // Entry 0 means no output, and -1 means bound but not found so far. With outputs A and B
        // the entries are none, A, B: a projector bound to B gets 2, and -1 once B is gone.
        int current = p.outputID ? -1 : 0;
        for (int i = 1; i < output_->count(); ++i)
            if (p.outputID && output_->itemData(i).toUuid() == *p.outputID) current = i;
        // An output that is gone stays bound: nothing is marked.
        output_->setCurrentIndex(current);
    }

    // locale_ is empty at first, so the first refresh() hands the locale to the fields; later ones
    // do so only after a change. It comes before the values, which are then shown in the right
    // format.
    if (locale_ != editor_.locale()) {
        locale_ = editor_.locale();
        for (MeterField* m : {x_, y_, z_}) m->setLocale(*locale_);
        throw_->setLocale(*locale_);
        lumens_->setLocale(*locale_);
    }
    x_->setValue(p.x);
    y_->setValue(p.y);
    z_->setValue(p.z);
    throw_->setValue(p.throwRatio);
    lumens_->setValue(p.lumens);
    const QString resolution = resolutionText(p.pixelWidth, p.pixelHeight);
    if (resolution_->text() != resolution) resolution_->setText(resolution);

    for (bool vertical : {true, false}) {
        QSlider* s = shiftSlider(vertical);
        const double shift = vertical ? p.shiftV : p.shiftH;
        // Without this, setValue() would run the slider's handler and store the rounded, clamped
        // position in place of the exact shift.
        QSignalBlocker quiet(s);
        // While the user holds the handle it is left where it is, and only the percentage beside
        // it follows.
        if (!s->isSliderDown()) s->setValue(sliderPosition(shift, s));
        // Taken from the stored shift, not from the slider, so a value outside the range or
        // between two steps still reads as it is.
        const QString percent = percentText(shift);
        if (shiftText(vertical)->text() != percent) shiftText(vertical)->setText(percent);
    }

    const bool bound = editor_.boundOutput(p) != nullptr;
    // isHidden() tells the row's own state, whereas isVisible() is also false while the card
    // itself is not on screen. Equal values mean the row is wrong: hidden though bound, or shown
    // though unbound.
    if (placements_->isHidden() == bound) placements_->setVisible(bound);
    showLines(editor_.lines(p));
    return true;
}

void ProjectorCard::showLines(const std::vector<FigureLine>& lines) {
    // lines_ holds what the rows show now, so equal lists need no work.
    if (lines == lines_) return;
    // Rows are kept and only their changed parts redrawn: an edit elsewhere in the study
    // changes a text or two of every card (the overlaps), seldom the number of lines.
    while (rows_.size() > lines.size()) {
        // Surplus rows go from the end, so going from five lines to three drops the last two and
        // the first three stay in place.
        figures_->removeWidget(rows_.back().row);
        rows_.back().row->deleteLater();
        rows_.pop_back();
    }
    while (rows_.size() < lines.size()) {
        LineRow r;
        r.row = new QWidget(this);
        auto* box = new QHBoxLayout(r.row);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(4);
        r.symbol = new QLabel(r.row);
        // Keeps the symbol beside the first line when the text wraps over several.
        r.symbol->setAlignment(Qt::AlignTop);
        box->addWidget(r.symbol);
        r.text = new QLabel(r.row);
        r.text->setWordWrap(true);
        QFont caption = r.text->font();
        caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 2));
        r.text->setFont(caption);
        box->addWidget(r.text, 1);
        figures_->addWidget(r.row);
        r.row->show();
        rows_.push_back(r);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const FigureLine& line = lines[i];
        LineRow& r = rows_[i];
        // lines_ still has the previous lines here. Going from two to three, index 2 is fresh, and
        // the test below stops at that before it reads past the end of lines_.
        const bool fresh = i >= lines_.size();
        // Symbol and text share the tone's colour, so a change of tone redraws the one and
        // recolours the other; a change of wording alone touches neither.
        if (fresh || lines_[i].symbol != line.symbol || lines_[i].tone != line.tone) {
            const QColor colour = toneColour(line.tone);
            r.symbol->setPixmap(symbolPixmap(line.symbol, line.tone));
            QPalette pal = r.text->palette();
            pal.setColor(QPalette::WindowText, colour);
            r.text->setPalette(pal);
        }
        if (r.text->text() != line.text) r.text->setText(line.text);
    }
    // Stored last, since the loop compares against the old lines.
    lines_ = lines;
}

QPixmap ProjectorCard::symbolPixmap(const QString& symbol, FigureLine::Tone tone) {
    // The few symbols in three colours, drawn once; Qt's cache goes with the application.
    const QString key = QStringLiteral("study.line:%1:%2").arg(symbol).arg(int(tone));
    QPixmap pixmap;
    // The cache may drop entries when it is full, so a miss can come at any time and simply draws
    // the symbol again. The size of 12 is not in the key; drawing in a second size would need it
    // there.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = Icons::pixmap(symbol, toneColour(tone), 12);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// The labels remain the card's own, and a pointer is good only until showLines() drops its row.
std::vector<QLabel*> ProjectorCard::lineLabels() const {
    std::vector<QLabel*> out;
    for (const LineRow& r : rows_) out.push_back(r.text);
    return out;
}

}  // namespace zevor::study
