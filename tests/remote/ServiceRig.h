/*
 * Wires a `RemoteControl` to a test rig so that a test can drive it and read back what it did.
 * `Service` owns the rig, the ports and the sink, and lends their addresses to the service it
 * builds. The show and its clock come from the rig, timecode lands in the recorder, and the
 * service's log can be read as plain strings.
 */
#pragma once
// The remote-control service on the controller rig, with fake MIDI ports and
// a timecode sink that records what it is handed.
#include "remote/RemoteControl.h"

#include "control/ControllerRig.h"
#include "remote/MidiPorts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zevor::test {

struct RecordingTimecode final : MidiTimecodeSink {
    void quarterFrame(uint8_t d) override { frames.push_back(d); }
    void systemExclusive(std::span<const uint8_t> m) override { full.emplace_back(m.begin(), m.end()); }
    std::vector<uint8_t> frames;
    std::vector<std::vector<uint8_t>> full;
};

struct Service {
    Rig rig;
    FakeMidiPorts ports;
    RecordingTimecode timecode;
    // Declared last so that it is destroyed first, while the objects it was given pointers to
    // still exist.
    std::unique_ptr<RemoteControl> remote;

    explicit Service(int cues = 3, bool midi = false) {
        rig.withCues(cues);
        RemoteControl::Services s;
        s.show = rig.controller.get();
        s.settings = &rig.settings;
        s.clock = &rig.time;
        s.wall = &rig.time.wall();
        s.scheduler = &rig.time;
        s.timecode = &timecode;
        if (midi) s.midiPorts = &ports;
        remote = std::make_unique<RemoteControl>(std::move(s));
    }
    RemoteControl& operator*() { return *remote; }
    RemoteControl* operator->() { return remote.get(); }
    void settings(const std::function<void(RemoteSettings&)>& edit) {
        RemoteSettings s = remote->settings();
        edit(s);
        remote->setSettings(s);
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        // Gives lines of the form "source|text|ok", ending in "|no" when the entry was not
        // handled.
        for (const auto& e : remote->log())
            out.push_back((e.source + u'|' + e.text + QString::fromUtf8(e.handled ? "|ok" : "|no")).toStdString());
        return out;
    }
};

}  // namespace zevor::test
