// `zevor-probe run` verbs for the displays and their identification cards:
// `displays NAME WxH [NAME WxH …]` sets the fake display list, `identify`
// shows the cards through the real identifier (real windows under xcb); the
// dump section "cards" lists the cards shown now.
#include "Script.h"

#include "layout/views/ScreenIdentifier.h"

#include <QRegularExpression>

#include <memory>

namespace {

using namespace zevor;

// Returns null when the services hook has not run for this context. The cast is unchecked and
// relies on the "identifier" key holding what that hook stores.
ScreenIdentifier* identifier(probe::ScriptContext& ctx) {
    auto it = ctx.parts.find("identifier");
    return it == ctx.parts.end() ? nullptr : static_cast<ScreenIdentifier*>(it->second.get());
}

const bool services = probe::registerScriptServices(
    {[](probe::ScriptContext& ctx, ControllerServices& s) {
         // The services receive a bare pointer, so the shared pointer is also put into ctx.parts,
         // which keeps the identifier alive and lets the dump find it.
         auto made = std::make_shared<ScreenIdentifier>(ctx.scheduler(), &ctx.log);
         s.identifier = made.get();
         ctx.parts["identifier"] = made;
     },
     {}});

// Builds the new list aside and installs it in one go. No words at all is an even count too, so a
// bare `displays` sets an empty list.
std::optional<QString> displaysVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() % 2 != 0) return QStringLiteral("«displays» vuole coppie NOME LxA");
    // At most five digits a side, so toInt cannot overflow: the largest value is 99999. Signs and
    // fractions do not match.
    static const QRegularExpression size(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    std::vector<ScreenInfo> list;
    for (qsizetype i = 0; i < words.size(); i += 2) {
        // A display can report a side of 0, and the windows must bear it.
        const auto m = size.match(words[i + 1]);
        if (!m.hasMatch()) return QStringLiteral("dimensione non valida «") + words[i + 1] + QStringLiteral("»");
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        ScreenInfo s;
        s.id = displayIdForName(words[i]);
        s.name = words[i];
        s.size = QSize(w, h);
        // The first display named is the main one, because the list is still empty at that moment.
        s.isMain = list.empty();
        list.push_back(s);
    }
    // Reached only when all pairs were valid; a bad size leaves the previous displays in place.
    ctx.displays.set(std::move(list));
    return std::nullopt;
}

std::optional<QString> identifyVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    if (!args.isEmpty()) return QStringLiteral("«identify» non vuole argomenti");
    ctx.controller->identifyScreens();
    return std::nullopt;
}

// Without an identifier the section is an empty array, the same as when no card is shown.
zevor::Json cardsSection(probe::ScriptContext& ctx) {
    zevor::Json out = zevor::Json::array();
    ScreenIdentifier* id = identifier(ctx);
    if (!id) return out;
    auto round = [](double v) { return std::round(v * 1e6) / 1e6; };
    for (const auto& c : id->shown()) {
        // Metrics are worked out again from the frame's size, not read from the card, so they show
        // what CardMetrics gives for that size.
        const CardMetrics m = CardMetrics::of(QSizeF(c.frame.size()));
        out.push_back({{"number", c.number.toStdString()},
                       {"title", c.title.toStdString()},
                       {"subtitle", c.subtitle.toStdString()},
                       {"detail", c.detail.toStdString()},
                       {"frame", {c.frame.x(), c.frame.y(), c.frame.width(), c.frame.height()}},
                       {"highlighted", c.highlighted},
                       {"s", round(m.s)},
                       {"numberFont", round(m.numberFont)},
                       {"outline", round(m.outline)}});
    }
    return out;
}

const bool registered = probe::registerScriptVerb("displays", displaysVerb) &&
                        probe::registerScriptVerb("identify", identifyVerb) &&
                        probe::registerDumpSection("cards", cardsSection);

}  // namespace
