/*
 * Shows an editable row for each modulation in a list, with a thin bar that follows its live
 * value. A row's controls are filled from its list entry first and connected afterwards. Each edit
 * then looks the entry up by id, changes a copy of it and hands a complete new list to the write
 * callback, so the widgets are never the source of truth. A repeating task refreshes the bars
 * apart from this editing path, and it relies on the rows and the list sharing the same order.
 */
#include "audio/views/ModulationSection.h"

#include "shell/Theme.h"
#include "audio/ModulationEditing.h"
#include "audio/views/MeterBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace me = modulationEditing;

namespace {

QLabel* small(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    // Scales from the label's own default font, so small text keeps its proportion to the rest of
    // the interface.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    return l;
}

// Formats to two decimals, then trims from the right: 1.50 becomes 1.5, and 2.00 loses both zeros
// and then the bare decimal point, giving 2.
QString rateText(double rate) {
    // At most two decimals, in the operator's locale (1,5).
    QString t = QLocale().toString(rate, 'f', 2);
    const QChar point = QLocale().decimalPoint().at(0);
    // Zeros are trimmed only when there is a fraction. The loop stops at the decimal point, so
    // 10.00 ends as 10 and not as 1.
    if (t.contains(point)) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(point)) t.chop(1);
    }
    return t;
}

}  // namespace

ModulationSection::ModulationSection(std::vector<Modulation> modulations, Write write, Services services,
                                     QWidget* parent)
    : QWidget(parent), list_(std::move(modulations)), write_(std::move(write)), s_(services) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    // Rows are added in list order, so index i means the same modulation in rows_ and list_;
    // refreshLive depends on that.
    for (const auto& m : list_) {
        rows_.push_back(buildRow(m));
        v->addWidget(rows_.back().widget);
    }
    auto* add = new QPushButton(QStringLiteral("+ ") + me::add, this);
    add->setObjectName(QStringLiteral("addModulation"));
    add_ = add;
    // Adding only writes a longer copy of the list; neither list_ nor rows_ grows here.
    connect(add, &QPushButton::clicked, this, [this] {
        auto next = list_;
        next.push_back(me::made());
        write_(std::move(next));
    });
    v->addWidget(add, 0, Qt::AlignLeft);
    auto* footer = small(me::footer, this);
    footer->setWordWrap(true);
    QPalette p = footer->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    p.setColor(QPalette::WindowText, c);
    footer->setPalette(p);
    v->addWidget(footer);
    // Fills the bars once now, so they don't wait for the first tick of the repeating task.
    refreshLive();
    // With no rows there are no bars to move, so nothing is scheduled and live_ stays unset.
    if (s_.scheduler && !rows_.empty()) {
        // The weak pointer turns a call that arrives after the section is gone into a no-op. A
        // hidden section keeps its task but skips the work.
        QPointer<ModulationSection> self(this);
        live_ = s_.scheduler->every(kLiveInterval, [self] {
            if (self && self->isVisible()) self->refreshLive();
        });
    }
}

// Cancels the task only if one was started. The scheduler is used here, so it has to outlive the
// section.
ModulationSection::~ModulationSection() {
    if (live_ && s_.scheduler) s_.scheduler->cancel(*live_);
}

void ModulationSection::change(const Modulation& m) { write_(me::replaced(list_, m)); }

void ModulationSection::refreshLive() {
    // The time is read once, so all bars show the same instant. Without a clock it is 0, and
    // without a value source each bar shows 0.
    const double now = s_.clock ? s_.clock->now() : 0;
    for (size_t i = 0; i < rows_.size() && i < list_.size(); ++i)
        rows_[i].live->setValue(s_.values ? s_.values->value(list_[i], now) : 0);
}

// Builds the widgets from m, then connects them. Connecting last matters: setChecked and setValue
// emit signals, and connected earlier they would write the list while the row is still being
// built. The shape, sync, cycle and hz controls exist only in some cases, so their connections are
// guarded by null checks.
ModulationSection::Row ModulationSection::buildRow(const Modulation& m) {
    Row r;
    r.widget = new QWidget(this);
    r.widget->setObjectName(QStringLiteral("modulationRow"));
    auto* col = new QVBoxLayout(r.widget);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // A switched-off modulation stays editable, at half opacity.
    auto* dim = new QGraphicsOpacityEffect(r.widget);
    dim->setOpacity(m.enabled ? 1.0 : 0.5);
    r.widget->setGraphicsEffect(dim);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    r.enabled = new QCheckBox(r.widget);
    r.enabled->setChecked(m.enabled);
    r.enabled->setAccessibleName(me::enabled);
    r.source = new QComboBox(r.widget);
    r.source->setAccessibleName(me::source);
    // The enum value travels as item data, so selecting and reading back don't depend on the order
    // of the entries.
    for (ModSource s : kAllModSources) r.source->addItem(label(s), int(s));
    r.source->setCurrentIndex(r.source->findData(int(m.source)));
    auto* arrow = new QLabel(QStringLiteral("→"), r.widget);
    r.target = new QComboBox(r.widget);
    r.target->setAccessibleName(me::target);
    for (ModTarget t : kAllModTargets) r.target->addItem(me::targetLabel(t), int(t));
    r.target->setCurrentIndex(r.target->findData(int(m.target)));
    auto* trash = new QToolButton(r.widget);
    trash->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    trash->setAutoRaise(true);
    trash->setToolTip(me::remove);
    r.remove = trash;
    first->addWidget(r.enabled);
    first->addWidget(r.source, 1);
    first->addWidget(arrow);
    first->addWidget(r.target, 1);
    first->addWidget(trash);
    col->addLayout(first);

    auto* second = new QHBoxLayout;
    second->addWidget(small(me::amount, r.widget));
    r.amount = new QSlider(Qt::Horizontal, r.widget);
    r.amount->setRange(-100, 100);
    // The slider works in whole percent: -0.5 becomes -50, 0.256 rounds to 26, and 1.7 is clamped
    // to 100.
    r.amount->setValue(int(std::lround(std::clamp(m.amount, -1.0, 1.0) * 100)));
    r.amountText = small(me::amountText(m.amount), r.widget);
    // Fixed-pitch digits in a fixed-width, right-aligned label keep the slider from shifting as
    // the number changes.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(r.amountText->font().pointSizeF());
    r.amountText->setFont(fixed);
    r.amountText->setFixedWidth(44);
    r.amountText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    second->addWidget(r.amount, 1);
    second->addWidget(r.amountText);
    col->addLayout(second);

    if (m.source == ModSource::lfo) {
        auto* third = new QHBoxLayout;
        third->addWidget(small(me::shape, r.widget));
        r.shape = new QComboBox(r.widget);
        r.shape->setMaximumWidth(200);
        for (LFOShape s : kAllLFOShapes) r.shape->addItem(me::shapeLabel(s), int(s));
        r.shape->setCurrentIndex(r.shape->findData(int(m.shape)));
        r.sync = new QCheckBox(me::sync, r.widget);
        r.sync->setChecked(m.syncToBPM);
        third->addWidget(r.shape);
        third->addWidget(r.sync);
        third->addStretch(1);
        col->addLayout(third);

        auto* fourth = new QHBoxLayout;
        // Both branches edit the same rate field: synced, it is picked from a list of cycle
        // lengths; otherwise it is typed or stepped per second.
        if (m.syncToBPM) {
            fourth->addWidget(small(me::cycle, r.widget));
            r.cycle = new QComboBox(r.widget);
            r.cycle->setMaximumWidth(260);
            for (double b : me::kSyncedRates) r.cycle->addItem(me::syncedRateLabel(b), b);
            // A rate that matches none of the synced choices gives -1, which leaves the box with
            // nothing selected.
            r.cycle->setCurrentIndex(me::syncedRateIndex(m.rate).value_or(-1));
            fourth->addWidget(r.cycle);
        } else {
            fourth->addWidget(small(me::perSecond, r.widget));
            r.hz = new QLineEdit(rateText(m.rate), r.widget);
            r.hz->setAccessibleName(QStringLiteral("Hz"));
            r.hz->setFixedWidth(56);
            auto* down = new QToolButton(r.widget);
            down->setText(QStringLiteral("−"));
            auto* up = new QToolButton(r.widget);
            up->setText(QStringLiteral("+"));
            r.slower = down;
            r.faster = up;
            fourth->addWidget(r.hz);
            fourth->addWidget(down);
            fourth->addWidget(up);
        }
        fourth->addStretch(1);
        col->addLayout(fourth);
    }

    r.live = new MeterBar(Theme::preview, r.widget);
    r.live->setFixedHeight(4);
    col->addWidget(r.live);

    // Edits: the whole list with this row changed, written once.
    const QUuid id = m.id;
    // Reads the entry from list_ when the signal arrives. The id is captured by value, so the
    // handlers don't hold on to the reference m. An id no longer in the list yields a default
    // Modulation.
    auto current = [this, id]() -> Modulation {
        for (const auto& e : list_)
            if (e.id == id) return e;
        return {};
    };
    connect(r.enabled, &QCheckBox::toggled, this, [this, current](bool on) {
        Modulation e = current();
        e.enabled = on;
        change(e);
    });
    connect(r.source, &QComboBox::activated, this, [this, current, box = r.source](int i) {
        Modulation e = current();
        e.source = ModSource(box->itemData(i).toInt());
        change(e);
    });
    connect(r.target, &QComboBox::activated, this, [this, current, box = r.target](int i) {
        Modulation e = current();
        e.target = ModTarget(box->itemData(i).toInt());
        change(e);
    });
    connect(trash, &QToolButton::clicked, this, [this, id] { write_(me::removed(list_, id)); });
    // The amount is written when the drag ends (the section is built again
    // after every write); the text follows the drag.
    QSlider* amount = r.amount;
    QLabel* amountText = r.amountText;
    auto writeAmount = [this, current, amount] {
        Modulation e = current();
        e.amount = amount->value() / 100.0;
        // Dragging away and back to the stored amount writes nothing.
        if (e.amount != current().amount) change(e);
    };
    connect(amount, &QSlider::valueChanged, this, [amount, amountText, writeAmount](int v) {
        amountText->setText(me::amountText(v / 100.0));
        // Keyboard and wheel changes come without a held handle and without a release signal, so
        // they are written at once.
        if (!amount->isSliderDown()) writeAmount();
    });
    connect(amount, &QSlider::sliderReleased, this, writeAmount);
    if (r.shape) {
        connect(r.shape, &QComboBox::activated, this, [this, current, box = r.shape](int i) {
            Modulation e = current();
            e.shape = LFOShape(box->itemData(i).toInt());
            change(e);
        });
        connect(r.sync, &QCheckBox::toggled, this, [this, current](bool on) {
            Modulation e = current();
            e.syncToBPM = on;
            change(e);
        });
    }
    if (r.cycle) {
        connect(r.cycle, &QComboBox::activated, this, [this, current, box = r.cycle](int i) {
            Modulation e = current();
            e.rate = box->itemData(i).toDouble();
            change(e);
        });
    }
    if (r.hz) {
        QLineEdit* hz = r.hz;
        // This signal also comes when the field merely loses focus, hence the check below that
        // skips an unchanged rate.
        connect(hz, &QLineEdit::editingFinished, this, [this, current, hz] {
            bool ok = false;
            // Parsed with the same locale rateText formats with, so 1,5 is read back as 1.5 where
            // the comma is the decimal point.
            const double v = QLocale().toDouble(hz->text().trimmed(), &ok);
            Modulation e = current();
            // Text that is no number (or no finite one) puts the rate back.
            if (!ok || !std::isfinite(v)) {
                hz->setText(rateText(e.rate));
                return;
            }
            if (v == e.rate) return;
            e.rate = v;
            change(e);
        });
        connect(r.slower, &QToolButton::clicked, this, [this, current] {
            Modulation e = current();
            // Steps from the stored rate, not from the text in the field.
            e.rate = me::steppedRate(e.rate, -1);
            change(e);
        });
        connect(r.faster, &QToolButton::clicked, this, [this, current] {
            Modulation e = current();
            e.rate = me::steppedRate(e.rate, 1);
            change(e);
        });
    }
    return r;
}

}  // namespace zevor
