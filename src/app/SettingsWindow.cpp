/*
 * Builds a window of three tabs. The first holds a checkbox that stores the splash choice as soon
 * as it is toggled. The other two start with a centred text and are swapped for real panes through
 * replaceTab(), whose callers use the fixed indexes 1 and 2, so the order in which the tabs are
 * added here must not change.
 */
#include "app/SettingsWindow.h"

#include "shell/Texts.h"
#include "app/Startup.h"
#include "platform/Settings.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zevor {

namespace {
// Has no parent until addTab() takes it over.
QWidget* placeholder(const QString& text) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* label = new QLabel(text, w);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    l->addWidget(label);
    return w;
}
}  // namespace

SettingsWindow::SettingsWindow(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setWindowTitle(texts::settingsTitle);
    setProperty("zevorWindowId", QStringLiteral("settings"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);

    auto* general = new QWidget;
    auto* gl = new QVBoxLayout(general);
    splash_ = new QCheckBox(texts::showSplash, general);
    // Set before the signal is connected, so opening the window does not write the setting back.
    splash_->setChecked(showSplashSetting(settings_));
    splash_->setToolTip(texts::showSplashTip);
    connect(splash_, &QCheckBox::toggled, this, [this](bool on) { settings_.setValue(QStringLiteral("showSplash"), on); });
    gl->addWidget(splash_);
    gl->addStretch(1);

    tabs_->addTab(general, QIcon::fromTheme(QStringLiteral("preferences-system")), texts::generalTab);
    tabs_->addTab(placeholder(texts::remoteTabPending),
                  QIcon::fromTheme(QStringLiteral("network-wireless")), texts::remoteTab);
    tabs_->addTab(placeholder(texts::videoShareTabPending),
                  QIcon::fromTheme(QStringLiteral("video-display")), texts::videoShareTab);
    resize(520, 360);
}

void SettingsWindow::replaceTab(int index, QWidget* pane) {
    // Read before the removal, which discards them; the new pane takes over both.
    const QString text = tabs_->tabText(index);
    const QIcon icon = tabs_->tabIcon(index);
    QWidget* old = tabs_->widget(index);
    // removeTab() only takes the page out and leaves it alive, hence the delete. A second call for
    // the same tab therefore deletes the pane set by the first.
    tabs_->removeTab(index);
    delete old;
    tabs_->insertTab(index, pane, icon, text);
}

void SettingsWindow::setRemotePane(QWidget* pane) { replaceTab(1, pane); }
void SettingsWindow::setVideoSharePane(QWidget* pane) { replaceTab(2, pane); }

}  // namespace zevor
