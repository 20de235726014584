// What MIDI Show Control commands do to the show: through the controller's
// command path, like a click.
#include "remote/MscDispatch.h"

#include "control/ControllerRig.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::Rig;

// Takes the command first, unlike the struct, so that the cue and the device can be left out. The
// default device 0x7f addresses every receiver.
MSCCommand msc(uint8_t command, std::optional<QString> cue = std::nullopt, uint8_t device = 0x7f) {
    return {device, command, std::move(cue)};
}

// The result and the sent texts are checked apart because they can differ: GO with cue 9 is sent,
// but returns false as the show has no such cue. ALL_OFF ignores its cue, and RESET must stop
// everything before it moves the standby.
TEST(MscDispatch, CommandsTakeTheControllersPath) {
    struct Case {
        const char* what;
        MSCCommand command;
        bool handled;
        std::vector<std::string> sent;
    } cases[] = {
        {"GO with a cue", msc(MSCCommand::go, QStringLiteral("2")), true, {R"({"action":"goNumber","text":"2"})"}},
        {"GO with an unknown cue", msc(MSCCommand::go, QStringLiteral("9")), false, {R"({"action":"goNumber","text":"9"})"}},
        {"GO alone", msc(MSCCommand::go), true, {R"({"action":"go"})"}},
        {"STOP with a cue stops that cue", msc(MSCCommand::stop, QStringLiteral("2")), true, {R"({"action":"stopNumber","text":"2"})"}},
        {"STOP alone stops everything", msc(MSCCommand::stop), true, {R"({"action":"stopAll"})"}},
        {"ALL_OFF", msc(MSCCommand::allOff, QStringLiteral("2")), true, {R"({"action":"stopAll"})"}},
        {"RESET", msc(MSCCommand::reset), true, {R"({"action":"stopAll"})", R"({"action":"standbyEdge","flag":true})"}},
        {"other command", msc(0x1b), false, {}},
    };
    for (const auto& c : cases) {
        Rig r;
        r.withCues(3);
        EXPECT_EQ(dispatchMSC(c.command, 127, *r.controller), c.handled) << c.what;
        EXPECT_EQ(r.sentTexts(), c.sent) << c.what;
    }
}

TEST(MscDispatch, StopWithACueLeavesTheOthersOnAir) {
    Rig r;
    r.withCues(3);
    r.controller->goCue(QStringLiteral("1"));
    r.controller->goCue(QStringLiteral("2"));
    // Called after both cues are started, so that the checks below concern the STOP alone.
    r.forget();
    ASSERT_TRUE(dispatchMSC(msc(MSCCommand::stop, QStringLiteral("2")), 127, *r.controller));
    bool stoppedAll = false;
    // Matches the start of the call, so a stopAll followed by arguments is caught as well.
    for (const auto& call : r.engine.calls) stoppedAll |= call.rfind("stopAll", 0) == 0;
    EXPECT_FALSE(stoppedAll);
    for (const auto& s : r.sentTexts()) EXPECT_EQ(s.find("stopAll"), std::string::npos) << s;
}

TEST(MscDispatch, AnotherDevicesCommandDoesNothing) {
    Rig r;
    r.withCues(2);
    EXPECT_FALSE(dispatchMSC(msc(MSCCommand::go, std::nullopt, 5), 3, *r.controller));
    // Checked before the accepted commands, which would send texts of their own. Those three cover
    // a matching number, a receiver set to 127 and a command sent to 127.
    EXPECT_TRUE(r.sentTexts().empty());
    EXPECT_TRUE(dispatchMSC(msc(MSCCommand::go, std::nullopt, 5), 5, *r.controller));
    EXPECT_TRUE(dispatchMSC(msc(MSCCommand::go, std::nullopt, 5), 127, *r.controller));
    EXPECT_TRUE(dispatchMSC(msc(MSCCommand::go, std::nullopt, 127), 3, *r.controller));
}

}  // namespace
}  // namespace zevor
