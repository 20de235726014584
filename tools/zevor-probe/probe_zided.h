#pragma once
// The control-room server of `run --real --zided PORT`.
#include <QtGlobal>

#include <optional>

namespace probe {

struct ZidedRunOptions {
    quint16 port = 0;      // 0: the system chooses
    bool publish = false;  // advertise through Avahi instead of the fake
};
// Set by `run` before the run starts: the run then has a control-room server.
std::optional<ZidedRunOptions>& zidedRunOptions();

}  // namespace probe
