/*
 * Merges what the capture, PipeWire, NDI and call backends offer into two lists and runs one feed
 * for each source id in use. A backend's change notice leads to refresh(), which rebuilds the
 * lists and then nudges the feeds. The first attach() of an id creates its feed, whose first frame
 * marks the id as receiving; the last detach() starts a delay after which an idle feed is stopped
 * and forgotten. Callbacks that outlast a call hold a weak copy of `alive_` and do nothing once
 * the registry is gone.
 */
#include "media/LiveInputs.h"

#include "media/calls/CallSources.h"
#include "media/capture/CaptureBackend.h"
#include "media/capture/CaptureFeed.h"
#include "media/ndi/NdiSources.h"

namespace zevor::media {

// Any backend pointer may be null. Those given, and the scheduler, are not owned and must outlive
// this object, since the destructor still writes to the capture backends. Calls get no change hook
// here, so their changes enter the lists only when refresh() is called again.
LiveInputs::LiveInputs(Scheduler& scheduler, Sources sources, QObject* parent)
    : QObject(parent), scheduler_(scheduler), src_(sources) {
    std::weak_ptr<bool> alive = alive_;
    auto again = [this, alive] {
        if (!alive.expired()) refresh();
    };
    if (src_.capture) src_.capture->onDevicesChanged = again;
    if (src_.pipewire) src_.pipewire->onDevicesChanged = again;
    if (src_.ndi) connect(src_.ndi, &NdiSources::changed, this, &LiveInputs::refresh);
    refresh();
}

LiveInputs::~LiveInputs() {
    if (src_.capture) src_.capture->onDevicesChanged = nullptr;
    if (src_.pipewire) src_.pipewire->onDevicesChanged = nullptr;
    // Feeds are shared pointers that feed() also hands out, so one may outlive the registry;
    // stopping it here releases its source regardless.
    for (auto& [id, feed] : feeds_) feed->stop();
}

void LiveInputs::refresh() {
    std::vector<LiveSourceInfo> video;
    std::vector<LiveAudioSourceInfo> audio;
    if (src_.capture) {
        for (auto& s : src_.capture->videoDevices()) video.push_back(s);
        for (auto& a : src_.capture->audioDevices()) audio.push_back(a);
    }
    if (src_.pipewire)
        for (auto& s : src_.pipewire->videoDevices()) video.push_back(s);
    if (src_.ndi)
        for (auto& s : src_.ndi->list()) video.push_back(s);
    if (src_.calls) {
        for (auto& s : src_.calls->sourceInfos()) video.push_back(s);
        for (auto& a : src_.calls->audioSourceInfos()) audio.push_back(a);
    }
    // The comparison must come before the moves. It is sensitive to order, so the same sources
    // listed in another order also count as a change.
    const bool changed = video != sources_ || audio != audioSources_;
    sources_ = std::move(video);
    audioSources_ = std::move(audio);
    // Emitted after both lists are stored, so a slot that reads them sees the new state.
    if (changed) emit sourcesChanged();
    // A copy: a feed's restart may deliver and touch the registry.
    auto feeds = feeds_;
    for (auto& [id, feed] : feeds) feed->restartIfNeeded();
}

bool LiveInputs::listed(const QString& id) const {
    return std::any_of(sources_.begin(), sources_.end(), [&](const auto& s) { return s.id == id; });
}

// An empty result means nothing is wrong. The checks run from the general to the particular:
// backend missing, source not listed, no frame yet. An id that is no longer listed is therefore
// reported as such even while it is still in `receiving_`.
std::optional<QString> LiveInputs::problem(const std::optional<QString>& sourceID) const {
    if (!sourceID) return QStringLiteral("Nessuna sorgente scelta");
    const QString& id = *sourceID;
    const QString noSignal = QStringLiteral("Nessun segnale");
    switch (sourceKind(id)) {
    case LiveSourceKind::call:
        if (src_.calls) return src_.calls->problem(id);
        return QStringLiteral("Chiamate spente (Show \u25B8 Chiamate\u2026)");
    case LiveSourceKind::ndi:
        if (!src_.ndi || !src_.ndi->isReady()) return ndiInstallText();
        // NDI shares the listing and signal checks below; the kind test there keeps an NDI id from
        // getting PipeWire's reason.
        [[fallthrough]];
    case LiveSourceKind::pipewire:
        if (sourceKind(id) == LiveSourceKind::pipewire && src_.pipewire)
            if (QString why = src_.pipewire->unavailableText(); !why.isEmpty()) return why;
        if (!listed(id)) return QStringLiteral("Sorgente non trovata (l'app o il computer che la manda è spento?)");
        if (receiving_.contains(id)) return std::nullopt;
        return noSignal;
    case LiveSourceKind::capture:
        if (!listed(id)) return QStringLiteral("Sorgente non collegata");
        if (receiving_.contains(id)) return std::nullopt;
        return noSignal;
    }
    return noSignal;
}

QString LiveInputs::name(const std::optional<QString>& sourceID) const {
    if (!sourceID) return QStringLiteral("nessuna");
    for (const auto& s : sources_)
        if (s.id == *sourceID) return s.name;
    return QStringLiteral("Non collegata");
}

bool LiveInputs::isAvailable(const std::optional<QString>& sourceID) const {
    return sourceID && listed(*sourceID);
}

// Known only while the id has a feed; being listed is not enough.
std::optional<QSize> LiveInputs::frameSize(const QString& sourceID) const {
    auto it = feeds_.find(sourceID);
    if (it == feeds_.end()) return std::nullopt;
    return it->second->frameSize();
}

std::shared_ptr<FrameFeed> LiveInputs::feed(const QString& sourceID) const {
    auto it = feeds_.find(sourceID);
    return it == feeds_.end() ? nullptr : it->second;
}

// When the backend for the kind is absent, the switch is left and a plain FeedBase is returned,
// whose restart and source release do nothing. Layers can then be attached and detached as usual.
std::shared_ptr<FrameFeed> LiveInputs::makeFeed(const QString& id) {
    switch (sourceKind(id)) {
    case LiveSourceKind::pipewire:
        if (src_.pipewire) return CaptureFeed::make(*src_.pipewire, id);
        break;
    case LiveSourceKind::ndi:
        if (src_.ndi) return src_.ndi->makeFeed(id);
        break;
    case LiveSourceKind::call:
        if (src_.calls) return src_.calls->makeFeed(id);
        break;
    case LiveSourceKind::capture:
        if (src_.capture) return CaptureFeed::make(*src_.capture, id);
        break;
    }
    // Nothing can fill it; the layer shows nothing and problem() says why.
    return std::make_shared<FeedBase>();
}

void LiveInputs::attach(const render::LayerPtr& layer, const QString& sourceID) {
    if (!layer) return;
    auto it = feeds_.find(sourceID);
    if (it == feeds_.end()) {
        auto feed = makeFeed(sourceID);
        std::weak_ptr<bool> alive = alive_;
        // Set once per feed, before the layer is attached, because attaching may restart the
        // source and bring the first frame. The feed can outlive the registry, hence the `alive`
        // check.
        feed->setOnFirstFrame([this, alive, sourceID] {
            if (alive.expired() || receiving_.contains(sourceID)) return;
            receiving_.insert(sourceID);
            emit receivingChanged();
        });
        it = feeds_.emplace(sourceID, std::move(feed)).first;
    }
    it->second->attach(layer);
}

void LiveInputs::detach(const render::LayerPtr& layer, const QString& sourceID) {
    auto it = feeds_.find(sourceID);
    if (it == feeds_.end()) return;
    it->second->detach(layer);
    if (!it->second->isIdle()) return;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<FrameFeed> which = it->second;
    // The delay lets a layer be swapped without reconnecting: detached at second 10 and replaced
    // at 11, the check at 12 finds a layer and leaves the feed running. `which` is weak, so the
    // waiting check does not keep the feed alive.
    scheduler_.after(kIdleStop, [this, alive, sourceID, which] {
        if (alive.expired()) return;
        auto found = feeds_.find(sourceID);
        // A feed made anew in the meantime has its own check.
        if (found == feeds_.end() || found->second != which.lock() || !found->second->isIdle()) return;
        // The local copy keeps the feed alive past the erase. With the entry gone before stop(),
        // an attach() from then on makes a new feed instead of finding the one being stopped.
        auto feed = found->second;
        feeds_.erase(found);
        feed->stop();
        // remove() is true only if the id was present, so a feed that never got a frame ends
        // without a signal.
        if (receiving_.remove(sourceID)) emit receivingChanged();
    });
}

// Keeps the order of the last refresh() and passes on only id and name.
std::vector<LiveInputsService::Entry> LiveInputs::videoEntries() const {
    std::vector<Entry> out;
    for (const auto& s : sources_) out.push_back({s.id, s.name});
    return out;
}

std::vector<LiveInputsService::Entry> LiveInputs::audioEntries() const {
    std::vector<Entry> out;
    for (const auto& s : audioSources_) out.push_back({s.id, s.name});
    return out;
}

}  // namespace zevor::media
