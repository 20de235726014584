#pragma once
// The Settings window's "PipeWire e NDI" pane: the switches and the name of
// the program share with its statuses and picture size, and the PipeWire and
// NDI sources that can be received, with the NDI library's path. Every edit
// goes straight to the share; the pane follows the share and the live sources.

#include "media/share/SharePane.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zevor::media {

class LiveInputs;
class VideoShare;

class VideoShareSettingsView final : public QWidget {
    Q_OBJECT
public:
    struct NdiState {
        bool ready = false;
        std::optional<QString> libraryPath;
    };
    // `inputs` may be none (no live sources listed); `ndi` is asked at each refresh.
    VideoShareSettingsView(VideoShare& share, LiveInputs* inputs, std::function<NdiState()> ndi,
                           QWidget* parent = nullptr);

    // Reads the share, the runtime and the sources again (also on their signals).
    void refresh();
    const SharePaneState& state() const { return state_; }

private:
    QWidget* statusLine(const QString& name);
    void showStatus(QWidget* line, const std::optional<StatusLine>& status);

    VideoShare& share_;
    LiveInputs* inputs_;
    std::function<NdiState()> ndi_;
    SharePaneState state_;
    QCheckBox* pipewire_;
    QWidget* pipewireStatus_;
    QCheckBox* ndiSwitch_;
    QWidget* ndiStatus_;
    QLabel* ndiWarning_;
    QLineEdit* name_;
    QLabel* nameProblem_;
    QWidget* pictureRow_;
    QLabel* picture_;
    QVBoxLayout* sources_;
    QLabel* library_;
};

}  // namespace zevor::media
