#pragma once
// The sheet in which one timeline cue is built: its name, duration and end
// action, a trial run, the timecode bar, a ruler over one lane per event with
// draggable blocks, a playhead while it runs, and adding, sorting and closing.
// It reads and writes the cue through the controller's binding.

#include "automation/TimelineEditing.h"
#include "control/ShowController.h"

#include <QUuid>
#include <QWidget>

class QShowEvent;

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class AudioInputList;
class Scheduler;
class ShowAutomation;
class TimecodeReceiver;
class TimelineLane;
class TimelineRuler;
class TimelinePlayhead;

class TimelineEditorView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ShowAutomation* automation = nullptr;  // none: no trial state or playhead
        TimecodeReceiver* timecode = nullptr;  // none: no timecode bar
        const AudioInputList* inputs = nullptr;
        Scheduler* scheduler = nullptr;  // required: the playhead's and the bar's redraw
    };
    TimelineEditorView(ShowController& controller, const QUuid& cueID, Services services, QWidget* parent = nullptr);
    ~TimelineEditorView() override;

    // Re-reads the cue and the run.
    void refresh();
    // The scale the lanes are drawn at (points per second) and the view's length.
    double pps() const { return pps_; }
    double viewLength() const { return viewLength_; }
    // Where the playhead stands, in seconds; none while the timeline does not run.
    std::optional<double> playheadSeconds() const;
    // One line per part shown (header, timecode, ruler, each event, playhead), for the probe.
    QStringList describe() const;

signals:
    // "Fine" or "Chiudi"; a sheet dialog around the view is closed too.
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QUuid eventID;
        QWidget* widget = nullptr;
        QComboBox* target = nullptr;
        QComboBox* action = nullptr;
        QComboBox* transition = nullptr;
        TimelineLane* lane = nullptr;
        QLineEdit* time = nullptr;
    };
    void buildEditor();
    void rebuildRows(const Cue& cue);
    void updateRow(Row& row, const Cue& cue, const TimelineEvent& event);
    void updateScale();
    void updatePlayhead();
    void editEvent(const QUuid& eventID, const std::function<void(TimelineEvent&)>& change);
    void edit(const std::function<void(Cue&)>& change);
    void dismiss();
    // Return presses the shown page's button ("Fine" or "Chiudi").
    void claimDefault();
    std::optional<Cue> cue() const;

    ShowController& controller_;
    QUuid cueID_;
    Services s_;
    std::optional<CueBinding> binding_;
    std::optional<uint64_t> timer_;
    double pps_ = 1;
    double viewLength_ = 5;
    double length_ = 0;

    QStackedLayout* pages_ = nullptr;
    QWidget* editor_ = nullptr;
    QWidget* missing_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* duration_ = nullptr;
    QComboBox* end_ = nullptr;
    QPushButton* trial_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    TimelineRuler* ruler_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    TimelinePlayhead* playhead_ = nullptr;
    QToolButton* add_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QPushButton* sort_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<Row> rowWidgets_;
    std::vector<TargetChoice> choices_;  // every cue but the timeline
};

// One event's lane: the block, its label and tooltip, and its drag.
class TimelineLane final : public QWidget {
    Q_OBJECT
public:
    explicit TimelineLane(QWidget* parent = nullptr);
    void setEvent(const TimelineEvent& event, double duration, double pps, QString label, QString tooltip);
    QRectF blockRect() const;
    const QString& label() const { return label_; }
    const QString& blockTooltip() const { return tooltip_; }
    QColor blockColour() const;

    // A new time during a drag (every step is an edit).
    std::function<void(double time)> dragged;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    TimelineEvent event_;
    double duration_ = 0.1;
    double pps_ = 1;
    QString label_;
    QString tooltip_;
    std::optional<double> pressX_;
    std::optional<double> dragStart_;  // the event's time when the drag began
};

class TimelineRuler final : public QWidget {
    Q_OBJECT
public:
    explicit TimelineRuler(QWidget* parent = nullptr);
    void setScale(double length, double pps);
    std::vector<double> ticks() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double length_ = 5;
    double pps_ = 1;
};

class TimelinePlayhead final : public QWidget {
    Q_OBJECT
public:
    explicit TimelinePlayhead(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace zevor
