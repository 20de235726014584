/*
 * Changes the local learn state and emits a signal only when a value really changed, so repeated
 * calls stay silent.
 */
#include "shell/RemoteControlApi.h"

namespace zevor {

void LocalRemoteControl::setLearnMode(bool on) {
    if (learn_ == on) return;
    learn_ = on;
    // Cleared before the signal, so listeners see both changes at once.
    if (!on) target_.reset();
    emit learnChanged();
}

void LocalRemoteControl::setLearnTarget(const std::optional<QString>& key) {
    if (target_ == key) return;
    target_ = key;
    emit learnChanged();
}

void LocalRemoteControl::clearMapping(const QString& key) {
    if (assigned_.erase(key)) emit mappingsChanged();
}

void LocalRemoteControl::assign(const QString& key) {
    if (assigned_.insert(key).second) emit mappingsChanged();
}

}  // namespace zevor
