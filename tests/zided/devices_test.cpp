// The paired tablets as the pane lists them, and a role given by the pane reaching a linked tablet
// at once, over real sockets on 127.0.0.1.
#include "ZidedRig.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::zided;
using namespace zevor::test;

TEST(ZidedDevices, PairedOnlyConnectedFirstThenByNameStable) {
    ZidedRig rig;
    for (const char* id : {"a1", "b2", "c1", "m1", "z1"}) rig.keyFor(id);
    rig.settings.setValue(ZidedServer::kNamesSetting,
                          QVariantMap{{"a1", "alfa"}, {"b2", "Alfa"}, {"c1", "Alfa"}, {"z1", "Zeta"}, {"x9", "Senza chiave"}});
    bool loaded = false;
    rig.keys.load([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    using D = ZidedServer::Device;
    const auto waiting = ZidedRole::waiting();
    EXPECT_EQ(rig.server->devices(), (std::vector<D>{{"b2", "Alfa", false, waiting},
                                                     {"c1", "Alfa", false, waiting},
                                                     {"z1", "Zeta", false, waiting},
                                                     {"a1", "alfa", false, waiting},
                                                     {"m1", "iPad", false, waiting}}));

    Tablet t(rig);
    ASSERT_TRUE(t.authenticate("z1", rig.keyFor("z1")));
    auto first = t.next(Kind::state);
    ASSERT_TRUE(first);
    EXPECT_EQ(ZidedState::decode(first->payload)->role, waiting);

    // The pane's choice goes out at once, without the timer.
    rig.server->setRole("z1", ZidedRole::show());
    auto next = t.next(Kind::state);
    ASSERT_TRUE(next);
    const auto s = ZidedState::decode(next->payload);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->role, ZidedRole::show());
    ASSERT_TRUE(s->show);
    EXPECT_EQ(rig.server->links().at("z1").lastSent, s);
    const auto devices = rig.server->devices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0], (D{"z1", "Zeta", true, ZidedRole::show()}));

    // Forgotten: gone from the list, its role with it.
    rig.server->forget("z1");
    EXPECT_EQ(rig.server->devices().size(), 4u);
    EXPECT_EQ(rig.server->role("z1"), waiting);
}
