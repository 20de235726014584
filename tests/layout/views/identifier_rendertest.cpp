// The identification cards on a real X server: above the output windows,
// also those that come up while the cards show; gone six seconds later on
// the real clock; and, on a display of its own driven from outside through
// the probe, the keyboard focus stays where it was and a click on a card
// reaches the window under it; in the real application, a card over each
// output shown in a window.
#include "model/ShowFile.h"
#include "platform/Time.h"
#include "layout/views/ScreenIdentifier.h"
#include "support/PrivateDisplay.h"
#include "support/Probe.h"
#include "support/RealApp.h"

#include <QApplication>
#include <QColor>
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
    const QString tree = QString::fromUtf8(runTool(QStringLiteral("xwininfo"), {"-root", "-children"}, env));
    static const QRegularExpression id(QStringLiteral("^\\s+(0x[0-9a-f]+)"), QRegularExpression::MultilineOption);
    std::vector<quint64> out;
    for (auto it = id.globalMatch(tree); it.hasNext();) out.push_back(it.next().captured(1).toULongLong(nullptr, 16));
    return out;
}

// Whether `upper` lies above `lower` in the display's stack.
bool above(const QProcessEnvironment& env, quint64 upper, quint64 lower) {
    const auto s = stackTopDown(env);
    const auto u = std::find(s.begin(), s.end(), upper), l = std::find(s.begin(), s.end(), lower);
    return u != s.end() && l != s.end() && u < l;
}

bool exists(const QProcessEnvironment& env, quint64 window) {
    const auto s = stackTopDown(env);
    return std::find(s.begin(), s.end(), window) != s.end();
}

QStringList found(const QProcessEnvironment& env, const QString& name) {
    return QString::fromUtf8(runTool(QStringLiteral("xdotool"), {"search", "--name", name}, env))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The "Identifica schermi" button, the rightmost button of the main window's
// 28-point bottom bar: the last wide run of one fill other than the bar's.
QPoint identifyButton(const RealApp& app, const QString& main) {
    const QImage img = app.grabOnScreen(main).convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) return {};
    const int y = img.height() - 22;
    const QRgb bar = img.pixel(2, y);
    QPoint found;
    for (int x = 0; x < img.width();) {
        const QRgb fill = img.pixel(x, y);
        int end = x;
        while (end < img.width() && img.pixel(end, y) == fill) ++end;
        if (fill != bar && end - x >= 60) found = QPoint((x + end) / 2, img.height() - 14);
        x = end;
    }
    return found;
}

}  // namespace

TEST(ScreenIdentifierInTheApplication, EveryOutputInAWindowGetsACardOverItAndTheDashIsAGlyph) {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) ASSERT_TRUE(haveTool(tool)) << tool;
    // The screen of scripts/run-xvfb.sh.
    RealApp app(QSize(3840, 1080));
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("schede");
    OutputConfig left(QStringLiteral("Sinistra")), right(QStringLiteral("Destra"));
    left.windowed = right.windowed = true;
    show.outputs = std::vector<OutputConfig>{left, right};
    const QString path = app.path(QStringLiteral("schede.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("schede"));
    ASSERT_FALSE(main.isEmpty());
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString a = app.waitForWindow(QStringLiteral("Sinistra")), b = app.waitForWindow(QStringLiteral("Destra"));
    ASSERT_FALSE(a.isEmpty() || b.isEmpty()) << app.log().toStdString();
    const QProcessEnvironment& env = app.environment();
    // Moved clear of the display's card, as an operator may put them: the
    // cards follow the windows where they are now.
    app.move(a, 0, 0);
    app.move(b, 2800, 500);
    QRect frameA, frameB;
    ASSERT_TRUE(waitUntil([&] {
        frameA = windowGeometry(env, a);
        frameB = windowGeometry(env, b);
        return frameA.topLeft() == QPoint(0, 0) && frameB.topLeft() == QPoint(2800, 500);
    }, 20000));
    ASSERT_FALSE(frameA.isEmpty() || frameB.isEmpty());
    ASSERT_NE(frameA, frameB);

    const QPoint button = identifyButton(app, main);
    ASSERT_FALSE(button.isNull()) << "nessun pulsante «Identifica schermi» nella barra in basso";
    app.click(main, button.x(), button.y());
    std::map<QString, QRect> cards;
    const auto cardCount = [&] {
        cards.clear();
        for (const XWindow& w : app.windows())
            if (w.name == ScreenIdentifier::windowTitle()) cards[w.id] = windowGeometry(env, w.id);
        return cards.size();
    };
    ASSERT_TRUE(waitUntil([&] { return cardCount() == 3; }, 30000))
        << cards.size() << " schede; " << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("Identifica schermi: 1 display, 2 uscite")));
    const auto cardOn = [&](QRect r) {
        for (const auto& [id, frame] : cards)
            if (frame == r) return id;
        return QString();
    };
    EXPECT_FALSE(cardOn(frameA).isEmpty()) << "nessuna scheda sull'uscita «Sinistra»";
    EXPECT_FALSE(cardOn(frameB).isEmpty()) << "nessuna scheda sull'uscita «Destra»";
    // The display's card, inset on the main display: 28 % and 25 % in.
    const QString displayCard = cardOn(QRect(1075, 270, 3840 - 2 * 1075, 1080 - 2 * 270));
    ASSERT_FALSE(displayCard.isEmpty());

    // Its «–», in the grey of a card without outputs: a bar much wider than
    // tall, not the box of a missing glyph.
    const QImage img = app.grabOnScreen(displayCard);
    ASSERT_FALSE(img.isNull());
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    if (!artefacts.isEmpty()) img.save(artefacts + QStringLiteral("/identify-dash.png"));
    QRect grey;
    // The number's row: above the title, inside the outline.
    for (int y = 40; y < img.height() / 2 + 40; ++y)
        for (int x = 40; x < img.width() - 40; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - 142) <= 6 && std::abs(c.green() - 142) <= 6 && std::abs(c.blue() - 147) <= 6)
                grey |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(grey.isEmpty()) << "nessun numero grigio sulla scheda";
    int filled = 0;
    for (int y = grey.top(); y <= grey.bottom(); ++y)
        for (int x = grey.left(); x <= grey.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - 142) <= 6 && std::abs(c.blue() - 147) <= 6) ++filled;
        }
    // Solid, as a dash is; the box of a missing glyph is an outline.
    EXPECT_GT(grey.width(), 2 * grey.height()) << "il «–» è un riquadro " << grey.width() << "×" << grey.height();
    EXPECT_GT(filled, grey.width() * grey.height() * 8 / 10)
        << "il «–» è un contorno: " << filled << " punti pieni su " << grey.width() << "×" << grey.height();
}

TEST(ScreenIdentifierOnX, CardsLieAboveOutputWindowsEvenOnesOpenedAfterThemAndGoAfterSixSeconds) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(haveTool("xwininfo"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto output = [](const char* title) {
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
    clock.start();
    id.show({card("1", {50, 50, 300, 200})});
    ASSERT_EQ(id.windows().size(), 1u);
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
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // The operator's window, under the centre of the display, recording its clicks.
    QProcess recorder;
    recorder.setProcessEnvironment(env);
    recorder.start(QStringLiteral("xev"), {"-geometry", "800x600+560+240", "-event", "button"});
    QString recorderWindow;
    ASSERT_TRUE(waitUntil([&] {
        const auto w = found(env, QStringLiteral("Event Tester"));
        if (!w.isEmpty()) recorderWindow = w.first();
        return !w.isEmpty();
    }, 20000));
    runTool(QStringLiteral("xdotool"), {"windowfocus", "--sync", recorderWindow}, env);
    const QByteArray focus = runTool(QStringLiteral("xdotool"), {"getwindowfocus"}, env).trimmed();
    ASSERT_FALSE(focus.isEmpty());

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(probePath(), {"run", "--real", "new", "-"});
    probe.write("displays Xvfb 1920x1080\nidentify\ndump\nadvance 9\ndump\n");
    probe.closeWriteChannel();
    QStringList cards;
    ASSERT_TRUE(waitUntil([&] { return !(cards = found(env, ScreenIdentifier::windowTitle())).isEmpty(); }, 30000))
        << probe.readAllStandardError().toStdString();
    QElapsedTimer shown;
    shown.start();
    EXPECT_EQ(runTool(QStringLiteral("xdotool"), {"getwindowfocus"}, env).trimmed(), focus);
    EXPECT_TRUE(above(env, cards.first().toULongLong(), recorderWindow.toULongLong()));

    // A click on the middle of the card lands on the window below.
    runTool(QStringLiteral("xdotool"), {"mousemove", "960", "540", "click", "1"}, env);
    QByteArray events;
    EXPECT_TRUE(waitUntil([&] {
        events += recorder.readAllStandardOutput();
        return events.contains("ButtonPress");
    }, 10000)) << "il clic non è arrivato alla finestra sotto la scheda";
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
    EXPECT_EQ(c["frame"][1], 270);
    EXPECT_EQ(c["frame"][3], 540);
    EXPECT_EQ(c["s"], 540);
    EXPECT_TRUE(dumps[1]["cards"].empty());
    recorder.kill();
    recorder.waitForFinished(5000);
}
