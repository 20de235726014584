
/*
 * Shows and edits the remote-control settings, with a form on the left and a log of received
 * messages on the right. The build methods create the widgets once; refresh() then copies the
 * state of the service into them whenever one of its signals, or one from the show, arrives. User
 * edits go the other way, through editSettings() or direct calls on the service, and the widgets
 * are not treated as the source of truth. Since both directions meet in the same controls,
 * refresh() blocks signals where setting a value would otherwise count as an edit. The log has its
 * own incremental refresh.
 */
#include "app/RemoteSettingsPane.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "remote/OscServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

namespace pt = texts::pane;
using namespace remotepane;

namespace {

const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);
const QColor kGreen(52, 199, 89);

QColor secondary() { return QApplication::palette().color(QPalette::PlaceholderText); }

// Sizes are relative to the application font and do not go below 6 points: 13 with a delta of -1
// gives 12, while 7 with -2 gives 6. A font set in pixels reports a point size of -1 and so lands
// on 6 as well.
QFont caption(int delta = -1, bool mono = false) {
    QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    f.setPointSizeF(std::max(6.0, QApplication::font().pointSizeF() + delta));
    return f;
}

// Both roles are set because widgets differ in which one they draw their text with. The rest of
// the palette is kept.
void tint(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QLabel* smallLabel(const QString& text, QWidget* parent, int delta = -1, bool mono = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(caption(delta, mono));
    return l;
}

QToolButton* iconButton(const QString& symbol, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(remoteSymbol(symbol, secondary()));
    // An icon cannot be asked what it shows, so the name is kept as a property for setSymbol() to
    // compare with.
    b->setProperty("symbol", symbol);
    b->setToolTip(tip);
    return b;
}

void setSymbol(QToolButton* b, const QString& symbol) {
    // refresh() runs often, and this avoids drawing an icon that is already in place.
    if (b->property("symbol").toString() == symbol) return;
    b->setProperty("symbol", symbol);
    b->setIcon(remoteSymbol(symbol, secondary()));
}

// A bold header over a framed group; the returned panel holds the rows, its
// parent the header and the panel both.
QFrame* section(const QString& title, QWidget* parent, const QString& name) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* header = new QLabel(title, holder);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    v->addWidget(header);
    auto* panel = new QFrame(holder);
    panel->setFrameShape(QFrame::StyledPanel);
    v->addWidget(panel);
    // Callers put their layout on the panel, but must add its parent to the form, or the header
    // would be left out.
    return panel;
}

QFormLayout* formOf(QFrame* panel) {
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(10, 8, 10, 8);
    // Fields stretch to the width of the form, except those with a fixed size, such as the port.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// Compact, so the four columns fit the form's width.
QToolButton* learnButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(texts::pane::learn);
    b->setFont(caption(-1));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// One line per log entry: the symbol, the text in a fixed font, the time and the source below.
class LogDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The roles under which ActivityMonitor::refresh() stores the second line and the handled
    // state; paint() reads them back.
    static constexpr int kDetail = Qt::UserRole;
    static constexpr int kHandled = Qt::UserRole + 1;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view passes the same painter to other items, so the font and pen set here must be
        // undone at the end.
        p->save();
        if (option.state & QStyle::State_Selected) p->fillRect(option.rect, option.palette.highlight());
        const bool handled = index.data(kHandled).toBool();
        const QRect r = option.rect.adjusted(8, 3, -6, -3);
        const QIcon icon = handled ? remoteSymbol(QStringLiteral("checkmark.circle.fill"), kGreen)
                                   : remoteSymbol(QStringLiteral("questionmark.circle"), secondary());
        icon.paint(p, QRect(r.left(), r.top() + 1, 14, 14));
        const QFont mono = caption(-1, true), small = caption(-2);
        const QRect text(r.left() + 20, r.top(), r.width() - 20, QFontMetrics(mono).height());
        p->setFont(mono);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(mono).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(small);
        p->setPen(secondary());
        // QRect::bottom() is the last row inside the rectangle, so adding 2 leaves one free pixel
        // between the lines. With line heights of 16 and 13 in an item at y 0, the first line
        // covers 3 to 18 and the second 20 to 32.
        p->drawText(QRect(text.left(), text.bottom() + 2, text.width(), QFontMetrics(small).height()),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(kDetail).toString());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The height is the two lines plus 9 pixels for the margins and the gap, so heights of 16
        // and 13 give 38. It must follow the fonts and offsets used in paint(), or the second line
        // would be cut.
        return {200, QFontMetrics(caption(-1, true)).height() + QFontMetrics(caption(-2)).height() + 9};
    }
};

}  // namespace

// Draws a named symbol as vector shapes scaled to the size. The names are matched exactly, and an
// unknown one gives a fully transparent icon. A new symbol needs a branch here before any button
// can show it.
QIcon remoteSymbol(const QString& name, const QColor& color, int size) {
    const qreal dpr = 2;
    // The pixmap has twice the pixels in each direction, but the device pixel ratio lets the
    // drawing code keep logical units: size 16 makes a 32 by 32 pixmap with coordinates from 0 to
    // 16.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Lines are a tenth of the size, but at least 1.2 units: 1.6 at size 16, and 1.2 at size 10.
    const qreal s = size, c = s / 2, pen = std::max(1.2, s / 10);
    QPen line(color, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The circle is inset by one pen width, so that its stroke, which extends half a pen outwards,
    // is not clipped at the edge.
    const QRectF circle(pen, pen, s - 2 * pen, s - 2 * pen);
    auto mark = [&](const QColor& ink, const QString& text) {
        QFont f = p.font();
        // The glyph is sized in pixels so that it scales with the symbol and not with the user's
        // font: size 16 gives int(11.2), which is 11.
        f.setPixelSize(int(s * 0.7));
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(circle, Qt::AlignCenter, text);
    };
    if (name == QLatin1String("dot.radiowaves.left.and.right") || name == QLatin1String("antenna.radiowaves.left.and.right")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(c, c), s * 0.12, s * 0.12);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // At size 16 the radii are 4.48 and 7.04; with half the pen width of 1.6 added, the outer
        // one reaches 7.84 and stays within the half size of 8.
        for (qreal r : {s * 0.28, s * 0.44}) {
            const QRectF arc(c - r, c - r, 2 * r, 2 * r);
            // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The
            // first arc runs from -45 to 45 degrees on the right, the second from 135 to 225 on
            // the left.
            p.drawArc(arc, -45 * 16, 90 * 16);
            p.drawArc(arc, 135 * 16, 90 * 16);
        }
    } else if (name == QLatin1String("pause.circle")) {
        p.setPen(line);
        p.drawEllipse(circle);
        p.drawLine(QPointF(c - s * 0.12, c - s * 0.18), QPointF(c - s * 0.12, c + s * 0.18));
        p.drawLine(QPointF(c + s * 0.12, c - s * 0.18), QPointF(c + s * 0.12, c + s * 0.18));
    } else if (name == QLatin1String("checkmark.circle.fill") || name == QLatin1String("xmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        // The mark inside the filled disc is white whatever the colour asked for; the colour is
        // that of the disc.
        QPen white(Qt::white, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(white);
        if (name.startsWith(QLatin1String("checkmark"))) {
            p.drawPolyline(QPolygonF({QPointF(s * 0.3, c), QPointF(s * 0.45, s * 0.66), QPointF(s * 0.72, s * 0.34)}));
        } else {
            p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
            p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
        }
    } else if (name == QLatin1String("questionmark.circle")) {
        p.setPen(line);
        p.drawEllipse(circle);
        mark(color, QStringLiteral("?"));
    } else if (name == QLatin1String("checkmark")) {
        p.setPen(line);
        p.drawPolyline(QPolygonF({QPointF(s * 0.2, c), QPointF(s * 0.42, s * 0.72), QPointF(s * 0.8, s * 0.28)}));
    } else if (name == QLatin1String("doc.on.doc")) {
        p.setPen(line);
        // Neither sheet is filled, so both outlines stay visible where they overlap.
        p.drawRoundedRect(QRectF(s * 0.32, s * 0.12, s * 0.5, s * 0.6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(s * 0.16, s * 0.3, s * 0.5, s * 0.6), 1.5, 1.5);
    } else if (name == QLatin1String("exclamationmark.shield")) {
        QPainterPath shield;
        shield.moveTo(c, pen);
        shield.lineTo(s - pen, s * 0.22);
        shield.quadTo(s - pen, s * 0.8, c, s - pen);
        shield.quadTo(pen, s * 0.8, pen, s * 0.22);
        shield.closeSubpath();
        p.setPen(line);
        p.drawPath(shield);
        mark(color, QStringLiteral("!"));
    }
    // Painting has to end before the icon takes its copy, since a pixmap should not be copied
    // while a painter is active on it.
    p.end();
    return QIcon(pm);
}

// ---- monitor ----

ActivityMonitor::ActivityMonitor(RemoteControl& remote, QWidget* parent) : QWidget(parent), remote_(remote) {
    // The header stays fixed above a stack that shows either the list or the placeholder for an
    // empty log. The list and the placeholder both exist for the whole life of the widget, and
    // refresh() merely switches between them.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(10, 10, 10, 10);
    auto* title = new QLabel(pt::received, header);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    h->addWidget(title);
    h->addStretch(1);
    clear_ = new QPushButton(pt::clear, header);
    clear_->setObjectName(QStringLiteral("clearLog"));
    h->addWidget(clear_);
    v->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    v->addWidget(divider);

    stack_ = new QStackedWidget(this);
    list_ = new QListWidget(stack_);
    list_->setObjectName(QStringLiteral("remoteLog"));
    list_->setItemDelegate(new LogDelegate(list_));
    // The delegate gives the same size for any entry, so the view may measure one item and reuse
    // the result for a long log.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    placeholder_ = new QWidget(stack_);
    placeholder_->setObjectName(QStringLiteral("noMessages"));
    auto* pv = new QVBoxLayout(placeholder_);
    pv->addStretch(1);
    auto* symbol = new QLabel(placeholder_);
    symbol->setPixmap(remoteSymbol(QStringLiteral("antenna.radiowaves.left.and.right"), secondary(), 32).pixmap(32, 32));
    symbol->setAlignment(Qt::AlignCenter);
    auto* t = new QLabel(pt::noMessages, placeholder_);
    QFont tf = t->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() + 3);
    t->setFont(tf);
    t->setAlignment(Qt::AlignCenter);
    auto* d = smallLabel(pt::noMessagesHint, placeholder_);
    tint(d, secondary());
    d->setAlignment(Qt::AlignCenter);
    d->setWordWrap(true);
    pv->addWidget(symbol);
    pv->addWidget(t);
    pv->addWidget(d);
    pv->addStretch(1);
    stack_->addWidget(list_);
    stack_->addWidget(placeholder_);
    v->addWidget(stack_, 1);

    // Clearing goes to the service and leaves the list alone; the list follows when logChanged
    // arrives.
    connect(clear_, &QPushButton::clicked, this, [this] { remote_.clearLog(); });
    connect(&remote_, &RemoteControl::logChanged, this, &ActivityMonitor::refresh);
    // This first call shows the entries logged before the pane was opened. It also sets opened_,
    // which is why it does not scroll while later calls may.
    refresh();
}

bool ActivityMonitor::showsPlaceholder() const { return stack_->currentWidget() == placeholder_; }

// Brings the list in line with the service's log by removing what left at the front and adding
// what came at the back. shown_ holds the ids of the listed entries in the same order as the list
// items, so the two must change together. Existing items are kept, which avoids rebuilding the
// whole list for one new message.
void ActivityMonitor::refresh() {
    const auto& log = remote_.log();
    const size_t before = shown_.size();
    // The last id and the scroll position are taken before the list changes, because removing or
    // adding items alters both.
    const std::optional<QUuid> newest = shown_.empty() ? std::nullopt : std::optional(shown_.back());
    const QScrollBar* bar = list_->verticalScrollBar();
    const bool atNewest = bar->value() >= bar->maximum();
    // The service drops entries at the front and appends at the back.
    size_t drop = 0;
    while (drop < shown_.size() && (log.empty() || shown_[drop] != log.front().id)) ++drop;
    // No listed entry matches the front of the log, either because the log is empty or because all
    // the listed ones have been dropped. The list starts afresh, and the loop below adds whatever
    // the log holds.
    if (drop == shown_.size() && !shown_.empty()) {
        list_->clear();
        shown_.clear();
    } else if (drop > 0) {
        // takeItem() hands the item over to the caller, so it has to be deleted here. Index 0 is
        // right on each pass because the remaining items move up.
        for (size_t i = 0; i < drop; ++i) delete list_->takeItem(0);
        shown_.erase(shown_.begin(), shown_.begin() + qsizetype(drop));
    }
    // shown_ now matches the beginning of the log, so its size is the index of the first new
    // entry. With A, B, C listed and a log of C, D, the drop count is 2, shown_ becomes C, and the
    // loop starts at 1 and adds D.
    for (size_t i = shown_.size(); i < log.size(); ++i) {
        const RemoteLogEntry& e = log[i];
        auto* item = new QListWidgetItem(e.text);
        item->setData(LogDelegate::kDetail, monitorDetail(e));
        item->setData(LogDelegate::kHandled, e.handled);
        item->setToolTip(e.text);
        list_->addItem(item);
        shown_.push_back(e.id);
    }
    const bool empty = log.empty();
    clear_->setEnabled(!empty);
    stack_->setCurrentWidget(empty ? placeholder_ : static_cast<QWidget*>(list_));
    // Opening shows the list from its top; later arrivals bring the newest into view. Once the
    // log is full its count stays the same: the list keeps following only if it showed the newest.
    const bool arrived = !shown_.empty() && shown_.back() != newest;
    // With a log that holds three entries, A, B, C turning into B, C, D leaves the count at 3, yet
    // the last id has changed, so arrived is true. A reader who had scrolled up is then left in
    // place, because atNewest is false.
    if (opened_ && (monitorFollows(before, shown_.size()) || (arrived && atNewest))) list_->scrollToBottom();
    opened_ = true;
}

// ---- rows ----

struct RemoteSettingsPane::CommandRow {
    // The pointers below do not own their widgets, which belong to their Qt parents. The action
    // decides what refresh() looks up and what is copied.
    RemoteAction action;
    QLabel* midi = nullptr;
    QToolButton* midiLearn = nullptr;
    QToolButton* midiRemove = nullptr;
    QLabel* key = nullptr;
    QToolButton* keyLearn = nullptr;
    QToolButton* keyRemove = nullptr;
    QToolButton* copy = nullptr;
    // Holds the short-lived "copied" state of the copy button. It is created after the row, as its
    // callback needs the row's address.
    std::unique_ptr<CopyFlash> flash;

    // Sets all changing parts of the row from the service, so it can be called at any time and in
    // any order with the other rows. The MIDI and key halves are independent of each other.
    void refresh(const RemoteControl& remote) {
        const MidiCell m = commandMidiCell(remote, action);
        midi->setText(m.learning ? pt::move : m.text);
        // A learned trigger is shown in the fixed font, while the prompt shown during learning is
        // ordinary text.
        midi->setFont(caption(-1, !m.learning));
        tint(midi, m.learning ? kOrange : secondary());
        midiLearn->setText(m.learning ? pt::cancel : pt::learn);
        // While this row is learning the button means cancel, so it has to stay usable even if
        // learnEnabled is false.
        midiLearn->setEnabled(m.learning || m.learnEnabled);
        midiRemove->setVisible(!m.learning && m.removable);

        const KeyCell k = commandKeyCell(remote, action);
        key->setText(k.text);
        switch (k.kind) {
        // For a fader the key column is informative: the text is dimmed to half opacity, a tooltip
        // explains it, and both buttons are hidden.
        case KeyCell::Kind::fader: {
            QColor tertiary = secondary();
            tertiary.setAlphaF(0.5);
            tint(key, tertiary);
            key->setToolTip(pt::faderKeys);
            keyLearn->hide();
            keyRemove->hide();
            break;
        }
        // The prompt takes the place of the buttons, so key learning, unlike MIDI learning, has no
        // cancel button in the row.
        case KeyCell::Kind::learning:
            key->setFont(caption(-1));
            tint(key, kOrange);
            keyLearn->hide();
            keyRemove->hide();
            break;
        case KeyCell::Kind::idle:
            key->setFont(caption(-1, true));
            tint(key, secondary());
            keyLearn->show();
            keyRemove->setVisible(k.removable);
            break;
        }
        // The icon follows the flash state, so the row has to be refreshed both when the flash
        // starts and when it ends.
        setSymbol(copy, flash->copied() ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    }
};

// One cue-related target with its MIDI trigger. These rows come and go with the mappings, whereas
// command rows are created once.
struct RemoteSettingsPane::AssignmentRow {
    RemoteTarget target;
    QWidget* row = nullptr;
    QLabel* trigger = nullptr;
    QToolButton* learn = nullptr;
    QToolButton* remove = nullptr;

    // Works like the MIDI half of a command row, but with the prompt for cue assignments.
    void refresh(const RemoteControl& remote) {
        const MidiCell m = assignmentMidiCell(remote, target);
        trigger->setText(m.learning ? pt::pressOrMove : m.text);
        trigger->setFont(caption(-1, !m.learning));
        tint(trigger, m.learning ? kOrange : secondary());
        learn->setText(m.learning ? pt::cancel : pt::learn);
        learn->setEnabled(m.learning || m.learnEnabled);
        remove->setVisible(!m.learning && m.removable);
    }
};

// ---- pane ----

RemoteSettingsPane::RemoteSettingsPane(RemoteControl& remote, ShowController& show, Scheduler& scheduler, Hooks hooks,
                                       QWidget* parent)
    : QWidget(parent), remote_(remote), show_(show), scheduler_(scheduler), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("remoteSettingsPane"));
    // The minimum width leaves room for the form's fixed 600 and the monitor's minimum of 320,
    // with some to spare for the divider.
    setMinimumSize(960, 680);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(600);
    // The form has a fixed width and is meant to scroll vertically, so its content must fit within
    // the 600 pixels less the margins.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* formWidget = new QWidget(scroll);
    auto* form = new QVBoxLayout(formWidget);
    form->setContentsMargins(12, 12, 12, 12);
    form->setSpacing(14);
    // The sections appear in the order of these calls. Each build method adds its own section to
    // the form and stores the widgets that refresh() will need.
    buildOsc(form);
    buildMidi(form);
    buildCommands(form);
    QFrame* assignments = section(pt::assignments, formWidget, QStringLiteral("cueAssignments"));
    // The outer holder is remembered so that hiding it removes the header together with the frame.
    assignmentsBox_ = assignments->parentWidget();
    assignmentsLayout_ = new QVBoxLayout(assignments);
    assignmentsLayout_->setContentsMargins(10, 8, 10, 8);
    form->addWidget(assignmentsBox_);
    form->addStretch(1);
    scroll->setWidget(formWidget);
    row->addWidget(scroll);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);
    monitor_ = new ActivityMonitor(remote_, this);
    monitor_->setMinimumWidth(320);
    row->addWidget(monitor_, 1);

    // These four signals share one signature, which lets a single loop connect them. They all lead
    // to a full refresh, so no handler has to know which widgets a change concerns.
    for (auto signal : {&RemoteControl::settingsChanged, &RemoteControl::stateChanged, &RemoteControl::learnChanged,
                        &RemoteControl::mappingsChanged})
        connect(&remote_, signal, this, &RemoteSettingsPane::refresh);
    connect(&show_, &ShowController::cueMappingsChanged, this, &RemoteSettingsPane::refresh);
    // The labels of assignments are derived from the cue list, so a change to the cues can alter
    // them even when the mappings stay the same.
    connect(&show_, &ShowController::cuesChanged, this, &RemoteSettingsPane::refresh);
    // This must come after all the build calls, because refresh() uses their widgets without
    // checking for null.
    refresh();
}

// The destructor is defined here because the row types are complete in this file, and unique_ptr
// needs the complete type to delete them.
RemoteSettingsPane::~RemoteSettingsPane() = default;

// Edits a copy of the current settings and hands it back whole, so a handler that changes one
// field carries the others over as they are stored. The service sees one assignment per edit, even
// if the function changes several fields.
void RemoteSettingsPane::editSettings(const std::function<void(RemoteSettings&)>& edit) {
    RemoteSettings next = remote_.settings();
    edit(next);
    remote_.setSettings(next);
}

void RemoteSettingsPane::buildOsc(QVBoxLayout* formLayout) {
    QFrame* box = section(pt::osc, formLayout->parentWidget(), QStringLiteral("oscSection"));
    QFormLayout* form = formOf(box);

    oscSwitch_ = new QCheckBox(box);
    oscSwitch_->setObjectName(QStringLiteral("oscEnabled"));
    form->addRow(pt::oscReceive, oscSwitch_);
    // toggled also fires when the state is set from code, which is why refresh() blocks the
    // signals of this switch.
    connect(oscSwitch_, &QCheckBox::toggled, this, [this](bool on) { editSettings([on](RemoteSettings& s) { s.oscEnabled = on; }); });

    port_ = new QLineEdit(box);
    port_->setObjectName(QStringLiteral("oscPort"));
    port_->setFixedWidth(80);
    port_->setAlignment(Qt::AlignRight);
    form->addRow(pt::port, port_);
    // The port is committed when editing ends, not while typing, so partial numbers such as 80 on
    // the way to 8000 are not applied.
    connect(port_, &QLineEdit::editingFinished, this, [this] {
        commitPort(remote_, port_->text());
        // Taken or not, the field shows the stored port.
        port_->setText(portText(remote_.settings().oscPort));
    });

    auto* status = new QWidget(box);
    auto* sh = new QHBoxLayout(status);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(4);
    statusSymbol_ = new QLabel(status);
    statusSymbol_->setObjectName(QStringLiteral("oscStatusSymbol"));
    status_ = new QLabel(status);
    status_->setObjectName(QStringLiteral("oscStatus"));
    sh->addWidget(statusSymbol_);
    sh->addWidget(status_);
    sh->addStretch(1);
    form->addRow(pt::state, status);

    address_ = new QLabel(box);
    address_->setObjectName(QStringLiteral("localAddress"));
    // The address can be selected, so that it can be copied to the sending device.
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(pt::thisAddress, address_);

    hosts_ = new QLineEdit(box);
    hosts_->setObjectName(QStringLiteral("oscAllowedHosts"));
    hosts_->setPlaceholderText(pt::allowPlaceholder);
    hosts_->setAccessibleName(pt::allowTitle);
    hosts_->setFixedWidth(260);
    form->addRow(pt::allowOnly, hosts_);
    // textEdited fires for typing and not for setText(), so refresh() can fill the field without
    // causing an edit. Unlike the port, the text is stored at each keystroke.
    connect(hosts_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editSettings([&text](RemoteSettings& s) { s.oscAllowedHosts = text; }); });

    warning_ = new QWidget(box);
    warning_->setObjectName(QStringLiteral("openNetworkWarning"));
    auto* wh = new QHBoxLayout(warning_);
    wh->setContentsMargins(0, 0, 0, 0);
    auto* wsym = new QLabel(warning_);
    wsym->setPixmap(remoteSymbol(QStringLiteral("exclamationmark.shield"), kOrange, 16).pixmap(16, 16));
    wsym->setAlignment(Qt::AlignTop);
    auto* wtext = smallLabel(pt::openNetwork, warning_);
    wtext->setWordWrap(true);
    tint(wtext, kOrange);
    wh->addWidget(wsym);
    wh->addWidget(wtext, 1);
    // The warning spans both columns. It is created here in any case, and refresh() decides
    // whether it is visible.
    form->addRow(warning_);

    oscCommandsToggle_ = new QToolButton(box);
    oscCommandsToggle_->setObjectName(QStringLiteral("oscCommandsToggle"));
    oscCommandsToggle_->setText(pt::oscCommands);
    oscCommandsToggle_->setCheckable(true);
    oscCommandsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    oscCommandsToggle_->setArrowType(Qt::RightArrow);
    oscCommandsToggle_->setAutoRaise(true);
    form->addRow(oscCommandsToggle_);
    oscCommands_ = new QWidget(box);
    oscCommands_->setObjectName(QStringLiteral("oscCommands"));
    auto* grid = new QGridLayout(oscCommands_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    // Counts the rows of the grid, and after the loop gives the row for the note, which spans both
    // columns.
    int r = 0;
    for (const OscReferenceRow& ref : oscReference()) {
        auto* a = smallLabel(ref.address, oscCommands_, -1, true);
        a->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* m = smallLabel(ref.meaning, oscCommands_);
        tint(m, secondary());
        grid->addWidget(a, r, 0, Qt::AlignLeft);
        grid->addWidget(m, r, 1, Qt::AlignLeft);
        ++r;
    }
    auto* note = smallLabel(pt::oscNote, oscCommands_, -2);
    note->setWordWrap(true);
    tint(note, secondary());
    grid->addWidget(note, r, 0, 1, 2);
    // The reference starts hidden to match the unchecked toggle and its right-pointing arrow; from
    // then on the toggled handler keeps the three in step.
    oscCommands_->hide();
    form->addRow(oscCommands_);
    connect(oscCommandsToggle_, &QToolButton::toggled, this, [this](bool open) {
        oscCommandsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        oscCommands_->setVisible(open);
    });
    formLayout->addWidget(box->parentWidget());
}

// Creates the MIDI section. The source list, the feedback choices and the visibility of the MSC
// rows depend on the state of the service, so they are left for refresh(); the MSC device choices
// are fixed and filled in here.
void RemoteSettingsPane::buildMidi(QVBoxLayout* formLayout) {
    QFrame* box = section(pt::midi, formLayout->parentWidget(), QStringLiteral("midiSection"));
    QFormLayout* form = formOf(box);

    midiSwitch_ = new QCheckBox(box);
    midiSwitch_->setObjectName(QStringLiteral("midiEnabled"));
    form->addRow(pt::midiReceive, midiSwitch_);
    connect(midiSwitch_, &QCheckBox::toggled, this, [this](bool on) { editSettings([on](RemoteSettings& s) { s.midiEnabled = on; }); });

    sources_ = new QLabel(box);
    sources_->setObjectName(QStringLiteral("midiSources"));
    sources_->setWordWrap(true);
    form->addRow(pt::sources, sources_);

    feedback_ = new QComboBox(box);
    feedback_->setObjectName(QStringLiteral("feedbackDestination"));
    feedback_->setToolTip(pt::feedbackTip);
    feedback_->setMaximumWidth(260);
    form->addRow(pt::feedback, feedback_);
    connect(feedback_, &QComboBox::activated, this, [this](int i) {
        const QVariant v = feedback_->itemData(i);
        // The entry for no destination carries no data. Its invalid QVariant becomes nullopt,
        // which keeps it distinct from a destination whose text happens to be empty.
        chooseFeedback(remote_, v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });

    mscSwitch_ = new QCheckBox(box);
    mscSwitch_->setObjectName(QStringLiteral("mscEnabled"));
    form->addRow(pt::msc, mscSwitch_);
    connect(mscSwitch_, &QCheckBox::toggled, this, [this](bool on) { editSettings([on](RemoteSettings& s) { s.mscEnabled = on; }); });

    mscDevice_ = new QComboBox(box);
    mscDevice_->setObjectName(QStringLiteral("mscDeviceID"));
    mscDevice_->setMaximumWidth(120);
    for (const MscChoice& c : mscChoices()) mscDevice_->addItem(c.text, int(c.id));
    // The label is created by hand and kept, because refresh() has to hide it along with the combo
    // box; otherwise it would stand alone in the form.
    mscDeviceLabel_ = new QLabel(pt::mscDevice, box);
    form->addRow(mscDeviceLabel_, mscDevice_);
    connect(mscDevice_, &QComboBox::activated, this, [this](int i) {
        // The id comes from the item's data and not from its position, so the choices may be
        // listed in any order.
        const int id = mscDevice_->itemData(i).toInt();
        editSettings([id](RemoteSettings& s) { s.mscDeviceID = uint8_t(id); });
    });

    mscNote_ = smallLabel(pt::mscNote, box, -2);
    mscNote_->setObjectName(QStringLiteral("mscNote"));
    mscNote_->setWordWrap(true);
    tint(mscNote_, secondary());
    form->addRow(mscNote_);
    formLayout->addWidget(box->parentWidget());
}

// Builds one grid row per remote action, with its MIDI trigger, its key and its OSC address. The
// grid is made once, because the set of actions does not change while the pane is open; later
// updates go through CommandRow::refresh().
void RemoteSettingsPane::buildCommands(QVBoxLayout* formLayout) {
    QFrame* inner = section(pt::commands, formLayout->parentWidget(), QStringLiteral("commandSection"));
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(10, 8, 10, 8);

    learnSwitch_ = new QCheckBox(pt::learnSwitch, inner);
    learnSwitch_->setObjectName(QStringLiteral("learnMode"));
    learnSwitch_->setToolTip(pt::learnSwitchTip);
    v->addWidget(learnSwitch_);
    connect(learnSwitch_, &QCheckBox::toggled, this, [this](bool on) { remote_.setLearnMode(on); });

    auto* gridWidget = new QWidget(inner);
    auto* grid = new QGridLayout(gridWidget);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    int col = 0;
    for (const QString& h : {pt::columnCommand, pt::columnMidi, pt::columnKey, pt::columnOsc}) {
        auto* l = smallLabel(h, gridWidget);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        tint(l, secondary());
        grid->addWidget(l, 0, col++, Qt::AlignLeft);
    }
    auto* line = new QFrame(gridWidget);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 1, 0, 1, 4);

    // Row 0 holds the column titles and row 1 the line, so the commands start at 2.
    int r = 2;
    for (const RemoteActionInfo& a : remoteActions()) {
        auto row = std::make_unique<CommandRow>();
        row->action = a.action;
        // Object names are built from the action's raw name, as in "command." + raw +
        // ".midiLearn", so a widget can be found without relying on translated text.
        const QString id = QStringLiteral("command.") + QString::fromLatin1(a.raw);
        auto* name = new QLabel(QString::fromUtf8(a.label), gridWidget);
        name->setObjectName(id + QStringLiteral(".label"));
        grid->addWidget(name, r, 0);

        auto* midiCell = new QWidget(gridWidget);
        auto* mh = new QHBoxLayout(midiCell);
        mh->setContentsMargins(0, 0, 0, 0);
        mh->setSpacing(4);
        row->midi = smallLabel(QString(), midiCell, -1, true);
        row->midi->setObjectName(id + QStringLiteral(".midi"));
        // The minimum width keeps the buttons aligned between rows when the trigger texts are
        // short.
        row->midi->setMinimumWidth(52);
        row->midiLearn = learnButton(midiCell);
        row->midiLearn->setObjectName(id + QStringLiteral(".midiLearn"));
        row->midiRemove = iconButton(QStringLiteral("xmark.circle.fill"), pt::removeMidi, midiCell);
        row->midiRemove->setObjectName(id + QStringLiteral(".midiRemove"));
        mh->addWidget(row->midi);
        mh->addWidget(row->midiLearn);
        mh->addWidget(row->midiRemove);
        mh->addStretch(1);
        grid->addWidget(midiCell, r, 1);
        const RemoteTarget target = RemoteTarget::action(a.action);
        // The same button starts and cancels: if this row's target is already being learned it is
        // withdrawn, and otherwise it replaces whatever target was set. The handler asks the
        // service instead of reading the button's text.
        connect(row->midiLearn, &QToolButton::clicked, this, [this, target] {
            if (remote_.learnTarget() == target) remote_.setLearnTarget(std::nullopt);
            else remote_.setLearnTarget(target);
        });
        connect(row->midiRemove, &QToolButton::clicked, this, [this, target] { remote_.clearMapping(target); });

        auto* keyCell = new QWidget(gridWidget);
        auto* kh = new QHBoxLayout(keyCell);
        kh->setContentsMargins(0, 0, 0, 0);
        kh->setSpacing(4);
        row->key = smallLabel(QString(), keyCell, -1, true);
        row->key->setObjectName(id + QStringLiteral(".key"));
        row->key->setMinimumWidth(44);
        row->keyLearn = learnButton(keyCell);
        row->keyLearn->setObjectName(id + QStringLiteral(".keyLearn"));
        row->keyRemove = iconButton(QStringLiteral("xmark.circle.fill"), pt::removeKey, keyCell);
        row->keyRemove->setObjectName(id + QStringLiteral(".keyRemove"));
        kh->addWidget(row->key);
        kh->addWidget(row->keyLearn);
        kh->addWidget(row->keyRemove);
        kh->addStretch(1);
        grid->addWidget(keyCell, r, 2);
        const RemoteAction action = a.action;
        // No cancel is needed here, since the learn button is hidden while the key is being
        // learned.
        connect(row->keyLearn, &QToolButton::clicked, this, [this, action] { remote_.setLearnKeyAction(action); });
        connect(row->keyRemove, &QToolButton::clicked, this, [this, action] { remote_.clearKey(action); });

        row->copy = iconButton(QStringLiteral("doc.on.doc"), copyTooltip(a.action), gridWidget);
        row->copy->setObjectName(id + QStringLiteral(".copy"));
        grid->addWidget(row->copy, r, 3, Qt::AlignLeft);
        // The plain pointer stays valid when the unique_ptr is moved into commandRows_ and when
        // that vector grows, because the row itself does not move on the heap.
        CommandRow* raw = row.get();
        // The callback redraws this one row, so that the copy icon changes without a refresh of
        // the whole pane.
        row->flash = std::make_unique<CopyFlash>(scheduler_, [this, raw] { raw->refresh(remote_); });
        connect(row->copy, &QToolButton::clicked, this, [this, raw] {
            const QString text = copiedAddress(raw->action);
            // A supplied hook replaces the system clipboard entirely. The clipboard itself is
            // checked for null before use.
            if (hooks_.copyText) {
                hooks_.copyText(text);
            } else if (QClipboard* clip = QGuiApplication::clipboard()) {
                clip->clear();
                clip->setText(text);
            }
            // The flash is pressed after the copying, and also when there was no clipboard to
            // write to.
            raw->flash->press();
        });
        commandRows_.push_back(std::move(row));
        ++r;
    }
    v->addWidget(gridWidget);
    auto* footer = smallLabel(pt::commandsFooter, inner, -2);
    footer->setObjectName(QStringLiteral("commandsFooter"));
    footer->setWordWrap(true);
    tint(footer, secondary());
    v->addWidget(footer);
    formLayout->addWidget(inner->parentWidget());
}

// Copies the state of the service into all the widgets of the form. It can run at any time, even
// in the middle of a user's edit or from a click in one of the rows, so it must neither trigger
// edits nor delete a widget that is still sending a signal.
void RemoteSettingsPane::refresh() {
    const RemoteSettings& s = remote_.settings();
    {
        // Without the blockers setChecked() would fire toggled, and its handlers would write the
        // settings or the learn mode back while they are being read. The inner scope ends the
        // blocking before the rest of the pane is updated.
        const QSignalBlocker b1(oscSwitch_), b2(midiSwitch_), b3(mscSwitch_), b4(learnSwitch_);
        oscSwitch_->setChecked(s.oscEnabled);
        midiSwitch_->setChecked(s.midiEnabled);
        mscSwitch_->setChecked(s.mscEnabled);
        learnSwitch_->setChecked(remote_.learnMode());
    }
    // A field being typed in keeps what is typed.
    if (!port_->hasFocus()) port_->setText(portText(s.oscPort));
    // The text is set only if it differs, because setText() moves the cursor and clears the undo
    // history.
    if (!hosts_->hasFocus() && hosts_->text() != s.oscAllowedHosts) hosts_->setText(s.oscAllowedHosts);

    const bool listening = remote_.oscListening();
    const QString symbol = listening ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("pause.circle");
    const QColor ink = listening ? kGreen : secondary();
    status_->setText(remote_.oscStatus());
    tint(status_, ink);
    // The drawn symbol and its colour are remembered as properties, so the pixmap is redrawn only
    // when one of them changes. describe() reads the symbol's name from the same property.
    if (statusSymbol_->property("symbol").toString() != symbol || statusSymbol_->property("ink").value<QColor>() != ink) {
        statusSymbol_->setPixmap(remoteSymbol(symbol, ink).pixmap(14, 14));
        statusSymbol_->setProperty("symbol", symbol);
        statusSymbol_->setProperty("ink", ink);
    }
    // A supplied hook takes precedence over the addresses of this machine. They are read again on
    // each refresh, so a network change shows at the next one.
    address_->setText(addressLine(hooks_.localAddresses ? hooks_.localAddresses() : OSCServer::localIPv4Addresses()));
    warning_->setVisible(showsOpenNetworkWarning(s));

    const SourcesLine line = sourcesLine(remote_.midiStatus(), remote_.midiSources());
    sources_->setText(line.text);
    sources_->setAlignment(line.failed ? Qt::AlignLeft : Qt::AlignRight);
    // Kept as a property because describe() has to mark the failure in text, where the red colour
    // is lost.
    sources_->setProperty("failed", line.failed);
    tint(sources_, line.failed ? kRed : QApplication::palette().color(QPalette::WindowText));

    {
        const QSignalBlocker b(feedback_);
        const auto choices = feedbackChoices(remote_.midiDestinations());
        // The entries are replaced only if their number or one of their texts differs. The loop
        // stops at the first difference, and with unequal counts it does not run at all, so
        // choices[i] stays in range.
        bool same = feedback_->count() == int(choices.size());
        for (int i = 0; same && i < feedback_->count(); ++i) same = feedback_->itemText(i) == choices[size_t(i)].text;
        if (!same) {
            feedback_->clear();
            for (const FeedbackChoice& c : choices)
                feedback_->addItem(c.text, c.destination ? QVariant(*c.destination) : QVariant());
        }
        // The index is set even when the entries are unchanged, since the stored destination can
        // change on its own.
        feedback_->setCurrentIndex(feedbackIndex(choices, s.feedbackDestination));
    }
    // MSC arrives over MIDI, so its switch is greyed out while MIDI is off. The switch keeps its
    // state, and the device row and the note follow the MSC setting alone.
    mscSwitch_->setEnabled(s.midiEnabled);
    mscDevice_->setVisible(s.mscEnabled);
    mscDeviceLabel_->setVisible(s.mscEnabled);
    mscNote_->setVisible(s.mscEnabled);
    {
        const QSignalBlocker b(mscDevice_);
        mscDevice_->setCurrentIndex(mscIndex(s.mscDeviceID));
    }

    for (auto& row : commandRows_) row->refresh(remote_);
    refreshAssignments();
}

// Keeps the assignment rows in step with the show. The rows are rebuilt when the list itself
// changes; otherwise the existing ones are updated in place, so a learned trigger does not replace
// the buttons being used.
void RemoteSettingsPane::refreshAssignments() {
    const auto list = cueAssignments(show_.cueMappings(), show_.cues());
    std::vector<QString> keys;
    // A key joins the target and the label. Renaming a cue can change its label and so leads to a
    // rebuild, while a new trigger on the same target leaves the key equal and needs just the
    // refresh below.
    for (const Assignment& a : list) keys.push_back(a.target.key() + u'\n' + a.label);
    if (keys != assignmentKeys_) {
        // This frees the row records, not the widgets they point to, which are removed from the
        // layout next.
        assignmentRows_.clear();
        // A row's own remove button may be what is calling: its widgets go on the next turn.
        while (QLayoutItem* item = assignmentsLayout_->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                // Deletion comes later, so the old widgets are hidden at once, or they would stay
                // visible without a place in the layout.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        // The widget the layout belongs to becomes the parent of the new rows and thereby their
        // owner.
        QWidget* inner = assignmentsLayout_->parentWidget();
        for (const Assignment& a : list) {
            auto row = std::make_unique<AssignmentRow>();
            row->target = a.target;
            const QString id = QStringLiteral("assignment.") + a.target.key();
            row->row = new QWidget(inner);
            auto* h = new QHBoxLayout(row->row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* label = new QLabel(a.label, row->row);
            label->setObjectName(id + QStringLiteral(".label"));
            h->addWidget(label);
            h->addStretch(1);
            row->trigger = smallLabel(QString(), row->row, -1, true);
            row->trigger->setObjectName(id + QStringLiteral(".midi"));
            row->learn = learnButton(row->row);
            row->learn->setObjectName(id + QStringLiteral(".learn"));
            row->remove = iconButton(QStringLiteral("xmark.circle.fill"), pt::removeAssignment, row->row);
            row->remove->setObjectName(id + QStringLiteral(".remove"));
            h->addWidget(row->trigger);
            h->addWidget(row->learn);
            h->addWidget(row->remove);
            // The handlers capture a copy of the target, because both the local list and the row
            // record can be gone when a click arrives.
            const RemoteTarget target = a.target;
            connect(row->learn, &QToolButton::clicked, this, [this, target] {
                if (remote_.learnTarget() == target) remote_.setLearnTarget(std::nullopt);
                else remote_.setLearnTarget(target);
            });
            connect(row->remove, &QToolButton::clicked, this, [this, target] { remote_.clearMapping(target); });
            assignmentsLayout_->addWidget(row->row);
            assignmentRows_.push_back(std::move(row));
        }
        // Remembered once the rows exist, so that the next call compares with what is actually on
        // display.
        assignmentKeys_ = keys;
    }
    for (auto& row : assignmentRows_) row->refresh(remote_);
    // With no assignments the whole section disappears, header included.
    assignmentsBox_->setVisible(!assignmentRows_.empty());
}

// Renders the pane as lines of text, read from the widgets and not from the service. It therefore
// reports what the last refresh put on screen, including text typed but not yet committed.
QStringList RemoteSettingsPane::describe() const {
    const auto yes = [](bool on) { return on ? QStringLiteral("sì") : QStringLiteral("no"); };
    const auto row = [](const QString& label, const QString& value) { return label + QStringLiteral(": ") + value; };
    QStringList out;
    out << pt::osc << row(pt::oscReceive, yes(oscSwitch_->isChecked())) << row(pt::port, port_->text())
        << row(pt::state, status_->text() + QStringLiteral(" [") + statusSymbol_->property("symbol").toString() +
                              QLatin1Char(']'))
        << row(pt::thisAddress, address_->text())
        << row(pt::allowOnly, hosts_->text().isEmpty() ? QLatin1Char('(') + pt::allowTitle + QLatin1Char(')')
                                                       : hosts_->text());
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false while
    // the pane has not been shown, and would drop these lines from the description.
    if (!warning_->isHidden()) out << QStringLiteral("avviso: ") + pt::openNetwork;
    out << pt::midi << row(pt::midiReceive, yes(midiSwitch_->isChecked()))
        << row(pt::sources, sources_->text() + (sources_->property("failed").toBool() ? QStringLiteral(" [errore]")
                                                                                       : QString()))
        << row(pt::feedback, feedback_->currentIndex() < 0 ? pt::none : feedback_->currentText())
        << row(pt::msc, yes(mscSwitch_->isChecked()) + (mscSwitch_->isEnabled() ? QString() : QStringLiteral(" [spento]")));
    if (!mscDevice_->isHidden()) out << row(pt::mscDevice, mscDevice_->currentText());
    out << pt::commands << row(pt::learnSwitch, yes(learnSwitch_->isChecked()));
    for (const auto& r : commandRows_) {
        QString midi = r->midi->text();
        // The button's text shows whether the row is learning, since refresh() sets it to the
        // cancel label in that state alone.
        if (r->midiLearn->text() == pt::cancel) midi += QStringLiteral(" [") + pt::cancel + QLatin1Char(']');
        out << QString::fromUtf8(info(r->action).label) + QStringLiteral(" | ") + midi + QStringLiteral(" | ") +
                   r->key->text() + QStringLiteral(" | ") + copiedAddress(r->action);
    }
    if (!assignmentsBox_->isHidden()) {
        out << pt::assignments;
        // The row record has no pointer to the label, so it is looked up by the object name given
        // in refreshAssignments(). The two must build that name in the same way, as the result is
        // used without a null check.
        for (const auto& a : assignmentRows_)
            out << a->row->findChild<QLabel*>(QStringLiteral("assignment.") + a->target.key() + QStringLiteral(".label"))
                           ->text() +
                       QStringLiteral(" | ") + a->trigger->text();
    }
    // The log is summed up by its number of entries, or by the placeholder's text when it is
    // empty.
    out << (monitor_->showsPlaceholder() ? row(pt::received, pt::noMessages)
                                         : row(pt::received, QString::number(monitor_->list()->count())));
    return out;
}

}  // namespace zevor

