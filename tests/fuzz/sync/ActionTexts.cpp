// The fuzzers build the command records without the controller; the action texts the command
// table gives the application are listed here in the same order.
#include "control/ShowCommand.h"

namespace zevor {
namespace {
using A = ShowCommand::Action;
// The bound is fixed by kShowCommandActionCount: one entry too many does not compile, but a
// missing one only leaves the tail of the array default-filled. A new action therefore needs its
// line here as well, at the place it has in the command table, to keep count and order matched.
const json::EnumEntry<A> kTexts[kShowCommandActionCount] = {
    {A::go, "go"}, {A::take, "take"}, {A::play, "play"}, {A::trigger, "trigger"}, {A::stopCue, "stopCue"},
    {A::stopAll, "stopAll"}, {A::fadeOutAll, "fadeOutAll"}, {A::freeze, "freeze"}, {A::standby, "standby"},
    {A::goNumber, "goNumber"}, {A::startNumber, "startNumber"}, {A::standbyNumber, "standbyNumber"},
    {A::stopNumber, "stopNumber"}, {A::moveStandby, "moveStandby"}, {A::standbyEdge, "standbyEdge"},
    {A::tbarBegin, "tbarBegin"}, {A::tbarMove, "tbarMove"}, {A::tbarEnd, "tbarEnd"}, {A::playColumn, "playColumn"},
    {A::stopLayer, "stopLayer"}, {A::selectTarget, "selectTarget"}, {A::fadeOutScreen, "fadeOutScreen"},
    {A::masterVolume, "masterVolume"}, {A::masterVideo, "masterVideo"}, {A::outputVisible, "outputVisible"},
    {A::nextPage, "nextPage"}, {A::previousPage, "previousPage"}, {A::boardEliminate, "boardEliminate"},
    {A::boardOpenBox, "boardOpenBox"}, {A::boardConfirm, "boardConfirm"}, {A::boardPress, "boardPress"},
    {A::boardHighlight, "boardHighlight"}, {A::boardUndo, "boardUndo"}, {A::boardOfferText, "boardOfferText"},
    {A::boardOfferShow, "boardOfferShow"}, {A::boardOfferAccept, "boardOfferAccept"},
    {A::boardOfferRefuse, "boardOfferRefuse"}, {A::boardOfferHide, "boardOfferHide"}, {A::boardReset, "boardReset"},
};
}  // namespace
// The array itself is local to this file through the unnamed namespace; this reference is the name
// other files link to. Being a reference to an array and not a pointer, it keeps the length in its
// type.
const json::EnumEntry<ShowCommand::Action> (&kShowCommandActionTexts)[kShowCommandActionCount] = kTexts;
}  // namespace zevor
