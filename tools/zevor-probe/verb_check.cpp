// The world the pre-show check reads, in `zevor-probe run`: every run's controller gets the check
// and a registry of live sources of its own, and `devices outputs|inputs|live ID NAME …` replaces
// the run's audio outputs, audio inputs or live video sources.
#include "Script.h"

#include "checks/ShowCheck.h"

#include <QJsonDocument>
#include <QJsonArray>

namespace {

using namespace zevor;

// The run's live sources: what `devices live` and `devices inputs` last gave.
struct RunLiveInputs final : LiveInputsService {
    QString name(const std::optional<QString>& id) const override {
        if (!id) return QStringLiteral("nessuna");
        for (const auto& s : video)
            if (s.id == *id) return s.name;
        for (const auto& s : audio)
            if (s.id == *id) return s.name;
        return QStringLiteral("Non collegata");
    }
    std::vector<SourceName> videoSourceNames() const override { return video; }
    std::vector<SourceName> audioSourceNames() const override { return audio; }
    std::vector<SourceName> video, audio;
};

RunLiveInputs& liveOf(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["check.live"];
    if (!part) part = std::make_shared<RunLiveInputs>();
    return *std::static_pointer_cast<RunLiveInputs>(part);
}

// Words, or JSON strings for texts with blanks or quotes; none when a string is not closed.
std::optional<QStringList> words(const QString& text) {
    QStringList out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) break;
        if (text[i] == u'"') {
            int j = i + 1;
            while (j < n && text[j] != u'"') j += text[j] == u'\\' ? 2 : 1;
            if (j >= n) return std::nullopt;
            const QByteArray json = (u'[' + text.mid(i, j - i + 1) + u']').toUtf8();
            const auto doc = QJsonDocument::fromJson(json);
            if (!doc.isArray() || !doc.array().at(0).isString()) return std::nullopt;
            out << doc.array().at(0).toString();
            i = j + 1;
        } else {
            int j = i;
            while (j < n && !text[j].isSpace()) ++j;
            out << text.mid(i, j - i);
            i = j;
        }
    }
    return out;
}

std::optional<QString> devicesVerb(probe::ScriptContext& ctx, const QString& args, QTextStream& out) {
    const auto parts = words(args);
    if (!parts || parts->isEmpty() || parts->size() % 2 == 0)
        return QStringLiteral("«devices» vuole outputs, inputs o live seguito da coppie ID NOME");
    const QString what = parts->front();
    std::vector<LiveInputsService::SourceName> pairs;
    for (int i = 1; i + 1 < parts->size(); i += 2) pairs.push_back({parts->at(i), parts->at(i + 1)});
    if (what == u"outputs") {
        std::vector<AudioOutputDevice> devices;
        for (const auto& p : pairs) devices.push_back({p.id, p.name, 2});
        ctx.audio.set(std::move(devices));  // tells the controller as a device change does
    } else if (what == u"inputs") {
        liveOf(ctx).audio = std::move(pairs);
    } else if (what == u"live") {
        liveOf(ctx).video = std::move(pairs);
    } else {
        return QStringLiteral("«devices»: «") + what + QStringLiteral("» non è outputs, inputs o live");
    }
    out << "dispositivi " << what << ": " << (parts->size() - 1) / 2 << "\n";
    return std::nullopt;
}

const bool registered =
    probe::registerScriptServices({[](probe::ScriptContext& ctx, ControllerServices& s) {
                                       static ShowCheck check;  // the test signal of the run's engine
                                       s.showCheck = &check;
                                       if (!s.liveInputs) s.liveInputs = &liveOf(ctx);
                                   },
                                   {}}) &&
    probe::registerScriptVerb("devices", devicesVerb);

}  // namespace
