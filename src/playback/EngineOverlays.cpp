#include "playback/EngineOverlays.h"

namespace zevor {

QString testSignalLabel(TestSignalPattern p) {
    switch (p) {
    case TestSignalPattern::grid: return QStringLiteral("Griglia e cerchio");
    case TestSignalPattern::bars: return QStringLiteral("Barre colore");
    case TestSignalPattern::white: return QStringLiteral("Bianco pieno");
    case TestSignalPattern::black: return QStringLiteral("Nero pieno");
    case TestSignalPattern::gray: return QStringLiteral("Grigio 50%");
    case TestSignalPattern::ramp: return QStringLiteral("Scala di grigi");
    }
    return {};
}

}  // namespace zevor
