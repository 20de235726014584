// Pairing through the sync window: `run --real --sync principal` with the window open (opening it
// opens pairing) and `run --real --sync backup` with its window open. The backup's "Segui questo"
// asks, the principal's window shows the PIN with the asker's address, the PIN typed into the
// backup's field and Return link the two, and the principal's row shows the follower's report.
#include "remote/Wait.h"
#include "support/Probe.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

using zevor::test::probePath;
using zevor::test::waitUntil;
using nlohmann::json;

namespace {

// One running copy of the program, driven by lines written to its input and observed through the
// file that collects its output.
struct Node {
    Node(const QString& dir, const QString& name, QStringList args) : outFile(dir + "/" + name + ".txt") {
        process.setStandardOutputFile(outFile, QIODevice::Append);
        process.start(probePath(), QStringList{"run", "--real", "--sync"} + args +
                                       QStringList{"--state", dir + "/" + name, "--name", name, "new", "-"});
    }
    // Closing the input lets the program end by itself. It gets 20 seconds before it is killed,
    // and the last wait collects the killed process.
    ~Node() {
        if (process.state() == QProcess::NotRunning) return;
        process.closeWriteChannel();
        if (!process.waitForFinished(20000)) process.kill();
        process.waitForFinished(5000);
    }
    void say(const QString& line) { process.write((line + "\n").toUtf8()); }
    // Reads the whole file again each time, so a search also finds what was printed before the
    // call.
    QString text() const {
        QFile f(outFile);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    // Polls for up to a minute and returns the first group of the pattern, or an empty text if it
    // never appeared. Callers must check for that.
    QString capture(const QString& pattern) {
        const QRegularExpression re(pattern);
        QString found;
        waitUntil([&] {
            auto m = re.match(text());
            if (m.hasMatch()) found = m.captured(1);
            return !found.isEmpty();
        }, 60000);
        return found;
    }
    json window() {
        // Marks where the output ends now, so that an older dump further up is not taken for the
        // answer to this request.
        const qsizetype before = text().size();
        say("dump");
        json out;
        waitUntil([&] {
            // The added line break lets the search match a dump that starts right at the mark. The
            // outer braces are recognised by standing alone on a line, as inner ones are indented.
            const QString t = "\n" + text().mid(before);
            const qsizetype at = t.indexOf("\n{\n");
            const qsizetype end = at < 0 ? -1 : t.indexOf("\n}\n", at);
            if (end < 0) return false;
            try {
                // Starts at the opening brace, one past at, and ends with the closing brace, one
                // past end. With at 0 and end 10 that is 11 characters, from 1 to 11.
                out = json::parse(t.mid(at + 1, end - at + 1).toStdString());
                return true;
            } catch (...) {
                // Text that does not parse counts as not there yet, and the next poll reads the
                // file again.
                return false;
            }
        }, 30000);
        return out.value("syncWindow", json());
    }
    // Each poll asks for a new dump and compares complete lines. The last dump goes to the caller
    // even on failure, so it can be printed in the message.
    bool shows(const std::string& line, json* last = nullptr) {
        json w;
        const bool ok = waitUntil([&] {
            w = window();
            for (const auto& l : w.value("lines", json::array()))
                if (l == line) return true;
            return false;
        }, 60000);
        if (last) *last = w;
        return ok;
    }
    QString outFile;
    QProcess process;
};

}  // namespace

TEST(SyncWindowPairing, ThePinTypedInTheBackupsWindowLinksTheTwo) {
    // Declared before the two nodes, so the folder is removed only after both processes have
    // ended.
    QTemporaryDir dir;
    // Port 0 lets the system pick a free port. The real number is read from the output and given
    // to the backup below.
    Node principal(dir.path(), "Regia", {"principal", "--listen", "127.0.0.1:0"});
    principal.say("syncwindow open");
    const QString port = principal.capture("sync: in ascolto 127\\.0\\.0\\.1:(\\d+)");
    ASSERT_FALSE(port.isEmpty()) << principal.text().toStdString();
    json w;
    ASSERT_TRUE(principal.shows("testo: In rete come «KIVO Zevor su Regia»", &w)) << w.dump(1);
    EXPECT_EQ(w.value("title", ""), "Computer di riserva");

    Node backup(dir.path(), "Palco", {"backup", "--follow", "KIVO Zevor su Regia=127.0.0.1:" + port});
    backup.say("syncwindow open");
    ASSERT_TRUE(backup.shows("pulsante: Segui questo", &w)) << w.dump(1) << backup.text().toStdString();
    backup.say("syncwindow click Segui questo");

    // The space after the digits is part of the pattern, so a number that is only partly written
    // cannot match.
    const QString pin = principal.capture("sync: pin (\\d+) ");
    ASSERT_FALSE(pin.isEmpty()) << principal.text().toStdString();
    QString spaced;
    // Builds the spelling used by the window, with a space between digits: 4821 becomes 4 8 2 1.
    for (QChar c : pin) spaced += (spaced.isEmpty() ? "" : " ") + QString(c);
    ASSERT_TRUE(principal.shows("testo: " + spaced.toStdString(), &w)) << w.dump(1);
    bool asked = false;
    // Searches the same dump in which the PIN was found, so both lines must be on show together.
    for (const auto& l : w["lines"])
        asked = asked || QString::fromStdString(l.get<std::string>())
                             .endsWith("» (127.0.0.1) chiede di fare da riserva. Scrivi questo PIN su quel computer:");
    EXPECT_TRUE(asked) << w.dump(1);

    // The field must be there and empty before anything is typed, because the typed text is meant
    // to reach it.
    ASSERT_TRUE(backup.shows("campo: PIN = ", &w)) << w.dump(1);
    backup.say("syncwindow type " + pin);
    backup.say("syncwindow key Return");
    ASSERT_TRUE(backup.shows("testo: Segue «KIVO Zevor su Regia»", &w)) << w.dump(1) << backup.text().toStdString();
    EXPECT_EQ(w["calls"].back(), ("submitPIN " + pin).toStdString());
    EXPECT_TRUE(backup.shows("pulsante: Prendi il comando ora"));

    ASSERT_TRUE(principal.shows("testo: Riserva · collegato, segue lo show", &w)) << w.dump(1);
    // The report may arrive after the row already shows the link, so it is polled for separately.
    // Only the fixed middle of the line is compared, as the figures vary.
    ASSERT_TRUE(waitUntil([&] {
        w = principal.window();
        for (const auto& l : w.value("lines", json::array()))
            if (QString::fromStdString(l.get<std::string>()).contains(" cue · ritardo ")) return true;
        return false;
    }, 60000)) << w.dump(1);
    w = principal.window();
    for (const auto& l : w["lines"]) EXPECT_NE(l, ("testo: " + spaced).toStdString()) << "the PIN block goes once paired";
}
