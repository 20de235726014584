// The engine's one read path: media come back on the main thread, a read on
// a superseded channel is dropped, and none comes back once the loader is gone.
#include "engine_support.h"
#include "playback/ClipLoader.h"

using namespace zevor;
using namespace zevor::test;

TEST_F(EngineTest, ReadsComeBackUnlessTheirChannelMovedOnOrTheLoaderIsGone) {
    QueuedRunner queued;
    auto loader = std::make_unique<ClipLoader>(time, queued);
    ReadChannel preview;
    std::vector<QString> back;
    auto note = [&](const char* name) {
        return [&back, name](const ClipMedia& media) {
            back.push_back(QString::fromLatin1(name) + QStringLiteral(":") + QString::number(media.elements.size()));
        };
    };
    const Cue picture = still("1");
    loader->read(picture, note("go"));
    loader->read(picture, note("old preview"), &preview);
    preview.supersede();
    loader->read(picture, note("preview"), &preview);
    EXPECT_EQ(loader->inFlight(), 3u);

    queued.finishAll();
    EXPECT_EQ(back, (std::vector<QString>{"go:1", "preview:1"}));
    EXPECT_EQ(loader->inFlight(), 0u) << "a dropped read is no longer in flight";

    back.clear();
    loader->read(picture, note("late"));
    loader.reset();
    queued.finishAll();
    EXPECT_TRUE(back.empty());
}
