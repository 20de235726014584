#pragma once
// The modulation rows of the cue inspector: one row per modulation of the
// cue (source, target, amount, the oscillator's shape and rate, a live bar of
// the source's value), an add button and a footer. The section keeps no state:
// every edit hands the whole new list to `write`, and the inspector builds
// the section again from the cue.

#include "control/Services.h"
#include "model/Modulation.h"
#include "platform/Time.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace zevor {

class MeterBar;

class ModulationSection final : public QWidget {
    Q_OBJECT
public:
    using Write = std::function<void(std::vector<Modulation>)>;
    struct Services {
        const ModulationService* values = nullptr;  // none: the live bars stay at 0
        const MediaClock* clock = nullptr;
        Scheduler* scheduler = nullptr;  // none: the live bars are not redrawn
    };
    static constexpr double kLiveInterval = 1.0 / 30;

    ModulationSection(std::vector<Modulation> modulations, Write write, Services services, QWidget* parent = nullptr);
    ~ModulationSection() override;

    // One row's controls, for the tests.
    struct Row {
        QWidget* widget = nullptr;
        QCheckBox* enabled = nullptr;
        QComboBox* source = nullptr;
        QComboBox* target = nullptr;
        QAbstractButton* remove = nullptr;
        QSlider* amount = nullptr;
        QLabel* amountText = nullptr;
        QComboBox* shape = nullptr;   // null unless the source is the oscillator
        QCheckBox* sync = nullptr;
        QComboBox* cycle = nullptr;   // synchronised
        QLineEdit* hz = nullptr;      // free-running
        QAbstractButton* slower = nullptr;
        QAbstractButton* faster = nullptr;
        MeterBar* live = nullptr;
    };
    const std::vector<Row>& rows() const { return rows_; }
    QAbstractButton* addButton() const { return add_; }
    // Asks the live values again (the 30 Hz schedule does it).
    void refreshLive();

private:
    Row buildRow(const Modulation& m);
    void change(const Modulation& m);

    std::vector<Modulation> list_;
    Write write_;
    Services s_;
    std::vector<Row> rows_;
    QAbstractButton* add_ = nullptr;
    std::optional<Scheduler::TaskId> live_;
};

}  // namespace zevor
