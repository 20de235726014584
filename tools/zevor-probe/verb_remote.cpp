// osc decode / osc listen / midi decode: the remote inputs' parsers and the
// real UDP listener, from outside.
#include "Verb.h"


#include "remote/MidiParser.h"
#include "remote/OscParser.h"
#include "remote/OscServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

using nlohmann::json;
using namespace zevor;

// Joins several lambdas into one visitor for std::visit. The using line brings all their call
// operators into one overload set; without it a call would be ambiguous.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Lets the compiler work out the lambda types from the braces, as C++17 needs for such an
// aggregate.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// JSON has no NaN or infinity, so these become strings and stay visible in the output instead of
// turning into null.
json number(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return d;
}

// A float printed with the fewest digits that read back as that float (0.1, not 0.10000000149).
json shortest(float f) {
    // Only finite values go on to the digit conversion; the others share the strings of number().
    if (!std::isfinite(f)) return number(f);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    // to_chars writes no terminating zero, so the string must end at r.ptr. The digits are then
    // read as a double, the type in which the JSON value is stored.
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

// Every lambda takes its alternative's exact type, so a bool is not printed as an int nor a float
// as a double. The type name is written too, since JSON alone would not tell them apart.
json argumentJson(const OSCArgument& a) {
    return std::visit(Overloaded{
                          [](int32_t i) { return json{{"type", "int"}, {"value", i}}; },
                          [](int64_t i) { return json{{"type", "int64"}, {"value", i}}; },
                          [](float f) { return json{{"type", "float"}, {"value", shortest(f)}}; },
                          [](double d) { return json{{"type", "double"}, {"value", number(d)}}; },
                          [](const QString& s) { return json{{"type", "string"}, {"value", s.toStdString()}}; },
                          [](bool b) { return json{{"type", "bool"}, {"value", b}}; },
                      },
                      a.value);
}

json messageJson(const OSCMessage& m) {
    json args = json::array();
    for (const auto& a : m.arguments) args.push_back(argumentJson(a));
    return json{{"address", m.address.toStdString()}, {"arguments", std::move(args)}};
}

// Builds the nested JSON of one packet.
struct Tree final : OSCParser::Visitor {
    // The bottom entry is an array for the packet's top level. Each open bundle adds an object
    // above it, and append() tells the two apart by their JSON type.
    std::vector<json> stack{json::array()};
    int messages = 0;
    QString lastDrop;

    // The bundle stays on the stack while its elements arrive, so they land in it and not in its
    // parent.
    void bundleBegin(uint64_t timeTag, int) override {
        stack.push_back(json{{"timeTag", timeTag}, {"elements", json::array()}});
    }
    // The finished bundle is taken off before append() runs; otherwise it would be added to
    // itself. This needs a bundleBegin for each bundleEnd.
    void bundleEnd(int) override {
        json b = std::move(stack.back());
        stack.pop_back();
        append(json{{"bundle", std::move(b)}});
    }
    void message(OSCMessage&& m, int) override {
        // Counts messages at any depth, so oscDecode can tell a packet with content from an empty
        // or rejected one.
        ++messages;
        append(messageJson(m));
    }
    // A rejected element keeps its place in the tree, and the latest reason is also kept for the
    // case where no message gets through.
    void dropped(const QString& why, int) override {
        lastDrop = why;
        append(json{{"dropped", why.toStdString()}});
    }
    void append(json j) {
        json& top = stack.back();
        if (top.is_array())
            top.push_back(std::move(j));
        else
            top["elements"].push_back(std::move(j));
    }
};

int oscDecode(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe osc decode FILE|-\n";
        return 2;
    }
    QFile f;
    const bool stdinput = args[0] == QLatin1String("-");
    // Standard input is opened from its handle and a file by name. The comma expression sets the
    // name first, so the error text below can refer to the same QFile in both cases.
    if (stdinput ? !f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(args[0]), !f.open(QIODevice::ReadOnly))) {
        probe::err() << "Impossibile leggere il file \"" << args[0] << "\": " << f.errorString() << "\n";
        return 1;
    }
    // One datagram: at most 64 KiB.
    const QByteArray data = f.read(65536 + 1);
    // One byte beyond the limit was requested, so an oversized input is noticed here and not
    // silently shortened.
    if (data.size() > 65536) {
        probe::err() << "Pacchetto troppo grande per un datagramma UDP\n";
        return 1;
    }
    Tree t;
    OSCParser::walkPacket({reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())}, t);
    // Without a single message the command fails, with the last reason or, if nothing was dropped,
    // the note about an empty bundle. If at least one message got through, the whole tree is
    // printed, dropped elements included.
    if (t.messages == 0) {
        probe::out() << "scartato: " << (t.lastDrop.isEmpty() ? QStringLiteral("nessun messaggio nel bundle") : t.lastDrop)
                     << "\n";
        return 1;
    }
    probe::out() << QString::fromStdString(t.stack.front().at(0).dump()) << "\n";
    return 0;
}

int oscListen(const QStringList& args) {
    bool ok = false;
    const int port = args.value(0).toInt(&ok);
    double seconds = 0;
    // Seconds stays 0 unless `--for` is given, and the check below then refuses it. Written as
    // !(seconds > 0), that check also catches NaN. The upper limit of 86400 keeps the
    // milliseconds, 86,400,000 at most, within an int.
    if (args.size() == 3 && args[1] == QLatin1String("--for")) seconds = args[2].toDouble();
    if (!ok || port < 0 || port > 65535 || !(seconds > 0) || seconds > 86400) {
        probe::err() << "uso: zevor-probe osc listen PORTA --for SECONDI\n";
        return 2;
    }
    OSCServer server;
    int rc = 0;
    // Both handlers are connected before start(), so a state reported during the start is not
    // missed.
    QObject::connect(&server, &OSCServer::stateChanged, [&](bool listening, const QString& text) {
        probe::out() << "stato: " << text << "\n";
        // Flushed line by line, so a program reading through a pipe sees each state at once.
        probe::out().flush();
        // Not listening is an error unless the text is that of a normal stop. The result is stored
        // in rc as well, because exit() has no effect before exec() runs: a failure inside start()
        // would otherwise end with the timer's 0.
        if (!listening && text != QLatin1String("Spento")) {
            rc = 1;
            QCoreApplication::exit(1);
        }
    });
    QObject::connect(&server, &OSCServer::messageReceived, [](const OSCMessage& m, const QString& host) {
        json j = messageJson(m);
        j["host"] = host.toStdString();
        probe::out() << QString::fromStdString(j.dump()) << "\n";
        probe::out().flush();
    });
    server.start(uint16_t(port));
    // The normal end: after the given time the loop stops with 0. Fractions work, 0.5 being 500
    // ms.
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::exit(0); });
    const int loop = QCoreApplication::exec();
    // A recorded failure wins over the loop's own result.
    return rc ? rc : loop;
}

// The first word picks the command and the rest go to it. With no word at all, value(0) is empty
// and the usage line is printed.
int runOsc(const QStringList& args) {
    const QString sub = args.value(0);
    if (sub == QLatin1String("decode")) return oscDecode(args.mid(1));
    if (sub == QLatin1String("listen")) return oscListen(args.mid(1));
    probe::err() << "uso: zevor-probe osc decode FILE|- | osc listen PORTA --for SECONDI\n";
    return 2;
}

// Two uppercase digits per byte, with a space before all but the first: F0 and 7F give "F0 7F".
QString hex(const std::vector<uint8_t>& b) {
    QString out;
    for (uint8_t x : b) out += QString::asprintf(out.isEmpty() ? "%02X" : " %02X", x);
    return out;
}

json eventJson(const MIDIEvent& e) {
    json j = std::visit(
        Overloaded{
            [](const MIDIEvent::NoteOn& n) { return json{{"event", "noteOn"}, {"channel", n.channel}, {"note", n.note}, {"velocity", n.velocity}}; },
            [](const MIDIEvent::NoteOff& n) { return json{{"event", "noteOff"}, {"channel", n.channel}, {"note", n.note}}; },
            [](const MIDIEvent::ControlChange& c) {
                return json{{"event", "controlChange"}, {"channel", c.channel}, {"controller", c.controller}, {"value", c.value}};
            },
            [](const MIDIEvent::ProgramChange& p) { return json{{"event", "programChange"}, {"channel", p.channel}, {"program", p.program}}; },
            [](const MIDIEvent::SysEx& s) {
                json o{{"event", "sysex"}, {"bytes", hex(s.bytes).toStdString()}};
                // Added only when the bytes parse as such a command, and the cue only when the
                // command has one. The raw bytes are printed in either case.
                if (const auto msc = MSCCommand::fromSysEx(s.bytes)) {
                    json m{{"device", msc->deviceID}, {"command", msc->command}, {"name", msc->name().toStdString()}};
                    if (msc->cue) m["cue"] = msc->cue->toStdString();
                    o["msc"] = std::move(m);
                }
                // This test must come first: it is what allows reading b[5] to b[8] below.
                if (isMtcFullFrame(s.bytes)) {
                    const auto& b = s.bytes;
                    static const char* rates[] = {"24", "25", "29.97df", "30"};
                    // One byte holds two values: bits 5 and 6 choose the rate, the low five bits
                    // are the hours. 0x61 gives index 3, "30", and hour 1. The mask keeps the
                    // index within the four names.
                    o["mtcFullFrame"] = json{{"rate", rates[(b[5] >> 5) & 3]}, {"hours", b[5] & 0x1f},
                                             {"minutes", b[6]}, {"seconds", b[7]}, {"frames", b[8]}};
                }
                return o;
            },
            [](const MIDIEvent::QuarterFrame& q) {
                // The high bits number the piece and the low four carry its value: data 0x35 is
                // piece 3 with value 5.
                return json{{"event", "quarterFrame"}, {"data", q.data}, {"piece", q.data >> 4}, {"value", q.data & 0x0f}};
            },
        },
        e.value);
    j["text"] = e.description().toStdString();
    return j;
}

int runMidi(const QStringList& args) {
    if (args.value(0) != QLatin1String("decode") || args.size() < 2) {
        probe::err() << "uso: zevor-probe midi decode ESADECIMALE…\n";
        return 2;
    }
    std::vector<uint8_t> bytes;
    for (const QString& a : args.mid(1)) {
        // An argument may hold several bytes, with or without spaces, so "90 3C 7F" in quotes
        // equals three separate words. Each argument needs an even number of digits; a byte can't
        // be split across two.
        QString digits = a;
        digits.remove(QLatin1Char(' '));
        bool ok = digits.size() % 2 == 0 && !digits.isEmpty();
        for (qsizetype i = 0; ok && i < digits.size(); i += 2) {
            // A failed conversion clears ok and ends the loop. The byte pushed after it does no
            // harm, since the command returns before anything is parsed.
            const uint v = digits.mid(i, 2).toUInt(&ok, 16);
            bytes.push_back(uint8_t(v));
        }
        if (!ok) {
            probe::err() << "byte non valido: «" << a << "»\n";
            return 2;
        }
    }
    // All bytes go to one parser in one call, so a message may span several arguments.
    MIDIByteParser parser;
    for (const auto& e : parser.feed(bytes)) probe::out() << QString::fromStdString(eventJson(e).dump()) << "\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("osc", "decode FILE|- | listen PORTA --for SECONDI", runOsc);
ZEVOR_PROBE_VERB("midi", "decode ESADECIMALE…", runMidi);

