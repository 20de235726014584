#pragma once
// The settings window: "Generale", "Controllo remoto", "PipeWire e NDI".

#include <QWidget>

#include <functional>

class QTabWidget;
class QCheckBox;

namespace zevor {

class SettingsStore;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(SettingsStore& settings, QWidget* parent = nullptr);

    // Replaces the placeholder of a tab with its real pane (remote control, video share).
    void setRemotePane(QWidget* pane);
    void setVideoSharePane(QWidget* pane);

    QTabWidget* tabs() const { return tabs_; }
    QCheckBox* splashToggle() const { return splash_; }

private:
    void replaceTab(int index, QWidget* pane);

    SettingsStore& settings_;
    QTabWidget* tabs_;
    QCheckBox* splash_;
};

}  // namespace zevor
