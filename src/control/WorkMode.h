#pragma once
// The operator's work mode, kept in the setting "workMode".

#include <QString>

#include <optional>

namespace zevor {

enum class WorkMode { prepare, program, live };

inline constexpr WorkMode kAllWorkModes[] = {WorkMode::prepare, WorkMode::program, WorkMode::live};

// "prepare", "program", "live".
QString rawValue(WorkMode m);
// Exactly the three raw values; anything else (also "Live") gives none.
std::optional<WorkMode> workModeFromRaw(const QString& text);
// "Prepara", "Programma", "Live".
QString label(WorkMode m);

// The topics of the built-in guide, in the guide's order.
enum class GuideTopic { start, stage, control, cues, layers, screens, outputs, mapping, scan, audio, remote, shortcuts };

}  // namespace zevor
