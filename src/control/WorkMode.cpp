/*
 * Converts a work mode to its setting text and its label, and reads the text back by comparing it
 * with what rawValue gives, so both directions share one spelling.
 */
#include "control/WorkMode.h"
#include "control/Texts.h"

namespace zevor {

QString rawValue(WorkMode m) {
    switch (m) {
    case WorkMode::prepare: return QStringLiteral("prepare");
    case WorkMode::program: return QStringLiteral("program");
    case WorkMode::live: return QStringLiteral("live");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("program");
}

std::optional<WorkMode> workModeFromRaw(const QString& text) {
    for (WorkMode m : kAllWorkModes)
        if (rawValue(m) == text) return m;
    return std::nullopt;
}

QString label(WorkMode m) {
    switch (m) {
    case WorkMode::prepare: return controlTexts::modePrepare;
    case WorkMode::program: return controlTexts::modeProgram;
    case WorkMode::live: return controlTexts::modeLive;
    }
    return {};
}

}  // namespace zevor
