#pragma once
// One walk of the computer's network interfaces: their IPv4 addresses, for the
// OSC settings' address line and the guests' call links.

#include <QString>

#include <vector>

namespace zevor {

struct InterfaceAddress {
    QString interfaceName;
    QString address;  // dotted IPv4
    bool up = false;
    bool loopback = false;

    bool operator==(const InterfaceAddress&) const = default;
};

// Every IPv4 address of every interface, in the system's order; empty when the
// list cannot be read.
std::vector<InterfaceAddress> ipv4InterfaceAddresses();

}  // namespace zevor
