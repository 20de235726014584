#pragma once
// An operator command as data: what the command methods of the controller
// hand to the mirroring hooks, what travels to other machines as JSON and what
// perform() turns back into a method call.

#include "model/CueVocabulary.h"
#include "model/Json.h"

#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zevor {

struct ShowCommand {
    enum class Action {
        go, take, play, trigger, stopCue, stopAll, fadeOutAll, freeze, standby, goNumber, startNumber,
        standbyNumber, stopNumber, moveStandby, standbyEdge, tbarBegin, tbarMove, tbarEnd, playColumn,
        stopLayer, selectTarget, fadeOutScreen, masterVolume, masterVideo, outputVisible, nextPage,
        previousPage, boardEliminate, boardOpenBox, boardConfirm, boardPress, boardHighlight, boardUndo,
        boardOfferText, boardOfferShow, boardOfferAccept, boardOfferRefuse, boardOfferHide, boardReset,
        // New actions go last (kShowCommandActionCount counts up to boardReset),
        // each with its row in the command table.
    };

    Action action = Action::go;
    std::optional<QUuid> cueID;       // a cue, a stage screen (selectTarget, fadeOutScreen) or a board cue
    std::optional<TransitionKind> transition;
    std::optional<double> value;      // fade time, T-bar position, master level
    std::optional<int64_t> number;    // step count, column, layer 1…4, box number
    std::optional<QString> text;      // a cue number or the offer text
    std::optional<QUuid> prizeID;
    std::optional<bool> flag;

    explicit ShowCommand(Action a = Action::go) : action(a) {}

    // NaN never equals anything, as for plain numbers.
    friend bool operator==(const ShowCommand&, const ShowCommand&) = default;

    // False when `value` holds NaN or an infinity: such a command is refused
    // before it can reach the show (a NaN master would be saved with it).
    bool hasFiniteValues() const;

    // "action" always; the other keys only when present. Reading requires
    // "action" (one of the 39 texts, case-sensitive); a null key is absent; a
    // wrong type, or a number that is not finite, is a DecodeError.
    Json toJson() const;
    static ShowCommand fromJson(const Json& j, const std::string& path = {}, int depth = 0);

    // Compact JSON text, for logs and the probe.
    std::string toText() const;
};

inline constexpr size_t kShowCommandActionCount = size_t(ShowCommand::Action::boardReset) + 1;

// The text of each action, in action order; made from the command table
// (control/CommandTable.h), where every action has its row.
extern const json::EnumEntry<ShowCommand::Action> (&kShowCommandActionTexts)[kShowCommandActionCount];

// The action for its stored text; none for any other text (case-sensitive).
std::optional<ShowCommand::Action> showCommandAction(std::string_view text);
const char* rawValue(ShowCommand::Action a);

}  // namespace zevor
