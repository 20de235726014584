/*
 * Turns a Photoshop, SVG or image file into a preview of stage screens and then puts the chosen
 * ones into a layout. read() picks the route by file extension and returns either a preview or a
 * failure text, changing no layout. The text and button functions describe that preview, and
 * apply() is the one step that writes to a ScreenLayout. Screen positions are fractions of the
 * canvas, so the file's size matters only when the canvas takes it over.
 */
#include "layout/editor/LayoutImport.h"

#include "model/ReferenceImageCache.h"
#include "layout/readers/PSDDocument.h"
#include "layout/readers/PSDPicture.h"
#include "layout/readers/SVGShapes.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zevor::layoutImport {

namespace {

const QString kPSDTitle = QStringLiteral("Impossibile leggere il file Photoshop");

// Checks the frame and each outline point, since one NaN or infinite coordinate would spoil later
// geometry.
bool finite(const StageScreen& s) {
    const auto& f = s.frame;
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.width) || !std::isfinite(f.height)) return false;
    if (s.shape)
        for (const auto& p : *s.shape)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// Only a regular file is decoded: a FIFO or a device would block the caller.
QImage firstPicture(const QString& path) {
    std::error_code ec;
    // The error code variant does not throw: a missing or inaccessible file simply gives a null
    // image.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), ec)) return {};
    // Comes before decoding, so that the Photoshop format is registered when the decoder needs it.
    registerPSDPictureFormat();
    return ReferenceImageCache::decode(path).value_or(QImage());
}

QString whole(double v) { return QString::number(std::isfinite(v) ? std::llround(v) : 0); }

bool screensName(const QString& group) {
    const QString n = group.toLower();
    return n == u"schermi" || n == u"schermo" || n == u"screens" || n == u"screen";
}

// Per group, whether it or a group around it is a screens group; a group
// comes after the groups around it.
std::vector<char> screensGroups(const PSDDocument& doc) {
    std::vector<char> out(doc.groups.size(), 0);
    for (size_t g = 0; g < doc.groups.size(); ++g) {
        const int parent = doc.groups[g].parent;
        // One forward pass is enough because a parent's result is already known. With group 0
        // "Schermi" and group 1 "Left" inside it, both are marked. A parent index that does not
        // point backwards is ignored.
        out[g] = screensName(doc.groups[g].name) || (parent >= 0 && size_t(parent) < g && out[size_t(parent)]);
    }
    return out;
}

}  // namespace


double canvasSide(double value) {
    // std::clamp cannot order a NaN, so values that are not finite are settled first: plus
    // infinity gives the maximum, NaN and minus infinity the minimum.
    if (!std::isfinite(value)) return std::isinf(value) && value > 0 ? kMaxCanvas : kMinCanvas;
    return std::clamp(value, kMinCanvas, kMaxCanvas);
}

std::pair<double, double> canvasFor(double width, double height) {
    double w = std::isfinite(width) ? width : kMinCanvas;
    double h = std::isfinite(height) ? height : kMinCanvas;
    const double longer = std::max(w, h);
    if (longer > kMaxCanvas) {
        // One factor for both sides keeps the proportions: twice the maximum by the maximum
        // becomes the maximum by half of it. A very thin canvas can still be raised to the minimum
        // afterwards.
        const double k = kMaxCanvas / longer;
        w = std::round(w * k);
        h = std::round(h * k);
    }
    return {canvasSide(w), canvasSide(h)};
}

bool canvasReduced(double width, double height) { return std::max(width, height) > kMaxCanvas; }

// Layers in a screens group win, hidden ones included. Only if there are none does the choice fall
// on visible layers that do not look like a background. The count of layers dropped for lying off
// the canvas goes to outside, which may be null.
std::vector<StageScreen> screensFrom(const PSDDocument& doc, int* outside) {
    if (outside) *outside = 0;
    const double W = doc.width;
    const double H = doc.height;
    if (W < 1 || H < 1) return {};
    auto boxed = [](const PSDLayer& l) { return l.left < l.right && l.top < l.bottom; };
    auto outlined = [](const PSDLayer& l) { return l.outline && l.outline->size() > 2; };
    auto covers = [&](const PSDLayer& l) { return l.left <= 0 && l.top <= 0 && l.right >= W && l.bottom >= H; };

    std::vector<const PSDLayer*> candidates;
    // A layer needs a box with an area or an outline of at least three points; others, such as
    // empty layers, can never be a screen.
    for (const auto& l : doc.layers)
        if (boxed(l) || outlined(l)) candidates.push_back(&l);

    const std::vector<char> screensGroup = screensGroups(doc);
    auto inScreensGroup = [&](const PSDLayer& l) {
        return l.group >= 0 && size_t(l.group) < screensGroup.size() && screensGroup[size_t(l.group)];
    };
    std::vector<const PSDLayer*> chosen;
    for (const auto* l : candidates)
        if (inScreensGroup(*l)) chosen.push_back(l);
    if (chosen.empty()) {
        for (const auto* l : candidates) {
            if (!l->visible) continue;
            const QString n = l->name.toLower();
            if ((n == u"sfondo" || n == u"background") && covers(*l)) continue;
            // With two or more candidates, one that fills the canvas is taken for a backdrop. A
            // lone full-size layer is kept, unless its name says background.
            if (candidates.size() >= 2 && covers(*l)) continue;
            chosen.push_back(l);
        }
    }

    std::vector<StageScreen> out;
    // Goes from the last chosen layer to the first. The number k counts accepted screens, so a
    // dropped layer leaves no gap in colours or in the "Schermo" names.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        const PSDLayer& l = **it;
        const int k = int(out.size());
        const QString name = l.name.isEmpty() ? QStringLiteral("Schermo ") + QString::number(k + 1) : l.name;
        StageScreen s;
        if (outlined(l)) {
            std::vector<NormPoint> pts;
            pts.reserve(l.outline->size());
            for (const QPointF& p : *l.outline)
                pts.push_back({std::clamp(p.x() / W, 0.0, 1.0), std::clamp(p.y() / H, 0.0, 1.0)});
            s = StageScreen(name, pts, k);
        } else {
            // On a canvas of 1000 × 500, a box from -100 to 400 across and 100 to 300 down becomes
            // x 0, y 0.2, width 0.4, height 0.4. A box wholly beyond the right edge gets a
            // negative width and is dropped below.
            const double left = std::max(0.0, double(l.left));
            const double top = std::max(0.0, double(l.top));
            const double right = std::min(W, double(l.right));
            const double bottom = std::min(H, double(l.bottom));
            s.name = name;
            s.colorIndex = k;
            s.frame = {left / W, top / H, (right - left) / W, (bottom - top) / H};
        }
        // Nothing of the layer on the canvas: a screen of no size.
        if (!finite(s) || !(s.frame.width * W >= 1) || !(s.frame.height * H >= 1)) {
            if (outside) ++*outside;
            continue;
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Reading errors become a Failure with a title and a description. layoutHasScreens matters only
// for plain images, which resize the canvas only when no screens would be affected.
Result read(const QString& path, bool layoutHasScreens) {
    const QString ext = QFileInfo(path).suffix().toLower();
    ImportPreview p;
    p.path = path;
    if (ext == u"psd" || ext == u"psb") {
        PSDDocument doc;
        try {
            doc = PSDDocument::read(path);
        } catch (const PSDReadError& e) {
            return {std::nullopt, Failure{kPSDTitle, e.description}};
        }
        if (doc.width < 1 || doc.height < 1)
            return {std::nullopt, Failure{kPSDTitle, QStringLiteral("Il file Photoshop non ha una tela valida.")}};
        p.width = doc.width;
        p.height = doc.height;
        p.screens = screensFrom(doc, &p.outsideLayers);
        // Counted after the filtering, so a file with many layers passes if few of them become
        // screens. No screens at all is accepted here, and the file then serves as a reference
        // image.
        if (p.screens.size() > kMaxScreens) return {std::nullopt, Failure{kPSDTitle, tooManyLayersText()}};
        p.resizeCanvas = true;
    } else if (ext == u"svg") {
        SVGShapes shapes;
        try {
            shapes = SVGShapes::read(path);
        } catch (const SVGReadError& e) {
            return {std::nullopt, Failure{QStringLiteral("Impossibile leggere il file SVG"), e.description}};
        }
        for (auto& s : shapes.screens())
            if (finite(s)) p.screens.push_back(std::move(s));
        if (p.screens.empty())
            return {std::nullopt, Failure{QStringLiteral("Nessuna forma nel file SVG"),
                                          QStringLiteral("Servono rettangoli, cerchi, poligoni o tracciati chiusi.")}};
        p.width = shapes.width;
        p.height = shapes.height;
        p.resizeCanvas = true;
    } else {
        p.picture = firstPicture(path);
        if (p.picture.isNull())
            return {std::nullopt, Failure{QStringLiteral("Immagine non leggibile"), QFileInfo(path).fileName()}};
        // The reading may have made the picture smaller; the size is the file's.
        QImageReader reader(path);
        const QSize size = reader.size().isValid() ? reader.size() : p.picture.size();
        p.width = size.width();
        p.height = size.height();
        p.resizeCanvas = !layoutHasScreens;
        // Images leave here with no screens and nothing chosen; the steps below are for files that
        // can hold screens.
        return {std::move(p), std::nullopt};
    }
    // An unusable size does not stop the import: the screens are fractions, so they fit the canvas
    // the layout already has.
    if (!std::isfinite(p.width) || !std::isfinite(p.height)) {
        p.width = 0;
        p.height = 0;
        p.resizeCanvas = false;
    }
    // A null picture is no failure on this route; apply() then leaves the layout's reference path
    // alone.
    p.picture = firstPicture(path);
    // Every screen starts out chosen.
    for (const auto& s : p.screens) p.chosen.insert(s.id);
    return {std::move(p), std::nullopt};
}

// read() checks the count only for Photoshop files; this ties the limit for SVG drawings to the
// same number at compile time.
static_assert(kMaxScreens == SVGShapes::kMaxShapes, "the same limit as an SVG drawing's");

QString tooManyLayersText() { return QStringLiteral("Il file Photoshop ha troppi livelli per diventare schermi."); }

// Gives the file's own size in whole pixels, even where the canvas will be reduced.
QString sizeText(const ImportPreview& p) { return whole(p.width) + QStringLiteral(" × ") + whole(p.height) + QStringLiteral(" px"); }

QString resizeLabel(const ImportPreview& p) {
    QString t = QStringLiteral("La tela prende la dimensione del file (") + sizeText(p) + QStringLiteral(")");
    if (canvasReduced(p.width, p.height)) t += QStringLiteral(" (ridotta a 16384 px per lato)");
    return t;
}

QStringList notes(const ImportPreview& p) {
    QStringList out;
    if (p.screens.empty())
        out << QStringLiteral(
            "Nessun livello da importare: il file diventa l'immagine di riferimento su cui disegnare gli schermi.");
    if (p.outsideLayers == 1)
        out << QStringLiteral("1 livello fuori dalla tela non importato");
    else if (p.outsideLayers > 1)
        out << QString::number(p.outsideLayers) + QStringLiteral(" livelli fuori dalla tela non importati");
    out << QStringLiteral("Il file resta sotto gli schermi come immagine di riferimento.");
    return out;
}

std::vector<ImportButton> buttons(const ImportPreview& p, bool layoutHasScreens) {
    using Role = ImportButton::Role;
    std::vector<ImportButton> out{{Role::cancel, QStringLiteral("Annulla"), true, false}};
    const QString n = QString::number(p.chosenScreens().size());
    // With nothing chosen, adding and replacing are both passed false here, while cancelling stays
    // true.
    const bool some = !p.chosenScreens().empty();
    if (p.screens.empty()) {
        out.push_back({Role::reference, QStringLiteral("Usa come riferimento"), true, true});
    } else if (layoutHasScreens) {
        out.push_back({Role::add, QStringLiteral("Aggiungi agli schermi"), some, false});
        out.push_back({Role::replace, QStringLiteral("Sostituisci con ") + n + QStringLiteral(" schermi"), some, true});
    } else {
        out.push_back({Role::replace, QStringLiteral("Importa ") + n + QStringLiteral(" schermi"), some, true});
    }
    return out;
}

QStringList nameFilters() {
    QStringList patterns{QStringLiteral("*.psd"), QStringLiteral("*.psb"), QStringLiteral("*.svg"),
                         QStringLiteral("*.pdf")};
    for (const QByteArray& f : QImageReader::supportedImageFormats()) {
        const QString p = QStringLiteral("*.") + QString::fromLatin1(f).toLower();
        // The formats the image library reports can repeat the fixed ones, so each pattern is
        // added once.
        if (!patterns.contains(p)) patterns << p;
    }
    return {QStringLiteral("Photoshop, SVG o immagine (") + patterns.join(u' ') + QStringLiteral(")")};
}

// Replacing with nothing chosen empties the layout's screens; adding with nothing chosen leaves
// them as they are.
void apply(const ImportPreview& p, bool replace, ScreenLayout& l) {
    if (p.resizeCanvas && p.width > 0 && p.height > 0) {
        // Existing screens keep their fractions, so when screens are added a new canvas size also
        // changes their size in pixels.
        const auto [w, h] = canvasFor(p.width, p.height);
        l.canvasWidth = w;
        l.canvasHeight = h;
    }
    if (!p.picture.isNull()) l.referencePath = p.path;
    std::vector<StageScreen> chosen = p.chosenScreens();
    if (replace) {
        l.screens = std::move(chosen);
    } else {
        for (auto& s : chosen) l.screens.push_back(std::move(s));
    }
}

}  // namespace zevor::layoutImport

namespace zevor {

QString ImportPreview::fileName() const { return QFileInfo(path).fileName(); }

std::vector<StageScreen> ImportPreview::chosenScreens() const {
    std::vector<StageScreen> out;
    // Follows the order of screens, not that of the chosen ids, so the file's order reaches the
    // layout.
    for (const auto& s : screens)
        if (chosen.count(s.id)) out.push_back(s);
    return out;
}

}  // namespace zevor
