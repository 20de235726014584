/*
 * Builds the pane's controls once and keeps them in step with the engine, the tone and the show
 * controller. A control's handler takes the engine's signal, or the default when none is set,
 * changes one field, hands the result back and calls refresh(), which repaints the widgets from
 * the engine. Signals from those three objects lead to refresh() as well, so a change made
 * elsewhere shows up here. refresh() and rebuildTargets() raise updating_ while they touch
 * widgets, and the handlers of the check boxes and the picker ignore signals during that time. The
 * target list has to be rebuilt before refresh() looks an output up in it.
 */
#include "checks/views/OutputTestPane.h"

#include "checks/TestTone.h"
#include "checks/views/Texts.h"
#include "control/ShowController.h"
#include "playback/PlaybackEngine.h"
#include "shell/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zevor {

namespace T = checkViewTexts;

namespace {

// Gives #rrggbb for use in style sheets; any alpha in the colour is dropped.
QString colour(const QColor& c) { return c.name(QColor::HexRgb); }

// Grey wrapping text for hints and footers. With small false no font size is written, so the label
// keeps the inherited one.
QLabel* secondary(const QString& text, QWidget* parent, bool small = true) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #9a9a9a;%1").arg(small ? QStringLiteral(" font-size: 11px;") : QString()));
    return l;
}

// A grouped section: an optional header, the rows in a raised frame, an optional footer.
QVBoxLayout* section(QVBoxLayout* into, QWidget* parent, const QString& header, const QString& footer,
                     QWidget** holder = nullptr) {
    // The box wraps header, frame and footer together, so hiding the widget handed out through
    // holder hides the whole section and not just its rows.
    auto* box = new QWidget(parent);
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    if (!header.isEmpty()) {
        auto* h = new QLabel(header, box);
        h->setStyleSheet(QStringLiteral("font-weight: 600; color: #c8c8c8;"));
        outer->addWidget(h);
    }
    auto* frame = new QFrame(box);
    // The name ties the style to this one frame. QLabel derives from QFrame, so a plain QFrame
    // rule would draw the border around the labels inside as well.
    frame->setObjectName(QStringLiteral("testSection"));
    frame->setStyleSheet(QStringLiteral("QFrame#testSection { background: %1; border: 1px solid %2; border-radius: 6px; }")
                             .arg(colour(Theme::panelRaised), colour(Theme::border)));
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(6);
    outer->addWidget(frame);
    if (!footer.isEmpty()) outer->addWidget(secondary(footer, box));
    into->addWidget(box);
    if (holder) *holder = box;
    // The caller adds its rows here; adding a widget to this layout also moves it under the frame,
    // whatever parent it was created with.
    return rows;
}

}  // namespace

// The fields are the pattern, the output and the label flag. An empty output id means all outputs,
// which is the first entry of the target picker.
TestSignal OutputTestPane::defaultSignal() { return TestSignal{TestSignalPattern::grid, std::nullopt, true}; }

OutputTestPane::OutputTestPane(ShowController& controller, PlaybackEngine& engine, TestTone& tone, QWidget* parent)
    : QWidget(parent), c_(controller), engine_(engine), tone_(tone) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(16, 12, 16, 16);
    form->setSpacing(14);

    // Section 1: the signal on the outputs.
    auto* s1 = section(form, content, {}, T::signalFooter);
    toggle_ = new QCheckBox(T::signalToggle, content);
    toggle_->setObjectName(QStringLiteral("signalToggle"));
    toggle_->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px;"));
    // setChecked() in refresh() emits toggled too, so without the guard a repaint would write to
    // the engine as if the user had clicked.
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_) setSignalOn(on);
    });
    s1->addWidget(toggle_);
    warning_ = new QLabel(T::warningSymbol + QStringLiteral(" ") + T::audienceWarning, content);
    warning_->setObjectName(QStringLiteral("audienceWarning"));
    // warning_ is held as a plain QWidget, since elsewhere it is just shown or hidden; the cast
    // holds because the label was created just above.
    static_cast<QLabel*>(warning_)->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: %1;").arg(colour(Theme::preview)));
    s1->addWidget(warning_);
    outputsOffRow_ = new QWidget(content);
    auto* offRow = new QHBoxLayout(outputsOffRow_);
    offRow->setContentsMargins(0, 0, 0, 0);
    offRow->addWidget(secondary(T::outputsOff, outputsOffRow_, false));
    offRow->addStretch(1);
    auto* on = new QPushButton(T::turnOutputsOn, outputsOffRow_);
    on->setObjectName(QStringLiteral("turnOutputsOn"));
    connect(on, &QPushButton::clicked, this, &OutputTestPane::turnOutputsOn);
    offRow->addWidget(on);
    s1->addWidget(outputsOffRow_);

    // Section 2: the picture.
    auto* s2 = section(form, content, T::pictureHeader, {});
    for (TestSignalPattern p : allTestSignalPatterns) {
        // The button itself has no text: its content is the layout of labels placed inside it, so
        // the accessible name has to be set by hand.
        auto* row = new QPushButton(content);
        row->setObjectName(QStringLiteral("pattern_") + testSignalKey(p));
        row->setAccessibleName(testSignalLabel(p));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; }"));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(2, 2, 2, 2);
        rl->setSpacing(8);
        auto* mark = new QLabel(T::unmarkedSymbol, row);
        mark->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        mark->setFixedWidth(18);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(testSignalLabel(p), row);
        texts->addWidget(name);
        texts->addWidget(secondary(testSignalHint(p), row));
        rl->addWidget(mark, 0, Qt::AlignTop);
        rl->addLayout(texts, 1);
        // The labels cover the button, so mouse events must pass through them for a click anywhere
        // on the row to count.
        for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button takes its size hint from its own text and icon, not from a layout inside
        // it. Without this minimum the two lines of text would be squeezed into the height of an
        // empty button.
        row->setMinimumHeight(rl->sizeHint().height());
        // The pattern is captured by value because the loop variable is gone by the time of the
        // click.
        connect(row, &QPushButton::clicked, this, [this, p] { choosePattern(p); });
        s2->addWidget(row);
        patternRows_.push_back(row);
        // Marks are added in the order of allTestSignalPatterns; refresh() and state() rely on
        // index i meaning the same pattern in both.
        patternMarks_.push_back(mark);
    }
    labelToggle_ = new QCheckBox(T::labelToggle, content);
    labelToggle_->setObjectName(QStringLiteral("labelToggle"));
    // The guard matters most here. Switching the signal off makes refresh() tick this box again;
    // if it was unticked, an unguarded setLabel(true) would start from the default signal and
    // switch the output pattern straight back on.
    connect(labelToggle_, &QCheckBox::toggled, this, [this](bool v) {
        if (!updating_) setLabel(v);
    });
    s2->addWidget(labelToggle_);

    // Section 3: which output, only with two or more.
    auto* s3 = section(form, content, T::outputsHeader, {}, &outputsSection_);
    // Adding this row to the section moves its label and picker under the section's frame, so they
    // disappear together with outputsSection_.
    auto* pickRow = new QHBoxLayout;
    pickRow->addWidget(new QLabel(T::showOn, content));
    target_ = new QComboBox(content);
    target_->setObjectName(QStringLiteral("target"));
    target_->setAccessibleName(T::showOn);
    // activated comes from a choice by the user, even of the entry already selected, and not from
    // setCurrentIndex().
    connect(target_, &QComboBox::activated, this, [this](int index) {
        if (updating_) return;
        // The entry for all outputs was added without data, so its invalid variant becomes an
        // empty target; the others carry the output's id.
        const QVariant id = target_->itemData(index);
        chooseTarget(id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt);
    });
    pickRow->addWidget(target_, 1);
    s3->addLayout(pickRow);

    // Section 4: the tone.
    auto* s4 = section(form, content, T::toneHeader, T::toneFooter);
    // Counts along with the loop so that each button knows its index in TestTone::allChannels,
    // which is what clickTone() expects.
    int row = 0;
    for (TestTone::Channel ch : TestTone::allChannels) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(TestTone::label(ch), content));
        line->addStretch(1);
        auto* b = new QPushButton(T::play, content);
        b->setObjectName(QStringLiteral("tone_") + TestTone::key(ch));
        b->setMinimumWidth(80);
        connect(b, &QPushButton::clicked, this, [this, row] { clickTone(row); });
        line->addWidget(b);
        s4->addLayout(line);
        toneButtons_.push_back(b);
        ++row;
    }
    form->addStretch(1);

    connect(&engine_, &PlaybackEngine::testSignalChanged, this, &OutputTestPane::refresh);
    // The order matters: refresh() searches the picker for the signal's output, so the entries
    // must be current first.
    connect(&engine_, &PlaybackEngine::outputsChanged, this, [this] {
        rebuildTargets();
        refresh();
    });
    connect(&c_, &ShowController::outputVisibleChanged, this, &OutputTestPane::refresh);
    connect(&tone_, &TestTone::playingChanged, this, &OutputTestPane::refresh);
    // The first fill, since the connections above report later changes but not the state at
    // construction.
    rebuildTargets();
    refresh();
}

// The tone belongs to the caller and must outlive the pane. The child widgets still exist at this
// point, so a refresh set off by the stop finds them intact. The test signal is left on the engine
// as it is.
OutputTestPane::~OutputTestPane() { tone_.stop(); }

// Returns a copy, so editing it has no effect until it is passed to setTestSignal().
TestSignal OutputTestPane::current() const { return engine_.testSignal().value_or(defaultSignal()); }

void OutputTestPane::setSignalOn(bool on) {
    // Off and on again gives the default, not the pattern before.
    if (on) {
        // A signal that is already set is kept, so a repeated call with true does not reset the
        // chosen pattern, output or label.
        if (!engine_.testSignal()) engine_.setTestSignal(defaultSignal());
    } else {
        engine_.setTestSignal(std::nullopt);
    }
    // Repaints even when the engine was left untouched, so the check box agrees with the engine in
    // that case too.
    refresh();
}

// Choosing a pattern while the signal is off also switches it on: the default is taken, its
// pattern replaced, and the result goes to all outputs with the label shown.
void OutputTestPane::choosePattern(TestSignalPattern p) {
    TestSignal s = current();
    s.pattern = p;
    engine_.setTestSignal(s);
    refresh();
}

// Like the other setters this turns the signal on when none is set: unticking the label then puts
// the grid on all outputs without a label.
void OutputTestPane::setLabel(bool on) {
    TestSignal s = current();
    s.showLabel = on;
    engine_.setTestSignal(s);
    refresh();
}

// An empty output means all of them. The id is not checked against the engine's list here;
// refresh() deals with one that is not in the picker.
void OutputTestPane::chooseTarget(const std::optional<QUuid>& output) {
    TestSignal s = current();
    s.outputID = output;
    engine_.setTestSignal(s);
    refresh();
}

// The row of the sounding channel stops it; another row calls play() directly, with no stop in
// between. The audio device is read at the click, so a device changed since the pane was built is
// picked up. The button texts follow through playingChanged.
void OutputTestPane::clickTone(int row) {
    if (row < 0 || row >= int(std::size(TestTone::allChannels))) return;
    const TestTone::Channel ch = TestTone::allChannels[row];
    if (tone_.playing() == ch)
        tone_.stop();
    else
        tone_.play(ch, engine_.audioDeviceUID());
}

// Does not refresh by itself; the row with this button goes away when outputVisibleChanged
// arrives.
void OutputTestPane::turnOutputsOn() { c_.setOutputVisible(true); }

// Qt marks a hide event as spontaneous when it comes from the window system, as on minimising, and
// not when the program hides the widget, as on a tab change.
void OutputTestPane::hideEvent(QHideEvent* event) {
    // Another tab or the window closed; a window merely minimised keeps sounding.
    if (!event->spontaneous()) tone_.stop();
    QWidget::hideEvent(event);
}

// Leaves the first entry selected whatever the signal says, so a refresh() has to follow to mark
// the right one.
void OutputTestPane::rebuildTargets() {
    updating_ = true;
    target_->clear();
    target_->addItem(T::allOutputs);
    for (const OutputConfig& o : engine_.outputs()) target_->addItem(o.name, o.id);
    updating_ = false;
}

// The one place where engine, controller and tone state becomes visible. It writes to widgets and
// not to the engine, which is what lets it be called from any handler without starting a loop.
void OutputTestPane::refresh() {
    updating_ = true;
    const auto& signal = engine_.testSignal();
    toggle_->setChecked(bool(signal));
    warning_->setVisible(bool(signal));
    outputsOffRow_->setVisible(!c_.outputVisible());
    for (size_t i = 0; i < patternMarks_.size(); ++i) {
        // With no signal set no pattern is marked, although choosing the label or a target would
        // then start from the grid.
        const bool marked = signal && signal->pattern == allTestSignalPatterns[i];
        patternMarks_[i]->setText(marked ? T::markedSymbol : T::unmarkedSymbol);
        patternMarks_[i]->setStyleSheet(
            QStringLiteral("color: %1;").arg(marked ? colour(Theme::preview) : QStringLiteral("#9a9a9a")));
    }
    // Without a signal the box shows the default's value, the one a new signal would start with.
    labelToggle_->setChecked(signal ? signal->showLabel : true);
    // With a single output there is nothing to choose, so the picker is hidden.
    outputsSection_->setVisible(engine_.outputs().size() >= 2);
    // A target that names no output any more marks no entry.
    int index = 0;
    // findData() gives -1 for an unknown id, and index -1 clears the picker. With outputs A and B
    // at entries 1 and 2, a signal for B selects 2; once B is gone the result is -1 and the picker
    // is blank, not set to all outputs.
    if (signal && signal->outputID) index = target_->findData(*signal->outputID);
    target_->setCurrentIndex(index);
    for (size_t i = 0; i < toneButtons_.size(); ++i) {
        const bool sounding = tone_.playing() == TestTone::allChannels[i];
        toneButtons_[i]->setText(sounding ? T::stop : T::play);
        // The empty style sheet takes the red away again once the tone has stopped.
        toneButtons_[i]->setStyleSheet(sounding ? QStringLiteral("QPushButton { color: white; background: %1; }")
                                                      .arg(colour(Theme::danger))
                                                : QString());
    }
    updating_ = false;
}

// Uses isHidden() and not isVisible(), because isVisible() is also false while a parent is not
// shown; this way the state can be read before the window appears.
OutputTestPane::State OutputTestPane::state() const {
    State s;
    s.signalOn = toggle_->isChecked();
    s.warning = !warning_->isHidden();
    s.outputsOffRow = !outputsOffRow_->isHidden();
    for (size_t i = 0; i < patternMarks_.size(); ++i)
        if (patternMarks_[i]->text() == T::markedSymbol) s.marked = allTestSignalPatterns[i];
    s.label = labelToggle_->isChecked();
    s.outputsSection = !outputsSection_->isHidden();
    s.target = target_->currentIndex() >= 0 ? target_->currentText() : QString();
    // Recognises the sounding row by its button text, so stopRow stays empty while all buttons
    // offer to play.
    for (size_t i = 0; i < toneButtons_.size(); ++i)
        if (toneButtons_[i]->text() == T::stop) s.stopRow = int(i);
    return s;
}

}  // namespace zevor
