#pragma once
// `run --listen-osc PORT`: the remote-control service on the run's controller.
#include <cstdint>
#include <optional>

#include <QSize>
#include <QString>

namespace probe {
struct ScriptContext;
// Set before the run's context starts.
std::optional<uint16_t>& listenOSCPort();
// `grab settings-remote`: the "Controllo remoto" pane over the run's
// service (or a service on the run's controller, not listening), with the
// remote settings of `settingsFile` when given. Returns the exit status.
int grabRemotePane(ScriptContext& ctx, const QSize& size, const QString& png, const QString& settingsFile);
}  // namespace probe
