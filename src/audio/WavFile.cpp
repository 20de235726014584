/*
 * Turns a WAV file into interleaved floats by walking its chunks in order. readWav checks the file
 * header, remembers the format chunk, skips chunks it does not know and converts the first data
 * chunk, which ends the read. A failure goes through one helper that sets the error text, if
 * wanted, and returns nothing.
 */
#include "audio/WavFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace zevor {

namespace {
// Built byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of p; the uint8_t casts stop a negative char from spreading its sign.
uint32_t le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
uint16_t le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
}  // namespace

std::optional<WavAudio> readWav(const QString& path, QString* error, qint64 maxBytes) {
    auto fail = [&](const QString& why) -> std::optional<WavAudio> {
        if (error) *error = why;
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("il file non si apre"));
    char head[12];
    if (f.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(QStringLiteral("non è un file WAV"));
    int format = 0, channels = 0, bits = 0, rate = 0;
    bool haveFormat = false;
    for (;;) {
        char chunk[8];
        if (f.read(chunk, 8) != 8) return fail(QStringLiteral("file WAV senza dati audio"));
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below reach byte 15, so 16 bytes is the least; the upper limit keeps
            // a broken size from asking for a huge read.
            if (size < 16 || size > 1024) return fail(QStringLiteral("formato WAV non valido"));
            QByteArray fmt = f.read(size);
            if (fmt.size() != qsizetype(size)) return fail(QStringLiteral("formato WAV non valido"));
            format = le16(fmt.constData());
            channels = le16(fmt.constData() + 2);
            rate = int(le32(fmt.constData() + 4));
            bits = le16(fmt.constData() + 14);
            if (format == 0xFFFE && size >= 26) format = le16(fmt.constData() + 24);  // extensible: the sub-format
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail(QStringLiteral("formato WAV mancante"));
            const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool flt = format == 3 && (bits == 32 || bits == 64);
            if ((!pcm && !flt) || channels < 1 || channels > 64 || rate <= 0 || rate > 768000)
                return fail(QStringLiteral("formato WAV non gestito"));
            // A declared size larger than the file, as in an interrupted recording, yields the
            // samples that are present instead of an error.
            const qint64 want = std::min<qint64>({qint64(size), maxBytes, f.size() - f.pos()});
            const QByteArray data = f.read(want);
            const int width = bits / 8;
            // Rounds down to whole samples, then to whole frames: 1003 bytes of 16-bit stereo give
            // 501 samples, then 500.
            const size_t count = size_t(data.size() / width) / size_t(channels) * size_t(channels);
            WavAudio out;
            out.sampleRate = rate;
            out.channels = channels;
            out.samples.resize(count);
            const char* p = data.constData();
            for (size_t i = 0; i < count; ++i, p += width) {
                float v = 0;
                if (flt && bits == 32) std::memcpy(&v, p, 4);
                else if (flt) {
                    double d;
                    std::memcpy(&d, p, 8);
                    v = float(d);
                } else if (bits == 8) v = (float(uint8_t(p[0])) - 128.0f) / 128.0f;
                else if (bits == 16) v = float(int16_t(le16(p))) / 32768.0f;
                else if (bits == 24) {
                    const uint32_t u = uint32_t(uint8_t(p[0])) << 8 | uint32_t(uint8_t(p[1])) << 16 |
                                       uint32_t(uint8_t(p[2])) << 24;
                    // The 24 bits sit at the top of u, so the shift to the right copies the sign:
                    // FF FF FF becomes 0xFFFFFF00, then -1.
                    v = float(int32_t(u) >> 8) / 8388608.0f;
                }
                else v = float(double(int32_t(le32(p))) / 2147483648.0);
                out.samples[i] = v;
            }
            return out;
        } else {
            // Chunks start at even offsets, so an odd size is followed by one pad byte: size 5
            // skips 6.
            if (!f.seek(f.pos() + size + (size & 1))) return fail(QStringLiteral("file WAV senza dati audio"));
        }
    }
}

}  // namespace zevor
