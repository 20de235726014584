#pragma once
// The shell's face of the remote-control service: learn state by target
// key, learned keys from the application's key events and the badge texts.


#include "shell/RemoteControlApi.h"
#include "remote/RemoteControl.h"

namespace zevor {

class ServiceRemoteControl final : public RemoteControlApi {
    Q_OBJECT
public:
    explicit ServiceRemoteControl(RemoteControl& service, QObject* parent = nullptr);

    RemoteControl& service() { return service_; }

    bool learnMode() const override { return service_.learnMode(); }
    void setLearnMode(bool on) override { service_.setLearnMode(on); }
    std::optional<QString> learnTarget() const override;
    void setLearnTarget(const std::optional<QString>& key) override;
    bool hasTrigger(const QString& key) const override;
    void clearMapping(const QString& key) override;
    bool handleKey(const QKeyEvent& event) override;
    bool wantsKey(const QKeyEvent& event) const override;
    QString statusLabel() const override { return service_.statusLabel(); }
    bool isActive() const override { return service_.isActive(); }
    std::optional<double> lastActivity() const override { return service_.lastActivity(); }

    // What the service sees of a key event: the focus widget decides whether a text is edited.
    static RemoteKeyPress keyPress(const QKeyEvent& event);

private:
    RemoteControl& service_;
};

}  // namespace zevor

