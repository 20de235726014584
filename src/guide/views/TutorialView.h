#pragma once
// The tutorial window's content: lessons by level in a sidebar, the chosen
// lesson's steps as cards, one current at a time, and the completion footer.
// Completed lessons live in the setting "tutorialDone" (ids joined by ",").

#include "guide/Tutorial.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QDialog;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;

namespace zevor {

class ShowController;

class TutorialView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kDoneKey = "tutorialDone";
    // Opens a window of the shell by id ("mapping", "settings"); none: the controller's request.
    using OpenWindow = std::function<void(const QString& id)>;

    explicit TutorialView(ShowController& controller, OpenWindow openWindow = {}, QWidget* parent = nullptr);
    ~TutorialView() override;

    void perform(const TutorialAction& action);
    void markDone(const QString& lessonId);

    // The completed ids as stored (pieces, doubles and unknown ones kept).
    std::set<QString> done() const;
    const TutorialLesson* lesson() const;
    void selectLesson(const std::optional<QString>& id);
    void setStep(int step);
    int step() const { return step_; }
    bool zoomOpen() const;
    QDialog* zoomDialog() const;

    struct Card {
        QString badge;  // the number, or "✓" for a step already done
        bool current = false;
        QString title;
        QString button;  // "Mostrami: …", empty without an action
    };
    struct State {
        QString progress;
        QStringList done;  // ids shown with a checkmark, in catalogue order
        std::optional<QString> lesson;
        int step = 0;  // from 1
        int steps = 0;
        bool completed = false;
        std::vector<Card> cards;
        std::optional<QString> footer;
    };
    State state() const;

private:
    void buildSidebar();
    void refreshSidebar();
    void rebuildDetail();
    void rebuildCards();
    void scrollToCurrent();
    void openZoom(const TutorialShot& shot);
    QImage pictureOf(const TutorialShot& shot);
    QString doneRaw() const;

    ShowController& c_;
    OpenWindow openWindow_;
    std::optional<QString> lessonId_;
    int step_ = 0;

    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QTreeWidget* lessons_ = nullptr;
    QStackedWidget* detailStack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* detail_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    QWidget* footer_ = nullptr;
    std::vector<QWidget*> cards_;
    QPointer<QDialog> zoom_;
    QHash<QString, QImage> pictures_;  // loaded on first show
};

}  // namespace zevor
