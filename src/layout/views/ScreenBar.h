#pragma once
// The "SCHERMI" bar below the monitors: the caption, one tile for all screens
// and one per screen with its live picture, and outside Live the add button.
// Clicks choose the targets of the next cue (Ctrl adds or removes one); each
// screen tile switches its screen off and fades it to black.

#include "render/FrameClock.h"
#include "layout/editor/ScreenBarModel.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;

namespace zevor {

class ShowController;

class ScreenBar : public QWidget {
    Q_OBJECT
public:
    // The live picture of one tile (none: all screens); it must take no
    // clicks. None given, or a null result: black.
    using Thumbnail = std::function<QWidget*(std::optional<QUuid> screen)>;
    ScreenBar(ShowController& show, Thumbnail thumbnail = {}, QWidget* parent = nullptr);
    ~ScreenBar() override;

    // Follows the engine, the work mode and fades now; the engine's changes
    // are followed once a frame.
    void refresh();
    const screenBar::Bar& bar() const {
        follow_.flush();
        return bar_;
    }
    uint64_t refreshes() const { return refreshes_; }

    struct TileWidgets {
        QWidget* tile = nullptr;
        QWidget* thumbnail = nullptr;  // takes the clicks
        QLabel* name = nullptr;
        QToolButton* eye = nullptr;    // none on the all-screens tile
        QToolButton* fade = nullptr;
    };
    const std::vector<TileWidgets>& tiles() const {
        follow_.flush();
        return tiles_;
    }
    QToolButton* addButton() const {
        follow_.flush();
        return add_;
    }

private:
    void rebuild();
    void update(const screenBar::Tile& tile, TileWidgets& widgets);

    ShowController& show_;
    Thumbnail thumbnail_;
    int listener_ = -1;
    QTimer* ticker_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QToolButton* add_ = nullptr;
    screenBar::Bar bar_;
    std::vector<TileWidgets> tiles_;
    uint64_t refreshes_ = 0;
    mutable render::OncePerFrame follow_{[this] { refresh(); }};
};

}  // namespace zevor
