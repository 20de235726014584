#pragma once
// Views of `zevor-probe grab` that other probe files add: each draws itself
// after the script has run and returns the exit code.
#include "Script.h"

#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace probe {

// `size` is --size when given.
using GrabView = std::function<int(ScriptContext&, std::optional<QSize> size, const QString& png)>;

inline std::map<QString, GrabView>& grabViews() {
    static std::map<QString, GrabView> all;
    return all;
}

inline bool registerGrabView(const QString& name, GrabView view) {
    grabViews()[name] = std::move(view);
    return true;
}

}  // namespace probe
