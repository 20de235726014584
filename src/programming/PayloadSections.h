#pragma once
// The editors of a cue's payloads: a text style, a generated picture and a
// prize board. Each shows the value it is given and announces the whole
// value on every edit; the host decides which cue or element it reaches.

#include "model/Board.h"
#include "model/Payloads.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace zevor {

class ColorChooser;
class ColorWell;
class DoubleSlider;
class SymbolButton;

class TextStyleSection : public QWidget {
    Q_OBJECT
public:
    explicit TextStyleSection(ColorChooser* colors, QWidget* parent = nullptr);
    const TextStyle& style() const { return style_; }
    // Shows the style without announcing it; text being typed stays put.
    void setStyle(const TextStyle& style);
    // The rows shown (eight, ten with the background box).
    int visibleRows() const;

    QPlainTextEdit* content() const { return content_; }
    QComboBox* font() const { return font_; }
    DoubleSlider* size() const { return size_; }
    QLabel* sizeValue() const { return sizeValue_; }
    QCheckBox* bold() const { return bold_; }
    QCheckBox* italic() const { return italic_; }
    QCheckBox* shadow() const { return shadow_; }
    // Left, centre, right.
    SymbolButton* alignButton(int i) const { return align_[size_t(i)]; }
    DoubleSlider* vertical() const { return vertical_; }
    ColorWell* color() const { return color_; }
    QCheckBox* background() const { return background_; }
    ColorWell* backgroundColor() const { return backgroundColor_; }
    DoubleSlider* backgroundOpacity() const { return backgroundOpacity_; }

signals:
    void edited(const TextStyle& style);

private:
    void write(const std::function<void(TextStyle&)>& change);
    void fill();

    TextStyle style_;
    QFormLayout* rows_;
    QPlainTextEdit* content_;
    QComboBox* font_;
    DoubleSlider* size_;
    QLabel* sizeValue_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QCheckBox* shadow_;
    std::array<SymbolButton*, 3> align_{};
    DoubleSlider* vertical_;
    ColorWell* color_;
    QCheckBox* background_;
    ColorWell* backgroundColor_;
    DoubleSlider* backgroundOpacity_;
};

class GeneratorSection : public QWidget {
    Q_OBJECT
public:
    explicit GeneratorSection(ColorChooser* colors, QWidget* parent = nullptr);
    const GeneratorSpec& spec() const { return spec_; }
    void setSpec(const GeneratorSpec& spec);
    // The labels of the rows shown, in order ("Tipo", "Colore", …).
    QStringList visibleLabels() const;

    QComboBox* style() const { return style_; }
    ColorWell* color1() const { return color1_; }
    ColorWell* color2() const { return color2_; }
    QCheckBox* vertical() const { return vertical_; }
    QSpinBox* divisions() const { return divisions_; }

signals:
    void edited(const GeneratorSpec& spec);

private:
    void write(const std::function<void(GeneratorSpec&)>& change);
    void fill();

    GeneratorSpec spec_;
    QFormLayout* rows_;
    QComboBox* style_;
    QLabel* color1Label_;
    ColorWell* color1_;
    QLabel* color2Label_;
    ColorWell* color2_;
    QCheckBox* vertical_;
    QLabel* bars_;
    QLabel* divisionsLabel_;
    QSpinBox* divisions_;
};

// The board's look, the prizes (one a line), their colours, the centre
// prize and the closed boxes. Sounds and the console go through the host.
class BoardSection : public QWidget {
    Q_OBJECT
public:
    struct Host {
        std::function<void(const std::optional<QUuid>& prize)> previewSound;
        std::function<void()> openConsole;
        // An audio file for the prize with that label; none when cancelled.
        std::function<std::optional<QString>(const QString& label)> chooseSound;
        std::function<SecureRandom&()> random;  // the system's unless set
    };
    BoardSection(ColorChooser* colors, Host host, QWidget* parent = nullptr);
    const BoardSpec& spec() const { return spec_; }
    void setSpec(const BoardSpec& spec);

    QLineEdit* title() const { return title_; }
    QPlainTextEdit* prizes() const { return prizes_; }
    QSpinBox* columns() const { return columns_; }
    QComboBox* eliminated() const { return eliminated_; }
    QCheckBox* compact() const { return compact_; }
    QLabel* plateWidthValue() const { return plateWidthValue_; }
    QCheckBox* reveal() const { return reveal_; }
    QLabel* revealNote() const { return revealNote_; }
    QLabel* pairing() const { return pairing_; }
    QPushButton* drawButton() const { return draw_; }
    // The "Pacco n" pickers, box 1 first.
    const std::vector<QComboBox*>& boxes() const { return boxes_; }
    // The colour wells of the prizes, in prize order.
    const std::vector<ColorWell*>& prizeColours() const { return prizeColours_; }
    // The play buttons of the prizes that have a sound of their own, in prize order.
    std::vector<QAbstractButton*> soundPlayButtons() const;

signals:
    void edited(const BoardSpec& spec);

private:
    void write(const std::function<void(BoardSpec&)>& change);
    void fill();
    void rebuildPrizeRows();

    ColorChooser* colors_;
    Host host_;
    BoardSpec spec_;
    QLineEdit* title_;
    QPlainTextEdit* prizes_;
    QComboBox* layout_;
    QSpinBox* columns_;
    QComboBox* font_;
    ColorWell* text_;
    ColorWell* plate_;
    DoubleSlider* plateOpacity_;
    ColorWell* accent_;
    DoubleSlider* plateWidth_;
    QLabel* plateWidthValue_;
    QComboBox* eliminated_;
    QCheckBox* exitSound_;
    DoubleSlider* soundVolume_;
    QCheckBox* compact_;
    QWidget* prizeRows_;
    std::vector<ColorWell*> prizeColours_;
    // A prize's sound row: its file is looked at on every fill, so one removed meanwhile shows.
    struct SoundRow {
        QAbstractButton* play;
        QLabel* name;
        QString path;
    };
    std::vector<SoundRow> soundRows_;
    void showSoundFile(const SoundRow& row);
    QCheckBox* offerAtBottom_;
    ColorWell* offerPending_;
    ColorWell* offerAccepted_;
    QCheckBox* reveal_;
    QLabel* revealNote_;
    QWidget* pairingBox_;
    QLabel* pairing_;
    QPushButton* draw_;
    QWidget* boxRows_;
    std::vector<QComboBox*> boxes_;
    bool filling_ = false;
};

}  // namespace zevor
