#pragma once
// The pane "Controllo show": runs the pre-show check when shown and on "Controlla di nuovo",
// sums it up in one coloured line and lists every issue; a click on a cue's issue makes that cue
// the standby cue. The list does not follow the show until the next run.

#include "control/Services.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace zevor {

class ShowController;

class ShowCheckPane final : public QWidget {
    Q_OBJECT
public:
    explicit ShowCheckPane(ShowController& controller, QWidget* parent = nullptr);

    void run();
    // A click on row `row` of the list.
    void clickRow(int row);

    // What the pane shows, read off its widgets (for scripts and tests).
    struct Row {
        QString severity;  // "errore", "attenzione", "nota"
        QString title;
        QString detail;
        bool arrow = false;
    };
    struct State {
        QString summary;
        QString colour;     // "rosso", "arancione", "verde"
        QString checkedAt;  // empty before the first run
        bool empty = false; // the "Tutto pronto" picture
        std::vector<Row> issues;
    };
    State state() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    ShowController& controller_;
    std::vector<ShowCheckIssue> issues_;
    std::optional<QDateTime> checkedAt_;
    QLabel* summary_ = nullptr;
    QLabel* time_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QString colour_;
};

}  // namespace zevor
