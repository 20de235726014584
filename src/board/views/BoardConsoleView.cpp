/*
 * Shows one prize board to the operator and turns clicks and keys into calls on the
 * ShowController. The handlers do not repaint: changes in the cues, the engine, the settings or
 * the armed tap queue one refresh(), which picks the cue, reads its BoardSpec and passes it to the
 * fill methods. These reuse their widgets and rebuild the box or prize buttons only when their
 * number or arrangement changes. The functions in board:: decide what is shown and enabled. cueID_
 * is the shared key: without it the empty page shows and the handlers do nothing.
 */
#include "board/views/BoardConsoleView.h"

#include "board/ConsoleRules.h"
#include "board/Texts.h"
#include "control/ShowController.h"
#include "platform/Alerts.h"
#include "platform/Settings.h"
#include "remote/RemoteVocabulary.h"
#include "shell/MidiLearn.h"
#include "shell/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zevor {

namespace {

namespace T = boardTexts;

// Used both as the minimum size of a box button and in the column count of layOutBoxes(). The two
// must agree, or a row would be planned for more boxes than fit.
constexpr int kBoxMinWidth = 74;
constexpr int kGridSpacing = 6;

// Gives "#AARRGGBB", the eight-digit order that Qt style sheets read, so transparency survives.
// White with alpha 150 becomes "#96ffffff".
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// A colour text of the show: "#RRGGBB" (or "#AARRGGBB"); grey when it does not read.
QColor colourOf(const QString& text) {
    // QColor would also read colour names. The test for '#' keeps them out, so "red" gives grey
    // just as an empty text does.
    const QColor c = text.startsWith(QLatin1Char('#')) ? QColor(text) : QColor();
    return c.isValid() ? c : QColor(Qt::gray);
}

// Makes a small label in translucent white. The parent owns it, so callers may drop the pointer
// when the text never changes and keep it when a fill method updates it.
QLabel* caption(const QString& text, bool heavy, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    if (heavy) f.setWeight(QFont::Black);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(css(QColor(255, 255, 255, 150))));
    return l;
}

// Declared ahead of its definition because styleBadge() already calls it.
void restyle(QWidget* w, const QString& sheet);

void styleBadge(QLabel* badge, const QColor& fill, const QColor& text) {
    restyle(badge, QStringLiteral("QLabel { background: %1; color: %2; border-radius: 3px; padding: 2px 6px; }")
                             .arg(css(fill), css(text)));
}

// A style sheet set again re-polishes the widget and its children: set only what changed.
void restyle(QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

// Works for labels and buttons alike, as both have text() and setText(). A refresh that changes
// nothing then causes no new layout or repaint.
template <class W> void retext(W* w, const QString& text) {
    if (w->text() != text) w->setText(text);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::border)));
    return line;
}

}  // namespace

// Uses the scheduler from the services when there is one, otherwise the main one, for the timing
// of the armed tap. The widgets must exist before the first refresh(), which writes into them, so
// build() comes first; that refresh is called directly, so the view has its content before the
// event loop runs.
BoardConsoleView::BoardConsoleView(ShowController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      arm_(controller.services().scheduler ? *controller.services().scheduler : mainScheduler()) {
    setMinimumSize(560, 480);
    // Lets the view itself take the focus by click or Tab, so that keyPressEvent() can receive
    // Return.
    setFocusPolicy(Qt::StrongFocus);
    build();
    // Arming changes nothing in the cues or the engine, so it needs its own way to trigger a
    // repaint of the button concerned.
    arm_.onChanged = [this] { scheduleRefresh(); };
    connect(&controller_, &ShowController::cuesChanged, this, &BoardConsoleView::scheduleRefresh);
    connect(&controller_, &ShowController::boardConsoleCueIDChanged, this, &BoardConsoleView::scheduleRefresh);
    listener_ = controller_.engine().addChangeListener([this] { scheduleRefresh(); });
    refresh();
}

// The engine's listener captures this, so it has to go before the view does. Qt ends the signal
// connections by itself, but it knows nothing of this one. A negative handle means there is
// nothing to remove.
BoardConsoleView::~BoardConsoleView() {
    if (listener_ >= 0) controller_.engine().removeChangeListener(listener_);
}

// Read from the settings at each use and not cached, so a change counts from the next tap. Without
// a settings store the second click is required.
bool BoardConsoleView::confirmTapOn() const {
    const SettingsStore* s = controller_.services().settings;
    return s ? s->boolean(QString::fromLatin1(kConfirmTapKey), true) : true;
}

// Without a settings store, or before a choice is saved, the contents stay hidden.
bool BoardConsoleView::showContentsOn() const {
    const SettingsStore* s = controller_.services().settings;
    return s ? s->boolean(QString::fromLatin1(kShowContentsKey), false) : false;
}

// Creates the widgets once and connects them; texts, colours and enabled states that depend on the
// game are left to the fill methods. Handlers read cueID_ when they run, because a refresh may
// have moved the console to another cue since they were connected.
void BoardConsoleView::build() {
    pages_ = new QStackedLayout(this);

    // The empty state.
    auto* empty = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto* emptyTitle = new QLabel(T::emptyTitle, empty);
    QFont big = emptyTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    emptyTitle->setFont(big);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyHint = new QLabel(T::emptyHint, empty);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setStyleSheet(QStringLiteral("color: %1;").arg(css(QColor(255, 255, 255, 150))));
    emptyColumn->addWidget(emptyHint);
    emptyColumn->addStretch();
    // The order of the two addWidget() calls matters: refresh() selects the pages by index, 0 for
    // the empty state and 1 for the console.
    pages_->addWidget(empty);

    auto* console = new QWidget(this);
    auto* column = new QVBoxLayout(console);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_->addWidget(console);

    // Header.
    auto* header = new QWidget(console);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 10, 10, 10);
    headerRow->setSpacing(10);
    cueTitle_ = new QLabel(header);
    QFont headline = cueTitle_->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    cueTitle_->setFont(headline);
    headerRow->addWidget(cueTitle_);
    picker_ = new QComboBox(header);
    picker_->setMaximumWidth(240);
    headerRow->addWidget(picker_);
    // activated comes only from a choice by the user, so the setCurrentIndex() in fillHeader()
    // does not come back here as a new choice. The item data holds the cue's id.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QUuid id = picker_->itemData(index).toUuid();
        if (!id.isNull()) controller_.setBoardConsoleCueID(id);
    });
    onAirBadge_ = new QLabel(header);
    QFont heavy = onAirBadge_->font();
    heavy.setWeight(QFont::Black);
    heavy.setPointSizeF(heavy.pointSizeF() * 0.85);
    onAirBadge_->setFont(heavy);
    headerRow->addWidget(onAirBadge_);
    headerRow->addStretch();
    airButton_ = new QPushButton(header);
    // Asks the engine for the present state instead of trusting the button's text, which can be
    // one queued refresh behind. A cue that has just ended is therefore played, not stopped again.
    connect(airButton_, &QPushButton::clicked, this, [this] {
        if (!cueID_) return;
        if (board::isOnAir(*cueID_, controller_.engine().clipStates()))
            controller_.stopCue(*cueID_, 0.5);
        else
            controller_.play(*cueID_, TransitionKind::crossfade);
    });
    headerRow->addWidget(airButton_);
    column->addWidget(header);
    column->addWidget(divider(console));

    // The scrolled middle.
    auto* scroll = new QScrollArea(console);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always in place, the width left for the content does not depend on its height.
    // Otherwise a bar that came and went could change the number of box columns.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* middle = new QWidget(scroll);
    auto* middleColumn = new QVBoxLayout(middle);
    middleColumn->setContentsMargins(14, 14, 14, 14);
    middleColumn->setSpacing(14);
    scroll->setWidget(middle);
    column->addWidget(scroll, 1);

    // Offer panel.
    offerPanel_ = new QFrame(middle);
    offerPanel_->setObjectName(QStringLiteral("offerPanel"));
    auto* offerColumn = new QVBoxLayout(offerPanel_);
    offerColumn->setContentsMargins(12, 12, 12, 12);
    offerColumn->setSpacing(8);
    auto* offerTop = new QHBoxLayout;
    offerTop->addWidget(caption(T::offerTitle, true, offerPanel_));
    offerBadge_ = new QLabel(offerPanel_);
    offerBadge_->setFont(heavy);
    offerTop->addWidget(offerBadge_);
    offerTop->addStretch();
    offerTop->addWidget(caption(T::offerLive, false, offerPanel_));
    offerColumn->addLayout(offerTop);
    offerField_ = new QLineEdit(offerPanel_);
    offerField_->setPlaceholderText(T::offerPlaceholder);
    offerField_->setAccessibleName(T::offerFieldName);
    QFont offerFont = offerField_->font();
    offerFont.setPointSize(18);
    offerFont.setBold(true);
    offerField_->setFont(offerFont);
    // The filter sees the field's key presses before the field does, which eventFilter() needs in
    // order to take Return.
    offerField_->installEventFilter(this);
    // textEdited reports only edits by the user. The setText() in fillOffer() does not raise it,
    // so a text coming from the show is not sent back.
    connect(offerField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (cueID_) controller_.boardOfferText(text, *cueID_);
    });
    offerColumn->addWidget(offerField_);
    auto* offerButtons = new QHBoxLayout;
    offerButtons->setSpacing(8);
    showOffer_ = new QPushButton(T::offerShow, offerPanel_);
    acceptOffer_ = new QPushButton(T::offerAccept, offerPanel_);
    refuseOffer_ = new QPushButton(T::offerRefuse, offerPanel_);
    hideOffer_ = new QPushButton(T::offerHide, offerPanel_);
    offerButtons->addWidget(showOffer_);
    offerButtons->addWidget(acceptOffer_);
    offerButtons->addWidget(refuseOffer_);
    offerButtons->addStretch();
    offerButtons->addWidget(hideOffer_);
    offerColumn->addLayout(offerButtons);
    connect(showOffer_, &QPushButton::clicked, this, [this] { if (cueID_) controller_.boardOfferShow(*cueID_); });
    connect(acceptOffer_, &QPushButton::clicked, this, [this] { if (cueID_) controller_.boardOfferAccept(*cueID_); });
    connect(refuseOffer_, &QPushButton::clicked, this, [this] { if (cueID_) controller_.boardOfferRefuse(*cueID_); });
    connect(hideOffer_, &QPushButton::clicked, this, [this] { if (cueID_) controller_.boardOfferHide(*cueID_); });
    MidiLearn::attach(showOffer_, RemoteTarget::action(RemoteAction::boardOfferShow).key(), 4);
    MidiLearn::attach(acceptOffer_, RemoteTarget::action(RemoteAction::boardOfferAccept).key(), 4);
    MidiLearn::attach(refuseOffer_, RemoteTarget::action(RemoteAction::boardOfferRefuse).key(), 4);
    MidiLearn::attach(hideOffer_, RemoteTarget::action(RemoteAction::boardOfferHide).key(), 4);
    middleColumn->addWidget(offerPanel_);

    // Reveal banner.
    banner_ = new QFrame(middle);
    banner_->setObjectName(QStringLiteral("banner"));
    banner_->setMinimumHeight(104);
    auto* bannerColumn = new QVBoxLayout(banner_);
    bannerColumn->setContentsMargins(12, 12, 12, 12);
    bannerColumn->setSpacing(8);
    bannerTitle_ = caption(QString(), true, banner_);
    bannerTitle_->setAlignment(Qt::AlignCenter);
    bannerColumn->addWidget(bannerTitle_);
    bannerText_ = new QLabel(banner_);
    bannerText_->setAlignment(Qt::AlignCenter);
    bannerText_->setWordWrap(true);
    bannerColumn->addWidget(bannerText_);
    // A widget of its own around the two buttons, so that fillBanner() can show or hide both in
    // one call.
    bannerButtons_ = new QWidget(banner_);
    auto* bannerRow = new QHBoxLayout(bannerButtons_);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->addStretch();
    closeBox_ = new QPushButton(T::closeBox, bannerButtons_);
    confirmBox_ = new QPushButton(T::confirmBox, bannerButtons_);
    confirmBox_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; border-radius: 5px; padding: 4px 10px; }")
                                   .arg(css(Theme::preview)));
    bannerRow->addWidget(closeBox_);
    bannerRow->addWidget(confirmBox_);
    bannerRow->addStretch();
    bannerColumn->addWidget(bannerButtons_);
    // Closing an open box is an undo: this button sends the same call as the footer's undo button.
    connect(closeBox_, &QPushButton::clicked, this, [this] { if (cueID_) controller_.boardUndo(*cueID_); });
    connect(confirmBox_, &QPushButton::clicked, this, [this] { if (cueID_) controller_.boardConfirmReveal(*cueID_); });
    MidiLearn::attach(confirmBox_, RemoteTarget::action(RemoteAction::boardConfirm).key(), 4);
    middleColumn->addWidget(banner_);

    // Boxes.
    boxesSection_ = new QWidget(middle);
    auto* boxesColumn = new QVBoxLayout(boxesSection_);
    boxesColumn->setContentsMargins(0, 0, 0, 0);
    boxesColumn->setSpacing(6);
    auto* boxesTop = new QHBoxLayout;
    boxesTop->addWidget(caption(T::boxesTitle, true, boxesSection_));
    toBeDrawn_ = new QLabel(T::toBeDrawn, boxesSection_);
    toBeDrawn_->setStyleSheet(QStringLiteral("color: orange;"));
    boxesTop->addWidget(toBeDrawn_);
    boxesTop->addStretch();
    boxesColumn->addLayout(boxesTop);
    boxesGrid_ = new QGridLayout;
    boxesGrid_->setSpacing(kGridSpacing);
    boxesColumn->addLayout(boxesGrid_);
    middleColumn->addWidget(boxesSection_);

    // Prizes.
    auto* prizesSection = new QWidget(middle);
    auto* prizesColumn = new QVBoxLayout(prizesSection);
    prizesColumn->setContentsMargins(0, 0, 0, 0);
    prizesColumn->setSpacing(6);
    auto* prizesTop = new QHBoxLayout;
    prizesTop->addWidget(caption(T::prizesTitle, true, prizesSection));
    counter_ = caption(QString(), false, prizesSection);
    prizesTop->addWidget(counter_);
    prizesTop->addStretch();
    gridHint_ = caption(QString(), false, prizesSection);
    prizesTop->addWidget(gridHint_);
    prizesColumn->addLayout(prizesTop);
    prizeColumns_ = new QHBoxLayout;
    prizeColumns_->setSpacing(kGridSpacing);
    prizesColumn->addLayout(prizeColumns_);
    middleColumn->addWidget(prizesSection);
    middleColumn->addStretch();

    column->addWidget(divider(console));

    // Footer.
    auto* footer = new QWidget(console);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(10, 10, 10, 10);
    footerRow->setSpacing(10);
    undo_ = new QPushButton(T::undoLast, footer);
    restart_ = new QPushButton(T::restart, footer);
    // Created without text, since fillFooter() chooses the words by whether the boxes are already
    // assigned.
    redraw_ = new QPushButton(footer);
    showContents_ = new QCheckBox(T::showContents, footer);
    showContents_->setToolTip(T::showContentsHelp);
    confirmTap_ = new QCheckBox(T::confirmTap, footer);
    confirmTap_->setToolTip(T::confirmTapHelp);
    footerRow->addWidget(undo_);
    footerRow->addWidget(restart_);
    footerRow->addWidget(redraw_);
    footerRow->addWidget(showContents_);
    footerRow->addStretch();
    footerRow->addWidget(confirmTap_);
    column->addWidget(footer);
    connect(undo_, &QPushButton::clicked, this, [this] { if (cueID_) controller_.boardUndo(*cueID_); });
    connect(restart_, &QPushButton::clicked, this, &BoardConsoleView::confirmRestart);
    // The spec is read at the click, not taken from the button's text. A first draw has no pairing
    // to lose and runs at once; drawing again replaces the pairing, so it asks first.
    connect(redraw_, &QPushButton::clicked, this, [this] {
        const BoardSpec* s = spec();
        if (!cueID_ || !s) return;
        if (s->isAssigned())
            confirmRedraw();
        else
            controller_.boardShuffle(*cueID_);
    });
    MidiLearn::attach(undo_, RemoteTarget::action(RemoteAction::boardUndo).key(), 4);
    // setChecked() in fillFooter() raises toggled whenever it changes the box. Without the
    // filling_ test, a refresh would write the setting back and queue another refresh. With no
    // settings store nothing is saved, and the queued refresh puts the box back to its default.
    auto store = [this](const char* key, bool on) {
        if (filling_) return;
        if (SettingsStore* s = controller_.services().settings) s->setValue(QString::fromLatin1(key), on);
        scheduleRefresh();
    };
    connect(showContents_, &QCheckBox::toggled, this, [store](bool on) { store(kShowContentsKey, on); });
    connect(confirmTap_, &QCheckBox::toggled, this, [store](bool on) { store(kConfirmTapKey, on); });

    // Gives both frames their background and rounded corners. The sheets that fillOffer() and
    // fillBanner() set on the frames hold only the border, and the two combine by the cascade of
    // style sheets.
    setStyleSheet(QStringLiteral("QFrame#offerPanel, QFrame#banner { background: %1; border-radius: 6px; }")
                      .arg(css(Theme::panelRaised)));
}

// Looks the cue up afresh at each call and returns a pointer into the controller's list, so use it
// at once and do not keep it across a change of the cues. It is null without a current cue, when
// the cue has left the list, or when the cue has no board.
const BoardSpec* BoardConsoleView::spec() const {
    if (!cueID_) return nullptr;
    for (const Cue& c : controller_.cues())
        if (c.id == *cueID_) return c.board ? &*c.board : nullptr;
    return nullptr;
}

// Gathers what the console shows into plain values. Badges, counter, prize texts and enabled
// states are read back from the widgets, so they date from the last refresh, while the on-air
// flag, banner and box lines are worked out now. Without a current cue the result stays at its
// defaults.
BoardConsoleView::State BoardConsoleView::state() const {
    State out;
    const BoardSpec* s = spec();
    if (!cueID_) return out;
    for (const Cue& c : controller_.cues())
        if (c.id == *cueID_) out.cue = c.number;
    out.onAir = board::isOnAir(*cueID_, controller_.engine().clipStates());
    out.badge = onAirBadge_->text();
    out.offerBadge = offerBadge_->text();
    const BoardSpec fallback;
    const BoardSpec& spec = s ? *s : fallback;
    if (spec.reveal) {
        out.banner = board::bannerLines(spec);
        for (size_t i = 0; i < boxes_.size(); ++i) {
            const int n = int(i) + 1;
            out.boxes.push_back({n, board::boxLine(spec, n, showContentsOn()), boxes_[i]->isEnabled(), arm_.armed() == n,
                                 board::isBoxOpened(spec, n)});
        }
    }
    const board::PrizeGrid grid = board::PrizeGrid::of(spec);
    // Bounded by both the buttons and the grid, because the spec may have gained or lost prizes
    // while the refresh that rebuilds the buttons is still queued.
    for (size_t i = 0; i < prizes_.size() && int(i) < grid.count; ++i) {
        const int index = int(i);
        out.prizes.push_back({index + 1, prizes_[i]->text(), grid.columnOf(index), grid.rowOf(index), prizes_[i]->isEnabled(),
                              board::isPrizeOut(spec, index), board::isPrizeHighlighted(spec, index),
                              !spec.reveal && arm_.armed() == index + 1});
    }
    out.counter = counter_->text();
    return out;
}

// Joins a burst of notifications into one repaint: three changes before the event loop runs again
// give a single refresh(). Nothing is repainted from inside the notifying call. With this as the
// timer's context, a destroyed view is not called.
void BoardConsoleView::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh() and not after it, so a change reported during the refresh
        // queues another one instead of being lost.
        refreshPending_ = false;
        refresh();
    });
}

// Chooses the cue first, since spec() and the fill methods depend on cueID_. The clip states are
// read once, so the choice of the cue and the on-air badge rest on the same moment.
void BoardConsoleView::refresh() {
    const std::vector<Cue> boardCues = controller_.boardCues();
    const std::vector<ClipState> clips = controller_.engine().clipStates();
    cueID_ = board::consoleCue(boardCues, controller_.boardConsoleCueID(), clips);
    const BoardSpec fallback;
    const BoardSpec* found = spec();
    if (!cueID_) {
        pages_->setCurrentIndex(0);
        return;
    }
    pages_->setCurrentIndex(1);
    const BoardSpec& s = found ? *found : fallback;
    // While this is set, the footer's check boxes can be given their values without being taken
    // for clicks by the operator.
    filling_ = true;
    fillHeader(boardCues, board::isOnAir(*cueID_, clips));
    fillOffer(s);
    fillBanner(s);
    fillBoxes(s);
    fillPrizes(s);
    fillFooter(s);
    filling_ = false;
}

// With exactly one board cue a plain title is enough and the picker is hidden; otherwise the
// picker takes its place and selects the item whose id is cueID_.
void BoardConsoleView::fillHeader(const std::vector<Cue>& boardCues, bool onAir) {
    const bool single = boardCues.size() == 1;
    cueTitle_->setVisible(single);
    picker_->setVisible(!single);
    if (single) {
        cueTitle_->setText(boardCues.front().number + QLatin1Char(' ') + boardCues.front().displayName());
    } else {
        // Refilled only when the list changed, so an open popup is not disturbed.
        QStringList texts;
        for (const Cue& c : boardCues) texts << c.number + QLatin1Char(' ') + c.displayName();
        QStringList shown;
        for (int i = 0; i < picker_->count(); ++i) shown << picker_->itemText(i);
        if (shown != texts || picker_->count() != int(boardCues.size())) {
            picker_->clear();
            for (const Cue& c : boardCues) picker_->addItem(c.number + QLatin1Char(' ') + c.displayName(), c.id);
        }
        for (int i = 0; i < picker_->count(); ++i)
            if (picker_->itemData(i).toUuid() == *cueID_) picker_->setCurrentIndex(i);
    }
    retext(onAirBadge_, onAir ? T::onAir : T::offAir);
    styleBadge(onAirBadge_, onAir ? Theme::program : Theme::control, onAir ? Qt::black : Qt::white);
    retext(airButton_, onAir ? T::takeOffAir : T::putOnAir);
    airButton_->setToolTip(onAir ? QString() : T::putOnAirHelp);
}

// Paints the offer panel from the spec. Only an accepted offer takes the accepted colour; the
// other states use the pending colour, which is also the colour of the refuse button.
void BoardConsoleView::fillOffer(const BoardSpec& s) {
    const bool shown = board::offerShown(s);
    const QColor colour = colourOf(s.offerState == BoardOfferState::accepted ? s.offerAcceptedColor : s.offerPendingColor);
    // The border turns transparent instead of being removed. Its 2 pixels stay reserved, so the
    // panel's content does not shift when an offer appears.
    restyle(offerPanel_, QStringLiteral("QFrame#offerPanel { border: 2px solid %1; }")
                                   .arg(shown ? css(colour) : QStringLiteral("transparent")));
    retext(offerBadge_, board::offerBadge(s.offerState));
    styleBadge(offerBadge_, shown ? colour : Theme::control, Qt::white);
    // The field keeps its cursor while the operator types: only a text changed elsewhere is set.
    if (offerField_->text() != s.offerText) {
        const int cursor = offerField_->cursorPosition();
        offerField_->setText(s.offerText);
        // setText() moves the cursor to the end, so it is put back, but no further than the new
        // text reaches: a cursor at 8 goes to 5 when the new text has 5 characters.
        offerField_->setCursorPosition(std::min<int>(cursor, int(s.offerText.size())));
    }
    showOffer_->setEnabled(board::canShowOffer(s));
    const bool choose = board::canChooseOffer(s);
    // Both buttons share one rule and differ only in colour. When no choice is possible, tint and
    // text fade to 0.35 of their own alpha, because a style sheet colour does not dim by itself on
    // a disabled button.
    for (auto [button, hex] : {std::pair{acceptOffer_, s.offerAcceptedColor}, std::pair{refuseOffer_, s.offerPendingColor}}) {
        button->setEnabled(choose);
        const QColor tint = withAlpha(colourOf(hex), choose ? 1.0 : 0.35);
        restyle(button, QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 5px; padding: 4px 10px; }")
                                  .arg(css(tint), css(withAlpha(Qt::white, choose ? 1.0 : 0.35))));
    }
    hideOffer_->setEnabled(board::canHideOffer(s));
}

// Shown only in a game with boxes. The first banner line is the title and the second the large
// text; value() gives an empty string if a line is absent. An open box turns the text large and
// white, adds the accent border and brings up the two buttons.
void BoardConsoleView::fillBanner(const BoardSpec& s) {
    banner_->setVisible(s.reveal);
    if (!s.reveal) return;
    const QStringList lines = board::bannerLines(s);
    retext(bannerTitle_, lines.value(0));
    retext(bannerText_, lines.value(1));
    const bool open = s.revealing.has_value();
    // Starts from the view's own font each time and not from the label's, so the large size of an
    // open box is gone once it closes.
    QFont f = font();
    if (open) {
        f.setPointSize(34);
        f.setWeight(QFont::Black);
        bannerText_->setWordWrap(false);
    } else {
        bannerText_->setWordWrap(true);
    }
    if (bannerText_->font() != f) bannerText_->setFont(f);
    restyle(bannerTitle_, QStringLiteral("color: %1;").arg(open ? css(Theme::preview) : css(QColor(255, 255, 255, 150))));
    restyle(bannerText_, QStringLiteral("color: %1;").arg(open ? QStringLiteral("white") : css(QColor(255, 255, 255, 150))));
    restyle(banner_, QStringLiteral("QFrame#banner { border: %1px solid %2; }")
                               .arg(open ? 2 : 1)
                               .arg(css(open ? Theme::preview : Theme::border)));
    bannerButtons_->setVisible(open);
}

// Replaces the box buttons with numbers 1 to count. Deleting a button also takes it out of the
// grid. Box n sits at index n - 1 of boxes_, which fillBoxes() and state() rely on.
void BoardConsoleView::rebuildBoxes(int count) {
    for (QPushButton* b : boxes_) delete b;
    boxes_.clear();
    for (int n = 1; n <= count; ++n) {
        auto* b = new QPushButton(boxesSection_);
        b->setAccessibleName(T::boxName(n));
        b->setMinimumSize(kBoxMinWidth, 50);
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, [this, n] { tap(n); });
        MidiLearn::attach(b, RemoteTarget::board(n).key(), 4);
        boxes_.push_back(b);
    }
    // No real layout has 0 columns, so this makes layOutBoxes() place the new buttons even when
    // the width is unchanged.
    boxColumns_ = 0;
    layOutBoxes();
}

// Fits as many columns as the width allows. A row of n boxes has only n - 1 gaps, so one gap is
// added to the width before dividing: 560 gives 566 / 80 = 7 columns, which take 7 * 74 + 6 * 6 =
// 554. The lower limits keep at least one column before the section has a real width.
void BoardConsoleView::layOutBoxes() {
    const int width = std::max(kBoxMinWidth, boxesSection_->width());
    const int columns = std::max(1, (width + kGridSpacing) / (kBoxMinWidth + kGridSpacing));
    if (columns == boxColumns_) return;
    boxColumns_ = columns;
    for (QPushButton* b : boxes_) boxesGrid_->removeWidget(b);
    // Fills row by row: with 7 columns the box at index 9 goes to row 1, column 2, both counted
    // from 0.
    for (size_t i = 0; i < boxes_.size(); ++i) boxesGrid_->addWidget(boxes_[i], int(i) / columns, int(i) % columns);
}

void BoardConsoleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Put off to the event loop, because the section gets its new width from the layouts only
    // after this event. Measured here, it would still be the old width.
    QTimer::singleShot(0, this, [this] { layOutBoxes(); });
}

// Updates the box buttons, making them anew only when their number differs from the spec's. In a
// game without boxes the section is hidden and its old buttons are left as they are.
void BoardConsoleView::fillBoxes(const BoardSpec& s) {
    boxesSection_->setVisible(s.reveal);
    if (!s.reveal) return;
    toBeDrawn_->setVisible(!s.isAssigned());
    const int count = board::boxCount(s);
    if (int(boxes_.size()) != count) rebuildBoxes(count);
    const bool contents = showContentsOn();
    for (int n = 1; n <= count; ++n) {
        QPushButton* b = boxes_[size_t(n - 1)];
        const bool opened = board::isBoxOpened(s, n);
        const bool armed = arm_.armed() == n;
        retext(b, QString::number(n) + QLatin1Char('\n') + board::boxLine(s, n, contents));
        b->setEnabled(board::isBoxEnabled(s, n));
        // An armed box takes precedence over an opened one, so the operator sees which box the
        // next click will act on.
        const QColor fill = armed ? withAlpha(Theme::preview, 0.35) : opened ? withAlpha(Theme::control, 0.4) : Theme::control;
        const QColor text = withAlpha(Qt::white, opened ? 0.45 : 1.0);
        restyle(b, QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 5px; font-weight: 800; }")
                             .arg(css(fill), css(text)));
    }
}

// Builds one vertical layout per grid column and one cell per prize. Without boxes each cell also
// gets a highlight button, so highlights_ runs parallel to prizes_; with boxes it stays empty and
// must not be indexed.
void BoardConsoleView::rebuildPrizes(const BoardSpec& s) {
    // The buttons belong to the section widget and not to the layouts, so removing the layouts
    // would leave them on screen. They are deleted separately here.
    for (QPushButton* b : prizes_) delete b;
    for (QPushButton* b : highlights_) delete b;
    prizes_.clear();
    highlights_.clear();
    // A column is its own layout item; deleting it deletes its cells too.
    while (QLayoutItem* item = prizeColumns_->takeAt(0)) {
        if (QLayout* column = item->layout())
            delete column;
        else
            delete item;
    }
    const board::PrizeGrid grid = board::PrizeGrid::of(s);
    QWidget* owner = prizeColumns_->parentWidget();
    std::vector<QVBoxLayout*> columns;
    for (int c = 0; c < grid.columns; ++c) {
        auto* col = new QVBoxLayout;
        col->setSpacing(kGridSpacing);
        col->setAlignment(Qt::AlignTop);
        prizeColumns_->addLayout(col, 1);
        columns.push_back(col);
    }
    for (int i = 0; i < grid.count; ++i) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(4);
        auto* b = new QPushButton(owner);
        b->setAccessibleName(T::prizeName(i + 1));
        b->setMinimumHeight(34);
        b->setFlat(true);
        // Keeps the index and not the prize, and looks the spec up again at the click. The bounds
        // test covers a prize list that has become shorter before the buttons were rebuilt.
        connect(b, &QPushButton::clicked, this, [this, i] {
            const BoardSpec* cur = spec();
            if (!cueID_ || !cur || i >= int(cur->prizes.size())) return;
            if (cur->reveal)
                controller_.boardHighlight(cur->prizes[size_t(i)].id, *cueID_);
            else
                tap(i + 1);
        });
        // In a game with boxes the board numbers name the boxes, so prizes take them only when
        // there are none.
        if (!s.reveal) MidiLearn::attach(b, RemoteTarget::board(i + 1).key(), 4);
        cell->addWidget(b, 1);
        prizes_.push_back(b);
        if (!s.reveal) {
            auto* h = new QPushButton(owner);
            h->setAccessibleName(T::highlightName(i + 1));
            h->setToolTip(T::highlightHelp);
            h->setFlat(true);
            connect(h, &QPushButton::clicked, this, [this, i] {
                const BoardSpec* cur = spec();
                if (cueID_ && cur && i < int(cur->prizes.size())) controller_.boardHighlight(cur->prizes[size_t(i)].id, *cueID_);
            });
            cell->addWidget(h);
            highlights_.push_back(h);
        }
        columns[size_t(grid.columnOf(i))]->addLayout(cell);
    }
    // The arrangement these buttons were built for. fillPrizes() compares it with the current
    // spec, and a difference in any of the three values calls for a rebuild.
    prizeGridCount_ = grid.count;
    prizeGridColumns_ = grid.columns;
    prizeGridBoxes_ = s.reveal;
}

// Rebuilds first if the arrangement has changed, because the loop below indexes prizes_ and
// highlights_ by the grid of the new spec.
void BoardConsoleView::fillPrizes(const BoardSpec& s) {
    const board::PrizeGrid grid = board::PrizeGrid::of(s);
    if (grid.count != prizeGridCount_ || grid.columns != prizeGridColumns_ || s.reveal != prizeGridBoxes_) rebuildPrizes(s);
    retext(counter_, board::counterText(s));
    retext(gridHint_, board::gridHint(s));
    const QColor plate = colourOf(s.plateColor);
    for (int i = 0; i < grid.count; ++i) {
        const BoardPrize& prize = s.prizes[size_t(i)];
        const bool out = board::isPrizeOut(s, i);
        const bool highlighted = board::isPrizeHighlighted(s, i);
        // The armed number counts from 1 and names a prize only in a game without boxes: 5 means
        // index 4 here. With boxes the same number means box 5, so no prize is marked.
        const bool armed = !s.reveal && arm_.armed() == i + 1;
        QPushButton* b = prizes_[size_t(i)];
        retext(b, board::prizeLabel(s, i, armed));
        b->setEnabled(!out);
        // Armed comes before highlighted, and highlighted before the prize's own colour. A prize
        // without a colour takes the plate colour.
        const QColor fill = armed ? withAlpha(Theme::preview, 0.35)
                            : highlighted ? Theme::preview
                                          : withAlpha(prize.color ? colourOf(*prize.color) : plate, 0.75);
        // Applied on top of the alpha in the fill, so an eliminated prize in its normal colour
        // ends at 0.75 * 0.35 = 0.2625.
        const double opacity = out ? 0.35 : 1.0;
        restyle(b, QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 5px; font-weight: bold; "
                                        "font-size: 15pt; text-decoration: %3; }")
                             .arg(css(withAlpha(fill, opacity)), css(withAlpha(highlighted ? Qt::black : Qt::white, opacity)),
                                  out ? QStringLiteral("line-through") : QStringLiteral("none")));
        if (!s.reveal) {
            QPushButton* h = highlights_[size_t(i)];
            retext(h, highlighted ? QStringLiteral("◉") : QStringLiteral("○"));
            h->setEnabled(!out);
        }
    }
}

// Must run while filling_ is set, as the two setChecked() calls would otherwise pass for clicks by
// the operator. Drawing boxes and showing their contents make sense only with boxes, so those
// controls are hidden without them.
void BoardConsoleView::fillFooter(const BoardSpec& s) {
    undo_->setEnabled(board::canUndo(s));
    restart_->setEnabled(board::canRestart(s));
    redraw_->setVisible(s.reveal);
    retext(redraw_, s.isAssigned() ? T::redrawAgain : T::drawBoxes);
    showContents_->setVisible(s.reveal);
    showContents_->setChecked(showContentsOn());
    confirmTap_->setChecked(confirmTapOn());
}

// Common path for a click on a box, or on a prize in a game without boxes; the number counts from
// 1 in both. arm_ decides from the mode, the open box and the setting whether the press goes
// through now. If not, the controller is not called and the repaint comes from arm_.onChanged.
void BoardConsoleView::tap(int number) {
    const BoardSpec* s = spec();
    if (!cueID_ || !s) return;
    if (arm_.tap(number, s->reveal, s->revealing, confirmTapOn())) controller_.boardPress(number, *cueID_);
}

// Does nothing without an alert service: the game is not restarted unasked.
void BoardConsoleView::confirmRestart() {
    AlertService* alerts = controller_.services().alerts;
    if (!cueID_ || !alerts) return;
    // Copied before the question, so the answer applies to the cue it was asked about even if
    // cueID_ changes in the meantime.
    const QUuid id = *cueID_;
    if (alerts->ask({T::restartTitle, T::restartMessage, {T::restartButton, QStringLiteral("Annulla")}, AlertStyle::warning}) == 0)
        controller_.boardResetGame(id);
}

// Follows the same steps as confirmRestart(), and only the button at index 0 goes ahead. It is
// reached only when the boxes are already assigned.
void BoardConsoleView::confirmRedraw() {
    AlertService* alerts = controller_.services().alerts;
    if (!cueID_ || !alerts) return;
    const QUuid id = *cueID_;
    if (alerts->ask({T::redrawTitle, T::redrawMessage, {T::redrawButton, QStringLiteral("Annulla")}, AlertStyle::warning}) == 0)
        controller_.boardShuffle(id);
}

bool BoardConsoleView::eventFilter(QObject* watched, QEvent* event) {
    // Return in the offer field is the field's own: it shows the offer while it is not shown and
    // never reaches the window's confirm, so typing an offer cannot eliminate a prize on air.
    if (watched == offerField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so
        // both are tested.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const BoardSpec* s = spec();
            if (cueID_ && s && !board::offerShown(*s)) controller_.boardOfferShow(*cueID_);
            // Taken even when there is nothing to show. Passed on, the key could travel up from
            // the field to keyPressEvent() and confirm the open box.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Return confirms only while a box is open. In the other cases the event goes to the base class,
// which leaves it unaccepted, so a parent widget can still use it.
void BoardConsoleView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const BoardSpec* s = spec();
        if (cueID_ && s && s->reveal && s->revealing) {
            controller_.boardConfirmReveal(*cueID_);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zevor
