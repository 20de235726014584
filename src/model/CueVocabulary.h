#pragma once
// The small closed vocabularies a cue is described with, their stored texts,
// the Italian texts and icon names the views show, and the two duration texts.
// Icons are system-symbol names kept as plain strings.

#include "model/Json.h"

#include <QString>

namespace zevor {

enum class CueKind { video, image, live, text, composition, blackout, generator, sequence, timeline, board };

// Stored as the integers 1…4; compares lowest (background) to highest.
enum class CueLayer { background = 1, main = 2, windows = 3, overlay = 4 };

enum class TransitionKind { cut, crossfade, fadeThroughBlack };
enum class ContinueMode { none, autoContinue, autoFollow };
enum class EndAction { holdLastFrame, clear, loop, pingPong };
enum class FitMode { fit, fill, stretch };
enum class TextAlign { left, center, right };
enum class GeneratorStyle { solid, gradient, bars, grid, checker };

// Stored texts, in case order (also the order the pickers offer them).
inline constexpr json::EnumEntry<CueKind> kCueKindTexts[] = {
    {CueKind::video, "video"},       {CueKind::image, "image"},
    {CueKind::live, "live"},         {CueKind::text, "text"},
    {CueKind::composition, "composition"}, {CueKind::blackout, "blackout"},
    {CueKind::generator, "generator"}, {CueKind::sequence, "sequence"},
    {CueKind::timeline, "timeline"}, {CueKind::board, "board"},
};
inline constexpr json::EnumEntry<TransitionKind> kTransitionKindTexts[] = {
    {TransitionKind::cut, "cut"},
    {TransitionKind::crossfade, "crossfade"},
    {TransitionKind::fadeThroughBlack, "fadeThroughBlack"},
};
inline constexpr json::EnumEntry<ContinueMode> kContinueModeTexts[] = {
    {ContinueMode::none, "none"},
    {ContinueMode::autoContinue, "autoContinue"},
    {ContinueMode::autoFollow, "autoFollow"},
};
inline constexpr json::EnumEntry<EndAction> kEndActionTexts[] = {
    {EndAction::holdLastFrame, "holdLastFrame"},
    {EndAction::clear, "clear"},
    {EndAction::loop, "loop"},
    {EndAction::pingPong, "pingPong"},
};
inline constexpr json::EnumEntry<FitMode> kFitModeTexts[] = {
    {FitMode::fit, "fit"},
    {FitMode::fill, "fill"},
    {FitMode::stretch, "stretch"},
};
inline constexpr json::EnumEntry<TextAlign> kTextAlignTexts[] = {
    {TextAlign::left, "left"},
    {TextAlign::center, "center"},
    {TextAlign::right, "right"},
};
inline constexpr json::EnumEntry<GeneratorStyle> kGeneratorStyleTexts[] = {
    {GeneratorStyle::solid, "solid"},   {GeneratorStyle::gradient, "gradient"},
    {GeneratorStyle::bars, "bars"},     {GeneratorStyle::grid, "grid"},
    {GeneratorStyle::checker, "checker"},
};

// Every case, in order.
inline constexpr CueKind kAllCueKinds[] = {
    CueKind::video,     CueKind::image,    CueKind::live,     CueKind::text,     CueKind::composition,
    CueKind::blackout,  CueKind::generator, CueKind::sequence, CueKind::timeline, CueKind::board,
};
inline constexpr CueLayer kAllCueLayers[] = {CueLayer::background, CueLayer::main, CueLayer::windows,
                                             CueLayer::overlay};
inline constexpr TransitionKind kAllTransitionKinds[] = {TransitionKind::cut, TransitionKind::crossfade,
                                                         TransitionKind::fadeThroughBlack};
inline constexpr ContinueMode kAllContinueModes[] = {ContinueMode::none, ContinueMode::autoContinue,
                                                     ContinueMode::autoFollow};
inline constexpr EndAction kAllEndActions[] = {EndAction::holdLastFrame, EndAction::clear, EndAction::loop,
                                               EndAction::pingPong};
inline constexpr FitMode kAllFitModes[] = {FitMode::fit, FitMode::fill, FitMode::stretch};
inline constexpr TextAlign kAllTextAligns[] = {TextAlign::left, TextAlign::center, TextAlign::right};
inline constexpr GeneratorStyle kAllGeneratorStyles[] = {GeneratorStyle::solid, GeneratorStyle::gradient,
                                                         GeneratorStyle::bars, GeneratorStyle::grid,
                                                         GeneratorStyle::checker};

// The stored text (the enumeration's id).
QString rawValue(CueKind k);
QString rawValue(TransitionKind t);
QString rawValue(ContinueMode m);
QString rawValue(EndAction a);
QString rawValue(FitMode f);
QString rawValue(TextAlign a);
QString rawValue(GeneratorStyle s);
// The stored integer 1…4.
inline int rawValue(CueLayer l) { return int(l); }
std::optional<CueLayer> cueLayerFromRaw(int64_t v);

// CueKind
QString label(CueKind k);
QString symbol(CueKind k);
bool usesFile(CueKind k);  // video and image: a single file chosen by the operator

// CueLayer: the line a new cue of that kind is put on.
CueLayer suggestedLayer(CueKind k);
QString label(CueLayer l);   // as the cue inspector shows it
QString symbol(CueLayer l);
// The help text of the inspector's line picker.
QString cueLayerHelp();

// Texts shown by the cue inspector.
QString label(TransitionKind t);
QString label(ContinueMode m);
QString label(EndAction a);
QString label(FitMode f);
QString symbol(TextAlign a);
QString label(GeneratorStyle s);  // also the derived name of an unnamed generator cue

// The short transition word of the cue list ("Cut", "Mix", "Via nero").
QString shortText(TransitionKind t);
// The timeline editor's text; empty for pingPong, which it does not offer.
QString timelineLabel(EndAction a);
// loop and pingPong: the media never ends by itself.
bool repeats(EndAction a);

// "2s", "1.5s", "-3s". Never uses the locale. Non-finite values and values
// whose whole part lies outside the 64-bit range give "--".
QString formatSeconds(double seconds);
// "01:15.5" (minutes unbounded, never folded into hours); negative gives
// 00:00.0; non-finite or 2^63 s and above give "--:--".
QString formatTime(double seconds);

}  // namespace zevor
