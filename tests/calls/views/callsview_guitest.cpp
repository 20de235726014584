// The window "Chiamate" over a call server on fakes, offscreen: sections,
// status, address line, slot rows, copy, QR (read back with zbarimg), port,
// new code, return choices.
#include "ServerRig.h"

#include "calls/Texts.h"
#include "calls/views/CallsView.h"
#include "calls/views/QRCode.h"
#include "calls/views/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::calls;
using namespace zevor::calls::test;

namespace {

// The view is built on the server and clock inherited from ServerRig, which exist before these
// members because a base class is constructed first. Tests click or type into child widgets found
// by object name, then read the result from the server, the view's accessors or the fakes. Members
// are destroyed in reverse order, so the view goes before the inputs it points to, and both go
// before the server.
struct ViewRig : ServerRig {
    FakeAudioInputs inputs;
    std::unique_ptr<CallsView> view;

    // With on = false calls start switched off, which the switch and status tests need to see the
    // change happen; the default starts with them on.
    explicit ViewRig(bool on = true) : ServerRig(true, on) {
        // Set before the view exists, so the return audio picker finds one device to list beside
        // "Nessuno".
        inputs.set({{QStringLiteral("alsa-in"), QStringLiteral("Scheda USB"), 2}});
        // The view gets the rig's clock, so a test moves it with time.advance() and doesn't wait
        // in real time.
        view = std::make_unique<CallsView>(CallsView::Services{server.get(), &inputs, &time, nullptr});
        view->resize(640, 600);
        view->show();
    }
    template <class W>
    W* find(const char* name) const {
        // findChild gives null when no child has both this name and type W. Callers other than
        // visible() use the result directly, so renaming an object in the view means renaming it
        // here too.
        return view->findChild<W*>(QString::fromLatin1(name));
    }
    bool visible(const char* name) const {
        auto* w = find<QWidget>(name);
        // isVisibleTo asks whether the widget would show if the view did, so a hidden section
        // between the two counts as hidden. A name that finds nothing also gives false.
        return w && w->isVisibleTo(view.get());
    }
    // Slots are numbered from 1 and the vector from 0: row(1) is rows()[0]. n must be at least 1,
    // because 0 would turn into a huge size_t index.
    CallSlotRow& row(int n) { return *view->rows()[size_t(n - 1)]; }
};

// zbarimg's reading of a picture; empty when it finds no code.
QString zbar(const QImage& picture) {
    // The directory and the picture in it are deleted on return, so zbarimg has to finish before
    // this function ends.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/qr.png");
    if (!picture.save(path)) return {};
    QProcess p;
    // --raw prints the content without the "QR-Code:" prefix and -q drops the statistics, so after
    // trimming the output can be compared with the link as it is.
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // A program that can't start or takes over 30 seconds gives an empty string, which then
    // differs from the link expected.
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(CallsView, SectionsFollowTheSwitch) {
    ViewRig rig(false);
    EXPECT_TRUE(rig.visible("callsEnabled"));
    for (const char* hidden : {"callsStatus", "callsReturnVideo", "callsPort", "callsNewCode", "callSlot1", "callsAddress",
                               "callsNoNetwork"})
        EXPECT_FALSE(rig.visible(hidden)) << hidden;
    // The click goes through the widget, so this checks the path from checkbox to server and back
    // to the sections.
    QTest::mouseClick(rig.find<QCheckBox>("callsEnabled"), Qt::LeftButton);
    EXPECT_TRUE(rig.server->enabled());
    for (const char* shown : {"callsStatus", "callsReturnVideo", "callsPort", "callsNewCode", "callSlot4"})
        EXPECT_TRUE(rig.visible(shown)) << shown;
    // Nothing is disabled and nothing carries a tooltip.
    for (QWidget* w : rig.view->findChildren<QWidget*>()) {
        // isEnabled is also false under a disabled parent, so this covers whole sections.
        // findChildren goes through all levels and includes hidden widgets, such as the address
        // picker here.
        EXPECT_TRUE(w->isEnabled()) << qPrintable(w->objectName());
        EXPECT_TRUE(w->toolTip().isEmpty()) << qPrintable(w->objectName());
    }
    EXPECT_GE(rig.view->minimumSize().width(), 600);
    EXPECT_GE(rig.view->minimumSize().height(), 560);
}

TEST(CallsView, StatusLine) {
    ViewRig rig(false);
    // Holds back the answer to the opening of the port. It has to be set before setEnabled, or the
    // "Avvio…" state would be over before it could be read.
    rig.listening.answerAtOnce = false;
    rig.server->setEnabled(true);
    EXPECT_EQ(rig.view->statusText(), QStringLiteral("Avvio…"));
    EXPECT_EQ(rig.view->statusDot(), QStringLiteral("arancione"));
    // No error text means the port opened, and the line goes from starting to ready.
    rig.listening.answer(std::nullopt);
    EXPECT_EQ(rig.find<QLabel>("callsStatus")->text(), QStringLiteral("Pronte sulla porta 8443"));
    EXPECT_EQ(rig.view->statusDot(), QStringLiteral("verde"));
    rig.listening.answerAtOnce = true;
    // From here the fake answers within the call, with this error. Both fields are set before
    // setPort, so the failure is already on the line when it is read below.
    rig.listening.failure = QStringLiteral("address in use");
    rig.server->setPort(9000);
    EXPECT_EQ(rig.find<QLabel>("callsStatus")->text(), QStringLiteral("Porta 9000 non disponibile (address in use)"));
    EXPECT_EQ(rig.view->statusDot(), QStringLiteral("arancione"));
}

TEST(CallsView, AddressLine) {
    ViewRig rig;
    // One address: nothing shown, every link carries it.
    EXPECT_FALSE(rig.visible("callsAddress"));
    EXPECT_FALSE(rig.visible("callsNoNetwork"));
    // The slot number is the path, so the four links differ after the slash but share host and
    // port.
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(rig.row(n).link().startsWith(QStringLiteral("https://192.168.1.20:8443/")));
    // None: the warning, no picker, the placeholder host in the links.
    rig.addresses = {};
    // Changing the fake's list does nothing alone: the server reads it here, and the view follows
    // while it stays shown.
    rig.server->refreshAddresses();
    EXPECT_TRUE(rig.visible("callsNoNetwork"));
    EXPECT_FALSE(rig.visible("callsAddress"));
    EXPECT_EQ(rig.view->addressLine(), viewTexts::noNetwork);
    // Without an address the link keeps its port, slot and code, and only the host is a
    // placeholder.
    EXPECT_TRUE(rig.row(2).link().startsWith(QStringLiteral("https://indirizzo-del-computer:8443/2?k=")));
    // Two: the picker, which chooses the links' host.
    rig.addresses = {QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.20")};
    rig.server->refreshAddresses();
    auto* picker = rig.find<QComboBox>("callsAddress");
    // Stops the test here if the picker is hidden, before its entries are read.
    ASSERT_TRUE(rig.visible("callsAddress"));
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentText(), QStringLiteral("10.0.0.5"));
    picker->setCurrentIndex(1);
    // setCurrentIndex doesn't emit activated, which Qt keeps for a choice by the user, so the test
    // emits it by hand.
    emit picker->activated(1);
    EXPECT_EQ(rig.server->selectedAddress(), QStringLiteral("192.168.1.20"));
    // First the label is compared with the server's link, then with a literal start, so the two
    // can't agree on a wrong host.
    EXPECT_EQ(rig.find<QLabel>("link3")->text(), rig.server->link(3));
    EXPECT_TRUE(rig.find<QLabel>("link3")->text().startsWith(QStringLiteral("https://192.168.1.20:8443/3?k=")));
    EXPECT_TRUE(rig.find<QLabel>("link3")->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(CallsView, SlotRows) {
    ViewRig rig;
    struct Want {
        const char* dot;
        const char* guest;
        const char* badge;
        bool close;
    };
    // Compares one row with the wanted values. The slot number is added to the failure message,
    // since the same lines serve several rows.
    auto expect = [&](int n, const Want& w) {
        CallSlotRow& r = rig.row(n);
        EXPECT_EQ(r.title(), QStringLiteral("Chiamata %1").arg(n));
        EXPECT_EQ(r.dot(), QString::fromLatin1(w.dot)) << n;
        EXPECT_EQ(r.guest(), QString::fromUtf8(w.guest)) << n;
        EXPECT_EQ(r.badge(), QString::fromUtf8(w.badge)) << n;
        EXPECT_EQ(r.closeVisible(), w.close) << n;
    };
    Peer anna = rig.guest(1, "Anna");
    Peer nameless = rig.guest(2, "");
    // Slot 1 goes on air by its source name. The half second on the clock comes before the rows
    // are read.
    rig.onAir = {QStringLiteral("call:1")};
    rig.time.advance(0.5);
    expect(1, {"programma", "Anna", "IN ONDA", true});
    expect(2, {"verde", "ospite collegato", "", true});
    expect(3, {"grigio", "libera", "", false});

    // "Chiudi" drops that guest with the hub's reason.
    QTest::mouseClick(rig.find<QPushButton>("close2"), Qt::LeftButton);
    EXPECT_TRUE(rig.closeReason(nameless).contains(QByteArray(texts::kClosedOne)));
    // The close has been sent but the fake connection is still there. The test reports its end and
    // runs the pending work before it expects the row to be free.
    nameless.connection->transportEnded();
    rig.time.runPending();
    expect(2, {"grigio", "libera", "", false});
    rig.onAir.clear();
    rig.time.advance(0.5);
    // Anna is still connected after the other guest was closed, so off air she goes back to the
    // green dot and loses only the badge.
    expect(1, {"verde", "Anna", "", true});
}

TEST(CallsView, CopyLinkForOneAndAHalfSeconds) {
    ViewRig rig;
    // Known text goes in first, so the comparison below can't pass on something left by an earlier
    // test.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(rig.find<QPushButton>("copy3"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), rig.server->link(3));
    EXPECT_EQ(rig.find<QPushButton>("copy3")->text(), QStringLiteral("Copiato"));
    rig.time.advance(1.4);
    EXPECT_TRUE(rig.row(3).copied());
    // 1.4 + 0.2 = 1.6 seconds since the click, just past the 1.5 limit; the check before it was
    // just short.
    rig.time.advance(0.2);
    EXPECT_EQ(rig.find<QPushButton>("copy3")->text(), QStringLiteral("Copia link"));
    EXPECT_EQ(rig.find<QPushButton>("copy1")->text(), QStringLiteral("Copia link"));
}

TEST(CallsView, QrCodeReadsBackAsTheLink) {
    ViewRig rig;
    QTest::mouseClick(rig.find<QPushButton>("qr2"), Qt::LeftButton);
    ASSERT_TRUE(rig.row(2).qrOpen());
    const QImage code = rig.row(2).qrImage();
    ASSERT_FALSE(code.isNull());
    // 8-pixel modules and a quiet zone of 4 white modules on every side.
    EXPECT_EQ(code.width(), code.height());
    EXPECT_EQ(code.width() % QRCode::kModulePixels, 0);
    // The margin is 4 x 8 = 32 pixels deep. i runs along the width and also serves as a row
    // number, which works because the picture is square.
    for (int i = 0; i < code.width(); ++i)
        for (int d = 0; d < QRCode::kQuietModules * QRCode::kModulePixels; ++d) {
            ASSERT_EQ(code.pixel(i, d), qRgb(255, 255, 255));
            ASSERT_EQ(code.pixel(d, i), qRgb(255, 255, 255));
            ASSERT_EQ(code.pixel(i, code.height() - 1 - d), qRgb(255, 255, 255));
        }
    auto* picture = rig.row(2).qrPopup()->findChild<QLabel*>(QStringLiteral("qrPicture"));
    EXPECT_EQ(picture->size(), QSize(240, 240));
    // The skip ends the test here, so without zbarimg the checks on size and margin have still
    // run, but nothing below has.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) GTEST_SKIP() << "zbarimg missing";
    EXPECT_EQ(zbar(code), rig.server->link(2));
    // What the popup shows reads the same.
    EXPECT_EQ(zbar(picture->pixmap().toImage()), rig.server->link(2));

    // A new code: the open popup shows the new link.
    rig.server->newToken();
    // Read without another click on "qr2": the picture has to follow the new code while the popup
    // stays open.
    EXPECT_EQ(zbar(rig.row(2).qrImage()), rig.server->link(2));
    // A text no QR code can hold: the caption alone.
    EXPECT_TRUE(QRCode::image(QString(8000, QLatin1Char('x'))).isNull());
}

TEST(CallsView, PortFieldCommitsParsedValuesOnly) {
    ViewRig rig;
    auto* field = rig.find<QLineEdit>("callsPort");
    EXPECT_EQ(field->text(), QStringLiteral("8443"));
    EXPECT_EQ(field->width(), 80);
    EXPECT_TRUE(field->alignment() & Qt::AlignRight);
    field->setFocus();
    // Selecting first makes the typed text replace the old; otherwise the digits would be added to
    // the 8443 already there.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("8443"));
    QTest::keyClick(field, Qt::Key_Return);
    // The one entry is the opening made when the rig started with calls on.
    EXPECT_EQ(rig.listening.opened.size(), 1u) << "the same port does not restart";
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("porta"));
    QTest::keyClick(field, Qt::Key_Return);
    // "porta" gives no number, so the server keeps its port and the field shows that port again.
    EXPECT_EQ(rig.server->port(), 8443);
    EXPECT_EQ(field->text(), QStringLiteral("8443"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("10443"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(rig.server->port(), 10443);
    EXPECT_EQ(field->text(), QStringLiteral("10443")) << "no grouping separator";
    // Three commits with Return, but only the last one opened a port again.
    EXPECT_EQ(rig.listening.opened, (std::vector<int>{8443, 10443}));
}

TEST(CallsView, NewCodeAndReturnChoices) {
    ViewRig rig;
    Peer anna = rig.guest(1);
    const QString before = rig.row(1).link();
    QTest::mouseClick(rig.find<QPushButton>("callsNewCode"), Qt::LeftButton);
    EXPECT_NE(rig.row(1).link(), before);
    EXPECT_EQ(rig.row(1).link(), rig.server->link(1));
    // A new code disconnects the guest with the reason for all calls, not the one "Chiudi" gives
    // for a single call.
    EXPECT_TRUE(rig.closeReason(anna).contains(QByteArray(texts::kClosedAll)));

    auto* audio = rig.find<QComboBox>("callsReturnAudio");
    ASSERT_EQ(audio->count(), 2);
    EXPECT_EQ(audio->itemText(0), QStringLiteral("Nessuno"));
    EXPECT_EQ(audio->itemText(1), QStringLiteral("Scheda USB"));
    audio->setCurrentIndex(1);
    emit audio->activated(1);
    // The server keeps the device's identifier, not the name shown in the picker; "Nessuno"
    // becomes no value at all.
    EXPECT_EQ(rig.server->returnAudioUID(), QStringLiteral("alsa-in"));
    audio->setCurrentIndex(0);
    emit audio->activated(0);
    EXPECT_EQ(rig.server->returnAudioUID(), std::nullopt);
    auto* video = rig.find<QCheckBox>("callsReturnVideo");
    // Clicked near the left edge, on the box itself. A QCheckBox reacts only over its box and
    // label, and the middle of a wide one may lie past both.
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(6, video->height() / 2));
    EXPECT_FALSE(rig.server->returnVideo());

    // Inputs and addresses are read again when the window is shown again, not before.
    rig.inputs.set({{QStringLiteral("a"), QStringLiteral("Aux 1"), 1}, {QStringLiteral("b"), QStringLiteral("Aux 2"), 1}});
    rig.addresses = {QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.2")};
    // Changes the server while the window is shown, to see that an ordinary change leaves the old
    // list of two entries in the picker.
    rig.server->setReturnVideo(true);
    EXPECT_EQ(audio->count(), 2);
    rig.view->hide();
    rig.view->show();
    EXPECT_EQ(audio->count(), 3);
    // The address in use before is no longer in the list, so the first of the new ones is
    // selected.
    EXPECT_EQ(rig.server->selectedAddress(), QStringLiteral("10.1.1.1"));
}
