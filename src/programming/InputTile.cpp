/*
 * Builds the tile that stands for one cue: a title bar, a 16:9 picture with a status strip along
 * its lower edge, and a row of play buttons. The constructor works out the state first and then
 * makes the child widgets once. When the cue, its state or the work mode has moved on, showsSame
 * says so and a new tile is needed; this one is not edited. While the tile lives, refreshStrip
 * turns the clips on air into text and progress fields, which TilePicture reads as it paints.
 * Clicks and menu entries reach the controller or the grid actions by cue id.
 */
#include "programming/InputTile.h"

#include "shell/HeaderBar.h"
#include "shell/MidiLearn.h"
#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "control/ShowController.h"
#include "programming/GridLogic.h"
#include "programming/GridPlayback.h"
#include "programming/InspectorView.h"
#include "programming/Texts.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"
#include "outputs/sketch/CueSketch.h"
#include "programming/TileSketch.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace {

// The 4 px are the 2 px margins that build() puts on the left and right of the layout; change both
// together, or the picture no longer fills the tile's width.
constexpr int kInner = InputTile::kWidth - 4;
// Integer 16:9 height of the picture: an inner width of 160 would give 90, and a fraction is cut
// off.
constexpr int kPictureHeight = kInner * 9 / 16;

// True when the rectangle covers the whole unit square, within a tolerance that absorbs rounding
// in stored values. A width of 0.99995 still counts as full, 0.999 does not.
bool fullRect(const NormRect& r) {
    return std::abs(r.x) < 1e-4 && std::abs(r.y) < 1e-4 && std::abs(r.width - 1) < 1e-4 && std::abs(r.height - 1) < 1e-4;
}

QColor secondary() { return QColor(150, 150, 150); }

}  // namespace

// The picture and its status strip, painted in one pass.
class TilePicture final : public QWidget {
public:
    explicit TilePicture(InputTile& tile) : QWidget(&tile), t_(tile) {
        setFixedSize(kInner, kPictureHeight);
        // Presses on the picture pass through to the tile, which needs them for selecting and
        // dragging.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::black);
        const Cue& c = t_.cue_;
        const bool onAir = t_.state_ == InputTile::State::onAir;
        QFont small = font();
        small.setPointSizeF(8);
        p.setFont(small);
        // Room at the bottom for the button a picture may carry there.
        const bool buttonBelow = c.kind == CueKind::timeline || t_.picture_ == InputTile::Picture::dropPrompt;
        // The buttons on the picture exist only outside live mode (see build), so the symbol and
        // caption are lifted 14 px only then; in live mode they stay centred.
        const bool live = t_.a_.controller().workMode() == WorkMode::live;
        const int lift = buttonBelow && !live ? 14 : 0;
        // Draws a symbol with a caption under it, centred as one block. The height counts the
        // caption's lines by its line breaks: a 22 px symbol with a two-line caption at 12 px a
        // line makes 22 + 4 + 24 = 50 px.
        auto column = [&](const QString& symbol, int symbolSize, const QString& caption, const QColor& color) {
            const QPixmap pm = Icons::pixmap(symbol, color, symbolSize);
            const int total = symbolSize + 4 + p.fontMetrics().height() * int(caption.count(QLatin1Char('\n')) + 1);
            const int top = (height() - total) / 2 - lift;
            p.drawPixmap((width() - symbolSize) / 2, top, pm);
            p.setPen(color);
            p.drawText(QRect(0, top + symbolSize + 4, width(), height()), Qt::AlignHCenter | Qt::AlignTop, caption);
        };
        switch (t_.picture_) {
        case InputTile::Picture::timeline:
            column(QStringLiteral("timeline.selection"), 24,
                   QString::number(c.timeline.size()) + gridTexts::events +
                       formatTime(c.timelineLength(t_.a_.controller().cues())),
                   onAir ? Theme::program : secondary());
            break;
        case InputTile::Picture::blackout:
            column(QStringLiteral("moon.fill"), 26, gridTexts::fadeToBlack + formatSeconds(c.transitionDuration),
                   secondary());
            break;
        case InputTile::Picture::dropPrompt: {
            QPen pen(Theme::border, 1.5);
            // Dash lengths are given in units of the pen width, so dividing by 1.5 yields dashes
            // of 6 px and gaps of 4 px.
            pen.setDashPattern({6 / 1.5, 4 / 1.5});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The inset is 6 px plus half of the 1.5 px pen, which puts the outer edge of the
            // dashes exactly 6 px inside the picture.
            p.drawRoundedRect(QRectF(rect()).adjusted(6.75, 6.75, -6.75, -6.75), 3, 3);
            column(QStringLiteral("arrow.down.doc"), 22, gridTexts::dropPrompt, secondary());
            break;
        }
        case InputTile::Picture::missing: {
            const QPixmap pm = Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), Qt::red, 12);
            const int w = 12 + 4 + p.fontMetrics().horizontalAdvance(gridTexts::missingMedia);
            const int x = (width() - w) / 2, y = height() / 2 - 6;
            p.drawPixmap(x, y, pm);
            p.setPen(Qt::red);
            p.drawText(QRect(x + 16, y - 2, w, 16), Qt::AlignLeft | Qt::AlignVCenter, gridTexts::missingMedia);
            break;
        }
        case InputTile::Picture::thumbnail:
            if (t_.thumbnail_) {
                const QImage& img = *t_.thumbnail_;
                // A filling cue is scaled until it covers the picture, and the clip below cuts off
                // the overhang. With any other fit the whole image shows, with the black
                // background as bars around it.
                const QSize scaled = img.size().scaled(size(), c.fit == FitMode::fill ? Qt::KeepAspectRatioByExpanding
                                                                                       : Qt::KeepAspectRatio);
                const QRect r((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                              scaled.height());
                p.setClipRect(rect());
                p.drawImage(r, img);
            }
            break;
        case InputTile::Picture::waiting: {
            p.setPen(QPen(secondary(), 2));
            // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
            // starts at the top and runs 270 degrees, leaving the upper right quarter open.
            p.drawArc(QRectF(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14), 90 * 16, 270 * 16);
            break;
        }
        case InputTile::Picture::sketch:
            // The sketch is painted at the first paint that needs it and then kept. The strip's
            // repaints come through this same method, so without the kept image each of them would
            // draw the whole sketch again.
            if (t_.sketchImage_.isNull()) t_.sketchImage_ = paintCueSketch(c, size(), t_.thumbnails_);
            p.drawImage(0, 0, t_.sketchImage_);
            break;
        }
        if (!t_.hasStrip_) return;
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPointSizeF(7.5);
        mono.setBold(true);
        p.setFont(mono);
        const int rowH = p.fontMetrics().height() + 2;
        // A negative progress means there is no bar; the text row then sits on the picture's
        // bottom edge instead of 4 px above it.
        const bool bar = t_.stripProgress_ >= 0;
        const int barH = bar ? 4 : 0;
        const QRect row(0, height() - rowH - barH, width(), rowH);
        p.fillRect(row, QColor(0, 0, 0, 153));
        p.setPen(Qt::white);
        p.drawText(row.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, t_.stripLeft_);
        // The right end holds either a symbol or a text, and the symbol wins. refreshStrip sets at
        // most one of the two.
        if (!t_.stripSymbol_.isEmpty())
            p.drawPixmap(row.right() - 4 - 11, row.top() + (rowH - 11) / 2, Icons::pixmap(t_.stripSymbol_, Qt::white, 11));
        else
            p.drawText(row.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, t_.stripRight_);
        if (bar) {
            const QRect track(0, height() - barH, width(), barH);
            p.fillRect(track.adjusted(0, 1, 0, -1), QColor(60, 60, 60));
            // The filled part is cut to whole pixels: progress 0.5 on a width of 200 fills 100 px.
            p.fillRect(QRect(0, track.top() + 1, int(width() * t_.stripProgress_), barH - 2), Theme::program);
        }
    }

private:
    InputTile& t_;
};

// Returns the function that runs a drag, by reference, so that a caller can put another in its
// place for all tiles. The default one blocks in exec() until the drag has ended.
std::function<void(QWidget*, QMimeData*)>& InputTile::dragStarter() {
    static std::function<void(QWidget*, QMimeData*)> starter = [](QWidget* source, QMimeData* data) {
        auto* drag = new QDrag(source);
        // The drag takes ownership of the mime data. A replacement for this function takes over
        // that duty, since the caller does not delete the data afterwards.
        drag->setMimeData(data);
        drag->setPixmap(source->grab().scaledToWidth(120, Qt::SmoothTransformation));
        drag->exec(Qt::MoveAction);
    };
    return starter;
}

InputTile::InputTile(GridActions& actions, const Cue& cue, ThumbnailProvider* thumbnails, QWidget* parent)
    : QWidget(parent), a_(actions), cue_(cue), thumbnails_(thumbnails) {
    setObjectName(QStringLiteral("tile-") + cue.number);
    setFixedWidth(kWidth);
    if (!cue.notes.isEmpty()) setToolTip(cue.notes);
    // The state has to be known before build() runs: the colours, the choice of picture and the
    // Stop button all depend on it.
    state_ = stateOf(a_, cue);
    builtLive_ = a_.controller().workMode() == WorkMode::live;
    build(thumbnails);
}

// On air wins over standby, so a cue that is both shows as on air.
InputTile::State InputTile::stateOf(const GridActions& actions, const Cue& cue) {
    return actions.onAir(cue.id) ? State::onAir : actions.isStandby(cue.id) ? State::standby : State::idle;
}

// Compares everything that build() bakes into the widgets. The play position is left out on
// purpose of this test, as refreshStrip brings it up to date without a new tile.
bool InputTile::showsSame(const Cue& cue, State state, bool live) const {
    return state == state_ && live == builtLive_ && cue == cue_;
}

// Makes one button of the control row. With a non-empty `learn` it also becomes a MIDI learn
// target under "cue.<id>.<learn>"; the key uses the cue's id and not its number, so renumbering a
// cue leaves it unchanged. An empty `learn`, as for the on-top and loop buttons, attaches nothing.
PanelButton* InputTile::stripButton(const QString& name, const QString& text, const QString& symbol,
                                    const QString& tip, const QString& learn) {
    auto* b = new SymbolButton(symbol, text, this, 13);
    b->setObjectName(name);
    b->setActiveColor(Theme::program);
    b->setMinimumButtonHeight(22);
    b->setPadding(symbol.isEmpty() ? 3 : 2);
    b->setToolTip(tip);
    if (!learn.isEmpty())
        MidiLearn::attach(b, QStringLiteral("cue.") + cue_.id.toString(QUuid::WithoutBraces) + QLatin1Char('.') + learn, 4);
    return b;
}

void InputTile::build(ThumbnailProvider* thumbnails) {
    const bool live = a_.controller().workMode() == WorkMode::live;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);

    const QColor bg = state_ == State::onAir ? Theme::program : state_ == State::standby ? Theme::preview : Theme::panelRaised;
    const QColor fg = state_ == State::idle ? QColor(Qt::white) : QColor(Qt::black);
    title_ = new HeaderBar(cue_.number + QStringLiteral("  ") + cue_.displayName(), bg, fg, this);
    title_->setObjectName(QStringLiteral("title"));
    if (!cue_.screenIDs.empty()) {
        // One dot for each screen the cue names. An id that the current layout does not hold, or a
        // grid without playback, yields no dot.
        for (const auto& id : cue_.screenIDs) {
            const StageScreen* screen = nullptr;
            if (a_.playback())
                for (const auto& s : a_.playback()->layout().screens)
                    if (s.id == id) screen = &s;
            if (!screen) continue;
            auto* dot = new QLabel(title_);
            QPixmap pm(7, 7);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 0, 0, 128), 0.5));
            p.setBrush(screen->color());
            p.drawEllipse(QRectF(0.25, 0.25, 6.5, 6.5));
            // The painter must be finished before the label takes the pixmap, because a pixmap
            // should not be copied while it is being painted on.
            p.end();
            dot->setPixmap(pm);
            dot->setObjectName(QStringLiteral("screenDot"));
            dot->setToolTip(gridTexts::goesTo + screen->name + QStringLiteral("»"));
            title_->addTrailing(dot);
        }
    }
    if (cue_.continueMode != ContinueMode::none) {
        auto* sym = new QLabel(title_);
        sym->setObjectName(QStringLiteral("continue"));
        sym->setPixmap(Icons::pixmap(cue_.continueMode == ContinueMode::autoContinue ? QStringLiteral("arrow.down.right.circle")
                                                                                      : QStringLiteral("arrow.turn.right.down"),
                                     fg, 12));
        title_->addTrailing(sym);
    }
    // Live mode has no gear, in line with the context menu, which offers no properties there
    // either.
    if (!live) {
        auto* gear = new SymbolButton(QStringLiteral("gearshape.fill"), QString(), title_, 12);
        gear->setObjectName(QStringLiteral("gear"));
        gear->setMinimumButtonHeight(16);
        gear->setPadding(2);
        gear->setToolTip(gridTexts::propertiesTip);
        connect(gear, &QAbstractButton::clicked, this, [this] { openProperties(); });
        title_->addTrailing(gear);
    }
    v->addWidget(title_);

    picture_area_ = new TilePicture(*this);
    picture_area_->setObjectName(QStringLiteral("picture"));
    // The picture sits in a holder so that buttons can lie over it as siblings. They can't be its
    // children: a widget that is transparent to mouse events shuts out its children too. Those
    // made after the picture stack above it.
    auto* pictureHolder = new QWidget(this);
    pictureHolder->setFixedSize(kInner, kPictureHeight);
    picture_area_->setParent(pictureHolder);
    // Must come before the two blocks below, which add their button according to the picture
    // chosen here.
    choosePicture(thumbnails);
    if (picture_ == Picture::dropPrompt && !live) {
        auto* choose = new PanelButton(gridTexts::chooseFile, pictureHolder);
        choose->setObjectName(QStringLiteral("chooseFile"));
        choose->setMinimumButtonHeight(20);
        choose->setPadding(6);
        choose->setGeometry((kInner - 100) / 2, kPictureHeight - 30, 100, 20);
        connect(choose, &QAbstractButton::clicked, this, [this] { a_.controller().fillWithPanel(cue_.id); });
    }
    if (picture_ == Picture::timeline && !live) {
        auto* open = new PanelButton(gridTexts::openTimeline, pictureHolder);
        open->setObjectName(QStringLiteral("openTimeline"));
        open->setMinimumButtonHeight(20);
        open->setPadding(6);
        open->setGeometry((kInner - 110) / 2, kPictureHeight - 28, 110, 20);
        connect(open, &QAbstractButton::clicked, this, [this] { a_.controller().setTimelineEditorCueID(cue_.id); });
    }
    v->addWidget(pictureHolder);
    // Fills the strip's fields once, so that the first paint already shows the play time.
    refreshStrip();

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("controls"));
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, Theme::panelRaised);
    strip->setPalette(pal);
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(3);
    const QUuid id = cue_.id;
    // The handlers below capture the controller that this reference names, not the local name, so
    // they stay valid after build() returns. The id is captured by value, which means they need
    // nothing from the tile itself; the controller has to outlive the tile.
    ShowController& c = a_.controller();
    auto* cut = stripButton(QStringLiteral("cut"), gridTexts::cut, {}, gridTexts::cutTip, QStringLiteral("cut"));
    connect(cut, &QAbstractButton::clicked, this, [&c, id] { c.play(id, TransitionKind::cut); });
    h->addWidget(cut);
    auto* mix = stripButton(QStringLiteral("mix"), gridTexts::mix, {}, gridTexts::mixTip, QStringLiteral("mix"));
    connect(mix, &QAbstractButton::clicked, this, [&c, id] { c.play(id, TransitionKind::crossfade); });
    h->addWidget(mix);
    if (cue_.kind != CueKind::blackout) {
        auto* top = stripButton(QStringLiteral("onTop"), {}, QStringLiteral("square.3.layers.3d.top.filled"),
                                cue_.layerOnTop ? gridTexts::onTopOnTip : gridTexts::onTopOffTip, {});
        top->setActive(cue_.layerOnTop);
        top->setActiveColor(Theme::preview);
        // Flips the flag as it stands at the moment of the click instead of writing a value worked
        // out when the tile was built. The audio button does the same with `muted`.
        connect(top, &QAbstractButton::clicked, this, [&c, id] { c.update(id, [](Cue& q) { q.layerOnTop = !q.layerOnTop; }); });
        h->addWidget(top);
    }
    if (cue_.kind == CueKind::video) {
        auto* loop = stripButton(QStringLiteral("loop"), {}, QStringLiteral("repeat"), gridTexts::loop, {});
        loop->setActive(cue_.endAction == EndAction::loop);
        loop->setActiveColor(Theme::preview);
        GridActions* a = &a_;
        connect(loop, &QAbstractButton::clicked, this, [a, id] { a->toggleLoop(id); });
        h->addWidget(loop);
    }
    if (cue_.hasAudio()) {
        auto* audio = stripButton(QStringLiteral("audio"), {},
                                  cue_.muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"),
                                  gridTexts::audio, QStringLiteral("mute"));
        audio->setActive(cue_.muted);
        audio->setActiveColor(Theme::danger);
        connect(audio, &QAbstractButton::clicked, this, [&c, id] { c.update(id, [](Cue& q) { q.muted = !q.muted; }); });
        h->addWidget(audio);
    }
    auto* stop = stripButton(QStringLiteral("stop"), {}, QStringLiteral("stop.fill"), gridTexts::stopCueTip, QStringLiteral("stop"));
    // Enabled by the state at build time; going on or off air changes the state, so showsSame
    // fails and a new tile brings the right setting.
    stop->setEnabled(state_ == State::onAir);
    connect(stop, &QAbstractButton::clicked, this, [&c, id] { c.stopCue(id, 0.3); });
    h->addWidget(stop);
    h->addStretch(1);
    // Disabling the row disables all its buttons, whatever their own setting. A blackout is exempt
    // and keeps its buttons even if isMissingMedia() holds for it.
    strip->setEnabled(cue_.kind == CueKind::blackout || !cue_.isMissingMedia());
    v->addWidget(strip);
}

// Picks the kind of picture, first match wins. The order matters: a timeline keeps its own picture
// even on air, and any other cue on air except a blackout becomes a sketch before its media is
// looked at.
void InputTile::choosePicture(ThumbnailProvider* thumbnails) {
    const bool onAir = state_ == State::onAir;
    auto makeSketch = [&] { picture_ = Picture::sketch; };
    const CueKind k = cue_.kind;
    if (k == CueKind::timeline) {
        picture_ = Picture::timeline;
        return;
    }
    if (onAir && k != CueKind::blackout) return makeSketch();
    // A prize board has no thumbnail: drawn as a sketch, like text and generators.
    if (k == CueKind::live || k == CueKind::text || k == CueKind::composition || k == CueKind::generator ||
        k == CueKind::board)
        return makeSketch();
    const bool missing = cue_.isMissingMedia();
    // A plain thumbnail can't show where a cue is placed or how it is cropped, so it is used only
    // for full frame and full crop. An image with a frame width of 0.5 falls through to the
    // sketch, but with its media missing it still comes in here to show the prompt or the warning.
    if ((fullRect(cue_.frame) && fullRect(cue_.crop)) || missing) {
        if (k == CueKind::blackout) {
            picture_ = Picture::blackout;
        } else if (cue_.isEmptySlot()) {
            // Tested before `missing`, so a slot that was never filled asks for a file instead of
            // showing the red warning.
            picture_ = Picture::dropPrompt;
        } else if (missing) {
            picture_ = Picture::missing;
        } else {
            if (thumbnails) thumbnail_ = thumbnails->image(cue_);
            // The provider is asked once, during the build. With no image, or no provider at all,
            // the tile shows the waiting ring.
            picture_ = thumbnail_ ? Picture::thumbnail : Picture::waiting;
        }
        return;
    }
    makeSketch();
}

void InputTile::refreshStrip() {
    refreshStrip(a_.playback() ? a_.playback()->clips() : std::vector<OnAirClip>{});
}

// Works out the strip anew from the clips on air and repaints only if something visible changed. A
// cue on air shows its elapsed time, a bar and either the time left or a repeat symbol; one off
// air shows just its play duration, or no strip if it has none.
void InputTile::refreshStrip(const std::vector<OnAirClip>& clips) {
    const QString oldLeft = stripLeft_, oldRight = stripRight_, oldSymbol = stripSymbol_;
    const double oldProgress = stripProgress_;
    const bool had = hasStrip_;
    hasStrip_ = false;
    stripLeft_.clear();
    stripRight_.clear();
    stripSymbol_.clear();
    stripProgress_ = -1;
    std::optional<OnAirClip> clip;
    // There is no early exit, so if several clips carry this cue's id, the last one in the list
    // counts.
    for (const auto& c : clips)
        if (c.cueID == cue_.id) clip = c;
    if (clip) {
        const StripValues s = stripValues(clip->elapsed, clip->total);
        hasStrip_ = true;
        stripLeft_ = formatTime(s.elapsed);
        if (repeats(cue_.endAction))
            stripSymbol_ = cue_.endAction == EndAction::pingPong ? QStringLiteral("arrow.left.arrow.right") : QStringLiteral("repeat");
        else if (s.remaining)
            stripRight_ = QStringLiteral("-") + formatTime(*s.remaining);
        stripProgress_ = s.progress;
    } else if (auto d = cue_.playDuration()) {
        hasStrip_ = true;
        stripRight_ = formatTime(*d);
    }
    // Without a picture the fields are still set; there is merely nothing to repaint.
    if (!picture_area_) return;
    // Skips the repaint when the texts are equal and the bar moved less than half a pixel since
    // the last call: on a width of 200, a step of 0.002 is 0.4 px. Gaining or losing the strip
    // always repaints.
    if (had == hasStrip_ && oldLeft == stripLeft_ && oldRight == stripRight_ && oldSymbol == stripSymbol_ &&
        std::abs(oldProgress - stripProgress_) * picture_area_->width() < 0.5)
        return;
    // Only the strip's band at the bottom of the picture changes.
    const int band = picture_area_->fontMetrics().height() + 10;
    picture_area_->update(0, picture_area_->height() - band, picture_area_->width(), band);
}

// Searches all descendants, so it reaches the title, the picture and the control row alike. The
// result is null for a button this tile was built without, such as "loop" on anything but a video.
PanelButton* InputTile::button(const QString& objectName) const { return findChild<PanelButton*>(objectName); }

// Works as a toggle: with the popup open it closes it and stops there. The popup is a child of the
// tile and so goes when the tile goes.
void InputTile::openProperties() {
    if (popup_) {
        popup_->close();
        return;
    }
    auto* pop = new QFrame(this, Qt::Popup);
    pop->setAttribute(Qt::WA_DeleteOnClose);
    pop->setObjectName(QStringLiteral("properties"));
    pop->setFixedSize(380, 600);
    auto* v = new QVBoxLayout(pop);
    v->setContentsMargins(0, 0, 0, 0);
    // If the controller no longer knows the cue, the popup opens empty instead of building an
    // inspector for an id that leads nowhere.
    const bool exists = a_.controller().binding(cue_.id).has_value();
    if (exists) {
        v->addWidget(new HeaderBar(cue_.number + QStringLiteral("  ") + cue_.displayName(), Theme::panelRaised, Qt::white, pop));
        auto* scroll = new QScrollArea(pop);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the inspector, which is why it is made without a
        // parent.
        scroll->setWidget(new CueInspector(a_.controller(), cue_.id, a_.playback(),
                                           a_.controller().services().settings));
        v->addWidget(scroll, 1);
    }
    pop->move(mapToGlobal(QPoint(0, height())));
    popup_ = pop;
    pop->show();
}

// Fills the context menu. In live mode it stops after standby, the line menu and a disabled note
// saying that the rest is locked; the line menu is a lambda because the two modes place it
// differently.
void InputTile::populateMenu(QMenu& menu) {
    ShowController& c = a_.controller();
    const QUuid id = cue_.id;
    menu.addAction(gridTexts::standby, this, [&c, id] { c.setSelection(id); });
    auto addLineMenu = [&] {
        QMenu* lines = menu.addMenu(gridTexts::line);
        for (CueLayer l : gridLines())
            lines->addAction((l == cue_.layer ? gridTexts::check : QString()) + label(l), this,
                             [&c, id, l] { c.move(id, l, std::nullopt); });
    };
    if (c.workMode() == WorkMode::live) {
        addLineMenu();
        menu.addAction(gridTexts::lockedInLive)->setEnabled(false);
        return;
    }
    menu.addAction(gridTexts::properties, this, [this] { openProperties(); });
    if (cue_.kind != CueKind::blackout)
        menu.addAction(gridTexts::editLayer, this, [&c, id] { c.setLayerEditorCueID(id); });
    if (cue_.kind == CueKind::live || cue_.kind == CueKind::video || cue_.kind == CueKind::image)
        menu.addAction(gridTexts::newShot, this, [&c, id] { c.addShot(id); });
    if (a_.playback() && !a_.playback()->layout().screens.empty()) {
        QMenu* screens = menu.addMenu(gridTexts::cueScreens);
        // An empty screen list means the desk's screens, so this entry is ticked when no id is
        // set, and choosing it clears the list.
        screens->addAction((cue_.screenIDs.empty() ? gridTexts::check : QString()) + gridTexts::deskScreens, this,
                           [&c, id] { c.updateAnywhere(id, [](Cue& q) { q.screenIDs.clear(); }); });
        screens->addSeparator();
        for (const auto& s : a_.playback()->layout().screens) {
            const bool has = std::find(cue_.screenIDs.begin(), cue_.screenIDs.end(), s.id) != cue_.screenIDs.end();
            // Copied out of the loop's element, since the handler runs long after the loop and the
            // layout may have changed by then.
            const QUuid sid = s.id;
            screens->addAction((has ? gridTexts::check : QString()) + s.name, this, [&c, id, sid] {
                c.updateAnywhere(id, [sid](Cue& q) {
                    auto& ids = q.screenIDs;
                    // Looks the id up again at click time instead of relying on `has`. From [A,
                    // B], choosing A leaves [B]; choosing B next empties the list, which is the
                    // desk screens setting again.
                    if (std::find(ids.begin(), ids.end(), sid) != ids.end())
                        ids.erase(std::remove(ids.begin(), ids.end(), sid), ids.end());
                    else
                        ids.push_back(sid);
                });
            });
        }
    }
    addLineMenu();
    menu.addSeparator();
    menu.addAction(gridTexts::moveBefore, this, [&c, id] {
        // The controller's move, duplicate and delete calls act on the selection and take no id,
        // so this cue must be selected first, here and in the entries below.
        c.setSelection(id);
        c.moveSelected(-1);
    });
    menu.addAction(gridTexts::moveAfter, this, [&c, id] {
        c.setSelection(id);
        c.moveSelected(1);
    });
    menu.addAction(gridTexts::duplicate, this, [&c, id] {
        c.setSelection(id);
        c.duplicateSelected();
    });
    menu.addSeparator();
    QAction* del = menu.addAction(gridTexts::remove, this, [&c, id] {
        c.setSelection(id);
        c.deleteSelected();
    });
    del->setObjectName(QStringLiteral("destructive"));
}

void InputTile::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        dragged_ = false;
        pressAt_ = e->position().toPoint();
    }
    QWidget::mousePressEvent(e);
}

void InputTile::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_ || dragged_ || !(e->buttons() & Qt::LeftButton)) return;
    // Small movements stay a click. With a start distance of 10, moving by (6, 3) adds up to 9 and
    // does nothing, while (6, 4) starts the drag.
    if ((e->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    dragged_ = true;
    // Cleared before the drag starts, so a release that arrives afterwards does not count as a
    // click.
    pressed_ = false;
    // The grid keeps a tile that is being dragged even when it scrolls away.
    setProperty("dragging", true);
    // The drag runs its own event loop, and a drop in it can lead to a rebuild that deletes this
    // tile. The guarded pointer keeps the line after it from touching a deleted object.
    QPointer<InputTile> self(this);
    dragStarter()(this, GridDrop::makeDragData(cue_.id));
    if (self) setProperty("dragging", false);
}

void InputTile::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs press and release of the left button, both on the tile and with no drag
    // between them; letting go outside cancels it.
    const bool click = pressed_ && !dragged_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click) a_.controller().setSelection(cue_.id);
}

void InputTile::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    populateMenu(menu);
    menu.exec(e->globalPos());
}

void InputTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline = state_ == State::onAir ? Theme::program : state_ == State::standby ? Theme::preview : Theme::border;
    const qreal w = state_ == State::idle ? 1 : 2;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(clip, Theme::panel);
    p.setPen(QPen(outline, w));
    p.setBrush(Qt::NoBrush);
    // The outline is drawn half a pen width inside the edge, so the 2 px line of a tile on air or
    // in standby is not cut off. It fits in the 2 px margin that build() leaves free around the
    // children.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 4, 4);
}

}  // namespace zevor
