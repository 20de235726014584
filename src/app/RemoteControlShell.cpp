/*
 * Adapts the remote-control service to the shell's interface: targets travel as text keys and are
 * parsed here, key events are repacked as plain values, and the service's change signals are
 * passed on.
 */
#include "app/RemoteControlShell.h"


#include "app/KeyRouter.h"

#include <QApplication>
#include <QWidget>

namespace zevor {

ServiceRemoteControl::ServiceRemoteControl(RemoteControl& service, QObject* parent)
    : RemoteControlApi(parent), service_(service) {
    connect(&service_, &RemoteControl::learnChanged, this, &RemoteControlApi::learnChanged);
    connect(&service_, &RemoteControl::mappingsChanged, this, &RemoteControlApi::mappingsChanged);
}

std::optional<QString> ServiceRemoteControl::learnTarget() const {
    if (const auto& t = service_.learnTarget()) return t->key();
    return std::nullopt;
}

void ServiceRemoteControl::setLearnTarget(const std::optional<QString>& key) {
    // A key that cannot be parsed has the same effect as no key: the service receives an empty
    // target.
    service_.setLearnTarget(key ? RemoteTarget::fromKey(*key) : std::nullopt);
}

bool ServiceRemoteControl::hasTrigger(const QString& key) const {
    const auto target = RemoteTarget::fromKey(key);
    return target && service_.trigger(*target).has_value();
}

void ServiceRemoteControl::clearMapping(const QString& key) {
    if (const auto target = RemoteTarget::fromKey(key)) service_.clearMapping(*target);
}

// Both handleKey() and wantsKey() go through this conversion, so the service judges the same
// values in either case. Text is lowered, so "G" and "g" arrive alike in characters.
RemoteKeyPress ServiceRemoteControl::keyPress(const QKeyEvent& event) {
    RemoteKeyPress k;
    k.keyCode = uint32_t(event.key());
    k.characters = event.text().toLower();
    k.modifiers = uint32_t(event.modifiers().toInt());
    k.autoRepeat = event.isAutoRepeat();
    k.textEditing = isTextEditing(QApplication::focusWidget());
    return k;
}

bool ServiceRemoteControl::handleKey(const QKeyEvent& event) { return service_.handleKey(keyPress(event)); }

bool ServiceRemoteControl::wantsKey(const QKeyEvent& event) const { return service_.wouldUseKey(keyPress(event)); }

}  // namespace zevor

