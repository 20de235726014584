#pragma once
// MIDI in: every source connected (again whenever sources appear or leave),
// one byte parser per source, events handed to the main thread in order with
// the source's name. MIDIOutput sends feedback to one destination by name.

#include "model/MidiTrigger.h"
#include "remote/MidiParser.h"
#include "remote/MidiPorts.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zevor {

class Scheduler;

class MIDIInput : public QObject {
    Q_OBJECT
public:
    // How often the sources are listed to see devices come and go.
    static constexpr double kPollSeconds = 1.0;

    MIDIInput(MidiPorts& ports, Scheduler& scheduler, QObject* parent = nullptr);
    ~MIDIInput() override;

    // Connects every source and starts following them. Returns the Italian
    // error text when the system's MIDI cannot be used, none otherwise.
    std::optional<QString> start();
    // Lists the sources and connects them all from scratch.
    void connectAllSources();
    // The source of this name (the feedback destination's echo) is left out.
    void setFeedbackDestination(const std::optional<QString>& name);

    const QStringList& sourceNames() const { return names_; }

signals:
    void eventReceived(const zevor::MIDIEvent& event, const QString& source);
    void sourcesChanged(const QStringList& names);

private:
    void poll();

    struct Shared;
    MidiPorts& ports_;
    Scheduler& scheduler_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::unique_ptr<MidiConnection>> connections_;
    std::vector<QString> lastSystemNames_;
    std::optional<QString> feedbackDestination_;
    QStringList names_;
    uint64_t pollTask_ = 0;
    bool started_ = false;
};

class MIDIOutput {
public:
    explicit MIDIOutput(MidiPorts& ports);
    // Display names of the destinations ("Destinazione N" when nameless), ours left out.
    QStringList destinations();
    // A note goes out as note on (velocity `value`), a cc as control change;
    // program triggers send nothing. False when nothing was sent.
    bool send(const MIDITrigger& trigger, uint8_t value, const QString& destination);

private:
    MidiPorts& ports_;
    QString openName_;
    std::unique_ptr<MidiSender> open_;
};

}  // namespace zevor
