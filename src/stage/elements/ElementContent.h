#pragma once
// What one element node shows: a player, a still, a live source, an image
// sequence, or a picture the program draws itself (text, generator, board).

#include "render/Layer.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace zevor {

class MediaPlayer;
class ImageSequencePlayer;

// The live-input service feeds frames of a source to the layers attached to
// it. Implemented by the live-input side; nodes only attach and detach.
class LiveLayerHub {
public:
    virtual ~LiveLayerHub() = default;
    virtual void attach(const render::LayerPtr& layer, const QString& sourceID) = 0;
    virtual void detach(const render::LayerPtr& layer, const QString& sourceID) = 0;
};

struct ElementContent {
    enum class Kind { player, image, live, sequence, text, generator, board, empty };

    Kind kind = Kind::empty;
    std::shared_ptr<MediaPlayer> player;             // player
    std::optional<QImage> image;                     // image (none shows nothing)
    QString liveID;                                  // live
    std::shared_ptr<ImageSequencePlayer> sequence;   // sequence

    static ElementContent makePlayer(std::shared_ptr<MediaPlayer> p);
    static ElementContent makeImage(std::optional<QImage> img);
    static ElementContent makeLive(QString sourceID);
    static ElementContent makeSequence(std::shared_ptr<ImageSequencePlayer> s);
    static ElementContent text() { return {Kind::text, {}, {}, {}, {}}; }
    static ElementContent generator() { return {Kind::generator, {}, {}, {}, {}}; }
    static ElementContent board() { return {Kind::board, {}, {}, {}, {}}; }
    static ElementContent empty() { return {}; }

    // Whether two contents can share one node: "p<n>" / "s<n>" with a number
    // from the player object's identity, "i" for any still, "l<id>", and "t",
    // "g", "b", "e".
    QString kindTag() const;
};

}  // namespace zevor
