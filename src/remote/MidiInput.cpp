/*
 * Receives MIDI events from the system's sources and sends trigger values to one destination at a
 * time. Once started, the input polls the source names and reconnects everything when they change.
 * Bytes go from a port callback through the source's parser under the lock in Shared, and the
 * events are then queued to the owner's thread, where eventReceived is emitted. The output matches
 * a display name to a port index, keeps that port open and drops it after a failed send.
 */
#include "remote/MidiInput.h"

#include "platform/Time.h"

#include <QMetaObject>
#include <QPointer>

namespace zevor {

namespace {

// Display names in system order, nameless ones numbered from 1 by their place.
QStringList displayNames(const std::vector<QString>& system, const QString& nameless) {
    QStringList out;
    for (size_t i = 0; i < system.size(); ++i) {
        const QString n = portDisplayName(system[i]);
        out << (n.isEmpty() ? nameless + QString::number(i + 1) : n);
    }
    return out;
}

}  // namespace

// What the MIDI threads touch, under one lock.
struct MIDIInput::Shared {
    std::mutex lock;
    std::map<QString, MIDIByteParser> parsers;  // by source identity, kept across reconnections
    QPointer<MIDIInput> owner;
};

MIDIInput::MIDIInput(MidiPorts& ports, Scheduler& scheduler, QObject* parent)
    : QObject(parent), ports_(ports), scheduler_(scheduler), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

MIDIInput::~MIDIInput() {
    // Stops the polling first, so no poll can open connections again after the clearing.
    if (pollTask_) scheduler_.cancel(pollTask_);
    connections_.clear();
}

std::optional<QString> MIDIInput::start() {
    // Checked before started_ is set, so a failed start can be tried again.
    if (const auto why = ports_.unavailable()) return QStringLiteral("MIDI non disponibile (") + *why + QLatin1Char(')');
    if (started_) return std::nullopt;
    started_ = true;
    connectAllSources();
    pollTask_ = scheduler_.every(kPollSeconds, [this] { poll(); });
    return std::nullopt;
}

void MIDIInput::setFeedbackDestination(const std::optional<QString>& name) {
    if (name == feedbackDestination_) return;
    feedbackDestination_ = name;
    if (started_) connectAllSources();
}

void MIDIInput::poll() {
    // A change of order counts as well, since connections are made by index.
    if (ports_.sources() != lastSystemNames_) connectAllSources();
}

void MIDIInput::connectAllSources() {
    connections_.clear();  // no callback of the old connections runs after this
    lastSystemNames_ = ports_.sources();
    const QStringList display = displayNames(lastSystemNames_, QStringLiteral("Sorgente "));
    QStringList connected;
    std::map<QString, int> seen;
    for (int i = 0; i < int(display.size()); ++i) {
        const QString& name = display[i];
        if (isOwnPort(name)) continue;
        // Listening to the feedback port could bring the sent values back as input.
        if (feedbackDestination_ && name == *feedbackDestination_) continue;
        // Two devices of one name keep parsers of their own.
        const int nth = seen[name]++;
        // Two sources named Pad get the identities Pad and Pad#1; listeners still receive the
        // plain name.
        const QString identity = nth ? name + QLatin1Char('#') + QString::number(nth) : name;
        // A weak reference, so a port callback does not keep the shared state alive after the
        // input is gone.
        std::weak_ptr<Shared> weak = shared_;
        QString error;
        auto c = ports_.connect(i, [weak, identity, name](std::span<const uint8_t> bytes) {
            const auto s = weak.lock();
            if (!s) return;
            std::vector<MIDIEvent> events;
            {
                std::lock_guard l(s->lock);
                s->parsers[identity].feed(bytes, events);
            }
            if (events.empty()) return;
            QPointer<MIDIInput> owner = s->owner;
            QMetaObject::invokeMethod(
                owner.data(),
                [owner, name, events = std::move(events)] {
                    for (const auto& e : events) {
                        // Tested for each event, because a listener may delete the input while the
                        // batch is delivered.
                        if (!owner) return;
                        emit owner->eventReceived(e, name);
                    }
                },
                Qt::QueuedConnection);
        }, error);
        // A source that does not open is left out of names_ and tried again at the next
        // reconnection.
        if (!c) continue;
        connections_.push_back(std::move(c));
        connected << name;
    }
    names_ = connected;
    QMetaObject::invokeMethod(
        this, [this, connected] { emit sourcesChanged(connected); }, Qt::QueuedConnection);
}

MIDIOutput::MIDIOutput(MidiPorts& ports) : ports_(ports) {}

QStringList MIDIOutput::destinations() {
    QStringList out;
    for (const QString& n : displayNames(ports_.destinations(), QStringLiteral("Destinazione ")))
        if (!isOwnPort(n)) out << n;
    return out;
}

bool MIDIOutput::send(const MIDITrigger& trigger, uint8_t value, const QString& destination) {
    if (trigger.kind == MIDITrigger::Kind::program) return false;
    if (!open_ || openName_ != destination) {
        open_.reset();
        openName_.clear();
        // Searched in the full list with own ports included, so the position found is the system's
        // index.
        const QStringList names = displayNames(ports_.destinations(), QStringLiteral("Destinazione "));
        const int index = int(names.indexOf(destination));
        if (index < 0) return false;
        QString error;
        open_ = ports_.openDestination(index, error);
        if (!open_) return false;
        openName_ = destination;
    }
    // Note 60 with channel value 2 and value 127 becomes 0x92, 60, 127; the masks keep the data
    // bytes within 7 bits.
    const uint8_t status = uint8_t((trigger.kind == MIDITrigger::Kind::note ? 0x90 : 0xb0) | (trigger.channel & 0x0f));
    const uint8_t bytes[3] = {status, uint8_t(trigger.number & 0x7f), uint8_t(value & 0x7f)};
    if (open_->send(bytes)) return true;
    open_.reset();  // opened again on the next send
    openName_.clear();
    return false;
}

}  // namespace zevor
