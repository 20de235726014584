/*
 * Lists the video sources that other programs offer through PipeWire and captures from them. One
 * loop thread runs the callbacks: registry events fill Impl::nodes and publish() sends the list to
 * the owner's thread, while an open PwStream agrees on a format, asks for buffers and passes
 * copied pictures to its sink. The stream also makes its own link to the source once both ports
 * are announced, and makes it again if it does not come up. While the loop runs, code outside the
 * callbacks takes the loop lock before touching nodes, streams or PipeWire objects.
 */
#include "media/pipewire/PipeWireVideo.h"

#include "media/VideoFrame.h"

#include <QMetaObject>
#include <QPointer>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace zevor::media {

namespace {

// One announced source. nodeName is not empty, as onGlobal drops nodes without one; an open stream
// finds its source by it.
struct NodeInfo {
    QString nodeName;
    QString program;
    QString title;
};

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

QString prop(const spa_dict* props, const char* key) {
    const char* v = props ? spa_dict_lookup(props, key) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

}  // namespace

struct PwStream;

// Shared by PipeWireVideo and its streams. Sharing keeps the struct alive, not the PipeWire
// objects in it: ~PipeWireVideo destroys those, so streams have to go first, while ~PwStream can
// still lock the loop.
struct PipeWireVideo::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook registryHook{};
    spa_hook coreHook{};
    std::atomic<bool> connected{false};
    // Loop thread only (or under the loop lock).
    std::map<uint32_t, NodeInfo> nodes;
    // Not owned: open() adds a stream once it is connected, and ~PwStream takes it out.
    std::set<PwStream*> streams;
    std::set<uint32_t> withOutputs;  // nodes whose output port is announced
    std::set<uint32_t> withInputs;   // and those whose input port is
    QPointer<PipeWireVideo> owner;

    void publish();
};

// One open capture. The hooks and the timer hold its bare address, so it must not move, and they
// are taken down before it goes.
struct PwStream final : CaptureStream {
    std::shared_ptr<PipeWireVideo::Impl> d;
    CaptureSink sink;
    QByteArray target;
    uint32_t targetNode = SPA_ID_INVALID;
    pw_stream* stream = nullptr;
    spa_hook hook{};
    pw_proxy* link = nullptr;
    spa_hook linkHook{};
    pw_link_state linkState = PW_LINK_STATE_INIT;
    // Looks again at a link that did not come up in time.
    spa_source* linkCheck = nullptr;
    int linkWaitMs = kFirstLinkWaitMs;
    // The agreed format, zero until onParam has read one; fourcc is also zero for a format other
    // than the two offered.
    int width = 0, height = 0;
    uint32_t fourcc = 0;

    static constexpr int kFirstLinkWaitMs = 2000, kLongestLinkWaitMs = 8000;

    ~PwStream() override {
        // Callbacks run with this lock held, so taking it waits for one under way on the loop
        // thread.
        pw_thread_loop_lock(d->loop);
        d->streams.erase(this);
        // No event of the stream going down may link it again.
        if (stream) {
            spa_hook_remove(&hook);
            pw_stream_destroy(stream);
            stream = nullptr;
        }
        dropLink();
        if (linkCheck) pw_loop_destroy_source(pw_thread_loop_get_loop(d->loop), linkCheck);
        pw_thread_loop_unlock(d->loop);
    }

    void dropLink() {
        if (!link) return;
        // Unhooked first so that taking the proxy down calls nothing here. The state goes back to
        // INIT so that the next link is not judged by this one's.
        spa_hook_remove(&linkHook);
        pw_proxy_destroy(link);
        link = nullptr;
        linkState = PW_LINK_STATE_INIT;
    }

    // Links the source to this stream when no session manager did.
    void linkIfNeeded() {
        // A link made before the source's port exists would fail and not come back.
        if (link || !stream || targetNode == SPA_ID_INVALID || !d->withOutputs.count(targetNode)) return;
        // The stream has no node id until the server has made its node. Ids and ports are
        // announced in no fixed order, so several events call this method, and the first call that
        // finds everything in place makes the link.
        const uint32_t self = pw_stream_get_node_id(stream);
        if (self == SPA_ID_INVALID || !d->withInputs.count(self)) return;
        pw_properties* p = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(p, PW_KEY_LINK_OUTPUT_NODE, "%u", targetNode);
        pw_properties_setf(p, PW_KEY_LINK_INPUT_NODE, "%u", self);
        // Without lingering, the link goes away with this client and is not left behind in the
        // graph.
        pw_properties_set(p, PW_KEY_OBJECT_LINGER, "false");
        link = static_cast<pw_proxy*>(pw_core_create_object(d->core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                            PW_VERSION_LINK, &p->dict, 0));
        pw_properties_free(p);
        if (!link) return;
        linkState = PW_LINK_STATE_INIT;
        // Static because the listener keeps a pointer to the table and does not copy it.
        static const pw_link_events events = [] {
            pw_link_events e{};
            e.version = PW_VERSION_LINK_EVENTS;
            e.info = &PwStream::onLinkInfo;
            return e;
        }();
        pw_link_add_listener(reinterpret_cast<pw_link*>(link), &linkHook, &events, this);
        // A link made while the source was still setting its port up stays
        // negotiating for good (the source's side never gets a format): such
        // a link is made again, after a longer wait each time.
        pw_loop* loop = pw_thread_loop_get_loop(d->loop);
        if (!linkCheck) linkCheck = pw_loop_add_timer(loop, &PwStream::onLinkCheck, this);
        if (linkCheck) {
            // A single shot counted from now, with no repeat: 2000 ms becomes 2 s and 0 ns. The
            // one timer is armed again for a later link.
            timespec wait{linkWaitMs / 1000, long(linkWaitMs % 1000) * 1000000L};
            pw_loop_update_timer(loop, linkCheck, &wait, nullptr, false);
        }
    }

    static void onLinkInfo(void* data, const pw_link_info* info) {
        auto* s = static_cast<PwStream*>(data);
        if (info && (info->change_mask & PW_LINK_CHANGE_MASK_STATE)) s->linkState = info->state;
    }

    static void onLinkCheck(void* data, uint64_t) {
        auto* s = static_cast<PwStream*>(data);
        // Link states are ordered: error, unlinked, init, negotiating and allocating all come
        // before paused, so a failed link counts as not up just like a stuck one. A link that is
        // up puts the wait back to its first value.
        if (!s->link || s->linkState >= PW_LINK_STATE_PAUSED) {
            if (s->link) s->linkWaitMs = kFirstLinkWaitMs;
            return;
        }
        // The old link must go first, as linkIfNeeded does nothing while one is set. The wait is
        // doubled before the call because that call arms the timer with it: 2000, 4000, 8000, then
        // 8000 again.
        s->dropLink();
        s->linkWaitMs = std::min(s->linkWaitMs * 2, kLongestLinkWaitMs);
        s->linkIfNeeded();
    }

    static void onState(void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto* s = static_cast<PwStream*>(data);
        if (state == PW_STREAM_STATE_PAUSED) s->linkIfNeeded();
        if (state == PW_STREAM_STATE_ERROR && s->sink.ended) s->sink.ended();
    }

    static void onParam(void* data, uint32_t id, const spa_pod* param) {
        auto* s = static_cast<PwStream*>(data);
        // A null param means the format was cleared; the last size and fourcc stay until a new
        // format comes.
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        s->width = int(info.size.width);
        s->height = int(info.size.height);
        s->fourcc = info.format == SPA_VIDEO_FORMAT_BGRx ? kFourCCBGRX
                    : info.format == SPA_VIDEO_FORMAT_BGRA ? kFourCCBGRA
                                                           : 0;
        s->askForBuffers();
    }

    // Buffers that hold a whole picture. A sender that has not said yet what
    // it needs when the link allocates (a slow one, under load) otherwise gets
    // the graph's default: two buffers of a few kilobytes, into which no
    // picture fits, and it sends nothing for good. Ranges, so that whatever
    // the sender asks for still agrees with them.
    void askForBuffers() {
        if (!stream || width <= 0 || height <= 0) return;
        // Both offered formats take 4 bytes a pixel: 1920x1080 needs 8294400. Counted in 64 bits
        // because the pod holds a signed 32-bit size, and 32768x16384 would already be one byte
        // over it.
        const int64_t bytes = int64_t(width) * height * 4;
        if (bytes > INT32_MAX) return;
        uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(8, 1, INT32_MAX),
            SPA_PARAM_BUFFERS_size, SPA_POD_CHOICE_RANGE_Int(int32_t(bytes), 1, INT32_MAX)))};
        pw_stream_update_params(stream, params, 1);
    }

    static void onProcess(void* data) {
        auto* s = static_cast<PwStream*>(data);
        // Null when no buffer is ready. One that is taken out has to be queued again at the end,
        // whether or not its picture was used, or the stream runs out of buffers.
        pw_buffer* b = pw_stream_dequeue_buffer(s->stream);
        if (!b) return;
        spa_buffer* buf = b->buffer;
        if (buf && buf->n_datas >= 1 && buf->datas[0].data && buf->datas[0].chunk) {
            const spa_data& sd = buf->datas[0];
            const uint32_t offset = sd.chunk->offset;
            // Offset and size come from the sender, so they are held against the mapped length
            // before a pointer is formed.
            if (offset <= sd.maxsize) {
                RawFrame f;
                f.width = s->width;
                f.height = s->height;
                f.stride = sd.chunk->stride;
                f.fourcc = s->fourcc;
                f.data = static_cast<const uint8_t*>(sd.data) + offset;
                // The smaller of what the sender declares and what is left after the offset: with
                // maxsize 8294400, offset 4096 and size 8294400, it is 8290304.
                f.byteCount = std::min<int64_t>(sd.chunk->size, int64_t(sd.maxsize) - offset);
                if (auto img = copyFrame(f)) s->sink.frame(std::move(*img));
            }
        }
        pw_stream_queue_buffer(s->stream, b);
    }
};

namespace {

// Connected without the realtime flag, a stream gets these calls on the loop thread, process
// included. So onProcess reads the size onParam wrote without a lock of its own, and the sink's
// functions run on that thread.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &PwStream::onState;
    e.param_changed = &PwStream::onParam;
    e.process = &PwStream::onProcess;
    return e;
}();

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* d = static_cast<PipeWireVideo::Impl*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        const QString direction = prop(props, PW_KEY_PORT_DIRECTION);
        bool ok = false;
        // A port names its node by id, as text; without a readable one it cannot be matched to a
        // stream.
        const uint32_t node = prop(props, PW_KEY_NODE_ID).toUInt(&ok);
        if (!ok) return;
        if (direction == QLatin1String("out")) d->withOutputs.insert(node);
        else if (direction == QLatin1String("in")) d->withInputs.insert(node);
        else return;
        // The port may be the source's or the stream's own; whichever is announced last completes
        // the pair and lets the link be made.
        for (PwStream* s : d->streams)
            if (s->targetNode == node || (s->stream && pw_stream_get_node_id(s->stream) == node)) s->linkIfNeeded();
        return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
    if (prop(props, PW_KEY_MEDIA_CLASS) != QLatin1String("Video/Source")) return;
    NodeInfo n{prop(props, PW_KEY_NODE_NAME), prop(props, PW_KEY_APP_NAME), prop(props, PW_KEY_NODE_DESCRIPTION)};
    if (n.nodeName.isEmpty()) return;
    // Kept by id, so two nodes with the same name are both held and one can go without taking the
    // other away.
    d->nodes[id] = n;
    const QByteArray name = n.nodeName.toUtf8();
    // A source that went away and came back has a new id; streams still open on its name are bound
    // to that id here.
    for (PwStream* s : d->streams)
        if (s->target == name) {
            s->targetNode = id;
            s->linkIfNeeded();
        }
    d->publish();
}

void onGlobalRemove(void* data, uint32_t id) {
    auto* d = static_cast<PipeWireVideo::Impl*>(data);
    // Forgotten for nodes of any class, since the server can give the id to a new node whose ports
    // are not there yet.
    d->withOutputs.erase(id);
    d->withInputs.erase(id);
    // The id may be that of any object; beyond this line it was a listed source.
    if (!d->nodes.erase(id)) return;
    for (PwStream* s : d->streams)
        if (s->targetNode == id) {
            s->targetNode = SPA_ID_INVALID;
            s->dropLink();
            // `ended` must not destroy the stream from inside this call: the loop is still walking
            // d->streams, from which ~PwStream erases.
            if (s->sink.ended) s->sink.ended();
        }
    d->publish();
}

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = &onGlobal;
    e.global_remove = &onGlobalRemove;
    return e;
}();

// A broken pipe on the core object means the server connection is lost. An empty list is
// published, and as only the constructor sets `connected` to true, available() stays false from
// here on.
void onCoreError(void* data, uint32_t id, int, int res, const char*) {
    auto* d = static_cast<PipeWireVideo::Impl*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        d->connected = false;
        d->nodes.clear();
        d->publish();
    }
}

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = &onCoreError;
    return e;
}();

}  // namespace

void PipeWireVideo::Impl::publish() {
    std::vector<LiveSourceInfo> list;
    for (const auto& [id, n] : nodes) list.push_back(pipeWireSource(n.nodeName, n.program, n.title));
    // Sorting brings equal ids together, which std::unique needs, and gives setSources a steady
    // order to compare.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    list.erase(std::unique(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.id == b.id; }),
               list.end());
    QPointer<PipeWireVideo> o = owner;
    if (o) QMetaObject::invokeMethod(o, [o, list] { if (o) o->setSources(list); }, Qt::QueuedConnection);
}

PipeWireVideo::PipeWireVideo(QObject* parent) : QObject(parent), d_(std::make_shared<Impl>()) {
    initOnce();
    d_->owner = this;
    d_->loop = pw_thread_loop_new("vostrane.pipewire", nullptr);
    if (!d_->loop) return;
    d_->context = pw_context_new(pw_thread_loop_get_loop(d_->loop), nullptr, 0);
    if (!d_->context || pw_thread_loop_start(d_->loop) != 0) return;
    // The loop thread is already running. Held until both listeners are attached, the lock keeps
    // the first announcements from being handled before anyone listens.
    pw_thread_loop_lock(d_->loop);
    d_->core = pw_context_connect(d_->context, nullptr, 0);
    if (d_->core) {
        d_->connected = true;
        pw_core_add_listener(d_->core, &d_->coreHook, &kCoreEvents, d_.get());
        d_->registry = pw_core_get_registry(d_->core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(d_->registry, &d_->registryHook, &kRegistryEvents, d_.get());
    }
    pw_thread_loop_unlock(d_->loop);
}

PipeWireVideo::~PipeWireVideo() {
    if (!d_->loop) return;
    // Ends the loop thread, so it must be called without the lock, and what follows needs none.
    // The rest goes in reverse order of making; after an early return in the constructor the
    // missing parts are null and skipped.
    pw_thread_loop_stop(d_->loop);
    if (d_->registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(d_->registry));
    if (d_->core) pw_core_disconnect(d_->core);
    if (d_->context) pw_context_destroy(d_->context);
    pw_thread_loop_destroy(d_->loop);
}

bool PipeWireVideo::available() const { return d_->connected; }

QString PipeWireVideo::unavailableText() const {
    return available() ? QString()
                       : QStringLiteral("PipeWire non è in esecuzione: i video degli altri programmi non sono disponibili.");
}

void PipeWireVideo::setSources(std::vector<LiveSourceInfo> list) {
    // A change that leaves the list equal, such as a second node with a name already listed, does
    // not call back.
    if (list == sources_) return;
    sources_ = std::move(list);
    if (onDevicesChanged) onDevicesChanged();
}

std::unique_ptr<CaptureStream> PipeWireVideo::open(const QString& sourceID, CaptureSink sink) {
    if (!available() || sourceKind(sourceID) != LiveSourceKind::pipewire) return nullptr;
    auto s = std::make_unique<PwStream>();
    s->d = d_;
    s->sink = std::move(sink);
    s->target = sourceTail(sourceID, LiveSourceKind::pipewire).toUtf8();
    // Held until the stream is connected and in d_->streams, so no event can reach it half made
    // and no node can go between the search and the connect.
    pw_thread_loop_lock(d_->loop);
    // Does not stop at the first match: of several nodes with this name, the highest id is taken.
    for (const auto& [id, n] : d_->nodes)
        if (n.nodeName.toUtf8() == s->target) s->targetNode = id;
    // Only a listed source is opened: a stream made before its source came
    // stayed without buffers; the refresh that lists it opens it.
    if (s->targetNode == SPA_ID_INVALID) {
        pw_thread_loop_unlock(d_->loop);
        return nullptr;
    }
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_TARGET_OBJECT,
                                             s->target.constData(), nullptr);
    // The stream takes over props, so they are not freed here.
    s->stream = pw_stream_new(d_->core, "KIVO Zevor", props);
    bool ok = s->stream != nullptr;
    if (ok) {
        pw_stream_add_listener(s->stream, &s->hook, &kStreamEvents, s.get());
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        // What this side accepts, each as a preferred value followed by its limits or
        // alternatives. That is why BGRx stands twice among the 3 format values: once as the
        // default, once as a choice. A lowest rate of 0/1 lets in sources with a variable rate.
        const spa_rectangle def{1920, 1080}, min{1, 1}, max{uint32_t(kMaxFrameSide), uint32_t(kMaxFrameSide)};
        const spa_fraction rate{30, 1}, rmin{0, 1}, rmax{1000, 1};
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
            SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&def, &min, &max),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &rmin, &rmax)));
        // AUTOCONNECT asks a session manager, if there is one, to make the link. MAP_BUFFERS puts
        // the buffers in this process's memory, without which datas[0].data could be null and
        // onProcess would skip the picture.
        ok = pw_stream_connect(s->stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                               pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1) == 0;
        if (ok) d_->streams.insert(s.get());
    }
    pw_thread_loop_unlock(d_->loop);
    // Returning destroys the stream, whose destructor takes the loop lock itself and copes with a
    // stream that was never made or inserted.
    if (!ok) return nullptr;
    return s;
}

}  // namespace zevor::media
