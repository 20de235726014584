/*
 * Builds the fonts, labels, buttons and palettes the setup pages share; label and projectorIcon
 * return widgets without a parent, so the caller has to put them in a layout or otherwise own
 * them.
 */
#include "layout/setup/views/SetupStyle.h"

#include "shell/Theme.h"
#include "layout/setup/StageSymbols.h"

#include <QLabel>
#include <QPushButton>

namespace zevor::setupStyle {

QFont font(double points, bool bold) {
    QFont f;
    f.setPointSizeF(points);
    if (bold) f.setWeight(QFont::Bold);
    return f;
}

QLabel* label(const QString& text, double points, bool bold, bool secondaryColour) {
    auto* l = new QLabel(text);
    l->setFont(font(points, bold));
    if (secondaryColour) {
        // Only WindowText changes, in a copy of the label's own palette, so its other colours stay
        // as they were.
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, secondary);
        l->setPalette(p);
    }
    return l;
}

void prominent(QPushButton* button, const QColor& tint) {
    // The tint goes in as #rrggbb, without any alpha. The disabled rule replaces it with grey, so
    // a button that can't be pressed loses its colour.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; border-radius: 5px; padding: 5px "
                                         "14px; font-weight: 600; }"
                                         "QPushButton:disabled { background: #3b3b3b; color: #6e6e6e; }"
                                         "QPushButton:focus { border: 2px solid white; }")
                              .arg(tint.name()));
}

QLabel* projectorIcon(int side) {
    auto* l = new QLabel;
    l->setFixedSize(side, side);
    l->setPixmap(stageSymbols::tinted(stageSymbols::icon(QStringLiteral("videoprojector")), QSize(side, side),
                                      Theme::preview));
    return l;
}

void darken(QWidget* widget) {
    widget->setPalette(Theme::darkPalette());
    widget->setAutoFillBackground(true);
}

}  // namespace zevor::setupStyle
