#pragma once
// The system's MIDI ports behind a small interface: RtMidi in production (the
// ALSA sequencer; JACK where tests run a dummy server) and an in-memory fake.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace zevor {

class MidiConnection {
public:
    virtual ~MidiConnection() = default;  // disconnects; no callback runs afterwards
};

class MidiSender {
public:
    virtual ~MidiSender() = default;
    virtual bool send(std::span<const uint8_t> bytes) = 0;
};

class MidiPorts {
public:
    using Receive = std::function<void(std::span<const uint8_t>)>;
    virtual ~MidiPorts() = default;
    // Why the system's MIDI cannot be used at all; none when it can.
    virtual std::optional<QString> unavailable() const { return std::nullopt; }
    // The names the system gives, in its order.
    virtual std::vector<QString> sources() = 0;
    virtual std::vector<QString> destinations() = 0;
    // Connects source `index` to an input port of ours; `receive` runs on a
    // MIDI thread with whole messages. Null with `error` set on failure.
    virtual std::unique_ptr<MidiConnection> connect(int index, Receive receive, QString& error) = 0;
    virtual std::unique_ptr<MidiSender> openDestination(int index, QString& error) = 0;
};

// RtMidi on one of its APIs.
class RtMidiPorts final : public MidiPorts {
public:
    enum class Api { alsa, jack };
    explicit RtMidiPorts(Api api = Api::alsa);
    ~RtMidiPorts() override;
    std::optional<QString> unavailable() const override {
        return error_.isEmpty() ? std::nullopt : std::optional<QString>(error_);
    }

    std::vector<QString> sources() override;
    std::vector<QString> destinations() override;
    std::unique_ptr<MidiConnection> connect(int index, Receive receive, QString& error) override;
    std::unique_ptr<MidiSender> openDestination(int index, QString& error) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString error_;
};

// In memory: tests add and remove sources and play bytes into them.
class FakeMidiPorts final : public MidiPorts {
public:
    std::vector<QString> sourceNames;
    std::vector<QString> destinationNames;
    // What was sent, per destination name.
    std::vector<std::pair<QString, std::vector<uint8_t>>> sent;

    std::vector<QString> sources() override { return sourceNames; }
    std::vector<QString> destinations() override { return destinationNames; }
    std::unique_ptr<MidiConnection> connect(int index, Receive receive, QString& error) override;
    std::unique_ptr<MidiSender> openDestination(int index, QString& error) override;
    // Bytes from the source named `name` (every connection to it, on the caller's thread).
    void play(const QString& name, std::vector<uint8_t> bytes);
    int connections() const;

private:
    struct Link {
        QString name;
        Receive receive;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Link>> links_;
};

// "Midi Through:Midi Through Port-0 14:0" → "Midi Through:Midi Through Port-0".
QString portDisplayName(const QString& systemName);
// Our own ports are never listened to nor sent feedback to.
bool isOwnPort(const QString& displayName);

}  // namespace zevor
