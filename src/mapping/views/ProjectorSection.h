#pragma once
// The side panel's section in "Proiettore": "Uscita" (name, display, test
// window, flips, the shared-display warning, the canvas portion), "Edge
// blending", the LED wall of the output and, with "Avanzate", "Porzione
// della tela (%)" and "Più proiettori". Every value is read afresh from the
// engine whenever the editor's state changes; every write goes through the
// controller.

#include "mapping/ProjectorLogic.h"
#include "mapping/views/LEDWallSection.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class MappingEditorState;
class SideSection;

class ProjectorSection : public QWidget {
    Q_OBJECT
public:
    explicit ProjectorSection(MappingEditorState& state, QWidget* parent = nullptr);
    ~ProjectorSection() override;

    // What the section shows now.
    struct View {
        QString name;
        QStringList displays;
        int display = -1;  // entry selected; -1 none
        bool windowed = false;
        bool flipH = false;
        bool flipV = false;
        std::optional<QString> warning;
        std::optional<QString> portion;  // "Parte della tela"
        bool blendOn = false;
        std::vector<projector::BlendRow> blend;
        bool portionSection = false;
        QStringList portionEntries;
        QStringList regionTexts;  // X, Y, Larghezza, Altezza
        bool tiling = false;      // "Più proiettori" shown
        QString overlapText;
        std::optional<QString> tilingNote;
    };
    View view() const;

    // The controls' actions, as the operator's (tests and the probe).
    void typeName(const QString& text);
    void chooseDisplay(int entry);
    void setWindowed(bool on);
    void setFlip(bool horizontal, bool on);
    void setBlendOn(bool on);
    // A slider moved to `ticks` (widths 0…100, gamma 0…40, curve 0…30).
    void moveBlendSlider(projector::BlendField field, int ticks);
    void typeRegion(projector::RegionField field, const QString& text);
    void choosePortion(int entry);
    void setOverlap(int percent);
    void tile();

    LEDWallSection* ledWall() const { return led_; }
    QSlider* blendSlider(projector::BlendField field) const;
    QLineEdit* nameField() const { return name_; }
    QComboBox* displayPicker() const { return display_; }

private:
    void refresh();
    void rebuildLED();
    QUuid outputID() const;

    MappingEditorState& state_;
    QLineEdit* name_ = nullptr;
    QComboBox* display_ = nullptr;
    QCheckBox* windowed_ = nullptr;
    QCheckBox* flipH_ = nullptr;
    QCheckBox* flipV_ = nullptr;
    QLabel* warning_ = nullptr;
    QWidget* portionRow_ = nullptr;
    QLabel* portionValue_ = nullptr;
    QCheckBox* blendOn_ = nullptr;
    struct BlendRowWidgets {
        projector::BlendField field;
        QWidget* row;
        QSlider* slider;
        QLabel* text;
    };
    std::vector<BlendRowWidgets> blendRows_;
    QVBoxLayout* ledHost_ = nullptr;
    QPointer<LEDWallSection> led_;
    QUuid ledOutput_;
    SideSection* portionSection_ = nullptr;
    QToolButton* portions_ = nullptr;
    std::vector<QLineEdit*> regionFields_;
    SideSection* tilingSection_ = nullptr;
    QSlider* overlap_ = nullptr;
    QLabel* overlapText_ = nullptr;
    QLabel* tilingNote_ = nullptr;
    QPushButton* tileButton_ = nullptr;
};

}  // namespace zevor
