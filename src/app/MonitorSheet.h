#pragma once
// The control monitors' sheet: one row per monitor (on/off, name, display or
// window, content), adding and removing monitors, and re-reading the displays.
// Every edit is a controller call.

#include <QUuid>
#include <QWidget>

class QVBoxLayout;
class QPushButton;

namespace zevor {

class ShowController;

class MonitorSheet : public QWidget {
    Q_OBJECT
public:
    explicit MonitorSheet(ShowController& controller, QWidget* parent = nullptr);

    // The row widgets of a monitor (tests and the tutorial find them by name).
    QWidget* row(const QUuid& monitorID) const;
    QPushButton* addButton() const { return add_; }
    QPushButton* refreshDisplaysButton() const { return refresh_; }

private:
    void rebuild();
    void fitWindow();

    ShowController& c_;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* refresh_ = nullptr;
};

}  // namespace zevor
