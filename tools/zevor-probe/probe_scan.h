#pragma once
// The scan server of `run --real --scan PORT`.
#include <QtGlobal>

#include <optional>

namespace probe {

struct ScanRunOptions {
    quint16 port = 0;      // 0: the system chooses
    bool publish = false;  // advertise through Avahi instead of the fake
};
// Set by `run` before the run starts: the run then has a scan server.
std::optional<ScanRunOptions>& scanRunOptions();

}  // namespace probe
