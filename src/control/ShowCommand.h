#pragma once
// An operator command as data: what the command methods of the controller
// hand to the mirroring hooks, what travels to other machines as JSON and what
// perform() turns back into a method call.

#include "model/CueVocabulary.h"
#include "model/Json.h"

#include <QString>
#include <QUuid>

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

inline constexpr json::EnumEntry<ShowCommand::Action> kShowCommandActionTexts[] = {
    {ShowCommand::Action::go, "go"},
    {ShowCommand::Action::take, "take"},
    {ShowCommand::Action::play, "play"},
    {ShowCommand::Action::trigger, "trigger"},
    {ShowCommand::Action::stopCue, "stopCue"},
    {ShowCommand::Action::stopAll, "stopAll"},
    {ShowCommand::Action::fadeOutAll, "fadeOutAll"},
    {ShowCommand::Action::freeze, "freeze"},
    {ShowCommand::Action::standby, "standby"},
    {ShowCommand::Action::goNumber, "goNumber"},
    {ShowCommand::Action::startNumber, "startNumber"},
    {ShowCommand::Action::standbyNumber, "standbyNumber"},
    {ShowCommand::Action::stopNumber, "stopNumber"},
    {ShowCommand::Action::moveStandby, "moveStandby"},
    {ShowCommand::Action::standbyEdge, "standbyEdge"},
    {ShowCommand::Action::tbarBegin, "tbarBegin"},
    {ShowCommand::Action::tbarMove, "tbarMove"},
    {ShowCommand::Action::tbarEnd, "tbarEnd"},
    {ShowCommand::Action::playColumn, "playColumn"},
    {ShowCommand::Action::stopLayer, "stopLayer"},
    {ShowCommand::Action::selectTarget, "selectTarget"},
    {ShowCommand::Action::fadeOutScreen, "fadeOutScreen"},
    {ShowCommand::Action::masterVolume, "masterVolume"},
    {ShowCommand::Action::masterVideo, "masterVideo"},
    {ShowCommand::Action::outputVisible, "outputVisible"},
    {ShowCommand::Action::nextPage, "nextPage"},
    {ShowCommand::Action::previousPage, "previousPage"},
    {ShowCommand::Action::boardEliminate, "boardEliminate"},
    {ShowCommand::Action::boardOpenBox, "boardOpenBox"},
    {ShowCommand::Action::boardConfirm, "boardConfirm"},
    {ShowCommand::Action::boardPress, "boardPress"},
    {ShowCommand::Action::boardHighlight, "boardHighlight"},
    {ShowCommand::Action::boardUndo, "boardUndo"},
    {ShowCommand::Action::boardOfferText, "boardOfferText"},
    {ShowCommand::Action::boardOfferShow, "boardOfferShow"},
    {ShowCommand::Action::boardOfferAccept, "boardOfferAccept"},
    {ShowCommand::Action::boardOfferRefuse, "boardOfferRefuse"},
    {ShowCommand::Action::boardOfferHide, "boardOfferHide"},
    {ShowCommand::Action::boardReset, "boardReset"},
};

// The action for its stored text; none for any other text (case-sensitive).
std::optional<ShowCommand::Action> showCommandAction(std::string_view text);
const char* rawValue(ShowCommand::Action a);

}  // namespace zevor
