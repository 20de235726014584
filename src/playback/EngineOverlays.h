#pragma once
// Pictures that other tools lay over the outputs through the engine.

#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>

namespace zevor {

enum class TestSignalPattern { grid, bars, white, black, gray, ramp };

struct TestSignal {
    TestSignalPattern pattern = TestSignalPattern::grid;
    std::optional<QUuid> outputID;  // none: every output
    bool showLabel = false;

    bool applies(const QUuid& output) const { return !outputID || *outputID == output; }
    bool operator==(const TestSignal&) const = default;
};

// The Italian label of a pattern, as the log names it.
QString testSignalLabel(TestSignalPattern p);

struct CalibrationPattern {
    QUuid outputID;
    QImage image;
    bool operator==(const CalibrationPattern& o) const {
        return outputID == o.outputID && image.cacheKey() == o.image.cacheKey();
    }
};

}  // namespace zevor
