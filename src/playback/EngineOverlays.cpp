#include "playback/EngineOverlays.h"
#include "playback/Texts.h"

namespace zevor {

QString testSignalLabel(TestSignalPattern p) {
    switch (p) {
    case TestSignalPattern::grid: return playbackTexts::gridPattern;
    case TestSignalPattern::bars: return playbackTexts::barsPattern;
    case TestSignalPattern::white: return playbackTexts::whitePattern;
    case TestSignalPattern::black: return playbackTexts::blackPattern;
    case TestSignalPattern::gray: return playbackTexts::grayPattern;
    case TestSignalPattern::ramp: return playbackTexts::rampPattern;
    }
    return {};
}

}  // namespace zevor
