// The support report: its text with the times masked, the log from the file
// or from memory, and the file it is written to.
#include "ControllerRig.h"

#include "control/SupportReport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Stands in for the show check so that a test decides what it finds. The run ignores the
// controller and returns a copy of the public vector, so assigning issues between two calls of
// text changes the next report without building a new controller.
struct Check final : ShowCheckService {
    std::vector<ShowCheckIssue> issues;
    std::vector<ShowCheckIssue> run(const ShowController&) const override { return issues; }
};

// Replaces what differs from run to run. A time is masked wherever it stands, but only with all
// three digits of its milliseconds: "2026-01-05 10:00:00.000  [GO]" becomes "<ora>  [GO]". The
// version and system lines are masked whole, and they need the multiline option: without it ^ and
// $ would match at the ends of the whole text, not at each line.
QString masked(QString text) {
    text.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}")), QStringLiteral("<ora>"));
    text.replace(QRegularExpression(QStringLiteral("^Versione: .*$"), QRegularExpression::MultilineOption),
                 QStringLiteral("Versione: <v>"));
    text.replace(QRegularExpression(QStringLiteral("^Sistema: .*$"), QRegularExpression::MultilineOption),
                 QStringLiteral("Sistema: <s>"));
    return text;
}

// A fixed time, so that the name of the written file can be spelled out in the test: 10:00:00
// becomes 10.00.00.
const QDateTime kNow(QDate(2026, 1, 5), QTime(10, 0, 0));

}  // namespace

TEST(SupportReport, GoldenTextWithTheLogFromTheFile) {
    Rig r;
    Check check;
    r.displays.set({ScreenInfo{1, QStringLiteral("eDP-1"), QSize(2880, 1800), true},
                    ScreenInfo{2, QStringLiteral("HDMI-1"), QSize(1920, 1080), false}});
    auto s = r.services();
    // The show check has to be among the services before the controller is built from them, which
    // is why the controller is built by hand here.
    s.showCheck = &check;
    r.controller = std::make_unique<ShowController>(s);
    auto& c = *r.controller;
    // One output for each way a screen is described. Display 2 is connected and is shown with its
    // size; display 9 is not in the list above, so the remembered name DP-3 is used and marked as
    // not connected; the last has neither and reads "nessuno".
    OutputConfig a, b, d;
    a.name = QStringLiteral("Centrale");
    a.displayID = 2;
    b.name = QStringLiteral("Laterale");
    b.windowed = true;
    b.displayID = 9;
    b.displayName = QStringLiteral("DP-3");
    d.name = QStringLiteral("Spare");
    r.engine.setOutputs({a, b, d});
    {
        ShowController::MirrorScope quiet(c);
        c.setCues({Rig::cue("1"), Rig::cue("2")});
    }
    c.setIsDirty(false);
    // The last entry written before the report, so the report has to end with it.
    r.log.log(QStringLiteral("GO"), QStringLiteral("1 · Apertura"));

    const QString golden = QStringLiteral(
        "KIVO ZEVOR — RESOCONTO DIAGNOSTICO\n"
        "Creato: <ora>\n"
        "Versione: <v>\n"
        "Sistema: <s>\n"
        "\n"
        "SHOW: Senza titolo · 2 cue · modalità program\n"
        "Schermi: eDP-1 — 2880×1800 (principale) | HDMI-1 — 1920×1080\n"
        "Uscita «Centrale»: tutto schermo su HDMI-1 — 1920×1080\n"
        "Uscita «Laterale»: in finestra su DP-3 (non collegato)\n"
        "Uscita «Spare»: tutto schermo su nessuno\n"
        "Uscite accese: no\n"
        "\n"
        "CONTROLLO DELLO SHOW\n"
        "Nessun problema trovato.\n"
        "\n"
        "REGISTRO (dal file, ultime voci)\n");
    // The start and the end are compared apart, which leaves room for other log entries between
    // the heading and the GO line.
    const QString text = masked(supportReport::text(c, kNow));
    ASSERT_TRUE(text.startsWith(golden)) << text.toStdString();
    // The file's last line ends with a line feed: a final empty piece.
    EXPECT_TRUE(text.endsWith(QStringLiteral("<ora>  [GO]  1 · Apertura\n"))) << text.toStdString();

    // An error is labelled PROBLEMA and an info NOTA, in the order given. The search below
    // includes the blank line after them, so an extra line in the section would fail it too.
    check.issues = {{ShowCheckIssue::Severity::error, QStringLiteral("Media mancante"), QStringLiteral("cue 3"), {}},
                    {ShowCheckIssue::Severity::info, QStringLiteral("Nota"), QStringLiteral("altro"), {}}};
    const QString withIssues = supportReport::text(c, kNow);
    EXPECT_TRUE(withIssues.contains(QStringLiteral("CONTROLLO DELLO SHOW\n[PROBLEMA] Media mancante — cue 3\n[NOTA] Nota — altro\n\n")));
}

TEST(SupportReport, RepeatsTheVideoPathOfTheStartUp) {
    Rig r;
    auto& c = r.make();
    // The video line is set without a controller, so it outlives this rig. It is emptied again as
    // soon as the text is made: the golden heading of the first test has nothing between the
    // system line and the blank line.
    supportReport::setVideoLine(QStringLiteral("Video: OpenGL"));
    const QString text = masked(supportReport::text(c, kNow));
    supportReport::setVideoLine({});
    EXPECT_TRUE(text.contains(QStringLiteral("Sistema: <s>\nVideo: OpenGL\n\nSHOW: "))) << text.toStdString();
}

TEST(SupportReport, WithoutTheLogFileTheMemoryEntriesAreListed) {
    Rig r;
    auto& c = r.make();
    r.log.log(QStringLiteral("Show"), QStringLiteral("Aperto: a.json · 0 cue"));
    // With the file gone, what is left is the entry held in memory. The entries then end without a
    // line feed, unlike the text taken from the file.
    QFile::remove(r.log.logFilePath());
    const QString text = masked(supportReport::text(c, kNow));
    EXPECT_TRUE(text.endsWith(QStringLiteral("REGISTRO (dal file, ultime voci)\n<ora>  [Show]  Aperto: a.json · 0 cue")))
        << text.toStdString();
}

TEST(SupportReport, WrittenIntoTheLogFolderUnderItsStamp) {
    Rig r;
    auto& c = r.make();
    const auto path = supportReport::write(c, kNow);
    // The path is dereferenced below, so the test has to stop here if there is none.
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, QDir(r.log.folder()).filePath(QStringLiteral("KIVO Zevor diagnostica 2026-01-05 10.00.00.txt")));
    EXPECT_TRUE(QFile::exists(*path));
    // The newest entry under this heading; it names the file without its folder.
    EXPECT_EQ(r.logTexts(QStringLiteral("Diagnostica")).back(),
              QStringLiteral("Resoconto creato: KIVO Zevor diagnostica 2026-01-05 10.00.00.txt"));
    // The same second replaces the earlier report.
    EXPECT_EQ(supportReport::write(c, kNow), path);

    // A folder in the way of the file: the failure is logged, no path.
    const QDateTime later = kNow.addSecs(1);
    // Puts a directory exactly where the report would go. The second added to the time gives the
    // name 10.00.01, which keeps it clear of the report written above.
    QDir().mkpath(QDir(r.log.folder()).filePath(supportReport::fileName(later)));
    EXPECT_FALSE(supportReport::write(c, later));
    EXPECT_TRUE(r.logTexts(QStringLiteral("Errore")).back().startsWith(QStringLiteral("Resoconto non creato: ")));
}

TEST(SupportReport, ControlCharactersOfTheShowAndTheLogFileAreEscaped) {
    Rig r;
    auto& c = r.make();
    OutputConfig o;
    // U+202E turns the reading direction of the text after it, so a name could look different from
    // what it is.
    o.name = QString::fromUtf16(u"Sala\u202Eadir");
    o.displayName = QStringLiteral("DP\x1b[31m");
    r.engine.setOutputs({o});
    c.setShowName(QStringLiteral("Prova\x1b]0;x\x07"));
    r.log.log(QStringLiteral("GO"), QStringLiteral("pulito"));
    // A log file written by something else, raw controls and a backslash in it.
    {
        QFile f(r.log.logFilePath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("riga \x1b[2J del\x7f nul");
        // The zero byte is written on its own because write with a plain C string stops at the
        // first zero. The three bytes in the next piece are U+202E in UTF-8. The file is closed at
        // the end of the block, so the report reads the complete line.
        f.write(QByteArray(1, '\0'));
        f.write(" C:\\cartella \xe2\x80\xae\n");
    }
    const QString text = supportReport::text(c, kNow);
    for (char16_t raw : {u'\x1b', u'\x07', u'\x7f', u'\0', u'\u202E'})
        EXPECT_FALSE(text.contains(QChar(raw))) << int(raw);
    EXPECT_TRUE(text.contains(QStringLiteral("SHOW: Prova\\u001B]0;x\\u0007 · "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Uscita «Sala\\u202Eadir»: tutto schermo su DP\\u001B[31m (non collegato)")))
        << text.toStdString();
    // The backslash that was already in the line is not doubled, and the line feed stays a line
    // feed.
    EXPECT_TRUE(text.contains(QStringLiteral("riga \\u001B[2J del\\u007F nul\\u0000 C:\\cartella \\u202E\n")))
        << text.toStdString();
}
