/*
 * Ties one row of controls to two stores: the source, input and channel pickers write straight to
 * the shared receiver, while the follow box and the start field write to a single cue through its
 * binding. Nothing is cached in between: refresh reads both stores again, and it runs after an
 * edit to the cue, on the receiver's changed signal and on a repeating scheduler tick. The
 * handlers listen to signals that Qt emits for user actions alone, so values set by refresh do not
 * loop back as edits. The tick is registered at the end of construction and cancelled in the
 * destructor.
 */
#include "automation/views/TimecodeBar.h"

#include "shell/Theme.h"
#include "audio/AudioInputs.h"
#include "automation/TimecodeBarEditing.h"
#include "automation/TimecodeReceiver.h"
#include "automation/views/FieldKeys.h"
#include "platform/Time.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace zevor {

namespace {

// Without a colour the text takes the parent's placeholder tone, so w must already have a parent.
// Both roles are set because labels draw with WindowText and line edits with Text.
void setTextColour(QWidget* w, const std::optional<QColor>& colour) {
    QPalette p = w->palette();
    const QColor c = colour ? *colour : w->parentWidget()->palette().color(QPalette::PlaceholderText);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

}  // namespace

TimecodeBar::TimecodeBar(TimecodeReceiver& receiver, CueBinding cue, std::function<double()> length,
                         const AudioInputList* inputs, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), receiver_(receiver), cue_(std::move(cue)), length_(std::move(length)), scheduler_(scheduler) {
    setObjectName(QStringLiteral("timecodeBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 10);
    row->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(18, 18));
    row->addWidget(icon);

    auto* sourceLabel = new QLabel(QStringLiteral("Timecode"), this);
    row->addWidget(sourceLabel);
    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("timecodeSource"));
    // Picker and label share a fixed budget of 244 px: a label that asks for 60 leaves the picker
    // 184, so a longer caption narrows the picker and the row keeps its width.
    source_->setFixedWidth(250 - sourceLabel->sizeHint().width() - 6);
    source_->setToolTip(QStringLiteral("Da dove arriva il timecode. Vale per tutto il computer, non solo per questo show."));
    for (const auto& c : kTimecodeSourceChoices) source_->addItem(c.text, int(c.value));
    row->addWidget(source_);

    device_ = new QComboBox(this);
    device_->setObjectName(QStringLiteral("ltcDevice"));
    device_->setAccessibleName(QStringLiteral("Ingresso"));
    device_->setFixedWidth(190);
    // This entry carries no uid. The handler below turns that into nullopt, and refresh turns
    // nullopt back into the same data to find the entry again.
    device_->addItem(QStringLiteral("Ingresso di sistema"), QString());
    if (inputs) devices_ = inputs->inputDevices();  // not refreshed while the bar is shown
    for (const auto& d : devices_) device_->addItem(d.name, d.uid);
    row->addWidget(device_);

    channel_ = new QComboBox(this);
    channel_->setObjectName(QStringLiteral("ltcChannel"));
    channel_->setAccessibleName(QStringLiteral("Canale"));
    channel_->setFixedWidth(100);
    for (int i = 0; i < kLtcChannelChoices; ++i) channel_->addItem(channelChoiceText(i), i);
    row->addWidget(channel_);

    display_ = new QLabel(this);
    display_->setObjectName(QStringLiteral("timecodeDisplay"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(15);
    mono.setWeight(QFont::DemiBold);
    display_->setFont(mono);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("timecodeState"));
    QFont caption = font();
    // The caption is 2 points below the widget font but not under 7: a 10 point font gives 8, an 8
    // point font gives 7. A font sized in pixels reports -1 here and also ends at 7.
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 2));
    state_->setFont(caption);
    auto* live = new QHBoxLayout;
    live->setSpacing(8);
    live->addWidget(display_);
    live->addWidget(state_);
    row->addLayout(live);
    row->addStretch(1);

    follow_ = new QCheckBox(QStringLiteral("Segue il timecode"), this);
    follow_->setObjectName(QStringLiteral("followTimecode"));
    follow_->setToolTip(QStringLiteral("La timeline parte quando il timecode arriva all'ora indicata, va avanti e salta "
                                       "con lui e si ferma quando si ferma."));
    row->addWidget(follow_);
    startsAt_ = new QLabel(QStringLiteral("parte a"), this);
    startsAt_->setObjectName(QStringLiteral("startsAt"));
    row->addWidget(startsAt_);
    start_ = new QLineEdit(this);
    start_->setObjectName(QStringLiteral("timecodeStart"));
    start_->setPlaceholderText(QStringLiteral("01:00:00:00"));
    QFont body = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    body.setPointSizeF(font().pointSizeF());
    start_->setFont(body);
    start_->setFixedWidth(110);
    keepReturn(start_);
    row->addWidget(start_);
    end_ = new QLabel(this);
    end_->setObjectName(QStringLiteral("timecodeEnd"));
    QFont endFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    endFont.setPointSizeF(caption.pointSizeF());
    end_->setFont(endFont);
    row->addWidget(end_);

    connect(source_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        receiver_.setSource(TimecodeSource(source_->itemData(i).toInt()));
    });
    connect(device_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const QString uid = device_->itemData(i).toString();
        receiver_.setLtcDeviceUid(uid.isEmpty() ? std::nullopt : std::optional(uid));
    });
    connect(channel_, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { receiver_.setLtcChannel(channel_->itemData(i).toInt()); });
    // Goes through clicked, not toggled, because refresh calls setChecked and that must not write
    // to the cue. The field's text is set here since refresh leaves it alone, and before the last
    // refresh, which judges the text for its colour and end time.
    connect(follow_, &QCheckBox::clicked, this, [this](bool on) {
        Cue c = cue_.get();
        c.timecodeStart = switchedStart(on, receiver_.last());
        start_->setText(c.timecodeStart.value_or(QString()));
        cue_.set(c);
        refresh();
    });
    // Each keystroke tries to commit, so a start takes effect without Return. Text that
    // committedStart turns down leaves the cue with its previous start.
    connect(start_, &QLineEdit::textEdited, this, &TimecodeBar::commit);
    connect(start_, &QLineEdit::returnPressed, this, &TimecodeBar::commit);
    connect(&receiver_, &TimecodeReceiver::changed, this, &TimecodeBar::refresh);

    // Apart from the follow handler, this is the one place that writes the field, so redraws
    // cannot overwrite what is being typed.
    start_->setText(cue_.get().timecodeStart.value_or(QString()));
    // 0.04 s means 25 redraws a second. It comes after the widgets exist, because refresh
    // dereferences them without checks.
    timer_ = scheduler_.every(0.04, [this] { refresh(); });
    refresh();
}

// The scheduled callback captures this, so it must be gone before the members are. The scheduler
// is held by reference and has to outlive the bar.
TimecodeBar::~TimecodeBar() {
    if (timer_) scheduler_.cancel(*timer_);
}

// Works on a copy of the cue and writes it back only when there is something to store. The refresh
// runs in both cases, so the field's colour follows rejected text too.
void TimecodeBar::commit() {
    Cue c = cue_.get();
    const auto stored = committedStart(c.timecodeStart, start_->text(), barFrameRate(receiver_.last()));
    if (stored) {
        c.timecodeStart = stored;
        cue_.set(c);
    }
    refresh();
}

// Runs many times a second, so texts and indexes are compared before they are set; this spares
// layout work when nothing has changed.
void TimecodeBar::refresh() {
    const TimecodeSource source = receiver_.source();
    for (int i = 0; i < source_->count(); ++i)
        if (source_->itemData(i).toInt() == int(source) && source_->currentIndex() != i) source_->setCurrentIndex(i);
    const bool ltc = source == TimecodeSource::ltc;
    device_->setVisible(ltc);
    channel_->setVisible(ltc);
    // A stored device that is absent from the list gives -1 and the picker keeps its current
    // entry; the receiver's setting is not touched.
    const int device = device_->findData(receiver_.ltcDeviceUid().value_or(QString()));
    if (device >= 0 && device_->currentIndex() != device) device_->setCurrentIndex(device);
    const int channel = channel_->findData(receiver_.ltcChannel());
    if (channel >= 0 && channel_->currentIndex() != channel) channel_->setCurrentIndex(channel);

    const QString shown = receiver_.displayText();
    if (display_->text() != shown) display_->setText(shown);
    // A running timecode gets the accent colour; a halted one drops to the placeholder tone while
    // its last text stays readable.
    setTextColour(display_, receiver_.isRunning() ? std::optional(Theme::program) : std::nullopt);
    const QString state = receiver_.stateLabel();
    if (state_->text() != state) state_->setText(state);
    setTextColour(state_, receiver_.status() ? std::optional(QColor(255, 149, 0)) : std::nullopt);

    const Cue c = cue_.get();
    const bool follows = c.timecodeStart.has_value();
    follow_->setChecked(follows);
    startsAt_->setVisible(follows);
    start_->setVisible(follows);
    // The typed text is judged at the rate taken from the latest timecode. That rate can change
    // without any typing, so validity is worked out again on each redraw.
    const double fps = barFrameRate(receiver_.last());
    const bool valid = Timecode::parse(start_->text(), fps).has_value();
    setTextColour(start_, valid ? std::optional(palette().color(QPalette::Text)) : std::optional(Theme::danger));
    // There is no end time when the cue does not follow timecode. A bar built without a length
    // function counts the timeline as 0 s long.
    const auto end = follows ? endText(c.timecodeStart, length_ ? length_() : 0.0, fps) : std::nullopt;
    end_->setVisible(end.has_value());
    if (end && end_->text() != *end) end_->setText(*end);
}

}  // namespace zevor
