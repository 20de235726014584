/*
 * Replaces the services around the scan window so that a test decides what state the window sees
 * and when queued work runs. A test writes the source's fields, then calls set() to make the
 * window read them again. Commands from the window come back as lines in the call list, and most
 * leave the state fields untouched. File work waits in the runner until drain(), which gives the
 * test a moment to look at the window or cancel in between.
 */
#pragma once
// A stand-in scan source whose fields the tests set, a runner that holds work until the test
// lets it go, and the scan window over them.
#include "platform/Alerts.h"
#include "platform/WorkRunner.h"
#include "scan/views/ScanView.h"

#include <deque>

namespace zevor::test {

class HeldRunner final : public WorkRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.push_back({std::move(work), std::move(done)});
    }
    // Runs the waiting jobs (and those they queue) in order.
    void drain() {
        // The job is moved out and popped before it runs, so its callbacks can append to the queue
        // without disturbing it. The loop ends once they stop adding jobs.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            if (job.first) job.first();
            if (job.second) job.second();
        }
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

class FakeScanSource final : public scan::ScanViewSource {
public:
    scan::ScanLinkState linkState;
    scan::PhotoJobState photoState;
    std::map<QUuid, scan::ScanMesh> pieces;
    int rev = 0;
    std::optional<devicelink::Matrix4> devicePose;
    QStringList calls;
    QByteArray obj = "v 0 0 0\n";
    std::vector<scan::PacketRef> replaced;

    void set() { emit changed(); }
    scan::ScanLinkState link() const override { return linkState; }
    scan::PhotoJobState photos() const override { return photoState; }
    const std::map<QUuid, scan::ScanMesh>& meshes() const override { return pieces; }
    int revision() const override { return rev; }
    std::optional<devicelink::Matrix4> pose() const override { return devicePose; }
    void setEnabled(bool on) override { calls << QStringLiteral("enabled=%1").arg(on); }
    void setPairingWindowOpen(bool open) override { calls << QStringLiteral("pairing=%1").arg(open); }
    void forgetPairedDevices() override { calls << QStringLiteral("forget"); }
    void clearScan() override { calls << QStringLiteral("clear"); }
    void replace(const std::vector<scan::PacketRef>& packets, const QString& name) override {
        calls << QStringLiteral("replace %1 %2").arg(name).arg(packets.size());
        replaced = packets;
    }
    // Answers before returning, so an export has its bytes at once and just the file work is left
    // in the runner.
    void objText(std::function<void(QByteArray)> done) override {
        calls << QStringLiteral("objText");
        done(obj);
    }
    void setDetail(scan::PhotogrammetryDetail d) override { calls << QStringLiteral("detail=") + scan::detailName(d); }
    void startPhotos(const QString& folder) override { calls << QStringLiteral("photos ") + folder; }
    void cancelPhotos() override { calls << QStringLiteral("cancel"); }
};

// The view is declared last and so destroyed first, while the source and services it points to
// still exist.
struct ScanViewRig {
    FakeScanSource source;
    HeldRunner files;
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    std::optional<QString> pending;
    std::unique_ptr<scan::ScanView> view;

    explicit ScanViewRig(QString photosFolder = QStringLiteral("/nessuna")) {
        scan::ScanViewServices s;
        s.alerts = &alerts;
        s.panels = &panels;
        s.files = &files;
        s.photosFolder = std::move(photosFolder);
        // The exchange empties the slot as it hands the path over, so a second call gets nothing.
        s.takePendingModel = [this] { return std::exchange(pending, std::nullopt); };
        s.withScene = false;
        view = std::make_unique<scan::ScanView>(source, std::move(s));
        view->resize(1000, 800);
    }
    bool has(const QString& line) const { return view->lines().contains(line); }
};

}  // namespace zevor::test
