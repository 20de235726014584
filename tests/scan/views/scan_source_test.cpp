// The window's source over the real scan server: "Dimentica gli iPad abbinati" follows the key
// ring at once, when a tablet pairs and when the keys are forgotten.
#include "scan/ScanRig.h"
#include "scan/views/ScanViewSource.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

struct NoReconstruction final : scan::Reconstruction {
    void checkSupport(std::function<void(bool)> done) override { done(false); }
    std::unique_ptr<scan::ReconstructionSession> create(const QString&, QString* error) override {
        if (error) *error = QStringLiteral("no");
        return nullptr;
    }
};

}  // namespace

TEST(ServiceScanSource, PairedTabletsFollowTheKeyRing) {
    ScanRig rig;
    NoReconstruction reconstruction;
    scan::PhotogrammetryJob job(reconstruction, rig.settings, rig.paths);
    scan::ServiceScanSource source(*rig.server, job, reconstruction);
    int changes = 0;
    QObject::connect(&source, &scan::ScanViewSource::changed, [&] { ++changes; });
    EXPECT_FALSE(source.link().hasPairedDevices);

    rig.keys.store(QStringLiteral("tab-1"), QStringLiteral("a2V5"), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(source.link().hasPairedDevices);

    source.forgetPairedDevices();
    EXPECT_GE(changes, 2);
    EXPECT_FALSE(source.link().hasPairedDevices);
}
