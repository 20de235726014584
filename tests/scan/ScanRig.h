#pragma once
// Test pieces and a scan server on virtual time, a private support folder and memory stores.
#include "devicelink/Discovery.h"
#include "devicelink/SecretStore.h"
#include "platform/AppPaths.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"
#include "scan/ScanServer.h"

#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace zevor::test {

// A piece with `vertices` vertices (x = index) and `indices` indices (index i % vertices).
inline scan::PacketRef piece(const QUuid& id, size_t vertices, size_t indices) {
    auto p = std::make_shared<devicelink::ScanMeshPacket>();
    p->id = id;
    p->transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p->vertices.resize(vertices);
    for (size_t i = 0; i < vertices; ++i) p->vertices[i] = {float(i), 0.5f, -1.0f};
    p->indices.resize(indices);
    for (size_t i = 0; i < indices && vertices; ++i) p->indices[i] = uint32_t(i % vertices);
    return p;
}

inline QUuid uuid(int n) { return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

// Runs nothing until told: each queued item as a whole, in the order the test picks.
class HeldRunner final : public WorkRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        items.emplace_back(std::move(work), std::move(done));
    }
    void runAt(size_t i) {
        auto [work, done] = std::move(items.at(i));
        items.erase(items.begin() + qsizetype(i));
        if (work) work();
        if (done) done();
    }
    void runAll() {
        while (!items.empty()) runAt(0);
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> items;
};

struct ScanRig {
    explicit ScanRig(WorkRunner* files = nullptr) : paths(dir.path()), keys(store, inlineRunner, "scan") { make(files); }

    // A second run on the same folder and settings.
    void relaunch(WorkRunner* files = nullptr) {
        server.reset();
        make(files);
    }

    void make(WorkRunner* files) {
        scan::ScanServer::Options options;
        options.serviceName = QStringLiteral("KIVO Zevor su prova");
        options.address = QHostAddress::LocalHost;
        options.port = port;
        server = std::make_unique<scan::ScanServer>(options, settings, time, time.wall(), keys,
                                                    files ? *files : inlineRunner, paths, discovery);
        server->log = [this](const QString& line) { logLines << line; };
    }

    // The tablet `id` authenticated, with the given hello.
    void tablet(devicelink::PeerId id, std::optional<devicelink::ScanHello> hello = std::nullopt) {
        server->promote(id, nullptr, hello);
    }
    void mesh(devicelink::PeerId id, const scan::PacketRef& p) { server->handle(id, devicelink::scanevent::Mesh{*p}); }

    QString savedPath() const { return server->savedPath(); }

    QTemporaryDir dir;
    MemorySettings settings;
    VirtualTime time;
    FixedAppPaths paths;
    devicelink::MemorySecretStore store;
    InlineRunner inlineRunner;
    devicelink::KeyRing keys;
    devicelink::FakeDiscovery discovery;
    quint16 port = 0;  // 0: the system chooses
    std::unique_ptr<scan::ScanServer> server;
    QStringList logLines;
};

}  // namespace zevor::test
