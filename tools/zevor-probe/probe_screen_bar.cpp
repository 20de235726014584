// `zevor-probe run` verbs for the "SCHERMI" bar, offscreen: `bar click
// all|NAME [ctrl]`, `bar eye NAME`, `bar fade NAME`, `bar add`; the dump
// section "screenBar".
#include "Script.h"


#include "layout/views/ScreenBar.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <memory>

namespace {

using namespace zevor;

// The run's one bar, made at first use by a verb or by the dump and kept in ctx.parts. It is
// refreshed on each access, so tiles are current after whatever the script did to the show in
// between.
ScreenBar& bar(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["screenBar"];
    if (!part) {
        auto made = std::make_shared<ScreenBar>(*ctx.controller);
        made->resize(1200, 98);
        made->show();
        part = made;
        // The bar goes with the run's controller.
        QObject::connect(ctx.controller.get(), &QObject::destroyed, [&ctx] { ctx.parts.erase("screenBar"); });
    }
    auto* b = static_cast<ScreenBar*>(part.get());
    b->refresh();
    return *b;
}

// The tile of a screen name, or of all screens for "all".
std::optional<size_t> tileNamed(ScreenBar& b, const QString& name) {
    const auto& tiles = b.bar().tiles;
    // The tile without a screen is the one for all screens. The index serves both b.bar().tiles
    // and the widgets in b.tiles(). With two screens of the same name the first is taken.
    for (size_t i = 0; i < tiles.size(); ++i)
        if ((name == u"all" && !tiles[i].screen) || (tiles[i].screen && tiles[i].name == name)) return i;
    return std::nullopt;
}

std::optional<QString> barVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString what = parts.value(0);
    auto& b = bar(ctx);
    if (what == u"add") {
        if (!b.addButton()) return QStringLiteral("in Live il pulsante «Schermo» non c'è");
        b.addButton()->click();
        return std::nullopt;
    }
    // A modifier only from the third word on: in `bar click ctrl` the word is the name of a
    // screen.
    const bool ctrl = parts.size() > 2 && parts.last() == u"ctrl" && what == u"click";
    // Names may have spaces: `click Fondo alto ctrl` has four words, and the middle two give
    // `Fondo alto`. Several spaces in a row count as one.
    const QString name = parts.mid(1, parts.size() - 1 - (ctrl ? 1 : 0)).join(QLatin1Char(' '));
    const auto i = tileNamed(b, name);
    // Tested before the lookup result, so a wrong verb is reported as such and not as an unknown
    // screen.
    if (what != u"click" && what != u"eye" && what != u"fade")
        return QStringLiteral("«bar» conosce click, eye, fade e add");
    // The tile for all screens can be clicked, but `eye` and `fade` want a single screen.
    if (!i || (what != u"click" && name == u"all"))
        return QStringLiteral("nessuno schermo si chiama «") + name + QStringLiteral("»");
    const auto& w = b.tiles()[*i];
    if (what == u"click") {
        QWidget* thumb = w.thumbnail;
        const QPointF at(5, 5);
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        // The thumbnail gets true mouse events because the modifier has to travel with the click.
        // The release lists no button as still held, as Qt reports it.
        QMouseEvent press(QEvent::MouseButtonPress, at, thumb->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(thumb, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, thumb->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
        QApplication::sendEvent(thumb, &release);
    } else if (what == u"eye") {
        w.eye->click();
    } else {
        w.fade->click();
    }
    return std::nullopt;
}

zevor::Json barSection(probe::ScriptContext& ctx) {
    auto& b = bar(ctx);
    const auto& engine = ctx.controller->engine();
    zevor::Json targets = zevor::Json::array();
    // A target whose id is no longer in the layout is left out.
    for (const auto& id : engine.targetScreens())
        if (const auto s = engine.layout().screen(id)) targets.push_back(s->name.toStdString());
    zevor::Json tiles = zevor::Json::array();
    for (const auto& t : b.bar().tiles) {
        // For the tile of all screens `screen` and `eyeHelp` are null, while `name` still carries
        // its label. That tells it from a screen with the same name.
        tiles.push_back({{"screen", t.screen ? zevor::Json(t.name.toStdString()) : zevor::Json(nullptr)},
                         {"name", t.name.toStdString()},
                         {"isTarget", t.isTarget},
                         {"thumbnailWidth", t.thumbnailWidth},
                         {"tileWidth", t.tileWidth},
                         {"help", t.help.toStdString()},
                         {"dot", t.dot},
                         {"off", t.off},
                         {"eyeHelp", t.screen ? zevor::Json(t.eyeHelp.toStdString()) : zevor::Json(nullptr)}});
    }
    const QString caption = screenBar::captionTitle() + QLatin1Char('\n') + screenBar::captionClick() +
                            QLatin1Char('\n') + screenBar::captionModifier();
    return {{"caption", caption.toStdString()},
            {"targets", targets},
            {"tiles", tiles},
            {"addButton", b.addButton() != nullptr}};
}

const bool registered = probe::registerScriptVerb("bar", barVerb) && probe::registerDumpSection("screenBar", barSection);

}  // namespace

