/*
 * Maps each show command to a call on the controller through one constant table. A command is
 * carried out by finding its row with commandRow(), testing it with decodes() and then running the
 * row's call. That order matters, because the calls read their required fields without looking
 * whether they are there. Checks at compile time keep the rows complete and in the order of the
 * action values, which lets the lookup be a plain index. The texts for JSON are taken from the
 * same rows, so they cannot drift apart from them.
 */
#include "control/CommandTable.h"

#include "control/ShowController.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace zevor {

namespace {

using A = ShowCommand::Action;
using S = ShowController;
using C = ShowCommand;

// The full 64-bit range, for rows that do not read the number and for moveStandby, which clamps it
// itself.
constexpr NumberRange kAnyNumber{};
// For rows that cast the number to int. A value such as 3000000000 is dropped by decodes() instead
// of being changed by the cast.
constexpr NumberRange kInt{INT_MIN, INT_MAX};
// Both ends are allowed. stopLayer casts the number straight to CueLayer, so this range is its
// only check.
constexpr NumberRange kLayer{1, 4};

// No field is required, yet the call may still read some and fill in a default: take without a
// transition cuts, and freeze without a flag unfreezes.
constexpr unsigned kNone = 0;

// clang-format off
constexpr CommandRow kRows[] = {
    {A::go, "go", kNone, kAnyNumber, [](S& s, const C&) { s.go(); }},
    {A::take, "take", kNone, kAnyNumber,
     [](S& s, const C& c) { s.take(c.transition.value_or(TransitionKind::cut)); }},
    {A::play, "play", kFieldCueID, kAnyNumber,
     [](S& s, const C& c) { s.play(*c.cueID, c.transition.value_or(TransitionKind::cut)); }},
    {A::trigger, "trigger", kFieldCueID, kAnyNumber, [](S& s, const C& c) { s.trigger(*c.cueID, c.transition); }},
    {A::stopCue, "stopCue", kFieldCueID, kAnyNumber, [](S& s, const C& c) { s.stopCue(*c.cueID, c.value.value_or(0.3)); }},
    {A::stopAll, "stopAll", kNone, kAnyNumber, [](S& s, const C&) { s.stopAll(); }},
    {A::fadeOutAll, "fadeOutAll", kNone, kAnyNumber, [](S& s, const C&) { s.fadeOutAll(); }},
    {A::freeze, "freeze", kNone, kAnyNumber, [](S& s, const C& c) { s.setFrozen(c.flag.value_or(false)); }},
    {A::standby, "standby", kNone, kAnyNumber, [](S& s, const C& c) { s.setSelection(c.cueID); }},
    {A::goNumber, "goNumber", kFieldText, kAnyNumber, [](S& s, const C& c) { s.goCue(*c.text); }},
    {A::startNumber, "startNumber", kFieldText, kAnyNumber, [](S& s, const C& c) { s.startCue(*c.text); }},
    {A::standbyNumber, "standbyNumber", kFieldText, kAnyNumber, [](S& s, const C& c) { s.setStandby(*c.text); }},
    {A::stopNumber, "stopNumber", kFieldText, kAnyNumber, [](S& s, const C& c) { s.stopCue(*c.text); }},
    // Any step count is taken, held to the range of an int.
    {A::moveStandby, "moveStandby", kNone, kAnyNumber,
     [](S& s, const C& c) { s.moveStandby(int(std::clamp<int64_t>(c.number.value_or(1), INT_MIN, INT_MAX))); }},
    {A::standbyEdge, "standbyEdge", kNone, kAnyNumber,
     [](S& s, const C& c) { s.moveStandbyToFirst(c.flag.value_or(true)); }},
    {A::tbarBegin, "tbarBegin", kNone, kAnyNumber, [](S& s, const C&) { s.beginTBar(); }},
    {A::tbarMove, "tbarMove", kNone, kAnyNumber, [](S& s, const C& c) { s.setTBar(c.value.value_or(0)); }},
    {A::tbarEnd, "tbarEnd", kNone, kAnyNumber, [](S& s, const C&) { s.endTBar(); }},
    {A::playColumn, "playColumn", kFieldNumber, kInt, [](S& s, const C& c) { s.playColumn(int(*c.number)); }},
    {A::stopLayer, "stopLayer", kFieldNumber, kLayer, [](S& s, const C& c) { s.stopLayer(CueLayer(int(*c.number))); }},
    {A::selectTarget, "selectTarget", kNone, kAnyNumber,
     [](S& s, const C& c) { s.selectTarget(c.cueID, c.flag.value_or(false)); }},
    {A::fadeOutScreen, "fadeOutScreen", kFieldCueID, kAnyNumber, [](S& s, const C& c) { s.fadeOutScreen(*c.cueID); }},
    {A::masterVolume, "masterVolume", kFieldValue, kAnyNumber, [](S& s, const C& c) { s.setMasterVolume(*c.value); }},
    {A::masterVideo, "masterVideo", kFieldValue, kAnyNumber, [](S& s, const C& c) { s.setMasterVideo(*c.value); }},
    {A::outputVisible, "outputVisible", kNone, kAnyNumber,
     [](S& s, const C& c) { s.setOutputVisible(c.flag.value_or(true)); }},
    {A::nextPage, "nextPage", kNone, kAnyNumber, [](S& s, const C&) { s.nextPage(); }},
    {A::previousPage, "previousPage", kNone, kAnyNumber, [](S& s, const C&) { s.previousPage(); }},
    {A::boardEliminate, "boardEliminate", kFieldPrizeID, kAnyNumber,
     [](S& s, const C& c) { s.boardEliminate(*c.prizeID, c.cueID); }},
    {A::boardOpenBox, "boardOpenBox", kFieldNumber, kInt,
     [](S& s, const C& c) { s.boardOpenBox(int(*c.number), c.cueID); }},
    {A::boardConfirm, "boardConfirm", kNone, kAnyNumber, [](S& s, const C& c) { s.boardConfirmReveal(c.cueID); }},
    {A::boardPress, "boardPress", kFieldNumber, kInt, [](S& s, const C& c) { s.boardPress(int(*c.number), c.cueID); }},
    {A::boardHighlight, "boardHighlight", kNone, kAnyNumber,
     [](S& s, const C& c) { s.boardHighlight(c.prizeID, c.cueID); }},
    {A::boardUndo, "boardUndo", kNone, kAnyNumber, [](S& s, const C& c) { s.boardUndo(c.cueID); }},
    {A::boardOfferText, "boardOfferText", kNone, kAnyNumber,
     [](S& s, const C& c) { s.boardOfferText(c.text.value_or(QString()), c.cueID); }},
    {A::boardOfferShow, "boardOfferShow", kNone, kAnyNumber, [](S& s, const C& c) { s.boardOfferShow(c.cueID); }},
    {A::boardOfferAccept, "boardOfferAccept", kNone, kAnyNumber, [](S& s, const C& c) { s.boardOfferAccept(c.cueID); }},
    {A::boardOfferRefuse, "boardOfferRefuse", kNone, kAnyNumber, [](S& s, const C& c) { s.boardOfferRefuse(c.cueID); }},
    {A::boardOfferHide, "boardOfferHide", kNone, kAnyNumber, [](S& s, const C& c) { s.boardOfferHide(c.cueID); }},
    {A::boardReset, "boardReset", kNone, kAnyNumber, [](S& s, const C& c) { s.boardResetGame(c.cueID); }},
};
// clang-format on

static_assert(std::size(kRows) == kShowCommandActionCount, "every action has its row");

// Runs in the compiler, so a row put in the wrong place, or one without a call or a text, stops
// the build. commandRow() relies on this: it would otherwise hand out the row of another action.
constexpr bool rowsInActionOrder() {
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (size_t(kRows[i].action) != i || !kRows[i].call || !kRows[i].text) return false;
    return true;
}
static_assert(rowsInActionOrder(), "row i is the action of value i");

// The texts in the form the JSON readers and writers take.
struct ActionTexts {
    // A plain array, so that it can be filled in a constant expression and its size stays part of
    // its type.
    json::EnumEntry<ShowCommand::Action> entries[kShowCommandActionCount];
};

// Copies action and text row by row, so a new row in the table brings its JSON text along with no
// second list to edit.
constexpr ActionTexts makeActionTexts() {
    ActionTexts t{};
    for (size_t i = 0; i < kShowCommandActionCount; ++i) t.entries[i] = {kRows[i].action, kRows[i].text};
    return t;
}

// Has static storage, which keeps the public reference below valid for the whole run.
constexpr ActionTexts kActionTexts = makeActionTexts();

}  // namespace

// A reference to the array and not a pointer, so users still see the number of entries.
const json::EnumEntry<ShowCommand::Action> (&kShowCommandActionTexts)[kShowCommandActionCount] = kActionTexts.entries;

// The span looks into the constant table, so it may be kept.
std::span<const CommandRow> commandTable() { return kRows; }

// A negative action turns into a huge size_t and fails the same bound as one that is too large.
// Callers must test for null; a row that is returned lives as long as the program.
const CommandRow* commandRow(ShowCommand::Action action) {
    const auto i = size_t(action);
    return i < std::size(kRows) ? &kRows[i] : nullptr;
}

// Tells whether a field is there, not what it holds: a flag of false or a value of 0 still sets
// its bit.
unsigned presentFields(const ShowCommand& c) {
    unsigned bits = 0;
    if (c.cueID) bits |= kFieldCueID;
    if (c.transition) bits |= kFieldTransition;
    if (c.value) bits |= kFieldValue;
    if (c.number) bits |= kFieldNumber;
    if (c.text) bits |= kFieldText;
    if (c.prizeID) bits |= kFieldPrizeID;
    if (c.flag) bits |= kFieldFlag;
    return bits;
}

bool decodes(const CommandRow& row, const ShowCommand& c) {
    // Every required bit must be present, while extra fields do no harm. boardEliminate requires
    // the prize bit, 32; a command with a cue and a prize has 1 + 32 = 33, and 33 & 32 is 32, so
    // it passes.
    if ((presentFields(c) & row.required) != row.required) return false;
    // An absent number passes, as a required one was already caught above. For stopLayer, 4 is
    // accepted and 5 is not.
    return !c.number || (*c.number >= row.number.min && *c.number <= row.number.max);
}

}  // namespace zevor
