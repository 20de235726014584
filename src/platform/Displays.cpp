/*
 * Derives a display's id and shown texts from the values passed in alone, so equal input gives
 * equal results in each run.
 */
#include "platform/Displays.h"

namespace zevor {

QString ScreenInfo::label() const {
    QString s = name + QStringLiteral(" — ") + QString::number(size.width()) + QChar(0x00D7) +
                QString::number(size.height());
    if (isMain) s += QStringLiteral(" (principale)");
    return s;
}

uint32_t displayIdForName(const QString& connectorName) {
    uint32_t h = 2166136261u;
    // Reading the bytes as unsigned keeps one above 127 from being sign-extended into the upper
    // bits of the hash.
    for (unsigned char c : connectorName.toUtf8()) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

QString displayShownName(const QString& manufacturer, const QString& model, const QString& connector) {
    const QString maker = manufacturer.simplified();
    const QString product = model.simplified();
    // Without a model, the connector tells two displays of the same maker apart: "Acme" gives
    // "Acme HDMI-1".
    if (product.isEmpty()) return maker.isEmpty() ? connector : maker + QLatin1Char(' ') + connector;
    // Some displays repeat the maker at the start of the model.
    if (maker.isEmpty() || product.startsWith(maker, Qt::CaseInsensitive)) return product;
    return maker + QLatin1Char(' ') + product;
}

}  // namespace zevor
