// The registry of stage views: weak membership, moves between registries and
// members that change the registry while it marks them.
#include "playback/ViewRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zevor;

namespace {

struct View final : StageViewSink {
    void render() override { ++renders; }
    void markDirty() override {
        ++marks;
        if (onMark) onMark();
    }
    int renders = 0;
    int marks = 0;
    std::function<void()> onMark;
};

}  // namespace

TEST(ViewRegistry, MembersChangingTheRegistryWhileMarkedAreSafe) {
    ViewRegistry registry;
    View first, third;
    auto second = std::make_unique<View>();
    View late;
    first.onMark = [&] {
        second.reset();  // destroyed during the pass: never called
        registry.add(&late);  // joins: marked from the next pass on
    };
    registry.add(&first);
    registry.add(second.get());
    registry.add(&third);

    registry.markAllDirty();
    EXPECT_EQ(first.marks, 1);
    EXPECT_EQ(third.marks, 1);
    EXPECT_EQ(late.marks, 0);
    EXPECT_EQ(registry.size(), 3u);

    bool nested = false;
    first.onMark = [&] {  // a nested pass marks each member once more
        if (nested) return;
        nested = true;
        registry.markAllDirty();
    };
    registry.markAllDirty();
    EXPECT_EQ(first.marks, 3);
    EXPECT_EQ(third.marks, 3);
    EXPECT_EQ(late.marks, 2);
    EXPECT_EQ(registry.passes(), 3u);
}

TEST(ViewRegistry, AViewMovesBetweenRegistriesAndOutlivesThem) {
    View view;
    auto a = std::make_unique<ViewRegistry>();
    ViewRegistry b;
    a->add(&view);
    a->add(&view);
    EXPECT_EQ(a->size(), 1u);
    b.add(&view);
    EXPECT_EQ(a->size(), 0u) << "a view draws one engine";
    EXPECT_EQ(b.size(), 1u);
    a->add(&view);
    a.reset();  // the view must not reach back into a registry that is gone
    b.add(&view);
    b.markAllDirty();
    EXPECT_EQ(view.marks, 1);
    {
        View brief;
        b.add(&brief);
        EXPECT_EQ(b.size(), 2u);
    }
    EXPECT_EQ(b.size(), 1u);
}
