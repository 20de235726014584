/*
 * Builds the record of what a node shows and derives the short tag by which two contents are
 * compared. Each factory sets the kind and the one field that goes with it, leaving the others
 * empty. The tag carries an identity where another object calls for another node.
 */
#include "stage/elements/ElementContent.h"

#include <functional>

namespace zevor {

ElementContent ElementContent::makePlayer(std::shared_ptr<MediaPlayer> p) {
    ElementContent c;
    c.kind = Kind::player;
    c.player = std::move(p);
    return c;
}

ElementContent ElementContent::makeImage(std::optional<QImage> img) {
    ElementContent c;
    c.kind = Kind::image;
    c.image = std::move(img);
    return c;
}

ElementContent ElementContent::makeLive(QString sourceID) {
    ElementContent c;
    c.kind = Kind::live;
    c.liveID = std::move(sourceID);
    return c;
}

ElementContent ElementContent::makeSequence(std::shared_ptr<ImageSequencePlayer> s) {
    ElementContent c;
    c.kind = Kind::sequence;
    c.sequence = std::move(s);
    return c;
}

QString ElementContent::kindTag() const {
    // Hashes the address, not the object, so two players showing the same media still get
    // different tags.
    auto identity = [](const void* p) { return QString::number(quint64(std::hash<const void*>{}(p))); };
    switch (kind) {
    case Kind::player: return QStringLiteral("p") + identity(player.get());
    // No identity here: a new still keeps the tag, and ElementNode::setImage() can swap the
    // picture within the node.
    case Kind::image: return QStringLiteral("i");
    case Kind::live: return QStringLiteral("l") + liveID;
    case Kind::sequence: return QStringLiteral("s") + identity(sequence.get());
    case Kind::text: return QStringLiteral("t");
    case Kind::generator: return QStringLiteral("g");
    case Kind::board: return QStringLiteral("b");
    case Kind::empty: break;
    }
    return QStringLiteral("e");
}

}  // namespace zevor
