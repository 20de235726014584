#pragma once
// OSC 1.0 packets (messages and bundles) read in place from a datagram's bytes.

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace zevor {

struct OSCArgument {
    // int32, int64 ('h', kept whole), float, double, string, bool.
    std::variant<int32_t, int64_t, float, double, QString, bool> value;

    // Finite numbers only: NaN, infinities and texts such as "nan" or "1e999" give none.
    std::optional<double> number() const;
    QString text() const;  // as the log writes it
    bool operator==(const OSCArgument&) const = default;
};

struct OSCMessage {
    QString address;  // begins with "/"
    std::vector<OSCArgument> arguments;

    // The address and each argument, separated by one blank.
    QString description() const;
    // No arguments, or a first argument that is not zero (a text that is no number counts as 1).
    bool isPress() const;
    bool operator==(const OSCMessage&) const = default;
};

namespace OSCParser {

inline constexpr int kMaxBundleDepth = 8;

using Bytes = std::span<const uint8_t>;

// A 32-bit big-endian read; the caller checks the bounds.
uint32_t readUInt32(Bytes bytes, size_t offset);

struct MessageResult {
    std::optional<OSCMessage> message;
    QString dropReason;  // Italian, when no message
};
MessageResult parseMessage(Bytes bytes);

// Receives what a packet holds, in order.
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void bundleBegin(uint64_t timeTag, int depth) {}
    virtual void bundleEnd(int depth) {}
    virtual void message(OSCMessage&& message, int depth) = 0;
    // A message, element or bundle left out, with the Italian reason.
    virtual void dropped(const QString& reason, int depth) {}
};
void walkPacket(Bytes bytes, Visitor& visitor);

// Every message of the packet in order; empty when none is valid.
std::vector<OSCMessage> parsePacket(Bytes bytes);

}  // namespace OSCParser

}  // namespace zevor
