/*
 * Checks how timeline events are stored as JSON and how Cue::timelineLength derives a length from
 * them. The two helpers build events and video cues; the length cases then place events in a
 * throwaway timeline cue and resolve their cue ids against one fixed list of cues. A positive out
 * point decides the length, otherwise the latest event end does.
 */
#include "model/Cue.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

TimelineEvent event(double time, const QUuid& cue, TimelineAction action = TimelineAction::go) {
    TimelineEvent e;
    e.time = time;
    e.cueID = cue;
    e.action = action;
    return e;
}

Cue video(double seconds, EndAction end = EndAction::holdLastFrame) {
    Cue c;
    c.mediaDuration = seconds;
    c.endAction = end;
    return c;
}

}  // namespace

TEST(TimelineEventJson, RoundTripAndStrictReading) {
    TimelineEvent e = event(-2.5, QUuid::createUuid(), TimelineAction::fadeOut);
    Json j = e.toJson();
    EXPECT_FALSE(j.contains("transition"));
    EXPECT_EQ(j["time"], -2.5);  // not clamped
    EXPECT_EQ(json::decode<TimelineEvent>(j, "t"), e);
    e.transition = TransitionKind::fadeThroughBlack;
    j = e.toJson();
    EXPECT_EQ(j["transition"], "fadeThroughBlack");
    EXPECT_EQ(json::decode<TimelineEvent>(j, "t"), e);

    // These four keys have no default on reading, while a missing transition simply means none was
    // set.
    for (const char* key : {"id", "time", "cueID", "action"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(json::decode<TimelineEvent>(missing, "t"), DecodeError) << key;
    }
    for (const auto& [key, value] : {std::pair{"action", Json("pause")}, std::pair{"transition", Json("wipe")},
                                     std::pair{"time", Json("1")}}) {
        Json bad = j;
        bad[key] = value;
        EXPECT_THROW(json::decode<TimelineEvent>(bad, "t"), DecodeError) << key;
        // The same bad event inside a cue must fail the whole cue, not be dropped from its
        // timeline.
        Json cue = {{"kind", "timeline"}, {"timeline", Json::array({bad})}};
        EXPECT_THROW(json::decode<Cue>(cue, "c"), DecodeError) << key;
    }
    for (auto a : kAllTimelineActions)
        EXPECT_EQ(json::decodeEnum(kTimelineActionTexts, Json(rawValue(a).toStdString()), ""), a);
}

TEST(TimelineLength, OutPointOrTheLatestEventEnd) {
    Cue target = video(10);
    Cue looping = video(10, EndAction::loop);
    Cue bouncing = video(10, EndAction::pingPong);
    Cue clearing = video(10, EndAction::clear);
    Cue other;
    other.kind = CueKind::timeline;
    other.outPoint = 50;
    Cue unknownLength;  // a video without a known duration
    Cue element = video(99);
    Cue comp;
    comp.kind = CueKind::composition;
    comp.elements = {element};
    const std::vector<Cue> show = {target, looping, bouncing, clearing, other, unknownLength, comp};

    // Builds a fresh timeline cue per call, so cases share nothing but the show list; an out point
    // of 0 means none is set.
    auto length = [&](std::vector<TimelineEvent> events, double outPoint = 0) {
        Cue t;
        t.kind = CueKind::timeline;
        t.outPoint = outPoint;
        t.timeline = std::move(events);
        return t.timelineLength(show);
    };
    // The out point wins even though the event would run until 5 + 10 = 15.
    EXPECT_EQ(length({event(5, target.id)}, 12), 12);
    EXPECT_EQ(length({}), 0);
    EXPECT_EQ(length({event(5, target.id)}), 15);
    EXPECT_EQ(length({event(5, clearing.id)}), 15);
    // Looping and ping-pong clips have no natural end, so such an event counts only up to its
    // start time.
    EXPECT_EQ(length({event(5, looping.id)}), 5);
    EXPECT_EQ(length({event(5, bouncing.id)}), 5);
    EXPECT_EQ(length({event(5, QUuid::createUuid())}), 5);
    // A nested timeline adds nothing beyond its start, even with an out point of 50.
    EXPECT_EQ(length({event(5, other.id)}), 5);
    EXPECT_EQ(length({event(5, unknownLength.id)}), 5);
    EXPECT_EQ(length({event(5, element.id)}), 5);  // only top-level cues are looked up
    // A composition lasts as long as its element: 1 + 99 = 100.
    EXPECT_EQ(length({event(1, comp.id)}), 100);
    EXPECT_EQ(length({event(5, target.id, TimelineAction::stop)}), 5);
    EXPECT_EQ(length({event(5, target.id), event(30, target.id, TimelineAction::stop)}), 30);
    // The maximum is taken over all events, not from the last one listed or the latest to start:
    // 25 + 10 = 35 beats the fade at 30.
    EXPECT_EQ(length({event(30, target.id, TimelineAction::fadeOut), event(25, target.id)}), 35);
    // A length never drops below 0, although event times may be negative.
    EXPECT_EQ(length({event(-4, target.id, TimelineAction::stop)}), 0);
}
