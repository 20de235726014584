/*
 * Records from a PulseAudio source on a dedicated thread and hands out float samples in blocks of
 * at most kBlockFrames frames. Control runs as a chain of callbacks: the context becomes ready,
 * the source is looked up (after the default source's name, if no uid was given), the stream is
 * opened, `started` is called, then samples flow. A problem along the way ends in fail(), which
 * reports once and stops delivery, while the thread itself runs on until the destructor stops it
 * or the loop fails. Handlers run on the capture thread, so they must do their own handing over to
 * other threads.
 */
#include "audio/AudioInputStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace zevor {

// One capture on a thread of its own running a sound-server main loop; every
// callback runs on that thread.
struct AudioInputStream::Impl {
    QString uid;
    int channel = 0;
    bool all = false;
    Handlers handlers;
    std::thread thread;
    // Set by the owner's thread and read by the capture thread, hence atomic; `done` and
    // `streaming` are plain because the capture thread alone uses them.
    std::atomic<bool> quit{false};
    std::atomic<pa_mainloop*> loop{nullptr};
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool done = false;
    bool streaming = false;
    int deviceChannels = 0;
    // The channel handed out, or −1 for all of them interleaved.
    int delivered = -1;
    std::vector<float> out;
    QByteArray name;

    void run();
    // Reports the first failure only: a lost server can end both the stream and the context, and
    // the second notice must not reach the handler. Once `done` is set, read() delivers nothing
    // more.
    void fail(const QString& reason) {
        if (done) return;
        done = true;
        if (handlers.failed) handlers.failed(reason);
    }
    void openSource(const pa_source_info& info);
    void read(size_t length);

    static void contextState(pa_context* c, void* self);
    static void serverInfo(pa_context* c, const pa_server_info* i, void* self);
    static void sourceInfo(pa_context* c, const pa_source_info* i, int eol, void* self);
    static void streamState(pa_stream* s, void* self);
    static void streamRead(pa_stream* s, size_t length, void* self);
    bool found = false;
};

void AudioInputStream::Impl::contextState(pa_context* c, void* p) {
    auto* d = static_cast<Impl*>(p);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        // Unreferencing the operation gives up only this side's reference; the request goes on and
        // its callback still comes.
        if (d->uid.isEmpty()) pa_operation_unref(pa_context_get_server_info(c, &Impl::serverInfo, d));
        else {
            d->name = d->uid.toUtf8();
            pa_operation_unref(pa_context_get_source_info_by_name(c, d->name.constData(), &Impl::sourceInfo, d));
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // `streaming` tells a server lost during capture from one that was never reached.
        d->fail(d->streaming ? QStringLiteral("il server audio non risponde più")
                             : QStringLiteral("server audio non raggiungibile"));
        break;
    default: break;
    }
}

void AudioInputStream::Impl::serverInfo(pa_context* c, const pa_server_info* i, void* p) {
    auto* d = static_cast<Impl*>(p);
    if (!i || !i->default_source_name) return d->fail(QStringLiteral("nessun canale d'ingresso"));
    // Copied because the server info is valid only during this callback, while the name is needed
    // again when the stream connects.
    d->name = QByteArray(i->default_source_name);
    pa_operation_unref(pa_context_get_source_info_by_name(c, d->name.constData(), &Impl::sourceInfo, d));
}

// Called once with the source and then once more with a null `i` and a nonzero `eol`. `found`
// keeps that closing call from reporting an existing device as missing; an unknown name brings the
// closing call alone.
void AudioInputStream::Impl::sourceInfo(pa_context*, const pa_source_info* i, int eol, void* p) {
    auto* d = static_cast<Impl*>(p);
    if (i && !d->found) {
        d->found = true;
        d->openSource(*i);
        return;
    }
    if (eol && !d->found) d->fail(d->uid.isEmpty() ? QStringLiteral("nessun canale d'ingresso")
                                                    : QStringLiteral("dispositivo non trovato"));
}

void AudioInputStream::Impl::openSource(const pa_source_info& info) {
    if (done) return;
    const int channels = info.sample_spec.channels;
    if (channels < 1 || info.sample_spec.rate == 0) return fail(QStringLiteral("nessun canale d'ingresso"));
    deviceChannels = channels;
    // Clamped to the device's range: channel 5 of a stereo device becomes 1, a negative one
    // becomes 0.
    delivered = all ? -1 : std::clamp(channel, 0, channels - 1);
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    // Takes the source's own rate, channel count and channel map, so the server has no need to
    // resample or remix; a single channel is picked out later, in read().
    spec.rate = info.sample_spec.rate;
    spec.channels = uint8_t(channels);
    stream = pa_stream_new(context, "Ingresso", &spec, &info.channel_map);
    if (!stream) return fail(QStringLiteral("il dispositivo non si apre"));
    pa_stream_set_state_callback(stream, &Impl::streamState, this);
    pa_stream_set_read_callback(stream, &Impl::streamRead, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // One block of frames across all the device's channels, in bytes. The server may still deliver
    // other sizes, which read() copes with.
    attr.fragsize = uint32_t(kBlockFrames * sizeof(float) * size_t(channels));
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    // Not moved to another device when this one goes: its loss is reported instead.
    const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream, name.constData(), &attr, flags) < 0)
        fail(QStringLiteral("il dispositivo non si apre"));
}

void AudioInputStream::Impl::streamState(pa_stream* s, void* p) {
    auto* d = static_cast<Impl*>(p);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        // `started` is called at most once, and not after a failure.
        if (d->done || d->streaming) break;
        d->streaming = true;
        if (d->handlers.started) {
            Format f;
            f.sampleRate = pa_stream_get_sample_spec(s)->rate;
            f.deviceChannels = d->deviceChannels;
            f.channel = d->delivered;
            d->handlers.started(f);
        }
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        d->fail(d->streaming ? QStringLiteral("il dispositivo non è più disponibile")
                             : QStringLiteral("il dispositivo non si apre"));
        break;
    default: break;
    }
}

void AudioInputStream::Impl::streamRead(pa_stream*, size_t length, void* p) { static_cast<Impl*>(p)->read(length); }

// The announced length is not needed: the loop peeks until the server's queue is empty.
void AudioInputStream::Impl::read(size_t) {
    const size_t n = size_t(deviceChannels);
    const size_t outChannels = delivered < 0 ? n : 1;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means that nothing is queued, and then there is nothing to drop. A null
        // pointer with a byte count is a hole, which must still be dropped or the loop would meet
        // it again.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // A hole (data lost by the server) carries no samples.
        if (data && !done) {
            // 16 bytes of stereo float are 16 / (4 × 2) = 2 frames.
            const size_t frames = bytes / (sizeof(float) * n);
            const auto* in = static_cast<const float*>(data);
            // Cuts a long fragment into blocks; the last may be shorter, and `count` tells the
            // handler how many frames are valid. `done` is tested on each turn.
            for (size_t at = 0; at < frames && !done; at += kBlockFrames) {
                const size_t count = std::min(kBlockFrames, frames - at);
                out.resize(kBlockFrames * outChannels);
                for (size_t i = 0; i < count; ++i) {
                    const float* frame = in + (at + i) * n;
                    if (delivered < 0) std::memcpy(&out[i * n], frame, n * sizeof(float));
                    else std::memcpy(&out[i], frame + delivered, sizeof(float));
                }
                // The buffer is reused for the next block, so a handler must copy what it wants to
                // keep.
                if (handlers.samples) handlers.samples(out.data(), count, int(outChannels));
            }
        }
        // Releases the fragment just peeked; `data` must not be used after this.
        pa_stream_drop(stream);
    }
}

void AudioInputStream::Impl::run() {
    pa_mainloop* ml = loop.load();
    context = pa_context_new(pa_mainloop_get_api(ml), "KIVO Zevor");
    if (!context) fail(QStringLiteral("server audio non raggiungibile"));
    else {
        pa_context_set_state_callback(context, &Impl::contextState, this);
        // Without autospawn a missing server is reported as a failure instead of being launched.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            fail(QStringLiteral("server audio non raggiungibile"));
    }
    while (!quit.load()) {
        // Blocks until there is something to do; the destructor's wake-up makes it return so that
        // `quit` is read again.
        if (pa_mainloop_iterate(ml, 1, nullptr) < 0) break;
    }
    done = true;
    if (stream) {
        // Callbacks are removed before disconnecting, since the disconnection is itself a state
        // change and would call back into this object during teardown. The stream goes before the
        // context it belongs to.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // The loop itself is freed by the owner, after the thread ended.
}

AudioInputStream::AudioInputStream(QString deviceUid, int channel, bool allChannels, Handlers handlers)
    : d_(std::make_unique<Impl>()) {
    d_->uid = std::move(deviceUid);
    d_->channel = channel;
    d_->all = allChannels;
    d_->handlers = std::move(handlers);
    // Enough for eight channels, so up to that count read() does not allocate on the capture
    // thread.
    d_->out.reserve(kBlockFrames * 8);
}

AudioInputStream::~AudioInputStream() {
    if (!d_->thread.joinable()) return;
    // `quit` must be set before the wake-up, or the thread could wake, find it false and block
    // again. The loop is freed only after the join, because run() still uses it to release the
    // stream and the context.
    d_->quit = true;
    pa_mainloop_wakeup(d_->loop.load());
    d_->thread.join();
    pa_mainloop_free(d_->loop.load());
}

void AudioInputStream::start() {
    // A second start() does nothing while the thread exists, even if its capture has failed.
    if (d_->thread.joinable()) return;
    // Made here so the owner can always wake it; run only on the thread.
    d_->loop = pa_mainloop_new();
    d_->thread = std::thread([d = d_.get()] { d->run(); });
}

}  // namespace zevor
