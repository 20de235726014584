/*
 * Runs LibreOffice as a child process for each conversion, and holds a queue-based test double
 * with the same interface. convert() puts a Job in jobs_, starts the child under a time limit and
 * returns. A missing program, a failed start and the child's end all lead to one finish lambda,
 * which takes the job out of jobs_ and reports through the event loop. The time limit only sets a
 * flag and kills the child, so a timeout is reported by the same path as a normal end.
 */
#include "playback/PresentationConverter.h"
#include "playback/Texts.h"

#include "platform/Programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

namespace zevor {

// What one conversion needs until it has reported. The lambdas connected to the process hold the
// Job by shared_ptr while the Job owns the process, so the two keep each other alive until
// finish's deferred step resets the process. The QTemporaryDir members delete their folders when
// the Job goes, so the PDF must be moved out before then.
struct LibreOfficeConverter::Job {
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTemporaryDir> profile;
    std::unique_ptr<QTemporaryDir> outDir;
    std::unique_ptr<QTimer> limit;
    QString presentation;
    QString target;
    bool timedOut = false;
    bool finished = false;
    std::function<void(ConversionRun)> done;
};

LibreOfficeConverter::LibreOfficeConverter(double timeLimit) : timeLimit_(timeLimit) {}

LibreOfficeConverter::~LibreOfficeConverter() {
    for (auto& job : jobs_) {
        job->finished = true;  // no callbacks from here on
        if (job->process) {
            job->process->disconnect();
            // A negative pid addresses the whole process group, which the child leads through the
            // setpgid in convert(). processId() is 0 when nothing runs, and kill() with 0 would
            // hit this program's own group, hence the check.
            if (job->process->processId() > 0) ::kill(-pid_t(job->process->processId()), SIGKILL);
            job->process->kill();
            job->process->waitForFinished(2000);
        }
    }
}

QString LibreOfficeConverter::program() {
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString p = findProgram(QString::fromLatin1(name));
        if (!p.isEmpty()) return p;
    }
    return {};
}

bool LibreOfficeConverter::available() const { return !program().isEmpty(); }

QStringList LibreOfficeConverter::arguments(const QString& presentation, const QString& outDir,
                                            const QString& profileDir) {
    // A private profile: a running LibreOffice of the user's (or a stale lock)
    // would otherwise take the request and the child would return at once.
    // Paths are absolute, so a file name beginning with "-" is no option.
    return {"-env:UserInstallation=" + QUrl::fromLocalFile(profileDir).toString(QUrl::FullyEncoded),
            "--headless",
            "--invisible",
            "--nologo",
            "--norestore",
            "--nodefault",
            "--nolockcheck",
            "--convert-to",
            "pdf",
            "--outdir",
            QFileInfo(outDir).absoluteFilePath(),
            QFileInfo(presentation).absoluteFilePath()};
}

void LibreOfficeConverter::convert(const QString& presentation, const QString& targetPdf,
                                   std::function<void(ConversionRun)> done) {
    auto job = std::make_shared<Job>();
    job->presentation = presentation;
    job->target = targetPdf;
    job->done = std::move(done);
    jobs_.push_back(job);

    auto finish = [this, job](ConversionRun run) {
        // The first call wins, so `done` is queued at most once per job.
        if (job->finished) return;
        job->finished = true;
        if (job->limit) job->limit->stop();
        std::erase(jobs_, job);
        // Later: never inside convert(), and not from inside QProcess's own signal.
        QTimer::singleShot(0, [job, run] {
            job->done(run);
            job->process.reset();
        });
    };

    const QString prog = program();
    job->profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zevor-lo-profile-XXXXXX");
    // The PDF is written beside the target and renamed into place only when
    // complete, so a failed export never leaves a half file under the name.
    job->outDir = std::make_unique<QTemporaryDir>(QFileInfo(targetPdf).absolutePath() + "/.zevor-convert-XXXXXX");
    // isValid() is false when the folder could not be created, for example beside a target in a
    // read-only folder. A missing program takes precedence in the message.
    if (prog.isEmpty() || !job->profile->isValid() || !job->outDir->isValid()) {
        ConversionRun run;
        run.started = false;
        run.exitStatus = -1;
        run.errorText = prog.isEmpty() ? playbackTexts::libreOfficeMissing : playbackTexts::noTemporaryFolder;
        finish(run);
        return;
    }

    job->process = std::make_unique<QProcess>();
    QProcess* proc = job->process.get();
    proc->setProgram(prog);
    proc->setArguments(arguments(presentation, job->outDir->path(), job->profile->path()));
    proc->setStandardOutputFile(QProcess::nullDevice());
    proc->setProcessChannelMode(QProcess::SeparateChannels);
    // Its own process group: LibreOffice starts helper processes, and the time
    // limit must end them all, not only the launcher.
    proc->setChildProcessModifier([] { ::setpgid(0, 0); });

    QObject::connect(proc, &QProcess::errorOccurred, proc, [proc, finish](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by the finished signal and reported there; a
        // failed start has no finished signal.
        if (e != QProcess::FailedToStart) return;
        ConversionRun run;
        run.started = false;
        run.exitStatus = -1;
        run.errorText = proc->errorString();
        finish(run);
    });
    QObject::connect(proc, &QProcess::finished, proc,
                     [proc, job, finish](int code, QProcess::ExitStatus status) {
                         ConversionRun run;
                         run.timedOut = job->timedOut;
                         // A child killed by a signal, as by the time limit, has no usable exit
                         // code and counts as -1.
                         run.exitStatus = status == QProcess::NormalExit ? code : -1;
                         const QByteArray err = proc->readAllStandardError();
                         auto text = QString::fromUtf8(err);
                         if (text.contains(QChar::ReplacementCharacter)) text.clear();  // not UTF-8
                         run.errorText = text;
                         // LibreOffice names the PDF after the source without its last suffix:
                         // "show.v2.pptx" gives "show.v2.pdf", which is why completeBaseName() is
                         // used and not baseName().
                         const QString produced = job->outDir->path() + "/" +
                                                  QFileInfo(job->presentation).completeBaseName() + ".pdf";
                         if (run.exitStatus == 0 && !run.timedOut) {
                             if (!QFileInfo(produced).isFile()) {
                                 // An exit code of 0 without a PDF still counts as a failure; the
                                 // child's own error text is kept unless it is blank.
                                 run.exitStatus = 1;
                                 if (run.errorText.trimmed().isEmpty())
                                     run.errorText = playbackTexts::noPdfMade;
                             } else {
                                 // QFile::rename() does not overwrite, so an existing target has
                                 // to go first.
                                 QFile::remove(job->target);
                                 if (!QFile::rename(produced, job->target)) {
                                     run.exitStatus = 1;
                                     run.errorText = playbackTexts::cannotWrite(job->target);
                                 }
                             }
                         }
                         finish(run);
                     });

    job->limit = std::make_unique<QTimer>();
    job->limit->setSingleShot(true);
    QObject::connect(job->limit.get(), &QTimer::timeout, proc, [job, proc] {
        job->timedOut = true;
        if (proc->processId() > 0) ::kill(-pid_t(proc->processId()), SIGKILL);
        proc->kill();
    });
    // At least one second: 600 gives 600000 ms, 0.2 gives 1000 ms. The timer is started before the
    // process, so that a start failing at once finds it running and stops it.
    job->limit->start(int(std::max(1.0, timeLimit_) * 1000));
    proc->start();
}

void FakePresentationConverter::convert(const QString& presentation, const QString& targetPdf,
                                        std::function<void(ConversionRun)> done) {
    ++requestCount;
    pending.push_back({presentation, targetPdf, std::move(done)});
    // The reference points into `pending` and holds only until that vector changes.
    if (onRequest) onRequest(pending.back());
}

void FakePresentationConverter::finish(ConversionRun run) {
    if (pending.empty()) return;
    // Taken out of the queue before it is answered, so `done` may call convert() again without
    // disturbing this request.
    Request r = std::move(pending.front());
    pending.erase(pending.begin());
    r.done(run);
}

}  // namespace zevor
