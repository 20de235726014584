/*
 * Runs the template export from its folder panel to its outcome, with fakes in place of the panel,
 * the alerts and the file manager. PanelRig builds a ShowController over them and starts the
 * export, which returns at once with whether it began. Images are written on a worker thread, and
 * the result arrives through a callback while the main event loop turns. A test therefore queues a
 * folder before `start` and calls `waitDone` before it reads the result, the log or the alerts.
 */
#include "control/ControllerRig.h"
#include "TemplateFixture.h"
#include "control/Diagnostics.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "mapping/TemplateExporter.h"
#include "platform/Alerts.h"
#include "platform/FakeTime.h"
#include "platform/FileReveal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <condition_variable>

using namespace zevor;
using namespace zevor::test;
namespace T = zevor::TemplateExporter;

namespace {

// The order of the members matters: `log` is built from `dir` and `time`, and `controller` comes
// after the fakes it holds plain pointers to, so it is destroyed before them.
struct PanelRig {
    test::ServiceFakes fakes;
    QTemporaryDir dir;
    VirtualTime time;
    FakePlayback engine;
    Diagnostics log{dir.path() + QStringLiteral("/logs"), time.wall()};
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    FakeFileReveal reveal;
    std::unique_ptr<ShowController> controller;
    bool finished = false;
    std::optional<QString> result;

    PanelRig() {
        ControllerServices s;
        s.engine = &engine;
        s.log = &log;
        s.clock = &time;
        s.scheduler = &time;
        s.alerts = &alerts;
        s.filePanels = &panels;
        controller = std::make_unique<ShowController>(fakes.fill(s));
        const Stage stage = projectorStage();
        engine.setLayout(stage.layout);
        engine.setOutputs(stage.outputs);
        // The show's name ends up in the names of the folder and the files that the tests expect,
        // such as "Concerto – template".
        controller->setShowName(QStringLiteral("Concerto"));
    }

    // With empty writers the export still produces real files, as the success test counts on disk.
    T::PanelServices services(T::Writers writers = {}) {
        T::PanelServices p;
        p.reveal = &reveal;
        p.clock = &time.wall();
        p.writers = std::move(writers);
        return p;
    }

    // Returns whether an export began. The callback captures `this`, so the rig must outlive the
    // export: wait for the end before leaving the test. A failed export delivers an empty
    // optional.
    bool start(T::Writers writers = {}) {
        finished = false;
        return T::exportWithPanel(*controller, {}, services(std::move(writers)), [this](std::optional<QString> r) {
            finished = true;
            result = r;
        });
    }

    bool waitDone() {
        // The minute is only a limit against hanging; the loop ends as soon as the callback has
        // set `finished`.
        const QDeadlineTimer deadline(60000);
        while (!finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return finished;
    }

    QStringList templateLog() const {
        QStringList lines;
        for (const auto& e : log.entries())
            if (e.category == QLatin1String("Template")) lines << e.text;
        return lines;
    }
};

}  // namespace

TEST(TemplatePanel, CancelledPanelDoesNothing) {
    PanelRig rig;
    // No path is queued, which the scripted panel treats as a cancel.
    EXPECT_FALSE(rig.start());
    ASSERT_EQ(rig.panels.asked().size(), 1u);
    EXPECT_EQ(rig.panels.asked()[0].title, QStringLiteral("Scegli dove creare la cartella del template"));
    EXPECT_EQ(rig.panels.asked()[0].acceptLabel, QStringLiteral("Esporta qui"));
    EXPECT_TRUE(rig.alerts.asked().empty());
    EXPECT_TRUE(rig.templateLog().isEmpty());
    EXPECT_TRUE(rig.reveal.shown().isEmpty());
}

TEST(TemplatePanel, SuccessLogsAndRevealsTheNewFolder) {
    PanelRig rig;
    // The test never creates "consegna", so the export has to make it along with the template
    // folder inside.
    rig.panels.queuePaths({rig.dir.filePath(QStringLiteral("consegna"))});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitDone());
    ASSERT_TRUE(rig.result);
    EXPECT_EQ(QFileInfo(*rig.result).fileName(), QStringLiteral("Concerto – template"));
    EXPECT_EQ(rig.reveal.shown(), QStringList{*rig.result});
    EXPECT_EQ(rig.templateLog(), QStringList{QStringLiteral("Esportato in Concerto – template")});
    EXPECT_TRUE(rig.alerts.asked().empty());
    EXPECT_EQ(QDir(*rig.result).entryList(QDir::Files).size(), 5);
}

TEST(TemplatePanel, FailureIsLoggedAndAlerted) {
    PanelRig rig;
    rig.panels.queuePaths({rig.dir.path()});
    int images = 0;
    T::Writers failSecond;
    // A writer returns nothing on success and the reason on failure. The first image is really
    // saved and the second fails, which leaves a partly filled folder; the reason comes back
    // wrapped in a message naming the file.
    failSecond.image = [&](const QImage& image, const QString& path) -> std::optional<QString> {
        if (++images == 2) return QStringLiteral("disco pieno");
        image.save(path, "png");
        return std::nullopt;
    };
    ASSERT_TRUE(rig.start(failSecond));
    ASSERT_TRUE(rig.waitDone());
    EXPECT_FALSE(rig.result);
    const QString error = QStringLiteral("Impossibile scrivere «Concerto – maschera 1920x1080.png»: disco pieno");
    EXPECT_EQ(rig.templateLog(), QStringList{QStringLiteral("Esportazione non riuscita: ") + error});
    ASSERT_EQ(rig.alerts.asked().size(), 1u);
    EXPECT_EQ(rig.alerts.asked()[0].title, QStringLiteral("Template non esportato"));
    EXPECT_EQ(rig.alerts.asked()[0].text, error);
    EXPECT_EQ(rig.alerts.asked()[0].buttons.size(), 1);
    EXPECT_TRUE(rig.reveal.shown().isEmpty());
    // What was written before the failure stays.
    EXPECT_TRUE(QFileInfo::exists(rig.dir.filePath(QStringLiteral("Concerto – template/Concerto – guida 1920x1080.png"))));
}

TEST(TemplatePanel, MainLoopRunsDuringTheExportAndASecondOneIsRefused) {
    PanelRig rig;
    rig.panels.queuePaths({rig.dir.path()});
    // A second folder is queued so that a refusal can only come from the running export, not from
    // a cancelled panel.
    rig.panels.queuePaths({rig.dir.path()});
    // The writer holds the worker until the main thread has turned its loop.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Starts as true, so the last check passes only if the writer ran and did so on another
    // thread. It is atomic because the worker writes it and the main thread reads it.
    std::atomic<bool> onMainThread{true};
    T::Writers held;
    held.image = [&](const QImage& image, const QString& path) -> std::optional<QString> {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::unique_lock lock(m);
        // The predicate is tested before sleeping, so a release that came earlier is not missed
        // and later images pass straight through. The limit frees the worker if the test stops
        // early.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        image.save(path, "png");
        return std::nullopt;
    };
    ASSERT_TRUE(rig.start(held));  // returns while the worker waits: the main thread is free
    EXPECT_TRUE(T::exportRunning());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    const QDeadlineTimer deadline(60000);
    while (ticks < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(ticks, 3);

    // Refused while the first export is still held: one alert, and no second panel.
    EXPECT_FALSE(T::exportWithPanel(*rig.controller, {}, rig.services()));
    ASSERT_EQ(rig.alerts.asked().size(), 1u);
    EXPECT_EQ(rig.alerts.asked()[0].title, QStringLiteral("Template non esportato"));
    EXPECT_EQ(rig.panels.asked().size(), 1u);  // refused before any panel
    {
        std::lock_guard lock(m);
        // Set under the mutex, so the worker cannot see false and then fall asleep after the
        // notification has gone.
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(rig.waitDone());
    EXPECT_TRUE(rig.result);
    EXPECT_FALSE(onMainThread.load());
    // By the time the result has been delivered, a new export must be possible again.
    EXPECT_FALSE(T::exportRunning());
}
