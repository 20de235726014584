// zevor-probe zided …: the control-room tablet link's frames, its reader and its records.
#include "Verb.h"

#include "devicelink/Messages.h"
#include "model/Json.h"
#include "zided/ZidedMessages.h"
#include "zided/ZidedProtocol.h"

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <map>

namespace {

using namespace zevor;
using namespace zevor::zided;

// The pattern is checked first because QByteArray::fromHex skips characters that aren't hex
// instead of failing. "abc" and "0g" give nullopt, while an empty string passes and gives an empty
// array, so a frame can be built with no payload.
std::optional<QByteArray> hexBytes(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(text).hasMatch()) return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// A byte with no known kind still gets a printable word: if 200 has no kind, it comes out as
// "?200".
QString kindWord(uint8_t raw) {
    const auto k = ZidedProtocol::kind(raw);
    return k ? QString::fromLatin1(ZidedProtocol::name(*k)) : QStringLiteral("?%1").arg(raw);
}

int frameVerb(const QStringList& args) {
    if (args.size() != 2) {
        probe::err() << "uso: zevor-probe zided frame TIPO HEX\n";
        return 2;
    }
    std::optional<ZidedProtocol::Kind> kind = ZidedProtocol::kindNamed(args[0].toLatin1());
    bool numeric = false;
    const uint n = args[0].toUInt(&numeric);
    const auto payload = hexBytes(args[1]);
    // A known name wins over a number, and a plain number can frame a kind that has no name. The
    // upper bound matters because the cast below would turn 256 into 0.
    if ((!kind && (!numeric || n > 255)) || !payload) {
        probe::err() << "uso: zevor-probe zided frame TIPO HEX (TIPO un nome o 0–255)\n";
        return 2;
    }
    const uint8_t raw = kind ? ZidedProtocol::raw(*kind) : uint8_t(n);
    probe::out() << devicelink::frame(raw, *payload).toHex() << "\n";
    return 0;
}

// Takes its arguments by value because it strips the --limit pair from them. What remains is fed
// to a single reader, so one frame may be split across several arguments.
int readVerb(QStringList args) {
    uint32_t limit = ZidedProtocol::handshakeLimit;
    if (!args.isEmpty() && args[0] == QLatin1String("--limit")) {
        bool ok = false;
        // A missing value leaves ok false and ends in the usage message. Parsing in 64 bits lets
        // 4294967296 be refused rather than wrapped to 0 by the cast.
        const qulonglong n = args.size() > 1 ? args[1].toULongLong(&ok) : 0;
        if (!ok || n > 0xFFFFFFFFull) {
            probe::err() << "uso: zevor-probe zided read [--limit N] HEX…\n";
            return 2;
        }
        limit = uint32_t(n);
        args.remove(0, 2);
    }
    ZidedFrameReader reader(limit);
    for (const QString& chunk : args) {
        const auto bytes = hexBytes(chunk);
        if (!bytes) {
            probe::err() << "non è esadecimale: " << chunk << "\n";
            return 2;
        }
        reader.append(*bytes);
        // Complete frames are drained before the next chunk goes in, so those already printed stay
        // printed if later input fails.
        try {
            while (auto f = reader.next()) probe::out() << "frame " << kindWord(f->raw) << " " << f->payload.toHex() << "\n";
        } catch (const devicelink::BadFrame& e) {
            // A bad frame ends the run: later chunks are not looked at and no "resto" line
            // follows.
            probe::out() << "badFrame " << e.length() << "\n";
            return 1;
        }
    }
    // Leftover bytes are reported but don't change the result, which is still 0.
    probe::out() << "resto " << reader.available() << "\n";
    return 0;
}

// A record read with its reason for failing, written back compact.
template <class T> std::function<QByteArray(const QByteArray&)> strict() {
    // Exceptions pass through to decodeVerb, which turns them into its message.
    return [](const QByteArray& bytes) { return T::fromJson(json::parse(bytes.toStdString()), "", 0).encoded(); };
}

// The handshake records keep their reasons to themselves.
template <class T> std::function<QByteArray(const QByteArray&)> handshake() {
    return [](const QByteArray& bytes) {
        const auto v = T::decode(bytes);
        // decode gives no reason, so a fixed one is thrown as DecodeError to share decodeVerb's
        // error path.
        if (!v) throw DecodeError("", "chiavi o tipi diversi dal messaggio");
        return v->encoded();
    };
}

int decodeVerb(const QStringList& args) {
    // This table drives both the lookup and the usage text, which lists the names in the map's
    // sorted order.
    static const std::map<QString, std::function<QByteArray(const QByteArray&)>> records{
        {"hello", strict<ZidedHello>()},   {"role", strict<ZidedRole>()},
        {"state", strict<ZidedState>()},   {"board", strict<ZidedBoard>()},
        {"prize", strict<ZidedPrize>()},   {"box", strict<ZidedBox>()},
        {"show", strict<ZidedShow>()},     {"command", strict<ZidedCommand>()},
        {"welcome", handshake<devicelink::ScanWelcome>()}, {"auth", handshake<devicelink::ScanAuth>()},
        {"pair", handshake<devicelink::ScanPair>()},       {"paired", handshake<devicelink::ScanPaired>()},
        {"authResult", handshake<devicelink::ScanAuthResult>()},
    };
    // A wrong argument count and an unknown record name both end up as end(), so args[1] is read
    // only once it exists.
    const auto it = args.size() == 2 ? records.find(args[0]) : records.end();
    if (it == records.end()) {
        QStringList names;
        for (const auto& [name, fn] : records) names << name;
        probe::err() << "uso: zevor-probe zided decode " << names.join(QLatin1Char('|')) << " FILE|-\n";
        return 2;
    }
    QFile f;
    const bool ok = args[1] == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                   : (f.setFileName(args[1]), f.open(QIODevice::ReadOnly));
    if (!ok) {
        probe::err() << "non riesco a leggere " << args[1] << ": " << f.errorString() << "\n";
        return 2;
    }
    // Stops one byte past linkLimit to bound memory; a longer input reaches the decoder cut short.
    const QByteArray bytes = f.read(ZidedProtocol::linkLimit + 1);
    try {
        probe::out() << QString::fromUtf8(it->second(bytes)) << "\n";
        return 0;
    } catch (const DecodeError& e) {
        probe::out() << "messaggio non valido: " << e.description() << "\n";
    } catch (const Json::exception&) {
        probe::out() << "messaggio non valido: non è JSON\n";
    }
    // Both catches land here: 1 means the input was read but rejected, 2 a usage or file error.
    return 1;
}

int zidedVerb(const QStringList& all) {
    // value(0) gives an empty string for an empty list, so a bare call falls through to the usage
    // message.
    const QString sub = all.value(0);
    const QStringList rest = all.mid(1);
    if (sub == QLatin1String("frame")) return frameVerb(rest);
    if (sub == QLatin1String("read")) return readVerb(rest);
    if (sub == QLatin1String("decode")) return decodeVerb(rest);
    probe::err() << "uso: zevor-probe zided frame|read|decode …\n";
    return 2;
}

}  // namespace

ZEVOR_PROBE_VERB("zided", "frame TIPO HEX | read [--limit N] HEX… | decode RECORD FILE|-", zidedVerb);
