#pragma once
// One cue of the input grid as a card: title strip, 16:9 picture with the
// play strip, control strip. A click puts the cue in standby, a secondary
// click opens the tile menu, dragging carries the cue to another place.

#include "model/Cue.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QMimeData;

namespace zevor {

class GridActions;
struct OnAirClip;
class HeaderBar;
class PanelButton;
class ThumbnailProvider;

class InputTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 190;

    InputTile(GridActions& actions, const Cue& cue, ThumbnailProvider* thumbnails, QWidget* parent = nullptr);

    const Cue& cue() const { return cue_; }

    enum class State { idle, standby, onAir };
    State state() const { return state_; }
    // The state this cue's tile would have now.
    static State stateOf(const GridActions& actions, const Cue& cue);
    // Whether this tile shows exactly what a new one for the cue would (the grid
    // then keeps it instead of building another).
    bool showsSame(const Cue& cue, State state, bool live) const;
    // What the picture area shows.
    enum class Picture { timeline, sketch, blackout, dropPrompt, missing, thumbnail, waiting };
    Picture picture() const { return picture_; }
    // The bottom strip's texts ("" when none) and bar (< 0: none).
    QString stripLeft() const { return stripLeft_; }
    QString stripRight() const { return stripRight_; }
    QString stripSymbol() const { return stripSymbol_; }
    double stripProgress() const { return stripProgress_; }
    bool hasStrip() const { return hasStrip_; }

    // Reads the play position again (the grid calls it every 0.2 s while on air).
    void refreshStrip();
    void refreshStrip(const std::vector<OnAirClip>& clips);
    // Fills a context menu with the tile's entries.
    void populateMenu(QMenu& menu);
    // The properties popup (shows the inspector).
    void openProperties();
    QWidget* propertiesPopup() const { return popup_; }

    HeaderBar* titleBar() const { return title_; }
    PanelButton* button(const QString& objectName) const;
    QWidget* pictureArea() const { return picture_area_; }

    // Starting a drag: by default QDrag; tests take the data instead.
    static std::function<void(QWidget* source, QMimeData* data)>& dragStarter();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TilePicture;
    void build(ThumbnailProvider* thumbnails);
    void choosePicture(ThumbnailProvider* thumbnails);
    PanelButton* stripButton(const QString& name, const QString& text, const QString& symbol, const QString& tip,
                             const QString& learn);

    GridActions& a_;
    Cue cue_;
    State state_ = State::idle;
    Picture picture_ = Picture::waiting;
    HeaderBar* title_ = nullptr;
    QWidget* picture_area_ = nullptr;
    ThumbnailProvider* thumbnails_ = nullptr;
    QImage sketchImage_;  // painted on first show
    std::optional<QImage> thumbnail_;
    QString stripLeft_, stripRight_, stripSymbol_;
    double stripProgress_ = -1;
    bool hasStrip_ = false;
    QPoint pressAt_;
    bool pressed_ = false;
    bool dragged_ = false;
    bool builtLive_ = false;
    QPointer<QWidget> popup_;
};

}  // namespace zevor
