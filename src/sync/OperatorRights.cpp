/*
 * Turns an operator's rights to and from JSON and decides which show commands they permit. The
 * test sorts a command into board, master, stage-line or other show commands. The show right
 * covers the last two groups but gives neither board nor master, while the listed lines can let a
 * stage-line command through without it.
 */
#include "sync/OperatorRights.h"

#include "devicelink/JsonMessage.h"
#include "model/Cue.h"

#include <QStringList>

#include <algorithm>

namespace zevor::sync {

using Action = ShowCommand::Action;

OperatorRights OperatorRights::fromJson(const Json& j, const std::string& path, int depth) {
    const json::ObjectReader r(j, path, depth);
    OperatorRights o;
    o.show = r.required<bool>("show");
    o.board = r.required<bool>("board");
    o.master = r.required<bool>("master");
    o.layers = r.required<std::vector<int64_t>>("layers");
    return o;
}

Json OperatorRights::toJson() const {
    json::ObjectWriter w;
    w.put("show", show).put("board", board).put("master", master).put("layers", layers);
    return w.take();
}

std::optional<OperatorRights> OperatorRights::decode(QByteArrayView bytes) {
    // Text that is not JSON and JSON of the wrong shape both end as nullopt, so the caller gets
    // whole rights or none.
    try {
        return fromJson(json::parse(std::string_view(bytes.data(), size_t(bytes.size()))));
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

QByteArray OperatorRights::encoded() const { return devicelink::writeMessage(toJson()); }

QString OperatorRights::summary() const {
    QStringList parts;
    if (show) parts << QStringLiteral("comandi show");
    static const char* const kNames[] = {"Sfondo", "Principale", "Finestre", "Sovraimpressioni"};
    QStringList lines;
    // Walking 1 to 4 instead of the list fixes the order and drops repeats: {3, 1, 1, 9} reads
    // "linee Sfondo, Finestre".
    for (int64_t line = 1; line <= 4; ++line)
        if (std::find(layers.begin(), layers.end(), line) != layers.end()) lines << QString::fromUtf8(kNames[line - 1]);
    if (!lines.isEmpty()) parts << QStringLiteral("linee ") + lines.join(QStringLiteral(", "));
    if (board) parts << QStringLiteral("tabellone");
    if (master) parts << QStringLiteral("master");
    if (parts.isEmpty()) return QStringLiteral("niente (solo guardare)");
    return parts.join(QStringLiteral(" \u00B7 "));
}

namespace {

// Relies on the board actions standing together in the enum; one placed outside this range would
// be judged by the show right.
bool isBoard(Action a) { return a >= Action::boardEliminate && a <= Action::boardReset; }

bool hasLine(const std::vector<int64_t>& layers, int64_t line) {
    return line >= 1 && line <= 4 && std::find(layers.begin(), layers.end(), line) != layers.end();
}

std::optional<int64_t> cueLine(const ShowCommand& command, std::span<const Cue> cues) {
    if (!command.cueID) return std::nullopt;
    for (const Cue& c : cues)
        if (c.id == *command.cueID) return int64_t(c.layer);
    return std::nullopt;
}

}  // namespace

bool OperatorRights::allows(const ShowCommand& command, std::span<const Cue> cues) const {
    const Action a = command.action;
    if (size_t(a) >= kShowCommandActionCount) return false;
    if (isBoard(a)) return board;
    switch (a) {
    case Action::masterVolume:
    case Action::masterVideo:
        return master;
    case Action::play:
    case Action::stopCue: {
        if (show) return true;
        const auto line = cueLine(command, cues);
        return line && hasLine(layers, *line);
    }
    case Action::playColumn:
        // Without the show right a column needs all four lines, so {1, 2, 3} is refused.
        return show || (hasLine(layers, 1) && hasLine(layers, 2) && hasLine(layers, 3) && hasLine(layers, 4));
    case Action::stopLayer:
        return show || (command.number && hasLine(layers, *command.number));
    default:
        // An action with no case of its own lands here and needs the show right.
        return show;
    }
}

bool allowsAction(const OperatorRights& rights, std::string_view action) {
    const auto a = showCommandAction(action);
    if (!a) return false;
    // There are no cues to search, so play and stopCue pass only with the show right, whatever
    // lines are listed.
    return rights.allows(ShowCommand(*a), {});
}

}  // namespace zevor::sync
