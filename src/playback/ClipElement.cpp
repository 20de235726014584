#include "playback/ClipElement.h"

#include "playback/MediaPlayer.h"

#include <cmath>

namespace zevor {

ClipElement::ClipElement(QUuid id_) : id(id_) {}

ClipElement::~ClipElement() { stopObserving(); }

void ClipElement::startObserving(std::function<void()> onSize) {
    if (!player) return;
    stopObserving();
    // The player drops its callbacks when it is destroyed, and the element owns
    // the player, so plain captures of `this` cannot outlive the element.
    timeToken_ = player->addPeriodicObserver(1.0 / 30.0, [this](double t) {
        if (std::isfinite(t)) cachedTime = t;
    });
    player->setOnSize([this, onSize = std::move(onSize)](QSize size) {
        if (size.width() == cachedSize.width() && size.height() == cachedSize.height()) return;
        cachedSize = size;
        if (onSize) onSize();
    });
    player->setOnDuration([this](std::optional<double> d) {
        cachedDuration = d && std::isfinite(*d) ? d : std::nullopt;
    });
}

void ClipElement::stopObserving() {
    if (!player) return;
    if (timeToken_) {
        player->removeObserver(timeToken_);
        timeToken_ = 0;
    }
    player->setOnSize({});
    player->setOnDuration({});
}

}  // namespace zevor
