#pragma once
// The "Controllo remoto" tab of the settings window: OSC and MIDI reception,
// feedback and MSC, the command list with its MIDI, key and OSC columns, the
// show's cue and board assignments, and the monitor of received messages.
// Every control writes the service at once; the pane reads it back on each
// change, so a learn or a device plugged in shows while it is open.


#include "remote/RemotePane.h"

#include <QListWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class Scheduler;
class ShowController;

// Small symbols drawn in one colour, by symbol name.
QIcon remoteSymbol(const QString& name, const QColor& color, int size = 14);

// Messages the service logged, oldest at the top, and "Pulisci".
class ActivityMonitor : public QWidget {
    Q_OBJECT
public:
    explicit ActivityMonitor(RemoteControl& remote, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QPushButton* clearButton() const { return clear_; }
    bool showsPlaceholder() const;
    void refresh();

private:
    RemoteControl& remote_;
    QListWidget* list_;
    QPushButton* clear_;
    QStackedWidget* stack_;
    QWidget* placeholder_;
    std::vector<QUuid> shown_;
    bool opened_ = false;
};

class RemoteSettingsPane : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QStringList()> localAddresses;     // none: the OSC server's own list
        std::function<void(const QString&)> copyText;    // none: the clipboard
    };

    RemoteSettingsPane(RemoteControl& remote, ShowController& show, Scheduler& scheduler, Hooks hooks = {},
                       QWidget* parent = nullptr);
    ~RemoteSettingsPane() override;

    void refresh();
    ActivityMonitor* monitor() const { return monitor_; }
    // One line per visible row, section by section, as the operator reads them.
    QStringList describe() const;

    struct CommandRow;
    struct AssignmentRow;

private:
    void buildOsc(QVBoxLayout* form);
    void buildMidi(QVBoxLayout* form);
    void buildCommands(QVBoxLayout* form);
    void refreshAssignments();
    void editSettings(const std::function<void(RemoteSettings&)>& edit);

    RemoteControl& remote_;
    ShowController& show_;
    Scheduler& scheduler_;
    Hooks hooks_;

    QCheckBox* oscSwitch_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLabel* statusSymbol_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* address_ = nullptr;
    QLineEdit* hosts_ = nullptr;
    QWidget* warning_ = nullptr;
    QToolButton* oscCommandsToggle_ = nullptr;
    QWidget* oscCommands_ = nullptr;

    QCheckBox* midiSwitch_ = nullptr;
    QLabel* sources_ = nullptr;
    QComboBox* feedback_ = nullptr;
    QCheckBox* mscSwitch_ = nullptr;
    QLabel* mscDeviceLabel_ = nullptr;
    QComboBox* mscDevice_ = nullptr;
    QLabel* mscNote_ = nullptr;

    QCheckBox* learnSwitch_ = nullptr;
    std::vector<std::unique_ptr<CommandRow>> commandRows_;

    QWidget* assignmentsBox_ = nullptr;
    QVBoxLayout* assignmentsLayout_ = nullptr;
    std::vector<QString> assignmentKeys_;
    std::vector<std::unique_ptr<AssignmentRow>> assignmentRows_;

    ActivityMonitor* monitor_ = nullptr;
};

}  // namespace zevor

