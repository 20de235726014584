#pragma once
// One playing element of a clip: a player, a still picture, an image-sequence
// player or the audio of a live source. Reference identity: the clip and the
// views hold it by pointer.

#include "playback/LiveAudio.h"

#include <QImage>
#include <QSize>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

class MediaPlayer;
class ImageSequencePlayer;

class ClipElement {
public:
    explicit ClipElement(QUuid id);
    ~ClipElement();
    ClipElement(const ClipElement&) = delete;
    ClipElement& operator=(const ClipElement&) = delete;

    const QUuid id;  // the id of the cue it plays
    std::shared_ptr<MediaPlayer> player;
    bool looping = false;  // the player repeats its loop range by itself
    QImage image;          // a still (also a document page)
    std::unique_ptr<LiveAudio> liveAudio;
    bool finished = false;
    bool hidden = false;
    std::shared_ptr<ImageSequencePlayer> sequence;
    std::optional<float> frozenRate;
    double cachedTime = 0;
    std::optional<double> cachedDuration;
    QSize cachedSize{0, 0};

    // Keeps cachedTime, cachedDuration and cachedSize from the player's
    // callbacks; `onSize` runs when the picture size changes.
    void startObserving(std::function<void()> onSize);
    // Detaches every callback the element set on its player.
    void stopObserving();

    // End-of-media observers and boundary observers on the player.
    std::vector<uint64_t> observers;
    uint64_t boundaryToken = 0;
    uint64_t startBoundaryToken = 0;

private:
    uint64_t timeToken_ = 0;
};

}  // namespace zevor
