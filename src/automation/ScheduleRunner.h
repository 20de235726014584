#pragma once
// The show's clock-time duties on the automation clock: the weekly schedule,
// the idle loop, the show-opening actions, reopening the last show at launch
// and launch at login. Main thread only; every action goes through the
// controller's public commands.

#include "automation/LoginItem.h"
#include "automation/ShowAutomation.h"
#include "model/Schedule.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <QObject>
#include <QTimeZone>

#include <map>
#include <optional>
#include <set>

namespace zevor {

class ScheduleRunner final : public QObject, public ClockDuties {
    Q_OBJECT
public:
    static constexpr double kOpeningDelay = 1.5;
    static constexpr qint64 kLateLimitMs = 60'000;
    static constexpr const char* kCategory = "Programmazione";
    static constexpr const char* kReopenKey = "reopenLastShow";
    // Set while an automatic reopen runs; still set at the next launch means
    // the previous one never finished.
    static constexpr const char* kReopenPendingKey = "reopenLastShowPending";

    struct Services {
        WallClock* wall = nullptr;
        Scheduler* scheduler = nullptr;
        SettingsStore* settings = nullptr;
        LoginItem* login = nullptr;  // none: launch at login is refused
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    struct Due {
        QUuid entryID;
        QDateTime when;
    };

    ScheduleRunner(ShowAutomation& automation, ShowController& controller, Services services,
                   QObject* parent = nullptr);
    ~ScheduleRunner() override;

    // ClockDuties
    void checkSchedule() override;
    void showOpened() override;
    void appLaunched() override;

    void perform(ScheduleAction action, const std::optional<QUuid>& cueID, const QString& reason);
    QString describe(ScheduleAction action, const std::optional<QUuid>& cueID) const;
    std::optional<QString> nextSummary(const ShowSchedule& schedule) const;

    const std::optional<QString>& lastEvent() const { return lastEvent_; }
    // The next due time of each enabled entry, in list order.
    std::vector<Due> dueTimes() const;
    const std::optional<QDateTime>& idleSince() const { return idleSince_; }

    bool reopenLastShow() const { return reopenLastShow_; }
    void setReopenLastShow(bool on);
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool on);
    const std::optional<QString>& loginError() const { return loginError_; }

signals:
    void lastEventChanged();
    void reopenLastShowChanged();
    void launchAtLoginChanged();
    void loginErrorChanged();

private:
    struct Armed {
        int hour = 0;
        int minute = 0;
        std::vector<int> weekdays;
        std::optional<QDateTime> due;
    };
    const Cue* cueWith(const std::optional<QUuid>& id) const;
    void record(const QString& reason, const QString& text);
    void missingCue(const QString& key, const QString& reason);
    void checkIdle(const ShowSchedule& s, const QDateTime& now);
    void setLoginError(std::optional<QString> e);
    void log(const QString& text);

    ShowAutomation& automation_;
    ShowController& controller_;
    Services services_;
    std::map<QUuid, Armed> armed_;
    std::optional<QDateTime> idleSince_;
    std::optional<QString> lastEvent_;
    std::set<QString> missingLogged_;
    bool reopenLastShow_ = false;
    bool launchAtLogin_ = false;
    std::optional<QString> loginError_;
    std::optional<Scheduler::TaskId> opening_;
};

}  // namespace zevor
