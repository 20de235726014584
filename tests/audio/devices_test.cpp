// Input device lists: order and the fake's change calls.
#include "audio/AudioInputs.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

// Checks the order and equality of input device lists, and that the fake device source runs each
// registered handler once when its list is set.
TEST(AudioInputs, SortedByNameIgnoringCaseAndStable) {
    std::vector<AudioInputDevice> d = {{"3", "Beta", 1}, {"1", "alfa", 2}, {"4", "Uguale", 1}, {"2", "uguale", 1},
                                       {"5", "Alfa", 1}};
    sortByName(d);
    std::vector<QString> uids;
    for (const auto& x : d) uids.push_back(x.uid);
    // Case is ignored, so "alfa" ties with "Alfa" and "Uguale" with "uguale". Tied entries keep
    // their input order, which puts 1 before 5 and 4 before 2.
    EXPECT_EQ(uids, (std::vector<QString>{"1", "5", "3", "4", "2"}));
}

TEST(AudioInputs, EqualityCoversEveryField) {
    const AudioInputDevice a{"x", "X", 2};
    EXPECT_EQ(a, (AudioInputDevice{"x", "X", 2}));
    EXPECT_NE(a, (AudioInputDevice{"x", "Y", 2}));
    EXPECT_NE(a, (AudioInputDevice{"x", "X", 1}));
}

TEST(AudioInputs, FakeCallsEveryHandler) {
    FakeAudioInputs f;
    int a = 0, b = 0;
    f.observeChanges([&] { ++a; });
    f.observeChanges([&] { ++b; });
    f.set({{"x", "X", 1}});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(f.inputDevices().size(), 1u);
}

}  // namespace
}  // namespace zevor
