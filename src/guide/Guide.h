#pragma once
// The built-in guide's twelve topics: title, symbol and sections, fixed data.

#include "control/WorkMode.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zevor::guide {

struct GuideSection {
    QString heading;
    QString text;
};

inline constexpr std::array<GuideTopic, 12> kAllTopics = {
    GuideTopic::start,   GuideTopic::stage,   GuideTopic::control, GuideTopic::cues,
    GuideTopic::layers,  GuideTopic::screens, GuideTopic::outputs, GuideTopic::mapping,
    GuideTopic::scan,    GuideTopic::audio,   GuideTopic::remote,  GuideTopic::shortcuts};

// The case name ("start", "shortcuts"): the topic's stored form and id.
QString topicId(GuideTopic t);
// Exactly the twelve case names; any other text gives none.
std::optional<GuideTopic> topicFromId(const QString& id);

QString title(GuideTopic t);
QString symbol(GuideTopic t);
// The topic's sections in reading order; "scan" is rebuilt from the scan guide on every call.
std::vector<GuideSection> sections(GuideTopic t);

}  // namespace zevor::guide
