#include "model/ShowFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace zevor {

ShowFile ShowFile::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ShowFile f;
    f.format = r.required<QString>("format");
    // Not tested: any integer, of any size, is taken.
    f.version = r.requiredClamped<int64_t>("version", std::numeric_limits<int64_t>::min(),
                                           std::numeric_limits<int64_t>::max());
    f.name = r.required<QString>("name");
    f.cues = r.required<std::vector<Cue>>("cues");
    f.audioDeviceUID = r.maybe<QString>("audioDeviceUID");
    f.masterVolume = r.maybe<double>("masterVolume");
    f.masterVideo = r.maybe<double>("masterVideo");
    f.midiMappings = r.maybe<std::map<QString, MIDITrigger>>("midiMappings");
    f.mapping = r.maybe<OutputMapping>("mapping");
    f.outputs = r.maybe<std::vector<OutputConfig>>("outputs");
    f.layout = r.maybe<ScreenLayout>("layout");
    f.monitors = r.maybe<std::vector<ControlMonitor>>("monitors");
    f.schedule = r.maybe<ShowSchedule>("schedule");
    f.gridPlay = r.maybe<bool>("gridPlay");
    f.gridEmptyStops = r.maybe<bool>("gridEmptyStops");
    f.projection = r.maybe<ProjectionStudy>("projection");
    return f;
}

Json ShowFile::toJson() const {
    return json::ObjectWriter()
        .put("format", std::string(kFormat))
        .put("version", kVersion)
        .put("name", name)
        .put("cues", cues)
        .putIf("audioDeviceUID", audioDeviceUID)
        .putIf("masterVolume", masterVolume)
        .putIf("masterVideo", masterVideo)
        .putIf("midiMappings", midiMappings)
        .putIf("outputs", outputs)
        .putIf("layout", layout)
        .putIf("monitors", monitors)
        .putIf("schedule", schedule)
        .putIf("gridPlay", gridPlay)
        .putIf("gridEmptyStops", gridEmptyStops)
        .putIf("projection", projection)
        .take();
}

ShowFile ShowFile::decode(std::string_view text) {
    if (qint64(text.size()) > kMaxFileBytes) json::fail("", "il file è troppo grande per essere uno show");
    return fromJson(json::parse(text));
}

std::string ShowFile::encodePretty() const { return json::dumpPretty(toJson()); }

std::string ShowFile::encodeCompact() const { return json::dumpCompact(toJson()); }

ShowFile ShowFile::read(const QString& filePath) {
    QFile file(filePath);
    if (!file.exists()) json::fail("", "il file non esiste");
    if (!file.open(QIODevice::ReadOnly)) json::fail("", "il file non si può leggere");
    if (file.size() > kMaxFileBytes) json::fail("", "il file è troppo grande per essere uno show");
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) json::fail("", "il file non si può leggere");
    return decode(std::string_view(bytes.constData(), size_t(bytes.size())));
}

std::optional<QString> ShowFile::write(const QString& filePath) const {
    // Encode first: nothing touches the disk unless the text is complete.
    std::string text;
    try {
        text = encodePretty();
        text += '\n';
    } catch (const std::exception&) {
        return QStringLiteral("lo show non si può convertire in testo");
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        // Name what is in the way: the file itself, or its folder.
        const QFileInfo info(filePath);
        if (info.isDir()) return QStringLiteral("«%1» è una cartella, non un file").arg(info.absoluteFilePath());
        if (info.exists() && !info.isWritable())
            return QStringLiteral("il file «%1» è in sola lettura").arg(info.absoluteFilePath());
        if (!info.absoluteDir().exists())
            return QStringLiteral("la cartella «%1» non esiste").arg(info.absolutePath());
        QString text = QStringLiteral("non si può scrivere nella cartella «%1»").arg(info.absolutePath());
        if (const QString system = file.errorString(); !system.isEmpty()) text += QStringLiteral(": ") + system;
        return text;
    }
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        const QString system = file.errorString();
        file.cancelWriting();
        return QStringLiteral("la scrittura del file «%1» non è riuscita: %2").arg(filePath, system);
    }
    if (!file.commit())
        return QStringLiteral("il file «%1» non si può sostituire: %2").arg(filePath, file.errorString());
    return std::nullopt;
}

std::vector<OutputConfig> ShowFile::outputsToApply(const OutputConfig& current) const {
    if (outputs && !outputs->empty()) return *outputs;
    OutputConfig o = current;
    o.region = NormRect::full();
    o.mapping = mapping.value_or(OutputMapping{});
    return {o};
}

void ShowFile::adoptLegacyMapping(const OutputConfig& current) {
    if (!outputs || outputs->empty()) outputs = outputsToApply(current);
    mapping.reset();
}

}  // namespace zevor
