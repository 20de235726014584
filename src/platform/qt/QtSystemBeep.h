#pragma once
// QApplication::beep (silent without a QApplication), and the named sounds shipped as resources,
// played with QSoundEffect on the computer's default output, never on the show's device.

#include "platform/SystemBeep.h"

#include <memory>

class QSoundEffect;

namespace zevor {

class QtSystemBeep final : public SystemBeep {
public:
    QtSystemBeep();
    ~QtSystemBeep() override;
    void beep() override;
    void play(SystemSound sound) override;

private:
    std::unique_ptr<QSoundEffect> alarm_, takeover_;
};

}  // namespace zevor
