// zevor-probe picture FILE OUT.png [WxH] [SCALE]: draws the picture of one
// text, generator or prize-board cue (with its video effects) as it stands
// on a stage of W × H points, and writes it as a PNG.
#include "Verb.h"

#include "model/Cue.h"
#include "model/ShowFile.h"
#include "platform/FakeTime.h"
#include "platform/RegularFile.h"
#include "stage/elements/BoardLayers.h"
#include "stage/elements/ElementNode.h"
#include "render/Layer.h"
#include "render/OffscreenRenderer.h"

#include <QFile>
#include <QRegularExpression>

using namespace zevor;

namespace {

// Prints the message and hands back the exit code, so callers can report and return in one
// statement. Bad arguments pass 2; failures to read, draw or write keep the default 1.
int fail(const QString& text, int code = 1) {
    probe::err() << text << "\n";
    probe::err().flush();
    return code;
}

// Checks the arguments, decodes the cue, lets an ElementNode lay it out for the stage, then
// renders and saves. Each step returns on failure, so the PNG is written only when all the earlier
// ones succeeded.
int runPicture(const QStringList& args) {
    if (args.size() < 2 || args.size() > 4)
        return fail(QStringLiteral("uso: zevor-probe picture FILE OUT.png [LxA] [SCALA]"), 2);
    QSizeF stage(1920, 1080);
    double scale = 1;
    if (args.size() >= 3) {
        // Five digits at most keep toInt within range. "1920x1080" gives 1920 and 1080,
        // "100000x50" does not match, and "0x100" matches but is refused by the check for values
        // below 1.
        const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(args[2]);
        if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1)
            return fail(QStringLiteral("dimensione non valida: \"%1\" (atteso per esempio 1920x1080)").arg(args[2]), 2);
        stage = QSizeF(m.captured(1).toInt(), m.captured(2).toInt());
    }
    if (args.size() == 4) {
        bool ok = false;
        scale = args[3].toDouble(&ok);
        // Written as !(scale > 0) so that NaN is refused too, since every comparison with NaN is
        // false. Infinity falls to the upper limit.
        if (!ok || !(scale > 0) || scale > 4)
            return fail(QStringLiteral("scala non valida: \"%1\" (da 0 a 4)").arg(args[3]), 2);
    }

    // A regular file only, bounded: a FIFO or a device is never read.
    const RegularFile file = RegularFile::open(args[0]);
    if (!file.isOpen())
        return fail(QStringLiteral("Impossibile leggere il file \"%1\": %2").arg(args[0], file.problemText()));
    // Asks for one byte more than allowed: a file of exactly kMaxFileBytes passes, while a longer
    // one shows itself by the extra byte without being read whole.
    const auto read = file.read(ShowFile::kMaxFileBytes + 1);
    if (!read || read->size() > ShowFile::kMaxFileBytes)
        return fail(QStringLiteral("Impossibile leggere il file \"%1\": il file è troppo grande").arg(args[0]));
    const QByteArray& data = *read;
    Cue cue;
    // A DecodeError carries its own description of what is wrong in the cue; any other standard
    // exception is reported as invalid JSON.
    try {
        cue = json::decode<Cue>(json::parse(std::string_view(data.constData(), size_t(data.size()))), "");
    } catch (const DecodeError& e) {
        return fail(QStringLiteral("Cue non leggibile: ") + e.description());
    } catch (const std::exception&) {
        return fail(QStringLiteral("Cue non leggibile: il file non è JSON valido"));
    }

    ElementContent content;
    switch (cue.kind) {
    case CueKind::text: content = ElementContent::text(); break;
    case CueKind::generator: content = ElementContent::generator(); break;
    case CueKind::board: content = ElementContent::board(); break;
    default:
        return fail(QStringLiteral("zevor-probe picture disegna solo cue di testo, generatore o tabellone"));
    }

    // Nothing here advances this clock, so the node and the renderer work at the same instant.
    VirtualTime time;
    ElementNode node(content, time);
    // Set before update(), so the effects are in place when the node is laid out.
    node.effects = cue.effects;
    node.update(cue, stage, scale, false);

    auto& out = probe::out();
    const QRectF box = node.container()->bounds();
    out << "riquadro: " << box.width() << "x" << box.height() << " punti\n";
    if (node.textKey())
        out << "chiave: " << *node.textKey() << "\n";
    out << "filtri: " << node.container()->filters().size() << "\n";

    render::OffscreenRenderer renderer;
    // With OpenGL the image covers the whole stage. Without it, a text or generator cue with no
    // effects falls back to the picture held by its inner layer, without the stage around it;
    // boards and cues with effects end in an error.
    QImage img;
    if (renderer.isValid()) {
        auto root = render::Layer::create(QStringLiteral("stage"));
        // With the anchor at the corner and the bounds starting at 0,0, the container's
        // coordinates are stage points measured from the top-left.
        root->setAnchorPoint({0, 0});
        root->setBounds(QRectF(QPointF(0, 0), stage));
        root->addSublayer(node.container());
        img = renderer.render(*root, stage, scale, time.now(), Qt::black);  // the stage is black
    } else if (cue.kind != CueKind::board && cue.effects.empty()) {
        // Without OpenGL a text or generated picture can still be shown as drawn.
        img = node.inner()->contents().image;
    } else {
        return fail(renderer.errorText().isEmpty() ? QStringLiteral("OpenGL non disponibile") : renderer.errorText());
    }
    if (img.isNull())
        return fail(QStringLiteral("nessuna immagine: il riquadro è più piccolo di un pixel"));
    // The format is given explicitly, so the file is a PNG whatever its extension.
    if (!img.save(args[1], "PNG"))
        return fail(QStringLiteral("Impossibile scrivere \"%1\"").arg(args[1]));
    out << "immagine: " << img.width() << "x" << img.height() << " pixel\n";
    out.flush();
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("picture", "picture FILE OUT.png [LxA] [SCALA]: disegna un cue di testo, generatore o tabellone",
                 runPicture);
