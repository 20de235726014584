#pragma once
// What the files of the main window share: set-up and state (MainWindow.cpp),
// the top and bottom bars (MainWindowBars.cpp), the monitor section, transition
// column and programming area (MainWindowPanes.cpp), the menus and the side menu
// (MainWindowMenus.cpp).

#include "app/MainWindow.h"

#include "shell/PanelButton.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace zevor::mainWindowParts {

inline QWidget* filled(const QColor& color, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

inline PanelButton* panelButton(const QString& text, const QString& tip, QWidget* parent, int height = 24) {
    auto* b = new PanelButton(text, parent);
    b->setToolTip(tip);
    b->setMinimumButtonHeight(height);
    return b;
}

inline constexpr int kSideMenuWidth = 190;
inline constexpr int kSideMenuMaxWidth = 280;

}  // namespace zevor::mainWindowParts
