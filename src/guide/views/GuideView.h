#pragma once
// The built-in guide's window content: the topic list on the left, bound to the
// controller's guide topic, and the chosen topic's sections on the right.

#include "control/WorkMode.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zevor {

class ShowController;

class GuideView : public QWidget {
    Q_OBJECT
public:
    explicit GuideView(ShowController& controller, QWidget* parent = nullptr);

    struct State {
        GuideTopic topic = GuideTopic::start;
        QString header;
        QStringList sections;  // headings in order
        QStringList buttons;   // texts of the buttons shown, in reading order
    };
    State state() const;

private:
    void showTopic();
    void onRowChanged(int row);

    ShowController& c_;
    QListWidget* topics_ = nullptr;
    QLabel* titleIcon_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* tutorial_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* sectionsLayout_ = nullptr;
    QPushButton* stageSetup_ = nullptr;
    GuideTopic shown_ = GuideTopic::start;
    QStringList headings_;
};

}  // namespace zevor
