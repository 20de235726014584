// The export started by the operator: panel, worker thread, log, alert and
// file manager.

#include "mapping/TemplateExporter.h"

#include "control/Diagnostics.h"
#include "control/PlaybackApi.h"
#include "control/ShowController.h"
#include "platform/Alerts.h"
#include "platform/FileReveal.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace zevor::TemplateExporter {

namespace {

// Set on the main thread just before the worker starts and cleared in the queued completion, so it
// also covers the time a finished export waits for the main thread.
std::atomic<bool> running{false};

const QString kCategory = QStringLiteral("Template");
const QString kFailedTitle = QStringLiteral("Template non esportato");

Diagnostics& logOf(const ShowController& controller) {
    return controller.services().log ? *controller.services().log : Diagnostics::shared();
}

}  // namespace

bool exportRunning() { return running.load(); }

// Every return of false comes before the flag is set and before a thread exists, and `done` is not
// called for it. Once true is returned, the outcome arrives only through the queued completion.
bool exportWithPanel(ShowController& controller, const Options& options, const PanelServices& services,
                     std::function<void(std::optional<QString>)> done) {
    AlertService* alerts = services.alerts ? services.alerts : controller.services().alerts;
    FilePanels* panels = services.panels ? services.panels : controller.services().filePanels;
    // Tested before the panel opens, so the operator is not asked for a folder that would then be
    // refused.
    if (running.load()) {
        if (alerts)
            alerts->ask({kFailedTitle,
                         QStringLiteral("È già in corso un'esportazione del template: attendi che finisca."),
                         {QStringLiteral("OK")}, AlertStyle::warning});
        return false;
    }
    if (!panels) return false;
    FilePanelRequest request;
    request.title = QStringLiteral("Scegli dove creare la cartella del template");
    request.acceptLabel = QStringLiteral("Esporta qui");
    const std::optional<QString> chosen = panels->openFolder(request);
    if (!chosen || chosen->isEmpty()) return false;

    // A copy of what the worker reads: the show goes on changing meanwhile.
    const QString name = controller.showName();
    const ScreenLayout layout = controller.engine().layout();
    const std::vector<OutputConfig> outputs = controller.engine().outputs();
    const QDateTime now = (services.clock ? *services.clock : systemWallClock()).now();
    const Writers writers = services.writers;
    const QString folder = *chosen;
    // Turns null when the controller is destroyed, which can happen while the worker is still
    // writing.
    QPointer<ShowController> owner(&controller);
    FileReveal* reveal = services.reveal;
    // The font is registered here, on the main thread, before any drawing.
    prepareFont();

    running = true;
    // The closure owns copies of the inputs. `alerts` and `reveal` are copied as bare pointers, so
    // those objects have to outlive the export.
    QThread* worker = QThread::create([=] {
        Result result = exportTo(name, layout, outputs, folder, options, now, writers);
        // Posted to the application object, so the log, the alert, the file manager and `done` run
        // on its thread and not on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                // Cleared before `done` runs, so that `done` may itself start another export.
                running = false;
                // With the controller gone there is no log, alert or reveal, and `done` gets
                // nothing even when the files were written.
                if (!owner) {
                    if (done) done(std::nullopt);
                    return;
                }
                Diagnostics& log = logOf(*owner);
                if (!result.ok()) {
                    log.log(kCategory, QStringLiteral("Esportazione non riuscita: ") + result.error);
                    if (alerts) alerts->ask({kFailedTitle, result.error, {QStringLiteral("OK")}, AlertStyle::warning});
                    if (done) done(std::nullopt);
                    return;
                }
                log.log(kCategory, QStringLiteral("Esportato in ") + QFileInfo(result.folder).fileName());
                if (reveal) reveal->reveal(result.folder);
                if (done) done(result.folder);
            },
            Qt::QueuedConnection);
    });
    // Connected before the start so the end of a short run cannot be missed; the thread object
    // then deletes itself.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
    return true;
}

}  // namespace zevor::TemplateExporter
