// zevor-probe cue FILE: reads one cue object as it stands in a show file and
// prints it as it would be written back, then its derived values.
#include "Verb.h"

#include "model/Cue.h"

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
    QFile file;
    bool opened;
    if (args[0] == QLatin1String("-")) opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(args[0]);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        probe::err() << "Impossibile leggere il file \"" << args[0] << "\": " << file.errorString() << "\n";
        probe::err().flush();
        return 1;
    }
    const QByteArray data = file.readAll();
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
