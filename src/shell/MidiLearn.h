#pragma once
// MIDI learn on any control: while learn mode is on the control is outlined
// (learnable purple, assigned blue, selected purple fill), a click makes it the
// learn target instead of acting, and its context menu offers
// "Rimuovi assegnazione MIDI".

#include <QString>

class QWidget;

namespace zevor {

class RemoteControlApi;

namespace MidiLearn {

// The remote control that every attached control follows (the application
// sets it once at start-up; tests set their own).
void setRemote(RemoteControlApi* remote);
RemoteControlApi* remote();

void attach(QWidget* control, const QString& targetKey, int cornerRadius = 4);
// The key attached to a control, empty when none.
QString targetOf(const QWidget* control);

enum class Look { None, Learnable, Assigned, Selected };
// How an attached control is outlined right now.
Look lookOf(const QWidget* control);

}  // namespace MidiLearn
}  // namespace zevor
