/*
 * Converts timeline events to and from JSON and hashes them; the action texts come from one table
 * in rawValue(), fromJson() and toJson(), so changing a text there changes the stored form too.
 */
#include "model/TimelineEvent.h"

#include "model/HashMix.h"

namespace zevor {

QString rawValue(TimelineAction a) { return QString::fromLatin1(json::enumText(kTimelineActionTexts, a)); }

TimelineEvent TimelineEvent::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    TimelineEvent e;
    e.id = r.required<QUuid>("id");
    e.time = r.required<double>("time");
    e.cueID = r.required<QUuid>("cueID");
    e.action = r.requiredEnum("action", kTimelineActionTexts);
    e.transition = r.maybeEnum("transition", kTransitionKindTexts);
    return e;
}

Json TimelineEvent::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .put("time", time)
        .put("cueID", cueID)
        .putEnum("action", kTimelineActionTexts, action)
        .putEnumIf("transition", kTransitionKindTexts, transition)
        .take();
}

}  // namespace zevor

// Mixes the same five fields that the defaulted == compares. A field added to the struct belongs
// here too, or events differing just in it will share a hash.
size_t std::hash<zevor::TimelineEvent>::operator()(const zevor::TimelineEvent& e) const noexcept {
    using namespace zevor::hashmix;
    size_t s = 0;
    add(s, e.id);
    add(s, e.time);
    add(s, e.cueID);
    add(s, e.action);
    add(s, e.transition);
    return s;
}
