/*
 * Reads, writes, names and hashes modulations. The enum text tables serve both directions and
 * rawValue(), so a text that changes there no longer matches saved files and reads as the
 * fallback. Reading repairs unknown enum texts and out-of-range numbers, but a number or flag of
 * the wrong type still throws DecodeError.
 */
#include "model/Modulation.h"

#include "model/HashMix.h"

#include <algorithm>

namespace zevor {

QString rawValue(ModSource s) { return QString::fromLatin1(json::enumText(kModSourceTexts, s)); }
QString rawValue(ModTarget t) { return QString::fromLatin1(json::enumText(kModTargetTexts, t)); }
QString rawValue(LFOShape s) { return QString::fromLatin1(json::enumText(kLFOShapeTexts, s)); }

QString label(ModSource s) {
    switch (s) {
    case ModSource::level: return QStringLiteral("Audio: volume");
    case ModSource::bass: return QStringLiteral("Audio: bassi");
    case ModSource::mid: return QStringLiteral("Audio: medi");
    case ModSource::high: return QStringLiteral("Audio: alti");
    case ModSource::beat: return QStringLiteral("Battito (BPM)");
    case ModSource::lfo: return QStringLiteral("Oscillatore");
    case ModSource::macro1: return QStringLiteral("Macro 1");
    case ModSource::macro2: return QStringLiteral("Macro 2");
    case ModSource::macro3: return QStringLiteral("Macro 3");
    case ModSource::macro4: return QStringLiteral("Macro 4");
    }
    // Reached only by a value outside the enumeration; the label is then empty.
    return {};
}

Modulation Modulation::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    static const Modulation blank;
    Modulation m = blank;  // no random id made only to be replaced
    auto id = r.maybe<QUuid>("id");
    // A missing or null id gets a fresh one, so reading the same JSON twice gives modulations that
    // compare unequal.
    m.id = id ? *id : QUuid::createUuid();
    m.source = r.lenientEnum("source", kModSourceTexts, ModSource::bass);
    m.target = r.lenientEnum("target", kModTargetTexts, ModTarget::scale);
    // Held to the range, sign kept: 1.7 becomes 1.0 and -3 becomes -1.0.
    m.amount = std::clamp(r.optional<double>("amount", 0.3), -1.0, 1.0);
    m.shape = r.lenientEnum("shape", kLFOShapeTexts, LFOShape::sine);
    // Zero and negative rates become 0.01, so a rate that was read is always positive.
    m.rate = std::max(r.optional<double>("rate", 1.0), 0.01);
    m.syncToBPM = r.optional<bool>("syncToBPM", true);
    m.enabled = r.optional<bool>("enabled", true);
    return m;
}

Json Modulation::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .putEnum("source", kModSourceTexts, source)
        .putEnum("target", kModTargetTexts, target)
        .put("amount", amount)
        .putEnum("shape", kLFOShapeTexts, shape)
        .put("rate", rate)
        .put("syncToBPM", syncToBPM)
        .put("enabled", enabled)
        .take();
}

}  // namespace zevor

size_t std::hash<zevor::Modulation>::operator()(const zevor::Modulation& m) const noexcept {
    using namespace zevor::hashmix;
    // Mixes the same fields the defaulted == compares, id included. A field left out of == must
    // stay out here too, or equal modulations could hash differently.
    size_t s = 0;
    add(s, m.id);
    add(s, m.source);
    add(s, m.target);
    add(s, m.amount);
    add(s, m.shape);
    add(s, m.rate);
    add(s, m.syncToBPM);
    add(s, m.enabled);
    return s;
}
