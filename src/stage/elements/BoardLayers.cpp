/*
 * Keeps a set of lasting layers in step with a board description and animates the way from one
 * state to the next. Each update computes the layout afresh, then works through plates, title,
 * offer and reveal, comparing what is wanted with the keys and states remembered from the last
 * call. Pictures are redrawn when their key differs, while geometry is set on every call.
 * Movements start from remembered positions, so they are added before the layer gets its final
 * position and before the memory is overwritten. A call whose size differs from the last one
 * applies everything without animation.
 */
#include "stage/elements/BoardLayers.h"

#include "model/Color.h"
#include "stage/elements/BoardLayout.h"
#include "stage/elements/BoardRenderer.h"
#include "playback/Texts.h"

#include <cmath>

namespace zevor {

using render::AnimatedProperty;
using render::Animation;
using render::AnimationTrack;
using render::LayerPtr;
using render::TimingFunction;
using render::Transform3D;

namespace {

// Stacking of the board's own layers over its title.
constexpr double kOfferZ = 10;
constexpr double kRevealZ = 20;

// Fallbacks for colour texts that are no colour.
const QColor kSystemBlue(0, 122, 255);
// Stands in for the offer panel's fill.
const QColor kSystemRed(255, 59, 48);
// Stands in for the accent colour on the reveal panel; a highlighted plate with the same
// unreadable accent turns blue instead.
const QColor kOrange(255, 128, 0);

QColor colorOr(const QString& hex, const QColor& fallback) { return colorFromHex(hex).value_or(fallback); }

// Drops the fractions, so 192.7 by 86.4 gives "192x86". In a picture key this means that a change
// within the same whole point does not force a redraw; the resize gravity stretches the picture
// already there.
QString sizeText(QSizeF s) {
    return QString::number(qint64(s.width())) + QLatin1Char('x') + QString::number(qint64(s.height()));
}

// Builds the keys that decide whether a picture is still current. Empty parts keep their
// separator, so "a", "" and "b" give "a||b" and a missing value cannot shift the ones after it.
QString join(std::initializer_list<QString> parts) {
    QString out;
    bool first = true;
    for (const QString& p : parts) {
        if (!first)
            out += QLatin1Char('|');
        out += p;
        first = false;
    }
    return out;
}

// The renderer returns no image for sizes it cannot draw. Clearing then keeps a stale picture from
// being stretched over the new bounds.
void setPicture(const LayerPtr& layer, const std::optional<QImage>& img) {
    if (img)
        layer->setContents(*img);
    else
        layer->clearContents();
}

// A layout rectangle (top-left origin) centre in the host's bottom-up space.
QPointF centreUp(const QRectF& r, double H) { return {r.center().x(), H - r.center().y()}; }

}  // namespace

// The clock is held by reference and must outlive this object. The three fixed layers are created
// once but have no parent until the first update with a host.
BoardLayers::BoardLayers(const MediaClock& clock)
    : clock_(clock),
      title_(render::Layer::create(QStringLiteral("board.title"))),
      offer_(render::Layer::create(QStringLiteral("board.offer"))),
      reveal_(render::Layer::create(QStringLiteral("board.reveal"))) {}

BoardLayers::~BoardLayers() = default;

// Adds just the animation. The caller sets the layer's own opacity to the end value, or the layer
// would jump back once the 0.3 seconds are over.
void BoardLayers::fade(const LayerPtr& layer, double from, double to) {
    layer->addAnimation(QString::fromLatin1(kFadeKey),
                        Animation::basic(AnimatedProperty::opacity, from, to, clock_.now(), 0.3));
}

// Pops a layer in from 80 % of its size while it fades in. As with fade, the lasting opacity of 1
// is the caller's job.
void BoardLayers::appear(const LayerPtr& layer) {
    Animation a;
    a.tracks = {{AnimatedProperty::transform, Transform3D::scale(0.8, 0.8), Transform3D::identity()},
                {AnimatedProperty::opacity, 0.0, 1.0}};
    a.begin = clock_.now();
    a.duration = 0.35;
    a.timing = TimingFunction::easeOut;
    layer->addAnimation(QString::fromLatin1(kAppearKey), a);
}

void BoardLayers::crossFade(const LayerPtr& layer) {
    // Added before the new picture is set: the track captures the old one.
    Animation a;
    a.tracks = {{AnimatedProperty::contents, 0.0, 1.0}};
    a.begin = clock_.now();
    a.duration = 0.35;
    a.timing = TimingFunction::linear;
    layer->addAnimation(QString::fromLatin1(kContentsKey), a);
}

void BoardLayers::update(const BoardSpec& spec, const LayerPtr& host, QSizeF size, double scale) {
    if (!host)
        return;
    const double W = size.width();
    const double H = size.height();
    const double now = clock_.now();

    // The host is remembered weakly, so this object does not keep it alive. A host that has gone
    // locks to null, differs from the new one and makes the fixed layers attach again.
    if (host_.lock() != host) {
        host_ = host;
        for (const LayerPtr& l : {title_, offer_, reveal_}) {
            l->setContentsGravity(render::ContentsGravity::resize);
            host->addSublayer(l);
        }
        // The offer over the title, the reveal over both.
        offer_->setZPosition(kOfferZ);
        reveal_->setZPosition(kRevealZ);
        // Both start invisible; the offer and reveal sections below raise the opacity when there
        // is something to show.
        offer_->setOpacity(0);
        reveal_->setOpacity(0);
    }

    // After a resize the remembered positions belong to another coordinate range, so animating
    // from them would send plates across the board. The remembered size starts at zero, which
    // makes the first real update a still one too.
    const bool sizeChanged = size != lastSize_;
    lastSize_ = size;
    const bool animate = !sizeChanged;

    const BoardLayout layout(spec, size);
    const std::set<QUuid> eliminated = spec.eliminated();
    const QString layoutName = rawValue(spec.layoutStyle);
    const QString scaleText = QString::number(scale);
    const QColor textColor = colorOr(spec.textColor, Qt::white);

    // Plates of prizes that left the board.
    for (auto it = plates_.begin(); it != plates_.end();) {
        const bool present = std::any_of(spec.prizes.begin(), spec.prizes.end(),
                                         [&](const BoardPrize& p) { return p.id == it->first; });
        if (present) {
            ++it;
        } else {
            it->second->removeFromSuperlayer();
            // The state goes first because its key is read through the iterator, which the next
            // line invalidates.
            states_.erase(it->first);
            it = plates_.erase(it);
        }
    }

    // The plates above a plate that just left wait until it has gone.
    double closeUpDelay = 0;
    // Looks for a plate that was on the board at the last update and is eliminated now; the first
    // one found is enough, as the delay is shared by all plates that move up.
    if (animate) {
        for (const BoardLayout::Slot& slot : layout.slotList) {
            auto st = states_.find(slot.prize.id);
            if (st != states_.end() && !st->second.out && eliminated.count(slot.prize.id)) {
                // A fading plate takes 0.3 seconds, which is the delay used here. A sliding one
                // takes 0.6, so the others set off 0.12 seconds before its slide ends.
                closeUpDelay = spec.eliminatedStyle == BoardEliminatedStyle::slide ? 0.48 : 0.3;
                break;
            }
        }
    }

    const BoardEliminatedStyle style = spec.eliminatedStyle;
    // With these two styles an eliminated plate ends up invisible. With dim and strike it stays in
    // place and gets a different picture.
    const bool leaves = style == BoardEliminatedStyle::slide || style == BoardEliminatedStyle::hide;

    for (const BoardLayout::Slot& slot : layout.slotList) {
        const QUuid id = slot.prize.id;
        const double w = slot.rect.width();
        const double h = slot.rect.height();
        const bool out = eliminated.count(id) > 0;
        const bool highlighted = spec.highlighted == id;
        const bool eliminatedLook = out && (style == BoardEliminatedStyle::dim || style == BoardEliminatedStyle::strike);

        QColor fill;
        // Elimination wins over the highlight. A highlighted plate is fully opaque whatever the
        // plate opacity says.
        if (highlighted && !out) {
            fill = colorOr(spec.accentColor, kSystemBlue);
            fill.setAlphaF(1);
        } else {
            fill = colorOr(slot.prize.color.value_or(spec.plateColor), kSystemBlue);
            fill.setAlphaF(float(std::clamp(spec.plateOpacity, 0.0, 1.0)));
        }
        // Has to contain whatever changes the pixels of the plate, or an outdated picture stays
        // up. The style is included just for plates that show it, so changing the style leaves the
        // pictures of the remaining plates alone.
        const QString key = join({slot.prize.label, fill.name(QColor::HexArgb), spec.textColor, spec.fontName,
                                  QString::number(spec.plateOpacity), layoutName, QString::number(slot.flat),
                                  QString::number(slot.side), eliminatedLook ? rawValue(style) : QString(),
                                  sizeText(slot.rect.size()), scaleText});

        LayerPtr& layer = plates_[id];
        if (!layer) {
            layer = render::Layer::create(QStringLiteral("board.plate"));
            layer->setContentsGravity(render::ContentsGravity::resize);
            host->addSublayer(layer);
        }
        auto stIt = states_.find(id);
        // A copy, because the entry in the map is replaced at the end of this pass. It is empty
        // for a plate seen for the first time, which then appears without animation.
        const std::optional<PlateState> previous =
            stIt == states_.end() ? std::nullopt : std::optional<PlateState>(stIt->second);

        if (!previous || previous->key != key) {
            BoardRenderer::PlateLook look{slot.prize.label, fill, textColor, spec.fontName, spec.layoutStyle,
                                          slot.flat, slot.side,
                                          eliminatedLook ? std::optional(style) : std::nullopt};
            if (previous && animate)
                crossFade(layer);
            setPicture(layer, BoardRenderer::plate(look, slot.rect.size(), scale));
            ++drawn_;
        }
        layer->setBounds(QRectF(0, 0, w, h));
        const QPointF target = centreUp(slot.rect, H);
        // Layer positions are centres. A plate 200 wide on the left goes to x = -200 and so spans
        // -300 to -100; on a board 1920 wide a right-hand one goes to 2120 and begins at 2020.
        const double offX = slot.side < 0 ? -w : W + w;
        // A leaving plate keeps the height at which it was last seen. The layout gives eliminated
        // prizes their own row, which can differ from where compacting had put the plate, and the
        // slide would then run diagonally.
        const double keptY = previous ? previous->position.y() : target.y();
        QPointF final = target;
        if (out && style == BoardEliminatedStyle::slide)
            final = QPointF(offX, keptY);
        else if (out && style == BoardEliminatedStyle::hide)
            final = QPointF(target.x(), keptY);

        if (previous && animate) {
            // Only the update in which the elimination flips starts a leave or a return. Later
            // updates find the flag unchanged and leave the plate where it is.
            if (out != previous->out && leaves) {
                if (out) {
                    if (style == BoardEliminatedStyle::hide) {
                        fade(layer, 1, 0);
                    } else {
                        Animation a;
                        a.tracks = {{AnimatedProperty::position, previous->position, final},
                                    {AnimatedProperty::opacity, 1.0, 0.0}};
                        a.begin = now;
                        a.duration = 0.6;
                        a.timing = TimingFunction::easeIn;
                        layer->addAnimation(QString::fromLatin1(kMoveKey), a);
                    }
                } else {
                    if (style == BoardEliminatedStyle::hide) {
                        fade(layer, 0, 1);
                    } else {
                        Animation a;
                        a.tracks = {{AnimatedProperty::position, QPointF(offX, target.y()), target},
                                    {AnimatedProperty::opacity, 0.0, 1.0}};
                        // The returning plate waits 0.35 seconds while the others start making
                        // room.
                        a.begin = now + 0.35;
                        a.duration = 0.6;
                        a.timing = TimingFunction::easeInEaseOut;
                        // Holds the first values, off the board and transparent, during the wait.
                        // Without it the plate would show at its final place, which is set below,
                        // and then jump out to slide in.
                        a.fillBackwards = true;
                        layer->addAnimation(QString::fromLatin1(kMoveKey), a);
                    }
                }
            } else if (!out && previous->position != target) {
                // A remaining plate whose row or place changed moves there, after the delay if
                // another plate is just leaving.
                Animation a;
                a.tracks = {{AnimatedProperty::position, previous->position, target},
                            {AnimatedProperty::opacity, 1.0, 1.0}};
                a.begin = now + closeUpDelay;
                a.duration = 0.45;
                a.timing = TimingFunction::easeInEaseOut;
                // Keeps the plate at its old position while it waits; with no delay there is
                // nothing to bridge.
                a.fillBackwards = closeUpDelay > 0;
                layer->addAnimation(QString::fromLatin1(kMoveKey), a);
            }
        }
        // Set after the animations were built from the old values. This is what remains once they
        // have run.
        layer->setPosition(final);
        layer->setOpacity(out && leaves ? 0 : 1);
        states_[id] = PlateState{key, out, final};
    }

    // Title.
    {
        // The separators make this key non-empty even for an empty title, so the first update
        // always gets past the comparison.
        const QString key = join({spec.title, spec.textColor, spec.fontName, sizeText(layout.titleRect.size()),
                                  scaleText});
        if (key != titleKey_) {
            titleKey_ = key;
            if (spec.title.isEmpty())
                title_->clearContents();
            else
                setPicture(title_, BoardRenderer::label(spec.title, layout.titleRect.size(), scale, textColor,
                                                        spec.fontName));
            ++drawn_;
        }
        const QRectF& r = layout.titleRect;
        // Flips the top-left layout rectangle into the host's bottom-up space: on a height of
        // 1080, a title at y = 0 that is 86.4 high gets y = 993.6.
        title_->setFrame(QRectF(r.x(), H - r.y() - r.height(), r.width(), r.height()));
    }

    // Offer.
    {
        const QRectF& r = layout.offerRect;
        offer_->setBounds(QRectF(0, 0, r.width(), r.height()));
        const QPointF target = centreUp(r, H);
        // A refused offer keeps the pending colour while it falls.
        const QString stateHex =
            spec.offerState == BoardOfferState::accepted ? spec.offerAcceptedColor : spec.offerPendingColor;
        const QString key = join({spec.offerText, stateHex, spec.textColor, spec.fontName, layoutName,
                                  sizeText(r.size()), scaleText});
        auto visible = [](BoardOfferState s) {
            return s == BoardOfferState::pending || s == BoardOfferState::accepted;
        };
        // A hidden offer is not redrawn, so the old picture stays available for the fade-out even
        // if the text was changed in the same update.
        if (spec.offerState != BoardOfferState::hidden && key != offerKey_) {
            if (animate && visible(offerState_))
                crossFade(offer_);
            offerKey_ = key;
            setPicture(offer_, BoardRenderer::panel({{spec.offerText, 0.66}}, r.size(), scale,
                                                    colorOr(stateHex, kSystemRed), Qt::white, {textColor},
                                                    spec.fontName, spec.layoutStyle == BoardLayoutStyle::edges));
            ++drawn_;
        }
        const bool wasVisible = visible(offerState_);
        const bool isVisible = visible(spec.offerState);
        // The centre lies one panel height below the bottom edge, so even the panel's top is half
        // a height out of sight.
        const QPointF dropped(target.x(), -r.height());
        // Going from pending to accepted matches none of the branches: the panel stays put and the
        // cross-fade above shows the new colour.
        if (animate && spec.offerState != offerState_) {
            if (wasVisible && spec.offerState == BoardOfferState::refused) {
                Animation a;
                // The layer still has its position from the last update here; it is moved further
                // down.
                a.tracks = {{AnimatedProperty::position, offer_->position(), dropped},
                            {AnimatedProperty::opacity, 1.0, 0.0}};
                a.begin = now;
                a.duration = 0.9;
                a.timing = TimingFunction::easeIn;
                offer_->addAnimation(QString::fromLatin1(kMoveKey), a);
            } else if (isVisible && !wasVisible) {
                appear(offer_);
            } else if (wasVisible && spec.offerState == BoardOfferState::hidden) {
                fade(offer_, 1, 0);
            }
        }
        offer_->setPosition(spec.offerState == BoardOfferState::refused ? dropped : target);
        offer_->setOpacity(isVisible ? 1 : 0);
        offerState_ = spec.offerState;
    }

    // Reveal.
    {
        const QRectF& c = layout.centerRect;
        // The same proportions as an offer in the middle of the board, so the reveal, stacked
        // higher, covers it exactly.
        const double ow = 0.86 * c.width();
        const double oh = std::min(0.32 * ow, 0.24 * c.height());
        const QRectF r(c.x() + (c.width() - ow) / 2, c.y() + (c.height() - oh) / 2, ow, oh);
        reveal_->setBounds(QRectF(0, 0, ow, oh));
        reveal_->setPosition(centreUp(r, H));
        // A box without a prize counts as nothing to reveal, and the panel is hidden.
        const std::optional<BoardPrize> prize =
            spec.revealing ? spec.prizeInBox(*spec.revealing) : std::nullopt;
        if (prize) {
            const int b = *spec.revealing;
            const QString key = join({QString::number(b), prize->label, spec.accentColor, spec.fontName,
                                      sizeText(r.size()), scaleText});
            if (key != revealKey_) {
                revealKey_ = key;
                const QColor accent = colorOr(spec.accentColor, kOrange);
                setPicture(reveal_, BoardRenderer::panel(
                                        {{playbackTexts::parcel(b), 0.26}, {prize->label, 0.5}},
                                        r.size(), scale, QColor(0, 0, 0, qRound(0.88 * 255)), accent,
                                        {accent, textColor}, spec.fontName, false));
                ++drawn_;
            }
            // Tests whether a box was being revealed, not which one, so box 0 counts. Going
            // straight from one box to another swaps the picture without a second pop.
            if (animate && !revealing_)
                appear(reveal_);
            reveal_->setOpacity(1);
        } else {
            // The old picture is left in place, as the fade needs it.
            if (animate && revealing_)
                fade(reveal_, 1, 0);
            reveal_->setOpacity(0);
        }
        revealing_ = spec.revealing;
    }
}

}  // namespace zevor
