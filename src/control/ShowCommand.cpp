/*
 * Gives an operator command its JSON form and reads it back, both ways through the same table of
 * action texts. toJson() and fromJson() name the same eight keys, so a new field needs a line in
 * both or it is lost on the way.
 */
#include "control/ShowCommand.h"

#include <cmath>

namespace zevor {

std::optional<ShowCommand::Action> showCommandAction(std::string_view text) {
    return json::enumFromText(kShowCommandActionTexts, text);
}

const char* rawValue(ShowCommand::Action a) { return json::enumText(kShowCommandActionTexts, a); }

// An absent value passes: a plain GO, which carries none, counts as finite, while a master level
// of NaN does not.
bool ShowCommand::hasFiniteValues() const { return !value || std::isfinite(*value); }

Json ShowCommand::toJson() const {
    json::ObjectWriter w;
    w.putEnum("action", kShowCommandActionTexts, action);
    w.putIf("cueID", cueID);
    w.putEnumIf("transition", kTransitionKindTexts, transition);
    w.putIf("value", value);
    w.putIf("number", number);
    w.putIf("text", text);
    w.putIf("prizeID", prizeID);
    w.putIf("flag", flag);
    return w.take();
}

ShowCommand ShowCommand::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ShowCommand c(r.requiredEnum("action", kShowCommandActionTexts));
    c.cueID = r.maybe<QUuid>("cueID");
    c.transition = r.maybeEnum("transition", kTransitionKindTexts);
    c.value = r.maybe<double>("value");
    c.number = r.maybe<int64_t>("number");
    c.text = r.maybe<QString>("text");
    c.prizeID = r.maybe<QUuid>("prizeID");
    c.flag = r.maybe<bool>("flag");
    return c;
}

std::string ShowCommand::toText() const { return json::dumpCompact(toJson()); }

}  // namespace zevor
