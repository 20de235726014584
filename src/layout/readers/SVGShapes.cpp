/*
 * Turns the figures of an SVG drawing into polygons and then into stage screens with coordinates
 * from 0 to 1. fromBytes() feeds XML events to a Collector, which converts each basic figure to
 * points and hands path data to PathReader::subpaths() for flattening. It then moves the points to
 * the drawing's origin and settles a positive width and height, by which screens() divides. Limits
 * on file size, attribute length, shapes and points are enforced along the way; TooMany and
 * Invalid carry a breach up to fromBytes(), which rethrows it as SVGReadError.
 */
#include "layout/readers/SVGShapes.h"

#include "layout/readers/ByteSource.h"

#include <QRectF>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cstdint>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace zevor {

namespace {

// Numbers are read in the C locale whatever the user's locale says.
locale_t cLocale() {
    // Created on the first call and kept for the life of the process, so conversions share one
    // object.
    static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return loc;
}

// Only finite values: an overflow to infinity is dropped like text that does
// not convert, so no infinite point reaches the screens. The whole text must
// be the number ("2e" from "2em" is not one).
std::optional<double> convert(const char* first, const char* last) {
    if (first == last) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (end != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small is 0 (or a denormal), too large is dropped.
        const std::string text(first, last);
        // from_chars leaves v unchanged on a range error, so strtod_l has to tell the two cases
        // apart: 1e-400 gives 0, while 1e400 gives infinity and is dropped. The copy supplies the
        // terminating null it needs.
        v = strtod_l(text.c_str(), nullptr, cLocale());
        if (!std::isfinite(v)) return std::nullopt;
        return v;
    }
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// e and E are left out because they belong to exponents: in "L1e2 3" the scan must not stop at the
// e. A letter outside ASCII counts as a command, so subpaths() skips it together with its numbers.
bool isPathCommand(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') && u != 'e' && u != 'E';
    return c.isLetter();
}

// The numbers of text[from…], up to the end or, with `stopAtCommand`, up to
// the next path command letter, whose position is returned. Past `limit`
// numbers it stops and returns -1: a hostile text cannot fill the memory.
qsizetype scanNumbers(QStringView text, qsizetype from, std::vector<double>& out, bool stopAtCommand,
                      size_t limit = SIZE_MAX) {
    // Numbers are short; a longer text (a run of digits) goes to `longer`.
    char buf[64];
    // Counts the characters of the current number even past the buffer, so comparing it with
    // sizeof buf tells whether `buf` or `longer` holds the text.
    size_t len = 0;
    std::string longer;
    bool point = false;
    auto push = [&](char c) {
        if (len < sizeof buf) {
            buf[len++] = c;
            return;
        }
        // The 65th character moves the first 64 over; from then on `longer` has the whole number.
        if (longer.empty()) longer.assign(buf, len);
        longer.push_back(c);
        ++len;
    };
    auto last = [&] { return len == 0 ? '\0' : len <= sizeof buf ? buf[len - 1] : longer.back(); };
    auto finish = [&] {
        if (len) {
            const char* b = len <= sizeof buf ? buf : longer.data();
            if (auto v = convert(b, b + len)) out.push_back(*v);
        }
        len = 0;
        longer.clear();
        point = false;
    };
    const qsizetype size = text.size();
    qsizetype i = from;
    for (; i < size; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            push(char(u));
        } else if (u == '.') {
            // A second point starts a new number, as compact path data expects: "10-5.5.5" gives
            // 10, -5.5 and .5.
            if (point) finish();
            push('.');
            point = true;
        } else if (u == 'e' || u == 'E') {
            push(char(u));
        } else if (u == '-') {
            // A minus also separates numbers, except right after an exponent letter: "1e-5" stays
            // one number, "1-5" is two.
            if (len && last() != 'e' && last() != 'E') finish();
            push('-');
        } else if (u == '+' && (last() == 'e' || last() == 'E')) {
            push('+');
        } else if (stopAtCommand && isPathCommand(c)) {
            break;
        } else if (u > 0x7f && c.isNumber()) {
            // Other scripts' digits belong to the number but never convert.
            push('\x80');
        } else {
            finish();
            if (out.size() > limit) return -1;
        }
    }
    // The last number has no separator after it, whether the scan met a command letter or the end
    // of the text.
    finish();
    return out.size() > limit ? -1 : i;
}

// Letters act as separators here, so a unit falls away: "10px" gives 10.
void appendNumbers(QStringView text, std::vector<double>& out) { scanNumbers(text, 0, out, false); }

// Gives 0 when the attribute is missing or holds no number, which the callers use as the default
// position and as a size that draws nothing.
double firstNumber(const QXmlStreamAttributes& a, QLatin1StringView name) {
    if (!a.hasAttribute(name)) return 0;
    std::vector<double> v;
    appendNumbers(a.value(name), v);
    return v.empty() ? 0 : v.front();
}

// Unlike firstNumber(), keeps a missing or unreadable value apart from a written 0.
std::optional<double> optionalNumber(const QXmlStreamAttributes& a, QLatin1StringView name) {
    if (!a.hasAttribute(name)) return std::nullopt;
    std::vector<double> v;
    appendNumbers(a.value(name), v);
    if (v.empty()) return std::nullopt;
    return v.front();
}

// The first attribute present wins, even when it is empty; screens() then supplies a numbered
// name.
QString label(const QXmlStreamAttributes& a) {
    for (const auto name : {QLatin1StringView("inkscape:label"), QLatin1StringView("data-name"), QLatin1StringView("id")})
        if (a.hasAttribute(name)) return a.value(name).toString();
    return {};
}

// Point of a cubic Bézier curve at t from 0 to 1. At t = 0.5 the weights are 1/8, 3/8, 3/8 and
// 1/8: (0,0), (0,8), (8,8), (8,0) gives (4,6).
QPointF cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

struct TooMany {};
struct Invalid {};

// An attribute no drawing needs so long (a 50 MB viewBox) is refused as it
// is, before anything is read from it.
void checkLengths(const QXmlStreamAttributes& attributes) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.value().size() <= SVGShapes::kMaxAttributeChars) continue;
        const QStringView name = a.qualifiedName();
        // These two may be long because their content is bounded by the number of points instead.
        if (name == u"d" || name == u"points") continue;
        throw Invalid{};
    }
}

// Gathers the drawing's size and figures while the XML is read. `points` is the total over the
// stored shapes and does not exceed kMaxPoints, so the remainder passed on as a budget cannot go
// below zero.
class Collector {
public:
    std::optional<double> width, height;
    std::optional<QRectF> viewBox;
    std::vector<SVGShape> shapes;
    size_t points = 0;
    // How many definition elements are open at present. Figures inside them are not drawn where
    // they stand, so start() ignores everything until the count is back to 0; a clipPath within
    // defs makes it 2.
    int defs = 0;

    void start(const QXmlStreamReader& xml) {
        const QString name = xml.qualifiedName().toString().toLower();
        if (isDefinition(name)) {
            ++defs;
            return;
        }
        if (defs > 0) return;
        const QXmlStreamAttributes a = xml.attributes();
        checkLengths(a);
        if (name == u"svg") {
            width = optionalNumber(a, QLatin1StringView("width"));
            height = optionalNumber(a, QLatin1StringView("height"));
            if (a.hasAttribute(QLatin1StringView("viewBox"))) {
                std::vector<double> v;
                appendNumbers(a.value(QLatin1StringView("viewBox")), v);
                // A viewBox without exactly four numbers is ignored, leaving width and height to
                // decide the size.
                if (v.size() == 4) viewBox = QRectF(v[0], v[1], v[2], v[3]);
            }
        } else if (name == u"rect") {
            const double x = firstNumber(a, QLatin1StringView("x")), y = firstNumber(a, QLatin1StringView("y"));
            const double w = firstNumber(a, QLatin1StringView("width")), h = firstNumber(a, QLatin1StringView("height"));
            if (w > 0 && h > 0) add(label(a), {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
        } else if (name == u"circle") {
            const double r = firstNumber(a, QLatin1StringView("r"));
            if (r > 0) add(label(a), ring(firstNumber(a, QLatin1StringView("cx")), firstNumber(a, QLatin1StringView("cy")), r, r));
        } else if (name == u"ellipse") {
            const double rx = firstNumber(a, QLatin1StringView("rx")), ry = firstNumber(a, QLatin1StringView("ry"));
            if (rx > 0 && ry > 0)
                add(label(a), ring(firstNumber(a, QLatin1StringView("cx")), firstNumber(a, QLatin1StringView("cy")), rx, ry));
        } else if (name == u"polygon" || name == u"polyline") {
            std::vector<double> v;
            // Two numbers make a point and one odd number is tolerated: with 10 points left, 21
            // numbers pass and 22 are refused.
            if (scanNumbers(a.value(QLatin1StringView("points")), 0, v, false, 2 * (SVGShapes::kMaxPoints - points) + 1) < 0)
                throw TooMany{};
            std::vector<QPointF> pts;
            pts.reserve(v.size() / 2);
            // An odd last number has no partner and is dropped.
            for (size_t i = 0; i + 1 < v.size(); i += 2) pts.emplace_back(v[i], v[i + 1]);
            if (pts.size() >= 3) add(label(a), std::move(pts));
        } else if (name == u"path") {
            bool overflow = false;
            auto subs = PathReader::subpaths(a.value(QLatin1StringView("d")), SVGShapes::kMaxPoints - points, &overflow);
            if (overflow) throw TooMany{};
            const QString base = label(a);
            // Each subpath becomes a shape of its own: a path labelled "A" with three of them
            // gives "A", "A 2" and "A 3".
            for (size_t i = 0; i < subs.size(); ++i)
                add(i == 0 ? base : base + u' ' + QString::number(i + 1), std::move(subs[i]));
        }
    }

    void end(const QXmlStreamReader& xml) {
        // Has to recognise the same names as start(), or the count would drift and hide figures or
        // reveal definitions.
        if (isDefinition(xml.qualifiedName().toString().toLower()) && defs > 0) --defs;
    }

private:
    static bool isDefinition(const QString& name) {
        return name == u"defs" || name == u"clippath" || name == u"mask" || name == u"symbol";
    }

    // An ellipse as 48 points, 7.5 degrees apart, starting at its right end. The first point is
    // not repeated at the end, as the polygon closes itself; i = 12 gives (cx, cy + ry).
    static std::vector<QPointF> ring(double cx, double cy, double rx, double ry) {
        std::vector<QPointF> pts;
        pts.reserve(48);
        for (int i = 0; i < 48; ++i) {
            const double t = 2 * M_PI * i / 48;
            pts.emplace_back(cx + rx * std::cos(t), cy + ry * std::sin(t));
        }
        return pts;
    }

    void add(QString name, std::vector<QPointF> pts) {
        // Both limits are checked before storing, so the totals remain within them when TooMany is
        // thrown.
        if (shapes.size() >= SVGShapes::kMaxShapes || pts.size() > SVGShapes::kMaxPoints - points) throw TooMany{};
        points += pts.size();
        shapes.push_back({std::move(name), std::move(pts)});
    }
};

}  // namespace

QString SVGShapes::tooManyShapesText() { return QStringLiteral("Il file SVG ha troppe forme per diventare schermi."); }

std::vector<double> SVGShapes::numbers(QStringView text) {
    std::vector<double> out;
    appendNumbers(text, out);
    return out;
}

// Flattens path data into one point list per subpath, keeping those with at least three points.
// `cur` is the pen position, `start` the point that Z returns to. `made` counts the points of
// discarded subpaths too, so many tiny ones also use up maxPoints. Reaching past the limit sets
// *overflow, if given, and the lists returned are then incomplete.
std::vector<std::vector<QPointF>> PathReader::subpaths(QStringView d, size_t maxPoints, bool* overflow) {
    std::vector<std::vector<QPointF>> done;
    std::vector<QPointF> sub;
    QPointF cur(0, 0), start(0, 0);
    QPointF lastControl;  // valid right after C or S only
    bool hasControl = false;
    size_t made = 0;
    bool full = false;
    auto finish = [&] {
        if (sub.size() > 2) done.push_back(std::move(sub));
        sub.clear();
    };
    auto append = [&](QPointF p) {
        // Sets a flag instead of throwing; the command loops test it and stop.
        if (made >= maxPoints) {
            full = true;
            return;
        }
        ++made;
        sub.push_back(p);
        cur = p;
    };
    auto curve = [&](QPointF c1, QPointF c2, QPointF e) {
        // append() moves `cur`, so the start of the curve must be saved first. It is not added
        // again, being already the last point; the eight new ones lie at t = 1/8 to 1.
        const QPointF from = cur;
        for (int i = 1; i <= 8; ++i) append(cubic(from, c1, c2, e, i / 8.0));
        cur = e;
    };

    std::vector<double> n;
    const qsizetype size = d.size();
    qsizetype i = 0;
    while (i < size && !isPathCommand(d[i])) ++i;
    while (i < size && !full) {
        const QChar letter = d[i];
        n.clear();
        // Every command with numbers makes a point per 7 of them at least.
        const size_t left = maxPoints - made;
        // An arc is the costliest command with seven numbers per point. With 10 points left, 77
        // numbers are accepted; the comparison with SIZE_MAX / 8 keeps the product from wrapping.
        i = scanNumbers(d, i + 1, n, true, left > SIZE_MAX / 8 ? SIZE_MAX : 7 * left + 7);
        if (i < 0) {
            full = true;
            break;
        }
        const char16_t l = letter.unicode();
        const bool rel = l < 0x80 ? (l >= 'a' && l <= 'z') : letter.isLower();
        const char16_t cmd = l < 0x80 ? char16_t(rel ? l - 32 : l) : letter.toUpper().unicode();
        // A lower-case command counts from `cur` as it is at the moment of the call, so the points
        // of one segment must all be taken before append() or curve() moves it.
        auto at = [&](size_t k) { return QPointF(n[k], n[k + 1]) + (rel ? cur : QPointF()); };
        switch (cmd) {
        case 'M':
            finish();
            // Pairs after the first are lines: "m10 10 5 0" from the origin gives (10,10) and
            // (15,10), and `start` stays at the first.
            for (size_t k = 0; k + 2 <= n.size() && !full; k += 2) {
                const QPointF p = at(k);
                append(p);
                if (k == 0) start = p;
            }
            hasControl = false;
            break;
        case 'L':
        case 'T':
            for (size_t k = 0; k + 2 <= n.size() && !full; k += 2) append(at(k));
            hasControl = false;
            break;
        case 'H':
            // One number per point, with the other coordinate kept from `cur`; V does the same the
            // other way round.
            for (size_t k = 0; k < n.size() && !full; ++k) append(QPointF(n[k] + (rel ? cur.x() : 0), cur.y()));
            hasControl = false;
            break;
        case 'V':
            for (size_t k = 0; k < n.size() && !full; ++k) append(QPointF(cur.x(), n[k] + (rel ? cur.y() : 0)));
            hasControl = false;
            break;
        case 'C':
            for (size_t k = 0; k + 6 <= n.size() && !full; k += 6) {
                const QPointF c1 = at(k), c2 = at(k + 2), e = at(k + 4);
                curve(c1, c2, e);
                lastControl = c2;
                hasControl = true;
            }
            if (n.size() < 6) hasControl = false;
            break;
        case 'S':
            for (size_t k = 0; k + 4 <= n.size() && !full; k += 4) {
                const QPointF c2 = at(k), e = at(k + 2);
                // The first control point mirrors the previous curve's second one about the pen:
                // at (10,0) after a control at (8,4) it is (12,-4). Without a curve just before,
                // it is the pen position itself.
                const QPointF c1 = hasControl ? 2 * cur - lastControl : cur;
                curve(c1, c2, e);
                lastControl = c2;
                hasControl = true;
            }
            if (n.size() < 4) hasControl = false;
            break;
        case 'Q':
            for (size_t k = 0; k + 4 <= n.size() && !full; k += 4) {
                const QPointF c = at(k), e = at(k + 2);
                // Raises the quadratic curve to a cubic of the same shape, each control point two
                // thirds of the way to c. From (0,0) with c (3,3) and end (6,0), they are (2,2)
                // and (4,2).
                curve(cur + 2.0 / 3.0 * (c - cur), e + 2.0 / 3.0 * (c - e), e);
            }
            hasControl = false;
            break;
        case 'A':
            // Of the seven numbers just the last two, the end point, are used, so an arc
            // contributes its chord.
            for (size_t k = 0; k + 7 <= n.size() && !full; k += 7) append(at(k + 5));
            hasControl = false;
            break;
        case 'Z':
            finish();
            // A relative command after Z counts from the start of the subpath: in "M0 0 10 0 10
            // 10z m5 5" the last point is (5,5), not (15,15).
            cur = start;
            hasControl = false;
            break;
        default:
            break;
        }
    }
    finish();
    if (overflow) *overflow = full;
    for (auto& s : done)
        if (s.size() >= 4) {
            // A path drawn back to its start repeats that point, which a polygon does not need: a
            // square of five points becomes four. Lists of three are left alone so that they
            // remain polygons.
            const QPointF gap = s.back() - s.front();
            if (std::hypot(gap.x(), gap.y()) < 0.01) s.pop_back();
        }
    return done;
}

SVGShapes SVGShapes::fromBytes(QByteArrayView bytes) {
    if (bytes.size() > kMaxFileBytes) throw SVGReadError{tooManyShapesText()};
    // fromRawData() does not copy, so the caller's bytes must stay valid until parsing ends, which
    // is within this call.
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), bytes.size()));
    // Names are matched with their prefix, as in "inkscape:label", and a prefix that was never
    // declared is not an error.
    xml.setNamespaceProcessing(false);
    Collector c;
    try {
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: c.start(xml); break;
            case QXmlStreamReader::EndElement: c.end(xml); break;
            default: break;
            }
        }
    } catch (const TooMany&) {
        throw SVGReadError{tooManyShapesText()};
    } catch (const Invalid&) {
        throw SVGReadError{QStringLiteral("File SVG non valido")};
    }
    // A damaged file still gives the figures read before the error; it is refused when there are
    // none.
    if (xml.hasError() && c.shapes.empty()) throw SVGReadError{QStringLiteral("File SVG non valido")};

    SVGShapes out;
    if (c.viewBox) {
        out.width = c.viewBox->width();
        out.height = c.viewBox->height();
        // Moves the viewBox corner to (0,0): with "10 20 100 50" the point (60,45) becomes
        // (50,25), the middle of the 100 by 50 drawing.
        const QPointF origin = c.viewBox->topLeft();
        for (auto& s : c.shapes)
            for (auto& p : s.points) p -= origin;
    } else {
        out.width = c.width.value_or(0);
        out.height = c.height.value_or(0);
    }
    // Arithmetic on huge coordinates may overflow; such a figure adds nothing.
    std::erase_if(c.shapes, [](const SVGShape& s) { return !std::all_of(s.points.begin(), s.points.end(), finite); });
    // No usable size was declared, so it is taken from the points. Figures with infinite
    // coordinates are already gone, which keeps the extremes finite.
    if (out.width <= 0 || out.height <= 0) {
        bool any = false;
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (const auto& s : c.shapes)
            for (const auto& p : s.points) {
                if (!any) {
                    minX = maxX = p.x();
                    minY = maxY = p.y();
                    any = true;
                }
                minX = std::min(minX, p.x());
                maxX = std::max(maxX, p.x());
                minY = std::min(minY, p.y());
                maxY = std::max(maxY, p.y());
            }
        // Measured from the origin, not from the leftmost point: x from 10 to 110 gives a width of
        // 110. With no figures, 1 keeps the size positive.
        out.width = any ? maxX : 1;
        out.height = any ? maxY : 1;
        if (out.width <= 0 || out.height <= 0) {
            // Everything at or above / left of the origin: the drawing is its
            // points' extent.
            auto extent = [](double lo, double hi) {
                const double e = hi - lo;
                // At least 1, so that screens() can divide by it even when all points share a
                // coordinate; a span too large for a double is capped.
                return std::isfinite(e) ? std::max(e, 1.0) : DBL_MAX;
            };
            // With x from -50 to -10 the width is 40 and the points move right by 50, to run from
            // 0 to 40.
            out.width = extent(minX, maxX);
            out.height = extent(minY, maxY);
            for (auto& s : c.shapes)
                for (auto& p : s.points) p -= QPointF(minX, minY);
        }
    }
    std::erase_if(c.shapes, [](const SVGShape& s) { return s.points.size() < 3; });
    out.shapes = std::move(c.shapes);
    return out;
}

SVGShapes SVGShapes::read(const QString& path) {
    std::unique_ptr<ByteSource> source;
    try {
        source = ByteSource::openFile(path);
    } catch (const FileOpenError& e) {
        // Callers thus have a single error type to catch for opening, reading and parsing.
        throw SVGReadError{e.description};
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (source->size() > uint64_t(kMaxFileBytes)) throw SVGReadError{tooManyShapesText()};
    QByteArray bytes(qsizetype(source->size()), Qt::Uninitialized);
    if (!source->readAt(0, bytes.data(), size_t(bytes.size())))
        throw SVGReadError{QStringLiteral("Il file «%1» non si può leggere.").arg(path)};
    return fromBytes(bytes);
}

// Needs width and height above 0, as fromBytes() leaves them.
std::vector<StageScreen> SVGShapes::screens() const {
    std::vector<StageScreen> out;
    out.reserve(shapes.size());
    auto unit = [](double v) { return v <= 0 ? 0.0 : v > 1 ? 1.0 : v; };
    for (size_t i = 0; i < shapes.size(); ++i) {
        std::vector<NormPoint> pts;
        pts.reserve(shapes[i].points.size());
        // Points outside the drawing are moved to its edge: (150,25) in a drawing of 100 by 50
        // becomes (1, 0.5).
        for (const QPointF& p : shapes[i].points) pts.push_back({unit(p.x() / width), unit(p.y() / height)});
        // Unnamed shapes are numbered by their place among all the shapes, from 1: an unnamed
        // third one is "Forma 3" even if the first two have names.
        const QString name = shapes[i].name.isEmpty() ? QStringLiteral("Forma %1").arg(i + 1) : shapes[i].name;
        out.emplace_back(name, pts, int(i));
    }
    return out;
}

}  // namespace zevor
