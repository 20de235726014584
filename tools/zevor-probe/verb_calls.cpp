// zevor-probe calls …: the guest calls' HTTPS identity, slot keys, and a
// listener with the hub and counting media, driven by a script.
#include "Verb.h"

#include "calls/CallCertificate.h"
#include "calls/CallHub.h"
#include "calls/CallKeys.h"
#include "calls/CallService.h"
#include "calls/CallSlotMedia.h"
#include "calls/DecodingSlotMedia.h"
#include "calls/audio/CallAudioPlayer.h"
#include "calls/audio/ReturnAudioCapture.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zevor::probe_calls {
// Prints a call certificate or a slot key, passes files to the decoder, or serves guests until a
// script ends. For `listen`, each slot's media is a tee that counts messages and passes them on to
// the decoders. Once the port is open, the links are printed and script lines enter a queue that
// is worked through on the main thread. Callbacks post their output and state changes to that
// thread, while the map of slot media, filled by the service's factory, has its own lock. Events
// leave as one JSON object per line.
int decode(const QStringList& args);  // verb_calls_decode.cpp
}

namespace {

using namespace zevor;
using namespace zevor::calls;

// Shared by `cert` and `listen`, so both ask for a folder's identity with the same options. The
// addresses are a function, looked up when it is called.
CallCertificate::Options certificateOptions() {
    return {QStringLiteral("/usr/bin/openssl"), [] { return localIPv4Addresses(); }};
}

using Line = nlohmann::ordered_json;  // "event" first, as documented

void printJson(const Line& o) {
    probe::out() << QString::fromStdString(o.dump()) << "\n";
    // Flushed line by line, so a program reading through a pipe sees each event as it happens.
    probe::out().flush();
}

// Returns 2 for wrong usage and 1 when no identity can be had, with the reason on the error
// stream.
int cert(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe calls cert FOLDER\n";
        return 2;
    }
    CallCertificate certificate(args[0], certificateOptions());
    const auto id = certificate.identity();
    if (!id) {
        probe::err() << certificate.lastError() << "\n";
        return 1;
    }
    const QSslCertificate& c = id->certificate;
    QStringList addresses;
    const auto names = c.subjectAlternativeNames();
    // The names map pairs a kind with a value; host names and IP addresses are listed alike,
    // without their kind.
    for (auto it = names.begin(); it != names.end(); ++it) addresses << it.value();
    const QByteArray digest = c.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
    // "giorni" counts from today to the expiry date, so it shrinks from day to day for the same
    // certificate.
    probe::out() << "soggetto: /CN=" << c.subjectInfo(QSslCertificate::CommonName).join(',') << "/O="
                 << c.subjectInfo(QSslCertificate::Organization).join(',') << "\n"
                 << "giorni: " << QDateTime::currentDateTimeUtc().daysTo(c.expiryDate()) << "\n"
                 << "chiave: " << (id->key.algorithm() == QSsl::Rsa ? "RSA" : "altro") << " " << id->key.length() << "\n"
                 << "indirizzi: " << addresses.join(QStringLiteral(", ")) << "\n"
                 << "impronta: " << digest << "\n"
                 << "pin: " << CallCertificate::publicKeyPin(c) << "\n";
    return 0;
}

// A missing slot reads as an empty string and fails `toInt`. The words come as token then slot,
// the reverse of what `slotKey` takes.
int key(const QStringList& args) {
    bool ok = false;
    const int slot = args.value(1).toInt(&ok);
    if (args.size() != 2 || !ok) {
        probe::err() << "uso: zevor-probe calls key TOKEN SLOT\n";
        return 2;
    }
    probe::out() << slotKey(slot, args[0]) << "\n";
    return 0;
}

// What `listen` adds to the counting: the real decoders, players, return audio and picture.
struct ListenOptions {
    bool each = false;
    // This and the two strings below switch their feature off when empty.
    QString voiceSink;
    QString returnAudio;
    QString returnPicture;
};

// Counts every message, reports it with --each, and hands it to the slot's decoders.
class TeeSlotMedia final : public CallSlotMedia {
public:
    TeeSlotMedia(int slot, bool each, std::shared_ptr<DecodingSlotMedia> decoding)
        : slot_(slot), each_(each), decoding_(std::move(decoding)) {}
    // Reported and counted first, since the last call moves the bytes away and the size could no
    // longer be read.
    void decodeH264(QByteArray picture, bool keyframe) override {
        report(1, picture.size(), keyframe);
        counting.decodeH264(picture, keyframe);
        decoding_->decodeH264(std::move(picture), keyframe);
    }
    void decodeJPEG(QByteArray picture) override {
        // Kinds are 1 for H.264, 2 for audio and 3 for JPEG, the range printMedia() walks; only
        // H.264 can carry the key flag.
        report(3, picture.size(), false);
        counting.decodeJPEG(picture);
        decoding_->decodeJPEG(std::move(picture));
    }
    void pushAudio(QByteArray pcm) override {
        report(2, pcm.size(), false);
        counting.pushAudio(pcm);
        decoding_->pushAudio(std::move(pcm));
    }
    // Both sides are reset together, so counter and decoders begin again at the same point.
    void reset() override {
        counting.reset();
        decoding_->reset();
    }
    const std::shared_ptr<DecodingSlotMedia>& decoding() const { return decoding_; }
    // Public so that printMedia() can read the counts directly.
    CountingSlotMedia counting;

private:
    void report(int kind, qsizetype bytes, bool key) {
        if (!each_) return;
        Line o{{"event", "message"}, {"slot", slot_}, {"kind", kind}, {"bytes", bytes}, {"key", key}};
        // Printed through the main thread's queue, so lines from different threads do not mix; the
        // object is copied into the call.
        QMetaObject::invokeMethod(qApp, [o] { printJson(o); }, Qt::QueuedConnection);
    }
    int slot_;
    bool each_;
    std::shared_ptr<DecodingSlotMedia> decoding_;
};

// The script: read line by line (stdin on its own thread), run in order on the main thread.
class Listen {
public:
    Listen(QString bind, quint16 port, QString folder, QString token, QString script)
        : bind_(std::move(bind)), port_(port), folder_(std::move(folder)), token_(std::move(token)), script_(std::move(script)) {}

    // Blocks in the event loop until the script ends or listening fails. Service, players and
    // return media are set up before the port opens, so the first guest finds them ready.
    int run() {
        QTemporaryDir temporary;
        // Without a folder the identity lives in a temporary one, which is removed when this
        // method returns.
        if (folder_.isEmpty()) folder_ = temporary.path();
        CallCertificate certificate(folder_, certificateOptions());
        const auto id = certificate.identity();
        if (!id) {
            probe::err() << certificate.lastError() << "\n";
            return 1;
        }
        service_ = std::make_unique<CallService>(systemMediaClock(), [this](int slot) {
            DecodingSlotMedia::Outlets outlets;
            outlets.frame = [this](int slot, QImage picture) { framed(slot, std::move(picture)); };
            // `service_` is read when a key is requested, not here: it is assigned only after the
            // service's constructor has returned.
            outlets.keyRequest = [this](int slot) { service_->hub().sendText(R"({"type":"key"})", slot); };
            auto m = std::make_shared<TeeSlotMedia>(
                slot, options_.each, std::make_shared<DecodingSlotMedia>(slot, systemMediaClock(), outlets));
            // The service may ask for a slot's media while printMedia() walks the map.
            std::lock_guard g(mediaLock_);
            media_[slot] = m;
            return m;
        });
        CallHub& hub = service_->hub();
        if (!options_.voiceSink.isEmpty()) {
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                // The cast holds because the factory above makes nothing but TeeSlotMedia.
                auto tee = std::static_pointer_cast<TeeSlotMedia>(hub.media(slot));
                auto player = std::make_unique<CallAudioPlayer>(tee->decoding());
                player->setOutputDeviceUID(options_.voiceSink);
                player->setVolume(1.0);
                players_.push_back(std::move(player));
            }
        }
        if (!options_.returnAudio.isEmpty())
            returnAudio_ = std::make_unique<ReturnAudioCapture>(
                options_.returnAudio, [this](const QByteArray& message) { service_->hub().broadcast(message, false); });
        // Declared outside the `if`, so the timer lives as long as the event loop below.
        QTimer returnPicture;
        if (!options_.returnPicture.isEmpty()) {
            QFile f(options_.returnPicture);
            if (!f.open(QIODevice::ReadOnly)) {
                probe::err() << "non riesco a leggere " << options_.returnPicture << "\n";
                return 2;
            }
            // One byte of value 4 goes ahead of the file, the same framing the script's
            // `broadcast` line builds. The message is made once and sent ten times a second.
            const QByteArray message = QByteArray(1, char(4)) + f.readAll();
            QObject::connect(&returnPicture, &QTimer::timeout, [this, message] { service_->hub().broadcast(message, true); });
            returnPicture.start(100);
        }
        // Needed before the links are printed, since they carry the slot tokens.
        hub.setToken(token_.isEmpty() ? makeToken() : token_);
        hub.onEvent = [](const CallHub::Event& e) {
            // Hub events are queued to the main thread like the other output; only `joined`
            // carries a name.
            QMetaObject::invokeMethod(qApp, [e] {
                Line o{{"event", e.kind == CallHub::Event::Kind::joined ? "joined" : "left"}, {"slot", e.slot}};
                if (e.kind == CallHub::Event::Kind::joined) o["name"] = e.name.toStdString();
                printJson(o);
            }, Qt::QueuedConnection);
        };
        const QHostAddress address = bind_.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(bind_);
        // An address that does not parse gives a null QHostAddress and ends the run before
        // anything listens.
        if (address.isNull()) {
            probe::err() << "indirizzo non valido: " << bind_ << "\n";
            return 2;
        }
        service_->listen(address, port_, *id, [this](const QString& error, quint16 port) {
            // Queued, so listening() runs once the event loop has started; an `exit` called before
            // `exec` would have no effect.
            QMetaObject::invokeMethod(qApp, [this, error, port] { listening(error, port); }, Qt::QueuedConnection);
        });
        QTimer counts;
        QObject::connect(&counts, &QTimer::timeout, [this] { printMedia(); });
        counts.start(1000);
        const int rc = QCoreApplication::exec();
        // The timer, capture and players go before the service, because the first two send through
        // its hub and the players hold its slots' decoders.
        returnPicture.stop();
        returnAudio_.reset();
        players_.clear();
        service_.reset();
        // Destroying a joinable thread terminates the process, and joining could wait for ever on
        // a `getline` that gets no input.
        if (reader_.joinable()) reader_.detach();
        // Failures leave the loop with code 0 and put their own code in `exitCode_`.
        return rc == 0 ? exitCode_ : rc;
    }

    // To be called before run(), which reads the options while setting up.
    void setOptions(ListenOptions options) { options_ = std::move(options); }

private:
    // Decode thread: the first picture of a slot at once, then the latest one at each tick.
    void framed(int slot, QImage picture) {
        // Both picture maps are touched only on the main thread, so they need no lock.
        QMetaObject::invokeMethod(qApp, [this, slot, picture] {
            if (!printedPicture_.count(slot)) {
                printedPicture_.insert(slot);
                printPicture(slot, picture);
            } else {
                // Overwrites an earlier picture still waiting: thirty pictures within a second
                // give one line, for the last.
                pendingPicture_[slot] = picture;
            }
        }, Qt::QueuedConnection);
    }

    static void printPicture(int slot, const QImage& picture) {
        // The middle pixel stands for the picture: for 640×480 it is (320, 240), printed in the
        // form #FF0000.
        const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        printJson(Line{{"event", "picture"}, {"slot", slot}, {"width", picture.width()}, {"height", picture.height()},
                       {"centre", c.name().toUpper().toStdString()}});
    }

    // A failure sets the exit code and ends the loop; on success the links come before the event,
    // and the script starts after both.
    void listening(const QString& error, quint16 port) {
        if (!error.isEmpty()) {
            probe::err() << error << "\n";
            exitCode_ = 1;
            QCoreApplication::exit(0);
            return;
        }
        // With `--port 0` the system picks the port, so the links need the one really opened.
        port_ = port;
        printLinks();
        printJson(Line{{"event", "listening"}, {"port", port}});
        // Without a script nothing queues an end, and the run goes on until it is stopped from
        // outside.
        if (script_.isEmpty()) return;
        if (script_ == QLatin1String("-")) {
            // `getline` blocks, so it has a thread of its own; it only posts lines, and the queue
            // itself stays on the main thread.
            reader_ = std::thread([this] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    const QString l = QString::fromStdString(line);
                    QMetaObject::invokeMethod(qApp, [this, l] { push(l); }, Qt::QueuedConnection);
                }
                // The end travels through the same queue, so it arrives after all the lines read.
                QMetaObject::invokeMethod(qApp, [this] { push({}, true); }, Qt::QueuedConnection);
            });
        } else {
            QFile f(script_);
            if (!f.open(QIODevice::ReadOnly)) {
                probe::err() << "non riesco a leggere " << script_ << "\n";
                exitCode_ = 2;
                QCoreApplication::exit(0);
                return;
            }
            // A final newline yields one more empty line, which next() skips.
            for (const QByteArray& l : f.readAll().split('\n')) push(QString::fromUtf8(l));
            push({}, true);
        }
    }

    void printLinks() {
        const QStringList addresses = localIPv4Addresses();
        const QString host = !bind_.isEmpty() && bind_ != QLatin1String("0.0.0.0") ? bind_
                             : addresses.isEmpty()                                ? QStringLiteral("127.0.0.1")
                                                                                  : addresses.first();
        for (int slot = 1; slot <= kSlotCount; ++slot)
            probe::out() << "https://" << host << ":" << port_ << "/" << slot << "?k=" << service_->hub().slotToken(slot)
                         << "\n";
        probe::out().flush();
    }

    // Runs each second and once more at the end. Only what is new since the last call is printed.
    void printMedia() {
        for (const auto& [slot, picture] : pendingPicture_) printPicture(slot, picture);
        pendingPicture_.clear();
        std::lock_guard g(mediaLock_);
        for (const auto& [slot, m] : media_) {
            for (int kind = 1; kind <= 3; ++kind) {
                const auto c = m->counting.count(kind);
                // A new entry starts at 0, so a kind that has had no message prints nothing. The
                // test is for a difference, so a count that fell after a reset is reported too.
                auto& last = printed_[{slot, kind}];
                if (c.messages == last) continue;
                last = c.messages;
                printJson(Line{{"event", "media"}, {"slot", slot}, {"kind", kind}, {"messages", c.messages},
                               {"bytes", c.bytes}});
            }
        }
    }

    void push(const QString& line, bool end = false) {
        lines_.push_back({line, end});
        // During a `wait` the line just stays queued; the timer takes it up.
        if (!busy_) next();
    }

    // Works through the queue until it is empty, a `wait` begins or the end is reached.
    void next() {
        busy_ = false;
        while (!lines_.empty()) {
            // Copied, not referenced, because the entry is removed on the next line.
            auto [line, end] = lines_.front();
            lines_.pop_front();
            if (end) {
                finish();
                return;
            }
            const QStringList w = line.trimmed().split(u' ', Qt::SkipEmptyParts);
            if (w.isEmpty() || w[0].startsWith(u'#')) continue;
            CallHub& hub = service_->hub();
            const QString verb = w[0];
            if (verb == QLatin1String("wait") && w.size() == 2) {
                busy_ = true;
                // `wait 0.5` becomes 500 ms. Returning to the event loop keeps guests served
                // meanwhile; a number that does not parse counts as 0.
                QTimer::singleShot(int(w[1].toDouble() * 1000), qApp, [this] { next(); });
                return;
            } else if (verb == QLatin1String("text") && w.size() >= 3) {
                // Taken from the whole line, since the word list would break the JSON at its
                // spaces: `text 2 {"a": 1}` sends `{"a": 1}` to slot 2.
                const QString json = line.trimmed().section(u' ', 2, -1, QString::SectionSkipEmpty);
                hub.sendText(json.toUtf8(), w[1].toInt());
            } else if (verb == QLatin1String("broadcast") && w.size() == 4) {
                QFile f(w[1]);
                if (!f.open(QIODevice::ReadOnly)) {
                    probe::err() << "non riesco a leggere " << w[1] << "\n";
                    // An unreadable file costs only this line; the script goes on and the exit
                    // code stays as it was.
                    continue;
                }
                // The third word becomes the leading byte. A fourth word other than `droppable`
                // sends the message as not droppable.
                hub.broadcast(QByteArray(1, char(w[2].toInt())) + f.readAll(), w[3] == QLatin1String("droppable"));
            } else if (verb == QLatin1String("close") && w.size() == 2) {
                hub.close(w[1].toInt());
            } else if (verb == QLatin1String("closeall") && w.size() == 1) {
                hub.closeAll();
            } else if (verb == QLatin1String("token") && w.size() == 2) {
                hub.setToken(w[1]);
                // The links carry slot tokens, so they are printed anew after the change.
                printLinks();
            } else {
                // Known words with the wrong number of arguments land here too, and the script
                // continues.
                probe::err() << "riga sconosciuta: " << line << "\n";
                probe::err().flush();
            }
        }
    }

    void finish() {
        // The last bye and close frames leave before the end.
        QTimer::singleShot(500, qApp, [this] {
            // Prints what arrived since the last tick, which would otherwise be lost.
            printMedia();
            QCoreApplication::exit(0);
        });
    }

    QString bind_;
    quint16 port_;
    QString folder_;
    QString token_;
    QString script_;
    std::unique_ptr<CallService> service_;
    // Guards the map below.
    std::mutex mediaLock_;
    std::map<int, std::shared_ptr<TeeSlotMedia>> media_;
    ListenOptions options_;
    std::set<int> printedPicture_;
    std::map<int, QImage> pendingPicture_;
    std::vector<std::unique_ptr<CallAudioPlayer>> players_;
    std::unique_ptr<ReturnAudioCapture> returnAudio_;
    // The message count last printed for each slot and kind.
    std::map<std::pair<int, int>, uint64_t> printed_;
    std::deque<std::pair<QString, bool>> lines_;
    // True only while a `wait` is running.
    bool busy_ = false;
    int exitCode_ = 0;
    std::thread reader_;
};

int listen(QStringList args) {
    QString bind, folder, token, script;
    ListenOptions options;
    // -1 means no port was given and -2 a bad argument; both end in the usage text.
    int port = -1;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--each")) {
            options.each = true;
            continue;
        }
        if (args.isEmpty()) {
            port = -2;
            break;
        }
        const QString v = args.takeFirst();
        if (a == QLatin1String("--port")) {
            bool ok = false;
            port = v.toInt(&ok);
            if (!ok || port < 0 || port > 65535) port = -2;
        } else if (a == QLatin1String("--bind")) bind = v;
        else if (a == QLatin1String("--folder")) folder = v;
        else if (a == QLatin1String("--token")) token = v;
        else if (a == QLatin1String("--script")) script = v;
        else if (a == QLatin1String("--voice-sink")) options.voiceSink = v;
        else if (a == QLatin1String("--return-audio")) options.returnAudio = v;
        else if (a == QLatin1String("--return-picture")) options.returnPicture = v;
        else port = -2;
        // Stops at the first bad argument, so that a later valid `--port` cannot overwrite the
        // mark.
        if (port == -2) break;
    }
    if (port < 0) {
        probe::err() << "uso: zevor-probe calls listen --port P [--bind ADDR] [--folder DIR] [--token T] [--script FILE|-]"
                        " [--each] [--voice-sink NAME] [--return-audio UID] [--return-picture FILE.jpg]\n";
        return 2;
    }
    // The port lies between 0 and 65535 here, so narrowing it loses nothing.
    Listen run(bind, quint16(port), folder, token, script);
    run.setOptions(std::move(options));
    return run.run();
}

int callsVerb(const QStringList& args) {
    // With no subcommand this is empty, matches none below and ends in the usage text with code 2.
    const QString sub = args.value(0);
    if (sub == QLatin1String("cert")) return cert(args.mid(1));
    if (sub == QLatin1String("key")) return key(args.mid(1));
    if (sub == QLatin1String("listen")) return listen(args.mid(1));
    if (sub == QLatin1String("decode")) return zevor::probe_calls::decode(args.mid(1));
    probe::err() << "uso: zevor-probe calls cert|key|listen|decode …\n";
    return 2;
}

}  // namespace

// The options listed here are parsed in listen(), which has its own usage text; a new option has
// to be added in all three places.
ZEVOR_PROBE_VERB("calls", "cert FOLDER | key TOKEN SLOT | listen --port P [--bind ADDR] [--folder DIR] [--token T] [--script FILE|-] [--each] [--voice-sink NAME] [--return-audio UID] [--return-picture FILE.jpg] | decode [--interval MS] FILE…",
                 callsVerb);
