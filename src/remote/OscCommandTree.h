#pragma once
// The "/vostrane/…" OSC addresses and what each one does to the show. Every
// call takes the show controller's command path, like a click.

#include "remote/OscParser.h"

#include <QString>

namespace zevor {

class ShowController;

// Tap tempo, tempo and the four macros, owned by the modulation engine.
class RemoteModulation {
public:
    virtual ~RemoteModulation() = default;
    virtual void tap() = 0;
    virtual void setBPM(double bpm) = 0;             // 20…300
    virtual void setMacro(int index, double value) = 0;  // index 0…3, value 0…1
};

// The remote fader driving the manual T-bar transition. It rests at either
// end; a completed transition moves the rest end, so the next move runs the
// other way.
class RemoteTBar {
public:
    void move(double value, ShowController& show);
    double rest() const { return rest_; }

private:
    double rest_ = 0;
};

struct OscTree {
    ShowController& show;
    RemoteTBar& tbar;
    RemoteModulation* modulation = nullptr;  // none: tempo and macro addresses do nothing
};

// Whether the message named a known address with usable arguments. Unknown
// addresses, missing or non-finite values and unknown cue numbers give false
// and change nothing; a release (first argument 0) of a button is handled
// without effect.
bool dispatchOSC(const OSCMessage& message, OscTree tree);

// A press of stop all or fade out all: it goes before whatever waits. Pure,
// for any thread.
bool stopsEverything(const OSCMessage& message);

// "12" for 12, "12.5" for 12.5, empty for non-finite or huge values.
QString cueNumberText(double value);

}  // namespace zevor
