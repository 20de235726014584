#pragma once
// What the shell needs of the remote control: MIDI learn state, the learned
// keyboard triggers and the status shown in the bottom bar. It is also the
// controller's remote service (entering live ends learning). The remote-control
// service implements it (ServiceRemoteControl); LocalRemoteControl keeps the
// learn state alone, for views tested without the service.

#include "shell/Texts.h"
#include "control/Services.h"

#include <QKeyEvent>
#include <QObject>
#include <QString>

#include <optional>
#include <set>

namespace zevor {

class RemoteControlApi : public QObject, public RemoteControlService {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RemoteControlApi() override = default;

    bool learnMode() const override = 0;
    void setLearnMode(bool on) override = 0;
    // Target keys: a command name ("go"), "cue.<uuid>.<control>" or "board.<n>".
    virtual std::optional<QString> learnTarget() const = 0;
    virtual void setLearnTarget(const std::optional<QString>& key) = 0;
    virtual bool hasTrigger(const QString& key) const = 0;
    virtual void clearMapping(const QString& key) = 0;
    // Learned keyboard triggers; true when the key was used.
    virtual bool handleKey(const QKeyEvent& event) = 0;
    // Whether handleKey would use the key, asked before menu shortcuts see it.
    virtual bool wantsKey(const QKeyEvent&) const { return false; }

    // Bottom-bar badge.
    virtual QString statusLabel() const = 0;
    virtual bool isActive() const = 0;
    // Media-clock seconds of the last received message, if any.
    virtual std::optional<double> lastActivity() const = 0;

signals:
    void learnChanged();
    void mappingsChanged();
};

// Learn state kept locally, no triggers and no inputs.
class LocalRemoteControl : public RemoteControlApi {
    Q_OBJECT
public:
    using RemoteControlApi::RemoteControlApi;

    bool learnMode() const override { return learn_; }
    void setLearnMode(bool on) override;
    std::optional<QString> learnTarget() const override { return target_; }
    void setLearnTarget(const std::optional<QString>& key) override;
    bool hasTrigger(const QString& key) const override { return assigned_.count(key) > 0; }
    void clearMapping(const QString& key) override;
    bool handleKey(const QKeyEvent&) override { return false; }
    QString statusLabel() const override { return texts::remoteOff; }
    bool isActive() const override { return false; }
    std::optional<double> lastActivity() const override { return std::nullopt; }

    // For tests and for the stand-in: mark a key as assigned.
    void assign(const QString& key);

private:
    bool learn_ = false;
    std::optional<QString> target_;
    std::set<QString> assigned_;
};

}  // namespace zevor
