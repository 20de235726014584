// Roles, the state of each role and the commands, in-process on a controller of fakes.
#include "RolesRig.h"

#include "control/ShowCommand.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::zided;
using namespace zevor::test;

namespace {

// The ids are fixed so that the expected JSON further down can spell them out, which it does in
// upper case: kPrizeA appears there as "0000000A-0000-0000-0000-000000000000". No test here gives
// kNowhere to a cue, so it can stand for a board whose cue is not in the show.
const QUuid kPrizeA{"{0000000a-0000-0000-0000-000000000000}"};
const QUuid kPrizeB{"{0000000b-0000-0000-0000-000000000000}"};
const QUuid kPrizeC{"{0000000c-0000-0000-0000-000000000000}"};
const QUuid kNowhere{"{99999999-0000-0000-0000-000000000000}"};

BoardSpec threePrizes() {
    BoardSpec b;
    b.title = QStringLiteral("Pacchi");
    // Prize B alone has a colour of its own. A and C leave it unset, so their states must carry
    // the default "#1E3A8A" while B keeps "#FF0000".
    b.prizes = {{kPrizeA, QStringLiteral("1 €"), std::nullopt, std::nullopt},
                {kPrizeB, QStringLiteral("100 €"), QStringLiteral("#FF0000"), std::nullopt},
                {kPrizeC, QStringLiteral("10.000 €"), std::nullopt, std::nullopt}};
    b.columns = 3;
    return b;
}

// A copy that stacks over what plays instead of replacing it.
Cue onTop(Cue cue) {
    cue.layerOnTop = true;
    return cue;
}

// Comparing parsed values instead of bytes lets the expected texts below be indented and broken
// over several lines.
Json parsed(const QByteArray& bytes) { return json::parse(std::string_view(bytes.constData(), size_t(bytes.size()))); }

// The text with B standing for the board cue's id and N for the missing cue's.
Json expected(std::string text, const QUuid& board) {
    // The quotes are part of the text searched for, so a placeholder is replaced where it is a
    // whole JSON string. The B in "#B91C1C" or in "0000000B-..." stays as it is.
    for (auto [from, to] : {std::pair{std::string("\"B\""), json::uuidText(board)},
                            std::pair{std::string("\"N\""), json::uuidText(kNowhere)}}) {
        // The search restarts from the beginning after each replacement. It still ends, because
        // the quoted id put in does not contain the placeholder; a text without the placeholder is
        // left unchanged.
        for (size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), "\"" + to.toStdString() + "\"");
    }
    return json::parse(text);
}

}  // namespace

// --- stored roles ------------------------------------------------------------------------------

TEST(ZidedRoles, StoredMapIsReadEntryByEntryAndAnUnreadableTextIsKeptAside) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        std::map<QString, ZidedRole> roles;  // as read
        // Whether the first write after reading must save the stored text under
        // kUnreadableRolesSetting before the roles setting is replaced.
        bool keptAside;
    };
    const QUuid cue{"{12345678-9abc-def0-1234-56789abcdef0}"};
    // In the mixed entry, "Board" with a capital is no known kind and 7 is no object, so b and d
    // are dropped while a and c survive; a null cueID does not spoil c. One dropped entry is
    // enough for the whole text to be kept aside, not just the part that failed.
    const std::vector<Case> cases{
        {"nothing stored", std::nullopt, {}, false},
        {"all readable",
         QByteArray(R"({"a":{"kind":"show"},"b":{"kind":"board","cueID":"12345678-9abc-def0-1234-56789abcdef0"}})"),
         {{"a", ZidedRole::show()}, {"b", ZidedRole::board(cue)}},
         false},
        {"one bad entry costs only its device",
         QByteArray(R"({"a":{"kind":"show"},"b":{"kind":"Board"},"c":{"kind":"waiting","cueID":null},"d":7})"),
         {{"a", ZidedRole::show()}, {"c", ZidedRole::waiting()}},
         true},
        {"not JSON", QByteArray("{\"a\":"), {}, true},
        {"not an object", QByteArray(R"([{"kind":"show"}])"), {}, true},
        {"not bytes", QVariant(42), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RolesRig rig;
        // Starts from no set-aside text, so that one found after the first write must come from
        // this case.
        rig.show.settings.remove(ZidedServer::kUnreadableRolesSetting);
        // This setValue is itself a counted write. That is why the count expected after reading is
        // 1 when the case stores something and 0 when it does not.
        if (c.stored) rig.show.settings.setValue(ZidedServer::kRolesSetting, *c.stored);
        // The rig already has a server at this point. Rebuilding it makes the roles come from the
        // setting just stored.
        rig.rebuild();
        EXPECT_EQ(rig.server->roles(), c.roles);
        // A device whose entry was dropped is treated like one that was never stored: both have
        // the waiting role.
        EXPECT_EQ(rig.server->role("b"), c.roles.count("b") ? c.roles.at("b") : ZidedRole::waiting());
        EXPECT_EQ(rig.server->role("nobody"), ZidedRole::waiting());
        // Reading never writes.
        EXPECT_EQ(rig.show.settings.writes(ZidedServer::kRolesSetting), c.stored ? 1 : 0);

        int changes = 0;
        QObject::connect(rig.server.get(), &ZidedServer::changed, [&] { ++changes; });
        // One role change must raise the revision by exactly one, whereas the changed signal is
        // allowed to fire more than once for it.
        const int revision = rig.server->revision();
        rig.server->setRole("e", ZidedRole::show());
        EXPECT_EQ(rig.server->revision(), revision + 1);
        EXPECT_GE(changes, 1);
        const auto aside = rig.show.settings.value(ZidedServer::kUnreadableRolesSetting);
        if (c.keptAside) {
            ASSERT_TRUE(aside);
            // Both sides are compared as text, so the case that stores the number 42 expects "42"
            // to be kept aside.
            EXPECT_EQ(aside->toString().toUtf8(), c.stored->toString().toUtf8());
        } else {
            EXPECT_FALSE(aside);
        }
        // The map as written reads back whole, the new role included.
        auto written = c.roles;
        // The expected map starts from the roles that could be read, so entries dropped on reading
        // must not come back once the map is written.
        written["e"] = ZidedRole::show();
        rig.rebuild();
        EXPECT_EQ(rig.server->roles(), written);
        // Set aside once only: a second write does not overwrite it with the good text.
        rig.server->setRole("f", ZidedRole::waiting());
        // One write is expected after two role changes with a rebuild between them. The second
        // server read the good map written by the first change and so had nothing to set aside.
        EXPECT_EQ(rig.show.settings.writes(ZidedServer::kUnreadableRolesSetting), c.keptAside ? 1 : 0);
    }
}

TEST(ZidedRoles, SetRolesStoresTheWholeMapAndForgetDropsTheRole) {
    RolesRig rig;
    const QUuid cue{"{12345678-9abc-def0-1234-56789abcdef0}"};
    // The id is written in upper case, although the stored text in the test above has it in lower
    // case and is still read; both spellings must keep working. A show role is written without a
    // cueID key.
    rig.server->setRoles({{"a", ZidedRole::board(cue)}, {"b", ZidedRole::show()}});
    EXPECT_EQ(parsed(rig.show.settings.value(ZidedServer::kRolesSetting)->toByteArray()),
              json::parse(R"({"a":{"kind":"board","cueID":"12345678-9ABC-DEF0-1234-56789ABCDEF0"},"b":{"kind":"show"}})"));
    // Rebuilding after forget proves that the role is gone from the settings as well as from the
    // running server's map.
    rig.server->forget("a");
    rig.rebuild();
    EXPECT_EQ(rig.server->roles(), (std::map<QString, ZidedRole>{{"b", ZidedRole::show()}}));
}

// --- the state of each role --------------------------------------------------------------------

TEST(ZidedRoles, StateOfEachRoleForTheShowAsItIs) {
    // The setup and the role are functions of the rig because the cue ids they need exist only
    // once the show has been built. A state text here leaves out the names common to all cases;
    // the loop adds them.
    struct Case {
        const char* name;
        std::function<void(RolesRig&)> show;  // after withShow(threePrizes())
        std::function<ZidedRole(RolesRig&)> role;
        const char* state;  // B: the board cue's id, N: a cue not in the show
    };
    // cue(2) is the cue numbered 2, which sits at index 1 of the controller's list. The setups
    // below that change cues[1] therefore change the cue this role points at.
    const auto board = [](RolesRig& r) { return ZidedRole::board(r.cue(2).id); };
    // Ends with a comma because it is inserted directly after the opening brace, in front of
    // "role".
    const std::string head = R"("dorbel":"KIVO Zevor su prova","showName":"Quiz",)";
    // A board role is reported missing in three ways: it has no cue id, the id is not in the show,
    // or the cue is of another kind. In each of them the "board" object is left out, while the
    // role is still sent as it was set.
    const std::vector<Case> cases{
        {"waiting: the names only", {}, [](RolesRig&) { return ZidedRole::waiting(); },
         R"({"role":{"kind":"waiting"},"missing":false})"},
        {"board without a cue", {}, [](RolesRig&) { return ZidedRole{ZidedRole::Kind::board, std::nullopt}; },
         R"({"role":{"kind":"board"},"missing":true})"},
        {"board of a cue not in the show", {}, [](RolesRig&) { return ZidedRole::board(kNowhere); },
         R"({"role":{"kind":"board","cueID":"N"},"missing":true})"},
        {"board of a cue that is no board",
         [](RolesRig& r) {
             // The list is a copy, so the edit takes effect only when setCues hands it back.
             auto cues = r.show.controller->cues();
             cues[1].kind = CueKind::generator;
             r.show.controller->setCues(cues);
         },
         board, R"({"role":{"kind":"board","cueID":"B"},"missing":true})"},
        {"board, off air, reveal off", {}, board,
         R"({"role":{"kind":"board","cueID":"B"},"missing":false,"board":{
             "title":"Pacchi","onAir":false,"reveal":false,"assigned":false,"columns":3,
             "prizes":[{"id":"0000000A-0000-0000-0000-000000000000","label":"1 €","color":"#1E3A8A","eliminated":false},
                       {"id":"0000000B-0000-0000-0000-000000000000","label":"100 €","color":"#FF0000","eliminated":false},
                       {"id":"0000000C-0000-0000-0000-000000000000","label":"10.000 €","color":"#1E3A8A","eliminated":false}],
             "boxes":[],"canUndo":false,"offerText":"","offerState":"hidden",
             "offerPendingColor":"#B91C1C","offerAcceptedColor":"#15803D"}})"},
        {"board on air (a fading clip of cue 1 aside) mid-game, box 1 being revealed",
         [](RolesRig& r) {
             // This one setup covers several rules at once. The boxes hold C, A and B in that
             // order. A was eliminated through box 2, so box 2 is opened and shows "1 €". B was
             // eliminated without a box number, so the prize counts as eliminated but box 3, which
             // holds it, stays closed. Box 1 is still being revealed: it is not yet opened, and
             // its prize appears as revealingLabel, "10.000 €".
             auto cues = r.show.controller->cues();
             auto& b = *cues[1].board;
             b.reveal = true;
             // With an empty title the state falls back to the cue's name, hence "Gioco" in place
             // of "Pacchi".
             b.title.clear();
             b.boxes = {kPrizeC, kPrizeA, kPrizeB};
             b.history = {{kPrizeA, 2}, {kPrizeB, std::nullopt}};
             b.revealing = 1;
             b.offerText = QStringLiteral("5.000 €");
             b.offerState = BoardOfferState::accepted;
             r.show.controller->setCues(cues);
             // The order matters: the board goes on air first, then cue 1 is stacked over it and
             // begins to fade. Without onTop cue 1 would replace the board, and onAir could not be
             // expected to stay true.
             r.show.engine.go(r.cue(2));
             r.show.engine.go(onTop(r.cue(1)));
             r.show.engine.fadeOutCue(r.cue(1).id, 1);
         },
         board,
         R"({"role":{"kind":"board","cueID":"B"},"missing":false,"board":{
             "title":"Gioco","onAir":true,"reveal":true,"assigned":true,"columns":3,
             "prizes":[{"id":"0000000A-0000-0000-0000-000000000000","label":"1 €","color":"#1E3A8A","eliminated":true},
                       {"id":"0000000B-0000-0000-0000-000000000000","label":"100 €","color":"#FF0000","eliminated":true},
                       {"id":"0000000C-0000-0000-0000-000000000000","label":"10.000 €","color":"#1E3A8A","eliminated":false}],
             "boxes":[{"number":1,"opened":false},{"number":2,"opened":true,"label":"1 €"},{"number":3,"opened":false}],
             "revealing":1,"revealingLabel":"10.000 €","canUndo":true,"offerText":"5.000 €","offerState":"accepted",
             "offerPendingColor":"#B91C1C","offerAcceptedColor":"#15803D"}})"},
        {"show: nothing in standby, nothing on air", {}, [](RolesRig&) { return ZidedRole::show(); },
         R"({"role":{"kind":"show"},"missing":false,"show":{"onAir":[]}})"},
        {"show: standby and on air in cue-list order, once each, fading and unknown clips left out",
         [](RolesRig& r) {
             // The selection is what the state reports as standby. Cue 2 is also started and faded
             // below, so it must appear as standby yet be absent from the onAir list.
             r.show.controller->setSelection(r.cue(2).id);
             // This cue is played by the engine but is not put in the controller's list, so there
             // is no entry to name it by and it is left out.
             Cue gone = Rig::cue("9");
             // The starts run 3, 9, 1, 3, 2. Dropping the unknown 9, the fading 2 and the repeated
             // 3, then sorting by the cue list, gives "1 Cue 1" and "3 Cue 3".
             r.show.engine.go(onTop(r.cue(3)));
             r.show.engine.go(onTop(gone));
             r.show.engine.go(onTop(r.cue(1)));
             r.show.engine.go(onTop(r.cue(3)));
             r.show.engine.go(onTop(r.cue(2)));
             r.show.engine.fadeOutCue(r.cue(2).id, 1);
         },
         [](RolesRig&) { return ZidedRole::show(); },
         R"({"role":{"kind":"show"},"missing":false,"show":{"standby":"2 Gioco","onAir":["1 Cue 1","3 Cue 3"]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RolesRig rig;
        rig.withShow(threePrizes());
        rig.show.controller->setShowName(QStringLiteral("Quiz"));
        // Cases without a setup hold an empty std::function, and calling one would throw.
        if (c.show) c.show(rig);
        const ZidedState state = rig.server->makeState(c.role(rig));
        std::string text = c.state;
        // Position 1 is just after the brace, so {"role":...} becomes
        // {"dorbel":...,"showName":"Quiz","role":...}.
        text.insert(1, head);
        EXPECT_EQ(parsed(state.encoded()), expected(text, rig.cue(2).id));
        // Equal inputs, equal states: what the push compares.
        EXPECT_EQ(rig.server->makeState(c.role(rig)), state);
    }
}

TEST(ZidedRoles, BoardStateEdges) {
    // boardState is called on the class with a cue and an on-air flag, so these edges need neither
    // a rig nor a running show.
    Cue cue = Rig::cue("4", CueKind::board);
    cue.name = QStringLiteral("Finale");
    // No board data: the default board.
    ZidedBoard fallback = ZidedServer::boardState(cue, false);
    EXPECT_EQ(fallback.title, "Finale");
    EXPECT_EQ(fallback.prizes.size(), BoardSpec().prizes.size());
    EXPECT_EQ(fallback.columns, BoardSpec().columns);

    BoardSpec spec;
    // Zero columns must come out as 1, so a tablet is not told to lay out a grid without columns.
    // With no prizes there are no boxes either, even though reveal is on.
    spec.columns = 0;
    spec.reveal = true;
    spec.prizes.clear();
    cue.board = spec;
    const ZidedBoard empty = ZidedServer::boardState(cue, true);
    EXPECT_EQ(empty.columns, 1);
    EXPECT_TRUE(empty.boxes.empty());
    EXPECT_TRUE(empty.onAir);

    // Reveal on, boxes not dealt: every box listed, none labelled; a box being revealed that holds
    // nothing has no label but can still be undone.
    spec = threePrizes();
    spec.reveal = true;
    // The number of boxes follows the prizes, not the deal: three prizes give three boxes. Box 3
    // is opened because the history names it, but with nothing dealt there is no prize to label it
    // with.
    spec.history = {{kPrizeA, 3}};
    spec.revealing = 2;
    cue.board = spec;
    const ZidedBoard open = ZidedServer::boardState(cue, false);
    // An assertion that stops the test, since the next check reads index 2. Boxes are numbered
    // from 1, so that index is box 3.
    ASSERT_EQ(open.boxes.size(), 3u);
    EXPECT_EQ(open.boxes[2], (ZidedBox{3, true, std::nullopt}));
    EXPECT_EQ(open.revealing, 2);
    EXPECT_FALSE(open.revealingLabel);
    EXPECT_FALSE(open.assigned);
    // With the history emptied, the reveal of box 2 still under way is the one thing left to undo,
    // and it is enough for canUndo.
    spec.history.clear();
    cue.board = spec;
    EXPECT_TRUE(ZidedServer::boardState(cue, false).canUndo);
}

// --- commands ----------------------------------------------------------------------------------

TEST(ZidedRoles, EachRoleCommandReachesTheControllerAsAnOperatorCommand) {
    using A = ZidedCommand::Action;
    using S = ShowCommand::Action;
    struct Case {
        const char* name;
        ZidedRole::Kind role;  // board: the board cue of the show
        ZidedCommand command;
        std::function<void(RolesRig&)> before;
        std::optional<S> action;  // none: nothing reaches the controller
        // Sets what the expected command carries beyond its action and cue id; empty when there is
        // nothing more.
        std::function<void(ShowCommand&)> fields;
    };
    // Takes 64 bits so that cases can go beyond int. Both (1 << 32) + 3 and -(1 << 32) + 3 have 3
    // as their low 32 bits, so a plain narrowing would press box 3 instead of being ignored.
    const auto number = [](int64_t n) { return ZidedCommand{A::boardBox, n, std::nullopt, std::nullopt}; };
    const auto action = [](A a) { return ZidedCommand{a, std::nullopt, std::nullopt, std::nullopt}; };
    const auto boardOnAir = [](RolesRig& r) { r.show.engine.go(r.cue(2)); };
    // Each x is one UTF-16 unit, so the limit of 200 characters is left(200). The emoji below
    // takes two units, so 200 characters there are 199 + 2 = 201 units; cutting at 200 units would
    // leave half of a surrogate pair.
    const QString longText = QString(250, QLatin1Char('x'));
    // 199 letters and an emoji: the emoji is the 200th character, whole.
    const QString emoji = QString(199, QLatin1Char('y')) + QString::fromUtf8("😀") + QStringLiteral("zz");
    // Each role accepts its own actions and silently drops those of the others, as well as actions
    // whose argument is absent. Going on air sends a play with a crossfade, and going off air a
    // stop of that cue with the value 0.5; both are dropped when the board is already in the state
    // asked for.
    const std::vector<Case> cases{
        {"waiting: go", ZidedRole::Kind::waiting, action(A::go), {}, std::nullopt, {}},
        {"waiting: a board action", ZidedRole::Kind::waiting, action(A::boardUndo), {}, std::nullopt, {}},
        {"show: go", ZidedRole::Kind::show, action(A::go), {}, S::go, {}},
        {"show: stop", ZidedRole::Kind::show, action(A::stop), {}, S::stopAll, {}},
        {"show: next", ZidedRole::Kind::show, action(A::next), {}, S::moveStandby, [](ShowCommand& c) { c.number = 1; }},
        {"show: previous", ZidedRole::Kind::show, action(A::previous), {}, S::moveStandby,
         [](ShowCommand& c) { c.number = -1; }},
        {"show: a board action", ZidedRole::Kind::show, number(3), {}, std::nullopt, {}},
        {"board: go", ZidedRole::Kind::board, action(A::go), {}, std::nullopt, {}},
        {"board: box", ZidedRole::Kind::board, number(3), {}, S::boardPress, [](ShowCommand& c) { c.number = 3; }},
        {"board: box without a number", ZidedRole::Kind::board, action(A::boardBox), {}, std::nullopt, {}},
        {"board: box beyond int is no box", ZidedRole::Kind::board, number((int64_t(1) << 32) + 3), {}, std::nullopt, {}},
        {"board: box below int is no box", ZidedRole::Kind::board, number(-(int64_t(1) << 32) + 3), {}, std::nullopt, {}},
        {"board: confirm", ZidedRole::Kind::board, action(A::boardConfirm), {}, S::boardConfirm, {}},
        {"board: undo", ZidedRole::Kind::board, action(A::boardUndo), {}, S::boardUndo, {}},
        {"board: prize", ZidedRole::Kind::board, ZidedCommand{A::boardPrize, std::nullopt, kPrizeB, std::nullopt}, {},
         S::boardEliminate, [](ShowCommand& c) { c.prizeID = kPrizeB; }},
        {"board: prize without its id", ZidedRole::Kind::board, action(A::boardPrize), {}, std::nullopt, {}},
        {"board: offer text cut to 200", ZidedRole::Kind::board,
         ZidedCommand{A::boardOfferText, std::nullopt, std::nullopt, longText}, {}, S::boardOfferText,
         [&](ShowCommand& c) { c.text = longText.left(200); }},
        {"board: offer text cut by characters", ZidedRole::Kind::board,
         ZidedCommand{A::boardOfferText, std::nullopt, std::nullopt, emoji}, {}, S::boardOfferText,
         [&](ShowCommand& c) { c.text = emoji.left(201); }},
        {"board: offer text without text", ZidedRole::Kind::board, action(A::boardOfferText), {}, std::nullopt, {}},
        {"board: offer show", ZidedRole::Kind::board, action(A::boardOfferShow), {}, S::boardOfferShow, {}},
        {"board: offer accept", ZidedRole::Kind::board, action(A::boardOfferAccept), {}, S::boardOfferAccept, {}},
        {"board: offer refuse", ZidedRole::Kind::board, action(A::boardOfferRefuse), {}, S::boardOfferRefuse, {}},
        {"board: offer hide", ZidedRole::Kind::board, action(A::boardOfferHide), {}, S::boardOfferHide, {}},
        {"board: on air", ZidedRole::Kind::board, action(A::boardOnAir), {}, S::play,
         [](ShowCommand& c) { c.transition = TransitionKind::crossfade; }},
        {"board: on air when it already is", ZidedRole::Kind::board, action(A::boardOnAir), boardOnAir, std::nullopt, {}},
        {"board: on air while fading out", ZidedRole::Kind::board, action(A::boardOnAir),
         [](RolesRig& r) {
             // A board that is fading out does not count as on air, so asking for it again must
             // send a play.
             r.show.engine.go(r.cue(2));
             r.show.engine.fadeOutCue(r.cue(2).id, 1);
         },
         S::play, [](ShowCommand& c) { c.transition = TransitionKind::crossfade; }},
        {"board: off air", ZidedRole::Kind::board, action(A::boardOffAir), boardOnAir, S::stopCue,
         [](ShowCommand& c) { c.value = 0.5; }},
        {"board: off air when it is not", ZidedRole::Kind::board, action(A::boardOffAir), {}, std::nullopt, {}},
        {"board whose cue is no board", ZidedRole::Kind::board, action(A::boardUndo),
         [](RolesRig& r) {
             // The role still points at the same id, but the cue is no longer a board when the
             // command arrives. The kind is therefore checked at the time of the command.
             auto cues = r.show.controller->cues();
             cues[1].kind = CueKind::generator;
             r.show.controller->setCues(cues);
         },
         std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RolesRig rig;
        rig.withShow(threePrizes());
        if (c.before) c.before(rig);
        const QUuid boardID = rig.cue(2).id;
        rig.server->setRole("tab", c.role == ZidedRole::Kind::board ? ZidedRole::board(boardID)
                                   : c.role == ZidedRole::Kind::show ? ZidedRole::show()
                                                                      : ZidedRole::waiting());
        // Comes after the setup and the role change, so that the checks below concern the
        // performed command alone.
        rig.show.forget();
        rig.server->perform(c.command, "tab");
        if (!c.action) {
            EXPECT_TRUE(rig.show.sent.empty()) << (rig.show.sent.empty() ? "" : rig.show.sent[0].toText());
            continue;
        }
        ShowCommand want(*c.action);
        const bool onCue = c.role == ZidedRole::Kind::board;
        // Commands from a board role carry the id of their cue, whereas those from the show role
        // leave it unset and act on the show as a whole.
        if (onCue) want.cueID = boardID;
        if (c.fields) c.fields(want);
        // Exactly one command must arrive. The assertion also guards the read of sent[0] below.
        ASSERT_EQ(rig.show.sent.size(), 1u);
        EXPECT_EQ(rig.show.sent[0].toText(), want.toText());
    }
}

TEST(ZidedRoles, AnInterceptedCommandEndsAtTheController) {
    RolesRig rig;
    rig.withShow();
    rig.server->setRole("tab", ZidedRole::show());
    std::vector<std::string> seen;
    // Returning true consumes the command: the interceptor sees it once, and neither the list of
    // sent commands nor the engine receives anything.
    rig.show.controller->interceptCommand = [&](const ShowCommand& c) {
        seen.push_back(c.toText());
        return true;
    };
    rig.server->perform({ZidedCommand::Action::go, std::nullopt, std::nullopt, std::nullopt}, "tab");
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(rig.show.sent.empty());
    EXPECT_TRUE(rig.show.engine.calls.empty());
}
