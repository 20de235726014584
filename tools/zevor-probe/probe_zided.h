#pragma once
// The control-room server of `run --real --zided PORT`.
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zevor::zided {
class ZidedServer;
}

namespace probe {

struct ZidedRunOptions {
    quint16 port = 0;      // 0: the system chooses
    bool publish = false;  // advertise through Avahi instead of the fake
};
// Set by `run` before the run starts: the run then has a control-room server.
std::optional<ZidedRunOptions>& zidedRunOptions();

struct ScriptContext;
// The run's control-room server (none without --zided).
zevor::zided::ZidedServer* zidedServerOf(ScriptContext& ctx);
// `zided pane …` (probe_zided_pane.cpp).
std::optional<QString> zidedPaneVerb(ScriptContext& ctx, zevor::zided::ZidedServer& server, const QString& args);

}  // namespace probe
