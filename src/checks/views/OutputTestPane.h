#pragma once
// The output test pane: the test signal on the outputs and the test tone. It keeps no copy of the
// signal: every control reads the engine's and writes a whole new one back. Leaving the pane (its
// tab left, its window closed) stops the tone.

#include "playback/EngineOverlays.h"

#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zevor {

class PlaybackEngine;
class ShowController;
class TestTone;

class OutputTestPane final : public QWidget {
    Q_OBJECT
public:
    OutputTestPane(ShowController& controller, PlaybackEngine& engine, TestTone& tone, QWidget* parent = nullptr);
    ~OutputTestPane() override;

    // The signal the pane's controls start from when none is set: grid, every output, label on.
    static TestSignal defaultSignal();

    // What the pane shows, read off its widgets (for scripts and tests).
    struct State {
        bool signalOn = false;
        bool warning = false;
        bool outputsOffRow = false;
        std::optional<TestSignalPattern> marked;
        bool label = true;
        bool outputsSection = false;
        QString target;                 // the picker's entry; empty when none is marked
        std::optional<int> stopRow;     // the tone row showing "Ferma"
    };
    State state() const;

    // The controls, as a click on them does.
    void setSignalOn(bool on);
    void choosePattern(TestSignalPattern p);
    void setLabel(bool on);
    void chooseTarget(const std::optional<QUuid>& output);
    void clickTone(int row);
    void turnOutputsOn();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildTargets();
    TestSignal current() const;

    ShowController& c_;
    PlaybackEngine& engine_;
    TestTone& tone_;
    bool updating_ = false;
    QCheckBox* toggle_ = nullptr;
    QWidget* warning_ = nullptr;
    QWidget* outputsOffRow_ = nullptr;
    std::vector<QPushButton*> patternRows_;
    std::vector<QLabel*> patternMarks_;
    QCheckBox* labelToggle_ = nullptr;
    QWidget* outputsSection_ = nullptr;
    QComboBox* target_ = nullptr;
    std::vector<QPushButton*> toneButtons_;
};

}  // namespace zevor
