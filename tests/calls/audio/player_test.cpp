// A guest-voice player's rules that hold whatever the sound stack: silent
// until its first volume, the 0.001 volume rule, a restart only for another
// output, its ring fed while it plays and let go at stop.
#include "calls/DecodingSlotMedia.h"
#include "calls/audio/CallAudioPlayer.h"

#include "platform/FakeTime.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::calls;

TEST(CallAudioPlayer, VolumeDeviceAndRing) {
    VirtualTime time;
    auto media = std::make_shared<DecodingSlotMedia>(3, time, DecodingSlotMedia::Outlets{});
    CallAudioPlayer a(media);
    CallAudioPlayer b(media);
    EXPECT_EQ(a.volume(), 0.0);
    EXPECT_EQ(a.starts(), 1);

    a.setVolume(0.5);
    a.setVolume(0.5);
    a.setVolume(0.5005);
    EXPECT_EQ(a.volumeChanges(), 1);
    a.setVolume(0.502);
    EXPECT_EQ(a.volumeChanges(), 2);

    a.setOutputDeviceUID(QStringLiteral("nessun-dispositivo"));
    a.setOutputDeviceUID(QStringLiteral("nessun-dispositivo"));
    EXPECT_EQ(a.starts(), 2);
    EXPECT_EQ(CallAudioPlayer::device(QStringLiteral("nessun-dispositivo")).id(),
              CallAudioPlayer::device(std::nullopt).id());  // the default output
    a.setOutputDeviceUID(std::nullopt);
    EXPECT_EQ(a.starts(), 3);

    // Both players' rings get every sample (under the prebuffer a pull takes
    // nothing); a stopped one gets no more.
    media->pushAudio(QByteArray(1920, '\0'));
    EXPECT_EQ(a.ring()->queued(), 960u);
    EXPECT_EQ(b.ring()->queued(), 960u);
    b.stop();
    b.setVolume(1);
    EXPECT_EQ(b.volume(), 0.0);
    media->pushAudio(QByteArray(1920, '\0'));
    EXPECT_EQ(b.ring()->queued(), 960u);
    EXPECT_EQ(a.ring()->queued(), 1920u);
}
