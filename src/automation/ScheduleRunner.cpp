/*
 * Carries out the show's timed actions: scheduled entries, the idle cue, the actions on opening a
 * show, and the reopening of the last show at launch. It registers itself with the automation and
 * works by polling: each check compares the wall clock with the due time armed for each entry,
 * fires what is due and arms the next occurrence. Entries, idle time and opening mostly end in the
 * same step, which acts on the controller and records the event. It also keeps the login and
 * reopen preferences and signals their changes.
 */
#include "automation/ScheduleRunner.h"

#include "control/ShowController.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace zevor {

namespace {
// Beyond this the clock jumped (a sleep, a change of the system time): the
// missed occurrences are not walked one by one.
constexpr qint64 kLongGapMs = 8LL * 24 * 3600 * 1000;

QString clockText(int hour, int minute) {
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}
}  // namespace

ScheduleRunner::ScheduleRunner(ShowAutomation& automation, ShowController& controller, Services services,
                               QObject* parent)
    : QObject(parent), automation_(automation), controller_(controller), services_(std::move(services)) {
    if (!services_.zone.isValid()) services_.zone = QTimeZone::systemTimeZone();
    if (services_.settings) reopenLastShow_ = services_.settings->boolean(QLatin1String(kReopenKey), false);
    if (services_.login) launchAtLogin_ = services_.login->enabled();
    // Last, so that the automation gets an object whose preferences are already loaded.
    automation_.setDuties(this);
}

// The automation holds a plain pointer to this object, so it is taken back before anything is
// destroyed.
ScheduleRunner::~ScheduleRunner() {
    automation_.setDuties(nullptr);
    if (opening_ && services_.scheduler) services_.scheduler->cancel(*opening_);
}

void ScheduleRunner::log(const QString& text) { controller_.log().log(QLatin1String(kCategory), text); }

// The pointer leads into the controller's own list and holds only while that list is unchanged. No
// id and an unknown id both give null.
const Cue* ScheduleRunner::cueWith(const std::optional<QUuid>& id) const {
    if (!id) return nullptr;
    for (const auto& c : controller_.cues())
        if (c.id == *id) return &c;
    return nullptr;
}

// One pass over the schedule in two phases: first the due times are worked out and the new set is
// stored, then the collected actions run. Without a wall clock nothing is timed.
void ScheduleRunner::checkSchedule() {
    if (!services_.wall) return;
    const QDateTime now = services_.wall->now().toTimeZone(services_.zone);
    // A copy: the actions may change the schedule.
    const ShowSchedule s = controller_.schedule();
    if (!s.enabled || controller_.followsPrincipal) {
        // Switched on again later, every entry counts from that moment.
        armed_.clear();
        idleSince_.reset();
        return;
    }
    struct Fire {
        ScheduleEntry entry;
    };
    std::vector<Fire> fires;
    std::map<QUuid, Armed> next;
    for (const auto& e : s.entries) {
        // Entries are tracked by id, so of several enabled ones that share an id only the first
        // counts.
        if (!e.enabled || next.count(e.id)) continue;
        Armed a;
        auto it = armed_.find(e.id);
        // Only a change of time or weekdays arms the entry again. A new action or cue keeps the
        // due time and takes effect at the next firing.
        if (it != armed_.end() && it->second.hour == e.hour && it->second.minute == e.minute &&
            it->second.weekdays == e.weekdays) {
            a = it->second;
        } else {
            // New, edited or switched on: the first firing strictly after now.
            a = Armed{e.hour, e.minute, e.weekdays, e.nextFire(now, services_.zone)};
        }
        bool missLogged = false;
        // Steps through each occurrence that has come since the last check. After three days
        // without one, a daily entry passes here several times: occurrences within the late limit
        // fire, and the older ones share a single log line.
        while (a.due && *a.due <= now) {
            const qint64 late = a.due->msecsTo(now);
            if (late <= kLateLimitMs) {
                fires.push_back({e});
            } else if (!missLogged) {
                missLogged = true;
                log(QStringLiteral("orario %1 non eseguito: era previsto %2")
                        .arg(clockText(e.hour, e.minute),
                             QLocale(QLocale::Italian, QLocale::Italy)
                                 .toString(a.due->toTimeZone(services_.zone), QStringLiteral("d MMMM 'alle' HH:mm"))));
            }
            // From the due time, so an hour that comes twice fires once.
            a.due = late > kLongGapMs ? e.nextFire(now, services_.zone) : e.nextFire(*a.due, services_.zone);
        }
        next[e.id] = std::move(a);
    }
    // Replacing the whole map forgets entries that were deleted or switched off, so switching one
    // on again arms it from that moment instead of firing an old due time.
    armed_ = std::move(next);
    // Runs only after armed_ is replaced: an action that leads back into a check finds the due
    // times already moved on and does not fire twice. The entries in fires are copies, so the
    // actions may also edit the schedule.
    for (const auto& f : fires)
        perform(f.entry.action, f.entry.cueID, QStringLiteral("Orario ") + clockText(f.entry.hour, f.entry.minute));
    checkIdle(s, now);
}

void ScheduleRunner::checkIdle(const ShowSchedule& s, const QDateTime& now) {
    // The wait counts only while the idle cue is set, the show is not in prepare mode, no clip is
    // in the engine and no automation runs. One check that finds otherwise starts the count over.
    const bool quiet = s.idleEnabled && s.idleCueID && controller_.workMode() != WorkMode::prepare &&
                       controller_.engine().clipStates().empty() && automation_.runs().empty();
    if (!quiet) {
        idleSince_.reset();
        return;
    }
    // The first quiet check only starts the clock, so the idle cue needs at least two checks.
    if (!idleSince_) {
        idleSince_ = now;
        return;
    }
    // A delay of 0.1 minutes or less, zero and negative values included, counts as 6 seconds; 0.5
    // gives 30. The tiny amount added below keeps rounding from delaying a wait that is exactly
    // over.
    const double threshold = s.idleMinutes <= 0.1 ? 6.0 : s.idleMinutes * 60.0;
    if (double(idleSince_->msecsTo(now)) / 1000.0 + 1e-9 < threshold) return;
    // Cleared before acting, so a cue that is missing or starts nothing is tried again after a
    // full wait and not at every check.
    idleSince_.reset();
    perform(ScheduleAction::go, s.idleCueID, QStringLiteral("Inattività"));
}

std::vector<ScheduleRunner::Due> ScheduleRunner::dueTimes() const {
    std::vector<Due> out;
    for (const auto& e : controller_.schedule().entries) {
        // Entries that no check has armed yet have no due time and are left out.
        auto it = armed_.find(e.id);
        if (it != armed_.end() && it->second.due && e.enabled) out.push_back({e.id, *it->second.due});
    }
    return out;
}

void ScheduleRunner::missingCue(const QString& key, const QString& reason) {
    // One log line for each reason and cue, however often the action comes round. The key is freed
    // when the cue is found again or a show opens.
    if (!missingLogged_.insert(key).second) return;
    log(QStringLiteral("cue non trovato (%1)").arg(reason));
}

void ScheduleRunner::perform(ScheduleAction action, const std::optional<QUuid>& cueID, const QString& reason) {
    // Described before acting, because the action may change the cues that the text names.
    const QString text = describe(action, cueID);
    switch (action) {
    case ScheduleAction::go: {
        const QString key = reason + u'|' + (cueID ? cueID->toString() : QString());
        const Cue* c = cueWith(cueID);
        if (!c) {
            missingCue(key, reason);
            return;
        }
        missingLogged_.erase(key);
        // Copied out of the list first, since triggering may change the list that c points into.
        const QUuid id = c->id;
        controller_.trigger(id, std::nullopt);
        break;
    }
    case ScheduleAction::goStandby: controller_.go(); break;
    case ScheduleAction::fadeOut: controller_.fadeOutAll(); break;
    case ScheduleAction::stopAll: controller_.stopAll(); break;
    case ScheduleAction::outputOn: controller_.setOutputVisible(true); break;
    case ScheduleAction::outputOff: controller_.setOutputVisible(false); break;
    }
    record(reason, text);
}

void ScheduleRunner::record(const QString& reason, const QString& text) {
    const QDateTime now = services_.wall ? services_.wall->now().toTimeZone(services_.zone) : QDateTime();
    QString event = now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" · ") + reason + QStringLiteral(": ") + text;
    // The text holds the time to the second, so the same event twice within one second is
    // signalled once.
    if (lastEvent_ == event) return;
    lastEvent_ = std::move(event);
    emit lastEventChanged();
}

QString ScheduleRunner::describe(ScheduleAction action, const std::optional<QUuid>& cueID) const {
    switch (action) {
    case ScheduleAction::go:
        if (const Cue* c = cueWith(cueID)) return QStringLiteral("GO cue ") + c->number + QStringLiteral(" · ") + c->displayName();
        return QStringLiteral("GO di un cue (da scegliere)");
    case ScheduleAction::goStandby: return QStringLiteral("GO dello standby");
    case ScheduleAction::fadeOut: return QStringLiteral("Fade to black");
    case ScheduleAction::stopAll: return QStringLiteral("Stop tutto");
    case ScheduleAction::outputOn: return QStringLiteral("Accendi l'uscita");
    case ScheduleAction::outputOff: return QStringLiteral("Spegni l'uscita");
    }
    return {};
}

std::optional<QString> ScheduleRunner::nextSummary(const ShowSchedule& schedule) const {
    if (!schedule.enabled || !services_.wall) return std::nullopt;
    const QDateTime now = services_.wall->now().toTimeZone(services_.zone);
    // The armed time wins: it is what will actually fire (a missed check
    // does not move it).
    std::optional<ScheduleHit> hit;
    for (const auto& e : schedule.entries) {
        if (!e.enabled) continue;
        std::optional<QDateTime> when;
        auto it = armed_.find(e.id);
        // An armed time is used only if the entry still has the time and days it was armed with
        // and the time lies ahead. After an edit, until the next check, the time is computed
        // afresh.
        if (it != armed_.end() && it->second.hour == e.hour && it->second.minute == e.minute &&
            it->second.weekdays == e.weekdays && it->second.due && *it->second.due > now)
            when = it->second.due;
        else
            when = e.nextFire(now, services_.zone);
        // With equal times the entry that comes first in the list stays.
        if (when && (!hit || *when < hit->when)) hit = ScheduleHit{e, *when};
    }
    if (!hit) return std::nullopt;
    const QDateTime when = hit->when.toTimeZone(services_.zone);
    // Counts calendar days, not hours: at 23:50 an entry for 00:10 is "domani", though it is 20
    // minutes away.
    const qint64 days = now.date().daysTo(when.date());
    const QString format = days == 0   ? QStringLiteral("'oggi alle' HH:mm")
                           : days == 1 ? QStringLiteral("'domani alle' HH:mm")
                                       : QStringLiteral("dddd d MMMM 'alle' HH:mm");
    return QLocale(QLocale::Italian, QLocale::Italy).toString(when, format) + QStringLiteral(": ") +
           describe(hit->entry.action, hit->entry.cueID);
}

void ScheduleRunner::showOpened() {
    idleSince_.reset();
    missingLogged_.clear();
    // Any show that opened ends the wait for a reopen to finish.
    if (services_.settings) services_.settings->remove(QLatin1String(kReopenPendingKey));
    // The delayed task works on the schedule as it was when the show opened; edits made during the
    // delay do not change what it does.
    const ShowSchedule copy = controller_.schedule();
    if (!copy.enabled || (!copy.openOutput && !copy.openCueID) || !services_.scheduler) return;
    QPointer<ScheduleRunner> self(this);
    opening_ = services_.scheduler->after(kOpeningDelay, [self, copy] {
        if (!self) return;
        self->opening_.reset();
        const QString reason = QStringLiteral("Apertura show");
        // The output comes on before the cue goes, so the cue does not start on a hidden output.
        if (copy.openOutput) {
            self->controller_.setOutputVisible(true);
            self->record(reason, self->describe(ScheduleAction::outputOn, std::nullopt));
        }
        if (copy.openCueID) self->perform(ScheduleAction::go, copy.openCueID, reason);
    });
}

// Reopens the last show unless a file is already waiting to be opened. A stored mark guards
// against a show that brings the program down at every start: it is set before opening and removed
// once the opening has ended, so finding it here means the last attempt did not finish.
void ScheduleRunner::appLaunched() {
    if (!reopenLastShow_ || controller_.pendingOpenURL || !services_.settings) return;
    const auto path = services_.settings->text(QLatin1String(settingKeys::lastShowPath));
    if (!path || path->isEmpty() || !QFileInfo::exists(*path)) return;
    if (services_.settings->boolean(QLatin1String(kReopenPendingKey), false)) {
        log(QStringLiteral("«%1» non è stato riaperto: l'apertura automatica precedente non è terminata. "
                           "Aprilo a mano quando sei pronto.")
                .arg(QFileInfo(*path).fileName()));
        return;
    }
    // Must come before the opening; set afterwards, it would not be there after a crash.
    services_.settings->setValue(QLatin1String(kReopenPendingKey), true);
    if (controller_.mainWindow()) {
        QPointer<ScheduleRunner> self(this);
        controller_.open(*path, [self](bool opened) {
            // A refused file finished too; only a crash leaves the mark.
            if (self && !opened && self->services_.settings)
                self->services_.settings->remove(QLatin1String(kReopenPendingKey));
        });
    } else {
        // Without a window the path is left for later, and the mark stays until showOpened removes
        // it.
        controller_.pendingOpenURL = *path;
    }
}

void ScheduleRunner::setReopenLastShow(bool on) {
    // Stored even when the value is unchanged; only the signal depends on a real change.
    if (services_.settings) services_.settings->setValue(QLatin1String(kReopenKey), on);
    if (reopenLastShow_ == on) return;
    reopenLastShow_ = on;
    emit reopenLastShowChanged();
}

void ScheduleRunner::setLoginError(std::optional<QString> e) {
    if (loginError_ == e) return;
    loginError_ = std::move(e);
    emit loginErrorChanged();
}

void ScheduleRunner::setLaunchAtLogin(bool on) {
    std::optional<QString> error = services_.login ? services_.login->setEnabled(on)
                                                   : std::optional<QString>(QStringLiteral("avvio all'accesso non disponibile"));
    if (error)
        setLoginError(QStringLiteral("Il sistema non ha accettato la richiesta: ") + *error +
                      QStringLiteral(". Si può fare a mano aggiungendo KIVO Zevor alle applicazioni d'avvio della sessione."));
    else
        setLoginError(std::nullopt);
    // Read back from the system instead of trusting the request: when the change fails, the shown
    // state stays what it really is and only the error text changes.
    const bool state = services_.login && services_.login->enabled();
    if (state == launchAtLogin_) return;
    launchAtLogin_ = state;
    emit launchAtLoginChanged();
}

}  // namespace zevor
