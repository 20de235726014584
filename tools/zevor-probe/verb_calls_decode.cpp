// zevor-probe calls decode: guest picture messages from files through a
// slot's decoders on a virtual clock, one line per message and event.
#include "Verb.h"

#include "calls/DecodingSlotMedia.h"
#include "calls/H264Decoder.h"
#include "platform/FakeTime.h"

#include <QFile>

#include <mutex>
#include <optional>
#include <vector>

namespace zevor::probe_calls {

using namespace zevor::calls;

// Turns picture files into a numbered list of messages, then feeds them one at a time to a slot's
// decoders and prints what came back. The decoders answer through the outlets, which collect text
// in shared state under one mutex; the loop prints and clears that text after each drain. A usage
// error or unknown file type returns 2, an unreadable file 1, while a failed decode is only
// reported in its line and the result stays 0.
int decode(const QStringList& args) {
    double interval = 0.033;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--interval") && i + 1 < args.size()) {
            bool ok = false;
            const double ms = args[++i].toDouble(&ok);
            // A bad interval leaves an empty name in the list, and the check after the loop turns
            // that into the usage error even if more files follow.
            if (!ok || ms < 0) files.clear(), files << QString();
            interval = ms / 1000.0;
        } else {
            files << args[i];
        }
    }
    if (files.isEmpty() || files.contains(QString())) {
        probe::err() << "uso: zevor-probe calls decode [--interval MS] FILE…\n";
        return 2;
    }
    struct Message {
        QByteArray bytes;
        bool h264;
    };
    // Every file is read before decoding starts, so a bad path ends the run with no message lines
    // printed.
    std::vector<Message> messages;
    for (const QString& path : files) {
        const bool h264 = path.endsWith(QLatin1String(".h264"), Qt::CaseInsensitive);
        if (!h264 && !path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) &&
            !path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive)) {
            probe::err() << "tipo di file non riconosciuto (.h264 o .jpg): " << path << "\n";
            return 2;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            probe::err() << "impossibile leggere " << path << "\n";
            return 1;
        }
        const QByteArray bytes = f.readAll();
        if (h264) {
            // One .h264 file can give many messages, one per access unit; a JPEG file is always
            // one.
            for (QByteArray& m : accessUnits(bytes)) messages.push_back({std::move(m), true});
        } else {
            messages.push_back({bytes, false});
        }
    }

    VirtualTime time(0.0);
    std::mutex lock;
    QStringList lines;
    std::optional<QImage> picture;
    int number = 0;
    DecodingSlotMedia::Outlets outlets;
    outlets.contextMade = [&](int) {
        std::lock_guard g(lock);
        lines << QStringLiteral("decoder creato");
    };
    outlets.frame = [&](int, QImage p) {
        std::lock_guard g(lock);
        picture = p;
    };
    outlets.outcome = [&](int, bool ok) {
        std::lock_guard g(lock);
        QString line = QStringLiteral("messaggio %1: ").arg(number);
        // A picture received since the last outcome decides the line, whatever ok says. The colour
        // is the centre pixel, at 320,240 for 640x480.
        if (picture) {
            const QColor c = picture->pixelColor(picture->width() / 2, picture->height() / 2);
            line += QStringLiteral("ok %1x%2 %3").arg(picture->width()).arg(picture->height()).arg(c.name().toUpper());
        } else {
            line += ok ? QStringLiteral("nessuna immagine") : QStringLiteral("fallito");
        }
        lines << line;
        picture.reset();
    };
    outlets.keyRequest = [&](int) {
        std::lock_guard g(lock);
        lines << QStringLiteral("richiesta di fotogramma chiave");
    };
    // Declared after everything the outlets capture by reference, so it is destroyed first.
    DecodingSlotMedia media(1, time, outlets);
    for (size_t i = 0; i < messages.size(); ++i) {
        // The first message is at time 0; with the default interval the third is at 0.066.
        if (i > 0) time.advance(interval);
        number = int(i) + 1;
        if (messages[i].h264) media.decodeH264(messages[i].bytes, false);
        else media.decodeJPEG(messages[i].bytes);
        media.drain();
        std::lock_guard g(lock);
        for (const QString& line : lines) probe::out() << line << "\n";
        lines.clear();
    }
    probe::out().flush();
    return 0;
}

}  // namespace zevor::probe_calls
