#pragma once
// The editor of one list of video effects: a block per effect (switch,
// up/down, reset, remove, a slider per parameter, the monochrome colour),
// the add menu in four groups and "Togli tutti". It knows nothing of cues:
// it shows the list it is given and announces every edit at once.

#include "model/VideoEffect.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace zevor {

class ColorChooser;
class ColorWell;
class DoubleSlider;
class SymbolButton;

class EffectsSection : public QWidget {
    Q_OBJECT
public:
    static const QString kFooter;

    explicit EffectsSection(ColorChooser* colors, QWidget* parent = nullptr);

    const std::vector<VideoEffect>& effects() const { return effects_; }
    // Shows the list; blocks of the same effects are kept and only their
    // values move, so a slider being dragged stays under the mouse.
    void setEffects(const std::vector<VideoEffect>& effects);

    struct Block {
        QWidget* box = nullptr;
        QCheckBox* enabled = nullptr;
        SymbolButton* up = nullptr;
        SymbolButton* down = nullptr;
        SymbolButton* reset = nullptr;
        SymbolButton* remove = nullptr;
        std::vector<QWidget*> lines;  // label, slider and value of one parameter
        std::vector<DoubleSlider*> sliders;
        std::vector<QLabel*> values;
        ColorWell* color = nullptr;
    };
    const std::vector<Block>& blocks() const { return blocks_; }
    QMenu* addMenu() const { return menu_; }
    QPushButton* removeAllButton() const { return removeAll_; }

signals:
    void edited(const std::vector<VideoEffect>& effects);

private:
    void rebuild();
    void fill();
    void write(std::vector<VideoEffect> next);
    void editEffect(const QUuid& id, const std::function<void(VideoEffect&)>& change);
    Block makeBlock(const VideoEffect& e);

    ColorChooser* colors_;
    std::vector<VideoEffect> effects_;
    std::vector<Block> blocks_;
    QVBoxLayout* column_;
    QMenu* menu_;
    QPushButton* removeAll_;
};

}  // namespace zevor
