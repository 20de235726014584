/*
 * Synthesises LTC as float samples and saves samples as WAV. encodeLtc lays down the lead silence
 * and then the encoded frames back to back; frameStart works out the same layout by arithmetic, so
 * decoded positions can be checked against it.
 */
#include "automation/LtcSignal.h"

#include <QFile>

#include <ltc.h>

#include <algorithm>
#include <cmath>

namespace zevor::test {

// Rounds only the silence, as encodeLtc does, and keeps the frame offset fractional. At 48000 Hz,
// 25 fps and 0.2 s of silence, frame 2 begins at 9600 + 3840 = 13440.
double frameStart(const LtcSignal& s, int k) {
    return std::round(s.leadSilence * s.sampleRate) + k * s.sampleRate / s.fps;
}

std::vector<float> encodeLtc(const LtcSignal& s) {
    const bool thirty = std::round(s.fps) == 30;
    const auto standard = thirty ? LTC_TV_525_60 : (std::round(s.fps) == 25 ? LTC_TV_625_50 : LTC_TV_FILM_24);
    LTCEncoder* e = ltc_encoder_create(s.sampleRate, s.fps, standard, 0);
    ltc_encoder_set_volume(e, s.dBFS);
    SMPTETimecode t{};
    std::snprintf(t.timezone, sizeof t.timezone, "+0000");
    t.hours = (unsigned char)s.start.hours;
    t.mins = (unsigned char)s.start.minutes;
    t.secs = (unsigned char)s.start.seconds;
    t.frame = (unsigned char)s.start.frames;
    ltc_encoder_set_timecode(e, &t);
    std::vector<float> out(size_t(std::round(s.leadSilence * s.sampleRate)), 0.0f);
    const float sign = s.inverted ? -1.0f : 1.0f;
    for (int k = 0; k < s.frames; ++k) {
        ltc_encoder_encode_frame(e);
        ltcsnd_sample_t* buf = nullptr;
        // The last argument flushes the encoder's buffer, so the next frame does not come out with
        // this one still in front.
        const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
        // Samples are unsigned 8-bit centred on 128, so 255 becomes 1 and 1 becomes -1.
        for (int i = 0; i < n; ++i) out.push_back(sign * (float(buf[i]) - 128.0f) / 127.0f);
        ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
    return out;
}

bool writeWav(const QString& path, const std::vector<float>& samples, int sampleRate) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(sampleRate));
    u32(uint32_t(sampleRate) * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    std::vector<int16_t> pcm(samples.size());
    // Clamping first keeps loud samples from wrapping round in 16 bits: 1.2 is stored as 32767.
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    f.write(reinterpret_cast<const char*>(pcm.data()), qint64(bytes));
    return f.error() == QFile::NoError;
}

}  // namespace zevor::test
