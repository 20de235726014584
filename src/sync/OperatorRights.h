#pragma once
// What an operator computer may command on the principal: the show commands, the prize board,
// the masters and the stage lines whose cues it may play and stop. The same test runs on the
// operator computer before it sends a command and on the principal before it performs one.

#include "control/ShowCommand.h"
#include "model/Json.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zevor {
struct Cue;
}

namespace zevor::sync {

struct OperatorRights {
    bool show = false;
    bool board = false;
    bool master = false;
    std::vector<int64_t> layers;  // CueLayer raw values; order kept, anything outside 1…4 matches nothing

    // All four keys required.
    static OperatorRights fromJson(const Json& j, const std::string& path = {}, int depth = 0);
    Json toJson() const;
    static std::optional<OperatorRights> decode(QByteArrayView json);
    QByteArray encoded() const;

    // "niente (solo guardare)", or the parts joined with " · ".
    QString summary() const;
    // Whether these rights allow `command`, the cue lines looked up among `cues` (top level only).
    bool allows(const ShowCommand& command, std::span<const Cue> cues) const;

    bool operator==(const OperatorRights&) const = default;
};

// The same test for an action named by its text: an unknown name is refused.
bool allowsAction(const OperatorRights& rights, std::string_view action);

}  // namespace zevor::sync
