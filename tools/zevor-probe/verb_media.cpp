// zevor-probe media: the media back ends on the command line (FFmpeg probe,
// libmpv playback without sound card, image sequences, PDF pages).
#include "Verb.h"

#include "playback/DocumentPages.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/MediaProbe.h"
#include "playback/mpv/MpvMediaPlayer.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

using namespace zevor;

namespace {

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QString num(double v) { return QString::number(v, 'f', 3); }

const char* kUsage =
    "uso: zevor-probe media probe FILE | play FILE [--in S] [--out S] [--speed R] [--loop A B] "
    "[--for S] | frames CARTELLA | animation FILE | pages PDF [--png PAGINA FILE]\n";

int probeFile(const QString& path) {
    const MediaInfo m = probeMedia(path);
    nlohmann::json j;
    if (m.error) {
        probe::err() << *m.error << "\n";
        return 1;
    }
    // An unknown duration is written as null, so the key is present for every file that could be
    // probed.
    j["duration"] = m.duration ? nlohmann::json(*m.duration) : nlohmann::json();
    j["width"] = m.pictureSize.width();
    j["height"] = m.pictureSize.height();
    j["rotation"] = m.rotation;
    j["video"] = m.hasVideo;
    j["audio"] = m.hasAudio;
    probe::out() << QString::fromStdString(j.dump()) << "\n";
    return 0;
}

// Installs its callbacks, starts the load, then turns the event loop until a callback sets done or
// the time is up. The callbacks capture locals by reference, so they are valid only while this
// function runs. Returns 2 for bad options, 1 when the player reports failure and 0 otherwise,
// also when the time limit stops it.
int play(const QStringList& args) {
    const QString path = args.value(0);
    std::optional<double> in, out, speed, a, b, limit;
    for (int i = 1; i < args.size(); ++i) {
        // Moves i onto the value, so the outer loop continues after it. With "--in" as the last
        // argument, args.value returns an empty string, number() fails and the usage text is
        // printed.
        auto take = [&](std::optional<double>& v) {
            v = number(args.value(++i));
            return v.has_value();
        };
        const QString k = args[i];
        // --loop consumes two values: "--loop 2 5" gives a = 2 and b = 5, and the && stops at the
        // first one that is not a number.
        bool ok = k == "--in" ? take(in)
                  : k == "--out" ? take(out)
                  : k == "--speed" ? take(speed)
                  : k == "--for" ? take(limit)
                  : k == "--loop" ? (take(a) && take(b))
                                  : false;
        if (!ok) {
            probe::err() << kUsage;
            return 2;
        }
    }
    // A ZEVOR_MEDIA_RENDER value that parseMediaRender does not recognise selects automatic, not
    // software; software applies only while the variable is unset.
    MpvOptions o;
    o.audioOutput = "null";
    // The software renderer unless ZEVOR_MEDIA_RENDER names another path.
    o.render = qEnvironmentVariableIsSet("ZEVOR_MEDIA_RENDER")
                   ? parseMediaRender(qEnvironmentVariable("ZEVOR_MEDIA_RENDER")).value_or(MpvOptions::Render::automatic)
                   : MpvOptions::Render::software;
    MpvBackend backend(mainScheduler(), o);
    auto p = backend.createPlayer();
    // Started before load(), so the printed times include opening the file, and --for counts from
    // here rather than from play().
    QElapsedTimer wall;
    wall.start();
    int code = 0;
    bool done = false;
    std::optional<qint64> playedAt, firstFrameAfterPlay;
    uint64_t serialAtPlay = 0;
    p->setOnStatus([&](MediaPlayer::Status s) {
        if (s == MediaPlayer::Status::failed) {
            probe::err() << p->errorText() << "\n";
            code = 1;
            done = true;
            return;
        }
        // An unknown duration is printed as -1.000.
        probe::out() << "pronto dopo " << wall.elapsed() << " ms: durata " << num(p->duration().value_or(-1))
                     << " s\n";
        // Rate, end and loop are set before the seek, and play() comes last, so playback starts
        // with all of them in place.
        if (speed) p->setDefaultRate(*speed);
        if (out) p->setEndTime(*out);
        if (a && b) p->setLoopRange(MediaTimeRange{*a, *b});
        if (in) p->seek(*in);
        // Read after the seek and just before play(), so pictures already shown do not count. With
        // serial 1 here, the frame callback reports the first picture whose serial is 2 or more.
        serialAtPlay = p->frameSource().frameSerial();
        playedAt = wall.elapsed();
        p->play();
    });
    p->frameSource().setOnFrame([&] {
        if (playedAt && !firstFrameAfterPlay && p->frameSource().frameSerial() > serialAtPlay) {
            firstFrameAfterPlay = wall.elapsed() - *playedAt;
            const QSize s = p->frameSource().frameSize();
            probe::out() << "primo fotogramma " << s.width() << "x" << s.height() << " dopo " << *firstFrameAfterPlay
                         << " ms dal play\n";
        }
    });
    p->addEndObserver([&] {
        probe::out() << "fine a " << num(p->currentTime()) << " s (dopo " << wall.elapsed() << " ms)\n";
        done = true;
    });
    p->load(path);
    // Seconds to milliseconds: "--for 2.5" gives 2500, and no option gives 60000.
    const qint64 maxMs = qint64(limit.value_or(60) * 1000);
    // Each turn runs a short event loop, about 5 ms, so that work queued on this thread is
    // delivered. done is looked at only between turns, so the end is noticed slightly late.
    while (!done && wall.elapsed() < maxMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) probe::out() << "fermato dopo " << wall.elapsed() << " ms a " << num(p->currentTime()) << " s\n";
    probe::out() << "fotogrammi " << p->frameSource().frameSerial() << ", persi " << mpvDroppedFrames(*p) << "\n";
    return code;
}

int frames(const QString& folder) {
    const QStringList f = ImageSequencePlayer::frames(folder);
    if (f.isEmpty()) {
        probe::err() << "cartella di immagini mancante o vuota (" << folder << ")\n";
        return 1;
    }
    for (const QString& p : f) probe::out() << QFileInfo(p).fileName() << "\n";
    return 0;
}

int animation(const QString& file) {
    // A single delay or none means there is nothing to animate, so the file is refused before a
    // rate is computed.
    const auto d = ImageSequencePlayer::animationDelays(file);
    if (d.size() < 2) {
        probe::err() << "«" << QFileInfo(file).fileName() << "» non è un'immagine animata\n";
        return 1;
    }
    probe::out() << "fotogrammi " << d.size() << ", " << num(ImageSequencePlayer::rateForDelays(d))
                 << " fotogrammi al secondo\n";
    return 0;
}

int pages(const QStringList& args) {
    const QString path = args.value(0);
    const int n = DocumentPages::pageCount(path);
    if (n < 1) {
        probe::err() << "impossibile leggere il PDF " << QFileInfo(path).fileName() << "\n";
        return 1;
    }
    // The PNG is an extra: after writing it the code goes on to the page list below. Pages count
    // from 1, as in that list.
    if (args.size() == 4 && args[1] == "--png") {
        const int page = args[2].toInt();
        const QImage im = DocumentPages::image(path, page, DocumentPages::kPagePixels);
        if (im.isNull() || !im.save(args[3], "PNG")) {
            probe::err() << "pagina " << page << " non disponibile\n";
            return 1;
        }
    } else if (args.size() != 1) {
        probe::err() << kUsage;
        return 2;
    }
    probe::out() << "pagine " << n << "\n";
    // Each page is drawn in full just to learn its size; one that cannot be drawn shows as 0x0.
    for (int i = 1; i <= n; ++i) {
        const QImage im = DocumentPages::image(path, i, DocumentPages::kPagePixels);
        probe::out() << i << ": " << im.width() << "x" << im.height() << "\n";
    }
    return 0;
}

// Subcommands with a fixed form demand exactly one argument, while play and pages check their own
// options. value(0) and mid(1) accept an empty list, so a bare "media" ends at the usage text.
int runMedia(const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == "probe" && rest.size() == 1) return probeFile(rest[0]);
    if (sub == "play" && !rest.isEmpty()) return play(rest);
    if (sub == "frames" && rest.size() == 1) return frames(rest[0]);
    if (sub == "animation" && rest.size() == 1) return animation(rest[0]);
    if (sub == "pages" && !rest.isEmpty()) return pages(rest);
    probe::err() << kUsage;
    return 2;
}

}  // namespace

ZEVOR_PROBE_VERB("media", "probe|play|frames|animation|pages …", runMedia);
