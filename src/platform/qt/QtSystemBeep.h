#pragma once
// QApplication::beep (silent without a QApplication).

#include "platform/SystemBeep.h"

namespace zevor {

class QtSystemBeep final : public SystemBeep {
public:
    void beep() override;
};

}  // namespace zevor
