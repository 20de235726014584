#pragma once
// The content of the window "Tabellone": the console from which the operator plays the game of
// one board cue. It keeps no game state: every action is one controller call, and it redraws
// from the controller and the engine, updating its widgets in place.

#include "board/ConsoleArm.h"

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace zevor {

class ShowController;
struct BoardSpec;
struct Cue;

class BoardConsoleView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kConfirmTapKey = "boardConfirmTap";
    static constexpr const char* kShowContentsKey = "boardShowContents";

    explicit BoardConsoleView(ShowController& controller, QWidget* parent = nullptr);
    ~BoardConsoleView() override;

    // What the console shows, read off its widgets (for scripts and tests).
    struct BoxState {
        int number = 0;
        QString line;
        bool enabled = false, armed = false, opened = false;
    };
    struct PrizeState {
        int number = 0;
        QString label;
        int column = 0, row = 0;
        bool enabled = false, out = false, highlighted = false, armed = false;
    };
    struct State {
        std::optional<QString> cue;  // the cue's number; none in the empty state
        bool onAir = false;
        QString badge, offerBadge;
        QStringList banner;  // empty without boxes
        std::vector<BoxState> boxes;
        std::vector<PrizeState> prizes;
        QString counter;
    };
    State state() const;

    // Re-reads the show and the engine (also run after every change they report).
    void refresh();
    // The board cue shown; none in the empty state.
    const std::optional<QUuid>& cueID() const { return cueID_; }
    const std::optional<int>& armed() const { return arm_.armed(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void scheduleRefresh();
    void rebuildBoxes(int count);
    void layOutBoxes();
    void rebuildPrizes(const BoardSpec& spec);
    void fillHeader(const std::vector<Cue>& boardCues, bool onAir);
    void fillOffer(const BoardSpec& spec);
    void fillBanner(const BoardSpec& spec);
    void fillBoxes(const BoardSpec& spec);
    void fillPrizes(const BoardSpec& spec);
    void fillFooter(const BoardSpec& spec);
    void tap(int number);
    void confirmRestart();
    void confirmRedraw();
    bool confirmTapOn() const;
    bool showContentsOn() const;
    const BoardSpec* spec() const;

    ShowController& controller_;
    board::ConsoleArm arm_;
    std::optional<QUuid> cueID_;
    int listener_ = -1;
    bool refreshPending_ = false;
    bool filling_ = false;

    QStackedLayout* pages_ = nullptr;
    QLabel* cueTitle_ = nullptr;
    QComboBox* picker_ = nullptr;
    QLabel* onAirBadge_ = nullptr;
    QPushButton* airButton_ = nullptr;
    QFrame* offerPanel_ = nullptr;
    QLabel* offerBadge_ = nullptr;
    QLineEdit* offerField_ = nullptr;
    QPushButton* showOffer_ = nullptr;
    QPushButton* acceptOffer_ = nullptr;
    QPushButton* refuseOffer_ = nullptr;
    QPushButton* hideOffer_ = nullptr;
    QFrame* banner_ = nullptr;
    QLabel* bannerTitle_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QWidget* bannerButtons_ = nullptr;
    QPushButton* closeBox_ = nullptr;
    QPushButton* confirmBox_ = nullptr;
    QWidget* boxesSection_ = nullptr;
    QLabel* toBeDrawn_ = nullptr;
    QGridLayout* boxesGrid_ = nullptr;
    std::vector<QPushButton*> boxes_;
    int boxColumns_ = 0;
    QLabel* counter_ = nullptr;
    QLabel* gridHint_ = nullptr;
    QHBoxLayout* prizeColumns_ = nullptr;
    std::vector<QPushButton*> prizes_;
    std::vector<QPushButton*> highlights_;
    int prizeGridCount_ = -1;
    int prizeGridColumns_ = -1;
    bool prizeGridBoxes_ = false;
    QPushButton* undo_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* redraw_ = nullptr;
    QCheckBox* showContents_ = nullptr;
    QCheckBox* confirmTap_ = nullptr;
};

}  // namespace zevor
