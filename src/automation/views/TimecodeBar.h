#pragma once
// The timeline editor's row that ties one timeline cue to incoming timecode:
// the application's timecode source (and, for LTC, the input and channel),
// the live timecode with its state, and the cue's timecode start.

#include "control/ShowController.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zevor {

class AudioInputList;
class Scheduler;
class TimecodeReceiver;
struct AudioInputDevice;

class TimecodeBar final : public QWidget {
    Q_OBJECT
public:
    // `length` gives the timeline's length; `inputs` may be none (no devices
    // offered). The live text is redrawn every 0.04 s on `scheduler`.
    TimecodeBar(TimecodeReceiver& receiver, CueBinding cue, std::function<double()> length,
                const AudioInputList* inputs, Scheduler& scheduler, QWidget* parent = nullptr);
    ~TimecodeBar() override;

    // Stores a valid typed start into the cue.
    void commit();
    // Re-reads the receiver and the cue.
    void refresh();

private:
    void fillSources();

    TimecodeReceiver& receiver_;
    CueBinding cue_;
    std::function<double()> length_;
    Scheduler& scheduler_;
    std::optional<uint64_t> timer_;
    std::vector<AudioInputDevice> devices_;
    QComboBox* source_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* channel_ = nullptr;
    QLabel* display_ = nullptr;
    QLabel* state_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QLabel* startsAt_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLabel* end_ = nullptr;
};

}  // namespace zevor
