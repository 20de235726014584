// Audio inputs on a real sound server: a PulseAudio null sink of the test's own.
#include "audio/AudioInputStream.h"
#include "audio/AudioInputs.h"
#include "audio/PulseServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zevor {
namespace {

using test::waitFor;

// Asks the list for its devices on each call, so waitFor can poll it until a device appears or
// goes. Only the uid counts, not the shown name, and an empty list gives false.
bool lists(const AudioInputList& l, const QString& uid) {
    for (const auto& d : l.inputDevices())
        if (d.uid == uid) return true;
    return false;
}

// Keeps what one stream reports so that the test can poll it. The mutex guards the format and the
// failure text, while the two counters are atomic. The handlers hold a pointer to this object, so
// it must stay in place and outlive its stream; the tests declare it first, which destroys it
// last.
struct Capture {
    std::mutex m;
    std::optional<AudioInputStream::Format> format;
    std::atomic<size_t> frames{0};
    std::atomic<int> channels{0};
    std::optional<QString> failure;
    AudioInputStream::Handlers handlers() {
        AudioInputStream::Handlers h;
        h.started = [this](const AudioInputStream::Format& f) {
            std::lock_guard lock(m);
            format = f;
        };
        h.samples = [this](const float*, size_t n, int c) {
            // The channel count is stored before the frames are added, so a test that has seen
            // enough frames also reads a channel count already set.
            channels = c;
            frames += n;
        };
        h.failed = [this](const QString& why) {
            std::lock_guard lock(m);
            failure = why;
        };
        return h;
    }
    bool failed() {
        std::lock_guard lock(m);
        return failure.has_value();
    }
    std::optional<AudioInputStream::Format> started() {
        std::lock_guard lock(m);
        return format;
    }
};

TEST(PulseAudio, DevicesComingAndGoingReachTheHandler) {
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.log().toStdString();
    QtAudioInputList list;
    int changes = 0;
    list.observeChanges([&] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return lists(list, pulse.input()); })) << [&] {
        std::string names;
        for (const auto& d : list.inputDevices()) names += d.uid.toStdString() + " ";
        return names;
    }();
    const auto modules = pulse.addDevice(QStringLiteral("extra"));
    ASSERT_EQ(modules.size(), 2);
    EXPECT_TRUE(waitFor([&] { return changes > 0 && lists(list, QStringLiteral("extra_in")); }));
    // Adding the device has already raised the count, so removal is judged against this snapshot;
    // a plain "changes > 0" would hold without any new notice.
    const int before = changes;
    ASSERT_TRUE(pulse.removeDevice(modules));
    EXPECT_TRUE(waitFor([&] { return changes > before && !lists(list, QStringLiteral("extra_in")); }));
}

TEST(PulseAudio, StreamDeliversTheChosenChannelsAndReportsALostDevice) {
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.log().toStdString();
    QtAudioInputList list;
    const auto modules = pulse.addDevice(QStringLiteral("extra"));
    // Opening waits for the listing, because a stream on an unknown device fails, as the last part
    // of this test shows.
    ASSERT_TRUE(waitFor([&] { return lists(list, QStringLiteral("extra_in")); }));

    // Two streams on one device at once, one channel and all of them.
    Capture one, all;
    AudioInputStream beyond(QStringLiteral("extra_in"), 5, false, one.handlers());
    AudioInputStream every(QStringLiteral("extra_in"), 0, true, all.handlers());
    beyond.start();
    every.start();
    // A failure also ends the wait, so the checks below can print its reason instead of a bare
    // timeout.
    ASSERT_TRUE(waitFor([&] { return (one.frames > 4800 && all.frames > 4800) || one.failed() || all.failed(); }));
    ASSERT_FALSE(one.failed()) << one.failure->toStdString();
    ASSERT_FALSE(all.failed()) << all.failure->toStdString();
    ASSERT_TRUE(one.started());
    EXPECT_EQ(one.started()->deviceChannels, 2);
    EXPECT_EQ(one.started()->channel, 1);  // channel 5 of two is the last
    EXPECT_EQ(one.channels, 1);
    EXPECT_EQ(all.channels, 2);
    EXPECT_GT(one.started()->sampleRate, 0);

    // The device leaving ends both streams with a reason; they are not moved elsewhere.
    ASSERT_TRUE(pulse.removeDevice(modules));
    ASSERT_TRUE(waitFor([&] { return one.failed() && all.failed(); }));
    EXPECT_EQ(*one.failure, QStringLiteral("il dispositivo non è più disponibile"));

    // A device that was never there is reported through the same handler after start(), with a
    // different reason from one that is lost while streaming.
    Capture missing;
    AudioInputStream none(QStringLiteral("non.esiste"), 0, false, missing.handlers());
    none.start();
    ASSERT_TRUE(waitFor([&] { return missing.failed(); }));
    EXPECT_EQ(*missing.failure, QStringLiteral("dispositivo non trovato"));
}

}  // namespace
}  // namespace zevor
