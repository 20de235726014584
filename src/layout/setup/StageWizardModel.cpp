/*
 * Holds the guided stage setup as plain data: a plan, the page on show and the rules for moving
 * between pages. The page setters edit plan_ in place, and problem() judges the current page, so
 * advance() and create() do nothing while it reports something. steps() derives the page list from
 * the plan on every call, which is why navigation looks step_ up again instead of keeping an
 * index. Displays are assigned by default on leaving the screens or resolution page, so the
 * displays page finds one entry per projector. create() builds the plan on the summary page and
 * works once.
 */
#include "layout/setup/StageWizardModel.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

using Combine = StageSetupPlan::Combine;

// Drops the fraction instead of rounding, so 12.9 reads "12"; NaN and infinity read "0".
QString whole(double v) { return QString::number(std::isfinite(v) ? std::trunc(v) : 0, 'f', 0); }

// White space other than line breaks, removed at both ends.
bool blankName(const QString& name) {
    // An empty name counts as blank, and so does one of spaces or tabs. A line break makes the
    // name count as filled, unlike with QString::trimmed().
    for (QChar c : name)
        if (!c.isSpace() || c == u'\n' || c == u'\r') return false;
    return true;
}

// Leaves out the thousands separator because readSide() rejects it: 1920 must come out as "1920",
// not "1.920", or the prefilled custom fields would be reported as invalid.
QString localeNumber(double v) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(qlonglong(std::llround(v)));
}

}  // namespace

QString StageWizardModel::stepName(Step step) {
    switch (step) {
    case Step::screens: return QStringLiteral("screens");
    case Step::combine: return QStringLiteral("combine");
    case Step::resolution: return QStringLiteral("resolution");
    case Step::displays: return QStringLiteral("displays");
    case Step::summary: return QStringLiteral("summary");
    }
    return {};
}

// The order matters: selectedPreset() returns a position in this list and choosePreset() takes
// one. The list is built on the first call and lives on, so the returned reference stays valid.
const std::vector<StageWizardModel::Resolution>& StageWizardModel::resolutions() {
    static const std::vector<Resolution> list = {
        {QStringLiteral("Full HD 1920 × 1080"), 1920, 1080}, {QStringLiteral("WUXGA 1920 × 1200"), 1920, 1200},
        {QStringLiteral("4K UHD 3840 × 2160"), 3840, 2160},  {QStringLiteral("WXGA 1280 × 800"), 1280, 800},
        {QStringLiteral("HD 1280 × 720"), 1280, 720},        {QStringLiteral("XGA 1024 × 768 (4:3)"), 1024, 768},
    };
    return list;
}

const std::vector<StageWizardModel::CombineCard>& StageWizardModel::combineCards() {
    static const std::vector<CombineCard> list = {
        {Combine::horizontal, QStringLiteral("rectangle.split.3x1"), QStringLiteral("Affiancati"),
         QStringLiteral("Insieme formano un'immagine più larga (es. un fondale molto lungo).")},
        {Combine::vertical, QStringLiteral("rectangle.split.1x2"), QStringLiteral("Uno sopra l'altro"),
         QStringLiteral("Insieme formano un'immagine più alta.")},
        {Combine::stacked, QStringLiteral("square.stack"), QStringLiteral("Sovrapposti"),
         QStringLiteral("Proiettano la stessa immagine sulla stessa superficie, per avere più luce.")},
    };
    return list;
}

StageWizardModel::StageWizardModel() {
    // The plan starts usable: one named canvas with one projector, and a size equal to the first
    // preset, so selectedPreset() gives 0 at once.
    plan_.canvases = {StageSetupPlan::Canvas(QStringLiteral("Fondale"), 1, Combine::horizontal, 15)};
    plan_.projectorWidth = 1920;
    plan_.projectorHeight = 1080;
    // An empty list differs in size from the one projector, which makes the first
    // prepareDisplays() fill in the defaults.
    plan_.displays.clear();
}

// ---- flow -------------------------------------------------------------------------------------------

std::vector<StageWizardModel::Step> StageWizardModel::steps() const {
    // The combine page is listed only when some canvas has two or more projectors. Canvases with 1
    // and 1 projectors give four pages; 1 and 2 give five.
    std::vector<Step> list = {Step::screens};
    if (std::any_of(plan_.canvases.begin(), plan_.canvases.end(), [](const auto& c) { return c.projectors > 1; }))
        list.push_back(Step::combine);
    list.insert(list.end(), {Step::resolution, Step::displays, Step::summary});
    return list;
}

int StageWizardModel::index() const {
    const auto list = steps();
    const auto at = std::find(list.begin(), list.end(), step_);
    // A page that steps() does not list counts as position 0, so progressText() still shows a
    // valid number.
    return at == list.end() ? 0 : int(at - list.begin());
}

QString StageWizardModel::progressText() const {
    return QStringLiteral("Passo ") + QString::number(index() + 1) + QStringLiteral(" di ") +
           QString::number(steps().size());
}

// The text returned is shown to the operator, and no value means the page may be left. The combine
// and displays pages never block.
std::optional<QString> StageWizardModel::problem() const {
    switch (step_) {
    case Step::screens:
        // Only blank names are refused on this page; two equal names pass here.
        for (const auto& c : plan_.canvases)
            if (blankName(c.name)) return QStringLiteral("Dai un nome a ogni schermo");
        return std::nullopt;
    case Step::resolution:
        // Zero or negative sides would build regions of NaN into the show.
        if (customResolution_ && (!readSide(widthText_) || !readSide(heightText_)))
            return QStringLiteral("Larghezza e altezza: numeri interi da 16 a 16384");
        return std::nullopt;
    // The last page asks the plan for its own check, so create() depends on that as well.
    case Step::summary: return plan_.problem();
    default: return std::nullopt;
    }
}

QString StageWizardModel::backLabel() const { return index() == 0 ? QStringLiteral("Annulla") : QStringLiteral("Indietro"); }

void StageWizardModel::advance(const std::vector<ScreenInfo>& screens) {
    if (problem()) return;
    // This runs before the step changes, so the displays page already has its defaults. Coming
    // through the resolution page normally changes nothing, as the count still matches.
    if (step_ == Step::screens || step_ == Step::resolution) prepareDisplays(screens);
    // The list is read after the check on the current plan, so raising a canvas to two projectors
    // makes combine the page after screens. On the last page step_ stays as it is.
    const auto list = steps();
    const auto at = std::find(list.begin(), list.end(), step_);
    if (at != list.end() && at + 1 != list.end()) step_ = *(at + 1);
}

// Only the page changes; what was entered in the plan stays.
bool StageWizardModel::back() {
    const auto list = steps();
    const auto at = std::find(list.begin(), list.end(), step_);
    if (at == list.end() || at == list.begin()) return false;
    step_ = *(at - 1);
    return true;
}

void StageWizardModel::prepareDisplays(const std::vector<ScreenInfo>& screens) {
    const size_t total = size_t(projectorTotal());
    // The same number of projectors keeps the operator's choices. Any other number discards them
    // all and assigns afresh, since positions may now belong to other projectors.
    if (plan_.displays.size() == total) return;
    std::vector<uint32_t> pool;
    // The main display is left out, so a projector never covers the computer's own screen by
    // default.
    for (const auto& s : screens)
        if (!s.isMain) pool.push_back(s.id);
    std::vector<std::optional<uint32_t>> list(total);
    // Projectors beyond the available displays stay without one. Three projectors with displays 5
    // and 7 in the pool give 5, 7, none.
    for (size_t g = 0; g < total && g < pool.size(); ++g) list[g] = pool[g];
    plan_.displays = std::move(list);
}

std::optional<uint32_t> StageWizardModel::display(int position) const {
    if (position < 0 || size_t(position) >= plan_.displays.size()) return std::nullopt;
    return plan_.displays[size_t(position)];
}

void StageWizardModel::setDisplay(int position, std::optional<uint32_t> id) {
    if (position < 0) return;
    // Setting a position past the end grows the list, and the positions in between hold no
    // display. A size that then differs from projectorTotal() makes the next prepareDisplays()
    // rebuild the list.
    if (plan_.displays.size() <= size_t(position)) plan_.displays.resize(size_t(position) + 1);
    plan_.displays[size_t(position)] = id;
}

std::optional<StageSetupPlan::Built> StageWizardModel::create() {
    if (created_ || step_ != Step::summary || problem()) return std::nullopt;
    // Set before building, so any later call gets nothing and the stage cannot be applied twice
    // from one wizard.
    created_ = true;
    return plan_.build();
}

// ---- screens page -----------------------------------------------------------------------------------

StageSetupPlan::Canvas* StageWizardModel::canvasAt(int canvas) {
    if (canvas < 0 || size_t(canvas) >= plan_.canvases.size()) return nullptr;
    return &plan_.canvases[size_t(canvas)];
}

int StageWizardModel::projectorTotal() const {
    int total = 0;
    // A negative count adds nothing, so it cannot make room for projectors beyond the limit.
    for (const auto& c : plan_.canvases) total += std::max(0, c.projectors);
    return total;
}

void StageWizardModel::setName(int canvas, const QString& name) {
    if (auto* c = canvasAt(canvas)) c->name = name;
}

// Only the sign of delta counts: +5 still adds one projector. The upper limit of 16 is for all
// canvases together, the lower limit of 1 is for each canvas.
void StageWizardModel::changeProjectors(int canvas, int delta) {
    auto* c = canvasAt(canvas);
    if (!c) return;
    if (delta > 0 && plusEnabled()) c->projectors += 1;
    if (delta < 0 && c->projectors >= 2) c->projectors -= 1;
}

void StageWizardModel::addCanvas() {
    // A new canvas brings one projector, so it is held to the same total as the plus button.
    if (!plusEnabled()) return;
    plan_.canvases.push_back(StageSetupPlan::Canvas(plan_.nextName(), 1, Combine::horizontal, 15));
}

void StageWizardModel::removeCanvas(int canvas) {
    const auto* c = canvasAt(canvas);
    if (!c || !removeEnabled()) return;
    // The id is copied because c points into the vector, and erasing moves the elements under it
    // while the comparison still runs.
    const QUuid id = c->id;
    std::erase_if(plan_.canvases, [&](const auto& e) { return e.id == id; });
}

// Must agree with the lower limit in changeProjectors(), or the button would be enabled without
// effect.
bool StageWizardModel::minusEnabled(int canvas) const {
    return canvas >= 0 && size_t(canvas) < plan_.canvases.size() && plan_.canvases[size_t(canvas)].projectors >= 2;
}

// Singular and plural are chosen separately for the two counts, as in "1 schermo · 2 proiettori in
// tutto".
QString StageWizardModel::countText() const {
    const size_t n = plan_.canvases.size();
    const int p = projectorTotal();
    return (n == 1 ? QStringLiteral("1 schermo") : QString::number(n) + QStringLiteral(" schermi")) +
           QStringLiteral(" · ") +
           (p == 1 ? QStringLiteral("1 proiettore") : QString::number(p) + QStringLiteral(" proiettori")) +
           QStringLiteral(" in tutto");
}

int StageWizardModel::paletteIndex(const QUuid& canvas) const {
    for (size_t k = 0; k < plan_.canvases.size(); ++k)
        if (plan_.canvases[k].id == canvas) return int(k % StageScreen::palette().size());
    return 0;
}

// ---- combine page -----------------------------------------------------------------------------------

void StageWizardModel::setCombine(int canvas, Combine combine) {
    if (auto* c = canvasAt(canvas)) c->combine = combine;
}

void StageWizardModel::setOverlap(int canvas, double percent) {
    // Rounds first, then limits: 12.6 becomes 13, 55 becomes 40 and -3 becomes 0. NaN and infinity
    // become 0, because clamping would let NaN through.
    if (auto* c = canvasAt(canvas)) c->overlap = std::isfinite(percent) ? std::clamp(std::round(percent), 0.0, 40.0) : 0;
}

QString StageWizardModel::overlapText(const StageSetupPlan::Canvas& canvas) {
    return whole(canvas.overlap) + QStringLiteral(" %");
}

QString StageWizardModel::overlapNote(const StageSetupPlan::Canvas& canvas) {
    if (canvas.overlap > 0)
        return QStringLiteral("La zona sovrapposta viene sfumata in automatico (edge blending), così la giunzione non si "
                              "vede. Il 10–20 % è tipico.");
    return QStringLiteral("Senza sovrapposizione le immagini si toccano bordo a bordo (va bene per ledwall o monitor).");
}

// ---- resolution page --------------------------------------------------------------------------------

std::optional<int> StageWizardModel::selectedPreset() const {
    // The custom card stays selected even when the typed size equals a preset, so the fields do
    // not vanish while the operator types 1920 and 1080.
    if (customResolution_) return std::nullopt;
    const auto& list = resolutions();
    for (size_t k = 0; k < list.size(); ++k)
        if (plan_.projectorWidth == list[k].width && plan_.projectorHeight == list[k].height) return int(k);
    return std::nullopt;
}

void StageWizardModel::choosePreset(int index) {
    const auto& list = resolutions();
    if (index < 0 || size_t(index) >= list.size()) return;
    // Leaving custom mode also makes the next chooseCustom() fill the fields again from this
    // preset.
    customResolution_ = false;
    plan_.projectorWidth = list[size_t(index)].width;
    plan_.projectorHeight = list[size_t(index)].height;
}

void StageWizardModel::chooseCustom() {
    // The fields are filled only on entering custom mode; choosing the card again keeps what was
    // typed, even if it is not valid yet.
    if (!customResolution_) {
        widthText_ = localeNumber(plan_.projectorWidth);
        heightText_ = localeNumber(plan_.projectorHeight);
    }
    customResolution_ = true;
}

void StageWizardModel::setSizeText(const QString& width, const QString& height) {
    widthText_ = width;
    heightText_ = height;
    const auto w = readSide(width), h = readSide(height);
    // The plan changes only when both sides are valid. With "800" and "abc" it keeps its former
    // size, while in custom mode problem() holds the operator on the page.
    if (w && h) {
        plan_.projectorWidth = *w;
        plan_.projectorHeight = *h;
    }
}

std::optional<int> StageWizardModel::readSide(const QString& text) {
    QLocale locale;
    // Without this, grouped digits would be accepted in a form the fields themselves never show.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const int v = locale.toInt(text.trimmed(), &ok);
    // Both limits are allowed: 16 and 16384 pass, 15 and 16385 do not. Empty text and decimals
    // already fail the conversion.
    if (!ok || v < kMinSide || v > kMaxSide) return std::nullopt;
    return v;
}

// ---- displays page ----------------------------------------------------------------------------------

QString StageWizardModel::windowedLabel() { return QStringLiteral("In finestra (prove)"); }

std::vector<QString> StageWizardModel::displayChoices(const std::vector<ScreenInfo>& screens) {
    // The windowed entry comes first, so the display at position k in `screens` is choice k + 1.
    std::vector<QString> list = {windowedLabel()};
    for (const auto& s : screens) list.push_back(s.label());
    return list;
}

std::optional<QString> StageWizardModel::displaysNote(const std::vector<ScreenInfo>& screens) {
    // An empty display list also gives the note, as no display other than the main one is found.
    if (std::any_of(screens.begin(), screens.end(), [](const ScreenInfo& s) { return !s.isMain; })) return std::nullopt;
    return QStringLiteral("Ora c'è collegato solo lo schermo del computer: i proiettori si apriranno in finestra.");
}

// ---- summary page -----------------------------------------------------------------------------------

QString StageWizardModel::describe(const StageSetupPlan::Canvas& canvas) {
    const int n = canvas.projectors;
    // A single projector has nothing to combine, so its arrangement and overlap are not mentioned
    // whatever the canvas holds.
    if (n < 2) return QStringLiteral("1 proiettore");
    const QString count = QString::number(n);
    switch (canvas.combine) {
    case Combine::horizontal:
        return count + QStringLiteral(" proiettori affiancati, sovrapposizione ") + overlapText(canvas);
    case Combine::vertical:
        return count + QStringLiteral(" proiettori uno sopra l'altro, sovrapposizione ") + overlapText(canvas);
    case Combine::stacked: return count + QStringLiteral(" proiettori sovrapposti (più luce)");
    }
    return {};
}

std::vector<QString> StageWizardModel::summaryLines() const {
    std::vector<QString> lines;
    for (const auto& c : plan_.canvases) {
        // This is the size of the whole canvas as the plan works it out, not that of one
        // projector; fractions of a pixel are dropped in the text.
        const QSizeF s = plan_.size(c);
        lines.push_back(c.name + QStringLiteral(" — ") + describe(c) + QStringLiteral(" · ") + whole(s.width()) +
                        QStringLiteral(" × ") + whole(s.height()) + QStringLiteral(" px"));
    }
    return lines;
}

std::optional<QString> StageWizardModel::warning(const ScreenLayout& layout, size_t outputs) {
    // Silent only when there are no screens and at most one output; a single screen, or two
    // outputs without screens, is enough to warn.
    if (layout.screens.empty() && outputs < 2) return std::nullopt;
    return warningText();
}

QString StageWizardModel::warningText() {
    return QStringLiteral("Sostituisce gli schermi e le uscite di adesso (anche il loro mapping). I cue restano, ma "
                          "tornano su tutti gli schermi.");
}

}  // namespace zevor
