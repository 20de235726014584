/*
 * Turns a source id into a feed for one call slot, registers it and passes on the pictures that
 * arrive for it.
 */
#include "calls/CallFeed.h"

namespace zevor::calls {

std::optional<int> CallFeed::slotOf(const QString& sourceId) {
    if (!sourceId.startsWith(QLatin1String("call:"))) return std::nullopt;
    // Nine digits always fit an int, so toInt() cannot overflow; "call:12" gives 12.
    const QString rest = sourceId.mid(5);
    // Digits only: no sign, no blanks, no other base.
    if (rest.isEmpty() || rest.size() > 9) return std::nullopt;
    for (QChar c : rest)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return rest.toInt();
}

std::shared_ptr<CallFeed> CallFeed::make(const QString& sourceId, CallFeedRegistry* registry) {
    std::shared_ptr<CallFeed> feed(new CallFeed(sourceId, slotOf(sourceId)));
    if (feed->slot_ && registry) registry->registerFeed(feed, *feed->slot_);
    return feed;
}

void CallFeed::present(QImage picture) {
    // A null picture changes nothing, so hasLatest_ keeps its value.
    if (picture.isNull()) return;
    hasLatest_ = true;
    show(std::move(picture));
}

void CallFeed::stop() { hasLatest_ = false; }

}  // namespace zevor::calls
