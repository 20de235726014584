#pragma once
// "LED wall": one output fed to an LED processor. The toggle, the signal
// size with its presets, the wall on the canvas, the cabinet, the automatic
// layout, the preview of the signal, one block per part and the warning of
// parts outside the signal. Reads the output's pixel map afresh on every
// change of the editor's state; writes through `ledwall::LEDWallEditing`.

#include "mapping/LEDWallLogic.h"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class MappingEditorState;
class SideSection;

// The picture of the signal and its parts (takes no input).
class PixelMapPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PixelMapPreviewView(QWidget* parent = nullptr);
    void setMap(const PixelMap& map);
    const PixelMap& map() const { return map_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PixelMap map_;
};

class LEDWallSection : public QWidget {
    Q_OBJECT
public:
    LEDWallSection(MappingEditorState& state, QUuid outputID, QWidget* parent = nullptr);

    ledwall::LEDWallEditing& editing() { return editing_; }
    const std::optional<QString>& foldNote() const { return editing_.foldNote(); }

    struct View {
        bool enabled = false;
        QString wallLabel;
        std::optional<QString> foldNote;
        std::optional<QString> warning;
        QStringList buttons;
        QStringList presets;
        QStringList walls;
        QStringList sliceNames;
    };
    View view() const;

    // The menus' items (tests and the probe choose them by title).
    bool choosePreset(const QString& title);
    bool chooseWall(const QString& title);
    PixelMapPreviewView* preview() const { return preview_; }

private:
    void refresh();
    void rebuildSlices(const PixelMap& map);
    QLineEdit* numberField(std::function<void(double)> write);

    MappingEditorState& state_;
    ledwall::LEDWallEditing editing_;
    SideSection* section_ = nullptr;
    QCheckBox* toggle_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* signalW_ = nullptr;
    QLineEdit* signalH_ = nullptr;
    QToolButton* presets_ = nullptr;
    QToolButton* walls_ = nullptr;
    QLineEdit* wall_[4] = {};
    QLineEdit* cabinetW_ = nullptr;
    QLineEdit* cabinetH_ = nullptr;
    QPushButton* canvasButton_ = nullptr;
    QLabel* note_ = nullptr;
    PixelMapPreviewView* preview_ = nullptr;
    QVBoxLayout* slicesHost_ = nullptr;
    std::vector<QUuid> sliceIDs_;
    struct SliceFields {
        QUuid id;
        QLabel* name;
        QLineEdit* fields[6];
    };
    std::vector<SliceFields> slices_;
    QLabel* warning_ = nullptr;
};

}  // namespace zevor
