// The identification cards on a real X server: above the output windows,
// also those that come up while the cards show; gone six seconds later on
// the real clock; and, on a display of its own driven from outside through
// the probe, the keyboard focus stays where it was and a click on a card
// reaches the window under it.
#include "platform/Time.h"
#include "stage/views/ScreenIdentifier.h"
#include "support/PrivateDisplay.h"
#include "support/Probe.h"
#include "support/RealApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

IdentificationCard card(const char* number, QRect frame) {
    IdentificationCard c;
    c.number = QString::fromUtf8(number);
    c.title = QStringLiteral("Uscita");
    c.subtitle = QStringLiteral("HDMI-1 — 1920×1080");
    c.frame = frame;
    c.highlighted = true;
    return c;
}

// The top-level windows of a display from the top of the stack down.
std::vector<quint64> stackTopDown(const QProcessEnvironment& env) {
    // xwininfo lists the direct children of the root, topmost first, so a position in this list is
    // a position in the stack. A window reparented into a window manager's frame would not be in
    // it.
    const QString tree = QString::fromUtf8(runTool(QStringLiteral("xwininfo"), {"-root", "-children"}, env));
    // Only the lines of the children begin with blanks and then an id. The lines for the root and
    // its parent have words before theirs and are skipped.
    static const QRegularExpression id(QStringLiteral("^\\s+(0x[0-9a-f]+)"), QRegularExpression::MultilineOption);
    std::vector<quint64> out;
    for (auto it = id.globalMatch(tree); it.hasNext();) out.push_back(it.next().captured(1).toULongLong(nullptr, 16));
    return out;
}

// Whether `upper` lies above `lower` in the display's stack.
bool above(const QProcessEnvironment& env, quint64 upper, quint64 lower) {
    // False as well when either window is missing from the list, so it can be polled while a
    // window is still coming up. A smaller index is nearer the top.
    const auto s = stackTopDown(env);
    const auto u = std::find(s.begin(), s.end(), upper), l = std::find(s.begin(), s.end(), lower);
    return u != s.end() && l != s.end() && u < l;
}

bool exists(const QProcessEnvironment& env, quint64 window) {
    const auto s = stackTopDown(env);
    return std::find(s.begin(), s.end(), window) != s.end();
}

QStringList found(const QProcessEnvironment& env, const QString& name) {
    // xdotool prints one decimal id per line, and nothing when no window matches. Dropping empty
    // parts turns that into an empty list instead of a list with one empty string.
    return QString::fromUtf8(runTool(QStringLiteral("xdotool"), {"search", "--name", name}, env))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(ScreenIdentifierOnX, CardsLieAboveOutputWindowsEvenOnesOpenedAfterThemAndGoAfterSixSeconds) {
    // Only on xcb is winId() the id of an X window, which is what the xwininfo listing is searched
    // for.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(haveTool("xwininfo"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto output = [](const char* title) {
        // Bypassing the window manager keeps the window a direct child of the root under its own
        // id, where the stack listing can find it.
        auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setWindowTitle(QString::fromUtf8(title));
        w->setGeometry(0, 0, 400, 300);
        return w;
    };
    auto before = output("uscita prima");
    before->show();
    ASSERT_TRUE(waitUntil([&] { return exists(env, before->winId()); }, 10000));

    ScreenIdentifier id(mainScheduler());
    QElapsedTimer clock;
    // Started before the cards are shown, so the measured time can't be shorter than their life on
    // screen. The check further down asks for 5.9 of the six seconds.
    clock.start();
    id.show({card("1", {50, 50, 300, 200})});
    ASSERT_EQ(id.windows().size(), 1u);
    // Read while the card is still up, since the id is needed later to see that the window has
    // gone.
    const quint64 cardWindow = id.windows()[0]->winId();
    EXPECT_TRUE(waitUntil([&] { return above(env, cardWindow, before->winId()); }, 10000))
        << "la scheda non copre l'uscita";

    // An output window that comes up over the card: the card goes back on top.
    auto after = output("uscita dopo");
    after->show();
    ASSERT_TRUE(waitUntil([&] { return exists(env, after->winId()); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return above(env, cardWindow, after->winId()); }, 10000))
        << "la scheda è rimasta sotto l'uscita aperta dopo";

    EXPECT_TRUE(waitUntil([&] { return !exists(env, cardWindow); }, 30000)) << "la scheda non si è chiusa";
    EXPECT_GE(clock.elapsed(), 5900) << "la scheda si è chiusa prima di sei secondi";
    EXPECT_TRUE(id.shown().empty());
}

TEST(ScreenIdentifierOnX, CardsTakeNeitherTheFocusNorTheClicksOfTheWindowBelow) {
    for (const char* tool : {"Xvfb", "xdotool", "xev", "xwininfo"}) ASSERT_TRUE(haveTool(tool)) << tool;
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    // The variable names the credentials file of the session's own display, which doesn't belong
    // to the private one.
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // The operator's window, under the centre of the display, recording its clicks.
    QProcess recorder;
    recorder.setProcessEnvironment(env);
    // The window spans x 560–1360 and y 240–840, so its centre is (960, 540), the point clicked
    // below. Only button events are printed, so the pointer's movement adds nothing to the output.
    recorder.start(QStringLiteral("xev"), {"-geometry", "800x600+560+240", "-event", "button"});
    QString recorderWindow;
    ASSERT_TRUE(waitUntil([&] {
        const auto w = found(env, QStringLiteral("Event Tester"));
        if (!w.isEmpty()) recorderWindow = w.first();
        return !w.isEmpty();
    }, 20000));
    // The focus is given explicitly, and --sync waits until it has arrived; the id read next is
    // what both later checks compare with.
    runTool(QStringLiteral("xdotool"), {"windowfocus", "--sync", recorderWindow}, env);
    const QByteArray focus = runTool(QStringLiteral("xdotool"), {"getwindowfocus"}, env).trimmed();
    ASSERT_FALSE(focus.isEmpty());

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(probePath(), {"run", "--real", "new", "-"});
    // The first dump is taken while the cards show, the second after nine seconds, beyond their
    // six. Closing the channel afterwards ends the script, so the probe can finish.
    probe.write("displays Xvfb 1920x1080\nidentify\ndump\nadvance 9\ndump\n");
    probe.closeWriteChannel();
    QStringList cards;
    ASSERT_TRUE(waitUntil([&] { return !(cards = found(env, ScreenIdentifier::windowTitle())).isEmpty(); }, 30000))
        << probe.readAllStandardError().toStdString();
    // Starts only once the card has been found, some time after it appeared, so less than its full
    // six seconds is measured. That is why five are enough below.
    QElapsedTimer shown;
    shown.start();
    EXPECT_EQ(runTool(QStringLiteral("xdotool"), {"getwindowfocus"}, env).trimmed(), focus);
    EXPECT_TRUE(above(env, cards.first().toULongLong(), recorderWindow.toULongLong()));

    // A click on the middle of the card lands on the window below.
    runTool(QStringLiteral("xdotool"), {"mousemove", "960", "540", "click", "1"}, env);
    QByteArray events;
    EXPECT_TRUE(waitUntil([&] {
        // The output may arrive in pieces, so it is collected over the polls; a single read could
        // cut the word in two.
        events += recorder.readAllStandardOutput();
        return events.contains("ButtonPress");
    }, 10000)) << "il clic non è arrivato alla finestra sotto la scheda";
    // Checked a second time because a click, too, could have moved the focus.
    EXPECT_EQ(runTool(QStringLiteral("xdotool"), {"getwindowfocus"}, env).trimmed(), focus);

    EXPECT_TRUE(waitUntil([&] { return found(env, ScreenIdentifier::windowTitle()).isEmpty(); }, 30000));
    EXPECT_GE(shown.elapsed(), 5000);
    ASSERT_TRUE(probe.waitForFinished(30000));
    const auto dumps = probeDumps(QString::fromUtf8(probe.readAllStandardOutput()));
    ASSERT_EQ(dumps.size(), 2u) << probe.readAllStandardError().toStdString();
    ASSERT_EQ(dumps[0]["cards"].size(), 1u);
    const auto& c = dumps[0]["cards"][0];
    EXPECT_EQ(c["number"], "–");
    EXPECT_EQ(c["highlighted"], false);
    // The card is half as high as the display and centred: 1080 / 2 = 540 high, starting at (1080
    // − 540) / 2 = 270. It spans y 270–810, so the click at 540 did go through it.
    EXPECT_EQ(c["frame"][1], 270);
    EXPECT_EQ(c["frame"][3], 540);
    EXPECT_EQ(c["s"], 540);
    EXPECT_TRUE(dumps[1]["cards"].empty());
    // xev runs until it is stopped, and waiting for its end keeps the QProcess from being
    // destroyed while the program is still running.
    recorder.kill();
    recorder.waitForFinished(5000);
}
