#pragma once
// The program as a PipeWire "Video/Source" node that other programs on this
// computer receive (BGRA at the canvas size). At each cycle of the graph the
// PipeWire thread copies the frame handed over last into the next buffer; a
// frame that comes before the previous one was taken is dropped.
// Receivers are the links from the node; a receiving stream that names this
// node as its target is linked here when no session manager links it.

#include "media/share/VideoShare.h"

#include <memory>

namespace zevor::media {

class PipeWireShareSender final : public ShareSender {
public:
    // None without a PipeWire daemon.
    static std::unique_ptr<PipeWireShareSender> make(const QString& name, QSize size);
    ~PipeWireShareSender() override;

    int64_t receivers() override;
    bool send(const QImage& frame) override;

    // The node's id, once the daemon has given it one.
    uint32_t nodeID() const;
    // The size the receivers agreed on (0 × 0 before that).
    QSize negotiated() const;

    struct Impl;

private:
    explicit PipeWireShareSender(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d_;
};

}  // namespace zevor::media
