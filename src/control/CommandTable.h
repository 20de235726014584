#pragma once
// The command path as one table. Each action has one row: its JSON text, the
// fields perform() cannot do without, the range its number must lie in, and
// the call into the controller's command method with the defaults of the
// absent fields. A new command is a row here plus its command method.
//
// A command with a value that is not finite is refused before any row is
// looked at (ShowCommand::hasFiniteValues), whatever its action.

#include "control/ShowCommand.h"

#include <cstdint>
#include <limits>
#include <span>

namespace zevor {

class ShowController;

// The optional fields of a ShowCommand, as bits of a mask.
enum CommandField : unsigned {
    kFieldCueID = 1u << 0,
    kFieldTransition = 1u << 1,
    kFieldValue = 1u << 2,
    kFieldNumber = 1u << 3,
    kFieldText = 1u << 4,
    kFieldPrizeID = 1u << 5,
    kFieldFlag = 1u << 6,
};
inline constexpr unsigned kAllCommandFields = (1u << 7) - 1;

struct NumberRange {
    int64_t min = std::numeric_limits<int64_t>::min();
    int64_t max = std::numeric_limits<int64_t>::max();
};

struct CommandRow {
    ShowCommand::Action action;
    const char* text;
    unsigned required;     // CommandField bits that must be present
    NumberRange number;    // where `number` must lie when present
    void (*call)(ShowController&, const ShowCommand&);  // runs only on a command that decodes
};

// Every row, in action order (row i is the action of value i).
std::span<const CommandRow> commandTable();
// The row of an action; none for a value outside the enumeration.
const CommandRow* commandRow(ShowCommand::Action action);

// The CommandField bits of the fields the command carries.
unsigned presentFields(const ShowCommand& command);
// True when the command carries every field the row requires and its number
// (when present) lies in the row's range; otherwise perform() drops it.
bool decodes(const CommandRow& row, const ShowCommand& command);

}  // namespace zevor
