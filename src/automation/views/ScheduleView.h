#pragma once
// The content of the "Programmazione" window: the show's schedule (switch,
// entries, opening actions, idle loop) and the two start-up options of the
// application. It edits the controller's schedule and reads the runner.

#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace zevor {

class ScheduleRunner;
class ShowController;

class ScheduleView final : public QWidget {
    Q_OBJECT
public:
    ScheduleView(ShowController& controller, ScheduleRunner* runner, QWidget* parent = nullptr);

    // Re-reads everything shown (also run every 30 s for "Prossimo orario").
    void refresh();

private:
    void rebuildRows();
    void fillCuePicker(QComboBox* box, const std::optional<QUuid>& selection, const QString& noneLabel);

    ShowController& controller_;
    ScheduleRunner* runner_;
    QCheckBox* enabled_ = nullptr;
    QLabel* next_ = nullptr;
    QLabel* lastTitle_ = nullptr;
    QLabel* last_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QCheckBox* openOutput_ = nullptr;
    QComboBox* openCue_ = nullptr;
    QCheckBox* idleEnabled_ = nullptr;
    QDoubleSpinBox* idleMinutes_ = nullptr;
    QLabel* idleText_ = nullptr;
    QComboBox* idleCue_ = nullptr;
    QCheckBox* login_ = nullptr;
    QLabel* loginError_ = nullptr;
    QCheckBox* reopen_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<QUuid> rowIDs_;
};

}  // namespace zevor
