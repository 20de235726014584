// zevor-probe cue FILE: reads one cue object as it stands in a show file and
// prints it as it would be written back, then its derived values.
#include "Verb.h"

#include "model/Cue.h"
#include "model/ShowFile.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <charconv>
#include <cmath>

using namespace zevor;

namespace {

QString number(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, json::finite(v));
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString yesNo(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

int runCue(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe cue FILE (oppure - per lo standard input)\n";
        probe::err().flush();
        return 2;
    }
    // A cue is far smaller than a show file; the show file's cap bounds it.
    constexpr qint64 kMaxBytes = ShowFile::kMaxFileBytes;
    QByteArray data;
    QString problem;
    if (args[0] == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) problem = in.errorString();
        else data = in.read(kMaxBytes + 1);
    } else {
        // A regular file only: a FIFO would wait for a writer, a device read for ever.
        const RegularFile file = RegularFile::open(args[0]);
        if (!file.isOpen()) problem = file.problemText();
        else if (auto bytes = file.read(kMaxBytes + 1)) data = std::move(*bytes);
        else problem = RegularFile::problemText(RegularFile::Problem::unreadable);
    }
    if (problem.isEmpty() && data.size() > kMaxBytes) problem = QStringLiteral("il file è troppo grande");
    if (!problem.isEmpty()) {
        probe::err() << "Impossibile leggere il file \"" << args[0] << "\": " << problem << "\n";
        probe::err().flush();
        return 1;
    }
    Cue cue;
    try {
        cue = json::decode<Cue>(json::parse(std::string_view(data.constData(), size_t(data.size()))), "");
    } catch (const DecodeError& e) {
        probe::err() << "Cue non leggibile: " << e.description() << "\n";
        probe::err().flush();
        return 1;
    }
    auto& out = probe::out();
    out << QString::fromStdString(json::dumpPretty(cue.toJson())) << "\n";
    out << "displayName: " << cue.displayName() << "\n";
    const auto d = cue.playDuration();
    out << "playDuration: " << (d ? number(*d) : QStringLiteral("none")) << "\n";
    out << "isDocument: " << yesNo(cue.isDocument()) << "\n";
    out << "isMissingMedia: " << yesNo(cue.isMissingMedia()) << "\n";
    out << "mediaKey: " << QString::fromStdString(json::dumpCompact(cue.mediaKey().toJson())) << "\n";
    out.flush();
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("cue", "FILE", runCue);
