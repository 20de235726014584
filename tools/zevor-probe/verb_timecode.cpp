// zevor-probe timecode: the LTC decoder on a WAV file and the timecode
// arithmetic; and, for `run` scripts, the timeline runner and the timecode
// receiver on the run's clock (script verb `timecode`, dump section `automation`).
#include "Script.h"
#include "Verb.h"

#include "audio/WavFile.h"
#include "automation/LtcDecoder.h"
#include "automation/ScheduleRunner.h"
#include "automation/ShowAutomation.h"
#include "automation/Timecode.h"
#include "automation/TimecodeReceiver.h"

#include <cmath>

namespace {

using namespace zevor;

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Takes "--name VALUE" out of args; an empty optional when absent, an error when the value is missing.
bool takeOption(QStringList& args, const QString& name, std::optional<QString>& value) {
    // Takes the first occurrence together with the next word, whatever that word looks like, so
    // --add -1 works. A repeated option stays in args and makes the caller's word count fail.
    const auto at = args.indexOf(name);
    if (at < 0) return true;
    if (at + 1 >= args.size()) return false;
    value = args[at + 1];
    args.remove(at, 2);
    return true;
}

// Works on its own copy of args, because takeOption() removes what it reads. Prints one line per
// decoded frame, and returns 0 also when the file held no frame.
int decodeLtc(QStringList args) {
    std::optional<QString> fpsText, channelText;
    if (!takeOption(args, QStringLiteral("--fps"), fpsText) || !takeOption(args, QStringLiteral("--channel"), channelText) ||
        args.size() != 1) {
        probe::err() << "uso: zevor-probe timecode decode-ltc WAV [--fps R] [--channel N]\n";
        return 2;
    }
    std::optional<double> fps;
    // The assignment in the condition runs only with --fps given. Without it fps stays empty and
    // each frame keeps the rate the decoder gave it.
    if (fpsText && !(fps = number(*fpsText)).has_value()) {
        probe::err() << "frequenza non valida: " << *fpsText << "\n";
        return 2;
    }
    int channel = 0;
    if (channelText) {
        bool ok = false;
        channel = channelText->toInt(&ok);
        if (!ok || channel < 0) {
            probe::err() << "canale non valido: " << *channelText << "\n";
            return 2;
        }
    }
    QString error;
    auto wav = readWav(args[0], &error);
    if (!wav) {
        probe::err() << "Impossibile leggere «" << args[0] << "»: " << error << "\n";
        return 1;
    }
    // Channels count from 0: a stereo file accepts 0 and 1, and 2 stops here. The test must
    // precede feed(), where channel is added to the sample pointer.
    if (channel >= wav->channels) {
        probe::err() << "il file ha " << wav->channels << " canali\n";
        return 1;
    }
    LtcDecoder decoder(wav->sampleRate);
    decoder.setOnFrame([&](Timecode t, int64_t at) {
        if (fps) {
            t.fps = *fps;
            // Replacing the rate means the drop-frame flag has to be worked out again. A rate with
            // integer rate 30 is drop-frame when it lies at least 0.01 from 30: 29.97 is 0.03 away
            // and qualifies, 30 itself does not.
            t.dropFrame = Timecode::integerRate(*fps) == 30 && std::abs(*fps - 30) >= 0.01;
        }
        probe::out() << t.text() << " " << at << "\n";
    });
    // Samples are interleaved, so the start is shifted by the channel and the step is the channel
    // count: channel 1 of a stereo file reads samples 1, 3, 5 and so on.
    decoder.feed(wav->samples.data() + channel, wav->frames(), size_t(wav->channels));
    return 0;
}

int convert(QStringList args) {
    std::optional<QString> fpsText, secondsText, addText;
    // --fps is required in both forms. With --seconds no free word may remain; otherwise exactly
    // one must, the timecode itself.
    if (!takeOption(args, QStringLiteral("--fps"), fpsText) || !takeOption(args, QStringLiteral("--seconds"), secondsText) ||
        !takeOption(args, QStringLiteral("--add"), addText) || !fpsText || args.size() != (secondsText ? 0 : 1)) {
        probe::err() << "uso: zevor-probe timecode convert (HH:MM:SS:FF | --seconds S) --fps R [--add N]\n";
        return 2;
    }
    const auto fps = number(*fpsText);
    if (!fps) {
        probe::err() << "frequenza non valida: " << *fpsText << "\n";
        return 2;
    }
    Timecode t;
    if (secondsText) {
        // Any number reads, not-a-number and infinities among them: the conversion holds them.
        bool ok = false;
        const double s = secondsText->toDouble(&ok);
        if (!ok) {
            probe::err() << "secondi non validi: " << *secondsText << "\n";
            return 2;
        }
        t = Timecode::from(s, *fps);
    } else {
        auto parsed = Timecode::parse(args[0], *fps);
        if (!parsed) {
            probe::err() << "timecode non valido a " << *fpsText << " fps: " << args[0] << "\n";
            return 1;
        }
        t = *parsed;
    }
    if (addText) {
        bool ok = false;
        const qlonglong n = addText->toLongLong(&ok);
        if (!ok) {
            probe::err() << "numero di fotogrammi non valido: " << *addText << "\n";
            return 2;
        }
        t = t.adding(n);
    }
    probe::out() << "timecode " << t.text() << "\n"
                 << "secondi " << QString::number(t.totalSeconds(), 'f', 6) << "\n"
                 << "frequenza " << t.rateLabel() << "\n";
    return 0;
}

int runTimecode(const QStringList& all) {
    QStringList args = all;
    // takeFirst() removes the sub-command, so the two functions receive just their own words.
    // Without words sub is empty and the usage is printed.
    const QString sub = args.isEmpty() ? QString() : args.takeFirst();
    if (sub == QLatin1String("decode-ltc")) return decodeLtc(args);
    if (sub == QLatin1String("convert")) return convert(args);
    probe::err() << "uso: zevor-probe timecode decode-ltc WAV [--fps R] [--channel N] | "
                    "timecode convert (HH:MM:SS:FF | --seconds S) --fps R [--add N]\n";
    return 2;
}

// ---- run scripts ----

struct Automation {
    // Declared first because runner is built on it and schedule on runner: members are destroyed
    // in reverse order, so the receiver goes last.
    std::unique_ptr<TimecodeReceiver> receiver;
    std::unique_ptr<ShowAutomation> runner;
    std::unique_ptr<ScheduleRunner> schedule;  // made once the controller is
    ~Automation() { schedule.reset(); }
};

// Creates the receiver and runner on first use and keeps them in ctx.parts, so each caller in a
// run shares them. schedule stays null until the start hook at the end makes it.
Automation& automationOf(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["automation"];
    if (!part) {
        auto a = std::make_shared<Automation>();
        TimecodeReceiver::Services s;
        s.settings = &ctx.settings;
        s.clock = &ctx.clock();
        s.scheduler = &ctx.scheduler();
        // Captures ctx by reference, so the receiver must not log once ctx is gone.
        s.log = [&ctx](const QString& c, const QString& t) { ctx.log.log(c, t); };
        a->receiver = std::make_unique<TimecodeReceiver>(std::move(s));
        a->runner = std::make_unique<ShowAutomation>(ctx.clock(), ctx.scheduler(), *a->receiver);
        part = a;
    }
    return *std::static_pointer_cast<Automation>(part);
}

}  // namespace

namespace probe {
// The run's schedule runner (for `grab schedule`).
zevor::ScheduleRunner* scheduleRunnerOf(ScriptContext& ctx) { return automationOf(ctx).schedule.get(); }
// The run's timeline runner and timecode receiver (for `grab timeline-editor`).
zevor::ShowAutomation* timelineRunnerOf(ScriptContext& ctx) { return automationOf(ctx).runner.get(); }
// The pointers from these accessors stay owned by ctx.parts. Asking creates the receiver and
// runner if needed, so they are not null, unlike the schedule runner before the controller exists.
zevor::TimecodeReceiver* timecodeReceiverOf(ScriptContext& ctx) { return automationOf(ctx).receiver.get(); }
}  // namespace probe

namespace {

// timecode HH:MM:SS:FF RATE [locate]
std::optional<QString> timecodeVerb(probe::ScriptContext& ctx, const QString& line, QTextStream&) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool locate = words.size() == 3 && words[2] == QLatin1String("locate");
    if (words.size() != 2 && !locate) return QStringLiteral("uso: timecode HH:MM:SS:FF FREQUENZA [locate]");
    const auto fps = number(words[1]);
    if (!fps || *fps <= 0) return QStringLiteral("frequenza non valida: ") + words[1];
    const auto t = Timecode::parse(words[0], *fps);
    if (!t) return QStringLiteral("timecode non valido: ") + words[0];
    // Fetched after the checks, so a wrong line neither creates the automation nor changes its
    // source.
    auto& a = automationOf(ctx);
    // As if it came over MIDI time code when no source was chosen.
    if (a.receiver->source() == TimecodeSource::off) a.receiver->setSource(TimecodeSource::mtc);
    a.receiver->receive(*t, locate);
    return std::nullopt;
}

// clock YYYY-MM-DDTHH:MM:SS (local time)
std::optional<QString> clockVerb(probe::ScriptContext& ctx, const QString& line, QTextStream&) {
    const QDateTime t = QDateTime::fromString(line, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid()) return QStringLiteral("uso: clock AAAA-MM-GGTHH:MM:SS (ora locale), non «") + line + QStringLiteral("»");
    if (ctx.real) return QStringLiteral("«clock» non si usa con --real: l'orologio è quello del sistema");
    ctx.time.setWallNow(t);
    return std::nullopt;
}

Json scheduleSection(probe::ScriptContext& ctx) {
    auto& a = automationOf(ctx);
    // Until the start hook has run with the controller there is no schedule runner, and the
    // section is null.
    if (!a.schedule) return nullptr;
    const auto& s = ctx.controller->schedule();
    Json entries = Json::array();
    const auto due = a.schedule->dueTimes();
    for (const auto& e : s.entries) {
        Json next = nullptr;
        // The loop does not stop at a match, so with several due times for an entry the last one
        // is shown; without one next stays null.
        for (const auto& d : due)
            if (d.entryID == e.id) next = d.when.toString(Qt::ISODate).toStdString();
        entries.push_back({{"time", QStringLiteral("%1:%2").arg(e.hour, 2, 10, QLatin1Char('0')).arg(e.minute, 2, 10, QLatin1Char('0')).toStdString()},
                           {"enabled", e.enabled},
                           {"action", rawValue(e.action).toStdString()},
                           {"next", next}});
    }
    const auto& idle = a.schedule->idleSince();
    const auto summary = a.schedule->nextSummary(s);
    const auto& last = a.schedule->lastEvent();
    return {
        {"enabled", s.enabled},
        {"now", (ctx.real ? systemWallClock().now() : ctx.time.wallNow()).toString(Qt::ISODate).toStdString()},
        {"entries", entries},
        {"idle", {{"counting", idle.has_value()}, {"since", idle ? Json(idle->toString(Qt::ISODate).toStdString()) : Json(nullptr)}}},
        {"next", summary ? Json(summary->toStdString()) : Json(nullptr)},
        {"lastEvent", last ? Json(last->toStdString()) : Json(nullptr)},
    };
}

Json automationSection(probe::ScriptContext& ctx) {
    auto& a = automationOf(ctx);
    auto& c = *ctx.controller;
    // Hides the file's number() inside this function. Gives the number of the cue with this id, or
    // the id as text when no cue in the list has it.
    auto number = [&](const QUuid& id) -> Json {
        for (const auto& q : c.cues())
            if (q.id == id) return q.number.toStdString();
        return json::uuidText(id).toStdString();
    };
    Json runs = Json::array();
    for (const auto& r : a.runner->runs())
        runs.push_back({{"cue", number(r.cueID)},
                        {"position", json::finite(r.position)},
                        {"length", json::finite(r.length)},
                        {"chasing", r.chasing}});
    Json unhooked = Json::array();
    for (const auto& id : a.runner->unhooked()) unhooked.push_back(number(id));
    const auto& tc = *a.receiver;
    const auto position = tc.position();
    return {
        {"timelines", runs},
        {"unhooked", unhooked},
        {"timecode",
         {{"source", rawValue(tc.source()).toStdString()},
          {"text", tc.displayText().toStdString()},
          {"state", tc.stateLabel().toStdString()},
          {"running", tc.isRunning()},
          {"position", position ? Json(json::finite(*position)) : Json(nullptr)}}},
    };
}

// Registers during static initialisation. The && chain stops at the first call that returns false,
// so later ones would then not run.
const bool registered =
    probe::registerScriptServices({[](probe::ScriptContext& ctx, ControllerServices& s) {
                                       // Runs while the controller's services are being filled, so
                                       // the runner is made before the controller and given to it.
                                       s.automation = automationOf(ctx).runner.get();
                                   },
                                   [](probe::ScriptContext& ctx) {
                                       auto& a = automationOf(ctx);
                                       // Attached before the schedule runner is built on it and
                                       // before appLaunched(), which therefore finds a runner with
                                       // its controller.
                                       a.runner->attach(*ctx.controller);
                                       ScheduleRunner::Services s;
                                       // Must be the same choice as in the schedule section, or
                                       // the dump's now would come from another clock than the due
                                       // times.
                                       s.wall = ctx.real ? &systemWallClock() : &ctx.time.wall();
                                       s.scheduler = &ctx.scheduler();
                                       s.settings = &ctx.settings;
                                       a.schedule = std::make_unique<ScheduleRunner>(*a.runner, *ctx.controller, s);
                                       // The run is a launch: the clock runs from its start.
                                       a.runner->appLaunched();
                                   }}) &&
    probe::registerScriptVerb("timecode", timecodeVerb) && probe::registerScriptVerb("clock", clockVerb) &&
    probe::registerDumpSection("automation", automationSection) && probe::registerDumpSection("schedule", scheduleSection);

}  // namespace

// Repeats the syntax of both sub-commands; the usage texts in decodeLtc(), convert() and
// runTimecode() have to change with it.
ZEVOR_PROBE_VERB("timecode", "decode-ltc WAV [--fps R] [--channel N] | convert (HH:MM:SS:FF | --seconds S) --fps R [--add N]",
                 runTimecode);
