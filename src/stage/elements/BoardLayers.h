#pragma once
// The layers of a prize board inside an element node's inner layer. They keep
// what each plate showed at the last update, so every change of the game
// animates from where the board was: eliminated plates slide, fade, dim or
// are struck through, the others close up, the offer pops in and drops away,
// the reveal panel pops in.

#include "model/Board.h"
#include "platform/Time.h"
#include "render/Layer.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

namespace zevor {

class BoardLayers {
public:
    struct PlateState {
        QString key;      // key of the plate picture shown
        bool out = false; // eliminated at that update
        QPointF position; // model position then
        bool operator==(const PlateState&) const = default;
    };

    // Animation begins are read from `clock`.
    explicit BoardLayers(const MediaClock& clock);
    ~BoardLayers();

    // Brings every layer up to date for `spec` on `host` (size in points,
    // backing scale) and starts the animations of what changed.
    void update(const BoardSpec& spec, const render::LayerPtr& host, QSizeF size, double scale);

    // For tests and the probe.
    const std::map<QUuid, render::LayerPtr>& plates() const { return plates_; }
    const std::map<QUuid, PlateState>& states() const { return states_; }
    const render::LayerPtr& title() const { return title_; }
    const render::LayerPtr& offer() const { return offer_; }
    const render::LayerPtr& reveal() const { return reveal_; }
    // Pictures drawn so far (plates, title, offer, reveal): a steady board draws none.
    uint64_t picturesDrawn() const { return drawn_; }

    static constexpr const char* kContentsKey = "boardContents";
    static constexpr const char* kMoveKey = "boardMove";
    static constexpr const char* kFadeKey = "boardFade";
    static constexpr const char* kAppearKey = "boardAppear";

private:
    void fade(const render::LayerPtr& layer, double from, double to);
    void appear(const render::LayerPtr& layer);
    void crossFade(const render::LayerPtr& layer);

    const MediaClock& clock_;
    std::map<QUuid, render::LayerPtr> plates_;
    std::map<QUuid, PlateState> states_;
    render::LayerPtr title_;
    render::LayerPtr offer_;
    render::LayerPtr reveal_;
    QString titleKey_;
    QString offerKey_;
    QString revealKey_;
    BoardOfferState offerState_ = BoardOfferState::hidden;
    std::optional<int> revealing_;
    QSizeF lastSize_{0, 0};
    std::weak_ptr<render::Layer> host_;
    uint64_t drawn_ = 0;
};

}  // namespace zevor
