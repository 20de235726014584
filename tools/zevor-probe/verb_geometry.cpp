// zevor-probe geometry: the mapping computations on the command line.
#include "Verb.h"

#include "model/EdgeBlend.h"
#include "model/Homography.h"
#include "model/Output.h"
#include "model/ShowFile.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cmath>
#include <optional>

using namespace zevor;

namespace {

// Turns text arguments and JSON files into model values, runs one of three mapping computations on
// them and prints the result or saves it as an image. runGeometry picks the computation from the
// first argument and passes on the rest. Wrong arguments return 2; input that cannot be read,
// decoded or computed returns 1. File and decoding errors travel as DecodeError and are caught
// only in runGeometry, so the subcommands rely on being called through it.
std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Whole numbers only: 1920 is accepted, 1920.5 gives none.
std::optional<int> pixels(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Throws DecodeError with an Italian description.
Json readJsonFile(const QString& path) {
    // A regular file only, bounded: a FIFO or a device is never read.
    const RegularFile f = RegularFile::open(path);
    if (!f.isOpen()) json::fail("", "il file «" + path.toStdString() + "» non si può leggere: " + f.problemText().toStdString());
    // Asking for one byte beyond the cap tells a file of exactly the cap, which is accepted, from
    // a larger one, which is refused.
    const auto read = f.read(ShowFile::kMaxFileBytes + 1);
    if (!read || read->size() > ShowFile::kMaxFileBytes)
        json::fail("", "il file «" + path.toStdString() + "» non si può leggere");
    const QByteArray& bytes = *read;
    return json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Rounding noise such as 3e-18 prints as 0.
QString num(double v) { return QString::number(std::abs(v) < 1e-12 ? 0.0 : v, 'g', 12); }

// The first four points are the source corners and the last four their targets, paired by
// position.
int homography(const QStringList& args) {
    if (args.size() != 16) {
        probe::err() << "uso: zevor-probe geometry homography x0 y0 … x3 y3 X0 Y0 … X3 Y3 (sedici numeri)\n";
        return 2;
    }
    std::vector<QPointF> from, to;
    // Each step takes one x, y pair: i from 0 to 6 fills the source points, 8 to 14 the targets.
    // So args[8] and args[9] are X0 and Y0.
    for (int i = 0; i < 16; i += 2) {
        auto x = number(args[i]), y = number(args[i + 1]);
        if (!x || !y) {
            probe::err() << "non è un numero: " << (x ? args[i + 1] : args[i]) << "\n";
            return 2;
        }
        (i < 8 ? from : to).emplace_back(*x, *y);
    }
    auto m = Homography::matrix(from, to);
    if (!m) {
        probe::err() << "nessuna matrice: i punti sono degeneri\n";
        return 1;
    }
    // The nine coefficients are stored row by row; row 1 is entries 3, 4 and 5.
    for (int r = 0; r < 3; ++r)
        probe::out() << num((*m)[3 * r]) << " " << num((*m)[3 * r + 1]) << " " << num((*m)[3 * r + 2]) << "\n";
    // Convexity is tested on the target points alone and is information only: a "no" still returns
    // 0.
    probe::out() << "convesso: " << (Homography::isConvex(to) ? "sì" : "no") << "\n";
    return 0;
}

int warpPieces(const QStringList& args) {
    if (args.size() != 1 && args.size() != 3) {
        probe::err() << "uso: zevor-probe geometry warp-pieces OUTPUT.json [CANVAS_W CANVAS_H]\n";
        return 2;
    }
    // The canvas size matters only to an LED pixel map; the warp's pieces are computed from the
    // mapping's corners without it.
    double cw = 1920, ch = 1080;
    if (args.size() == 3) {
        auto w = number(args[1]), h = number(args[2]);
        if (!w || !h) {
            probe::err() << "dimensioni della tela non valide\n";
            return 2;
        }
        cw = *w;
        ch = *h;
    }
    OutputConfig out = json::decode<OutputConfig>(readJsonFile(args[0]), "");
    // An LED pixel map in force replaces the projection mapping.
    const bool led = out.pixelMap.inForce();
    const auto pieces = led ? out.pixelMap.pieces(cw, ch) : out.mapping.warp.pieces(out.mapping.corners);
    Json list = Json::array();
    for (const auto& p : pieces) list.push_back(Json{{"source", json::encode(p.source)}, {"target", json::encode(p.target)}});
    probe::out() << QString::fromStdString(json::dumpPretty(Json{{"origin", led ? "pixelMap" : "warp"}, {"pieces", list}}))
                 << "\n";
    return 0;
}

int blendMask(const QStringList& args) {
    if (args.size() != 4) {
        probe::err() << "uso: zevor-probe geometry blend-mask W H BLEND.json OUT.png\n";
        return 2;
    }
    auto w = pixels(args[0]), h = pixels(args[1]);
    if (!w || !h) {
        probe::err() << "larghezza e altezza devono essere numeri interi\n";
        return 2;
    }
    Json j = readJsonFile(args[2]);
    // An output's JSON carries its blend under "blend".
    if (j.is_object() && j.contains("blend") && j["blend"].is_object()) j = j["blend"];
    // An object with no "blend" object inside is decoded as the blend itself, so both a whole
    // output and a bare blend work.
    const EdgeBlend blend = json::decode<EdgeBlend>(j, "");
    // No image means there is no blend to draw: the command returns 1 and writes no file.
    auto img = blend.overlayImage(*w, *h);
    if (!img) {
        probe::err() << "nessuna sfumatura da disegnare\n";
        return 1;
    }
    // The format is fixed to PNG, whatever extension the given path has.
    if (!img->save(args[3], "PNG")) {
        probe::err() << "impossibile scrivere " << args[3] << "\n";
        return 1;
    }
    probe::out() << args[3] << " " << img->width() << "x" << img->height() << "\n";
    return 0;
}

int runGeometry(const QStringList& args) {
    // With no arguments value(0) gives an empty string instead of reading out of range, so no name
    // matches and the usage text is printed.
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    try {
        if (sub == "homography") return homography(rest);
        if (sub == "warp-pieces") return warpPieces(rest);
        if (sub == "blend-mask") return blendMask(rest);
    } catch (const DecodeError& e) {
        probe::err() << e.description() << "\n";
        return 1;
    }
    probe::err() << "uso: zevor-probe geometry homography|warp-pieces|blend-mask …\n";
    return 2;
}

}  // namespace

ZEVOR_PROBE_VERB("geometry", "homography x0 y0 … X3 Y3 | warp-pieces OUTPUT.json [W H] | blend-mask W H BLEND.json OUT.png",
                 runGeometry);
