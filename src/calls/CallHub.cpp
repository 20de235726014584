/*
 * Decides who owns each slot and who may connect. A connection is first counted, then joins its
 * slot with its greeting and departs when it finishes; link keys and failed attempts are checked
 * on the way in. Methods that call connections or the event handler copy the pointers under the
 * lock and make the calls after releasing it, since those calls may come back into the hub.
 */
#include "calls/CallHub.h"

#include "calls/CallConnection.h"
#include "calls/CallKeys.h"
#include "calls/CallSlotMedia.h"
#include "calls/Texts.h"
#include "platform/Time.h"

#include <vector>

namespace zevor::calls {

CallHub::CallHub(MediaClock& clock, MediaFactory makeMedia) : clock_(clock), makeMedia_(std::move(makeMedia)) {}

CallHub::~CallHub() = default;

bool CallHub::join(const std::shared_ptr<CallConnection>& connection, int slot, const QString& name) {
    std::shared_ptr<CallConnection> previous;
    {
        std::unique_lock g(lock_);
        auto it = connections_.find(slot);
        // A live owner keeps the slot while it is still sending: with data 2 seconds ago the
        // newcomer is refused, with the last data 7 seconds ago it takes over.
        if (it != connections_.end() && it->second && it->second != connection && !it->second->closed() &&
            clock_.now() - it->second->lastActivity() < kTakeoverSilence) {
            g.unlock();
            connection->close(QString::fromUtf8(texts::kSlotTaken));
            return false;
        }
        if (it != connections_.end()) previous = it->second;
        connections_[slot] = connection;
    }
    // The new owner is already stored, so when the old connection finishes, depart() finds another
    // pointer and reports no `left` for the slot.
    if (previous && previous != connection) previous->close(QString::fromUtf8(texts::kRejoined));
    // The slot's media outlives its connections, so it is reset for the new owner.
    if (auto m = media(slot)) m->reset();
    if (onEvent) onEvent({slot, Event::Kind::joined, name});
    return true;
}

void CallHub::depart(const CallConnection* connection, int slot) {
    {
        std::lock_guard g(lock_);
        auto it = connections_.find(slot);
        if (it == connections_.end() || it->second.get() != connection) return;
        connections_.erase(it);
    }
    if (onEvent) onEvent({slot, Event::Kind::left, {}});
}

void CallHub::broadcast(const QByteArray& message, bool droppable) {
    std::vector<std::shared_ptr<CallConnection>> all;
    {
        std::lock_guard g(lock_);
        all.reserve(connections_.size());
        for (const auto& [slot, c] : connections_) all.push_back(c);
    }
    for (const auto& c : all) c->sendBinary(message, droppable);
}

void CallHub::sendText(const QByteArray& text, int slot) {
    if (auto c = connection(slot)) c->sendText(text);
}

void CallHub::close(int slot) {
    if (auto c = connection(slot)) c->close(QString::fromUtf8(texts::kClosedOne));
}

void CallHub::closeAll() {
    std::vector<std::shared_ptr<CallConnection>> all;
    {
        std::lock_guard g(lock_);
        for (const auto& [slot, c] : connections_) all.push_back(c);
    }
    for (const auto& c : all) c->close(QString::fromUtf8(texts::kClosedAll));
}

std::shared_ptr<CallConnection> CallHub::connection(int slot) const {
    std::lock_guard g(lock_);
    auto it = connections_.find(slot);
    return it == connections_.end() ? nullptr : it->second;
}

void CallHub::setToken(const QString& master) {
    std::lock_guard g(lock_);
    token_ = master;
}

QString CallHub::token() const {
    std::lock_guard g(lock_);
    return token_;
}

QString CallHub::slotToken(int slot) const { return slotKey(slot, token()); }

bool CallHub::checkToken(const std::optional<QString>& key, int slot) const {
    return slotKeyMatches(key, slot, token());
}

// The factory runs under the lock, which is not recursive, so it must not call hub methods that
// take it. A null result is not final: the next call tries again.
std::shared_ptr<CallSlotMedia> CallHub::media(int slot) {
    std::lock_guard g(lock_);
    auto& m = media_[slot];
    if (!m && makeMedia_) m = makeMedia_(slot);
    return m;
}

void CallHub::recordFailure(const QString& host) {
    const double now = clock_.now();
    auto [it, added] = failures_.try_emplace(host, Failure{0, now});
    // The window starts at the first failure, not the latest. With failures from second 0 to 50,
    // the tenth blocks the host until second 600 has passed; then the count starts afresh.
    if (now - it->second.since > kFailureWindow) it->second = {0, now};
    ++it->second.count;
    // A flood of addresses must not grow the table without bound.
    if (failures_.size() > kFailureHostLimit) failures_.clear();
}

bool CallHub::isBlocked(const QString& host) {
    auto it = failures_.find(host);
    if (it == failures_.end()) return false;
    if (clock_.now() - it->second.since > kFailureWindow) {
        failures_.erase(it);
        return false;
    }
    return it->second.count >= kFailuresToBlock;
}

bool CallHub::admitConnection() {
    if (openConnections_ >= kConnectionLimit) return false;
    ++openConnections_;
    return true;
}

void CallHub::releaseConnection() {
    // The check keeps an unmatched release from making the count negative, which would raise the
    // effective limit.
    if (openConnections_ > 0) --openConnections_;
}

}  // namespace zevor::calls
