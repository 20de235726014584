/*
 * Decides the window's page and words its texts from the arguments alone, keeping no state. The
 * caller stores the returned mode and clears its add request when told to. The order of the tests
 * in onShown() sets which request wins.
 */
#include "layout/setup/StageWindowRules.h"

#include <cmath>

namespace zevor {

QString StageWindowRules::modeName(Mode mode) {
    switch (mode) {
    case Mode::home: return QStringLiteral("home");
    case Mode::wizard: return QStringLiteral("wizard");
    case Mode::editor: return QStringLiteral("editor");
    }
    return {};
}

StageWindowRules::Opened StageWindowRules::onShown(Mode current, bool pendingImport, bool hasScreens, size_t outputs,
                                                   bool addRequested) {
    // An import wins over everything, and an add request stays pending.
    if (pendingImport) return {Mode::editor, false};
    // Without screens and with fewer than two outputs the wizard opens, dropping any add request.
    // With two or more outputs the current page can stay.
    if (!hasScreens && outputs < 2) return {Mode::wizard, addRequested};
    if (addRequested) return {Mode::home, false};
    return {current, false};
}

QString StageWindowRules::summary(const ScreenLayout& layout, size_t outputs) {
    const size_t n = layout.screens.size();
    const QString screens = n == 0   ? QStringLiteral("nessuno schermo")
                            : n == 1 ? QStringLiteral("1 schermo")
                                     : QString::number(n) + QStringLiteral(" schermi");
    const QString projectors =
        outputs == 1 ? QStringLiteral("1 proiettore") : QString::number(outputs) + QStringLiteral(" proiettori");
    // Fractions are cut, not rounded: 1079.9 shows as 1079, and NaN or infinity as 0.
    const auto whole = [](double v) { return QString::number(std::isfinite(v) ? std::trunc(v) : 0, 'f', 0); };
    return screens + QStringLiteral(" · ") + projectors + QStringLiteral(" · tela ") + whole(layout.canvasWidth) +
           QStringLiteral(" × ") + whole(layout.canvasHeight) + QStringLiteral(" px");
}

QString StageWindowRules::blackHint(bool on) {
    return on ? QStringLiteral("Si proietta solo dentro le forme degli schermi")
              : QStringLiteral("«Tutti gli schermi» riempie tutta la tela");
}

}  // namespace zevor
