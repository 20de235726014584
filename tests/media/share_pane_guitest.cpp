// The "PipeWire e NDI" pane on the offscreen platform: its switches and name
// field edit the share, and its rows follow the share and the live sources.
#include "FakeCamera.h"

#include "media/LiveInputs.h"
#include "media/share/VideoShare.h"
#include "media/views/VideoShareSettingsView.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::media;

namespace {

// Reads its receiver count through a pointer into the rig, so a test can change the number after
// the sender is made. The constructor writes the name it was made with through the other pointer,
// so that string tells the name of the newest sender. Neither pointer is owned.
struct Sender final : ShareSender {
    int64_t* count;
    QString* name;
    Sender(int64_t* c, QString* n, const QString& made) : count(c), name(n) { *name = made; }
    int64_t receivers() override { return *count; }
    bool send(const QImage&) override { return true; }
};

struct Canvas final : ShareCanvas {
    // Hands the picture over before returning, so no event loop or OpenGL is needed to see its
    // effect.
    bool draw(QSize size, std::function<void(QImage)> done) override {
        done(QImage(size, QImage::Format_ARGB32_Premultiplied));
        return true;
    }
    void release() override {}
};

// Member order matters: share, inputs and view come last, so they are destroyed first, view before
// inputs before share, while the clock, settings, canvas and cameras they point at still exist.
struct Pane {
    VirtualTime time;
    MemorySettings settings;
    InlineRunner runner;
    Canvas canvas;
    int64_t pipewireReceivers = 0, ndiReceivers = 0;
    QString pipewireName, ndiName;
    // Read through lambdas at the time of the call, so a test can replace it after the view is
    // built and then refresh the view.
    VideoShareSettingsView::NdiState ndi{true, QString("/usr/lib/libndi.so.6")};
    test::FakeCamera camera, pipewire;
    std::unique_ptr<LiveInputs> inputs;
    std::unique_ptr<VideoShare> share;
    std::unique_ptr<VideoShareSettingsView> view;

    Pane() {
        VideoShare::Services s;
        s.settings = &settings;
        s.scheduler = &time;
        s.encoder = &runner;
        s.canvas = &canvas;
        s.canvasSize = [] { return QSizeF(1280, 720); };
        // The factories capture this, so a Pane has to stay where it was built for as long as its
        // share lives.
        s.makePipeWire = [this](const QString& n, QSize) {
            return std::make_unique<Sender>(&pipewireReceivers, &pipewireName, n);
        };
        s.makeNdi = [this](const QString& n, QSize) { return std::make_unique<Sender>(&ndiReceivers, &ndiName, n); };
        s.ndiReady = [this] { return ndi.ready; };
        share = std::make_unique<VideoShare>(s);
        inputs = std::make_unique<LiveInputs>(time, LiveInputs::Sources{&camera, &pipewire, nullptr, nullptr});
        view = std::make_unique<VideoShareSettingsView>(*share, inputs.get(), [this] { return ndi; });
    }
    // Searches the whole widget tree by object name and gives null when no T has that name. The
    // sources test relies on that null to prove that a label is gone; elsewhere the name must
    // exist, as the result is used directly.
    template <class T>
    T* get(const char* name) const {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    // The view itself is never shown, so isVisible() would be false for every child. isVisibleTo()
    // asks instead whether the child would be seen if the view were.
    bool shown(const char* name) const { return get<QWidget>(name)->isVisibleTo(view.get()); }
    // A status line is a container: its words are in a child label named "text", its light in one
    // named "dot".
    QString statusText(const char* name) const { return get<QWidget>(name)->findChild<QLabel*>("text")->text(); }
};

// Key presses as the operator types them.
void type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // The key code is 0 because the field inserts the event's text, not its key. One event per
        // character gives the field one edit per letter, as real typing does.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}
// Removes the whole selection if there is one, otherwise the character before the cursor.
void backspace(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

}  // namespace

TEST(SharePaneView, SwitchesEditTheShareAndTheStatusesFollowIt) {
    Pane p;
    EXPECT_EQ(p.view->size(), QSize(960, 680));
    EXPECT_EQ(p.get<QGroupBox>("sendSection")->title(), "Manda PROGRAM");
    EXPECT_FALSE(p.shown("pipewireStatus"));
    EXPECT_FALSE(p.shown("ndiStatus"));
    EXPECT_FALSE(p.shown("ndiWarning"));
    EXPECT_FALSE(p.shown("pictureRow"));

    // click() takes the same path as the operator's mouse, including the clicked signal, which
    // setChecked() would not send.
    p.get<QCheckBox>("pipewireSwitch")->click();
    EXPECT_TRUE(p.share->pipewireEnabled());
    // The PipeWire switch is stored under the key "shareSyphon". The false passed here is the
    // fallback, so a value that was never written fails the check.
    EXPECT_TRUE(p.settings.boolean("shareSyphon", false));
    EXPECT_TRUE(p.shown("pipewireStatus"));
    EXPECT_EQ(p.statusText("pipewireStatus"), "In attesa di un'app che riceva");

    // A program starts receiving: within half a second the pane says so and shows the picture.
    p.pipewireReceivers = 1;
    p.time.advance(0.51);
    EXPECT_EQ(p.statusText("pipewireStatus"), "Un'app sta ricevendo");
    EXPECT_TRUE(p.get<QWidget>("pipewireStatus")->findChild<QLabel*>("dot")->property("on").toBool());
    EXPECT_TRUE(p.shown("pictureRow"));
    // The size comes from the rig's canvasSize. Both rates are named although only PipeWire is
    // switched on at this point.
    EXPECT_EQ(p.get<QLabel>("pictureValue")->text(), "1280 × 720 · PipeWire 60 fps, NDI 30 fps");

    p.get<QCheckBox>("ndiSwitch")->click();
    p.ndiReceivers = 3;
    p.time.advance(0.51);
    EXPECT_EQ(p.statusText("ndiStatus"), "Ricevitori collegati: 3");

    // All sending stops: no status lines, no picture row.
    p.get<QCheckBox>("pipewireSwitch")->click();
    p.get<QCheckBox>("ndiSwitch")->click();
    EXPECT_FALSE(p.shown("pipewireStatus"));
    EXPECT_FALSE(p.shown("ndiStatus"));
    EXPECT_FALSE(p.shown("pictureRow"));
    // One write for switching on and one for switching off: the changes in receivers and the
    // PipeWire clicks must not store the NDI switch again.
    EXPECT_EQ(p.settings.writes("shareNDI"), 2);
}

TEST(SharePaneView, TypingRenamesAtOnceAndABadNameIsExplainedWhileTheOldOneStays) {
    Pane p;
    p.get<QCheckBox>("ndiSwitch")->click();
    auto* field = p.get<QLineEdit>("shareName");
    EXPECT_EQ(field->text(), "KIVO Zevor");
    EXPECT_EQ(field->placeholderText(), "Nome della sorgente");
    field->setFocus();
    field->selectAll();
    type(field, "Sala");
    EXPECT_EQ(p.share->name(), "Sala");
    // The string is written only when a sender is made, so this shows that a sender was made with
    // the new name, not just that the share was renamed.
    EXPECT_EQ(p.ndiName, "Sala") << "renamed keystroke by keystroke";
    EXPECT_FALSE(p.shown("nameProblem"));

    field->selectAll();
    // With everything selected one backspace empties the field. The share refuses the empty name
    // and stays "Sala", while the field is not put back to it.
    backspace(field);
    EXPECT_EQ(field->text(), "") << "the field keeps what is typed";
    EXPECT_EQ(p.share->name(), "Sala");
    EXPECT_TRUE(p.shown("nameProblem"));
    EXPECT_EQ(p.get<QLabel>("nameProblem")->text(), "Il nome della sorgente non può essere vuoto.");
    // Blanks count as a name, so the problem goes away and the field shows both spaces. The sender
    // cannot use them and falls back to "KIVO Zevor".
    type(field, "  ");
    EXPECT_FALSE(p.shown("nameProblem"));
    EXPECT_EQ(field->text(), "  ");
    EXPECT_EQ(p.ndiName, "KIVO Zevor");
}

TEST(SharePaneView, WithoutTheNdiRuntimeTheSwitchIsGreyedAndTheWarningShows) {
    Pane p;
    p.ndi = {false, std::nullopt};
    // Changing the state tells nobody, so the view has to be asked to read it again.
    p.view->refresh();
    EXPECT_FALSE(p.get<QCheckBox>("ndiSwitch")->isEnabled());
    EXPECT_TRUE(p.shown("ndiWarning"));
    EXPECT_TRUE(p.get<QLabel>("ndiWarning")->text().startsWith("NDI non è installato"));
    EXPECT_EQ(p.get<QLabel>("libraryValue")->text(), "non installata");

    // Stored as on before the library went: still usable, so it can be switched off.
    Pane q;
    // Must be stored before the second share is made below; the share inside q was already built
    // with NDI off.
    q.settings.setValue("shareNDI", true);
    q.ndi = {false, std::nullopt};
    VideoShare::Services s;
    s.settings = &q.settings;
    s.scheduler = &q.time;
    s.encoder = &q.runner;
    VideoShare stored(s);
    // Works without live inputs, hence the null. Declared after the share it refers to, so it is
    // destroyed first.
    VideoShareSettingsView view(stored, nullptr, [&] { return q.ndi; });
    auto* sw = view.findChild<QCheckBox*>("ndiSwitch");
    EXPECT_TRUE(sw->isEnabled());
    EXPECT_TRUE(sw->isChecked());
    EXPECT_TRUE(view.findChild<QLabel*>("ndiWarning")->isVisibleTo(&view));
    sw->click();
    EXPECT_FALSE(stored.ndiEnabled());
    // Off and without the runtime, the switch is greyed at once: this click could be made only
    // because NDI was stored as on.
    EXPECT_FALSE(sw->isEnabled());
}

TEST(SharePaneView, TheReceiveSectionListsOnlyPipeWireAndNdiSources) {
    Pane p;
    EXPECT_EQ(p.get<QLabel>("noSources")->text(), "Nessuna sorgente PipeWire o NDI trovata adesso.");
    EXPECT_EQ(p.get<QLabel>("libraryValue")->text(), "/usr/lib/libndi.so.6");
    // A camera and another program's stream appear: only the stream is listed here.
    p.camera.devices = {{"cam-0", "Camera USB", "HD Webcam"}};
    p.pipewire.devices = {pipeWireSource("obs-out", "OBS", "Uscita")};
    p.inputs->refresh();
    ASSERT_EQ(p.inputs->sources().size(), 2u);
    const auto rows = p.view->findChildren<QWidget*>("source");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->property("sourceID").toString(), "pipewire:obs-out");
    // The camera takes index 0 in the inputs, so the pane's only row matches index 1.
    EXPECT_EQ(rows[0]->findChild<QLabel*>("sourceName")->text(), p.inputs->sources()[1].name);
    // The label has to be out of the widget tree by now, not merely hidden, since findChild() also
    // finds hidden widgets. The same holds for the rows once the stream is gone.
    EXPECT_EQ(p.get<QLabel>("noSources"), nullptr);
    p.pipewire.devices.clear();
    p.inputs->refresh();
    EXPECT_TRUE(p.view->findChildren<QWidget*>("source").isEmpty());
    EXPECT_TRUE(p.get<QLabel>("noSources"));
}
