#include "control/WorkMode.h"

namespace zevor {

QString rawValue(WorkMode m) {
    switch (m) {
    case WorkMode::prepare: return QStringLiteral("prepare");
    case WorkMode::program: return QStringLiteral("program");
    case WorkMode::live: return QStringLiteral("live");
    }
    return QStringLiteral("program");
}

std::optional<WorkMode> workModeFromRaw(const QString& text) {
    for (WorkMode m : kAllWorkModes)
        if (rawValue(m) == text) return m;
    return std::nullopt;
}

QString label(WorkMode m) {
    switch (m) {
    case WorkMode::prepare: return QStringLiteral("Prepara");
    case WorkMode::program: return QStringLiteral("Programma");
    case WorkMode::live: return QStringLiteral("Live");
    }
    return {};
}

}  // namespace zevor
