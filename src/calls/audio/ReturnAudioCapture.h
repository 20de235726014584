#pragma once
// The return audio to the guests: one input of the sound server, on the
// queue "dorbel.call.return", sent to every guest as message kind 5.

#include "calls/ReturnAudio.h"
#include "calls/SerialQueue.h"

#include <QString>

#include <atomic>

#include <functional>
#include <memory>

namespace zevor {
class AudioInputStream;
}

namespace zevor::calls {

class ReturnAudioCapture {
public:
    // `send` gets whole messages (kind byte first), on the return queue; the
    // caller broadcasts them, not droppable. `uid` empty: nothing is captured.
    ReturnAudioCapture(QString uid, std::function<void(const QByteArray& message)> send);
    ~ReturnAudioCapture();
    // False once the input could not be opened or was lost.
    bool running() const;
    // Tests: returns once what the capture handed over is sent.
    void drain() { queue_.drain(); }

private:
    std::function<void(const QByteArray&)> send_;
    ReturnAudioEncoder encoder_;  // on the return queue only
    std::shared_ptr<std::atomic<bool>> running_;
    std::atomic<double> rate_{0};
    SerialQueue queue_;
    std::unique_ptr<AudioInputStream> input_;  // first to go: no samples after it
};

}  // namespace zevor::calls
