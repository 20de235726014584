#pragma once
// The program as an NDI source on the network. Frames are sent on a thread of
// its own ("vostrane.ndi.tx"), one at a time: a frame that comes while the
// previous one is still being sent is dropped. The thread keeps the runtime
// loaded and destroys the NDI instance when it ends, so nothing on the main
// thread waits for the network.

#include "media/share/VideoShare.h"

#include <memory>

namespace zevor::media {

class NdiRuntime;

class NdiShareSender final : public ShareSender {
public:
    // None when the runtime is not ready or will not make a sender.
    static std::unique_ptr<NdiShareSender> make(std::shared_ptr<NdiRuntime> runtime, const QString& name);
    ~NdiShareSender() override;

    int64_t receivers() override;
    bool send(const QImage& frame) override;

    struct Shared;

private:
    explicit NdiShareSender(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> s_;
};

}  // namespace zevor::media
