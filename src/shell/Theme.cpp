/*
 * Turns the shared colours into Qt palettes, adding a few greys for text, fields and check boxes.
 * apply sets the application's style and then its dark palette; checkBoxPalette derives a variant
 * from the palette the caller passes in.
 */
#include "shell/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace zevor::Theme {

namespace {
const QColor kText(235, 235, 235);
const QColor kDisabledText(128, 128, 128);
const QColor kField = QColor::fromRgbF(0.20f, 0.20f, 0.20f);
const QColor kBox = QColor::fromRgbF(0.40f, 0.40f, 0.40f);
}  // namespace

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, kField);
    p.setColor(QPalette::AlternateBase, panelRaised);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::PlaceholderText, kDisabledText);
    p.setColor(QPalette::Button, control);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, panelRaised);
    p.setColor(QPalette::ToolTipText, kText);
    p.setColor(QPalette::Highlight, preview);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, learnAssigned);
    p.setColor(QPalette::LinkVisited, learnable);
    p.setColor(QPalette::Light, border.lighter(150));
    p.setColor(QPalette::Midlight, border);
    p.setColor(QPalette::Mid, control);
    p.setColor(QPalette::Dark, panel);
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a colour group writes the active, inactive and disabled groups alike, so
    // the grey for disabled texts has to come after the lines above; set earlier, it would be
    // overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kDisabledText);
    return p;
}

void apply(QApplication& app) {
    // create returns null when the style is not available; the palette is then set on the current
    // style. setStyle takes ownership.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    app.setPalette(darkPalette());
}

QPalette checkBoxPalette(const QPalette& base) {
    QPalette p = base;
    p.setColor(QPalette::Base, kBox);
    p.setColor(QPalette::Text, Qt::white);  // the tick
    p.setColor(QPalette::WindowText, kText);
    return p;
}

}  // namespace zevor::Theme
