#pragma once
// `run --listen-osc PORT`: the remote-control service on the run's controller.
#include <cstdint>
#include <optional>

namespace probe {
// Set before the run's context starts.
std::optional<uint16_t>& listenOSCPort();
}  // namespace probe
