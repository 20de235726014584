/*
 * Shows a list of effects as editable blocks and reports the changed list after each edit. A
 * control copies effects_, changes the copy and hands it to write, which shows it through
 * setEffects and then emits edited. setEffects either refills the existing blocks or, when the
 * effects or their order differ, builds them anew. blocks_ and effects_ run in parallel, one block
 * per effect at the same index, and fill relies on that.
 */
#include "programming/EffectsSection.h"

#include "programming/EffectsLogic.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/SymbolButton.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace zevor {

const QString EffectsSection::kFooter = QStringLiteral(
    "Calcolati dalla scheda video a ogni fotogramma, anche con il cue in onda. Si applicano dall'alto in basso.");

namespace {

QString categorySymbol(VideoEffectCategory c) {
    switch (c) {
    case VideoEffectCategory::color: return QStringLiteral("paintpalette");
    case VideoEffectCategory::blur: return QStringLiteral("aqi.medium");
    case VideoEffectCategory::stylize: return QStringLiteral("sparkles");
    case VideoEffectCategory::distort: return QStringLiteral("hurricane");
    }
    return {};
}

QFont caption(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}

}  // namespace

// colors is kept and passed to the colour wells of blocks built later, so it has to stay valid as
// long as effects can be added or shown.
EffectsSection::EffectsSection(ColorChooser* colors, QWidget* parent) : QWidget(parent), colors_(colors) {
    setObjectName(QStringLiteral("effectsSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // The blocks have a layout of their own, so rebuild can append to it and they still stay above
    // the row with the add button.
    column_ = new QVBoxLayout;
    column_->setSpacing(8);
    v->addLayout(column_);
    auto* addRow = new QHBoxLayout;
    auto* add = new QPushButton(Icons::icon(QStringLiteral("plus"), Qt::white), QStringLiteral("Aggiungi effetto"));
    add->setObjectName(QStringLiteral("addEffect"));
    menu_ = new QMenu(add);
    for (const auto& g : Effects::groups()) {
        menu_->addSection(g.title);
        for (VideoEffectKind k : g.kinds) {
            QAction* a = menu_->addAction(label(k));
            connect(a, &QAction::triggered, this, [this, k] {
                auto next = effects_;
                Effects::add(next, k);
                write(std::move(next));
            });
        }
    }
    add->setMenu(menu_);
    addRow->addWidget(add);
    addRow->addStretch(1);
    removeAll_ = new QPushButton(QStringLiteral("Togli tutti"));
    removeAll_->setObjectName(QStringLiteral("removeAllEffects"));
    removeAll_->setFlat(true);
    removeAll_->setFont(caption(font()));
    removeAll_->setStyleSheet(QStringLiteral("color: #ff453a"));
    connect(removeAll_, &QPushButton::clicked, this, [this] { write({}); });
    addRow->addWidget(removeAll_);
    v->addLayout(addRow);
    // Comes last because fill also sets the visibility of removeAll_, which must exist by then.
    rebuild();
}

// Only ids and kinds, in order, decide whether the blocks can stay: the handlers of a block hold
// its effect's id, and its sliders come from the kind's table. A changed value or switch leads to
// fill, while an added, removed or moved effect leads to rebuild.
void EffectsSection::setEffects(const std::vector<VideoEffect>& effects) {
    const bool sameBlocks =
        effects.size() == effects_.size() &&
        std::equal(effects.begin(), effects.end(), effects_.begin(),
                   [](const VideoEffect& a, const VideoEffect& b) { return a.id == b.id && a.kind == b.kind; });
    // Replaced only after the comparison above, which needs the old list.
    effects_ = effects;
    if (sameBlocks && blocks_.size() == effects_.size())
        fill();
    else
        rebuild();
}

// The new list is shown and stored before the signal, so a listener that calls effects() already
// gets it. If it passes the same list back to setEffects, the blocks are only refilled.
void EffectsSection::write(std::vector<VideoEffect> next) {
    setEffects(next);
    emit edited(effects_);
}

// Applies change to a copy of the effect with this id. An unknown id leaves the copy equal to
// effects_, so nothing is written.
void EffectsSection::editEffect(const QUuid& id, const std::function<void(VideoEffect&)>& change) {
    auto next = effects_;
    for (auto& e : next)
        if (e.id == id) {
            change(e);
            break;
        }
    // Setting a value that is already there ends here, without a signal to the listeners.
    if (next == effects_) return;
    write(std::move(next));
}

// Builds the widgets and connections of one effect, but sets no values; fill does that afterwards.
// The handlers capture the id and not the position, which shifts when other effects are moved or
// removed.
EffectsSection::Block EffectsSection::makeBlock(const VideoEffect& e) {
    Block b;
    const QUuid id = e.id;
    b.box = new QWidget(this);
    b.box->setObjectName(QStringLiteral("effectBlock"));
    auto* v = new QVBoxLayout(b.box);
    v->setContentsMargins(0, 2, 0, 2);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    b.enabled = new QCheckBox;
    b.enabled->setAccessibleName(QStringLiteral("Attivo"));
    connect(b.enabled, &QCheckBox::toggled, this,
            [this, id](bool on) { editEffect(id, [on](VideoEffect& x) { x.enabled = on; }); });
    head->addWidget(b.enabled);
    auto* symbol = new QLabel;
    symbol->setPixmap(Icons::pixmap(categorySymbol(category(e.kind)), QColor(150, 150, 150), 14));
    head->addWidget(symbol);
    auto* name = new QLabel(label(e.kind));
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    head->addWidget(name);
    head->addStretch(1);
    auto button = [&](const QString& sym, const QString& tip) {
        auto* s = new SymbolButton(sym, QString());
        s->setToolTip(tip);
        head->addWidget(s);
        return s;
    };
    b.up = button(QStringLiteral("chevron.up"), QStringLiteral("Sposta su (si applica prima)"));
    b.down = button(QStringLiteral("chevron.down"), QStringLiteral("Sposta giù (si applica dopo)"));
    b.reset = button(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Valori iniziali"));
    b.remove = button(QStringLiteral("trash"), QStringLiteral("Togli questo effetto"));
    // At either end of the list the move changes nothing, and the comparison then keeps edited
    // from being emitted.
    auto moveBy = [this, id](int by) {
        auto next = effects_;
        Effects::move(next, id, by);
        if (next != effects_) write(std::move(next));
    };
    connect(b.up, &QAbstractButton::clicked, this, [moveBy] { moveBy(-1); });
    connect(b.down, &QAbstractButton::clicked, this, [moveBy] { moveBy(1); });
    connect(b.reset, &QAbstractButton::clicked, this, [this, id] { editEffect(id, Effects::reset); });
    connect(b.remove, &QAbstractButton::clicked, this, [this, id] {
        auto next = effects_;
        Effects::remove(next, id);
        write(std::move(next));
    });
    v->addLayout(head);
    const auto& table = params(e.kind);
    const QFont small = caption(font());
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(small.pointSizeF());
    // Lines, sliders and values are pushed together, so index i means the same parameter in all
    // three, in the kind's table and in setParam.
    for (size_t i = 0; i < table.size(); ++i) {
        auto* line = new QWidget(b.box);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* l = new QLabel(table[i].label);
        l->setFont(small);
        l->setFixedWidth(86);
        row->addWidget(l);
        auto* slider = new DoubleSlider(table[i].minimum, table[i].maximum);
        slider->setObjectName(QStringLiteral("effectParam"));
        connect(slider, &DoubleSlider::doubleValueMoved, this,
                [this, id, i](double x) { editEffect(id, [i, x](VideoEffect& fx) { Effects::setParam(fx, i, x); }); });
        row->addWidget(slider, 1);
        auto* value = new QLabel;
        value->setFont(digits);
        value->setFixedWidth(48);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        v->addWidget(line);
        b.lines.push_back(line);
        b.sliders.push_back(slider);
        b.values.push_back(value);
    }
    // Other kinds leave b.color null, which fill checks before using it.
    if (e.kind == VideoEffectKind::monochrome) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(QStringLiteral("Colore (bianco = bianco e nero)"));
        l->setFont(small);
        row->addWidget(l);
        row->addStretch(1);
        b.color = new ColorWell(colors_);
        b.color->setObjectName(QStringLiteral("effectColor"));
        connect(b.color, &ColorWell::hexChanged, this,
                [this, id](const QString& hex) { editEffect(id, [hex](VideoEffect& x) { x.color = hex; }); });
        row->addWidget(b.color);
        v->addLayout(row);
    }
    return b;
}

// Replaces the blocks completely, in the order of effects_, so that indexes match again before
// fill runs.
void EffectsSection::rebuild() {
    for (auto& b : blocks_) {
        // deleteLater removes the box only once control is back in the event loop. Hiding it at
        // once keeps old and new blocks from showing together.
        b.box->hide();
        // The click that led here may come from a button inside this box, as with remove or up,
        // and its signal is still being delivered. Deleting the box directly would destroy the
        // sender in the middle of that.
        b.box->deleteLater();
    }
    blocks_.clear();
    for (const auto& e : effects_) {
        blocks_.push_back(makeBlock(e));
        column_->addWidget(blocks_.back().box);
    }
    fill();
}

// Writes the current values into existing widgets. It expects blocks_ to match effects_ by index
// and kind, which setEffects and rebuild see to before calling it.
void EffectsSection::fill() {
    for (size_t k = 0; k < blocks_.size(); ++k) {
        const auto& e = effects_[k];
        auto& b = blocks_[k];
        {
            // Without the blocker, setChecked would emit toggled and run editEffect from within
            // this loop, as if the user had clicked.
            const QSignalBlocker quiet(b.enabled);
            b.enabled->setChecked(e.enabled);
        }
        // The first effect can't go up and the last can't go down; a single effect has both
        // buttons disabled.
        b.up->setEnabled(Effects::canMoveUp(effects_, e.id));
        b.down->setEnabled(Effects::canMoveDown(effects_, e.id));
        const auto& table = params(e.kind);
        for (size_t i = 0; i < b.sliders.size(); ++i) {
            const double x = Effects::param(e, i);
            // A slider the user is holding is not moved, so it doesn't jump under the mouse. The
            // text beside it is still updated.
            if (!b.sliders[i]->isSliderDown()) b.sliders[i]->setDoubleValue(x);
            b.values[i]->setText(Effects::format(x, table[i]));
            // A switched-off effect keeps showing its values, greyed out; its switch and the
            // buttons in its head row are not disabled with them.
            b.lines[i]->setEnabled(e.enabled);
        }
        if (b.color) {
            b.color->setHex(e.color);
            b.color->setEnabled(e.enabled);
        }
    }
    // With an empty list there is nothing to remove, so the button is hidden.
    removeAll_->setVisible(!effects_.empty());
}

}  // namespace zevor
