/*
 * Edits a single timeline cue, looked up by id at each use, as rows of blocks on a common time
 * scale. A change takes a fresh copy of the cue, alters it and writes it whole through the
 * binding; the controller's cuesChanged signal then runs refresh. That recomputes the lengths and
 * target choices, rebuilds rows if the events differ, and ends in updateScale, which derives
 * pixels per second and feeds ruler and lanes. A scheduler tick moves just the playhead between
 * refreshes. When the cue is gone, a page with a close button replaces the editor.
 */
#include "automation/views/TimelineEditorView.h"

#include "shell/Theme.h"
#include "automation/ShowAutomation.h"
#include "automation/TimelineEditing.h"
#include "automation/views/FieldKeys.h"
#include "automation/views/TimecodeBar.h"
#include "platform/Time.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// The three pickers and their spacing, left of each lane; the ruler and the
// playhead start there too, so zero lines up with the blocks.
constexpr int kPickersWidth = 150 + 8 + 76 + 8 + 64 + 8;
// Used for the layout margins and again by updatePlayhead, which computes its position by hand;
// both must use the same value or the playhead drifts off the ruler.
constexpr int kContentMargin = 16;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QColor secondary(const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); }

// A field with focus is left alone, so a refresh in the middle of typing neither replaces the text
// nor moves the cursor. This is why the handlers that want a stored value shown again clear the
// focus before they call refresh.
void setTextIfIdle(QLineEdit* edit, const QString& text) {
    if (!edit->hasFocus() && edit->text() != text) edit->setText(text);
}

}  // namespace

// ---- lane ----

TimelineLane::TimelineLane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timelineLane"));
    setFixedHeight(26);
    setMouseTracking(false);
}

// During a drag this is also how the block moves: mouseMoveEvent just reports a time, and the new
// position arrives here from the edited cue.
void TimelineLane::setEvent(const TimelineEvent& event, double duration, double pps, QString label, QString tooltip) {
    // Every drag step redraws the sheet: only a lane that changed repaints.
    if (event == event_ && duration == duration_ && pps == pps_ && label == label_ && tooltip == tooltip_) return;
    event_ = event;
    duration_ = duration;
    pps_ = pps;
    label_ = std::move(label);
    tooltip_ = std::move(tooltip);
    update();
}

QRectF TimelineLane::blockRect() const {
    // Far-out values are drawn at the lane's edges, where the lane clips them.
    const double limit = 4.0 * std::max(width(), 1);
    // With a lane 500 px wide the limit is 2000: an event at 1000 s and 10 px/s would start at
    // 10000 and is held at 2000, still out of sight. Widths stop at 4000, so a block held at -2000
    // still spans the whole lane. A NaN passes through the clamp and becomes 0 below.
    const double x = std::clamp(event_.time * pps_, -limit, limit);
    const double w = std::min(blockWidth(duration_, pps_), 2 * limit);
    return QRectF(std::isfinite(x) ? x : 0.0, (height() - 22) / 2.0, w, 22);
}

QColor TimelineLane::blockColour() const {
    switch (event_.action) {
    case TimelineAction::go: {
        QColor c = Theme::program;
        c.setAlphaF(0.85f);
        return c;
    }
    case TimelineAction::stop: return Theme::danger;
    case TimelineAction::fadeOut: return Theme::preview;
    }
    // Reached by a value outside the cases above, which an enum cast from a number can hold.
    return Theme::program;
}

void TimelineLane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::panelRaised);
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    const QRectF block = blockRect();
    p.setBrush(blockColour());
    p.drawRoundedRect(block, 3, 3);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    // The text box is far wider than the block, so the label of a short block runs on over the
    // lane and is cut at the lane's edge, not at the block's.
    p.drawText(QRectF(block.left() + 4, block.top(), 10000, block.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

// A press arms a drag only with the left button and inside the block. Other presses go to the base
// class, which lets them pass on to the parent.
void TimelineLane::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !blockRect().contains(e->position())) return QWidget::mousePressEvent(e);
    pressX_ = e->position().x();
    e->accept();
}

void TimelineLane::mouseMoveEvent(QMouseEvent* e) {
    if (!pressX_) return QWidget::mouseMoveEvent(e);
    const double dx = e->position().x() - *pressX_;
    // Movement below 2 px counts as a click. Once dragStart_ is set the threshold no longer
    // applies, so a block can be brought back exactly to where it began.
    if (!dragStart_ && std::abs(dx) < 2) return;  // not a drag yet
    if (!dragStart_) dragStart_ = event_.time;
    // The time is worked out from the start of the drag and the total distance, not from the
    // previous step, so rounding does not add up along the way. event_.time cannot serve as the
    // base because setEvent changes it during the drag.
    const double time = draggedTime(*dragStart_, dx, pps_);
    // Steps that round to the time already shown are not reported, which saves a write to the cue
    // for each pixel moved.
    if (dragged && time != event_.time) dragged(time);
}

// The release position counts as a last move, but only if a drag has begun; a plain click leaves
// the time as it was.
void TimelineLane::mouseReleaseEvent(QMouseEvent* e) {
    if (pressX_ && dragStart_) mouseMoveEvent(e);
    pressX_.reset();
    dragStart_.reset();
}

// The tooltip belongs to the block and not to the whole lane. Returning true ends the handling
// here, so moving the question to empty lane space hides the tip.
bool TimelineLane::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (blockRect().contains(help->pos())) QToolTip::showText(help->globalPos(), tooltip_, this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

// ---- ruler and playhead ----

TimelineRuler::TimelineRuler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timelineRuler"));
    setFixedHeight(20);
}

void TimelineRuler::setScale(double length, double pps) {
    if (length == length_ && pps == pps_) return;
    length_ = length;
    pps_ = pps;
    update();
}

// Computed on demand from the current scale, so painting and describe() give the same ticks.
std::vector<double> TimelineRuler::ticks() const { return rulerTicks(length_, pps_); }

void TimelineRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor colour = secondary(this);
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(9);
    p.setFont(f);
    const int h = height();
    for (double t : ticks()) {
        const double x = t * pps_;
        p.setPen(QPen(colour, 1));
        p.drawLine(QPointF(x, h - 6), QPointF(x, h));
        p.drawText(QRectF(x + 2, 0, 200, 12), Qt::AlignLeft | Qt::AlignVCenter, formatTime(t));
    }
}

TimelinePlayhead::TimelinePlayhead(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timelinePlayhead"));
    // The playhead is raised above the rows; without this attribute it would swallow presses on
    // the blocks beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(2);
}

void TimelinePlayhead::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 59, 48));
}

// ---- editor ----

TimelineEditorView::TimelineEditorView(ShowController& controller, const QUuid& cueID, Services services,
                                       QWidget* parent)
    : QWidget(parent), controller_(controller), cueID_(cueID), s_(services) {
    setObjectName(QStringLiteral("timelineEditor"));
    setMinimumSize(1050, 540);
    setAutoFillBackground(true);
    QPalette pal = Theme::darkPalette();
    pal.setColor(QPalette::Window, Theme::background);
    setPalette(pal);

    pages_ = new QStackedLayout(this);
    missing_ = new QWidget(this);
    auto* m = new QVBoxLayout(missing_);
    m->setContentsMargins(40, 40, 40, 40);
    m->addStretch(1);
    auto* gone = new QLabel(QStringLiteral("Timeline non trovata"), missing_);
    gone->setObjectName(QStringLiteral("timelineMissing"));
    gone->setAlignment(Qt::AlignCenter);
    m->addWidget(gone);
    close_ = new QPushButton(QStringLiteral("Chiudi"), missing_);
    close_->setObjectName(QStringLiteral("timelineClose"));
    close_->setAutoDefault(false);
    m->addWidget(close_, 0, Qt::AlignCenter);
    m->addStretch(1);
    connect(close_, &QPushButton::clicked, this, &TimelineEditorView::dismiss);
    // This page is built first and in every case, so close_ is valid throughout, while the
    // editor's widgets may stay null.
    pages_->addWidget(missing_);

    // The binding is requested once. If the id has none, editor_ stays null and refresh keeps the
    // missing page for the life of the view.
    binding_ = controller_.binding(cueID_);
    if (binding_) buildEditor();

    connect(&controller_, &ShowController::cuesChanged, this, &TimelineEditorView::refresh);
    if (s_.automation) connect(s_.automation, &ShowAutomation::runsChanged, this, &TimelineEditorView::refresh);
    // 0.05 s gives 20 playhead steps a second. The callback returns at once when there is no
    // editor, because playhead_ is then null.
    if (s_.scheduler) timer_ = s_.scheduler->every(0.05, [this] { updatePlayhead(); });
    refresh();
}

// The callback captures this and has to be cancelled here. The timecode row is a child, destroyed
// after this body, and cancels its own timer then, so the scheduler must outlive the whole view.
TimelineEditorView::~TimelineEditorView() {
    if (timer_ && s_.scheduler) s_.scheduler->cancel(*timer_);
}

// Returns a copy, which callers may alter freely before writing it back, or nothing once the cue
// has been deleted.
std::optional<Cue> TimelineEditorView::cue() const {
    for (const auto& c : controller_.cues())
        if (c.id == cueID_) return c;
    return std::nullopt;
}

// Called at most once, and only with binding_ set, because the timecode row copies it from here.
void TimelineEditorView::buildEditor() {
    editor_ = new QWidget(this);
    auto* v = new QVBoxLayout(editor_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Header
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    header->setSpacing(14);
    auto* icon = new QLabel(editor_);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(22, 22));
    header->addWidget(icon);
    name_ = new QLineEdit(editor_);
    name_->setObjectName(QStringLiteral("timelineName"));
    name_->setAccessibleName(QStringLiteral("Nome"));
    name_->setFixedWidth(220);
    keepReturn(name_);
    header->addWidget(name_);
    header->addWidget(new QLabel(QStringLiteral("Durata (s)"), editor_));
    duration_ = new QLineEdit(editor_);
    duration_->setObjectName(QStringLiteral("timelineDuration"));
    duration_->setFixedWidth(60);
    duration_->setAlignment(Qt::AlignRight);
    duration_->setPlaceholderText(QStringLiteral("auto"));
    keepReturn(duration_);
    header->addWidget(duration_);
    header->addWidget(new QLabel(QStringLiteral("Alla fine"), editor_));
    end_ = new QComboBox(editor_);
    end_->setObjectName(QStringLiteral("timelineEnd"));
    end_->setFixedWidth(260);
    for (const auto& c : kTimelineEndChoices) end_->addItem(c.text, int(c.value));
    header->addWidget(end_);
    header->addStretch(1);
    trial_ = new QPushButton(editor_);
    trial_->setObjectName(QStringLiteral("timelineTrial"));
    trial_->setToolTip(QStringLiteral("Fa partire la timeline adesso (i cue vanno davvero in onda)"));
    // In a dialog an auto-default button becomes the default when it takes focus. Switched off,
    // Return stays with the button chosen by claimDefault and does not set cues going.
    trial_->setAutoDefault(false);
    header->addWidget(trial_);
    v->addLayout(header);

    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { edit([&](Cue& c) { c.name = text; }); });
    // Fires on Return and when focus leaves. An empty field stores 0, which refresh shows as a
    // blank field with the "auto" placeholder. Text that cannot be parsed stores nothing, and the
    // refresh after clearFocus puts the stored value back.
    connect(duration_, &QLineEdit::editingFinished, this, [this] {
        const QString text = duration_->text().trimmed();
        const auto seconds = text.isEmpty() ? std::optional(0.0) : parseSeconds(text);
        if (seconds) edit([&](Cue& c) { c.outPoint = *seconds; });
        duration_->clearFocus();
        refresh();
    });
    connect(end_, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { edit([&](Cue& c) { c.endAction = EndAction(end_->itemData(i).toInt()); }); });
    // The running state is asked at the moment of the click, not read from the button's text.
    // Without an automation service the button can only trigger.
    connect(trial_, &QPushButton::clicked, this, [this] {
        if (s_.automation && s_.automation->isTimelineRunning(cueID_)) controller_.stopCue(cueID_, 0.3);
        else controller_.trigger(cueID_, std::nullopt);
    });

    // The row needs both services by reference, so it is left out if either is absent; the audio
    // inputs may be null. The length is passed as a function because length_ changes with each
    // refresh.
    if (s_.timecode && s_.scheduler) {
        v->addWidget(new TimecodeBar(
            *s_.timecode, *binding_, [this] { return length_; }, s_.inputs, *s_.scheduler, editor_));
    }
    v->addWidget(divider(editor_));

    // Lanes
    scroll_ = new QScrollArea(editor_);
    scroll_->setObjectName(QStringLiteral("timelineLanes"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went with the number of rows would change the viewport's width,
    // and with it the scale of every block. Always shown, it keeps the scale steady as events are
    // added.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    auto* c = new QVBoxLayout(content_);
    c->setContentsMargins(kContentMargin, kContentMargin, kContentMargin, kContentMargin);
    c->setSpacing(6);
    auto* rulerRow = new QHBoxLayout;
    rulerRow->setSpacing(0);
    rulerRow->addSpacing(kPickersWidth);
    ruler_ = new TimelineRuler(content_);
    rulerRow->addWidget(ruler_);
    rulerRow->addStretch(1);
    c->addLayout(rulerRow);
    empty_ = new QLabel(QStringLiteral("Nessun evento. «Aggiungi evento» sceglie un cue: a quel secondo la timeline lo "
                                       "manda in onda, lo ferma o lo sfuma. Trascina i blocchi per spostarli nel tempo."),
                        content_);
    empty_->setObjectName(QStringLiteral("timelineEmpty"));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 30, 0, 30);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    c->addWidget(empty_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    c->addLayout(rows_);
    c->addStretch(1);
    // Kept out of the layouts and placed by updatePlayhead. As a child of content_ it scrolls
    // along with the rows.
    playhead_ = new TimelinePlayhead(content_);
    playhead_->hide();
    scroll_->setWidget(content_);
    // Two sizes matter: the viewport's width sets the scale, and the content's height sets how far
    // down the playhead reaches.
    scroll_->viewport()->installEventFilter(this);
    content_->installEventFilter(this);
    v->addWidget(scroll_, 1);
    v->addWidget(divider(editor_));

    // Footer
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    add_ = new QToolButton(editor_);
    add_->setObjectName(QStringLiteral("timelineAdd"));
    add_->setText(QStringLiteral("Aggiungi evento"));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setPopupMode(QToolButton::InstantPopup);
    addMenu_ = new QMenu(add_);
    addMenu_->setObjectName(QStringLiteral("timelineAddMenu"));
    add_->setMenu(addMenu_);
    footer->addWidget(add_);
    sort_ = new QPushButton(QStringLiteral("Ordina per tempo"), editor_);
    sort_->setObjectName(QStringLiteral("timelineSort"));
    sort_->setAutoDefault(false);
    footer->addWidget(sort_);
    footer->addStretch(1);
    auto* hint = new QLabel(
        QStringLiteral("Il blocco verde dura quanto il cue (fino al suo Stop se va in loop). Trascina: passi di 0,1 s."),
        editor_);
    hint->setForegroundRole(QPalette::PlaceholderText);
    QFont small = hint->font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 2));
    hint->setFont(small);
    footer->addWidget(hint);
    done_ = new QPushButton(QStringLiteral("Fine"), editor_);
    done_->setObjectName(QStringLiteral("timelineDone"));
    done_->setAutoDefault(false);
    footer->addWidget(done_);
    v->addLayout(footer);

    // Reordering changes the sequence of event ids, so the next refresh rebuilds the rows in the
    // new order.
    connect(sort_, &QPushButton::clicked, this, [this] {
        if (auto c = cue()) binding_->set(sortedByTime(*c));
    });
    connect(done_, &QPushButton::clicked, this, &TimelineEditorView::dismiss);
    pages_->addWidget(editor_);
}

// The cue is read again for each change, so edits made elsewhere in the meantime are kept. The
// change runs before this returns, which lets callers capture locals by reference. Without a
// binding or a cue it does nothing.
void TimelineEditorView::edit(const std::function<void(Cue&)>& change) {
    if (!binding_) return;
    auto c = cue();
    if (!c) return;
    change(*c);
    binding_->set(*c);  // an equal cue is not written
}

// An id no longer in the timeline matches nothing, so a late signal from a removed row leaves the
// cue as it is.
void TimelineEditorView::editEvent(const QUuid& eventID, const std::function<void(TimelineEvent&)>& change) {
    edit([&](Cue& c) {
        for (auto& e : c.timeline)
            if (e.id == eventID) change(e);
    });
}

void TimelineEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    claimDefault();
}

void TimelineEditorView::claimDefault() {
    // A dialog picks its own default button when it is shown unless one is
    // set while the view is inside it: set it again once it is.
    QPushButton* wanted = pages_->currentWidget() == editor_ && done_ ? done_ : close_;
    for (QPushButton* b : {done_, close_})
        if (b && b != wanted) b->setDefault(false);
    // Cleared first so that the next call is a change even if the button already carried the flag.
    wanted->setDefault(false);
    wanted->setDefault(true);
}

// The signal serves any host; the accept applies only when the view's top-level window is a
// dialog.
void TimelineEditorView::dismiss() {
    emit dismissed();
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->accept();
}

// Watches resizes without consuming them: the event still goes on to the base class and then to
// the watched widget.
bool TimelineEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && scroll_ && (watched == scroll_->viewport() || watched == content_)) {
        updateScale();
        updatePlayhead();
    }
    return QWidget::eventFilter(watched, event);
}

// The order matters: updateScale divides by viewLength_, and updateRow reads choices_, so both are
// brought up to date before the rows are laid out.
void TimelineEditorView::refresh() {
    const auto c = cue();
    if (!c || !editor_) {
        // The default button is claimed again only when the page really changes, not on each
        // refresh.
        if (pages_->currentWidget() != missing_) {
            pages_->setCurrentWidget(missing_);
            claimDefault();
        }
        return;
    }
    if (pages_->currentWidget() != editor_) {
        pages_->setCurrentWidget(editor_);
        claimDefault();
    }
    const auto& cues = controller_.cues();
    length_ = c->timelineLength(cues);
    viewLength_ = zevor::viewLength(*c, cues);

    setTextIfIdle(name_, c->name);
    name_->setPlaceholderText(c->displayName());
    setTextIfIdle(duration_, c->outPoint > 0 ? secondsText(c->outPoint) : QString());
    duration_->setToolTip(durationTooltip(length_));
    const int end = end_->findData(int(c->endAction));
    if (end_->currentIndex() != end) end_->setCurrentIndex(end);  // -1 (nothing) for ping-pong
    const bool running = s_.automation && s_.automation->isTimelineRunning(cueID_);
    trial_->setText(running ? QStringLiteral("Stop") : QStringLiteral("Prova"));
    trial_->setIcon(style()->standardIcon(running ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));

    choices_ = addChoices(cues, cueID_);
    // The menu is compared by text and id and refilled only on a difference, so an unrelated
    // change to the show does not empty it while it is open.
    bool sameMenu = addMenu_->actions().size() == qsizetype(choices_.size());
    for (qsizetype i = 0; sameMenu && i < addMenu_->actions().size(); ++i)
        sameMenu = addMenu_->actions()[i]->text() == choices_[size_t(i)].text &&
                   addMenu_->actions()[i]->data().value<QUuid>() == choices_[size_t(i)].id;
    if (!sameMenu) {
        addMenu_->clear();
        for (const auto& choice : choices_) {
            auto* a = addMenu_->addAction(choice.text);
            a->setData(QVariant::fromValue(choice.id));
            // The id is copied because choices_ is replaced on every refresh and a reference into
            // it would dangle. The cue itself is read when the entry is chosen, not when the menu
            // is built.
            const QUuid target = choice.id;
            connect(a, &QAction::triggered, this, [this, target] {
                if (auto now = cue()) binding_->set(withEventAdded(*now, controller_.cues(), target));
            });
        }
    }
    add_->setEnabled(!addMenu_->isEmpty());
    sort_->setEnabled(c->timeline.size() >= 2);
    empty_->setVisible(c->timeline.empty());

    // Rows are rebuilt only when the ids or their order differ. A changed time, action or target
    // keeps the widgets, so the lane under the mouse survives the writes caused by its own drag.
    bool same = rowWidgets_.size() == c->timeline.size();
    for (size_t i = 0; same && i < rowWidgets_.size(); ++i) same = rowWidgets_[i].eventID == c->timeline[i].id;
    if (!same) rebuildRows(*c);
    updateScale();
    updatePlayhead();
}

void TimelineEditorView::rebuildRows(const Cue& cue) {
    // A rebuild can run inside a signal from one of these very rows, such as a click on its delete
    // button, so the widgets are freed later and not while their handler is on the stack. Hiding
    // them takes them out of view and layout at once.
    for (auto& r : rowWidgets_) {
        r.widget->hide();
        r.widget->deleteLater();
    }
    rowWidgets_.clear();
    for (const auto& event : cue.timeline) {
        Row r;
        r.eventID = event.id;
        r.widget = new QWidget(content_);
        r.widget->setObjectName(QStringLiteral("timelineRow"));
        r.widget->setFixedHeight(28);
        auto* h = new QHBoxLayout(r.widget);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        r.target = new QComboBox(r.widget);
        r.target->setObjectName(QStringLiteral("eventTarget"));
        // The widths 150, 76 and 64 and the spacing of 8 after each make up kPickersWidth, 314.
        // Changing one here without the constant shifts the lanes away from the ruler's zero.
        r.target->setFixedWidth(150);
        h->addWidget(r.target);
        r.action = new QComboBox(r.widget);
        r.action->setObjectName(QStringLiteral("eventAction"));
        r.action->setFixedWidth(76);
        for (auto a : kAllTimelineActions) r.action->addItem(actionChoiceText(a), int(a));
        h->addWidget(r.action);
        r.transition = new QComboBox(r.widget);
        r.transition->setObjectName(QStringLiteral("eventTransition"));
        r.transition->setFixedWidth(64);
        // -1 stands for an event without a transition of its own. The handler below and updateRow
        // use the same mapping.
        for (const auto& t : kEventTransitionChoices) r.transition->addItem(t.text, t.value ? int(*t.value) : -1);
        // The picker is hidden for actions other than go. Keeping its space stops the lane from
        // sliding left and losing its alignment with the ruler.
        QSizePolicy keep = r.transition->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        r.transition->setSizePolicy(keep);
        h->addWidget(r.transition);
        r.lane = new TimelineLane(r.widget);
        h->addWidget(r.lane);
        r.time = new QLineEdit(r.widget);
        r.time->setObjectName(QStringLiteral("eventTime"));
        r.time->setFixedWidth(56);
        r.time->setAlignment(Qt::AlignRight);
        keepReturn(r.time);
        h->addWidget(r.time);
        auto* unit = new QLabel(QStringLiteral("s"), r.widget);
        unit->setForegroundRole(QPalette::PlaceholderText);
        h->addWidget(unit);
        auto* del = new QToolButton(r.widget);
        del->setObjectName(QStringLiteral("eventDelete"));
        del->setAutoRaise(true);
        del->setToolTip(QStringLiteral("Elimina evento"));
        const QIcon trash = style()->standardIcon(QStyle::SP_TrashIcon);
        if (trash.isNull()) del->setText(QStringLiteral("×"));
        else del->setIcon(trash);
        h->addWidget(del);
        h->addStretch(1);

        // Handlers hold the event's id, not its index, since sorting or deleting moves events.
        // They also copy the widget pointer, because r is a local that ends with this pass of the
        // loop.
        const QUuid id = event.id;
        connect(r.target, qOverload<int>(&QComboBox::activated), this, [this, id, box = r.target](int i) {
            const QUuid target = box->itemData(i).value<QUuid>();
            editEvent(id, [&](TimelineEvent& e) { e.cueID = target; });
        });
        connect(r.action, qOverload<int>(&QComboBox::activated), this, [this, id, box = r.action](int i) {
            const auto a = TimelineAction(box->itemData(i).toInt());
            editEvent(id, [&](TimelineEvent& e) { e.action = a; });
        });
        connect(r.transition, qOverload<int>(&QComboBox::activated), this, [this, id, box = r.transition](int i) {
            const int v = box->itemData(i).toInt();
            editEvent(id, [&](TimelineEvent& e) {
                e.transition = v < 0 ? std::nullopt : std::optional(TransitionKind(v));
            });
        });
        // Text that cannot be parsed leaves the event's time alone. The focus has to go first, or
        // refresh would skip this field and the bad text would stay.
        connect(r.time, &QLineEdit::editingFinished, this, [this, id, field = r.time] {
            if (auto t = parseSeconds(field->text())) editEvent(id, [&](TimelineEvent& e) { e.time = *t; });
            field->clearFocus();
            refresh();
        });
        connect(del, &QToolButton::clicked, this, [this, id] {
            if (auto c = this->cue()) binding_->set(withoutEvent(*c, id));
        });
        r.lane->dragged = [this, id](double time) { editEvent(id, [&](TimelineEvent& e) { e.time = time; }); };
        rows_->addWidget(r.widget);
        r.widget->show();
        rowWidgets_.push_back(r);
    }
    // New rows are stacked above their older siblings and would otherwise cover the playhead.
    playhead_->raise();
}

// Brings one row's widgets in line with its event. It relies on choices_, viewLength_ and pps_
// being current and writes nothing to the cue.
void TimelineEditorView::updateRow(Row& r, const Cue& cue, const TimelineEvent& event) {
    const auto& cues = controller_.cues();
    {
        // Refilling a picker moves its current index several times; signals stay off until the
        // final index is set at the end of this block.
        QSignalBlocker block(r.target);
        // The add menu's entries, with "Cue eliminato" first for a missing target.
        std::vector<TargetChoice> missing;
        if (std::none_of(cues.begin(), cues.end(), [&](const Cue& q) { return q.id == event.cueID; })) {
            missing = targetChoices({}, event.cueID, cueID_);
            missing.insert(missing.end(), choices_.begin(), choices_.end());
        }
        const auto& choices = missing.empty() ? choices_ : missing;
        // The list is compared entry by entry and refilled only when it differs, since clearing it
        // on each drag step would be costly and would disturb an open popup.
        bool same = r.target->count() == int(choices.size());
        for (int i = 0; same && i < r.target->count(); ++i)
            same = r.target->itemText(i) == choices[size_t(i)].text && r.target->itemData(i).value<QUuid>() == choices[size_t(i)].id;
        if (!same) {
            r.target->clear();
            for (const auto& ch : choices) r.target->addItem(ch.text, QVariant::fromValue(ch.id));
        }
        // Stays -1, an empty selection, when no entry carries the event's target.
        int current = -1;
        for (int i = 0; i < r.target->count(); ++i)
            if (r.target->itemData(i).value<QUuid>() == event.cueID) current = i;
        if (r.target->currentIndex() != current) r.target->setCurrentIndex(current);
    }
    const int action = r.action->findData(int(event.action));
    if (r.action->currentIndex() != action) r.action->setCurrentIndex(action);
    r.action->setToolTip(actionTooltip(event.action));
    const int transition = r.transition->findData(event.transition ? int(*event.transition) : -1);
    if (r.transition->currentIndex() != transition) r.transition->setCurrentIndex(transition);
    const bool go = event.action == TimelineAction::go;
    r.transition->setVisible(go);
    r.transition->setEnabled(go);
    setTextIfIdle(r.time, secondsText(event.time));
    // The duration follows from the view's length as well as from the cues, so even an unchanged
    // event may need a new block. setEvent drops the call if the result is the same.
    r.lane->setEvent(event, blockDuration(event, cue, cues, viewLength_), pps_, blockLabel(event, cues),
                 blockTooltip(event, cues));
}

void TimelineEditorView::updateScale() {
    if (!scroll_) return;
    const double lane = laneWidth(scroll_->viewport()->width());
    // A lane of 700 px and a view of 70 s give 10 px/s, which puts an event at 12 s at x = 120.
    // The unrounded width is used, so only the widgets' own widths are rounded.
    pps_ = lane / viewLength_;
    ruler_->setFixedWidth(int(std::lround(lane)));
    ruler_->setScale(viewLength_, pps_);
    const Cue* c = nullptr;
    for (const auto& q : controller_.cues())
        if (q.id == cueID_) c = &q;
    // Rows and events are paired by index. A resize can call this before refresh has matched the
    // rows to a changed timeline, so both sizes bound the loop.
    for (size_t i = 0; c && i < rowWidgets_.size() && i < c->timeline.size(); ++i) {
        rowWidgets_[i].lane->setFixedWidth(int(std::lround(lane)));
        updateRow(rowWidgets_[i], *c, c->timeline[i]);
    }
}

// Empty when there is no automation service or it has no position for this cue. A position beyond
// the view is held at its end: 75 s in a 70 s view gives 70.
std::optional<double> TimelineEditorView::playheadSeconds() const {
    if (!s_.automation) return std::nullopt;
    const auto position = s_.automation->position(cueID_);
    if (!position) return std::nullopt;
    return std::min(viewLength_, *position);
}

// Name, times and events come from the cue, while the end choice, the button, the timecode texts
// and the lengths reflect what the last refresh put on screen.
QStringList TimelineEditorView::describe() const {
    const auto c = cue();
    if (!c || !editor_) return {QStringLiteral("Timeline non trovata")};
    // Ten significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    auto number = [](double v) { return QString::number(v, 'g', 10); };
    const auto& cues = controller_.cues();
    QStringList out;
    out << QStringLiteral("Nome: ") + (c->name.isEmpty() ? c->displayName() : c->name);
    out << QStringLiteral("Durata (s): ") + (c->outPoint > 0 ? number(c->outPoint) : QStringLiteral("auto")) +
               QStringLiteral(" · lunghezza ") + number(length_) + QStringLiteral(" s · vista ") + number(viewLength_) +
               QStringLiteral(" s");
    out << QStringLiteral("Alla fine: ") + (end_->currentIndex() >= 0 ? end_->currentText() : QStringLiteral("—"));
    out << QStringLiteral("Pulsante: ") + trial_->text();
    if (auto* bar = findChild<TimecodeBar*>()) {
        auto text = [bar](const char* name) {
            auto* l = bar->findChild<QLabel*>(QString::fromLatin1(name));
            // A hidden label counts as empty, so an end time left over in the label is not
            // reported. The same holds for all of these labels while the window is not shown.
            return l && l->isVisible() ? l->text() : QString();
        };
        const auto* source = bar->findChild<QComboBox*>(QStringLiteral("timecodeSource"));
        out << QStringLiteral("Timecode: ") + source->currentText() + QStringLiteral(" · ") + text("timecodeDisplay") +
                   QStringLiteral(" · ") + text("timecodeState");
        out << QStringLiteral("Segue il timecode: ") +
                   (c->timecodeStart ? *c->timecodeStart + (text("timecodeEnd").isEmpty() ? QString() : QStringLiteral(" · ") + text("timecodeEnd"))
                                     : QStringLiteral("no"));
    }
    QStringList ticks;
    for (double t : ruler_->ticks()) ticks << formatTime(t);
    out << QStringLiteral("Righello: ") + ticks.join(QStringLiteral(" "));
    if (c->timeline.empty()) out << QStringLiteral("Nessun evento");
    for (const auto& e : c->timeline) {
        const double d = blockDuration(e, *c, cues, viewLength_);
        QString line = blockLabel(e, cues) + QStringLiteral(" · a ") + number(e.time) + QStringLiteral(" s · dura ") +
                       number(d) + QStringLiteral(" s");
        if (e.action == TimelineAction::go && e.transition) {
            // The name comes from the table of choices; a transition that is not in it adds
            // nothing to the line.
            for (const auto& t : kEventTransitionChoices)
                if (t.value == e.transition) line += QStringLiteral(" · ") + t.text;
        }
        out << line;
    }
    const auto at = playheadSeconds();
    // Rounded to hundredths: 3.14159 becomes 314 and then 3.14.
    out << QStringLiteral("Playhead: ") + (at ? number(std::round(*at * 100) / 100) + QStringLiteral(" s") : QStringLiteral("—"));
    return out;
}

void TimelineEditorView::updatePlayhead() {
    if (!playhead_) return;
    const auto at = playheadSeconds();
    // Hidden when nothing plays. The finite test protects lround below, whose result is
    // unspecified for NaN and infinity.
    if (!at || !std::isfinite(*at)) {
        playhead_->hide();
        return;
    }
    // At 12 s and 10 px/s this is 16 + 314 + 120 - 1 = 449; the 2 px line then covers 449 and 450
    // and sits centred on the time. Negative positions stay at zero.
    const int x = kContentMargin + kPickersWidth + int(std::lround(std::max(0.0, *at) * pps_)) - 1;
    playhead_->setGeometry(x, kContentMargin, 2, std::max(0, content_->height() - kContentMargin));
    playhead_->show();
    playhead_->raise();
}

}  // namespace zevor
