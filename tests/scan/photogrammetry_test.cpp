// The photogrammetry job over a reconstruction the test drives: photo counting, the start's
// checks and texts, each output's effect, cancel and the detail setting.
#include "scan/Photogrammetry.h"

#include "platform/AppPaths.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zevor;
using namespace zevor::scan;
using Kind = PhotogrammetryPhase::Kind;
using Out = ReconstructionOutput::Kind;

namespace {

// Stands in for a running reconstruction. It does nothing by itself: it records what it was given,
// and outputs reach the job only when the test calls send, so the phase can be checked between any
// two of them.
struct ScriptedSession final : ReconstructionSession {
    std::optional<QString> processError;
    QString modelFile;
    PhotogrammetryDetail detail{};
    int cancels = 0;
    // No value means the run started; a text is the reason it did not.
    std::optional<QString> process(const QString& file, PhotogrammetryDetail d) override {
        modelFile = file;
        detail = d;
        return processError;
    }
    // Only counts. The cancelled output is sent separately, which lets a test look at the job
    // between the request and the stop.
    void cancel() override { ++cancels; }
    // Fills each field of the output, so an argument left out arrives as empty or zero, not as the
    // value of an earlier call.
    void send(Out kind, QString text = {}, double fraction = 0, std::optional<double> remaining = {},
              std::optional<ReconstructionStage> stage = {}) {
        ReconstructionOutput o;
        o.kind = kind;
        o.text = std::move(text);
        o.fraction = fraction;
        o.remaining = remaining;
        o.stage = stage;
        if (outputs) outputs(o);
    }
};

// Its fields choose where a start fails: at the support check, when the session is created, or
// when it is asked to process.
struct ScriptedReconstruction final : Reconstruction {
    bool supported = true;
    QString createError;
    std::optional<QString> processError;
    // Does not own the session, which create hands to its caller. It points to the newest one and
    // is valid only while that session lives.
    ScriptedSession* last = nullptr;
    // Answers inside the call, so the tests can check the phase right after start without running
    // an event loop.
    void checkSupport(std::function<void(bool)> done) override { done(supported); }
    std::unique_ptr<ReconstructionSession> create(const QString&, QString* error) override {
        if (!createError.isEmpty()) {
            *error = createError;
            return nullptr;
        }
        auto s = std::make_unique<ScriptedSession>();
        // Copied at creation, so a later change to processError affects only the sessions made
        // afterwards.
        s->processError = processError;
        last = s.get();
        return s;
    }
};

// The job is declared last because it is built from the other members: they exist before it and
// are destroyed after it.
class Job : public ::testing::Test {
protected:
    Job() : paths(root.path()), job(reconstruction, settings, paths) {}
    // The photos are empty files, since only their names matter here. Files from an earlier call
    // with the same name stay, so asking for fewer photos does not lower the count.
    QString photoFolder(const QString& name, int photos) {
        const QString dir = root.filePath(name);
        QDir().mkpath(dir);
        for (int i = 0; i < photos; ++i) touch(dir + QStringLiteral("/IMG_%1.jpg").arg(i));
        return dir;
    }
    // Returns nothing because ASSERT_TRUE leaves the function with a plain return.
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir root;
    FixedAppPaths paths;
    MemorySettings settings;
    ScriptedReconstruction reconstruction;
    PhotogrammetryJob job;
};

}  // namespace

TEST_F(Job, PhotosAreCountedDirectlyInTheFolderWhateverTheCase) {
    const QString dir = photoFolder("Chiesa", 0);
    for (const char* name : {"a.JPG", "b.jpeg", "c.HEIC", "d.heif", "e.png", "f.tif", "g.TIFF", "h.dng"})
        touch(dir + "/" + name);
    // None of these counts: a hidden file, two other extensions, and a file named "jpg" with no
    // dot, which has no extension at all.
    for (const char* name : {".hidden.jpg", "notes.txt", "raw.cr2", "jpg"}) touch(dir + "/" + name);
    QDir().mkpath(dir + "/sub");
    touch(dir + "/sub/i.jpg");
    EXPECT_EQ(PhotogrammetryJob::images(dir), 8);
    // A folder that does not exist counts as zero photos, not as an error.
    EXPECT_EQ(PhotogrammetryJob::images(root.filePath("missing")), 0);
    EXPECT_EQ(PhotogrammetryJob::modelPath("/s", "Chiesa"), "/s/Fotogrammetria/Chiesa.ply");
    // An empty folder name falls back to "Modello", so the file still has a name before its
    // extension.
    EXPECT_EQ(PhotogrammetryJob::modelPath("/s", ""), "/s/Fotogrammetria/Modello.ply");
}

TEST_F(Job, StartChecksSupportThenThePhotoCount) {
    reconstruction.supported = false;
    // The trailing slash must not leave the folder name empty. With 25 photos the count would
    // pass, so only the support check can fail here.
    job.start(photoFolder("Teatro", 25) + "/");
    // The fields are set before the failure.
    EXPECT_EQ(job.folderName(), "Teatro");
    EXPECT_EQ(job.imageCount(), 25);
    EXPECT_EQ(job.phase(), (PhotogrammetryPhase{Kind::failed,
                                                "Questo computer non ha COLMAP, il programma che ricostruisce i modelli "
                                                "dalle foto: installa il pacchetto «colmap»."}));
    reconstruction.supported = true;
    // One below the minimum of 20; the folder with exactly 20 gets past this check and on to
    // creating the session. The same job is used throughout, so a failed start does not block the
    // next one.
    job.start(photoFolder("Poche", 19));
    EXPECT_EQ(job.phase().message, "Nella cartella ci sono 19 foto: ne servono almeno 20 (meglio 50–200).");
    reconstruction.createError = "la cartella non esiste.";
    job.start(photoFolder("Venti", 20));
    EXPECT_EQ(job.phase().message, "Non riesco a leggere la cartella di foto: la cartella non esiste.");
    reconstruction.createError.clear();
    reconstruction.processError = "nessun disco";
    job.start(photoFolder("Venti", 20));
    EXPECT_EQ(job.phase().message, "Non riesco ad avviare la ricostruzione: nessun disco");
    // Here the session had been created before process refused, so the job must also let go of it.
    EXPECT_FALSE(job.hasSession());
    reconstruction.processError.reset();
    job.start(photoFolder("Venti", 20));
    EXPECT_EQ(job.phase().kind, Kind::running);
    EXPECT_EQ(reconstruction.last->modelFile, paths.supportFolder() + "/Fotogrammetria/Venti.ply");
    // The settings are empty, so the detail handed over is the default.
    EXPECT_EQ(reconstruction.last->detail, PhotogrammetryDetail::medium);
}

TEST_F(Job, OutputsMoveTheFieldsAndAStartWhileRunningChangesNothing) {
    job.start(photoFolder("Sala", 30));
    ScriptedSession* s = reconstruction.last;
    int changes = 0;
    // Connected after the first start, so only what the second one emits is counted. One loop can
    // cover the four signals because they share a signature.
    for (auto sig : {&PhotogrammetryJob::folderNameChanged, &PhotogrammetryJob::imageCountChanged,
                     &PhotogrammetryJob::phaseChanged, &PhotogrammetryJob::skippedChanged})
        QObject::connect(&job, sig, [&changes] { ++changes; });
    // This folder differs in both name and count, so a start that got through would show up in the
    // signals.
    job.start(photoFolder("Altra", 40));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(job.folderName(), "Sala");

    s->send(Out::progress, {}, 0.4);
    s->send(Out::progressInfo, {}, 0, 12.5, ReconstructionStage::imageAlignment);
    // The progressInfo output carried a fraction of 0, yet progress stays at 0.4: only a progress
    // output moves it.
    EXPECT_EQ(job.progress(), 0.4);
    EXPECT_EQ(job.remaining(), 12.5);
    EXPECT_EQ(job.stage(), "Allineamento delle foto");
    // Without a stage or an estimate, both are cleared.
    s->send(Out::progressInfo);
    EXPECT_EQ(job.stage(), std::nullopt);
    EXPECT_EQ(job.remaining(), std::nullopt);
    s->send(Out::skippedSample);
    s->send(Out::invalidSample);
    s->send(Out::skippedSample);
    // Three samples were sent but the count is 2, because an invalid one does not count as
    // skipped.
    EXPECT_EQ(job.skipped(), 2);

    QString model;
    job.onModel = [&model](const QString& path) { model = path; };
    s->send(Out::requestComplete, "/m/Sala.ply");
    EXPECT_EQ(job.phase().kind, Kind::finished);
    // Completion sets the progress to 1 itself; the last value sent was 0.4.
    EXPECT_EQ(job.progress(), 1.0);
    EXPECT_EQ(model, "/m/Sala.ply");
    EXPECT_FALSE(job.hasSession());
    // A later start resets the run's fields.
    job.start(photoFolder("Sala", 30));
    // Before this start the two fields were at 2 and 1.0.
    EXPECT_EQ(job.skipped(), 0);
    EXPECT_EQ(job.progress(), 0.0);
}

TEST_F(Job, FailuresAndCancelEndTheRunOnce) {
    struct Case {
        Out kind;
        QString text;
        QString message;
    } cases[] = {
        {Out::requestError, "nessuna foto si è potuta allineare.",
         "Ricostruzione non riuscita: nessuna foto si è potuta allineare. Servono più foto, ben sovrapposte e nitide."},
        {Out::endedWithError, "il processo è sparito", "La ricostruzione si è interrotta: il processo è sparito"},
    };
    // Both kinds end as failed and differ only in the text around the session's own words; the
    // request error also adds advice about the photos. Each pass starts the same job again after a
    // failure.
    for (const auto& c : cases) {
        job.start(photoFolder("Sala", 30));
        ScriptedSession* s = reconstruction.last;
        s->send(c.kind, c.text);
        EXPECT_EQ(job.phase(), (PhotogrammetryPhase{Kind::failed, c.message}));
    }
    job.start(photoFolder("Sala", 30));
    ScriptedSession* s = reconstruction.last;
    job.cancel();
    // The request is passed on to the session once, and the job does not change phase on its own.
    EXPECT_EQ(s->cancels, 1);
    EXPECT_EQ(job.phase().kind, Kind::running);  // until the session says it stopped
    s->send(Out::cancelled);
    EXPECT_EQ(job.phase().kind, Kind::cancelled);
    EXPECT_FALSE(job.hasSession());
    // The replaced session's outputs no longer reach the job.
    s->send(Out::requestError, "tardi");
    EXPECT_EQ(job.phase().kind, Kind::cancelled);
}

TEST_F(Job, DetailComesFromItsSettingAndIsAlwaysWritten) {
    struct Case {
        std::optional<QString> stored;
        PhotogrammetryDetail detail;
    } cases[] = {{std::nullopt, PhotogrammetryDetail::medium},
                 {"full", PhotogrammetryDetail::full},
                 {"preview", PhotogrammetryDetail::preview},
                 {"Full", PhotogrammetryDetail::medium}};
    for (const auto& c : cases) {
        MemorySettings s;
        // Storing the value goes through the same counter as the job's own writes, so it accounts
        // for one of the two expected below.
        if (c.stored) s.setValue("photogrammetryDetail", *c.stored);
        PhotogrammetryJob j(reconstruction, s, paths);
        EXPECT_EQ(j.detail(), c.detail);
        // Sets the value the job already has, which must still be written.
        j.setDetail(j.detail());
        // With nothing stored the count is 1, so building the job and reading its detail write
        // nothing.
        EXPECT_EQ(s.writes("photogrammetryDetail"), c.stored ? 2 : 1);
        // "Full" does not match because of its capital, so the job takes medium and this write
        // replaces the stored text with medium's name.
        EXPECT_EQ(s.text("photogrammetryDetail"), detailName(c.detail));
    }
    EXPECT_EQ(detailLabel(PhotogrammetryDetail::full), "Completo (lento)");
    EXPECT_EQ(describe(ReconstructionStage::other), "Elaborazione");
}
