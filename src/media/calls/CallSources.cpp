/*
 * Answers for switched-off calls: the same Italian message for every id, and a new bare FeedBase
 * per request.
 */
#include "media/calls/CallSources.h"

namespace zevor::media {

std::optional<QString> CallsOff::problem(const QString&) const {
    return QStringLiteral("Chiamate spente (Show \u25B8 Chiamate\u2026)");
}

std::shared_ptr<FrameFeed> CallsOff::makeFeed(const QString&) { return std::make_shared<FeedBase>(); }

}  // namespace zevor::media
