// The listener list the playback interface notifies through.
#include "control/ChangeListeners.h"

#include <gtest/gtest.h>

#include <string>

using namespace zevor;

TEST(ChangeListeners, ListenersChangingTheListWhileToldAreSafe) {
    ChangeListeners listeners;
    std::string told;
    int second = 0;
    int late = 0;
    const int first = listeners.add([&] {
        told += "a";
        listeners.remove(first);   // removes itself
        listeners.remove(second);  // and the one after it: not called this round
        late = listeners.add([&] { told += "late"; });
    });
    second = listeners.add([&] { told += "b"; });
    listeners.add([&] { told += "c"; });

    listeners.notify();
    EXPECT_EQ(told, "ac") << "one added during the round waits for the next";
    told.clear();
    listeners.notify();
    EXPECT_EQ(told, "clate");
    listeners.remove(late);
    EXPECT_EQ(listeners.size(), 1u);
}
