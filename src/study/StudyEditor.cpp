/*
 * Edits a projection study and puts its figures into words. Each edit copies the study obtained
 * through read_, changes the copy and hands it back through write_, mostly by way of commit(),
 * which drops edits that change nothing. Stage and projector fields are addressed by string keys:
 * a range function says whether a key exists and what limits it has, and a field function finds
 * the member. Placement works in metres on a wall centred on x = 0, converting output regions
 * whose y runs downwards. The text functions at the top answer texts::kNoFigure for values that
 * cannot be shown.
 */
#include "study/StudyEditor.h"

#include "study/Texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zevor::study {

namespace {

// Whole doubles that convert to int64 without undefined behaviour.
bool fitsInt64(double v) { return std::isfinite(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0; }

// Fixed decimals as printf writes them in the C locale (exact ties to even),
// with a decimal comma whatever the locale.
QString commaFixed(double v, int decimals) {
    // The largest double has 309 digits before the point, so sign, point and the one or two
    // decimals asked for here fit easily.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (end.ec != std::errc()) return texts::kNoFigure;
    return QString::fromLatin1(buffer, int(end.ptr - buffer)).replace(QLatin1Char('.'), QLatin1Char(','));
}

// An unbounded range lets the value through unchanged; its limits are then mere zeros.
double clampTo(double v, const FieldRange& r) { return r.bounded ? std::clamp(v, r.lower, r.upper) : v; }

// Must know every key that stageFieldRange() knows: the setters check the range and then
// dereference this pointer without a test of its own.
double* stageField(ProjectionStudy& s, const QString& key) {
    if (key == QLatin1String("wallWidth")) return &s.wallWidth;
    if (key == QLatin1String("wallBottom")) return &s.wallBottom;
    if (key == QLatin1String("performerDistance")) return &s.performerDistance;
    if (key == QLatin1String("performerHeight")) return &s.performerHeight;
    if (key == QLatin1String("audienceDistance")) return &s.audienceDistance;
    return nullptr;
}

// Paired with cardFieldRange() in the same way; a key added to one belongs in the other.
double* cardField(ProjectorSpec& p, const QString& key) {
    if (key == QLatin1String("x")) return &p.x;
    if (key == QLatin1String("y")) return &p.y;
    if (key == QLatin1String("z")) return &p.z;
    if (key == QLatin1String("throwRatio")) return &p.throwRatio;
    if (key == QLatin1String("lumens")) return &p.lumens;
    return nullptr;
}

}  // namespace

QString metreText(double metres) {
    if (!std::isfinite(metres)) return texts::kNoFigure;
    return commaFixed(metres, 2) + QStringLiteral(" m");
}

QString wholeText(double value) {
    const double r = std::round(value);  // halves away from zero
    // Also turns away NaN and infinity, which have no integer to convert to.
    if (!fitsInt64(r)) return texts::kNoFigure;
    return QString::number(static_cast<qint64>(r));
}

// Cuts towards zero, so 1919.9 reads 1919 where wholeText() would say 1920.
QString truncatedText(double value) {
    const double t = std::trunc(value);
    if (!fitsInt64(t)) return texts::kNoFigure;
    return QString::number(static_cast<qint64>(t));
}

QString percentText(double fraction) {
    const QString whole = wholeText(fraction * 100);
    // The no-figure text stands alone, without a percent sign. Otherwise 0.456 reads "46%".
    return whole == texts::kNoFigure ? whole : whole + QLatin1Char('%');
}

QString pixelSizeText(double pixelsPerMeter) {
    // Density becomes the side of one pixel: 50 pixels per metre give 20 mm, 400 give "2,5 mm".
    // Densities at or below 0.001, zero and negative ones included, are held at 1000000 mm, which
    // also avoids a division by zero.
    const double s = pixelsPerMeter <= 0.001 ? 1000000.0 : 1000.0 / pixelsPerMeter;
    if (!std::isfinite(s)) return texts::kNoFigure;
    if (s >= 10) return wholeText(s) + QStringLiteral(" mm");
    return commaFixed(s, 1) + QStringLiteral(" mm");
}

QString resolutionText(double pixelWidth, double pixelHeight) {
    return truncatedText(pixelWidth) + QChar(0x00D7) + truncatedText(pixelHeight);
}

QString missingText(const ProjectionStudy::Report& report) {
    QStringList items;
    const auto side = [&](double v, const QString& where) {
        // Gaps under a centimetre are left out, as is NaN, which fails the comparison. With no
        // side left the result is empty.
        if (v >= 0.01) items << metreText(v) + where;
    };
    side(report.missingLeft, texts::kLeft);
    side(report.missingRight, texts::kRight);
    side(report.missingTop, texts::kAbove);
    side(report.missingBottom, texts::kBelow);
    return items.join(QStringLiteral(", "));
}

QString lumenPresetText(double lumens) { return wholeText(lumens) + texts::kLumenUnit; }

QString numberFieldText(double value, int maxDecimals, const QLocale& locale) {
    if (!std::isfinite(value)) return texts::kNoFigure;
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const double scale = std::pow(10.0, maxDecimals);
    double shown = std::round(value * scale) / scale;
    // For a huge value the multiplication above can overflow; the unrounded value is shown
    // instead.
    if (!std::isfinite(shown)) shown = value;
    if (shown == 0) shown = 0;  // no "-0"
    return plain.toString(shown, 'f', QLocale::FloatingPointShortest);
}

// Empty text, text that is no number in this locale, and words read as infinity or NaN all give
// nothing, so callers need no finite check of their own.
std::optional<double> parseNumber(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The order is fixed: image size, light, pixel density, coverage, shadow, then one line for each
// overlap. Coverage appears only when the report has a target.
std::vector<FigureLine> figureLines(const ProjectionStudy& study, const ProjectionStudy::Report& report,
                                    const QString& outputName) {
    using Tone = FigureLine::Tone;
    std::vector<FigureLine> lines;
    lines.push_back({QStringLiteral("rectangle.dashed"), Tone::none,
                     texts::kImage + metreText(report.image.width) + QStringLiteral(" × ") +
                         metreText(report.image.height)});
    lines.push_back({report.brightnessOK ? QStringLiteral("sun.max") : QStringLiteral("sun.min"),
                     report.brightnessOK ? Tone::none : Tone::orange,
                     wholeText(report.lux) + texts::kLux + wholeText(report.nits) + texts::kNit + report.brightness});
    lines.push_back({QStringLiteral("square.grid.3x3"), Tone::none,
                     wholeText(report.pixelsPerMeter) + texts::kPixelsPerMetre +
                         pixelSizeText(report.pixelsPerMeter) + QLatin1Char(')')});
    if (report.target) {
        if (report.covers) {
            QString usage;
            if (report.usedPixels) {
                const QString whole = wholeText(*report.usedPixels * 100);
                usage = texts::kUses + whole + texts::kUsesTail;
            }
            lines.push_back({QStringLiteral("checkmark.circle"), Tone::green,
                             texts::kCovers + outputName + QStringLiteral("»") + usage});
        } else {
            lines.push_back({QStringLiteral("exclamationmark.triangle"), Tone::orange,
                             texts::kMissing + missingText(report)});
        }
    }
    // A full shadow is settled first, whatever shadowTop holds. The last branch may dereference
    // shadowTop because the one before it has taken the empty case.
    if (report.shadowAll)
        lines.push_back({QStringLiteral("person.fill"), Tone::orange, texts::kShadowAll});
    else if (!report.shadowTop)
        lines.push_back({QStringLiteral("person"), Tone::none, texts::kNoShadow});
    else
        lines.push_back({QStringLiteral("person.fill"), Tone::orange,
                         texts::kShadowFrom + metreText(study.performerDistance) + texts::kShadowUpTo +
                             metreText(*report.shadowTop) + texts::kShadowTail});
    for (const auto& o : report.overlaps)
        lines.push_back({QStringLiteral("square.on.square"), Tone::none,
                         texts::kOverlap + o.name + texts::kOverlapBy + metreText(o.width) + texts::kOverlapTail});
    return lines;
}

// Being enabled is not enough: the pixel map also needs a slice and an output of at least one
// pixel each way. outputsWithoutProjector() passes over such outputs.
bool isLEDWall(const OutputConfig& output) {
    const PixelMap& m = output.pixelMap;
    return m.enabled && !m.slices.empty() && m.outputWidth >= 1 && m.outputHeight >= 1;
}

const std::vector<Preset>& throwPresets() {
    static const std::vector<Preset> presets{
        {QStringLiteral("Ottica ultracorta 0,4:1"), 0.4}, {QStringLiteral("Ottica corta 0,8:1"), 0.8},
        {QStringLiteral("Standard 1,2:1"), 1.2},          {QStringLiteral("Standard 1,6:1"), 1.6},
        {QStringLiteral("Lunga 2,5:1"), 2.5},             {QStringLiteral("Molto lunga 4:1"), 4.0},
    };
    return presets;
}

const std::vector<Preset>& lumenPresets() {
    static const std::vector<Preset> presets = [] {
        std::vector<Preset> p;
        // Labels are made from the values themselves, so the two cannot drift apart.
        for (double v : {5000, 8000, 10000, 12000, 15000, 20000, 30000, 40000}) p.push_back({lumenPresetText(v), v});
        return p;
    }();
    return presets;
}

const std::vector<Preset>& resolutionPresets() {
    static const std::vector<Preset> presets{
        {QStringLiteral("Full HD 1920×1080"), 1920, 1080},
        {QStringLiteral("WUXGA 1920×1200"), 1920, 1200},
        {QStringLiteral("4K UHD 3840×2160"), 3840, 2160},
    };
    return presets;
}

// The numbers are lower limit, upper limit and step, in the unit of the field. No range means the
// key is unknown, and the editing functions then return false.
std::optional<FieldRange> stageFieldRange(const QString& key) {
    if (key == QLatin1String("wallWidth")) return FieldRange{0.5, 200, 0.5};
    if (key == QLatin1String("wallBottom")) return FieldRange{0, 50, 0.1};
    if (key == QLatin1String("performerDistance")) return FieldRange{0.2, 50, 0.25};
    if (key == QLatin1String("performerHeight")) return FieldRange{0.5, 3, 0.05};
    if (key == QLatin1String("audienceDistance")) return FieldRange{1, 200, 0.5};
    return std::nullopt;
}

std::optional<FieldRange> cardFieldRange(const QString& key) {
    if (key == QLatin1String("x")) return FieldRange{-200, 200, 0.1};
    if (key == QLatin1String("y")) return FieldRange{0, 60, 0.1};
    if (key == QLatin1String("z")) return FieldRange{0.3, 300, 0.25};
    // Unbounded: a typed or set value is kept as given, and stepCardField() refuses the key
    // because there is no step.
    if (key == QLatin1String("throwRatio") || key == QLatin1String("lumens")) return FieldRange{0, 0, 0, false};
    return std::nullopt;
}

StudyEditor::StudyEditor(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}

// Only remembers the canvas; nothing is written to the study, though wall heights and reports
// follow from it at once.
void StudyEditor::setCanvas(double width, double height) {
    canvasWidth_ = width;
    canvasHeight_ = height;
}

double StudyEditor::windowAspect() const {
    // A height of 1 or less counts as 1. The floor below also catches NaN, so dividing by this
    // aspect is always possible.
    const double a = canvasHeight_ > 1 ? canvasWidth_ / canvasHeight_ : canvasWidth_;
    return a <= 0.01 || std::isnan(a) ? 0.01 : a;
}

// The same quotient without that floor; place() sets one of its own before dividing.
double StudyEditor::cardAspect() const { return canvasWidth_ / std::max(canvasHeight_, 1.0); }

// A selection can outlive its projector, for example when the study is changed elsewhere, so the
// id is looked up each time.
bool StudyEditor::selectionIsProjector() const { return selection_ && projector(*selection_); }

// The pointer leads into the study's own list and must not be kept across a write.
const ProjectorSpec* StudyEditor::projector(const QUuid& id) const {
    for (const auto& p : study().projectors)
        if (p.id == id) return &p;
    return nullptr;
}

void StudyEditor::commit(const ProjectionStudy& next) {
    // Without this test, retyping the same value or stepping against a limit would count as a
    // change.
    if (next == study()) return;
    write_(next);
}

// Without an output the projector is aimed at the middle of the wall; with one it takes that
// output's name, id and region. Either way it becomes the selection.
void StudyEditor::addProjector(const OutputConfig* output) {
    ProjectionStudy next = study();
    const double aspect = windowAspect();
    const double W = next.wallWidth;
    const double H = W / aspect;
    const int before = int(next.projectors.size());
    ProjectorSpec p;
    p.outputID.reset();
    p.throwRatio = 1.5;
    p.lumens = 10000;
    p.pixelWidth = 1920;
    p.pixelHeight = 1080;
    p.shiftH = p.shiftV = 0;
    p.x = 0;
    p.colorIndex = before;
    if (!output) {
        p.name = texts::kNewProjector + QString::number(before + 1);
        p.y = next.wallBottom + 0.5 * H;
        // Distance is image width times throw ratio, so at 1.5 the image is exactly as wide as the
        // wall: 10 m wide, 15 m away.
        p.z = W * 1.5;
    } else {
        const NormRect& r = output->region;
        p.name = output->name;
        p.outputID = output->id;
        // Regions are fractions of the canvas from its left edge, while x = 0 is the middle of the
        // wall. On 10 m, a region with x 0.5 and width 0.5 starts at 0 and is centred on 2.5.
        const double left = (r.x - 0.5) * W;
        // Region y counts down from the top and wall height counts up, hence the flip. With H = 6
        // and the wall at floor level, the upper half starts at 3 m.
        const double bottom = next.wallBottom + (1 - r.y - r.height) * H;
        const double pw = r.width * W;
        const double ph = r.height * H;
        // A 16:9 image must cover the region both ways, so the larger need wins, plus 2 %. For 5 ×
        // 3 m the height asks for 5.33 m of width, giving 5.44 m and a distance of 8.16 m.
        p.z = std::max(pw, 16.0 / 9.0 * ph) * 1.02 * 1.5;
        p.x = left + pw / 2;
        p.y = bottom + ph / 2;
    }
    next.projectors.push_back(p);
    write_(next);
    // Selected after the write, when the study already contains it.
    selection_ = p.id;
}

void StudyEditor::addForOutputs() {
    // The list is a copy taken beforehand, since each addition changes which outputs are still
    // free. Each addition is a write of its own, and the last one ends up selected.
    const auto free = outputsWithoutProjector();
    for (const auto& o : free) addProjector(&o);
}

// An output counts as taken as soon as one projector names its id.
std::vector<OutputConfig> StudyEditor::outputsWithoutProjector() const {
    std::vector<QUuid> bound;
    for (const auto& p : study().projectors)
        if (p.outputID) bound.push_back(*p.outputID);
    std::vector<OutputConfig> free;
    for (const auto& o : outputs_)
        if (!isLEDWall(o) && std::find(bound.begin(), bound.end(), o.id) == bound.end()) free.push_back(o);
    return free;
}

void StudyEditor::deleteProjector(const QUuid& id) {
    ProjectionStudy next = study();
    std::erase_if(next.projectors, [&](const ProjectorSpec& p) { return p.id == id; });
    commit(next);
    // Another projector's selection is left alone.
    if (selection_ == id) selection_.reset();
}

std::vector<GainChoice> StudyEditor::gainChoices() const {
    std::vector<GainChoice> choices{
        {texts::kGainGray, 0.8}, {texts::kGainMatte, 1.0}, {texts::kGainHigh, 1.3}, {texts::kGainWall, 0.7}};
    const double stored = study().screenGain;
    // A stored gain outside the four presets is added as a fifth choice, so the current value is
    // always in the list. NaN equals nothing and therefore lands here too, labelled without a
    // figure.
    if (std::none_of(choices.begin(), choices.end(), [&](const GainChoice& c) { return c.value == stored; })) {
        const QString value = std::isfinite(stored) ? locale_.toString(stored, 'f', 1) : texts::kNoFigure;
        choices.push_back({texts::kGainOther + value, stored});
    }
    return choices;
}

void StudyEditor::setGain(double value) {
    if (!std::isfinite(value)) return;
    ProjectionStudy next = study();
    next.screenGain = value;
    commit(next);
}

QString StudyEditor::heightText() const {
    // The wall height is not stored but follows from the canvas: 8 m wide on 1920 × 1080 gives
    // "4,50 m".
    return metreText(study().wallWidth / windowAspect()) + QStringLiteral("  (tela ") + truncatedText(canvasWidth_) +
           QChar(0x00D7) + truncatedText(canvasHeight_) + QLatin1Char(')');
}

bool StudyEditor::typeStageField(const QString& key, const QString& text) {
    const auto range = stageFieldRange(key);
    const auto v = parseNumber(text, locale_);
    // False means an unknown key or unreadable text, with the study untouched. A number out of
    // range is accepted and clamped: "500" for wallWidth becomes 200.
    if (!range || !v) return false;
    ProjectionStudy next = study();
    *stageField(next, key) = clampTo(*v, *range);
    commit(next);
    return true;
}

bool StudyEditor::stepStageField(const QString& key, int direction) {
    // The step comes from the range, and the result is clamped: wallWidth 199.8 plus 0.5 stops at
    // 200. At the limit the answer is still true, although nothing is written.
    const auto range = stageFieldRange(key);
    if (!range) return false;
    ProjectionStudy next = study();
    double* field = stageField(next, key);
    *field = clampTo(*field + direction * range->step, *range);
    commit(next);
    return true;
}

bool StudyEditor::setStageField(const QString& key, double value) {
    const auto range = stageFieldRange(key);
    // NaN has to be stopped here, because clamping would let it through.
    if (!range || !std::isfinite(value)) return false;
    ProjectionStudy next = study();
    *stageField(next, key) = clampTo(value, *range);
    commit(next);
    return true;
}

double StudyEditor::stageValue(const QString& key) const {
    // A copy, because stageField() hands out a writable pointer. An unknown key reads as 0.
    ProjectionStudy copy = study();
    const double* field = stageField(copy, key);
    return field ? *field : 0;
}

bool StudyEditor::setCardField(const QUuid& id, const QString& key, double value) {
    const auto range = cardFieldRange(key);
    if (!range || !std::isfinite(value)) return false;
    // The range found above guarantees that cardField() knows the key, so the dereference needs no
    // test.
    return editProjector(id, [&](ProjectorSpec& p) { *cardField(p, key) = clampTo(value, *range); });
}

// The shared path for changes to one projector: the edit runs on a copy of the study, which is
// then committed. True means the projector was found, even if the edit changed nothing; false
// means the id is gone and `edit` was never called.
bool StudyEditor::editProjector(const QUuid& id, const std::function<void(ProjectorSpec&)>& edit) {
    ProjectionStudy next = study();
    for (auto& p : next.projectors)
        if (p.id == id) {
            edit(p);
            commit(next);
            return true;
        }
    return false;
}

bool StudyEditor::typeCardField(const QUuid& id, const QString& key, const QString& text) {
    const auto range = cardFieldRange(key);
    const auto v = parseNumber(text, locale_);
    if (!range || !v) return false;
    return editProjector(id, [&](ProjectorSpec& p) { *cardField(p, key) = clampTo(*v, *range); });
}

bool StudyEditor::stepCardField(const QUuid& id, const QString& key, int direction) {
    const auto range = cardFieldRange(key);
    if (!range || !range->bounded) return false;
    return editProjector(id, [&](ProjectorSpec& p) {
        double* field = cardField(p, key);
        *field = clampTo(*field + direction * range->step, *range);
    });
}

void StudyEditor::setName(const QUuid& id, const QString& name) {
    editProjector(id, [&](ProjectorSpec& p) { p.name = name; });
}

void StudyEditor::setOutput(const QUuid& id, const std::optional<QUuid>& outputID) {
    editProjector(id, [&](ProjectorSpec& p) { p.outputID = outputID; });
}

void StudyEditor::setShift(const QUuid& id, bool vertical, double value) {
    // Beyond being finite, the shift has no limits here.
    if (!std::isfinite(value)) return;
    editProjector(id, [&](ProjectorSpec& p) { (vertical ? p.shiftV : p.shiftH) = value; });
}

void StudyEditor::setResolution(const QUuid& id, double width, double height) {
    // Both sides are checked before either is stored, so a bad height cannot leave a new width
    // behind.
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    editProjector(id, [&](ProjectorSpec& p) {
        p.pixelWidth = width;
        p.pixelHeight = height;
    });
}

void StudyEditor::setThrowRatio(const QUuid& id, double value) {
    if (!std::isfinite(value)) return;
    editProjector(id, [&](ProjectorSpec& p) { p.throwRatio = value; });
}

void StudyEditor::setLumens(const QUuid& id, double value) {
    if (!std::isfinite(value)) return;
    editProjector(id, [&](ProjectorSpec& p) { p.lumens = value; });
}

bool StudyEditor::placeFront(const QUuid& id) { return place(id, false); }
bool StudyEditor::placeAtHeight(const QUuid& id) { return place(id, true); }

// Moves the projector so that its image covers the bound output's region; without a known output
// nothing changes and the answer is false. The horizontal shift is cleared in both modes, while
// the vertical aim is met by moving the projector or, with `keepHeight`, by lens shift.
bool StudyEditor::place(const QUuid& id, bool keepHeight) {
    const ProjectorSpec* current = projector(id);
    const OutputConfig* output = current ? boundOutput(*current) : nullptr;
    if (!output) return false;
    const NormRect r = output->region;
    const double W = study().wallWidth;
    const double H = W / std::max(0.01, cardAspect());
    const double bottom = study().wallBottom;
    return editProjector(id, [&](ProjectorSpec& p) {
        // The projector's own picture shape; the minimum of 1 keeps a zero resolution from
        // dividing by zero.
        const double pa = std::max(p.pixelWidth, 1.0) / std::max(p.pixelHeight, 1.0);
        // As in addProjector(), but with the real picture shape. For the whole of a 10 × 5.625 m
        // wall and a 16:9 projector both needs are 10 m, so w is 10.2 and a throw ratio of 1.5
        // puts it 15.3 m away.
        const double w = std::max(r.width * W, pa * r.height * H) * 1.02;
        const double cx = (r.x - 0.5) * W + r.width * W / 2;
        const double cy = bottom + (1 - r.y - r.height) * H + r.height * H / 2;
        p.z = w * p.throwRatio;
        p.x = cx;
        p.shiftH = 0;
        if (keepHeight) {
            // Shift is a fraction of the image height, positive when the region's centre is above
            // the projector. In that example the image is 5.74 m high; from y = 0 to a centre at
            // 2.81 m the shift is 0.49.
            p.shiftV = (cy - p.y) / std::max(0.01, w / pa);
        } else {
            p.y = cy;
            p.shiftV = 0;
        }
    });
}

// Null both for a projector without an output and for one whose output is no longer in the list.
// The pointer leads into outputs_, so it lasts only until that list changes.
const OutputConfig* StudyEditor::boundOutput(const ProjectorSpec& projector) const {
    if (!projector.outputID) return nullptr;
    for (const auto& o : outputs_)
        if (o.id == *projector.outputID) return &o;
    return nullptr;
}

ProjectionStudy::Report StudyEditor::report(const ProjectorSpec& projector) const {
    const OutputConfig* output = boundOutput(projector);
    std::optional<NormRect> target;
    // With no output found the target stays empty, and figureLines() depends on the report's
    // target for its coverage line.
    if (output) target = output->region;
    return study().report(projector, target, cardAspect());
}

std::vector<FigureLine> StudyEditor::lines(const ProjectorSpec& projector) const {
    // Looked up once more just for the name; report() finds the region by itself.
    const OutputConfig* output = boundOutput(projector);
    return figureLines(study(), report(projector), output ? output->name : QString());
}

}  // namespace zevor::study
