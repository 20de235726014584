/*
 * Hands out capture streams for a list of pretend devices and pushes frames into their sinks
 * synchronously, on the caller's thread. The caller owns each stream, while the camera keeps a raw
 * pointer per device id, null once closed. Streams write to the camera when destroyed, so it must
 * outlive them.
 */
#include "FakeCamera.h"

#include <QColor>

#include <algorithm>

namespace zevor::media::test {

struct FakeCamera::Stream final : CaptureStream {
    FakeCamera* owner;
    QString id;
    CaptureSink sink;
    Stream(FakeCamera* o, QString i, CaptureSink s) : owner(o), id(std::move(i)), sink(std::move(s)) {}
    ~Stream() override {
        ++owner->closed;
        // A second open of the same id replaces the entry, so an older stream closing later must
        // not clear the newer one.
        if (owner->open_[id] == this) owner->open_[id] = nullptr;
    }
};

std::unique_ptr<CaptureStream> FakeCamera::open(const QString& deviceID, CaptureSink sink) {
    const bool present = std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.id == deviceID; });
    if (!present) return nullptr;
    ++opened;
    auto s = std::make_unique<Stream>(this, deviceID, std::move(sink));
    open_[deviceID] = s.get();
    return s;
}

void FakeCamera::plug(const QString& id, const QString& name) {
    devices.push_back({id, name, QStringLiteral("fake")});
    if (onDevicesChanged) onDevicesChanged();
}

void FakeCamera::unplug(const QString& id) {
    // Removed before the sink hears of it, so an attempt to reopen from `ended` gets null.
    std::erase_if(devices, [&](const auto& d) { return d.id == id; });
    if (auto it = open_.find(id); it != open_.end() && it->second) it->second->sink.ended();
    if (onDevicesChanged) onDevicesChanged();
}

bool FakeCamera::send(const QString& id, QSize size, QColor color) {
    auto it = open_.find(id);
    if (it == open_.end() || !it->second) return false;
    const CaptureSink& sink = it->second->sink;
    if (sink.wanted && !sink.wanted()) {
        ++dropped;
        return true;
    }
    ++converted;
    QImage img;
    if (!size.isEmpty()) {
        img = QImage(size, QImage::Format_ARGB32);
        img.fill(color);
    }
    sink.frame(img);
    return true;
}

}  // namespace zevor::media::test
