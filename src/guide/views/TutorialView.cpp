/*
 * Shows a catalogue of lessons in a tree and the chosen lesson as a page of step cards, and runs
 * the actions the steps offer. The shared state is lessonId_ and step_: selectLesson() and
 * setStep() change them, then rebuildDetail() throws the whole page away and builds a new one from
 * them. Completion is not held in a member but read from the settings through done() each time;
 * markDone() writes it and refreshes tree and page. Because a rebuild can be started by a button
 * or card on the page itself, the old page is deleted later, never at once. Some widgets are found
 * again by object name, so those names are part of how the code works.
 */
#include "guide/views/TutorialView.h"

#include "control/ShowController.h"
#include "guide/views/GuideSymbols.h"
#include "guide/views/Texts.h"
#include "guide/views/TutorialShotView.h"
#include "platform/Settings.h"
#include "shell/Theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zevor {

namespace T = guideViewTexts;

namespace {

const QColor kGreen = Theme::program;

QColor secondary() { return QColor(255, 255, 255, 150); }

// Plain text format keeps characters such as < or & in a title from being read as markup. The
// scale multiplies the default point size, so 10 points at 0.85 give 8.5. An invalid colour, the
// default, leaves the palette's own text colour.
QLabel* label(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false, QColor colour = {}) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    l->setFont(f);
    if (colour.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
    return l;
}

QWidget* iconText(const QString& symbol, const QString& text, QWidget* parent, QColor colour, double scale) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto* icon = new QLabel(w);
    icon->setPixmap(guideSymbols::icon(symbol, colour, 14).pixmap(14, 14));
    h->addWidget(icon);
    auto* l = label(text, w, scale, false, colour);
    // The name goes on the inner label, which leaves the wrapper free for a name from the caller,
    // as "tutorialCompleted" in rebuildDetail().
    l->setObjectName(QStringLiteral("tutorialFact"));
    h->addWidget(l);
    return w;
}

// A step card: a rounded panel that makes itself current on a click.
class StepCard : public QFrame {
public:
    // Whether the card is current is fixed for its lifetime: a change of step makes new cards
    // instead of updating these. The click arrives through a plain callback, so the class needs no
    // signal of its own.
    StepCard(bool current, std::function<void()> onClick, QWidget* parent)
        : QFrame(parent), current_(current), onClick_(std::move(onClick)) {
        setObjectName(QStringLiteral("tutorialStepCard"));
    }
    bool current() const { return current_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside
        // the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (current_) p.fillPath(path, QColor(255, 255, 255, int(0.07 * 255)));
        QColor border = current_ ? Theme::preview : QColor(255, 255, 255);
        border.setAlphaF(current_ ? 0.6 : 0.08);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && !current_ && onClick_) {
            // The callback leads to setStep(), which takes this card off the page and schedules
            // its deletion. Returning straight away means nothing more is done with the card after
            // that. The current card has nothing to select, so its presses go to the base class.
            onClick_();
            return;
        }
        QFrame::mousePressEvent(e);
    }

private:
    bool current_;
    std::function<void()> onClick_;
};

// A valid tint colours the button and turns both its text and its symbol black; without one the
// symbol is white and the palette is left alone.
QPushButton* button(const QString& text, const QString& name, QWidget* parent, const QString& symbol = {},
                    QColor tint = {}) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (tint.isValid()) {
        QPalette p = b->palette();
        p.setColor(QPalette::Button, tint);
        p.setColor(QPalette::ButtonText, Qt::black);
        b->setPalette(p);
    }
    if (!symbol.isEmpty()) b->setIcon(guideSymbols::icon(symbol, tint.isValid() ? QColor(Qt::black) : QColor(Qt::white), 16));
    return b;
}

}  // namespace

// The controller is kept by reference and must outlive the view. The order below matters: the
// widgets exist before buildSidebar() fills them, the tree's signal is connected only after the
// filling, and the first lesson is chosen last, when everything rebuildDetail() touches is in
// place.
TutorialView::TutorialView(ShowController& controller, OpenWindow openWindow, QWidget* parent)
    : QWidget(parent), c_(controller), openWindow_(std::move(openWindow)) {
    setObjectName(QStringLiteral("tutorialView"));
    setWindowTitle(T::tutorialTitle);
    setPalette(Theme::darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(900, 600);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto* side = new QWidget(split);
    side->setMinimumWidth(250);
    auto* sv = new QVBoxLayout(side);
    sv->setContentsMargins(8, 4, 8, 4);
    sv->setSpacing(4);
    progress_ = new QProgressBar(side);
    progress_->setObjectName(QStringLiteral("tutorialProgress"));
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    progressText_ = label(QString(), side, 0.85);
    progressText_->setObjectName(QStringLiteral("tutorialProgressText"));
    sv->addWidget(progress_);
    sv->addWidget(progressText_);
    lessons_ = new QTreeWidget(side);
    lessons_->setObjectName(QStringLiteral("tutorialLessons"));
    lessons_->setColumnCount(2);
    lessons_->setHeaderHidden(true);
    lessons_->setRootIsDecorated(false);
    // The levels cannot be folded by the user, so the expandAll() in buildSidebar() holds for
    // good.
    lessons_->setItemsExpandable(false);
    lessons_->setIconSize(QSize(16, 16));
    // By default the last column would take the spare width; here the title column stretches and
    // the checkmark column stays 24 wide.
    lessons_->header()->setStretchLastSection(false);
    lessons_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lessons_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    lessons_->header()->resizeSection(1, 24);
    sv->addWidget(lessons_, 1);
    split->addWidget(side);

    detailStack_ = new QStackedWidget(split);
    auto* empty = label(T::chooseLesson, detailStack_, 1.0, false, secondary());
    empty->setObjectName(QStringLiteral("tutorialEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    // The order of the pages counts: rebuildDetail() picks them by index, 0 for this hint and 1
    // for the scroll area.
    detailStack_->addWidget(empty);
    scroll_ = new QScrollArea(detailStack_);
    scroll_->setObjectName(QStringLiteral("tutorialScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the viewport's width independent of the content's height,
    // so the height worked out in scrollToCurrent() is not upset by a bar that appears.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailStack_->addWidget(scroll_);
    split->addWidget(detailStack_);
    split->setStretchFactor(1, 1);
    split->setSizes({290, 860});

    buildSidebar();
    connect(lessons_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Level headings carry no id, so making one current yields an empty string and leaves the
        // chosen lesson as it is. The comparison with lessonId_ avoids going back to step one when
        // the lesson is already open.
        if (!item) return;
        const QString id = item->data(0, Qt::UserRole).toString();
        if (!id.isEmpty() && id != lessonId_) selectLesson(id);
    });
    // Return moves to the next step, as the card's default button.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* next = new QShortcut(QKeySequence(key), this);
        next->setContext(Qt::WidgetWithChildrenShortcut);
        connect(next, &QShortcut::activated, this, [this] {
            // The button is looked up at each press since every rebuild makes a new one, and the
            // last step has none. The visibility test stops the key from pressing a button left on
            // the scroll page while the hint page is showing.
            if (auto* b = findChild<QPushButton*>(QStringLiteral("tutorialNext")); b && b->isVisible()) b->click();
        });
    }

    const auto& all = tutorial::lessons();
    selectLesson(all.empty() ? std::nullopt : std::optional<QString>(all.front().id));
}

TutorialView::~TutorialView() = default;

// Without a settings store, or without a stored value, this is an empty string, so done() returns
// an empty set and no lesson counts as completed.
QString TutorialView::doneRaw() const {
    const SettingsStore* s = c_.services().settings;
    return s ? s->text(QString::fromLatin1(kDoneKey)).value_or(QString()) : QString();
}

std::set<QString> TutorialView::done() const {
    std::set<QString> out;
    // Empty pieces are skipped and the set merges repeats: "a,,b,a" gives a and b.
    for (const QString& piece : doneRaw().split(QLatin1Char(','), Qt::SkipEmptyParts)) out.insert(piece);
    return out;
}

// The pointer leads into the lesson catalogue and is not the caller's to delete. It is null when
// nothing is chosen and also when the chosen id is not in the catalogue; callers treat both as no
// lesson.
const TutorialLesson* TutorialView::lesson() const {
    if (!lessonId_) return nullptr;
    for (const auto& l : tutorial::lessons())
        if (l.id == *lessonId_) return &l;
    return nullptr;
}

void TutorialView::markDone(const QString& lessonId) {
    auto ids = done();
    ids.insert(lessonId);
    // The list is written anew in catalogue order, so ids the catalogue does not know are dropped
    // at this point. With lessons a, b, c and a stored "x,c", marking a stores "a,c". Without a
    // settings store nothing is kept, and the refresh shows the lesson as still open.
    QStringList kept;
    for (const auto& l : tutorial::lessons())
        if (ids.count(l.id)) kept << l.id;
    if (SettingsStore* s = c_.services().settings) s->setValue(QString::fromLatin1(kDoneKey), kept.join(QLatin1Char(',')));
    refreshSidebar();
}

// Each kind maps to one controller call, except mapping, which switches to the prepare mode before
// it asks for its window. Windows go through the callback when one was given and otherwise through
// the controller. A kind without a case here would do nothing.
void TutorialView::perform(const TutorialAction& a) {
    using K = TutorialAction::Kind;
    auto open = [this](const QString& id) {
        if (openWindow_) openWindow_(id);
        else c_.requestWindow(id);
    };
    switch (a.kind) {
    case K::mode: c_.setWorkMode(a.mode); break;
    case K::guide: c_.openGuide(a.topic); break;
    case K::stage: c_.setLayoutEditorVisible(true); break;
    case K::mapping:
        c_.setWorkMode(WorkMode::prepare);
        open(QStringLiteral("mapping"));
        break;
    case K::library: c_.setLibraryVisible(true); break;
    case K::projection: c_.setProjectionVisible(true); break;
    case K::calibration: c_.setCalibrationVisible(true); break;
    case K::scan: c_.setScanVisible(true); break;
    case K::zided: c_.setZidedVisible(true); break;
    case K::calls: c_.setCallsVisible(true); break;
    case K::schedule: c_.setScheduleVisible(true); break;
    case K::board: c_.setBoardVisible(true); break;
    case K::audioTempo: c_.setAudioTempoVisible(true); break;
    case K::settings: open(QStringLiteral("settings")); break;
    }
}

void TutorialView::buildSidebar() {
    for (TutorialLevel level : kAllTutorialLevels) {
        auto* head = new QTreeWidgetItem(lessons_, {title(level)});
        // Enabled but not selectable: a heading looks normal, yet cannot take the selection from a
        // lesson.
        head->setFlags(Qt::ItemIsEnabled);
        QFont f = head->font(0);
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 0.85);
        head->setFont(0, f);
        head->setForeground(0, secondary());
        head->setData(0, Qt::UserRole + 1, title(level));
        for (const auto& l : tutorial::lessons()) {
            if (l.level != level) continue;
            auto* row = new QTreeWidgetItem(head, {l.title});
            QIcon icon = guideSymbols::icon(l.symbol, Qt::white, 16);
            if (icon.isNull()) {  // keeps the titles in one column
                QPixmap blank(16, 16);
                blank.fill(Qt::transparent);
                icon = QIcon(blank);
            }
            row->setIcon(0, icon);
            // This id is the link between a row and its lesson: the tree's signal handler,
            // refreshSidebar() and selectLesson() all read it from column 0.
            row->setData(0, Qt::UserRole, l.id);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    lessons_->expandAll();
    // No lesson is chosen yet during construction, so this sets the progress and the checkmarks
    // without building a page.
    refreshSidebar();
}

void TutorialView::refreshSidebar() {
    const auto ids = done();
    const int total = int(tutorial::lessons().size());
    // A range from 0 to 0 would turn the bar into a busy indicator, hence at least 1. The value is
    // held to the total because stored ids outside the catalogue are counted as well.
    progress_->setRange(0, std::max(1, total));
    progress_->setValue(std::min(int(ids.size()), total));
    progressText_->setText(QString::number(ids.size()) + T::progressOf + QString::number(total) + T::progressDone);
    const QIcon check = guideSymbols::icon(QStringLiteral("checkmark.circle.fill"), kGreen, 16);
    for (int i = 0; i < lessons_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* head = lessons_->topLevelItem(i);
        for (int j = 0; j < head->childCount(); ++j) {
            QTreeWidgetItem* row = head->child(j);
            const bool isDone = ids.count(row->data(0, Qt::UserRole).toString()) > 0;
            row->setIcon(1, isDone ? check : QIcon());
            row->setData(1, Qt::UserRole, isDone);
        }
    }
    // The page shows the completed mark too, so it has to follow the settings. This makes every
    // refresh a full rebuild, with step_ unchanged.
    if (lesson()) rebuildDetail();
}

// Always starts at the first step, even when the same lesson is chosen again. No id, or an unknown
// one, clears the tree's selection and brings up the hint page.
void TutorialView::selectLesson(const std::optional<QString>& id) {
    lessonId_ = id;
    step_ = 0;
    {
        // Moving the tree's current row from here must not come back through currentItemChanged as
        // if the user had picked it.
        QSignalBlocker quiet(lessons_);
        lessons_->clearSelection();
        QTreeWidgetItem* match = nullptr;
        for (int i = 0; i < lessons_->topLevelItemCount() && !match; ++i)
            for (int j = 0; j < lessons_->topLevelItem(i)->childCount(); ++j)
                if (id && lessons_->topLevelItem(i)->child(j)->data(0, Qt::UserRole).toString() == *id)
                    match = lessons_->topLevelItem(i)->child(j);
        lessons_->setCurrentItem(match);
        if (match) match->setSelected(true);
    }
    rebuildDetail();
}

void TutorialView::setStep(int step) {
    const TutorialLesson* l = lesson();
    // Steps out of range are ignored, so callers may pass step_ - 1 or step_ + 1 without checking.
    // The current step is ignored as well, which spares a rebuild.
    if (!l || step < 0 || step >= int(l->steps.size()) || step == step_) return;
    step_ = step;
    rebuildDetail();
}

QImage TutorialView::pictureOf(const TutorialShot& shot) {
    auto it = pictures_.find(shot.image);
    // Whatever picture() returns is stored, null images included, so a missing picture is looked
    // for only once. The returned QImage shares its pixels with the cached one.
    if (it == pictures_.end()) it = pictures_.insert(shot.image, shot.picture());
    return *it;
}

// Builds the whole page from lessonId_, step_ and the settings, then swaps it in. Nothing on the
// page is updated in place, so a new element only has to be right for the state at build time. The
// handlers capture copies of what they need, because the locals here are gone when a click
// arrives.
void TutorialView::rebuildDetail() {
    const TutorialLesson* l = lesson();
    if (!l) {
        detailStack_->setCurrentIndex(0);
        cards_.clear();
        return;
    }
    const int count = int(l->steps.size());
    const bool isDone = done().count(l->id) > 0;

    // Made without a parent; the scroll area takes ownership when the page is swapped in below.
    auto* holder = new QWidget;
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    detail_ = new QWidget(holder);
    // Beyond 760 the width goes to the stretch on the right, which keeps the text lines readable
    // and the column at the left: a viewport of 900 leaves 140 empty.
    detail_->setMaximumWidth(760);
    holderRow->addWidget(detail_, 1);
    holderRow->addStretch(0);
    auto* column = new QVBoxLayout(detail_);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* level = label(title(l->level).toUpper(), detail_, 0.85, true, Theme::preview);
    level->setObjectName(QStringLiteral("tutorialLevel"));
    header->addWidget(level);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(detail_);
    icon->setPixmap(guideSymbols::icon(l->symbol, Qt::white, 30).pixmap(30, 30));
    auto* titleText = label(l->title, detail_, 2.0, true);
    titleText->setObjectName(QStringLiteral("tutorialTitle"));
    titleText->setWordWrap(true);
    titleRow->addWidget(icon);
    titleRow->addWidget(titleText, 1);
    header->addLayout(titleRow);
    auto* summary = label(l->summary, detail_, 1.2, false, secondary());
    summary->setObjectName(QStringLiteral("tutorialSummary"));
    summary->setWordWrap(true);
    header->addWidget(summary);
    auto* facts = new QHBoxLayout;
    facts->setSpacing(14);
    facts->addWidget(iconText(QStringLiteral("list.number"), QString::number(count) + T::steps, detail_, secondary(), 0.95));
    facts->addWidget(iconText(QStringLiteral("clock"), T::about + QString::number(l->minutes) + T::minutes, detail_,
                              secondary(), 0.95));
    if (isDone) {
        auto* c = iconText(QStringLiteral("checkmark.circle.fill"), T::completed, detail_, kGreen, 0.95);
        c->setObjectName(QStringLiteral("tutorialCompleted"));
        facts->addWidget(c);
    }
    facts->addStretch(1);
    header->addLayout(facts);
    auto* stepBar = new QProgressBar(detail_);
    stepBar->setObjectName(QStringLiteral("tutorialStepProgress"));
    stepBar->setTextVisible(false);
    stepBar->setMaximumHeight(6);
    stepBar->setRange(0, std::max(1, count));
    // step_ counts from 0, so the bar is already at 1 of 5 on the first step and full on the last.
    stepBar->setValue(step_ + 1);
    QPalette bp = stepBar->palette();
    bp.setColor(QPalette::Highlight, Theme::preview);
    stepBar->setPalette(bp);
    header->addWidget(stepBar);
    column->addLayout(header);

    // Step cards.
    cards_.clear();
    for (int i = 0; i < count; ++i) {
        const TutorialStep& s = l->steps[size_t(i)];
        const bool current = i == step_;
        auto* card = new StepCard(current, [this, i] { setStep(i); }, detail_);
        card->setProperty("stepIndex", i);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(14);
        // With step_ at 1 in a lesson of three steps the badges read ✓, 2, 3. state() repeats this
        // rule, so the two have to change together.
        auto* badge = new QLabel(i < step_ ? QStringLiteral("✓") : QString::number(i + 1), card);
        badge->setObjectName(QStringLiteral("tutorialBadge"));
        badge->setFixedSize(30, 30);
        badge->setAlignment(Qt::AlignCenter);
        const QColor fill = i < step_ ? kGreen : current ? Theme::preview : QColor(255, 255, 255, int(0.3 * 150));
        // The radius is half of the fixed 30 pixel size, which makes the badge a circle. The
        // colour is written with its alpha first, as the grey of coming steps is translucent: 0.3
        // × 150 gives 45 of 255.
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: black; border-radius: 15px; font-weight: bold; "
                                            "font-size: %2pt; }")
                                 .arg(fill.name(QColor::HexArgb))
                                 .arg(i < step_ ? 13 : 14));
        row->addWidget(badge, 0, Qt::AlignTop);
        auto* body = new QVBoxLayout;
        body->setSpacing(8);
        auto* stepTitle = current ? label(s.title, card, 1.5, true) : label(s.title, card, 1.05, true, secondary());
        stepTitle->setObjectName(QStringLiteral("tutorialStepTitle"));
        stepTitle->setWordWrap(true);
        body->addWidget(stepTitle);
        // Only the current card has text, picture and buttons; the others are just a badge and a
        // title. This is why a page holds at most one "tutorialNext", which the Return shortcut
        // relies on.
        if (current) {
            auto* text = label(s.text, card);
            text->setObjectName(QStringLiteral("tutorialStepText"));
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            body->addWidget(text);
            if (auto shot = tutorial::shot(*l, s)) {
                QImage picture = pictureOf(*shot);
                // A step can name a shot whose picture does not load; the card then leaves out the
                // view and its spacing.
                if (!picture.isNull()) {
                    auto* view = new TutorialShotView(*shot, picture, false, card);
                    view->setToolTip(T::zoomTip);
                    body->addSpacing(4);
                    body->addWidget(view);
                    // Copied for the handler, because the optional it comes from ends with this
                    // block.
                    const TutorialShot zoomed = *shot;
                    connect(view, &TutorialShotView::clicked, this, [this, zoomed] { openZoom(zoomed); });
                }
            }
            auto* actions = new QHBoxLayout;
            if (s.action) {
                auto* show = button(T::showMe + s.action->label(), QStringLiteral("tutorialShowMe"), card,
                                    QStringLiteral("hand.point.right.fill"), Theme::preview);
                const TutorialAction a = *s.action;
                connect(show, &QPushButton::clicked, this, [this, a] { perform(a); });
                actions->addWidget(show);
            }
            actions->addStretch(1);
            auto* back = button(T::back, QStringLiteral("tutorialBack"), card);
            back->setEnabled(i > 0);
            // Reads step_ when clicked, not when built, and setStep() ignores a result below 0.
            connect(back, &QPushButton::clicked, this, [this] { setStep(step_ - 1); });
            actions->addWidget(back);
            if (i < count - 1) {
                auto* next = button(T::next, QStringLiteral("tutorialNext"), card);
                next->setDefault(true);
                connect(next, &QPushButton::clicked, this, [this] { setStep(step_ + 1); });
                actions->addWidget(next);
            }
            body->addSpacing(4);
            body->addLayout(actions);
        }
        row->addLayout(body, 1);
        column->addWidget(card);
        cards_.push_back(card);
    }

    // Footer.
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(0, 8, 0, 0);
    if (l->guide) {
        auto* deepen = button(T::deepen, QStringLiteral("tutorialGuide"), detail_, QStringLiteral("book"));
        const GuideTopic topic = *l->guide;
        connect(deepen, &QPushButton::clicked, this, [this, topic] { c_.openGuide(topic); });
        foot->addWidget(deepen);
    }
    foot->addStretch(1);
    // Finishing is offered only on the last step, where the card itself has no Next button.
    if (step_ == count - 1) {
        const auto& all = tutorial::lessons();
        const TutorialLesson* following = nullptr;
        // The bound i + 1 < size leaves the last lesson without a follower. Its button then only
        // marks it done, and the page is rebuilt in place with the completed mark.
        for (size_t i = 0; i + 1 < all.size(); ++i)
            if (all[i].id == l->id) following = &all[i + 1];
        auto* complete = button(following ? T::doneNext : T::doneLast, QStringLiteral("tutorialComplete"), detail_,
                                QStringLiteral("checkmark.circle.fill"), kGreen);
        const QString id = l->id;
        const std::optional<QString> nextId = following ? std::optional<QString>(following->id) : std::nullopt;
        connect(complete, &QPushButton::clicked, this, [this, id, nextId] {
            // markDone() already replaces the page this button belongs to. The button and its
            // captured ids survive until control returns to the event loop, so nextId can still be
            // read for the second rebuild in selectLesson().
            markDone(id);
            if (nextId) selectLesson(nextId);
        });
        foot->addWidget(complete);
    }
    column->addLayout(foot);
    column->addStretch(1);

    // The old content may hold the button or card being clicked: it goes once the click is over.
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    scroll_->setWidget(holder);
    detailStack_->setCurrentIndex(1);
    scrollToCurrent();
    // Again once the new content has its final layout (pictures change the cards' heights).
    QTimer::singleShot(0, this, [this] { scrollToCurrent(); });
}

// Centres the current card in the viewport. It forces the layout first, because right after a
// rebuild the cards have no real positions yet.
void TutorialView::scrollToCurrent() {
    if (step_ < 0 || step_ >= int(cards_.size())) return;
    QWidget* card = cards_[size_t(step_)];
    if (QWidget* content = scroll_->widget()) {
        // The height for the viewport's width counts wrapped text; a content without such a height
        // reports -1 or 0 and falls back to its size hint.
        content->resize(scroll_->viewport()->width(), content->heightForWidth(scroll_->viewport()->width()) > 0
                                                            ? content->heightForWidth(scroll_->viewport()->width())
                                                            : content->sizeHint().height());
        if (content->layout()) content->layout()->activate();
        if (detail_ && detail_->layout()) detail_->layout()->activate();
    }
    // mapTo() needs the content to be an ancestor of the card, so a card in another window ends
    // the work here.
    if (!scroll_->widget() || card->window() != scroll_->window()) return;
    const QPoint inContent = card->mapTo(scroll_->widget(), QPoint(0, 0));
    // A card at 900 that is 400 high in a viewport of 600 gives 900 + 200 - 300 = 800. Near the
    // top the result would be negative and becomes 0; past the end the scroll bar limits it.
    const int centre = inContent.y() + card->height() / 2 - scroll_->viewport()->height() / 2;
    scroll_->verticalScrollBar()->setValue(std::max(0, centre));
}

// One enlarged picture at a time: an open one is closed first. The dialog deletes itself on
// closing, and zoom_, a QPointer, then becomes null without further code.
void TutorialView::openZoom(const TutorialShot& shot) {
    if (zoom_) zoom_->close();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("tutorialZoom"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(Theme::darkPalette());
    dialog->setMinimumSize(900, 600);
    dialog->resize(1300, 860);
    auto* v = new QVBoxLayout(dialog);
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(12);
    auto* large = new TutorialShotView(shot, pictureOf(shot), true, dialog);
    // Replaces the preferred height set by the view's constructor, so the picture takes the space
    // above the button row.
    large->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    v->addWidget(large, 1);
    auto* row = new QHBoxLayout;
    auto* hint = label(T::zoomHint, dialog, 1.0, false, secondary());
    row->addWidget(hint);
    row->addStretch(1);
    auto* close = button(T::close, QStringLiteral("tutorialZoomClose"), dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    v->addLayout(row);
    zoom_ = dialog;  // Escape rejects the dialog, which closes it
    // open() is modal to the window but returns at once, so the click that led here finishes
    // normally.
    dialog->open();
}

bool TutorialView::zoomOpen() const { return zoom_ && zoom_->isVisible(); }
QDialog* TutorialView::zoomDialog() const { return zoom_; }

// Describes what is on screen as plain values. Some come from the widgets, such as the progress
// text and the footer button, and others are worked out again from step_ and the catalogue.
TutorialView::State TutorialView::state() const {
    State s;
    s.progress = progressText_->text();
    const auto ids = done();
    for (const auto& l : tutorial::lessons())
        if (ids.count(l.id)) s.done << l.id;
    const TutorialLesson* l = lesson();
    // Without a lesson only the progress and the completed ids are filled in. Leaving here also
    // keeps the footer lookup from finding a button on a page that is not showing.
    if (!l) return s;
    s.lesson = l->id;
    s.step = step_ + 1;
    s.steps = int(l->steps.size());
    s.completed = ids.count(l->id) > 0;
    for (int i = 0; i < s.steps; ++i) {
        Card c;
        c.badge = i < step_ ? QStringLiteral("✓") : QString::number(i + 1);
        c.current = i == step_;
        c.title = l->steps[size_t(i)].title;
        if (c.current && l->steps[size_t(i)].action) c.button = T::showMe + l->steps[size_t(i)].action->label();
        s.cards.push_back(c);
    }
    if (auto* b = findChild<QPushButton*>(QStringLiteral("tutorialComplete"))) s.footer = b->text();
    return s;
}

}  // namespace zevor
