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
// The line that tells the operator what to look at on it.
QString testSignalHint(TestSignalPattern p);
// Every pattern, in the order the test window lists them.
inline constexpr TestSignalPattern allTestSignalPatterns[] = {TestSignalPattern::grid,  TestSignalPattern::bars,
                                                             TestSignalPattern::white, TestSignalPattern::black,
                                                             TestSignalPattern::gray,  TestSignalPattern::ramp};
// The pattern's name in keys and scripts ("grid", "bars", …); none for an unknown name.
QString testSignalKey(TestSignalPattern p);
std::optional<TestSignalPattern> testSignalPatternFromKey(const QString& key);

struct CalibrationPattern {
    QUuid outputID;
    QImage image;
    bool operator==(const CalibrationPattern& o) const {
        return outputID == o.outputID && image.cacheKey() == o.image.cacheKey();
    }
};

}  // namespace zevor
