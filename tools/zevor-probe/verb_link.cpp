// zevor-probe link …: the device links' frames, proofs, PINs and label words; scan …: the scan
// tablet's binary payloads.
#include "Verb.h"

#include "devicelink/Frames.h"
#include "devicelink/Handshake.h"
#include "devicelink/Pairing.h"
#include "devicelink/ScanProtocol.h"
#include "model/Json.h"
#include "scan/SavedScan.h"
#include "scan/ScanStore.h"
#include "sync/SyncService.h"

#include <QFile>

#include <cstdio>
#include <optional>

// Has to stay outside the unnamed namespace below; inside it the name would be local to this file
// and would not link to its definition.
int scanRenderVerb(const QStringList& args);  // verb_scan_render.cpp

namespace {

using namespace zevor;
using namespace zevor::devicelink;

// Reads FILE, or standard input for "-"; at most `limit` bytes.
std::optional<QByteArray> readInput(const QString& name, qint64 limit = qint64(1) << 32) {
    // An empty input gives an empty array, while nullopt means that it could not be opened. Bytes
    // past the limit are left unread without an error. The comma in the second branch sets the
    // name before opening.
    QFile f;
    const bool ok = name == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                : (f.setFileName(name), f.open(QIODevice::ReadOnly));
    if (!ok) {
        probe::err() << "non riesco a leggere " << name << ": " << f.errorString() << "\n";
        return std::nullopt;
    }
    return f.read(limit);
}

// An empty path means standard output, opened as a raw file so that the bytes skip the text stream
// used for messages.
bool writeBytes(const QByteArray& bytes, const QString& path = {}) {
    QFile f;
    const bool ok = path.isEmpty() ? f.open(stdout, QIODevice::WriteOnly) : (f.setFileName(path), f.open(QIODevice::WriteOnly));
    if (!ok || f.write(bytes) != bytes.size()) {
        probe::err() << "non riesco a scrivere " << (path.isEmpty() ? QStringLiteral("-") : path) << "\n";
        return false;
    }
    // Writes are buffered, so a full disk may show only here; the result of the flush is therefore
    // part of the answer.
    return f.flush();
}

QString kindLabel(uint8_t raw) {
    const auto kind = scanKind(raw);
    return QStringLiteral("tipo %1 (%2)").arg(raw).arg(kind ? QString::fromLatin1(scanKindName(*kind)) : QStringLiteral("nessuno"));
}

// Takes its arguments by value because it removes --limit from them before counting what is left.
int frames(QStringList args) {
    uint32_t limit = kHandshakeFrameLimit;
    if (const auto at = args.indexOf(QStringLiteral("--limit")); at >= 0) {
        bool ok = false;
        // With no value after the option "ok" stays false, which leads to the usage text. The
        // upper bound keeps the cast to 32 bits exact: 4294967296 is refused instead of wrapping
        // to 0.
        const qulonglong n = at + 1 < args.size() ? args[at + 1].toULongLong(&ok) : 0;
        if (!ok || n == 0 || n > 0xFFFFFFFFull) {
            probe::err() << "uso: zevor-probe link frames [--limit N] FILE|-\n";
            return 2;
        }
        limit = uint32_t(n);
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe link frames [--limit N] FILE|-\n";
        return 2;
    }
    const auto bytes = readInput(args[0]);
    if (!bytes) return 1;
    FrameReader reader(limit);
    reader.append(*bytes);
    try {
        while (auto f = reader.next()) probe::out() << kindLabel(f->kind) << ", " << f->payload.size() << " byte\n";
    } catch (const BadFrame& e) {
        // The frames before the bad one have already been printed. Flushing them first keeps them
        // ahead of the error when both streams go to the same place.
        probe::out().flush();
        probe::err() << "lunghezza " << e.length() << " non valida al byte " << e.offset() << "\n";
        return 1;
    }
    // Bytes left at the end belong to a frame that is not complete yet. They are reported, but the
    // verb still returns 0.
    if (reader.available() > 0) probe::out() << "in attesa: " << reader.available() << " byte\n";
    return 0;
}

// Accepts a number or a kind's name. A number needs only to fit a byte and may be one that
// scanKind() does not know, so frames of unknown kinds can be built; 256 is refused. Names are
// looked up by trying each raw value from 1 to 255.
std::optional<uint8_t> kindFromText(const QString& text) {
    bool ok = false;
    const uint n = text.toUInt(&ok);
    if (ok) return n <= 255 ? std::optional<uint8_t>(uint8_t(n)) : std::nullopt;
    for (int raw = 1; raw < 256; ++raw)
        if (auto k = scanKind(uint8_t(raw)); k && text == QLatin1String(scanKindName(*k))) return uint8_t(raw);
    return std::nullopt;
}

// Without a second argument the frame carries an empty payload. The output is binary, so messages
// go only to the error stream.
int build(const QStringList& args) {
    if (args.isEmpty() || args.size() > 2) {
        probe::err() << "uso: zevor-probe link build KIND [FILE|-]\n";
        return 2;
    }
    const auto kind = kindFromText(args[0]);
    if (!kind) {
        probe::err() << "tipo sconosciuto: " << args[0] << "\n";
        return 2;
    }
    QByteArray payload;
    if (args.size() == 2) {
        auto bytes = readInput(args[1], qint64(kScanFrameLimit));
        if (!bytes) return 1;
        payload = std::move(*bytes);
    }
    return writeBytes(frame(*kind, payload)) ? 0 : 1;
}

int proof(const QStringList& given) {
    QStringList args = given;
    // --binding: the proof of a link that binds its proofs to its TLS connection.
    std::optional<QString> binding;
    if (const auto at = args.indexOf(QStringLiteral("--binding")); at >= 0 && at + 1 < args.size()) {
        binding = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() != 3) {
        probe::err() << "uso: zevor-probe link proof [--binding BASE64] KEY_BASE64 LABEL NONCE\n";
        return 2;
    }
    // The binding joins the nonce as text, without being decoded: nonce abc with binding Zm9v
    // gives "abc:Zm9v". This must happen before the proof is computed from args[2].
    if (binding) args[2] += QLatin1Char(':') + *binding;
    const auto key = decodeBase64Strict(args[0]);
    if (!key) {
        probe::err() << "chiave non valida: non è Base64\n";
        return 1;
    }
    probe::out() << ScanPairing::proof(*key, args[1].toUtf8(), args[2]) << "\n";
    return 0;
}

int pin(const QStringList& args) {
    int count = 1;
    // The count is assigned inside the condition. toInt() gives 0 for a text that is not a number,
    // so the lower bound refuses it too; with no argument the count stays 1.
    if (args.size() > 1 || (args.size() == 1 && ((count = args[0].toInt()) <= 0 || count > 100000))) {
        probe::err() << "uso: zevor-probe link pin [N]\n";
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        const auto p = ScanPairing::makePIN();
        // PINs are printed as they are made, so a failure part way leaves the earlier ones on the
        // output and returns 1.
        if (!p) {
            probe::err() << handshakeTexts::randomFailed << "\n";
            return 1;
        }
        probe::out() << *p << "\n";
    }
    return 0;
}

int labels(const QStringList& args) {
    // Compares the whole list, so "sync" followed by another word does not match and ends in the
    // usage text.
    if (args == QStringList{QStringLiteral("sync")}) {
        probe::out() << "cliente: " << sync::syncClientLabel() << "\nserver: " << sync::syncServerLabel() << "\n";
        return 0;
    }
    // One pair of label words serves the scan and the control-room tablet links.
    if (args.size() != 1 || (args[0] != QLatin1String("scan") && args[0] != QLatin1String("zided"))) {
        probe::err() << "uso: zevor-probe link labels scan|zided|sync\n";
        return 2;
    }
    probe::out() << "cliente: " << scanClientLabel() << "\nserver: " << scanServerLabel() << "\n";
    return 0;
}

int link(const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("frames")) return frames(rest);
    if (sub == QLatin1String("build")) return build(rest);
    if (sub == QLatin1String("proof")) return proof(rest);
    if (sub == QLatin1String("pin")) return pin(rest);
    if (sub == QLatin1String("labels")) return labels(rest);
    probe::err() << "uso: zevor-probe link frames|build|proof|pin|labels …\n";
    return 2;
}

// Keeps the matrix's own storage order, with no transposing. Widening each float to double is
// exact.
Json matrixJson(const Matrix4& m) {
    Json a = Json::array();
    for (float f : m) a.push_back(double(f));
    return a;
}

// Returns the exit code so that a caller can print the reason and leave in one statement.
int badPacket(const QString& why) {
    probe::err() << "pacchetto non valido: " << why << "\n";
    return 1;
}

// A saved scan read as at launch, in the order the store yields its pieces.
int savedScan(const QString& sub, const QString& path) {
    const auto bytes = readInput(path);
    if (!bytes) return 1;
    zevor::scan::ScanStore store;
    for (auto& p : zevor::scan::readSavedScan(*bytes)) store.putLoaded(std::move(p));
    if (sub == QLatin1String("obj")) {
        // The OBJ text goes straight to stdout, past the probe's own stream, so whatever that
        // stream still holds must be written first to keep the order.
        probe::out().flush();
        const QByteArray text = zevor::scan::objText(store.snapshot());
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    probe::out() << "pezzi " << store.size() << "\n";
    for (const auto& [id, mesh] : store.meshes())
        probe::out() << json::uuidText(id) << " vertici " << mesh.packet->vertices.size() << " indici "
                     << mesh.packet->indices.size() << "\n";
    return 0;
}

int scanVerb(const QStringList& all) {
    const QString sub = all.value(0);
    // Handed over before the checks below, because rendering takes options that would fail the
    // test for a single argument.
    if (sub == QLatin1String("render")) return scanRenderVerb(all.mid(1));
    QStringList args = all.mid(1);
    std::optional<QString> encodeTo;
    // The option is taken out only for "packet". With the other subcommands it stays in the list
    // and fails the count.
    if (sub == QLatin1String("packet")) {
        if (const auto at = args.indexOf(QStringLiteral("--encode")); at >= 0 && at + 1 < args.size()) {
            encodeTo = args[at + 1];
            args.remove(at, 2);
        }
    }
    if ((sub != QLatin1String("packet") && sub != QLatin1String("pose") && sub != QLatin1String("shot") &&
         sub != QLatin1String("file") && sub != QLatin1String("obj")) ||
        args.size() != 1) {
        probe::err() << "uso: zevor-probe scan packet FILE [--encode OUT] | scan pose FILE | scan shot FILE"
                        " | scan file FILE | scan obj FILE\n";
        return 2;
    }
    // Must come before the read below: that one stops at the size of a scan frame, while
    // savedScan() reads a whole saved file under the larger default limit.
    if (sub == QLatin1String("file") || sub == QLatin1String("obj")) return savedScan(sub, args[0]);
    const auto bytes = readInput(args[0], qint64(kScanFrameLimit));
    if (!bytes) return 1;
    Json j = Json::object();
    if (sub == QLatin1String("packet")) {
        ScanMeshPacket packet;
        // Decoding a packet reports bad data by throwing, while the pose and shot parsers return
        // an empty optional; both routes end in badPacket().
        try {
            packet = ScanMeshPacket::decode(*bytes);
        } catch (const BadPayload& e) {
            return badPacket(QString::fromStdString(e.what()));
        }
        j["id"] = json::uuidText(packet.id).toStdString();
        j["vertices"] = packet.vertices.size();
        j["indices"] = packet.indices.size();
        j["transform"] = matrixJson(packet.transform);
        // Written before the JSON is printed, so a failed write returns 1 without a result line.
        if (encodeTo && !writeBytes(packet.encoded(), *encodeTo)) return 1;
    } else if (sub == QLatin1String("pose")) {
        const auto pose = parsePose(*bytes);
        // The expected size is that of a 4x4 matrix of floats: 16 numbers of 4 bytes make 64.
        if (!pose) return badPacket(QStringLiteral("%1 byte invece di 64").arg(bytes->size()));
        j["pose"] = matrixJson(*pose);
    } else {
        const auto shot = parseCameraShot(*bytes);
        if (!shot) return badPacket(QStringLiteral("%1 byte, almeno 5").arg(bytes->size()));
        j["id"] = shot->id;
        // Only the length of the picture is printed, and the image data itself is not checked
        // here.
        j["jpeg"] = shot->jpeg.size();
    }
    probe::out() << QString::fromStdString(json::dumpCompact(j)) << "\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("link", "frames [--limit N] FILE|- | build TIPO [FILE|-] | proof [--binding BASE64] CHIAVE ETICHETTA NONCE | pin [N] | labels scan|zided|sync", link);
// The second verb of this file; it shares readInput() and writeBytes() with "link" but has its own
// dispatch in scanVerb.
ZEVOR_PROBE_VERB("scan", "packet FILE [--encode USCITA] | pose FILE | shot FILE | file FILE | obj FILE | render FILE --size WxH --png OUT [--pose 16 numeri]", scanVerb);
