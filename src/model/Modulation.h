#pragma once
// A picture property of a cue moved by a changing value (audio, beat, an
// oscillator, a macro). Read leniently: an unknown source, target or shape
// falls back to its default instead of making the show unreadable.

#include "model/Json.h"

#include <QString>
#include <QUuid>

namespace zevor {

enum class ModSource { level, bass, mid, high, beat, lfo, macro1, macro2, macro3, macro4 };
enum class ModTarget { opacity, scale, rotation, moveX, moveY, effects };
enum class LFOShape { sine, triangle, square, saw, random };

inline constexpr json::EnumEntry<ModSource> kModSourceTexts[] = {
    {ModSource::level, "level"},   {ModSource::bass, "bass"},     {ModSource::mid, "mid"},
    {ModSource::high, "high"},     {ModSource::beat, "beat"},     {ModSource::lfo, "lfo"},
    {ModSource::macro1, "macro1"}, {ModSource::macro2, "macro2"}, {ModSource::macro3, "macro3"},
    {ModSource::macro4, "macro4"},
};
inline constexpr json::EnumEntry<ModTarget> kModTargetTexts[] = {
    {ModTarget::opacity, "opacity"}, {ModTarget::scale, "scale"}, {ModTarget::rotation, "rotation"},
    {ModTarget::moveX, "moveX"},     {ModTarget::moveY, "moveY"}, {ModTarget::effects, "effects"},
};
inline constexpr json::EnumEntry<LFOShape> kLFOShapeTexts[] = {
    {LFOShape::sine, "sine"}, {LFOShape::triangle, "triangle"}, {LFOShape::square, "square"},
    {LFOShape::saw, "saw"},   {LFOShape::random, "random"},
};

inline constexpr ModSource kAllModSources[] = {ModSource::level, ModSource::bass,   ModSource::mid,
                                               ModSource::high,  ModSource::beat,   ModSource::lfo,
                                               ModSource::macro1, ModSource::macro2, ModSource::macro3,
                                               ModSource::macro4};
inline constexpr ModTarget kAllModTargets[] = {ModTarget::opacity, ModTarget::scale, ModTarget::rotation,
                                               ModTarget::moveX,   ModTarget::moveY, ModTarget::effects};
inline constexpr LFOShape kAllLFOShapes[] = {LFOShape::sine, LFOShape::triangle, LFOShape::square,
                                             LFOShape::saw, LFOShape::random};

QString rawValue(ModSource s);
QString rawValue(ModTarget t);
QString rawValue(LFOShape s);
QString label(ModSource s);  // "Audio: bassi", "Oscillatore", "Macro 1"…

struct Modulation {
    QUuid id = QUuid::createUuid();
    ModSource source = ModSource::bass;
    ModTarget target = ModTarget::scale;
    double amount = 0.3;  // −1…1 (held there on reading only)
    LFOShape shape = LFOShape::sine;
    double rate = 1.0;    // cycles per second, or beats per cycle with syncToBPM; ≥ 0.01 on reading
    bool syncToBPM = true;
    bool enabled = true;

    bool operator==(const Modulation&) const = default;
    static Modulation fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

}  // namespace zevor

template <> struct std::hash<zevor::Modulation> {
    size_t operator()(const zevor::Modulation& m) const noexcept;
};
