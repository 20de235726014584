#pragma once
// What the stage setup's probe files share: reading a plan, JSON texts of
// the script and the add-screen sheet open at the moment.

#include "model/Json.h"
#include "model/StageSetupPlan.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zevor {
class AddScreenSheet;
}

namespace probe::stagesetup {

// Missing fields keep the plan's defaults; an Italian text on a bad value.
std::optional<QString> readPlan(const zevor::Json& j, zevor::StageSetupPlan& plan);
std::optional<QString> readJson(const QString& path, zevor::Json& out);
// A JSON string of a script line ("  Palco "), blanks kept.
std::optional<QString> jsonString(const QString& text, QString& out);
// The sheet the stage window shows, when it shows one (set by its probe file).
std::function<zevor::AddScreenSheet*()>& hostedSheet();
zevor::AddScreenSheet* openSheet();
void sendKey(QWidget* to, const QString& key);
zevor::Json outputJson(const zevor::OutputConfig& o);
int runStage(const QStringList& args);

}  // namespace probe::stagesetup
