#pragma once
// The meeting point of the guest calls: which connection owns each of the four
// slots, each slot's media, the messages to the guests, the master token and
// the guard of the links (slot keys, failed attempts per host, the connection
// limit).
//
// `connections_`, `media_` and the token are shared with other threads and sit
// behind one lock, held only for look-ups and stores. The failure table and the
// open-connection count belong to the hub queue alone.

#include "media/share/VideoShare.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zevor {
class MediaClock;
}

namespace zevor::calls {

class CallConnection;
class CallSlotMedia;

inline constexpr int kSlotCount = 4;
inline constexpr int kConnectionLimit = 24;
inline constexpr double kTakeoverSilence = 6.0;  // seconds without data before a reload takes the slot
inline constexpr double kFailureWindow = 600.0;
inline constexpr int kFailuresToBlock = 10;
inline constexpr size_t kFailureHostLimit = 1000;

// The return picture reaches the guests through the hub.
class CallHub final : public media::ReturnPictureSink {
public:
    struct Event {
        enum class Kind { joined, left };
        int slot = 0;
        Kind kind = Kind::joined;
        QString name;  // joined only
        bool operator==(const Event&) const = default;
    };
    using MediaFactory = std::function<std::shared_ptr<CallSlotMedia>(int slot)>;

    // `clock` times the failure window and the takeover; `makeMedia` makes a
    // slot's media the first time it is asked for.
    CallHub(MediaClock& clock, MediaFactory makeMedia);
    ~CallHub() override;

    // Called on the hub queue; set before the listener opens.
    std::function<void(const Event&)> onEvent;

    // Hub queue: the greeting of an upgraded connection.
    bool join(const std::shared_ptr<CallConnection>& connection, int slot, const QString& name);
    // Hub queue: an admitted connection finished; reports `left` if it still owned the slot.
    void depart(const CallConnection* connection, int slot);

    // Any thread; each queues its work on the connections.
    void broadcast(const QByteArray& message, bool droppable) override;
    void sendText(const QByteArray& text, int slot);
    void close(int slot);
    void closeAll();

    // Any thread.
    void setToken(const QString& master);
    QString token() const;
    QString slotToken(int slot) const;
    bool checkToken(const std::optional<QString>& key, int slot) const;
    std::shared_ptr<CallSlotMedia> media(int slot);
    std::shared_ptr<CallConnection> connection(int slot) const;

    // Hub queue.
    void recordFailure(const QString& host);
    bool isBlocked(const QString& host);
    size_t failureHosts() const { return failures_.size(); }
    // Counts a new connection; false at the limit.
    bool admitConnection();
    void releaseConnection();
    int openConnections() const { return openConnections_; }

private:
    struct Failure {
        int count = 0;
        double since = 0;
    };

    MediaClock& clock_;
    MediaFactory makeMedia_;
    mutable std::mutex lock_;
    std::map<int, std::shared_ptr<CallConnection>> connections_;
    std::map<int, std::shared_ptr<CallSlotMedia>> media_;
    QString token_;
    std::map<QString, Failure> failures_;
    int openConnections_ = 0;
};

}  // namespace zevor::calls
