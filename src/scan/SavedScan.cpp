/*
 * Turns mesh pieces into framed bytes for storage, reads such bytes back, and writes the same
 * pieces as OBJ text. Reading undoes the framing and drops what does not decode, so a damaged file
 * still yields its readable pieces. No state outlives a call, and pieces travel as shared pointers
 * to constant packets, so a caller can hand a snapshot to another thread.
 */
#include "scan/SavedScan.h"

#include "devicelink/Frames.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zevor::scan {

using devicelink::ScanKind;
using devicelink::ScanMeshPacket;

QByteArray savedScanBytes(const std::vector<PacketRef>& pieces) {
    QByteArray out;
    // Only sizes the reservation: 100 vertices and 300 indices add 1200 + 1200 bytes to the header
    // and 5 framing bytes.
    qsizetype total = 0;
    for (const auto& p : pieces)
        total += 5 + ScanMeshPacket::kHeaderSize + qsizetype(p->vertices.size()) * 12 + qsizetype(p->indices.size()) * 4;
    out.reserve(total);
    for (const auto& p : pieces) out += devicelink::frame(uint8_t(ScanKind::mesh), p->encoded());
    return out;
}

std::vector<PacketRef> readSavedScan(QByteArrayView bytes) {
    devicelink::FrameReader reader(devicelink::kScanFrameLimit);
    reader.append(bytes);
    std::vector<PacketRef> out;
    // Maps an id to its index in the result, so pieces A, B, A come back as the newer A, then B.
    QHash<QUuid, size_t> at;
    for (;;) {
        std::optional<devicelink::RawFrame> f;
        try {
            f = reader.next();
        } catch (const devicelink::BadFrame&) {
            // After a bad frame the start of the next one is unknown, so reading ends here. A bad
            // payload below costs only its own piece.
            break;
        }
        if (!f) break;
        if (f->kind != uint8_t(ScanKind::mesh)) continue;
        PacketRef packet;
        try {
            packet = std::make_shared<const ScanMeshPacket>(ScanMeshPacket::decode(f->payload));
        } catch (const devicelink::BadPayload&) {
            continue;
        }
        if (auto it = at.find(packet->id); it != at.end()) {
            out[*it] = std::move(packet);
        } else {
            at.insert(packet->id, out.size());
            out.push_back(std::move(packet));
        }
    }
    return out;
}

namespace {
void appendCoordinate(std::string& out, float value) {
    char buf[48];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // 2 prints as "2" and gains ".0", while "0.5" and "1e+20" already read as floats.
    const bool bare = std::find_if(buf, end, [](char c) { return c == '.' || c == 'e' || c == 'n'; }) == end;  // inf, nan stay bare
    out.append(buf, end);
    if (bare) out += ".0";
}

void appendNumber(std::string& out, uint64_t n) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}
}  // namespace

std::string objCoordinate(float value) {
    std::string s;
    appendCoordinate(s, value);
    return s;
}

QByteArray objText(const std::vector<PacketRef>& pieces) {
    std::string out = "# Scansione palco \xE2\x80\x94 KIVO Zevor\n";
    size_t estimate = out.size();
    for (const auto& p : pieces) estimate += 16 + p->vertices.size() * 40 + (p->indices.size() / 3) * 30;
    out.reserve(estimate);
    // OBJ counts vertices from 1 across the whole file. After a first piece of 4 vertices, index 0
    // of the second is written as 5.
    uint64_t offset = 1;
    uint64_t number = 0;
    for (const auto& p : pieces) {
        out += "o pezzo_";
        appendNumber(out, ++number);
        out += '\n';
        const auto& m = p->transform;  // column by column
        for (const auto& v : p->vertices) {
            const float x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
            const float y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
            const float z = m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14];
            out += "v ";
            appendCoordinate(out, x);
            out += ' ';
            appendCoordinate(out, y);
            out += ' ';
            appendCoordinate(out, z);
            out += '\n';
        }
        // Leftover indices that make no whole triangle are dropped: 7 indices give 6, two faces.
        const size_t full = p->indices.size() / 3 * 3;
        for (size_t i = 0; i < full; i += 3) {
            out += "f ";
            appendNumber(out, p->indices[i] + offset);
            out += ' ';
            appendNumber(out, p->indices[i + 1] + offset);
            out += ' ';
            appendNumber(out, p->indices[i + 2] + offset);
            out += '\n';
        }
        offset += p->vertices.size();
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString savedScanPath(const QString& supportFolder) {
    return supportFolder + QStringLiteral("/Scansioni/ultima.dorbelscan");
}

}  // namespace zevor::scan
