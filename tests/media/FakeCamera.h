#pragma once
// A capture backend with cameras the test plugs in and out and frames it sends.

#include "media/capture/CaptureBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <map>
#include <memory>

namespace zevor::media::test {

class FakeCamera final : public CaptureBackend {
public:
    struct Stream;

    std::vector<LiveSourceInfo> videoDevices() const override { return devices; }
    std::vector<LiveAudioSourceInfo> audioDevices() const override { return {}; }
    std::unique_ptr<CaptureStream> open(const QString& deviceID, CaptureSink sink) override;

    void plug(const QString& id, const QString& name);
    void unplug(const QString& id);
    // Sends a frame of one colour from the open stream of `id`, asking the sink's
    // wanted() first like a real backend; an empty size is a frame that converts
    // to nothing. False when no stream of `id` is open.
    bool send(const QString& id, QSize size, QColor color);
    bool isOpen(const QString& id) const { return open_.count(id) && open_.at(id); }

    std::vector<LiveSourceInfo> devices;
    int opened = 0;
    int closed = 0;
    int converted = 0;  // frames turned into pictures
    int dropped = 0;    // frames the sink did not want

private:
    friend struct Stream;
    std::map<QString, Stream*> open_;
};

// Turns the event loop until `done` or a generous deadline (a loaded machine
// can take many seconds to start a daemon or link a stream). Each turn rests a
// moment, so the wait does not take the processor from what it waits for.
template <class F>
bool waitFor(F done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

}  // namespace zevor::media::test
