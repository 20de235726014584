/*
 * Carries pictures from the caller to one detached thread, which passes them to the NDI runtime.
 * The caller's object and the thread hold the same shared state, and a one-frame slot under its
 * lock takes each picture across. make() creates the NDI instance first and then the thread; the
 * destructor only raises a quit flag, after which the thread destroys the instance.
 */
#include "media/share/NdiShareSender.h"

#include "media/VideoFrame.h"
#include "media/ndi/NdiRuntime.h"

#include <pthread.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace zevor::media {

struct NdiShareSender::Shared {
    std::shared_ptr<NdiRuntime> runtime;
    NDIlib_send_instance_t instance = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    std::optional<QImage> next;  // under lock
    bool sending = false;        // under lock
    bool quit = false;           // under lock

    void run() {
        for (;;) {
            QImage frame;
            {
                std::unique_lock<std::mutex> g(lock);
                // The predicate covers wake-ups without a cause, and also a frame or a quit that
                // was set before the thread began to wait.
                wake.wait(g, [&] { return quit || next.has_value(); });
                if (quit) break;
                frame = std::move(*next);
                next.reset();
                // Raised in the same locked section that empties the slot, so send() can't find
                // both clear while a frame is on its way out.
                sending = true;
            }
            // The lock is free during this call, so neither send() nor the destructor waits for
            // the network.
            if (runtime->sendVideo) {
                NDIlib_video_frame_v2_t v{};
                v.xres = frame.width();
                v.yres = frame.height();
                v.FourCC = kFourCCBGRA;
                v.frame_rate_N = 30000;
                v.frame_rate_D = 1000;
                v.picture_aspect_ratio = 0;
                v.frame_format_type = 1;  // progressive
                v.timecode = std::numeric_limits<int64_t>::max();  // the runtime makes the time code
                // The runtime only reads the pixels; the image stays alive until the call returns.
                v.p_data = const_cast<uint8_t*>(frame.constBits());
                // Taken from the image rather than worked out as width × 4, so padded rows still
                // line up.
                v.line_stride_in_bytes = int(frame.bytesPerLine());
                runtime->sendVideo(instance, &v);
            }
            std::lock_guard<std::mutex> g(lock);
            sending = false;
        }
        // The same thread sends and destroys, so no send can be under way here.
        if (runtime->sendDestroy) runtime->sendDestroy(instance);
    }
};

std::unique_ptr<NdiShareSender> NdiShareSender::make(std::shared_ptr<NdiRuntime> runtime, const QString& name) {
    if (!runtime || !runtime->isReady() || !runtime->sendCreate) return nullptr;
    const QByteArray utf8 = name.toUtf8();
    NDIlib_send_create_t settings{};
    settings.p_ndi_name = utf8.constData();
    settings.p_groups = nullptr;
    settings.clock_video = false;
    settings.clock_audio = false;
    NDIlib_send_instance_t instance = runtime->sendCreate(&settings);
    if (!instance) return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->runtime = std::move(runtime);
    shared->instance = instance;
    // Detached: it ends by itself once told to, after the send under way.
    std::thread([shared] {
        pthread_setname_np(pthread_self(), "vostrane.ndi.tx");
        shared->run();
    }).detach();
    return std::unique_ptr<NdiShareSender>(new NdiShareSender(std::move(shared)));
}

NdiShareSender::NdiShareSender(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}

NdiShareSender::~NdiShareSender() {
    std::lock_guard<std::mutex> g(s_->lock);
    s_->quit = true;
    s_->next.reset();
    s_->wake.notify_all();
}

int64_t NdiShareSender::receivers() {
    if (!s_->runtime->sendConnections) return 0;
    // A timeout of 0 asks for the present count without waiting; a negative answer becomes 0.
    return std::max(0, s_->runtime->sendConnections(s_->instance, 0));
}

bool NdiShareSender::send(const QImage& frame) {
    if (frame.isNull()) return false;
    // On a little-endian machine these three formats already lie in memory as B, G, R, A. Any
    // conversion is done before the lock is taken, so the sending thread isn't held up by it.
    QImage bgra = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32 ||
                          frame.format() == QImage::Format_RGB32
                      ? frame
                      : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard<std::mutex> g(s_->lock);
    if (s_->sending || s_->next) return false;
    s_->next = std::move(bgra);
    s_->wake.notify_all();
    return true;
}

}  // namespace zevor::media
