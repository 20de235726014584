// A whole game played through the probe's `ui` verbs, and what its dump and `grab board` show.
#include "support/Probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zevor::test;
using nlohmann::json;

namespace {

// Writes a show with a single board cue, number 7, and returns the file's path. Its four prizes
// read "100 €" to "400 €", and box n gets the id of prize n, so opening box 2 must show "200 €".
// The ids are new on each call; tests go by labels and positions instead.
QString boardShow(bool reveal) {
    QJsonArray prizes, boxes;
    for (int i = 1; i <= 4; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        prizes.append(QJsonObject{{"id", id}, {"label", QString::number(i * 100) + QStringLiteral(" €")}});
        boxes.append(id);
    }
    QJsonObject board{{"prizes", prizes}, {"reveal", reveal}, {"columns", 2}};
    // The boxes are written just for a game that reveals them; without reveal the prizes are
    // clicked directly.
    if (reveal) board["boxes"] = boxes;
    const QJsonObject cue{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                          {"number", "7"},
                          {"kind", "board"},
                          {"board", board}};
    const QJsonObject show{{"format", "Vostrane"}, {"version", 1}, {"name", "quiz"}, {"cues", QJsonArray{cue}}};
    return writeTempFile(QStringLiteral("quiz.json"), QJsonDocument(show).toJson());
}

// Keeps the order in which the dump lists the commands. A missing key makes at() throw, which
// fails the test rather than giving an empty list.
std::vector<std::string> commandNames(const json& dump) {
    std::vector<std::string> out;
    for (const auto& c : dump.at("onCommand")) out.push_back(c.at("action").get<std::string>());
    return out;
}

}  // namespace

TEST(BoardProbe, AWholeGamePlayedThroughTheConsole) {
    const QString show = boardShow(true);
    // The raw string needs its own delimiter, S, because the script contains )" after "richiudi",
    // which would end a plain raw string. The script dumps four times: box 2 armed, box 2 open,
    // offer accepted after an undo, and the board after a restart and a redraw. Each "answer 0"
    // stands before the click whose alert it answers.
    const QString script = writeTempFile(QStringLiteral("game.script"), R"S(ui open board
ui click "Pacco 2"
dump
ui click "Pacco 2"
dump
ui click "Conferma: elimina dal tabellone"
ui click "Pacco 3"
ui click "Pacco 3"
ui click "Annulla (richiudi)"
ui click "Annulla ultimo"
ui type "Premio al centro" "30.000 €"
ui key Return
ui click "Accetta (verde)"
dump
ui click "Pacco 1"
ui click "Pacco 1"
ui key Return
answer 0
ui click "Ricomincia…"
answer 0
ui click "Sorteggia di nuovo…"
dump
)S");
    const ProbeResult r = runProbe({QStringLiteral("run"), show, script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    // The checks below index the dumps by position, so a wrong count has to stop the test here.
    ASSERT_EQ(dumps.size(), 4u) << r.out.toStdString();
    // Picks the state of the first window in the dump; the console is the one window the script
    // opens.
    auto console = [](const json& d) { return d.at("ui").at("windows").at(0).at("state"); };
    // One click arms only; the second opens the box.
    EXPECT_TRUE(console(dumps[0]).at("boxes").at(1).at("armed").get<bool>());
    EXPECT_EQ(console(dumps[0]).at("banner").at(0), "NESSUN PACCO APERTO");
    EXPECT_EQ(console(dumps[1]).at("banner").at(0), "PACCO 2 APERTO");
    EXPECT_EQ(console(dumps[1]).at("banner").at(1), "200 €");
    // While box 2 is open, box 1 cannot be clicked.
    EXPECT_FALSE(console(dumps[1]).at("boxes").at(0).at("enabled").get<bool>());
    // Confirmed, a box opened and shut again, the elimination undone: back to a fresh board; the
    // offer accepted.
    const json third = console(dumps[2]);
    // Confirming box 2 left 3 prizes in play, shutting box 3 again struck nothing, and the undo
    // brought the count back to 4.
    EXPECT_EQ(third.at("counter"), "in gioco 4 di 4");
    EXPECT_EQ(third.at("offerBadge"), "ACCETTATO");
    EXPECT_EQ(third.at("cue"), "7");
    // Return at the console confirmed the open box; the restart and the redraw were answered.
    const json last = console(dumps[3]);
    // Return had struck the prize of box 1, leaving 3 of 4; the restart puts it back.
    EXPECT_EQ(last.at("counter"), "in gioco 4 di 4");
    EXPECT_EQ(last.at("banner").at(0), "NESSUN PACCO APERTO");
    const auto names = commandNames(dumps[3]);
    // Checks that these actions occur at least once, whatever their order or number.
    for (const char* action : {"boardPress", "boardConfirm", "boardUndo", "boardOfferText", "boardOfferShow",
                               "boardOfferAccept", "boardReset"})
        EXPECT_NE(std::find(names.begin(), names.end(), action), names.end()) << action;
    // Two alerts for two queued answers: the restart asked, and so did the draw, since the boxes
    // were already dealt.
    EXPECT_EQ(dumps[3].at("alerts").size(), 2u);
    EXPECT_EQ(dumps[3].at("alerts").at(0).at("title"), "Ricominciare il gioco?");
    EXPECT_EQ(dumps[3].at("alerts").at(1).at("title"), "Sorteggiare di nuovo i pacchi?");
}

TEST(BoardProbe, UiErrorsAreItalianAndEndTheRun) {
    const QString show = boardShow(true);
    // A script that must fail, with a fragment that must appear in the error output.
    struct Case {
        const char* script;
        const char* error;
    };
    // The board has four boxes, so "Pacco 9" matches nothing. "Mostra" does exist but is disabled,
    // as the show file holds no offer, and that gives a different error from a missing control. In
    // the last case a bare word is not a JSON value, so the setting is refused.
    for (const Case c : {Case{"ui open nessuna\n", "nessuna finestra «nessuna»"},
                         Case{"ui open board\nui click \"Pacco 9\"\n", "nessun controllo «Pacco 9»"},
                         Case{"ui open board\nui click Mostra\n", "«Mostra» è disattivato"},
                         Case{"ui open board\nui type Nulla x\n", "nessun campo «Nulla»"},
                         Case{"setting boardConfirmTap forse\n", "non è un valore JSON"}}) {
        const ProbeResult r = runProbe({QStringLiteral("run"), show, writeTempFile(QStringLiteral("bad.script"), c.script)});
        EXPECT_EQ(r.exitCode, 1) << c.script;
        // The fragments hold accents and «» quotes, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << c.script << " → " << r.err.toStdString();
    }
}

// The script sets the safety off before it opens the console, and its single click on prize 2 must
// then strike it.
TEST(BoardProbe, TheSettingVerbAndTheGrabOfTheConsole) {
    const QString show = boardShow(false);
    const QString script = writeTempFile(QStringLiteral("off.script"), "setting boardConfirmTap false\nui open board\n"
                                                                       "ui click \"Premio 2\"\ndump\n");
    const ProbeResult r = runProbe({QStringLiteral("run"), show, script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].at("settings").at("boardConfirmTap"), false);
    // With the safety off one click strikes the prize.
    const json prize = dumps[0].at("ui").at("windows").at(0).at("state").at("prizes").at(1);
    EXPECT_TRUE(prize.at("out").get<bool>());
    // The empty file provides a path for the image. This second run gets the show but not the
    // script, so it grabs the board before any move.
    const QString png = writeTempFile(QStringLiteral("board.png"), {});
    const ProbeResult grab = runProbe({QStringLiteral("grab"), QStringLiteral("board"), show, QStringLiteral("--png"), png});
    ASSERT_EQ(grab.exitCode, 0) << grab.err.toStdString();
    // In the grab's text a button gives its caption in «» and its accessible name in brackets, so
    // both are checked at once.
    EXPECT_TRUE(grab.out.contains(QStringLiteral("button «200 €» [Premio 2]"))) << grab.out.toStdString();
    EXPECT_TRUE(grab.out.contains(QStringLiteral("button «○» [Evidenzia premio 2]"))) << grab.out.toStdString();
    EXPECT_TRUE(grab.out.contains(QStringLiteral("text «clic = elimina · ◎ = evidenzia»"))) << grab.out.toStdString();
}
