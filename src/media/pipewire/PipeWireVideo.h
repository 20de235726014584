#pragma once
// Video streams of other programs on this computer, over PipeWire: every
// "Video/Source" node is a live source "pipewire:" + node name, received in
// BGRx/BGRA. Without a PipeWire daemon it lists nothing and says so.

#include "media/capture/CaptureBackend.h"

#include <QObject>

#include <memory>

namespace zevor::media {

class PipeWireVideo final : public QObject, public CaptureBackend {
    Q_OBJECT
public:
    explicit PipeWireVideo(QObject* parent = nullptr);
    ~PipeWireVideo() override;

    bool available() const;
    // Italian, empty while the daemon answers.
    QString unavailableText() const override;

    std::vector<LiveSourceInfo> videoDevices() const override { return sources_; }
    std::vector<LiveAudioSourceInfo> audioDevices() const override { return {}; }
    std::unique_ptr<CaptureStream> open(const QString& sourceID, CaptureSink sink) override;

    struct Impl;

private:
    void setSources(std::vector<LiveSourceInfo> list);
    std::shared_ptr<Impl> d_;
    std::vector<LiveSourceInfo> sources_;
};

}  // namespace zevor::media
