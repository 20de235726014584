// `run --calls PORT`: the real call server on the run's controller and engine,
// listening on 127.0.0.1 only, "callsPort" preset to PORT, the identity in the
// run's folder and the token in memory. The tick runs on the run's clock;
// network events arrive while the main loop runs (`wait`). The script verb
// `calls`, the dump section `calls` and the window "calls" of `ui open`.
#include "ProbeUi.h"
#include "RealRun.h"
#include "Script.h"
#include "Verb.h"

#include "calls/CallSystem.h"
#include "calls/audio/CallVoices.h"
#include "calls/views/CallsView.h"
#include "calls/views/QRCode.h"
#include "devicelink/SecretStore.h"
#include "media/share/VideoShare.h"
#include "platform/AppPaths.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "playback/PlaybackEngine.h"

#include <QLabel>

#include <optional>

using namespace zevor;
using namespace zevor::calls;

namespace probe {

// Empty until `--calls` is parsed. Having a value is what makes the services hook below build a
// CallsPart, so it must be set before the run starts.
std::optional<quint16>& callsRunPort() {
    static std::optional<quint16> port;
    return port;
}

// Takes "--calls PORT" out of `args`; 0 or the exit code of a bad option.
int takeCallsOptions(QStringList& args) {
    // `args` changes only on success. A missing value or "abc" leaves `ok` false; "70000" parses
    // but fails the range test, so the cast to quint16 below never cuts a number short.
    const auto at = args.indexOf(QStringLiteral("--calls"));
    if (at < 0) return 0;
    bool ok = false;
    const uint port = at + 1 < args.size() ? args[at + 1].toUInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535) {
        probe::err() << "--calls vuole una porta TCP da 1 a 65535\n";
        return 2;
    }
    callsRunPort() = quint16(port);
    args.remove(at, 2);
    return 0;
}

namespace {

// Owns the call system and what it is wired to. The settings, scheduler and clocks belong to the
// ScriptContext, which must outlive this part.
struct CallsPart {
    explicit CallsPart(ScriptContext& c) : ctx(c) {
        // Dereferences the port without a test: the part is made only when one is set. It is
        // stored before make(), so the server finds it in the settings when it starts.
        ctx.settings.setValue(QString::fromLatin1(callSettings::port), int(*callsRunPort()));
        media::VideoShare::Services s;
        s.settings = &ctx.settings;
        s.scheduler = &ctx.scheduler();
        s.encoder = &encoder;
        share = std::make_unique<media::VideoShare>(s);
        make();
    }
    // The system goes first, while the share, the secrets and the runners it was given pointers to
    // still exist.
    ~CallsPart() {
        view = nullptr;
        system.reset();
    }

    // Called by the constructor and again by `calls relaunch`. Settings, secrets and share live
    // outside the system, so a second server is handed the same ones as the first.
    void make() {
        CallSystem::Options o;
        o.settings = &ctx.settings;
        o.scheduler = &ctx.scheduler();
        // The wall clock must match the scheduler and the media clock: all three are real with
        // `run --real`, all virtual otherwise.
        o.wall = ctx.real ? &systemWallClock() : &ctx.time.wall();
        o.clock = &ctx.clock();
        o.identityRunner = &inline_;
        o.supportFolder = runPaths(ctx).supportFolder();
        o.bind = QHostAddress(QHostAddress::LocalHost);
        // The links name the one address the run listens on.
        o.addresses = [] { return QStringList{QStringLiteral("127.0.0.1")}; };
        system = std::make_unique<CallSystem>(o);
        CallServer& s = system->server();
        s.setSecrets(&secrets, &inline_);
        s.setShare(share.get());
        s.setReturnAudioFactory(returnAudioFactory(system->hub()));
        ScriptContext* c = &ctx;
        // Looks up the engine at each call and captures only the context, which outlives the
        // system. On the fake engine `playback` is null and no source counts as on air.
        s.setOnAir([c] { return c->playback ? c->playback->liveSourcesOnAir() : std::set<QString>(); });
        // Starts last, once the secrets, the share and both callbacks are in place.
        s.start();
    }

    ScriptContext& ctx;
    InlineRunner inline_;
    InlineRunner encoder;
    devicelink::MemorySecretStore secrets;  // the token of the run, in memory only
    std::unique_ptr<media::VideoShare> share;
    std::unique_ptr<CallSystem> system;
    // Not owned. Here it is only tested and cleared, never dereferenced: it tells relaunch that a
    // window was made.
    QWidget* view = nullptr;
};

// The cast is sound because only the hook at the end fills the "calls" key, with a CallsPart. Null
// means the run had no `--calls`.
CallsPart* part(ScriptContext& ctx) {
    auto it = ctx.parts.find("calls");
    return it == ctx.parts.end() ? nullptr : static_cast<CallsPart*>(it->second.get());
}

Json optionalText(const std::optional<QString>& t) { return t ? Json(t->toStdString()) : Json(nullptr); }

Json callsSection(ScriptContext& ctx) {
    auto* p = part(ctx);
    if (!p) return Json(Json::value_t::discarded);
    CallServer& s = p->system->server();
    Json addresses = Json::array();
    for (const QString& a : s.addresses()) addresses.push_back(a.toStdString());
    Json slotList = Json::array();
    for (const auto& slot : s.callSlots()) {
        Json picture = nullptr;
        // Taken once, so the size and the centre colour describe the same frame. For 640×480 the
        // pixel read is (320, 240); halving stays in range even for a 1×1 picture. Without a
        // frame, "picture" stays null.
        const QImage latest = s.latest(slot.number);
        if (!latest.isNull())
            picture = {{"width", latest.width()},
                       {"height", latest.height()},
                       {"centre", QColor(latest.pixel(latest.width() / 2, latest.height() / 2)).name().toStdString()}};
        slotList.push_back({{"number", slot.number},
                         {"guestName", slot.guestName.toStdString()},
                         {"connected", slot.connected},
                         {"onAir", slot.onAir},
                         {"picture", picture}});
    }
    Json sources = Json::array();
    for (const auto& i : s.sourceInfos())
        sources.push_back({{"id", i.id.toStdString()}, {"name", i.name.toStdString()}, {"model", i.model.toStdString()}});
    Json voices = Json::array();
    for (const auto& i : s.audioSourceInfos()) voices.push_back({{"id", i.id.toStdString()}, {"name", i.name.toStdString()}});
    Json problems = Json::object();
    // A fixed list of ids, so each key is present in every dump, null when there is no problem.
    // "call:9" lies outside the calls 1 to 4 that the verb accepts.
    for (const char* id : {"call:1", "call:2", "call:3", "call:4", "call:9"})
        problems[id] = optionalText(s.problem(QString::fromLatin1(id)));
    return {
        {"enabled", s.enabled()},
        {"listening", s.listening()},
        {"problem", optionalText(s.problem())},
        {"port", s.port()},
        {"addresses", addresses},
        {"selectedAddress", optionalText(s.selectedAddress())},
        {"slots", slotList},
        {"sourceInfos", sources},
        {"audioSourceInfos", voices},
        {"problems", problems},
        {"returnActive", p->share->returnActive()},
        {"returnAudio", optionalText(s.returnAudioRunning())},
    };
}

// Gives nothing for "0", for "x" or for a number above kSlotCount, so callers can pass the result
// on as a slot number.
std::optional<int> slotArgument(const QString& word) {
    bool ok = false;
    const int n = word.toInt(&ok);
    if (!ok || n < 1 || n > kSlotCount) return std::nullopt;
    return n;
}

// Each form is matched by its word count as well as its first word, so "link" without a number or
// "on now" falls through to the usage text at the end. Splitting on spaces means that a file name
// for `qr` cannot contain one.
std::optional<QString> callsVerb(ScriptContext& ctx, const QString& args, QTextStream& out) {
    auto* p = part(ctx);
    if (!p) return QStringLiteral("«calls» vuole run --calls PORTA");
    CallServer& s = p->system->server();
    const QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString sub = words.value(0);
    if (words.size() == 1 && (sub == u"on" || sub == u"off")) {
        s.setEnabled(sub == u"on");
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"port") {
        bool ok = false;
        const int port = words[1].toInt(&ok);
        // Only checks that the word is an integer; the number itself goes to setPort as given.
        if (!ok) return QStringLiteral("«calls port» vuole un numero");
        s.setPort(port);
        return std::nullopt;
    }
    if (words.size() == 2 && (sub == u"link" || sub == u"close")) {
        const auto n = slotArgument(words[1]);
        if (!n) return QStringLiteral("«calls ") + sub + QStringLiteral("» vuole una chiamata da 1 a 4");
        if (sub == u"link") out << s.link(*n) << "\n";
        else s.close(*n);
        return std::nullopt;
    }
    if (words.size() == 1 && sub == u"newcode") {
        s.newToken();
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"return-video" && (words[1] == u"on" || words[1] == u"off")) {
        s.setReturnVideo(words[1] == u"on");
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"return-audio") {
        // The word "none" is reserved and clears the choice; anything else is passed on as the
        // UID.
        s.setReturnAudioUID(words[1] == u"none" ? std::nullopt : std::optional<QString>(words[1]));
        return std::nullopt;
    }
    if (words.size() == 3 && sub == u"qr") {
        const auto n = slotArgument(words[1]);
        if (!n) return QStringLiteral("«calls qr» vuole una chiamata da 1 a 4");
        const QImage code = QRCode::image(s.link(*n));
        // The format is fixed to PNG, whatever the file name ends in.
        if (code.isNull() || !code.save(words[2], "PNG"))
            return QStringLiteral("non riesco a scrivere «") + words[2] + QStringLiteral("»");
        return std::nullopt;
    }
    if (words.size() == 1 && sub == u"relaunch") {
        // The window shows the server it was made with: it closes first.
        QString ignored;
        // Closing goes through the script's own `ui close`; its error is dropped because the
        // relaunch goes ahead either way.
        if (p->view) runLine(ctx, QStringLiteral("ui close calls"), out, ignored);
        p->view = nullptr;
        // The old system must be gone before make() runs: assigning over it would build and start
        // the new server while the old one still held the port.
        p->system.reset();
        p->make();
        return std::nullopt;
    }
    return QStringLiteral(
        "«calls» vuole on, off, port P, link N, close N, newcode, return-video on|off, return-audio UID|none, qr N FILE.png "
        "o relaunch");
}

// The cast fails for the label shown in runs without `--calls`, and the state is then null.
Json callsWindowState(QWidget* w) {
    auto* view = qobject_cast<CallsView*>(w);
    if (!view) return nullptr;
    Json rows = Json::array();
    bool qr = false;
    for (CallSlotRow* r : view->rows()) {
        rows.push_back({{"dot", r->dot().toStdString()},
                        {"title", r->title().toStdString()},
                        {"guest", r->guest().toStdString()},
                        {"badge", r->badge().toStdString()},
                        {"link", r->link().toStdString()}});
        // True as soon as one row has its code open; it does not say which.
        qr = qr || r->qrOpen();
    }
    return {{"status", view->statusText().toStdString()},
            {"dot", view->statusDot().toStdString()},
            {"addressLine", view->addressLine().toStdString()},
            {"rows", rows},
            {"qr", qr}};
}

// Initialised at start-up, which is what performs the registrations. They are chained with &&, so
// one that returned false would skip those after it.
const bool registered =
    registerScriptServices({nullptr,
                            [](ScriptContext& ctx) {
                                // Runs once the controller exists. Stored as shared_ptr<void>, the
                                // part still gets its own destructor.
                                if (callsRunPort()) ctx.parts["calls"] = std::make_shared<CallsPart>(ctx);
                            }}) &&
    registerScriptVerb("calls", callsVerb) && registerDumpSection("calls", callsSection) &&
    registerWindowContent(QStringLiteral("calls"),
                          {[](ScriptContext& ctx) -> QWidget* {
                               auto* p = part(ctx);
                               if (!p) return new QLabel(QStringLiteral("La finestra vuole run --calls PORTA"));
                               // The view receives a bare pointer to the current server, so it
                               // must not outlast that system.
                               auto* view = new CallsView({&p->system->server(), nullptr, &ctx.scheduler(), nullptr});
                               p->view = view;
                               return view;
                           },
                           callsWindowState});

}  // namespace
}  // namespace probe
