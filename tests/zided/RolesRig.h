#pragma once
// The control-room server in-process on a controller of fakes (recording engine and board, virtual
// time): nothing listens, so makeState and perform are looked at directly.
#include "control/ControllerRig.h"
#include "devicelink/Discovery.h"
#include "devicelink/SecretStore.h"
#include "zided/ZidedServer.h"

#include <memory>

namespace zevor::test {

struct RolesRig {
    RolesRig() : keys(store, runner, "zided") {
        show.make();
        rebuild();
    }

    // A new server on the same settings, as after a restart.
    void rebuild() {
        server.reset();
        zided::ZidedServer::Options options;
        options.serviceName = QStringLiteral("KIVO Zevor su prova");
        options.address = QHostAddress::LocalHost;
        server = std::make_unique<zided::ZidedServer>(
            options, zided::ZidedServer::Services{&show.settings, &show.time, &keys, &discovery, show.controller.get()});
    }

    // Cue 1 a generator, cue 2 the board `board` (none: a board cue without board data), cue 3 a
    // generator; standby on none, recorders emptied.
    void withShow(std::optional<BoardSpec> board = BoardSpec()) {
        auto& c = *show.controller;
        std::vector<Cue> cues{Rig::cue("1"), Rig::cue("2", CueKind::board), Rig::cue("3")};
        cues[1].name = QStringLiteral("Gioco");
        cues[1].board = std::move(board);
        {
            ShowController::MirrorScope quiet(c);
            c.setCues(std::move(cues));
            c.setSelection(std::nullopt);
        }
        show.forget();
    }
    const Cue& cue(int number) const { return show.controller->cues()[size_t(number - 1)]; }

    Rig show;
    devicelink::MemorySecretStore store;
    InlineRunner runner;
    devicelink::KeyRing keys;
    devicelink::FakeDiscovery discovery;
    std::unique_ptr<zided::ZidedServer> server;
};

}  // namespace zevor::test
