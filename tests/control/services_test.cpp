// What the controller is built with: every required service named, none
// replaced by a fake behind the start-up's back.
#include "ControllerRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

// Takes one service at a time out of a complete set. Both the list from missing and the exception
// of the constructor must then hold that name and no other.
TEST(ControllerServices, AMissingRequiredServiceStopsTheStartWithItsName) {
    struct Row {
        const char* name;
        std::function<void(ControllerServices&)> drop;
    };
    // The length of this table is compared at the end with what an empty set reports, so a new
    // required service needs a row here as well.
    const std::vector<Row> rows = {
        {"engine", [](ControllerServices& s) { s.engine = nullptr; }},
        {"settings", [](ControllerServices& s) { s.settings = nullptr; }},
        {"log", [](ControllerServices& s) { s.log = nullptr; }},
        {"clock", [](ControllerServices& s) { s.clock = nullptr; }},
        {"scheduler", [](ControllerServices& s) { s.scheduler = nullptr; }},
        {"displays", [](ControllerServices& s) { s.displays = nullptr; }},
        {"audio", [](ControllerServices& s) { s.audio = nullptr; }},
        {"beep", [](ControllerServices& s) { s.beep = nullptr; }},
        {"displayAwake", [](ControllerServices& s) { s.displayAwake = nullptr; }},
        {"alerts", [](ControllerServices& s) { s.alerts = nullptr; }},
        {"filePanels", [](ControllerServices& s) { s.filePanels = nullptr; }},
        {"paths", [](ControllerServices& s) { s.paths = nullptr; }},
        {"windows", [](ControllerServices& s) { s.windows = nullptr; }},
        {"showFiles", [](ControllerServices& s) { s.showFiles = nullptr; }},
        {"files", [](ControllerServices& s) { s.files = nullptr; }},
    };
    Rig r;
    EXPECT_TRUE(r.services().missing().isEmpty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh set for each row, so that what one row drops does not add to the next.
        ControllerServices s = r.services();
        row.drop(s);
        EXPECT_EQ(s.missing(), QStringList{QLatin1String(row.name)});
        // Caught by hand because the names and the message inside the exception are checked too.
        // The failure line is reached only if the constructor returns.
        try {
            ShowController c(s);
            ADD_FAILURE() << "built without " << row.name;
        } catch (const MissingServices& e) {
            EXPECT_EQ(e.names(), QStringList{QLatin1String(row.name)});
            EXPECT_EQ(e.text(), QStringLiteral("Avvio non possibile: mancano i servizi ") + QLatin1String(row.name) +
                                    QLatin1Char('.'));
        }
    }
    // Everything missing at once is said at once.
    EXPECT_EQ(ControllerServices{}.missing().size(), qsizetype(rows.size()));
}

TEST(ControllerServices, EngineAndWindowsMayComeFromFactoriesThatMustDeliver) {
    Rig r;
    ControllerServices s = r.services();
    s.engine = nullptr;
    // A factory that gives back null: the constructor has to refuse it just as it refuses a
    // missing engine.
    s.makeEngine = [] { return std::unique_ptr<PlaybackApi>(); };
    EXPECT_THROW(ShowController c(s), MissingServices);

    // Starts again from the full set, which also takes the engine factory out of this case.
    s = r.services();
    s.windows = nullptr;
    s.makeWindowHost = [](PlaybackApi&) { return std::unique_ptr<WindowHost>(); };
    // The presence of a factory is enough for missing, which does not call it. That it delivers
    // nothing comes out only when the controller is built.
    EXPECT_TRUE(s.missing().isEmpty());
    EXPECT_THROW(ShowController c(s), MissingServices);

    s = r.services();
    s.engine = nullptr;
    s.makeEngine = [] { return std::unique_ptr<PlaybackApi>(std::make_unique<FakePlayback>()); };
    ShowController made(s);
    // The addresses differ, so the controller runs on the engine of the factory and not on the one
    // of the rig.
    EXPECT_NE(&made.engine(), static_cast<PlaybackApi*>(&r.engine));
}
