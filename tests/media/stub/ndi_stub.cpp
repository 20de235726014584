// A stand-in for the NDI runtime with the same C entry points. Its behaviour
// is read from the environment at every call, so a test steers it while it runs:
//   STUB_NDI_INIT_FAIL=1        initialisation fails
//   STUB_NDI_SOURCES=a,b        the names the finder reports, in that order
//   STUB_NDI_FRAME="W H S CODE" the frames sent (stride S, 0 for W × 4; CODE a FourCC)
//   STUB_NDI_COLOR=RRGGBB       their colour
//   STUB_NDI_FPS=60             their rate
//   STUB_NDI_CONNECTIONS=N      receivers every sender counts besides the stub's own
//   STUB_NDI_SEND_DELAY_MS=N    how long each send takes
// Senders of this process are found like any source; a receiver of one of
// their names gets their frames (a loop through the stub, as through a network)
// and counts as a connection.
// Built without send_send_video_v2 when STUB_NO_SEND is defined.
#include "media/ndi/NdiApi.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

struct Finder {
    std::vector<std::string> names;
    std::vector<NDIlib_source_t> records;
};

// A sender's last frame, shared with the receivers of its name.
struct Sent {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // rows top first, width × 4 apart
    uint64_t serial = 0;
    int receivers = 0;
    int senders = 0;
};
std::mutex sentLock;
std::map<std::string, Sent>& sent() {
    static std::map<std::string, Sent> m;
    return m;
}

struct Receiver {
    std::string source;
    uint64_t seen = 0;
    bool loop = false;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
    uint64_t frames = 0;
};

uint32_t code(const std::string& s) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < s.size(); ++i) v |= uint32_t(uint8_t(s[i])) << (8 * i);
    return v;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool NDIlib_initialize() { return env("STUB_NDI_INIT_FAIL", "0") != "1"; }

__attribute__((visibility("default"))) NDIlib_find_instance_t NDIlib_find_create_v2(const NDIlib_find_create_t*) {
    return new Finder;
}

__attribute__((visibility("default"))) const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t f,
                                                                                               uint32_t* count) {
    auto* finder = static_cast<Finder*>(f);
    finder->names.clear();
    std::stringstream list(env("STUB_NDI_SOURCES", ""));
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) finder->names.push_back(name);
    finder->records.clear();
    {
        std::lock_guard<std::mutex> g(sentLock);
        for (const auto& [name, frame] : sent())
            if (frame.senders > 0) finder->names.push_back(name);
    }
    for (auto& n : finder->names) finder->records.push_back({n.c_str(), nullptr});
    finder->records.push_back({nullptr, nullptr});  // a record without a name is skipped
    *count = uint32_t(finder->records.size());
    return finder->records.data();
}

__attribute__((visibility("default"))) void NDIlib_find_destroy(NDIlib_find_instance_t f) { delete static_cast<Finder*>(f); }

__attribute__((visibility("default"))) NDIlib_recv_instance_t NDIlib_recv_create_v3(const NDIlib_recv_create_v3_t* s) {
    if (!s || !s->source_to_connect_to.p_ndi_name) return nullptr;
    auto* r = new Receiver;
    r->source = s->source_to_connect_to.p_ndi_name;
    std::lock_guard<std::mutex> g(sentLock);
    auto it = sent().find(r->source);
    if (it != sent().end() && it->second.senders > 0) {
        r->loop = true;
        ++it->second.receivers;
    }
    return r;
}

__attribute__((visibility("default"))) int NDIlib_recv_capture_v2(NDIlib_recv_instance_t instance, NDIlib_video_frame_v2_t* v,
                                                                  void*, void*, uint32_t timeoutMs) {
    auto* r = static_cast<Receiver*>(instance);
    if (r->loop) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            {
                std::lock_guard<std::mutex> g(sentLock);
                const Sent& f = sent()[r->source];
                if (f.serial > r->seen && v) {
                    r->seen = f.serial;
                    std::memset(v, 0, sizeof *v);
                    v->xres = f.width;
                    v->yres = f.height;
                    v->FourCC = code("BGRA");
                    v->line_stride_in_bytes = f.width * 4;
                    v->p_data = static_cast<uint8_t*>(std::malloc(std::max<size_t>(f.bytes.size(), 16)));
                    std::memcpy(v->p_data, f.bytes.data(), f.bytes.size());
                    v->timestamp = int64_t(f.serial);
                    return NDIlib_frame_type_video;
                }
            }
            if (std::chrono::steady_clock::now() >= limit) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const int fps = std::max(1, std::atoi(env("STUB_NDI_FPS", "60").c_str()));
    const auto now = std::chrono::steady_clock::now();
    const auto limit = now + std::chrono::milliseconds(timeoutMs);
    if (r->next > limit) {
        std::this_thread::sleep_until(limit);
        return 0;
    }
    std::this_thread::sleep_until(r->next);
    r->next = std::max(r->next, now) + std::chrono::microseconds(1000000 / fps);
    if (!v) return 0;
    std::stringstream header(env("STUB_NDI_FRAME", "64 36 0 BGRA"));
    int w = 0, h = 0, stride = 0;
    std::string fourcc;
    header >> w >> h >> stride >> fourcc;
    // Rows are laid out at least a row of pixels apart, whatever stride the header claims.
    const int rowStride = std::max(stride > 0 ? stride : w * 4, w * 4);
    const unsigned long color = std::strtoul(env("STUB_NDI_COLOR", "204080").c_str(), nullptr, 16);
    std::memset(v, 0, sizeof *v);
    v->xres = w;
    v->yres = h;
    v->FourCC = code(fourcc);
    v->line_stride_in_bytes = stride;
    // Small frames only: the stub never allocates what a lying header names.
    const size_t bytes = (w > 0 && h > 0 && w <= 8192 && h <= 8192) ? size_t(rowStride) * size_t(h) : 16;
    v->p_data = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (w > 0 && h > 0 && w <= 8192 && h <= 8192)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = v->p_data + size_t(y) * rowStride + size_t(x) * 4;
                p[0] = uint8_t(color);
                p[1] = uint8_t(color >> 8);
                p[2] = uint8_t(color >> 16);
                p[3] = 0xff;
            }
    v->timestamp = int64_t(++r->frames);
    return NDIlib_frame_type_video;
}

__attribute__((visibility("default"))) void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t, const NDIlib_video_frame_v2_t* v) {
    if (v) std::free(v->p_data);
}

__attribute__((visibility("default"))) void NDIlib_recv_destroy(NDIlib_recv_instance_t instance) {
    auto* r = static_cast<Receiver*>(instance);
    if (r->loop) {
        std::lock_guard<std::mutex> g(sentLock);
        --sent()[r->source].receivers;
    }
    delete r;
}

struct Sender {
    std::string name;
    uint64_t frames = 0;
};

__attribute__((visibility("default"))) NDIlib_send_instance_t NDIlib_send_create(const NDIlib_send_create_t* s) {
    if (!s || !s->p_ndi_name) return nullptr;
    auto* sender = new Sender;
    sender->name = s->p_ndi_name;
    std::lock_guard<std::mutex> g(sentLock);
    ++sent()[sender->name].senders;
    return sender;
}

#ifndef STUB_NO_SEND
// Copies the frame as a receiver on the network would get it: rows in the
// order the stride walks them, from the address given.
__attribute__((visibility("default"))) void NDIlib_send_send_video_v2(NDIlib_send_instance_t s, const NDIlib_video_frame_v2_t* v) {
    auto* sender = static_cast<Sender*>(s);
    ++sender->frames;
    const int delay = std::atoi(env("STUB_NDI_SEND_DELAY_MS", "0").c_str());
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!v || !v->p_data || v->xres <= 0 || v->yres <= 0 || v->xres > 8192 || v->yres > 8192) return;
    std::vector<uint8_t> bytes(size_t(v->xres) * 4 * size_t(v->yres));
    for (int y = 0; y < v->yres; ++y)
        std::memcpy(bytes.data() + size_t(y) * v->xres * 4, v->p_data + ptrdiff_t(y) * v->line_stride_in_bytes,
                    size_t(v->xres) * 4);
    std::lock_guard<std::mutex> g(sentLock);
    Sent& f = sent()[sender->name];
    f.width = v->xres;
    f.height = v->yres;
    f.bytes = std::move(bytes);
    ++f.serial;
}
#endif

__attribute__((visibility("default"))) int NDIlib_send_get_no_connections(NDIlib_send_instance_t s, uint32_t) {
    std::lock_guard<std::mutex> g(sentLock);
    return sent()[static_cast<Sender*>(s)->name].receivers + std::atoi(env("STUB_NDI_CONNECTIONS", "0").c_str());
}

__attribute__((visibility("default"))) void NDIlib_send_destroy(NDIlib_send_instance_t instance) {
    auto* s = static_cast<Sender*>(instance);
    {
        std::lock_guard<std::mutex> g(sentLock);
        --sent()[s->name].senders;
    }
    delete s;
}

}  // extern "C"
