#pragma once
// Turns a presentation (PowerPoint, Impress, Keynote files) into a PDF with an
// outside program. The real one runs LibreOffice headless as a child process:
// arguments as a list (never through a shell), a private profile folder, and a
// time limit after which the process is killed. Main thread only; `done` runs
// on the main thread, never from inside convert().

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <QStringList>

namespace zevor {

struct ConversionRun {
    bool started = true;   // false: the program could not be started
    int exitStatus = 0;    // 0 is success
    bool timedOut = false; // killed after the time limit
    QString errorText;     // the program's standard error (or why it did not start)
};

class PresentationConverter {
public:
    virtual ~PresentationConverter() = default;
    // True when the converting program is installed.
    virtual bool available() const = 0;
    // Writes `targetPdf` (an absolute path; its folder exists) from `presentation`.
    virtual void convert(const QString& presentation, const QString& targetPdf,
                         std::function<void(ConversionRun)> done) = 0;
};

// LibreOffice ("soffice") found on the PATH.
class LibreOfficeConverter final : public PresentationConverter {
public:
    // `timeLimit` seconds until the child is killed.
    explicit LibreOfficeConverter(double timeLimit = 600);
    ~LibreOfficeConverter() override;
    bool available() const override;
    void convert(const QString& presentation, const QString& targetPdf,
                 std::function<void(ConversionRun)> done) override;

    // The program used, empty when none is installed.
    static QString program();
    // The argument list for a conversion into `outDir` with the profile folder
    // `profileDir` (both absolute).
    static QStringList arguments(const QString& presentation, const QString& outDir,
                                 const QString& profileDir);

private:
    double timeLimit_;
    struct Job;
    std::vector<std::shared_ptr<Job>> jobs_;
};

// For tests: records each request and answers it when the test calls
// finish(); writes nothing itself (onRequest may write the PDF).
class FakePresentationConverter final : public PresentationConverter {
public:
    struct Request {
        QString presentation;
        QString targetPdf;
        std::function<void(ConversionRun)> done;
    };
    bool installed = true;
    // Called for each request as it comes (e.g. to write the PDF).
    std::function<void(const Request&)> onRequest;

    bool available() const override { return installed; }
    void convert(const QString& presentation, const QString& targetPdf,
                 std::function<void(ConversionRun)> done) override;
    std::vector<Request> pending;
    int requestCount = 0;
    // Answers the oldest pending request.
    void finish(ConversionRun run);
};

}  // namespace zevor
