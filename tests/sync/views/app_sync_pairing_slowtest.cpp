// Two real applications pair through the sync window as an operator would: both run inside one
// private network namespace with its own Avahi and system bus (each on its own Xvfb, with its own
// folders), so the backup finds the principal's advertised host name as on a real network. In
// each, "Computer di riserva" opens from the side menu and the role is chosen with the keyboard;
// the backup's "Segui questo" asks, the PIN is selected with the mouse in the principal's yellow
// digits and typed into the backup's field, and the principal's row shows the backup's report
// (its missing picture, in orange). One screenshot of each side is kept for a look.
#include "model/ShowFile.h"
#include "scan/PrivateAvahi.h"
#include "support/RealApp.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using zevor::test::haveTool;
using zevor::test::RealApp;
using zevor::test::runTool;
using zevor::test::waitUntil;

namespace {

bool near(QRgb c, int r, int g, int b, int tolerance = 24) {
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance && std::abs(qBlue(c) - b) <= tolerance;
}

// The window's own colours: the PIN's yellow, the green of a linked computer, the orange of missing media.
bool yellow(QRgb c) { return qRed(c) > 230 && qGreen(c) > 180 && qGreen(c) < 225 && qBlue(c) < 40; }
bool green(QRgb c) { return near(c, 52, 199, 89); }
bool orange(QRgb c) { return near(c, 255, 149, 0); }

int count(const QImage& img, bool (*colour)(QRgb)) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += colour(img.pixel(x, y)) ? 1 : 0;
    return n;
}

QRect yellowBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (yellow(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// Opens "Computer di riserva" from Prepare mode's side menu (its eighth entry).
QString openSyncWindow(RealApp& app) {
    const QString main = app.windows().front().id;
    const QString window = app.openFromSideMenu(main, 7, QStringLiteral("Computer di riserva"));
    // Taller, so that the rows under the PIN are in the picture; no window manager does it here.
    if (!window.isEmpty()) runTool(QStringLiteral("xdotool"), {"windowsize", "--sync", window, "700", "1000"}, app.environment());
    return window;
}

// The window opens with nothing focused: Tab reaches the role's checked choice, each Down the next one.
void chooseRole(RealApp& app, const QString& window, int steps) {
    app.key(window, QStringLiteral("Tab"));
    for (int i = 0; i < steps; ++i) app.key(window, QStringLiteral("Down"));
}

// The same picture twice in a row: the window has settled.
QImage settled(const RealApp& app, const QString& window) {
    QImage last = app.grab(window), now;
    waitUntil([&] {
        now = app.grab(window);
        const bool same = !now.isNull() && now == last;
        last = now;
        return same;
    }, 30000);
    return now;
}

// The sync services the private Avahi lists.
QString syncServices(const zevor::test::PrivateAvahi& avahi) {
    return QString::fromUtf8(runTool(QStringLiteral("avahi-browse"), {"-pt", "_dorbel-sync._tcp"}, avahi.environment()));
}

// ZEVOR_KEEP_SHOTS=FOLDER keeps the screenshots there, to look at.
void keep(const QImage& shot, const char* name) {
    const QString folder = qEnvironmentVariable("ZEVOR_KEEP_SHOTS");
    if (!folder.isEmpty()) shot.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

}  // namespace

TEST(SyncWindowTwoApplications, TheBackupTypesThePrincipalsPinAndThePrincipalsRowShowsItsReport) {
    for (const char* tool : {"Xvfb", "xdotool", "import", "xclip", "nsenter"})
        if (!haveTool(QString::fromLatin1(tool))) GTEST_SKIP() << "servono Xvfb, xdotool, imagemagick, xclip e nsenter";
    zevor::test::PrivateAvahi avahi;
    // The shell inside says its pid: the applications join its namespaces through nsenter.
    if (const QString why = avahi.start(QStringLiteral("echo ns-pid $$; echo avahi-ready; cat >/dev/null")); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString nsPid = QRegularExpression(QStringLiteral("ns-pid (\\d+)")).match(avahi.output()).captured(1);
    ASSERT_FALSE(nsPid.isEmpty()) << avahi.output().toStdString();
    const QStringList inside{QStringLiteral("nsenter"), QStringLiteral("--target"), nsPid, QStringLiteral("--net"),
                             QStringLiteral("--mount"), QStringLiteral("--")};

    RealApp principal, backup;
    ASSERT_TRUE(principal.hasDisplay() && backup.hasDisplay()) << "Xvfb did not start";
    for (RealApp* app : {&principal, &backup}) {
        app->environment().insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), avahi.busAddress());
        app->launchThrough(inside);
    }
    // The principal's show has a picture that neither computer has: the backup reports it missing.
    zevor::ShowFile show;
    show.name = QStringLiteral("Prova");
    zevor::Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = zevor::CueKind::image;
    cue.filePath = principal.path(QStringLiteral("assente.png"));
    show.cues.push_back(cue);
    const QString showPath = principal.path(QStringLiteral("prova.json"));
    const std::optional<QString> failed = show.write(showPath);
    ASSERT_FALSE(failed) << failed->toStdString();
    ASSERT_TRUE(principal.start({showPath})) << principal.output().toStdString();
    ASSERT_TRUE(backup.start()) << backup.output().toStdString();

    const QString backupWindow = openSyncWindow(backup);
    ASSERT_FALSE(backupWindow.isEmpty()) << backup.log().toStdString();
    // Two steps down from «Da solo» is «Riserva». The backup first, so that its moment as
    // principal on the way is over before the real principal is on the network.
    chooseRole(backup, backupWindow, 2);
    ASSERT_TRUE(waitUntil([&] { return backup.log().contains(QStringLiteral("Ruolo: backup")); }, 30000))
        << backup.log().toStdString();
    // Had it been advertised for that moment, the backup would have found itself under the same
    // name as the principal: gone from Avahi, and from the window, before the principal starts.
    ASSERT_TRUE(waitUntil([&] { return syncServices(avahi).trimmed().isEmpty(); }, 30000)) << syncServices(avahi).toStdString();
    const QImage alone = settled(backup, backupWindow);

    const QString principalWindow = openSyncWindow(principal);
    ASSERT_FALSE(principalWindow.isEmpty()) << principal.log().toStdString();
    EXPECT_FALSE(runTool(QStringLiteral("xdotool"), {"search", "--name", "Computer di riserva"}, principal.environment())
                     .trimmed()
                     .isEmpty());
    chooseRole(principal, principalWindow, 1);
    ASSERT_TRUE(waitUntil([&] { return principal.log().contains(QStringLiteral("Ruolo: principal")); }, 30000))
        << principal.log().toStdString();
    EXPECT_EQ(count(principal.grab(principalWindow), yellow), 0) << "no PIN before anyone asks";

    // The principal appears under "Computer principali in rete"; Tab from the role reaches its
    // "Segui questo".
    QImage shot;
    ASSERT_TRUE(waitUntil([&] { return (shot = settled(backup, backupWindow)) != alone; }, 60000))
        << backup.log().toStdString() << principal.log().toStdString();
    keep(shot, "riserva-trovato");
    backup.key(backupWindow, QStringLiteral("Tab"));
    backup.key(backupWindow, QStringLiteral("space"));

    // The principal shows the PIN; selecting its digits with the mouse puts them in the X selection.
    ASSERT_TRUE(waitUntil([&] {
        shot = principal.grab(principalWindow);
        return count(shot, yellow) > 200;
    }, 60000)) << principal.log().toStdString() << backup.log().toStdString();
    keep(shot, "principale-pin");
    const QRect digits = yellowBox(shot);
    const int greenBefore = count(shot, green), orangeBefore = count(shot, orange);  // the network dot, no row
    QString pin;
    ASSERT_TRUE(waitUntil([&] {
        const QProcessEnvironment& env = principal.environment();
        const QString y = QString::number(digits.center().y());
        // From inside the first digit's left half to past the last one.
        runTool(QStringLiteral("xdotool"),
                {"mousemove", "--window", principalWindow, QString::number(digits.left() + 1), y, "mousedown", "1",
                 "mousemove", "--window", principalWindow, QString::number(digits.center().x()), y, "mousemove",
                 "--window", principalWindow, QString::number(digits.right() + 8), y, "mouseup", "1"},
                env);
        pin = QString::fromUtf8(runTool(QStringLiteral("xclip"), {"-o", "-selection", "primary"}, env)).remove(' ').trimmed();
        return QRegularExpression(QStringLiteral("^\\d{4,8}$")).match(pin).hasMatch();
    }, 30000)) << "selezione: " << pin.toStdString();

    // The backup's PIN field has the focus once it pairs: the PIN and Return link the two.
    backup.type(backupWindow, pin);
    backup.key(backupWindow, QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return principal.log().contains(QStringLiteral("Riserva collegata")); }, 60000))
        << principal.log().toStdString() << backup.log().toStdString();

    // The principal's row: the computer green (linked and answering), its report's missing picture
    // orange; the PIN gone.
    const bool rows = waitUntil([&] {
        shot = principal.grab(principalWindow);
        return count(shot, green) > greenBefore + 30 && count(shot, orange) > orangeBefore + 20 && count(shot, yellow) == 0;
    }, 60000);
    keep(shot, "principale");
    ASSERT_TRUE(rows) << "verde " << count(shot, green) << " arancio " << count(shot, orange) << " giallo " << count(shot, yellow)
               << "\n" << principal.log().toStdString();
    // The backup follows: its state in green.
    ASSERT_TRUE(waitUntil([&] { return count(shot = backup.grab(backupWindow), green) > count(alone, green) + 30; }, 60000))
        << backup.log().toStdString();
    keep(shot, "riserva");
}
