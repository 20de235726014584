/*
 * Turns OSC messages, MIDI events and key presses into commands on the show, and sends the show's
 * state back to a MIDI device. OSC and MSC go to dispatchers of their own, while MIDI mappings and
 * keys end in perform(); what was done goes into a bounded log. Triggers live in two tables, those
 * of actions in the settings and those of cues and boxes in the show, and assign() keeps a trigger
 * in one place. start() connects the signals before it opens the inputs. Settings change through
 * storeSettings(), which saves them and restarts only what differs.
 */
#include "remote/RemoteControl.h"

#include "control/ShowController.h"
#include "control/Texts.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "remote/MidiInput.h"
#include "remote/MidiPorts.h"
#include "remote/MscDispatch.h"
#include "remote/OscServer.h"

#include <QDateTime>

#include <algorithm>
#include <malloc.h>
#include <cmath>

namespace zevor {

// The limit counts characters of the source, not of the result: an escape such as \x0a for a
// newline is four characters long but counts as one.
QString escapedForLog(const QString& text) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), RemoteControl::kMaxLogText) + 1);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before a character is taken, so a text of exactly kMaxLogText gets no ellipsis.
        if (kept >= RemoteControl::kMaxLogText) {
            out += QChar(0x2026);
            break;
        }
        const QChar c = text[i];
        const auto category = c.category();
        // These are the control characters; left raw, a newline sent from outside would break an
        // entry over two lines.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0)) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        } else if (category == QChar::Other_Format || category == QChar::Separator_Line ||
                   category == QChar::Separator_Paragraph) {
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
            out += c;
        }
        ++kept;
    }
    return out;
}

namespace {

QDateTime wallNow(WallClock* wall) { return wall ? wall->now() : QDateTime::currentDateTime(); }

// The value a matching trigger gives the event, or none when it does not match.
std::optional<double> matchValue(const MIDITrigger& t, const MIDIEvent& event) {
    using K = MIDITrigger::Kind;
    // Velocity 127 gives 1.0 and 64 about 0.504.
    if (const auto* on = std::get_if<MIDIEvent::NoteOn>(&event.value))
        if (t.kind == K::note && t.channel == on->channel && t.number == on->note) return on->velocity / 127.0;
    // A release is a match with the value zero, not a mismatch, so a target that takes levels goes
    // back to zero.
    if (const auto* off = std::get_if<MIDIEvent::NoteOff>(&event.value))
        if (t.kind == K::note && t.channel == off->channel && t.number == off->note) return 0.0;
    if (const auto* cc = std::get_if<MIDIEvent::ControlChange>(&event.value))
        if (t.kind == K::cc && t.channel == cc->channel && t.number == cc->controller) return cc->value / 127.0;
    if (const auto* pc = std::get_if<MIDIEvent::ProgramChange>(&event.value))
        if (t.kind == K::program && t.channel == pc->channel && t.number == pc->program) return 1.0;
    return std::nullopt;
}

// A note-off teaches nothing, so letting go of a key pressed before learning began does not become
// the trigger.
std::optional<MIDITrigger> learnable(const MIDIEvent& event) {
    using K = MIDITrigger::Kind;
    if (const auto* on = std::get_if<MIDIEvent::NoteOn>(&event.value)) return MIDITrigger{K::note, on->channel, on->note};
    if (const auto* cc = std::get_if<MIDIEvent::ControlChange>(&event.value))
        return MIDITrigger{K::cc, cc->channel, cc->controller};
    if (const auto* pc = std::get_if<MIDIEvent::ProgramChange>(&event.value))
        return MIDITrigger{K::program, pc->channel, pc->program};
    return std::nullopt;
}

// Tells targets that follow each level, zero included, from those that only fire on a press.
bool takesValue(const RemoteTarget& t) {
    if (const auto* a = std::get_if<RemoteTarget::Action>(&t.value)) return info(a->action).continuous;
    if (const auto* c = std::get_if<RemoteTarget::CueTarget>(&t.value)) return c->control == CueControl::volume;
    return false;
}

bool isShowTarget(const RemoteTarget& t) { return !std::holds_alternative<RemoteTarget::Action>(t.value); }

const Cue* findCue(const ShowController& show, const QUuid& id) {
    for (const auto& c : show.cues())
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

RemoteControl::RemoteControl(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)), osc_(std::make_unique<OSCServer>(nullptr, s_.clock)) {
    // Set before start(), because the listener thread reads it without a lock.
    osc_->setUrgent(&stopsEverything);
    if (s_.settings) {
        auto read = RemoteSettingsStorage::load(*s_.settings);
        settings_ = std::move(read.settings);
        problems_ = read.problems;
    }
    // Both objects are made together or not at all, so a check of midi_ also covers midiOut_.
    if (s_.midiPorts && s_.scheduler) {
        midi_ = std::make_unique<MIDIInput>(*s_.midiPorts, *s_.scheduler);
        midiOut_ = std::make_unique<MIDIOutput>(*s_.midiPorts);
    }
}

RemoteControl::~RemoteControl() {
    if (s_.scheduler) {
        if (feedbackTask_) s_.scheduler->cancel(feedbackTask_);
        if (dropLogTask_) s_.scheduler->cancel(dropLogTask_);
        if (trimTask_) s_.scheduler->cancel(trimTask_);
    }
}

void RemoteControl::start() {
    if (started_) return;
    started_ = true;
    connect(osc_.get(), &OSCServer::stateChanged, this, [this](bool listening, const QString& text) {
        // A restart reports "Spento" and then the new state; a repeat of what is already shown is
        // swallowed.
        if (oscListening_ == listening && oscStatus_ == text) return;
        oscListening_ = listening;
        oscStatus_ = text;
        emit stateChanged();
    });
    connect(osc_.get(), &OSCServer::messageReceived, this,
            [this](const OSCMessage& m, const QString& host) { handleOSC(m, host); });
    connect(osc_.get(), &OSCServer::messagesDropped, this, &RemoteControl::noteDropped);
    connect(osc_.get(), &OSCServer::floodOver, this, &RemoteControl::trimSoon);
    // A stop from the keyboard, a button or another input: what still waits
    // was sent before it and would start the show again. A stop from OSC has
    // already gone before what waited.
    connect(s_.show, &ShowController::everythingStopped, this, [this] {
        // inOSC_ is true only while dispatchOSC runs, which is how a stop from OSC is told from
        // one made elsewhere.
        if (!inOSC_) osc_->dropQueued();
    });
    if (midi_) {
        connect(midi_.get(), &MIDIInput::sourcesChanged, this, [this](const QStringList& names) {
            midiSources_ = names;
            midiDestinations_ = midiOut_->destinations();
            // A device plugged in again knows none of the values sent before, so the next round
            // sends them all.
            sentFeedback_.clear();
            emit stateChanged();
        });
        midiDestinations_ = midiOut_->destinations();
        midi_->setFeedbackDestination(settings_.feedbackDestination);
    }
    if (s_.scheduler) {
        QPointer<RemoteControl> self(this);
        feedbackTask_ = s_.scheduler->every(kFeedbackSeconds, [self] {
            if (self) self->sendFeedback();
        });
    }
    if (midi_) {
        connect(midi_.get(), &MIDIInput::eventReceived, this,
                [this](const MIDIEvent& e, const QString& source) { handleMIDI(e, source); });
        // Comes after both connections, so that signals raised while starting are not lost.
        midiStatus_ = midi_->start();
    } else {
        midiStatus_ = QStringLiteral("MIDI non disponibile");
    }
    if (s_.restartTimecodeAudio) s_.restartTimecodeAudio();
    applyListener();
    emit stateChanged();
}

void RemoteControl::applyListener() {
    if (settings_.oscEnabled)
        osc_->start(settings_.oscPort);
    else
        osc_->stop();
}

void RemoteControl::setSettings(const RemoteSettings& next) { storeSettings(next); }

void RemoteControl::storeSettings(RemoteSettings next) {
    if (next == settings_) return;
    // The differences are taken before settings_ is overwritten. The socket is reopened only for a
    // changed port or switch, because a restart throws away the messages still waiting.
    const bool restart = next.oscEnabled != settings_.oscEnabled || next.oscPort != settings_.oscPort;
    const bool newDestination = next.feedbackDestination != settings_.feedbackDestination;
    const bool mappings = next.mappings != settings_.mappings || next.keys != settings_.keys;
    settings_ = std::move(next);
    if (s_.settings) RemoteSettingsStorage::save(*s_.settings, settings_);
    if (newDestination) {
        sentFeedback_.clear();
        if (midi_) midi_->setFeedbackDestination(settings_.feedbackDestination);
    }
    // Before start() nothing is opened; start() applies the settings itself.
    if (restart && started_) applyListener();
    emit settingsChanged();
    if (mappings) emit mappingsChanged();
}

// Gives for instance "OSC 9000 · MIDI 2"; the cross stands for OSC switched on but not listening.
QString RemoteControl::statusLabel() const {
    QStringList parts;
    if (settings_.oscEnabled)
        parts << (oscListening_ ? QStringLiteral("OSC ") + QString::number(settings_.oscPort) : QStringLiteral("OSC ✕"));
    if (settings_.midiEnabled) parts << QStringLiteral("MIDI ") + QString::number(midiSources_.size());
    if (parts.isEmpty()) return QStringLiteral("Remoto spento");
    return parts.join(QStringLiteral(" · "));
}

bool RemoteControl::isActive() const { return oscListening_ || (settings_.midiEnabled && !midiSources_.isEmpty()); }

void RemoteControl::setLearnMode(bool on) {
    // A target can be set while the mode is off, so clearing it also counts as a change.
    const bool changed = learnMode_ != on || (!on && learnTarget_);
    learnMode_ = on;
    if (!on) learnTarget_.reset();
    if (changed) emit learnChanged();
}

void RemoteControl::setLearnTarget(const std::optional<RemoteTarget>& target) {
    if (learnTarget_ == target) return;
    learnTarget_ = target;
    emit learnChanged();
}

void RemoteControl::setLearnKeyAction(const std::optional<RemoteAction>& action) {
    if (learnKeyAction_ == action) return;
    learnKeyAction_ = action;
    emit learnChanged();
}

// ---- OSC ----

void RemoteControl::handleOSC(const OSCMessage& message, const QString& host) {
    if (!settings_.oscEnabled) return;
    const QString source = QStringLiteral("OSC ") + host;
    if (!settings_.allowsSender(host)) {
        const double now = s_.clock ? s_.clock->now() : 0;
        // Not each refusal has to be logged: shouldLog decides by host and time.
        if (refused_.shouldLog(RemoteSettings::normalizedHost(host), now))
            addLog(source, QStringLiteral("rifiutato (indirizzo non ammesso): ") + message.address, false);
        return;
    }
    inOSC_ = true;
    const bool handled = dispatchOSC(message);
    inOSC_ = false;
    addLog(source, message.description(), handled);
}

void RemoteControl::noteDropped(uint64_t count) {
    dropsToLog_ += count;
    logDrops();
}

// Writes at most one line per kDropLogSeconds. If that is 1, 5 drops at 10.0 are written at once,
// 7 more at 10.4 are held, and a task 0.6 later writes the 7.
void RemoteControl::logDrops() {
    if (!dropsToLog_) return;
    const double now = s_.clock ? s_.clock->now() : systemMediaClock().now();
    // The small margin accepts a task that fires a hair early, which would otherwise be scheduled
    // again.
    if (lastDropLog_ && now - *lastDropLog_ < kDropLogSeconds - 1e-6) {
        // The rest of the count when the second is over, even if nothing more comes.
        if (!dropLogTask_ && s_.scheduler) {
            QPointer<RemoteControl> self(this);
            dropLogTask_ = s_.scheduler->after(*lastDropLog_ + kDropLogSeconds - now, [self] {
                if (!self) return;
                // Cleared first, or logDrops could not schedule the next task.
                self->dropLogTask_ = 0;
                self->logDrops();
            });
        }
        return;
    }
    lastDropLog_ = now;
    const QString text = QStringLiteral("Messaggi OSC scartati: %1, troppi in arrivo").arg(std::exchange(dropsToLog_, 0));
    addLog(QStringLiteral("OSC"), text, false);
    s_.show->log().log(controlTexts::logControl, text);
}

bool RemoteControl::dispatchOSC(const OSCMessage& message) {
    // Qualified to reach the free function; the bare name would find this member.
    return zevor::dispatchOSC(message, {*s_.show, tbar_, s_.modulation});
}

// ---- MIDI ----

void RemoteControl::handleMIDI(const MIDIEvent& event, const QString& source) {
    // Timecode goes to the receiver whatever the settings, and nowhere else.
    if (routeTimecode(event, s_.timecode)) return;
    if (!settings_.midiEnabled) return;
    // SysEx ends in this block: it is neither learned nor matched with the mappings.
    if (const auto* sysex = std::get_if<MIDIEvent::SysEx>(&event.value)) {
        if (settings_.mscEnabled) {
            if (auto command = MSCCommand::fromSysEx(sysex->bytes)) {
                const bool handled = dispatchMSC(*command);
                QString text = command->name();
                if (command->cue) text += QStringLiteral(" cue ") + *command->cue;
                text += QStringLiteral(" · device ") + QString::number(command->deviceID);
                addLog(QStringLiteral("MSC ") + source, text, handled);
                return;
            }
        }
        addLog(QStringLiteral("MIDI ") + source, event.description(), false);
        return;
    }
    // An event that cannot be learned, such as a note-off, goes on to the mappings, and learning
    // stays armed.
    if (learnTarget_) {
        if (auto trigger = learnable(event)) {
            // Copied because assign() emits signals, and a listener may change learnTarget_.
            const RemoteTarget target = *learnTarget_;
            assign(*trigger, target);
            learnTarget_.reset();
            emit learnChanged();
            addLog(QStringLiteral("MIDI ") + source,
                   QStringLiteral("Assegnato ") + triggerLabel(*trigger) + QStringLiteral(" → ") +
                       target.label(s_.show->cues()),
                   true);
            // The learned event ends here, so it does not also fire its new target.
            return;
        }
    }
    // Copies: a target may change the tables while they are walked.
    std::vector<std::pair<QString, MIDITrigger>> candidates(settings_.mappings.begin(), settings_.mappings.end());
    const auto& show = s_.show->cueMappings();
    candidates.insert(candidates.end(), show.begin(), show.end());
    bool handled = false;
    // The walk does not stop at a match, so a trigger present in both tables fires both targets.
    for (const auto& [key, trigger] : candidates) {
        const auto target = RemoteTarget::fromKey(key);
        if (!target) continue;
        const auto v = matchValue(trigger, event);
        if (!v) continue;
        // A fader gets each level, so controller value 0 brings it down. For the rest 127 fires,
        // and the 0 sent on release does nothing.
        if (takesValue(*target)) {
            perform(*target, *v);
            handled = true;
        } else if (*v > 0) {
            perform(*target);
            handled = true;
        }
    }
    // The note-on has usually left a line already, so an unmatched release adds none.
    if (!handled && std::holds_alternative<MIDIEvent::NoteOff>(event.value)) return;
    addLog(QStringLiteral("MIDI ") + source, event.description(), handled);
}

bool RemoteControl::dispatchMSC(const MSCCommand& command) {
    return zevor::dispatchMSC(command, settings_.mscDeviceID, *s_.show);
}

// ---- commands ----

void RemoteControl::perform(RemoteAction action, std::optional<double> value) {
    ShowController& show = *s_.show;
    // A non-finite value cancels the action, even one that needs no value.
    if (value && !std::isfinite(*value)) return;
    const auto level = value ? std::optional<double>(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
    using A = RemoteAction;
    switch (action) {
    case A::go: show.go(); break;
    case A::stop: show.stopAll(); break;
    case A::fadeOut: show.fadeOutAll(); break;
    case A::cut: show.take(TransitionKind::cut); break;
    case A::mix: show.take(TransitionKind::crossfade); break;
    case A::next: show.moveStandby(1); break;
    case A::previous: show.moveStandby(-1); break;
    // The toggles read the show's present state, not a remembered one, so they stay right after a
    // change made elsewhere.
    case A::outputToggle: show.setOutputVisible(!show.outputVisible()); break;
    case A::masterVolume:
        if (level) show.setMasterVolume(*level);
        break;
    case A::masterVideo:
        if (level) show.setMasterVideo(*level);
        break;
    case A::throughBlack: show.take(TransitionKind::fadeThroughBlack); break;
    case A::tbar:
        if (level) moveTBar(*level);
        break;
    case A::freeze: show.setFrozen(!show.engine().frozen()); break;
    case A::tapTempo:
        if (s_.modulation) s_.modulation->tap();
        break;
    case A::macro1:
    case A::macro2:
    case A::macro3:
    case A::macro4:
        // Relies on the four macros being consecutive in the enum: macro3 gives index 2.
        if (level && s_.modulation) s_.modulation->setMacro(int(action) - int(A::macro1), *level);
        break;
    case A::boardUndo: show.boardUndo(); break;
    case A::boardConfirm: show.boardConfirmReveal(); break;
    case A::boardOfferShow: show.boardOfferShow(); break;
    case A::boardOfferAccept: show.boardOfferAccept(); break;
    case A::boardOfferRefuse: show.boardOfferRefuse(); break;
    case A::boardOfferHide: show.boardOfferHide(); break;
    }
}

void RemoteControl::perform(const RemoteTarget& target, std::optional<double> value) {
    ShowController& show = *s_.show;
    if (const auto* a = std::get_if<RemoteTarget::Action>(&target.value)) return perform(a->action, value);
    if (const auto* b = std::get_if<RemoteTarget::Board>(&target.value)) return show.boardPress(b->box);
    // std::get throws for an alternative that is neither handled above nor a cue, so a new one
    // needs its own branch.
    const auto& c = std::get<RemoteTarget::CueTarget>(target.value);
    switch (c.control) {
    case CueControl::cut: show.play(c.id, TransitionKind::cut); break;
    case CueControl::mix: show.play(c.id, TransitionKind::crossfade); break;
    case CueControl::stop: show.stopCue(c.id, 0.3); break;
    case CueControl::volume:
        // Tested here because a cue's level does not pass through the check in the other
        // perform(), and clamp would let NaN through.
        if (value && std::isfinite(*value))
            if (auto binding = show.binding(c.id)) {
                Cue cue = binding->get();
                cue.volume = std::clamp(*value, 0.0, 1.0);
                binding->set(cue);
            }
        break;
    case CueControl::mute:
        if (auto binding = show.binding(c.id)) {
            Cue cue = binding->get();
            cue.muted = !cue.muted;
            binding->set(cue);
        }
        break;
    }
}

void RemoteControl::moveTBar(double value) { tbar_.move(value, *s_.show); }

// ---- keys ----

bool RemoteControl::handleKey(const RemoteKeyPress& key) {
    // Drops modifier bits outside the mask, so that they cannot keep a trigger from matching.
    const uint32_t mods = key.modifiers & KeyTrigger::kModifierMask;
    if (learnKeyAction_) {
        const RemoteAction action = *learnKeyAction_;
        // Learning ends with this key, whatever it is. It is cleared before assignKey(), whose
        // signals would otherwise reach listeners with learning still on.
        learnKeyAction_.reset();
        // Escape alone cancels; Escape with a modifier is assigned like another key.
        if (!(key.keyCode == Qt::Key_Escape && mods == 0))
            assignKey(KeyTrigger::make(key.keyCode, key.characters, mods), action);
        emit learnChanged();
        return true;
    }
    const auto fired = firedKey(key);
    if (!fired) return false;
    const QString text = fired->second.label() + QStringLiteral(" → ") + label(fired->first);
    // `fired` holds copies, so the command may change the key table.
    perform(fired->first);
    addLog(QStringLiteral("Tastiera"), text, true);
    return true;
}

// Answers without acting; it has to agree with handleKey() about which keys are taken.
bool RemoteControl::wouldUseKey(const RemoteKeyPress& key) const {
    return learnKeyAction_.has_value() || firedKey(key).has_value();
}

std::optional<std::pair<RemoteAction, KeyTrigger>> RemoteControl::firedKey(const RemoteKeyPress& key) const {
    // Stops typing in a text field and a held key from firing commands.
    if (key.textEditing || key.autoRepeat) return std::nullopt;
    const uint32_t mods = key.modifiers & KeyTrigger::kModifierMask;
    for (const auto& [raw, trigger] : settings_.keys) {
        if (!trigger.matches(key.keyCode, mods)) continue;
        const auto action = remoteActionFromRaw(raw);
        // A key has no level to give, so continuous actions are passed over, as are unknown names,
        // and the search goes on.
        if (!action || info(*action).continuous) continue;
        return std::pair{*action, trigger};
    }
    return std::nullopt;
}

// ---- learned triggers ----

void RemoteControl::assign(const MIDITrigger& trigger, const RemoteTarget& target) {
    // One trigger serves one target: it is taken out of both tables before it is entered in one.
    // Moving a controller from an action to a cue erases it in the settings and writes it in the
    // show.
    RemoteSettings next = settings_;
    std::erase_if(next.mappings, [&](const auto& e) { return e.second == trigger; });
    auto show = s_.show->cueMappings();
    const bool showHadIt = std::erase_if(show, [&](const auto& e) { return e.second == trigger; }) > 0;
    if (isShowTarget(target))
        show[target.key()] = trigger;
    else
        next.mappings[target.key()] = trigger;
    // Leaves the show alone when its table did not hold the trigger and the target does not belong
    // to it.
    if (showHadIt || isShowTarget(target)) s_.show->setCueMappings(show);
    // Set before storeSettings() and its signals, so that their listeners read the new text.
    lastAssignment_ = triggerLabel(trigger) + QStringLiteral(" → ") + target.label(s_.show->cues());
    storeSettings(std::move(next));
    // storeSettings() says nothing when only the show's table changed; when the settings' mappings
    // changed too, listeners hear this twice.
    emit mappingsChanged();
}

void RemoteControl::clearMapping(const RemoteTarget& target) {
    if (isShowTarget(target)) {
        auto show = s_.show->cueMappings();
        if (show.erase(target.key())) s_.show->setCueMappings(show);
    } else {
        RemoteSettings next = settings_;
        next.mappings.erase(target.key());
        storeSettings(std::move(next));
    }
    emit mappingsChanged();
}

std::optional<MIDITrigger> RemoteControl::trigger(const RemoteTarget& target) const {
    const auto& table = isShowTarget(target) ? s_.show->cueMappings() : settings_.mappings;
    const auto it = table.find(target.key());
    if (it == table.end()) return std::nullopt;
    return it->second;
}

void RemoteControl::assignKey(const KeyTrigger& key, RemoteAction action) {
    RemoteSettings next = settings_;
    // Frees the key from its former action, and the next line replaces the action's former key, so
    // each has one partner.
    std::erase_if(next.keys, [&](const auto& e) { return e.second == key; });
    next.keys[rawValue(action)] = key;
    lastAssignment_ = key.label() + QStringLiteral(" → ") + label(action);
    storeSettings(std::move(next));
}

void RemoteControl::clearKey(RemoteAction action) {
    RemoteSettings next = settings_;
    next.keys.erase(rawValue(action));
    storeSettings(std::move(next));
}

// ---- log ----

void RemoteControl::addLog(const QString& source, const QString& text, bool handled) {
    lastActivity_ = s_.clock ? std::optional<double>(s_.clock->now()) : std::nullopt;
    RemoteLogEntry entry;
    entry.date = wallNow(s_.wall);
    // Escaped here, once for all callers, who pass raw text.
    entry.source = escapedForLog(source);
    entry.text = escapedForLog(text);
    entry.handled = handled;
    log_.push_back(std::move(entry));
    while (log_.size() > size_t(kMaxLog)) log_.pop_front();
    emit logChanged();
}

void RemoteControl::clearLog() {
    if (log_.empty()) return;
    log_.clear();
    emit logChanged();
}

// ---- feedback ----

uint8_t RemoteControl::scaled(double level) {
    if (!(level > 0)) return 0;  // NaN too
    // 0.5 gives 63.5, rounded to 64; the minimum keeps 2.0 at 127, the largest MIDI data value.
    return uint8_t(std::lround(std::min(level, 1.0) * 127));
}

// None means that nothing is sent for this target, while 0 is a real value and is sent.
std::optional<uint8_t> RemoteControl::feedbackValue(const RemoteTarget& target) const {
    const ShowController& show = *s_.show;
    const auto on = [](bool b) { return uint8_t(b ? 127 : 0); };
    if (const auto* a = std::get_if<RemoteTarget::Action>(&target.value)) {
        using A = RemoteAction;
        switch (a->action) {
        case A::go: {
            const auto& sel = show.selection();
            // A selection whose cue is no longer in the list counts as off.
            return on(sel && findCue(show, *sel));
        }
        case A::outputToggle: return on(show.outputVisible());
        case A::masterVolume: return scaled(show.masterVolume());
        case A::masterVideo: return scaled(show.masterVideo());
        case A::tbar:
            if (!s_.tbarPosition) return std::nullopt;
            return scaled(s_.tbarPosition());
        case A::freeze: return on(show.engine().frozen());
        default: return std::nullopt;
        }
    }
    if (const auto* c = std::get_if<RemoteTarget::CueTarget>(&target.value)) {
        const Cue* cue = findCue(show, c->id);
        if (!cue) return std::nullopt;
        switch (c->control) {
        case CueControl::cut:
        case CueControl::mix: {
            // Cut and mix light alike, as long as the engine holds a clip of the cue.
            for (const auto& clip : show.engine().clipStates())
                if (clip.cue.id == c->id) return uint8_t(127);
            return uint8_t(0);
        }
        case CueControl::volume: return scaled(cue->volume);
        case CueControl::mute: return on(cue->muted);
        case CueControl::stop: return std::nullopt;
        }
        return std::nullopt;
    }
    const int n = std::get<RemoteTarget::Board>(target.value).box;
    const auto boardID = show.activeBoardID();
    if (!boardID) return std::nullopt;
    const Cue* cue = findCue(show, *boardID);
    if (!cue || !cue->board) return std::nullopt;
    const BoardSpec& board = *cue->board;
    // With reveal a box is lit until it is opened; otherwise it is lit until its prize is
    // eliminated.
    if (board.reveal) return on(board.openedBoxes().count(n) == 0);
    // Boxes count from 1, so box 3 is prizes[2]; the check comes first because the index below is
    // not tested again.
    if (n < 1 || n > int(board.prizes.size())) return std::nullopt;
    return on(board.eliminated().count(board.prizes[size_t(n - 1)].id) == 0);
}

// Runs every kFeedbackSeconds and sends only what differs from the value last sent.
void RemoteControl::sendFeedback() {
    if (!settings_.feedbackDestination || settings_.feedbackDestination->isEmpty() || !settings_.midiEnabled) return;
    if (!midiOut_) return;
    const QString& destination = *settings_.feedbackDestination;
    std::vector<std::pair<QString, MIDITrigger>> pairs(settings_.mappings.begin(), settings_.mappings.end());
    const auto& show = s_.show->cueMappings();
    pairs.insert(pairs.end(), show.begin(), show.end());
    for (const auto& [key, trigger] : pairs) {
        // A program change has no level that could be sent back.
        if (trigger.kind == MIDITrigger::Kind::program) continue;
        const auto target = RemoteTarget::fromKey(key);
        if (!target) continue;
        const auto value = feedbackValue(*target);
        if (!value) continue;
        // The trigger is part of the key, so a target moved to a new controller is sent there in
        // the next round even if its value is unchanged.
        const QString memory = destination + u'|' + key + u'|' + triggerLabel(trigger);
        const auto it = sentFeedback_.find(memory);
        if (it != sentFeedback_.end() && it->second == *value) continue;
        sentFeedback_[memory] = *value;
        midiOut_->send(trigger, *value, destination);
    }
}

}  // namespace zevor

namespace zevor {

void RemoteControl::trimSoon() {
    // What the flood's commands and the stop after it freed stays with the
    // allocator until trimmed; a moment later, once the stop's releases are done.
    const auto trim = [this] {
        trimTask_ = 0;
        ++trims_;
        // malloc_trim gives freed heap memory back to the system; it is handed to the teardown
        // pool rather than called directly here.
        workPools::teardown().run([] { malloc_trim(0); }, {});
    };
    if (!s_.scheduler) return trim();
    // Each new flood starts the wait again, so several in quick succession end in one trim.
    if (trimTask_) s_.scheduler->cancel(trimTask_);
    QPointer<RemoteControl> self(this);
    trimTask_ = s_.scheduler->after(kTrimDelaySeconds, [self, trim] {
        // The weak pointer is tested first because trim itself uses this object.
        if (self) trim();
    });
}

}  // namespace zevor
