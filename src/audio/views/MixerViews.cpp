/*
 * Builds the sound mixer: a strip per cue, a master strip, the docked panel that holds both and a
 * separate window that can take the channels. ChannelStrip only shows values and emits edits;
 * MixerChannels and MasterStrip write them to the controller and light the strips from the
 * engine's clip states. Whether the channels are docked or detached lives in one stored setting,
 * read through MixerPanel::detached(). MixerPanel::setDetached changes it and signals the window
 * to close, and the window calls it when closed some other way, so both stay in step.
 */
#include "audio/views/MixerViews.h"

#include "shell/AudioDevicePicker.h"
#include "shell/HeaderBar.h"
#include "shell/MidiLearn.h"
#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "shell/VerticalFader.h"
#include "control/ShowController.h"
#include "platform/Settings.h"

#include <QActionGroup>
#include <QApplication>
#include <QHideEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

namespace {

// The fixed width keeps a column from growing or shrinking as its text changes, for instance while
// a fader moves.
QLabel* line(QWidget* parent, int points, QFont::Weight weight, bool fixed = false) {
    auto* l = new QLabel(parent);
    QFont f = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : l->font();
    f.setPointSize(points);
    f.setWeight(weight);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(66);
    return l;
}

void setTextColour(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

const QColor kSecondary(255, 255, 255, 150);

PanelButton* smallButton(const QString& text, const QColor& active, QWidget* parent) {
    auto* b = new PanelButton(text, parent);
    b->setActiveColor(active);
    b->setMinimumButtonHeight(20);
    b->setPadding(6);
    b->setFixedWidth(40);
    return b;
}

// The picker's entry for no chosen device, with the system's present output in brackets when it is
// known, such as "Sistema (Cuffie)".
QString outputNone(const ShowController& c) {
    const auto& name = c.systemOutputName();
    return name ? QStringLiteral("Sistema (") + *name + QLatin1Char(')') : QStringLiteral("Sistema");
}

AudioDevicePicker* makeOutputPicker(ShowController& c, int width, QWidget* parent) {
    auto* p = new AudioDevicePicker(outputNone(c), parent);
    p->attachTo(c);
    p->setFixedWidth(width);
    p->setSelection(c.showAudioDeviceUID());
    // The parent is the connection's context, so the link ends with it. The controller is captured
    // by reference and has to outlive that parent.
    QObject::connect(p, &AudioDevicePicker::selectionEdited, parent,
                     [&c](const std::optional<QString>& uid) { c.setShowAudioDeviceUID(uid); });
    return p;
}

}  // namespace

// ---- strip ----

ChannelStrip::ChannelStrip(const mixer::Strip& spec, bool master, double faderHeight, QWidget* parent)
    : QWidget(parent), tint_(master ? Theme::danger : Theme::program) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(5);
    title_ = line(this, 10, QFont::Bold);
    // Without this the background colour that showTitle puts in the palette would not be painted;
    // setLit also tests the flag.
    title_->setAutoFillBackground(true);
    title_->setContentsMargins(0, 2, 0, 2);
    title_->setToolTip(spec.title);
    // Cut to 62 of the label's 66 pixels, which leaves 2 free on either side; the tooltip keeps
    // the full title.
    title_->setText(title_->fontMetrics().elidedText(spec.title, Qt::ElideRight, 62));
    v->addWidget(title_, 0, Qt::AlignHCenter);
    if (!master) {
        subtitle_ = line(this, 9, QFont::DemiBold);
        subtitle_->setText(spec.subtitle);
        // The warning colour hangs on this exact text, so a change of wording where the subtitle
        // is made must be repeated here.
        setTextColour(subtitle_, spec.subtitle == QLatin1String("senza audio") ? Theme::preview : kSecondary);
        v->addWidget(subtitle_, 0, Qt::AlignHCenter);
    }
    level_ = line(this, 10, QFont::Normal, true);
    setTextColour(level_, kSecondary);
    v->addWidget(level_, 0, Qt::AlignHCenter);
    fader_ = new VerticalFader(tint_, this);
    fader_->setFixedSize(40, int(faderHeight));
    MidiLearn::attach(fader_, spec.faderKey, 4);
    connect(fader_, &VerticalFader::valueEdited, this, &ChannelStrip::valueEdited);
    v->addWidget(fader_, 0, Qt::AlignHCenter);
    // Controls a strip does not have stay null, which is why the setters below test their pointer
    // first: the master has no mute, source or AFV button, and a channel has no percent figure.
    if (!master) {
        mute_ = smallButton(QStringLiteral("M"), Theme::danger, this);
        mute_->setToolTip(mixer::muteHelp);
        MidiLearn::attach(mute_, spec.muteKey, 4);
        connect(mute_, &QAbstractButton::clicked, this, &ChannelStrip::muteClicked);
        v->addWidget(mute_, 0, Qt::AlignHCenter);
        if (spec.hasSource) {
            source_ = new QToolButton(this);
            source_->setAutoRaise(true);
            source_->setFixedSize(40, 20);
            source_->setToolTip(mixer::sourceHelp);
            source_->setPopupMode(QToolButton::InstantPopup);
            // The button is 40 pixels wide, so the menu arrow is removed to leave the room to the
            // icon.
            source_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
            v->addWidget(source_, 0, Qt::AlignHCenter);
        }
        if (spec.hasAlwaysOn) {
            alwaysOn_ = smallButton(QStringLiteral("AFV"), Theme::preview, this);
            connect(alwaysOn_, &QAbstractButton::clicked, this, &ChannelStrip::alwaysOnClicked);
            v->addWidget(alwaysOn_, 0, Qt::AlignHCenter);
        }
    } else {
        percent_ = line(this, 10, QFont::Bold, true);
        percent_->setFixedHeight(20);
        setTextColour(percent_, Qt::white);
        v->addWidget(percent_, 0, Qt::AlignHCenter);
    }
    v->addStretch(1);
    showTitle();
}

void ChannelStrip::setValue(double v) {
    fader_->setValue(v);
    level_->setText(mixer::levelText(v));
    if (percent_) percent_->setText(mixer::percentText(v));
}

void ChannelStrip::setMuted(bool m) {
    if (mute_) mute_->setActive(m);
}

void ChannelStrip::setAlwaysOn(bool on) {
    if (!alwaysOn_) return;
    alwaysOn_->setActive(on);
    alwaysOn_->setText(on ? QStringLiteral("SEMPRE") : QStringLiteral("AFV"));
    alwaysOn_->setToolTip(on ? mixer::alwaysOnHelp : mixer::followsHelp);
}

void ChannelStrip::setSource(const std::optional<QString>& id, const std::vector<std::pair<QString, QString>>& sources) {
    if (!source_) return;
    // A waveform when a source is chosen, a silenced speaker when none is.
    source_->setIcon(style()->standardIcon(id ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
    // setMenu does not take ownership, so the button is made the parent and frees the menu with
    // itself.
    auto* menu = new QMenu(source_);
    menu->addSection(mixer::sourceTitle);
    auto* group = new QActionGroup(menu);
    auto add = [&](const QString& name, const std::optional<QString>& value) {
        QAction* a = menu->addAction(name);
        a->setCheckable(true);
        // Two empty optionals compare equal, so the entry for no source is ticked when id is
        // empty. An id missing from the list leaves every entry unticked.
        a->setChecked(id == value);
        // An action group is exclusive by default, so ticking one entry clears the others.
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, value] { emit sourceChosen(value); });
    };
    add(mixer::noSource, std::nullopt);
    for (const auto& [sid, name] : sources) add(name, sid);
    // Deleted later, not at once, because a call may come from an action of this very menu while
    // it is still handling the click.
    if (auto* old = source_->menu()) old->deleteLater();
    source_->setMenu(menu);
}

void ChannelStrip::setLit(bool lit) {
    // With the state unchanged only the title's palette is set again; the repaint of the whole
    // strip for its outline is saved.
    if (lit == lit_ && title_->autoFillBackground()) {
        showTitle();
        return;
    }
    lit_ = lit;
    showTitle();
    update();
}

void ChannelStrip::showTitle() {
    QPalette p = title_->palette();
    p.setColor(QPalette::Window, lit_ ? tint_ : Theme::control);
    p.setColor(QPalette::WindowText, lit_ ? QColor(Qt::black) : QColor(Qt::white));
    title_->setPalette(p);
}

void ChannelStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor outline = lit_ ? tint_ : Theme::border;
    if (lit_) outline.setAlphaF(0.8f);
    p.setPen(QPen(outline, 1));
    p.setBrush(Theme::background);
    // The half pixel inset puts the 1 pixel pen on pixel centres, so the outline stays sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// ---- channels ----

MixerChannels::MixerChannels(ShowController& controller, AudioSources sources, QWidget* parent)
    : QWidget(parent), c_(controller), sources_(std::move(sources)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(mixer::empty, this);
    empty_->setAlignment(Qt::AlignCenter);
    setTextColour(empty_, kSecondary);
    v->addWidget(empty_, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    v->addWidget(scroll_, 1);
    // Strips are not patched one by one: a change of the cues builds the whole row again, so
    // values edited elsewhere show up too.
    connect(&c_, &ShowController::cuesChanged, this, &MixerChannels::rebuild);
    // The engine keeps the listener as a plain function, so the guarded pointer turns a call after
    // this widget's end into nothing. The destructor also removes it by the stored handle.
    QPointer<MixerChannels> self(this);
    listener_ = c_.engine().addChangeListener([self] {
        if (self) self->lit_.request();
    });
    rebuild();
}

MixerChannels::~MixerChannels() { c_.engine().removeChangeListener(listener_); }

void MixerChannels::setFaderHeight(double h) {
    // Below one pixel nothing visible would change, and a rebuild replaces every strip, which is
    // costly during a resize.
    if (std::abs(h - faderHeight_) < 1) return;
    faderHeight_ = h;
    rebuild();
}

void MixerChannels::rebuild() {
    // These pointers belong to the old row, which is deleted further down, so they are dropped
    // first. strips_ and ids_ are filled together and share their indexes.
    strips_.clear();
    ids_.clear();
    row_ = new QWidget;
    auto* h = new QHBoxLayout(row_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // Asked for again at each rebuild; without a provider the menus offer only the entry for no
    // source.
    const auto sources = sources_ ? sources_() : std::vector<std::pair<QString, QString>>{};
    for (const Cue& listed : mixer::mixerCues(c_.cues())) {
        auto binding = c_.binding(listed.id);
        if (!binding) continue;  // just removed
        const Cue cue = binding->get();
        auto* strip = new ChannelStrip(mixer::stripOf(cue), false, faderHeight_, row_);
        strip->setValue(cue.volume);
        strip->setMuted(cue.muted);
        strip->setAlwaysOn(cue.audioAlwaysOn);
        strip->setSource(cue.liveAudioSourceID, sources);
        // The handlers keep their own copy of the binding, since the local one ends with this pass
        // of the loop.
        const CueBinding b = *binding;
        connect(strip, &ChannelStrip::valueEdited, this, [b](double v) {
            // The cue is read afresh at the moment of the edit and only one field is changed.
            // Writing back the copy taken at the rebuild would undo whatever changed in the cue
            // since then.
            Cue q = b.get();
            q.volume = v;
            b.set(q);
        });
        connect(strip, &ChannelStrip::muteClicked, this, [b] {
            Cue q = b.get();
            q.muted = !q.muted;
            b.set(q);
        });
        connect(strip, &ChannelStrip::alwaysOnClicked, this, [b] {
            Cue q = b.get();
            q.audioAlwaysOn = !q.audioAlwaysOn;
            b.set(q);
        });
        connect(strip, &ChannelStrip::sourceChosen, this, [b](const std::optional<QString>& id) {
            Cue q = b.get();
            q.liveAudioSourceID = id;
            b.set(q);
        });
        h->addWidget(strip, 0, Qt::AlignTop);
        strips_.push_back(strip);
        ids_.push_back(cue.id);
    }
    h->addStretch(1);
    scroll_->setWidget(row_);  // the old row goes with it
    empty_->setVisible(strips_.empty());
    scroll_->setVisible(!strips_.empty());
    // New strips start unlit, so their state is fetched here instead of waiting for the engine's
    // next change.
    refreshLit();
}

void MixerChannels::refreshLit() {
    // Read once for the whole row, so the strips are judged against the same moment.
    const auto onAir = c_.engine().clipStates();
    for (size_t i = 0; i < strips_.size(); ++i) {
        const auto cue = c_.findCue(ids_[i]);
        // A cue can be gone before the row is rebuilt; its strip then keeps its last state.
        if (cue) strips_[i]->setLit(mixer::isLit(*cue, onAir));
    }
}

// ---- master ----

MasterStrip::MasterStrip(ShowController& controller, QWidget* parent) : QWidget(parent), c_(controller) {
    box_ = new QHBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    // This also creates the first strip, since setFaderHeight is the one place where the master
    // strip is built.
    setFaderHeight(160);
    QPointer<MasterStrip> self(this);
    listener_ = c_.engine().addChangeListener([self] {
        if (self) self->follow_.request();
    });
}

MasterStrip::~MasterStrip() { c_.engine().removeChangeListener(listener_); }

void MasterStrip::setFaderHeight(double h) {
    // The fader's height is a whole number: asked for 200.7 it becomes 200, and the same request
    // again differs by 0.7 and is ignored. Without the tolerance it would build a new strip at
    // each resize.
    if (strip_ && std::abs(strip_->fader()->height() - h) < 1) return;
    delete strip_;
    mixer::Strip spec;
    spec.title = mixer::master;
    spec.faderKey = mixer::masterKey;
    strip_ = new ChannelStrip(spec, true, h, this);
    box_->addWidget(strip_, 0, Qt::AlignTop);
    connect(strip_, &ChannelStrip::valueEdited, this, [this](double v) {
        c_.setMasterVolume(v);
        // Reads the volume back, so the strip and its figures show what the controller kept, not
        // what was asked for.
        refresh();
    });
    refresh();
}

void MasterStrip::refresh() {
    if (!strip_) return;
    ++refreshes_;
    strip_->setValue(c_.masterVolume());
    strip_->setLit(mixer::masterLit(c_.engine().clipStates()));
}

// ---- panel ----

MixerPanel::MixerPanel(ShowController& controller, SettingsStore& settings, MixerChannels::AudioSources sources,
                       std::function<void(const QString&)> openWindow, QWidget* parent)
    : QWidget(parent), c_(controller), settings_(settings), openWindow_(std::move(openWindow)) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::panel);
    setPalette(p);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    header_ = new HeaderBar(mixer::header, Theme::panelRaised, Qt::white, this);
    picker_ = makeOutputPicker(c_, 160, this);
    header_->addTrailing(picker_);
    detach_ = new QToolButton(this);
    detach_->setAutoRaise(true);
    header_->addTrailing(detach_);
    fold_ = new QToolButton(this);
    fold_->setAutoRaise(true);
    // Folding needs someone to change the height; the button stays hidden until setHeightRequest
    // supplies that function.
    fold_->setVisible(false);
    header_->addTrailing(fold_);
    v->addWidget(header_);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(6);
    channels_ = new MixerChannels(c_, std::move(sources), this);
    rule_ = new QWidget(this);
    rule_->setFixedWidth(1);
    rule_->setAutoFillBackground(true);
    QPalette rp = rule_->palette();
    rp.setColor(QPalette::Window, Theme::border);
    rule_->setPalette(rp);
    master_ = new MasterStrip(c_, this);
    body->addWidget(channels_, 1);
    body->addWidget(rule_);
    body->addWidget(master_, 0, Qt::AlignTop | Qt::AlignHCenter);
    v->addLayout(body, 1);
    connect(detach_, &QToolButton::clicked, this, [this] { setDetached(!detached()); });
    connect(fold_, &QToolButton::clicked, this, [this] {
        // Folding asks for 0, but the minimum height set in showState is that of the header, which
        // therefore remains visible.
        if (ask_) ask_(folded() ? wantedHeight() : 0);
    });
    showState();
}

void MixerPanel::setHeightRequest(std::function<void(int)> ask) {
    ask_ = std::move(ask);
    fold_->setVisible(bool(ask_));
    // The constructor fixed the height because no request function was set then; this second call
    // replaces the fixed height with a range.
    showState();
}

int MixerPanel::headerHeight() const { return header_->sizeHint().height(); }

// Folded means that little more than the header is left, with 2 pixels of tolerance: with a header
// of 28, heights up to 30 count. Without a request function the panel cannot be folded.
bool MixerPanel::folded() const { return ask_ && height() < usefulHeight() && height() <= headerHeight() + 2; }

void MixerPanel::showFolded() {
    const bool f = folded();
    const bool off = detached();
    // Detached leaves only the master below the header; folded leaves nothing below it.
    channels_->setVisible(!off && !f);
    rule_->setVisible(!off && !f);
    master_->setVisible(!f);
    fold_->setText(f ? QStringLiteral("▴") : QStringLiteral("▾"));
    fold_->setToolTip(f ? mixer::unfoldHelp : mixer::foldHelp);
    // Remembered so that resizeEvent updates the widgets only when the panel crosses the folding
    // limit, not at each pixel.
    showingFolded_ = f;
}

bool MixerPanel::detached() const { return settings_.boolean(mixer::settingDetached, false); }

void MixerPanel::setDetached(bool on) {
    // detached() reads the stored setting itself, so the old state must be taken before the next
    // line overwrites it.
    const bool was = detached();
    // Stored before the signal below: the window closes in answer to it, asks detached() while
    // hiding, and must find the new state there or it would call back into this method.
    settings_.setValue(mixer::settingDetached, on);
    showState();
    if (on && openWindow_) openWindow_(QStringLiteral("mixer"));
    // A folded panel stays folded when the channels move; otherwise the height is asked for again,
    // since the content has changed.
    if (on != was && ask_ && !folded()) ask_(wantedHeight());
    if (on != was) emit detachedChanged(on);
}

void MixerPanel::showState() {
    const bool off = detached();
    header_->setTitle(off ? mixer::masterHeader : mixer::header);
    picker_->setVisible(!off);
    detach_->setIcon(style()->standardIcon(off ? QStyle::SP_TitleBarShadeButton : QStyle::SP_TitleBarNormalButton));
    detach_->setToolTip(off ? mixer::redockHelp : mixer::detachHelp);
    if (ask_) {
        // The window shares its height: from the header alone up to the full panel.
        setMinimumHeight(headerHeight());
        setMaximumHeight(wantedHeight());
        // A dynamic property, so code that shares out the height can look it up by name without
        // knowing this class.
        setProperty("zevorUsefulHeight", usefulHeight());
    } else {
        setFixedHeight(wantedHeight());
    }
    showFolded();
}

void MixerPanel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Stored as detached (a relaunch): the channels' window opens with the panel.
    if (detached() && openWindow_) openWindow_(QStringLiteral("mixer"));
}

void MixerPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (folded() != showingFolded_) showFolded();
    // Both parts get the same height, which keeps the master's fader in line with those of the
    // channels.
    const double h = mixer::panelFaderHeight(height() - header_->height());
    channels_->setFaderHeight(h);
    master_->setFaderHeight(h);
}

// ---- window ----

MixerWindowView::MixerWindowView(ShowController& controller, MixerPanel& panel, MixerChannels::AudioSources sources,
                                 std::function<void(const QString&)> closeWindow, QWidget* parent)
    : QWidget(parent), c_(controller), panel_(&panel), close_(std::move(closeWindow)) {
    setMinimumSize(320, 300);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::panel);
    setPalette(p);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    header_ = new HeaderBar(QString(), Theme::panelRaised, Qt::white, this);
    header_->addTrailing(makeOutputPicker(c_, 190, this));
    redock_ = new PanelButton(mixer::redock, this);
    redock_->setToolTip(mixer::redockWindowHelp);
    header_->addTrailing(redock_);
    v->addWidget(header_);
    channels_ = new MixerChannels(c_, std::move(sources), this);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->addWidget(channels_);
    v->addLayout(body, 1);
    // Counts from the same list the strips are built from; run once now and then at each change of
    // the cues.
    auto count = [this] { header_->setTitle(mixer::windowTitle(mixer::mixerCues(c_.cues()).size())); };
    count();
    connect(&c_, &ShowController::cuesChanged, this, count);
    connect(redock_, &QAbstractButton::clicked, this, [this] {
        // Only the panel is told; the window closes through detachedChanged below, so there is one
        // path for docking.
        if (panel_) panel_->setDetached(false);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
    // The window closes itself once the channels are docked again.
    connect(&panel, &MixerPanel::detachedChanged, this, [this](bool on) {
        if (!on && close_) close_(QStringLiteral("mixer"));
    });
}

// Covers a window destroyed without being hidden first. After a hide that already docked the
// channels, dockOnClose finds nothing left to do.
MixerWindowView::~MixerWindowView() { dockOnClose(); }

void MixerWindowView::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A spontaneous hide comes from the window system, as when the window is minimised, and leaves
    // the channels detached.
    if (!e->spontaneous()) dockOnClose();
}

void MixerWindowView::dockOnClose() {
    // Closed any other way: the channels come back to the main window. Not
    // when the application quits: the detached state is kept for the next launch.
    if (quitting_ || !panel_ || !panel_->detached()) return;
    panel_->setDetached(false);
}

void MixerWindowView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Measured without the header, as in the panel, but with the window's own height rule.
    channels_->setFaderHeight(mixer::windowFaderHeight(height() - header_->height()));
}

}  // namespace zevor
