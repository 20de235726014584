// The program feed's size rule and lifecycle, on a fake texture maker: what
// is made, kept, replaced and dropped, and what runs blind.
#include "study/ProgramFeed.h"

#include "support/stage/StageRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using namespace zevor::study;

namespace {

struct FakeTextures final : FeedTextures {
    struct Log {
        int prepares = 0;
        int made = 0;
        int draws = 0;
        int alive = 0;
        bool prepareFails = false;
        bool makeFails = false;
    };
    struct Texture final : FeedTexture {
        Texture(Log& log, QSize size, unsigned id) : log(log), size_(size), id(id) { ++log.alive; }
        ~Texture() override { --log.alive; }
        unsigned texture() const override { return id; }
        QSize size() const override { return size_; }
        bool draw(render::Layer&, double) override {
            ++log.draws;
            return true;
        }
        Log& log;
        QSize size_;
        unsigned id;
    };
    explicit FakeTextures(Log& log) : log(log) {}
    bool prepare() override {
        ++log.prepares;
        return !log.prepareFails;
    }
    std::unique_ptr<FeedTexture> make(QSize size) override {
        if (log.makeFails) return nullptr;
        ++log.made;
        return std::make_unique<Texture>(log, size, unsigned(log.made));
    }
    Log& log;
};

struct FeedRig {
    test::StageRig rig;
    FakeTextures::Log log;
    ProgramFeed feed{*rig.engine, rig.services(), std::make_unique<FakeTextures>(log)};
};

}  // namespace

TEST(ProgramFeed, TextureSizeRule) {
    struct Case {
        double w, h;
        QSize want;
    };
    const Case cases[] = {
        {1920, 1080, {1600, 900}}, {3840, 2160, {1600, 900}}, {1080, 1920, {900, 1600}},
        {1600, 1600, {1600, 1600}}, {1000, 500, {1000, 500}}, {1280, 720, {1280, 720}},
        {10, 10, {16, 16}},         {3000, 20, {1600, 16}},   {1601, 1, {1600, 16}},
        {1, 1, {16, 16}},           {0, 0, {16, 16}},
        // Not a size at all: the side counts as none.
        {std::nan(""), 1080, {16, 1080}}, {INFINITY, 900, {16, 900}}, {-5, 20, {16, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramFeed::textureSize(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(ProgramFeed, Lifecycle) {
    FeedRig r;
    ProgramFeed& feed = r.feed;
    EXPECT_EQ(feed.texture(), 0u);
    EXPECT_FALSE(feed.running());

    feed.start(QSizeF(1920, 1080));
    ASSERT_NE(feed.texture(), 0u);
    EXPECT_EQ(feed.size(), QSize(1600, 900));
    ASSERT_TRUE(feed.stage());
    EXPECT_EQ(feed.stage()->viewSize(), QSizeF(1600, 900));
    const unsigned first = feed.texture();
    const StageView* stage = feed.stage();

    // The same canvas: nothing made; a second start only resizes.
    feed.resize(QSizeF(1920, 1080));
    feed.start(QSizeF(1920, 1080));
    EXPECT_EQ(feed.texture(), first);
    EXPECT_EQ(r.log.made, 1);

    // Another size: a new texture, the same stage view, the old texture gone.
    feed.resize(QSizeF(1280, 720));
    EXPECT_NE(feed.texture(), first);
    EXPECT_EQ(feed.stage(), stage);
    EXPECT_EQ(feed.stage()->viewSize(), QSizeF(1280, 720));
    EXPECT_EQ(r.log.alive, 1);

    feed.stop();
    EXPECT_EQ(feed.texture(), 0u);
    EXPECT_FALSE(feed.stage());
    EXPECT_EQ(r.log.alive, 0);
    EXPECT_EQ(feed.size(), QSize());
    feed.stop();  // stopping a stopped feed changes nothing

    // Started again with the same canvas: everything anew but the context.
    feed.start(QSizeF(1280, 720));
    EXPECT_EQ(r.log.made, 3);
    EXPECT_TRUE(feed.stage());
    EXPECT_EQ(r.log.prepares, 1);
}

TEST(ProgramFeed, DrawsAtMostThirtyTimesASecondAndOnlyAfterAChange) {
    FeedRig r;
    ProgramFeed& feed = r.feed;
    int told = 0;
    feed.onFrame = [&] { ++told; };
    feed.start(QSizeF(1920, 1080));
    EXPECT_TRUE(feed.step());  // the new texture's first picture
    EXPECT_FALSE(feed.step()); // nothing changed since
    EXPECT_EQ(told, 1);
    // A layer of something else changing is no change of the program.
    const auto elsewhere = render::Layer::create();
    elsewhere->setOpacity(0.5);
    r.rig.time.advance(1.0);
    EXPECT_FALSE(feed.step());

    r.rig.screens(1);
    r.rig.engine->go(test::StageRig::colour("#ff0000"));
    feed.stage()->rootLayer();  // the engine's change reaches the view
    EXPECT_TRUE(feed.step());   // a second after the last picture
    r.rig.engine->go(test::StageRig::colour("#0000ff"));
    feed.stage()->rootLayer();
    EXPECT_FALSE(feed.step());  // too soon after the last picture
    r.rig.time.advance(1.0 / 30);
    EXPECT_TRUE(feed.step());
    EXPECT_EQ(told, 3);
    r.rig.time.advance(1.0);
    EXPECT_FALSE(feed.step());
    EXPECT_EQ(r.log.draws, 3);
}

TEST(ProgramFeed, RunsBlindWithoutTextures) {
    {
        FeedRig r;
        r.log.prepareFails = true;
        r.feed.start(QSizeF(1920, 1080));
        EXPECT_TRUE(r.feed.blind());
        EXPECT_EQ(r.feed.texture(), 0u);
        EXPECT_FALSE(r.feed.step());
        r.feed.resize(QSizeF(1280, 720));
        EXPECT_EQ(r.log.prepares, 1);  // never tried again
    }
    {
        // A texture that cannot be made: the old one stays, the next call tries again.
        FeedRig r;
        r.feed.start(QSizeF(1920, 1080));
        const unsigned first = r.feed.texture();
        r.log.makeFails = true;
        r.feed.resize(QSizeF(1280, 720));
        EXPECT_EQ(r.feed.texture(), first);
        EXPECT_EQ(r.feed.size(), QSize(1600, 900));
        r.log.makeFails = false;
        r.feed.resize(QSizeF(1280, 720));
        EXPECT_EQ(r.feed.size(), QSize(1280, 720));
        EXPECT_FALSE(r.feed.blind());
    }
    {
        // Without a first texture the feed runs blind until one is made.
        FeedRig r;
        r.log.makeFails = true;
        r.feed.start(QSizeF(1920, 1080));
        EXPECT_TRUE(r.feed.blind());
        EXPECT_FALSE(r.feed.stage());
        r.log.makeFails = false;
        r.feed.resize(QSizeF(1920, 1080));
        EXPECT_FALSE(r.feed.blind());
        EXPECT_TRUE(r.feed.stage());
    }
}
