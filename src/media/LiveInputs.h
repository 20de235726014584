#pragma once
// The one registry of live pictures and sounds: lists the sources on offer,
// keeps one running feed per source id that every layer showing it shares,
// and says in Italian why a source shows nothing. Main thread only.

#include "control/Services.h"
#include "media/FrameFeed.h"
#include "media/LiveSources.h"
#include "stage/elements/ElementContent.h"
#include "platform/Time.h"

#include <QObject>
#include <QSet>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zevor::media {

class CaptureBackend;
class CallSources;
class NdiSources;

class LiveInputs final : public QObject, public LiveLayerHub, public LiveInputsService {
    Q_OBJECT
public:
    struct Sources {
        CaptureBackend* capture = nullptr;   // cameras and capture cards
        CaptureBackend* pipewire = nullptr;  // video streams of other programs
        NdiSources* ndi = nullptr;
        CallSources* calls = nullptr;
    };
    // The seconds a feed without layers keeps running.
    static constexpr double kIdleStop = 2.0;

    LiveInputs(Scheduler& scheduler, Sources sources, QObject* parent = nullptr);
    ~LiveInputs() override;

    // Rebuilds the lists and lets every feed reconnect.
    void refresh();

    const std::vector<LiveSourceInfo>& sources() const { return sources_; }
    const std::vector<LiveAudioSourceInfo>& audioSources() const { return audioSources_; }
    const QSet<QString>& receiving() const { return receiving_; }

    std::optional<QString> problem(const std::optional<QString>& sourceID) const;
    QString name(const std::optional<QString>& sourceID) const override;
    std::vector<SourceName> videoSourceNames() const override;
    std::vector<SourceName> audioSourceNames() const override;
    bool isAvailable(const std::optional<QString>& sourceID) const;
    std::optional<QSize> frameSize(const QString& sourceID) const;
    std::optional<QSize> sourceSize(const QString& sourceID) const override { return frameSize(sourceID); }

    void attach(const render::LayerPtr& layer, const QString& sourceID) override;
    void detach(const render::LayerPtr& layer, const QString& sourceID) override;

    // The running feed of an id (for the diagnostics and the tests).
    std::shared_ptr<FrameFeed> feed(const QString& sourceID) const;

signals:
    void sourcesChanged();
    void receivingChanged();

private:
    std::shared_ptr<FrameFeed> makeFeed(const QString& sourceID);
    bool listed(const QString& sourceID) const;

    Scheduler& scheduler_;
    Sources src_;
    std::vector<LiveSourceInfo> sources_;
    std::vector<LiveAudioSourceInfo> audioSources_;
    QSet<QString> receiving_;
    std::map<QString, std::shared_ptr<FrameFeed>> feeds_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::media
