#pragma once
// The help entries on scanning the stage with the scan tablet, in reading order.
// The guide's "scan" topic is built from them each time it is shown.

#include <QString>

#include <vector>

namespace zevor::scan {

struct ScanGuideEntry {
    QString title;
    QString symbol;  // symbol name shown beside the title
    QString text;    // one paragraph
};

struct ScanGuide {
    static std::vector<ScanGuideEntry> sections();
};

}  // namespace zevor::scan
