/*
 * Publishes canvas pictures as a PipeWire video stream and links the receiving streams that target
 * it. Registry events on the loop thread record consumers, ports and links; once the stream has
 * its node id and both ends have ports, linkIfNeeded() asks the core for a link. A caller's
 * picture waits in a one-frame slot until the process callback copies it into a stream buffer. A
 * picture of another size starts a new format offer instead, and that size enters the slot only
 * after the negotiated width and height match it.
 */
#include "media/share/PipeWireShareSender.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace zevor::media {

namespace {

void initOnce() {
    // Several senders may be made in one process; call_once runs the library's set-up for the
    // first, and a caller on another thread waits until it is done.
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

const char* lookup(const spa_dict* props, const char* key) { return props ? spa_dict_lookup(props, key) : nullptr; }

// A receiving stream of another program, bound to read the target it names.
struct Consumer {
    // Not owned: the Impl owns its consumers and outlives them.
    struct PipeWireShareSender::Impl* d = nullptr;
    uint32_t id = SPA_ID_INVALID;
    pw_proxy* proxy = nullptr;
    spa_hook hook{};
    // A match by name can be known before our own node has an id; linkAll() takes it up later.
    bool targetsUs = false;
};

}  // namespace

// Shared by the caller's thread and the PipeWire loop thread. The maps and sets belong to the loop
// thread; the size and the link count are atomics, so the caller can read them without the loop
// lock, and the picture slot has a mutex of its own.
struct PipeWireShareSender::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook registryHook{};
    pw_stream* stream = nullptr;
    spa_hook streamHook{};
    QByteArray name;
    QSize offered;  // main thread

    // Loop thread (or under the loop lock).
    std::map<uint32_t, std::unique_ptr<Consumer>> consumers;
    // These hold node ids, not port ids: a node enters when a port of that direction is announced.
    std::set<uint32_t> withOutputs, withInputs;
    std::map<uint32_t, pw_proxy*> ourLinks;  // consumer node → the link made here
    std::set<uint32_t> links;                // links from our node, whoever made them
    std::atomic<int64_t> linkCount{0};
    std::atomic<int> width{0}, height{0};

    std::mutex lock;
    std::optional<QImage> pending;  // under lock

    // SPA_ID_INVALID stands for "not yet": no stream, or no id from the daemon so far.
    uint32_t self() const { return stream ? pw_stream_get_node_id(stream) : SPA_ID_INVALID; }

    // Node info, ports and stream states arrive in no fixed order, so each of them leads here and
    // the call returns until every condition is met. The entry in ourLinks then makes further
    // calls for the same consumer do nothing.
    void linkIfNeeded(Consumer& c) {
        const uint32_t me = self();
        if (!c.targetsUs || me == SPA_ID_INVALID || ourLinks.count(c.id)) return;
        // A link joins ports, so it has to wait for an output port on our node and an input port
        // on the consumer.
        if (!withOutputs.count(me) || !withInputs.count(c.id)) return;
        pw_properties* p = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(p, PW_KEY_LINK_OUTPUT_NODE, "%u", me);
        pw_properties_setf(p, PW_KEY_LINK_INPUT_NODE, "%u", c.id);
        // Without lingering, the link doesn't outlive this program's connection to the daemon.
        pw_properties_set(p, PW_KEY_OBJECT_LINGER, "false");
        ourLinks[c.id] = static_cast<pw_proxy*>(
            pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &p->dict, 0));
        pw_properties_free(p);
    }
    void linkAll() {
        for (auto& [id, c] : consumers) linkIfNeeded(*c);
    }

    // Must run on the loop thread. Replaces the offer with one of the new size; the answer comes
    // back through onParam(). The pod may live in a stack buffer because the stream copies the
    // parameters it is given.
    void offerFormat(QSize size) {
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_rectangle rect{uint32_t(size.width()), uint32_t(size.height())};
        // A rate of 0/1 means a variable frame rate; the ceiling is a range from 0 to 60 frames a
        // second, with 60 preferred.
        const spa_fraction rate{0, 1}, maxRate{60, 1}, rmin{0, 1};
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_Id(SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&rect),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), SPA_FORMAT_VIDEO_maxFramerate,
            SPA_POD_CHOICE_RANGE_Fraction(&maxRate, &rmin, &maxRate)))};
        if (stream) pw_stream_update_params(stream, params, 1);
    }

    // Receives the settled format. Storing its size is what lets send() accept pictures of that
    // size; the buffer parameters sent back then ask for memory that fits it.
    static void onParam(void* data, uint32_t id, const spa_pod* param) {
        auto* d = static_cast<Impl*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        d->width = int(info.size.width);
        d->height = int(info.size.height);
        // Four bytes a pixel and no padding: 1920 × 1080 gives a stride of 7680 and buffers of
        // 8,294,400 bytes.
        const int stride = int(info.size.width) * 4;
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        // Asks for four buffers and accepts 2 to 8, each a single block of memory that the CPU can
        // write to.
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(stride * int(info.size.height)), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
        pw_stream_update_params(d->stream, params, 1);
    }

    // The node id becomes known as the stream's state advances, and no registry event need follow,
    // so waiting consumers are tried again here.
    static void onState(void* data, pw_stream_state, pw_stream_state, const char*) {
        auto* d = static_cast<Impl*>(data);
        d->linkAll();
    }

    // Takes the picture out under the lock and copies its pixels after releasing it, so a caller
    // in send() waits for a move at most. With no picture waiting, no buffer is taken from the
    // stream.
    static void onProcess(void* data) {
        auto* d = static_cast<Impl*>(data);
        QImage frame;
        {
            std::lock_guard<std::mutex> g(d->lock);
            if (!d->pending) return;
            frame = std::move(*d->pending);
            d->pending.reset();
        }
        // A picture accepted before the format changed no longer fits the buffers and is dropped.
        if (frame.width() != d->width || frame.height() != d->height) return;
        // Null while no buffer is free; the picture is then lost, not kept for the next cycle.
        pw_buffer* b = pw_stream_dequeue_buffer(d->stream);
        if (!b) return;
        spa_buffer* buf = b->buffer;
        const size_t row = size_t(frame.width()) * 4;
        const size_t bytes = row * size_t(frame.height());
        if (buf && buf->n_datas >= 1 && buf->datas[0].data && buf->datas[0].maxsize >= bytes) {
            auto* out = static_cast<uint8_t*>(buf->datas[0].data);
            // Copied row by row because the image's rows may be padded, while those in the buffer
            // are not.
            for (int y = 0; y < frame.height(); ++y) std::memcpy(out + row * size_t(y), frame.constScanLine(y), row);
            buf->datas[0].chunk->offset = 0;
            buf->datas[0].chunk->stride = int32_t(row);
            buf->datas[0].chunk->size = uint32_t(bytes);
        } else if (buf && buf->n_datas >= 1 && buf->datas[0].chunk) {
            // The buffer has to be queued again even when it can't be filled; a size of 0 marks it
            // as holding no picture.
            buf->datas[0].chunk->size = 0;
        }
        pw_stream_queue_buffer(d->stream, b);
    }

    // Reached through pw_loop_invoke(), so it runs on the loop thread; data points at the queue's
    // copy of the size.
    static int renegotiate(spa_loop*, bool, uint32_t, const void* data, size_t, void* user) {
        auto* d = static_cast<Impl*>(user);
        d->offerFormat(*static_cast<const QSize*>(data));
        return 0;
    }
};

namespace {

// The listener keeps a pointer to this table, so it has static storage. Events that aren't set
// stay null and are skipped.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &PipeWireShareSender::Impl::onState;
    e.param_changed = &PipeWireShareSender::Impl::onParam;
    e.process = &PipeWireShareSender::Impl::onProcess;
    return e;
}();

void onConsumerInfo(void* data, const pw_node_info* info) {
    auto* c = static_cast<Consumer*>(data);
    const char* target = lookup(info ? info->props : nullptr, PW_KEY_TARGET_OBJECT);
    if (!target) return;
    const uint32_t me = c->d->self();
    // The target may be the node's name or its id in digits: if our node is 57, a target of "57"
    // matches as well as the name.
    c->targetsUs = c->d->name == target || (me != SPA_ID_INVALID && QByteArray::number(me) == target);
    c->d->linkIfNeeded(*c);
}

const pw_node_events kConsumerEvents = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.info = &onConsumerInfo;
    return e;
}();

// Adding the registry listener also announces the objects that exist already, so receivers started
// before this sender are found the same way as later ones.
void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* d = static_cast<PipeWireShareSender::Impl*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        const char* dir = lookup(props, PW_KEY_PORT_DIRECTION);
        const char* node = lookup(props, PW_KEY_NODE_ID);
        if (!dir || !node) return;
        const uint32_t n = uint32_t(std::strtoul(node, nullptr, 10));
        (std::strcmp(dir, "out") == 0 ? d->withOutputs : d->withInputs).insert(n);
        // The port may be our own node's, which can free any waiting consumer, so they are all
        // tried.
        d->linkAll();
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        const char* out = lookup(props, PW_KEY_LINK_OUTPUT_NODE);
        if (out && d->self() != SPA_ID_INVALID && uint32_t(std::strtoul(out, nullptr, 10)) == d->self()) {
            d->links.insert(id);
            d->linkCount = int64_t(d->links.size());
        }
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        const char* cls = lookup(props, PW_KEY_MEDIA_CLASS);
        if (!cls || std::strcmp(cls, "Stream/Input/Video") != 0) return;
        auto c = std::make_unique<Consumer>();
        c->d = d;
        c->id = id;
        // A registry announcement carries just some of a node's properties; binding the node
        // brings its info event, where the target is read.
        c->proxy = static_cast<pw_proxy*>(pw_registry_bind(d->registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (!c->proxy) return;
        // The hook and the listener's data point into the Consumer, whose heap address stays the
        // same when the unique_ptr moves into the map.
        pw_proxy_add_object_listener(c->proxy, &c->hook, &kConsumerEvents, c.get());
        d->consumers[id] = std::move(c);
    }
}

// The id alone doesn't tell the kind of object, so each collection is tried. PipeWire gives freed
// ids out again, so an entry left behind would be taken for a newer object.
void onGlobalRemove(void* data, uint32_t id) {
    auto* d = static_cast<PipeWireShareSender::Impl*>(data);
    d->withOutputs.erase(id);
    d->withInputs.erase(id);
    if (d->links.erase(id)) d->linkCount = int64_t(d->links.size());
    auto c = d->consumers.find(id);
    if (c != d->consumers.end()) {
        // The hook lies inside the Consumer and must leave the proxy's list before the erase frees
        // it.
        spa_hook_remove(&c->second->hook);
        pw_proxy_destroy(c->second->proxy);
        d->consumers.erase(c);
    }
    // The key is the consumer's node id, so our link goes when its receiver does.
    auto l = d->ourLinks.find(id);
    if (l != d->ourLinks.end()) {
        if (l->second) pw_proxy_destroy(l->second);
        d->ourLinks.erase(l);
    }
}

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = &onGlobal;
    e.global_remove = &onGlobalRemove;
    return e;
}();

}  // namespace

std::unique_ptr<PipeWireShareSender> PipeWireShareSender::make(const QString& name, QSize size) {
    if (size.isEmpty()) return nullptr;
    initOnce();
    auto d = std::make_unique<Impl>();
    d->name = name.toUtf8();
    d->loop = pw_thread_loop_new("vostrane.pw.send", nullptr);
    if (!d->loop) return nullptr;
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    // Wrapped before the loop starts, so that on any later failure the destructor undoes the steps
    // already taken.
    std::unique_ptr<PipeWireShareSender> sender(new PipeWireShareSender(std::move(d)));
    Impl& s = *sender->d_;
    if (!s.context || pw_thread_loop_start(s.loop) != 0) return nullptr;
    // From here the loop thread is running. Holding its lock keeps callbacks out until the stream
    // and the registry are both set up.
    pw_thread_loop_lock(s.loop);
    s.core = pw_context_connect(s.context, nullptr, 0);
    bool ok = s.core != nullptr;
    if (ok) {
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Source",
                                                 PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME,
                                                 s.name.constData(), PW_KEY_NODE_DESCRIPTION, s.name.constData(),
                                                 PW_KEY_MEDIA_NAME, s.name.constData(), nullptr);
        s.stream = pw_stream_new(s.core, s.name.constData(), props);
        ok = s.stream != nullptr;
    }
    if (ok) {
        pw_stream_add_listener(s.stream, &s.streamHook, &kStreamEvents, &s);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_rectangle rect{uint32_t(size.width()), uint32_t(size.height())};
        const spa_fraction rate{0, 1}, maxRate{60, 1}, rmin{0, 1};
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_Id(SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&rect),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), SPA_FORMAT_VIDEO_maxFramerate,
            SPA_POD_CHOICE_RANGE_Fraction(&maxRate, &rmin, &maxRate)))};
        s.offered = size;
        ok = pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                               pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS), params, 1) == 0;
    }
    if (ok) {
        s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(s.registry, &s.registryHook, &kRegistryEvents, &s);
    }
    pw_thread_loop_unlock(s.loop);
    // Returned after the unlock, because the destructor waits for the loop thread to end.
    if (!ok) return nullptr;
    return sender;
}

PipeWireShareSender::PipeWireShareSender(std::unique_ptr<Impl> d) : d_(std::move(d)) {}

PipeWireShareSender::~PipeWireShareSender() {
    Impl& s = *d_;
    if (!s.loop) return;
    // This joins the loop thread, so the loop lock must not be held here. Afterwards no callback
    // runs and the maps can be read without it.
    pw_thread_loop_stop(s.loop);
    for (auto& [id, c] : s.consumers) {
        spa_hook_remove(&c->hook);
        pw_proxy_destroy(c->proxy);
    }
    s.consumers.clear();
    for (auto& [id, link] : s.ourLinks)
        if (link) pw_proxy_destroy(link);
    // Dependents go first: stream and registry before the core, the core before the context, the
    // context before the loop.
    if (s.stream) pw_stream_destroy(s.stream);
    if (s.registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(s.registry));
    if (s.core) pw_core_disconnect(s.core);
    if (s.context) pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);
}

int64_t PipeWireShareSender::receivers() { return d_->linkCount.load(); }

uint32_t PipeWireShareSender::nodeID() const {
    pw_thread_loop_lock(d_->loop);
    const uint32_t id = d_->self();
    pw_thread_loop_unlock(d_->loop);
    return id;
}

QSize PipeWireShareSender::negotiated() const { return QSize(d_->width.load(), d_->height.load()); }

bool PipeWireShareSender::send(const QImage& frame) {
    if (frame.isNull()) return false;
    if (frame.size() != negotiated()) {
        // A new canvas size: offered to the receivers; frames wait for their answer.
        const QSize size = frame.size();
        // Each picture of the new size passes here until the answer arrives; remembering the size
        // makes one offer instead of up to 60 a second.
        if (size != d_->offered) {
            d_->offered = size;
            // The size is copied into the loop's queue, so the local may go out of scope; false
            // means the caller doesn't wait.
            pw_loop_invoke(pw_thread_loop_get_loop(d_->loop), &Impl::renegotiate, 0, &size, sizeof size, false, d_.get());
        }
        return false;
    }
    bool taken = true;
    {
        std::lock_guard<std::mutex> g(d_->lock);
        // The previous frame is still waiting for the graph's next cycle: this one is dropped.
        if (d_->pending) taken = false;
        else
            d_->pending = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32
                          ? frame
                          : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return taken;
}

}  // namespace zevor::media
