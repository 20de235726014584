#pragma once
// The guest calls as the rest of the application sees them: the four settings,
// the master token, the listener, the four slots, the pictures handed to the
// slots' feeds, the tally, the links and the return picture and audio. Main
// thread only; the hub calls back from its own threads and the server moves
// that work here.

#include "calls/CallFeed.h"
#include "calls/CallHub.h"
#include "media/calls/CallSources.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zevor {
class Scheduler;
class SettingsStore;
class WallClock;
class WorkRunner;
}  // namespace zevor

namespace zevor::devicelink {
class SecretStore;
}

namespace zevor::media {
class LiveInputs;
class VideoShare;
}  // namespace zevor::media

namespace zevor::calls {

struct CallIdentity;

namespace callSettings {
inline constexpr char enabled[] = "callsEnabled";
inline constexpr char port[] = "callsPort";
inline constexpr char returnVideo[] = "callsReturnVideo";
inline constexpr char returnAudio[] = "callsReturnAudio";
inline constexpr char oldToken[] = "callsToken";  // moved to the key store once, then removed
}  // namespace callSettings

inline constexpr int kDefaultCallPort = 8443;
inline constexpr int kMinTokenLength = 20;
inline constexpr double kCallTick = 0.5;
// The key store's service and item of the master token.
inline constexpr char kTokenService[] = "calls";
inline constexpr char kTokenItem[] = "master";

// Opens and closes the TLS listener. `done` comes back on the main thread:
// none when the listener is ready, else the system's reason.
class CallListening {
public:
    virtual ~CallListening() = default;
    virtual void open(quint16 port, const CallIdentity& identity,
                      std::function<void(std::optional<QString> failure)> done) = 0;
    virtual void close() = 0;
};

class CallServer final : public QObject, public media::CallSources, public CallFeedRegistry {
    Q_OBJECT
public:
    struct Slot {
        int number = 0;
        QString guestName;
        bool connected = false;
        bool onAir = false;
        bool operator==(const Slot&) const = default;
    };

    struct Services {
        SettingsStore* settings = nullptr;  // required
        Scheduler* scheduler = nullptr;     // required: the tick
        WallClock* wall = nullptr;          // required: when the addresses are read again
        CallHub* hub = nullptr;             // required
        CallListening* listening = nullptr; // required
        // Blocking (the certificate tool): run on `identityRunner`.
        std::function<std::optional<CallIdentity>()> identity;
        WorkRunner* identityRunner = nullptr;  // required
        // This computer's IPv4 addresses for the links, best first.
        std::function<QStringList()> addresses;
        // Work handed from the hub's threads to the main thread, in order.
        std::function<void(std::function<void()>)> toMain;
    };
    // A running return-audio capture: it stops when released. None when the
    // device cannot be opened.
    using ReturnAudioFactory = std::function<std::shared_ptr<void>(const QString& deviceUID)>;

    explicit CallServer(Services services, QObject* parent = nullptr);
    ~CallServer() override;

    // Bound once their owners exist, before start().
    void setSecrets(devicelink::SecretStore* store, WorkRunner* runner);
    void setLiveInputs(media::LiveInputs* inputs) { inputs_ = inputs; }
    void setOnAir(std::function<std::set<QString>()> onAir) { onAir_ = std::move(onAir); }
    void setShare(media::VideoShare* share) { share_ = share; }
    void setReturnAudioFactory(ReturnAudioFactory factory) { makeReturnAudio_ = std::move(factory); }

    // Once at launch: the hub's callbacks, the token (read off the main thread), then update().
    void start();
    bool started() const { return started_; }
    // True once the master token is in.
    bool tokenReady() const { return tokenReady_; }
    // The token is kept in the key store (false: for this run only).
    bool tokenKept() const { return tokenKept_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    int port() const { return port_; }
    void setPort(int port);
    bool returnVideo() const { return returnVideo_; }
    void setReturnVideo(bool on);
    const std::optional<QString>& returnAudioUID() const { return returnAudioUID_; }
    void setReturnAudioUID(const std::optional<QString>& uid);

    const std::vector<Slot>& callSlots() const { return slots_; }
    bool listening() const { return listening_; }
    const std::optional<QString>& problem() const { return problem_; }
    const QStringList& addresses() const { return addresses_; }
    const std::optional<QString>& selectedAddress() const { return selectedAddress_; }
    void setSelectedAddress(const std::optional<QString>& address);

    // Opens or closes everything according to enabled().
    void update();
    void refreshAddresses();
    QString link(int slot) const;
    void newToken();
    // Drops the guest of one slot.
    void close(int slot);
    std::optional<Slot> slot(const QString& sourceID) const;
    // The latest picture of a slot since its guest joined; null when none.
    QImage latest(int slot) const;
    // A return-audio capture runs now, on this device.
    std::optional<QString> returnAudioRunning() const;
    bool ticking() const { return timer_ != 0; }
    // The hub is about to go (its owner ends it first): nothing more is asked of it.
    void releaseHub() { s_.hub = nullptr; }

    // media::CallSources
    std::vector<media::LiveSourceInfo> sourceInfos() const override;
    std::vector<media::LiveAudioSourceInfo> audioSourceInfos() const override;
    std::optional<QString> problem(const QString& sourceID) const override;
    std::shared_ptr<media::FrameFeed> makeFeed(const QString& sourceID) override;

    // CallFeedRegistry
    void registerFeed(const std::shared_ptr<CallFeed>& feed, int slot) override;

    // Main thread: a decoded picture of a slot (the hub's frames arrive here).
    void deliver(int slot, QImage picture);
    // Main thread: a join or leave (the hub's events arrive here).
    void handle(const CallHub::Event& event);
    // One tick (the timer's; tests and the probe run it directly too).
    void tick();

    // Settings as read at the next launch.
    static int portSetting(const SettingsStore& settings);

signals:
    // Any value a view reads changed.
    void changed();

private:
    void restart();
    void startListener();
    void stopListener();
    void updateReturn();
    void refreshSources();
    void tokenLoaded(const QString& token, bool kept);
    void storeToken(const QString& token);
    Slot* slotNumbered(int number);
    // What views read, to tell them only of a change.
    struct Seen {
        bool enabled, listening;
        std::optional<QString> problem, selectedAddress;
        QStringList addresses;
        std::vector<Slot> slotStates;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() const { return {enabled_, listening_, problem_, selectedAddress_, addresses_, slots_}; }
    void changedNow() { emit changed(); }

    Services s_;
    media::LiveInputs* inputs_ = nullptr;
    media::VideoShare* share_ = nullptr;
    std::function<std::set<QString>()> onAir_;
    ReturnAudioFactory makeReturnAudio_;
    devicelink::SecretStore* secrets_ = nullptr;
    WorkRunner* secretsRunner_ = nullptr;

    bool enabled_ = false;
    int port_ = kDefaultCallPort;
    bool returnVideo_ = true;
    std::optional<QString> returnAudioUID_;
    QString token_;
    std::vector<Slot> slots_;
    bool listening_ = false;
    std::optional<QString> problem_;
    QStringList addresses_;
    std::optional<QString> selectedAddress_;

    bool listenerOpen_ = false;  // a listener exists (opening, ready) until it fails or is closed
    uint64_t listenerGeneration_ = 0;
    std::map<int, std::vector<std::weak_ptr<CallFeed>>> feeds_;
    std::map<int, QImage> latest_;
    std::shared_ptr<void> returnAudio_;
    QString returnAudioDevice_;
    uint64_t timer_ = 0;

    bool started_ = false;
    bool tokenReady_ = false;
    bool tokenKept_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::calls
