// The sync window's composed texts: rounding, row lines, the order of the rights' lines, the
// cleaning of a follower's missing names and the home folder written "~".
#include "sync/views/SyncViewTexts.h"

#include <gtest/gtest.h>

using namespace zevor::sync;
using namespace zevor::sync::syncView;

TEST(SyncViewTexts, RoundsHalvesAwayFromZero) {
    // The halves are the cases that matter: rounding to the nearest even number would give 12 for
    // 12.5 and -2 for -2.5.
    const std::pair<double, long long> cases[] = {{12.5, 13}, {-0.5, -1}, {12.4, 12}, {3.5, 4}, {-2.5, -3}, {0, 0}};
    for (auto [v, want] : cases) EXPECT_EQ(rounded(v), want) << v;
    // Not a number has no integer value, and converting it directly is undefined in C++, so it
    // must come out as 0.
    EXPECT_EQ(rounded(std::nan("")), 0);
    EXPECT_EQ(networkLine(3.5, -0.5, 2), "Rete 4 ms andata e ritorno · ritardo comandi -1 ms · 2 comandi ripetuti");
}

TEST(SyncViewTexts, RowLinesByKindStateAndReport) {
    SyncBackup b;
    b.name = "Riserva 1";
    EXPECT_EQ(kindAndState(b), "Riserva · non collegato");
    // The same row is changed step by step from here on, so each check depends on the flags set
    // before it.
    b.report = SyncReport{12, {}, 12.5, true};
    EXPECT_EQ(reportLine(b), "") << "no report line while not connected";
    b.connected = true;
    EXPECT_EQ(kindAndState(b), "Riserva · collegato, non risponde");
    b.responding = true;
    b.isOperator = true;
    EXPECT_EQ(kindAndState(b), "Operatore · collegato, segue lo show");
    b.isOutputs = true;
    // The operator flag is still set, which shows that outputs win when both are.
    EXPECT_EQ(kindAndState(b), "Computer di uscite · collegato, segue lo show");
    EXPECT_EQ(reportLine(b), "12 cue · ritardo 13 ms · uscite accese");
    EXPECT_EQ(missingLine(b), "");

    // Four names fit without an ellipsis, and the fifth, added next, appears only in the count.
    b.report->missing = {"a.mov", "b.mov", "c.mov", "d.mov"};
    EXPECT_EQ(missingLine(b), "Media mancanti sulla riserva (4): a.mov, b.mov, c.mov, d.mov");
    b.report->missing.push_back("e.mov");
    EXPECT_EQ(missingLine(b), "Media mancanti sulla riserva (5): a.mov, b.mov, c.mov, d.mov…");
}

TEST(SyncViewTexts, PeerMissingNamesAreCutAndCleaned) {
    // Too many names, each too long, so that both limits are reached in one call.
    std::vector<QString> names(1500, QString(300, QLatin1Char('x')));
    // U+202E reverses the display direction and U+2066 opens an isolated run. Either could make a
    // file name read differently from what it is, so both must be dropped along with the line
    // break and the tab.
    names[0] = QStringLiteral("ok\u202Evom.exe\n\t") + QChar(0x2066) + QStringLiteral("fine");
    const QStringList kept = cleanMissing(names);
    ASSERT_EQ(kept.size(), kMaxMissingKept);
    EXPECT_EQ(kept[0], "okvom.exefine");
    EXPECT_EQ(kept[1].size(), kMaxMissingName);
}

TEST(SyncViewTexts, LinesSwitchedOnGoToTheEnd) {
    OperatorRights r;
    r = withLine(r, 4, true);
    r = withLine(r, 1, true);
    EXPECT_EQ(r.layers, (std::vector<int64_t>{4, 1}));
    // Off and on again: 4, 1 becomes 1, then 1, 4.
    r = withLine(withLine(r, 4, false), 4, true);
    EXPECT_EQ(r.layers, (std::vector<int64_t>{1, 4}));
    // A list with a repeated line must lose every copy when that line is switched off, or the
    // right would stay granted.
    r.layers = {3, 3, 2};
    EXPECT_EQ(withLine(r, 3, false).layers, (std::vector<int64_t>{2}));
    EXPECT_TRUE(rightsHint(OperatorRights{}).startsWith("Per ora può solo guardare."));
    EXPECT_EQ(rightsHint(withLine({}, 3, true)), "Ogni comando passa da questo computer, che rifiuta quelli non spuntati.");
}

TEST(SyncViewTexts, HomeWrittenTildeAndTakeoverWholeSeconds) {
    // The home folder may end with a slash, and the match must stop at a folder boundary:
    // /home/regiaX only begins with the same letters and stays as it is.
    const std::tuple<QString, QString, QString> cases[] = {
        {"/home/regia/Media/show", "/home/regia", "~/Media/show"},
        {"/home/regia", "/home/regia/", "~"},
        {"/home/regiaX/a", "/home/regia", "/home/regiaX/a"},
        {"/srv/media", "/home/regia", "/srv/media"},
    };
    for (const auto& [path, home, want] : cases) EXPECT_EQ(homeAbbreviated(path, home), want) << path.toStdString();
    EXPECT_EQ(mediaFolderLine(std::nullopt, "/home/regia"), "Media negli stessi percorsi del principale");
    EXPECT_EQ(takeoverLabel(2.7), "Allarme dopo 2 s di silenzio");
    EXPECT_EQ(takeoverLabel(3), "Allarme dopo 3 s di silenzio");
}
