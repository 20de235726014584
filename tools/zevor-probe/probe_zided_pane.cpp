// The pane «iPad di zided» in a `run --real --zided`: `zided pane open|close|switch on|off|
// role ID "ENTRY"|forget ID`, the dump section `zidedPane`, and `grab zided` (over the run's
// server, else over one that does not listen). The pane is offscreen, built as the application
// builds it; its forget confirmation is answered by `answer N` and listed by `alerts`.
#include "GrabViews.h"
#include "Verb.h"
#include "Script.h"
#include "probe_zided.h"

#include "devicelink/Discovery.h"
#include "devicelink/SecretStore.h"
#include "scan/ScanServer.h"
#include "zided/views/ZidedView.h"
#include "zided/views/ZidedViewSource.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

using namespace zevor;

namespace probe {

namespace {

// A server that is never started: the pane as it looks with the service off.
struct IdleServer {
    // Neither loads the keys nor starts the server, and the keys sit on a store in memory instead
    // of the one the run opens. The server holds pointers to the members declared before it, so it
    // must stay the last of them.
    explicit IdleServer(ScriptContext& ctx) : keys(store, ctx.work, zided::ZidedServer::kKeyService) {
        zided::ZidedServer::Options o;
        o.serviceName = scan::systemScanServiceName();
        o.address = QHostAddress::LocalHost;
        server = std::make_unique<zided::ZidedServer>(
            o, zided::ZidedServer::Services{&ctx.settings, &ctx.scheduler(), &keys, &discovery, ctx.controller.get()});
    }
    devicelink::MemorySecretStore store;
    devicelink::KeyRing keys;
    devicelink::FakeDiscovery discovery;
    std::unique_ptr<zided::ZidedServer> server;
};

// Joins a server to an offscreen view by way of the source. The view refers to the source and the
// source to the server, so they are built in that order and taken down in the opposite one. The
// server is not owned: it must outlive this object, whose destructor still calls it.
struct PanePart {
    PanePart(ScriptContext& ctx, zided::ZidedServer& server) {
        source = std::make_unique<zided::ServiceZidedSource>(server, *ctx.controller);
        view = std::make_unique<zided::ZidedView>(*source, &ctx.alerts);
        // With this attribute show() lays the widget out and makes isVisible() true without a
        // window on the screen. The code below uses that visibility as the pane's open or closed
        // state.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->setWindowTitle(QStringLiteral("iPad di zided"));
        view->resize(560, 520);
    }
    ~PanePart() {
        view.reset();  // it closes pairing on the server through the source
        source.reset();
    }
    std::unique_ptr<zided::ServiceZidedSource> source;
    std::unique_ptr<zided::ZidedView> view;
};

// Deferred deletions are sent explicitly because processEvents() alone may leave them queued.
// Several rounds let the events posted by one round be handled in the next, while the fixed count
// keeps a source of endless events from blocking the script.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Null until the first `zided pane open`. A closed pane is only hidden and is still returned, so
// callers that need it open must also test isVisible().
PanePart* paneOf(ScriptContext& ctx) {
    auto it = ctx.parts.find("zidedPane");
    return it == ctx.parts.end() ? nullptr : static_cast<PanePart*>(it->second.get());
}

// One pane for each run: if it exists, it is returned as it is and the server argument is not
// used. The removal hook is therefore added once, when the pane is made.
PanePart& makePane(ScriptContext& ctx, zided::ZidedServer& server) {
    if (auto* p = paneOf(ctx)) return *p;
    auto part = std::make_shared<PanePart>(ctx, server);
    ctx.parts["zidedPane"] = part;
    // The pane goes before the server and the controller it reads.
    ctx.beforeControllerGoes.push_back([&ctx] { ctx.parts.erase("zidedPane"); });
    return *part;
}

// Takes off one pair of quotes: "Cue 3" with its quotes has 7 characters, and mid(1, 5) leaves Cue
// 3. The size test keeps a lone quote, which both starts and ends the text, from being cut.
QString unquoted(const QString& text) {
    return text.size() > 1 && text.startsWith(u'"') && text.endsWith(u'"') ? text.mid(1, text.size() - 2) : text;
}

Json textsJson(const QStringList& lines) {
    Json out = Json::array();
    for (const QString& l : lines) out.push_back(l.toStdString());
    return out;
}

// Three results: discarded when the run has no control-room server, null when the pane was never
// opened or is hidden, and an object while it is open.
Json section(ScriptContext& ctx) {
    if (!zidedServerOf(ctx)) return Json(Json::value_t::discarded);
    auto* p = paneOf(ctx);
    if (!p || !p->view->isVisible()) return nullptr;
    const auto pin = p->view->pin();
    Json rows = Json::array();
    for (const auto& r : p->view->rows())
        rows.push_back({{"id", r.id.toStdString()},
                        {"name", r.name.toStdString()},
                        {"status", r.status.toStdString()},
                        {"role", r.role.toStdString()},
                        {"entries", textsJson(r.entries)}});
    return {{"texts", textsJson(p->view->texts())}, {"pin", pin ? Json(pin->toStdString()) : Json(nullptr)}, {"rows", rows}};
}

// `grab zided`: the pane as the script left it, over the run's server or an idle one.
int grabPane(ScriptContext& ctx, std::optional<QSize> size, const QString& png) {
    // Keeps the stand-alone server alive for as long as the temporary pane below uses it.
    std::unique_ptr<IdleServer> idle;
    zided::ZidedServer* server = zidedServerOf(ctx);
    PanePart* pane = paneOf(ctx);
    std::unique_ptr<PanePart> own;
    // A pane the script made is reused with its state, even if hidden. Otherwise a temporary one
    // is made, which never enters ctx.parts and so stays invisible to the dump and to the `pane`
    // verbs.
    if (!pane) {
        if (!server) {
            idle = std::make_unique<IdleServer>(ctx);
            server = idle->server.get();
        }
        own = std::make_unique<PanePart>(ctx, *server);
        pane = own.get();
    }
    if (size) pane->view->resize(*size);
    if (!pane->view->isVisible()) pane->view->show();
    // Lets layout and pending updates finish, so that the picture and the texts show the settled
    // pane.
    settle();
    const bool saved = pane->view->grab().save(png, "PNG");
    if (saved) {
        out() << QFileInfo(png).absoluteFilePath() << "\n";
        for (const QString& l : pane->view->texts()) out() << l << "\n";
    } else {
        err() << "Impossibile scrivere \"" << png << "\"\n";
    }
    // The pane first: its destructor closes pairing on the server, which may be the idle one
    // released next.
    own.reset();
    idle.reset();
    return saved ? 0 : 1;
}

const bool registered = registerDumpSection("zidedPane", section) && registerGrabView(QStringLiteral("zided"), grabPane);

}  // namespace

// Returns nothing on success and a message otherwise. `open` and `close` work in any state; the
// other forms act through the view's own controls and need a visible pane.
std::optional<QString> zidedPaneVerb(ScriptContext& ctx, zided::ZidedServer& server, const QString& args) {
    const QString sub = args.section(QLatin1Char(' '), 0, 0);
    const QString rest = args.section(QLatin1Char(' '), 1).trimmed();
    const auto usage = QStringLiteral("«zided pane» vuole open, close, switch on|off, role ID \"VOCE\" o forget ID");
    if (sub == u"open" && rest.isEmpty()) {
        auto& p = makePane(ctx, server);
        if (!p.view->isVisible()) p.view->show();
        settle();
        return std::nullopt;
    }
    if (sub == u"close" && rest.isEmpty()) {
        // Hiding keeps the view and its source, so the next `open` shows the same object. Closing
        // a pane that was never made is not an error.
        if (auto* p = paneOf(ctx)) p->view->hide();
        settle();
        return std::nullopt;
    }
    // Unknown words are turned away before the visibility test, so a misspelling gets the usage
    // text and not the advice to open the pane. `open` or `close` with extra text ends here too.
    if (sub != u"switch" && sub != u"role" && sub != u"forget") return usage;
    auto* p = paneOf(ctx);
    if (!p || !p->view->isVisible()) return QStringLiteral("il pannello «iPad di zided» è chiuso: prima «zided pane open»");
    std::optional<QString> error;
    if (sub == u"switch" && (rest == u"on" || rest == u"off")) {
        if (!p->view->setSwitch(rest == u"on")) error = QStringLiteral("l'interruttore non c'è o è disattivato");
    } else if (sub == u"role" && rest.contains(u' ')) {
        // The first space ends the ID and the rest is the entry: `role A1 "Cue 3"` gives A1 and
        // Cue 3. The quotes are optional, since the entry runs to the end of the line.
        const QString id = rest.section(QLatin1Char(' '), 0, 0);
        const QString entry = unquoted(rest.section(QLatin1Char(' '), 1).trimmed());
        if (!p->view->chooseRole(id, entry))
            error = QStringLiteral("nessun iPad %1 con la voce «%2»").arg(id, entry);
    } else if (sub == u"forget" && !rest.isEmpty() && !rest.contains(u' ')) {
        if (!p->view->pressForget(rest)) error = QStringLiteral("nessun pulsante per dimenticare l'iPad ") + rest;
    } else {
        return usage;
    }
    // Also runs after a refused action; only the usage errors return without it.
    settle();
    return error;
}

}  // namespace probe
