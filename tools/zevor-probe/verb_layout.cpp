// zevor-probe layout: what the Photoshop and SVG layout readers make of a file.
#include "Verb.h"

#include "layout/readers/PSDDocument.h"
#include "layout/readers/SVGShapes.h"
#include "layout/editor/LayoutImport.h"

#include <QImageReader>
#include <QLocale>

using namespace zevor;

namespace {

// The shortest text that reads back to the same double.
QString num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Quotes a text as a JSON string: a"b becomes "a\"b". It walks UTF-16 units and copies those it
// does not escape, so the two halves of a surrogate pair stay together.
QString str(const QString& s) {
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    return out + u'"';
}

// Accepts points with x() and y() methods as well as points with plain x and y members; the choice
// is made at compile time for each type. The pair 1 and 2.5 prints as [1, 2.5], and an empty
// vector as [].
template <class P> QString points(const std::vector<P>& pts) {
    QStringList parts;
    for (const auto& p : pts) {
        if constexpr (requires { p.x(); }) parts << QStringLiteral("[%1, %2]").arg(num(p.x()), num(p.y()));
        else parts << QStringLiteral("[%1, %2]").arg(num(p.x), num(p.y));
    }
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// Writes the JSON by hand, one layer to a line. The output starts only after the whole file has
// been read, so a read error leaves standard output empty.
int psd(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe layout psd FILE\n";
        return 2;
    }
    PSDDocument doc;
    try {
        doc = PSDDocument::read(args[0]);
    } catch (const PSDReadError& e) {
        probe::err() << e.description << "\n";
        return 1;
    }
    auto& o = probe::out();
    o << "{\"width\": " << doc.width << ", \"height\": " << doc.height << ", \"layers\": [";
    // The first layer gets just a line break and the later ones a comma before it, so there is no
    // trailing comma. With no layers the loop writes nothing and the array closes on the same line
    // as [].
    for (size_t i = 0; i < doc.layers.size(); ++i) {
        const PSDLayer& l = doc.layers[i];
        QStringList groups;
        for (const QString& g : doc.groupPath(l)) groups << str(g);
        o << (i ? ",\n  " : "\n  ") << "{\"name\": " << str(l.name) << ", \"left\": " << l.left
          << ", \"top\": " << l.top << ", \"right\": " << l.right << ", \"bottom\": " << l.bottom
          << ", \"visible\": " << (l.visible ? "true" : "false") << ", \"groups\": [" << groups.join(", ")
          << "], \"outline\": " << (l.outline ? points(*l.outline) : QStringLiteral("null")) << "}";
    }
    o << (doc.layers.empty() ? "]}\n" : "\n]}\n");
    return 0;
}

// Decodes through QImageReader and not through PSDDocument, so it depends on the image formats
// this Qt installation can read.
int psdPicture(const QStringList& args) {
    if (args.size() != 2) {
        probe::err() << "uso: zevor-probe layout psd-picture FILE OUT.png\n";
        return 2;
    }
    QImageReader reader(args[0]);
    const QImage img = reader.read();
    if (img.isNull()) {
        probe::err() << "Immagine non leggibile\n";
        return 1;
    }
    if (!img.save(args[1], "PNG")) {
        probe::err() << "impossibile scrivere " << args[1] << "\n";
        return 1;
    }
    probe::out() << "immagine " << img.width() << "x" << img.height() << "\n";
    return 0;
}

// Prints two views of the same file: the shapes as read, then the screens that shapes.screens()
// derives from them.
int svg(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe layout svg FILE\n";
        return 2;
    }
    SVGShapes shapes;
    try {
        shapes = SVGShapes::read(args[0]);
    } catch (const SVGReadError& e) {
        probe::err() << e.description << "\n";
        return 1;
    }
    auto& o = probe::out();
    o << "{\"width\": " << num(shapes.width) << ", \"height\": " << num(shapes.height) << ", \"shapes\": [";
    for (size_t i = 0; i < shapes.shapes.size(); ++i)
        o << (i ? ",\n  " : "\n  ") << "{\"name\": " << str(shapes.shapes[i].name)
          << ", \"points\": " << points(shapes.shapes[i].points) << "}";
    // The comma after the bracket is needed in both cases, because the "screens" array always
    // follows, even when it is empty.
    o << (shapes.shapes.empty() ? "], " : "\n], ") << "\"screens\": [";
    const auto screens = shapes.screens();
    for (size_t i = 0; i < screens.size(); ++i) {
        const StageScreen& s = screens[i];
        // A screen without a shape of its own prints null, which a reader can tell apart from an
        // empty list of points.
        o << (i ? ",\n  " : "\n  ") << "{\"name\": " << str(s.name) << ", \"frame\": {\"x\": " << num(s.frame.x)
          << ", \"y\": " << num(s.frame.y) << ", \"width\": " << num(s.frame.width)
          << ", \"height\": " << num(s.frame.height) << "}, \"shape\": "
          << (s.shape ? points(*s.shape) : QStringLiteral("null")) << ", \"colorIndex\": " << s.colorIndex << "}";
    }
    o << (screens.empty() ? "]}\n" : "\n]}\n");
    return 0;
}

int numbers(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe layout numbers TEXT\n";
        return 2;
    }
    // One number to a line, in the shortest form that reads back to the same double. A text that
    // yields no numbers prints nothing and still returns 0.
    for (double v : SVGShapes::numbers(args[0])) probe::out() << num(v) << "\n";
    return 0;
}

// Prints one line of points for each subpath of the given path data.
int path(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe layout path D\n";
        return 2;
    }
    bool overflow = false;
    const auto subs = PathReader::subpaths(args[0], SVGShapes::kMaxPoints, &overflow);
    // Checked before the first line is printed, so passing the point limit gives an error and
    // never a partial list.
    if (overflow) {
        probe::err() << SVGShapes::tooManyShapesText() << "\n";
        return 1;
    }
    for (const auto& s : subs) probe::out() << points(s) << "\n";
    return 0;
}

// The preview sheet of an import: what the layout editor would offer.
int importPreview(const QStringList& args) {
    // Only whether this count is above zero matters further on: 1 and 5 give the same result, and
    // 0 is the same as leaving the option out.
    int existing = 0;
    // The option is recognised only after the file name. With "--existing 2 FILE" the middle word
    // is "2", so the call ends in the usage text.
    if (args.size() == 3 && args[1] == u"--existing") {
        bool ok = false;
        existing = args[2].toInt(&ok);
        if (!ok || existing < 0) {
            probe::err() << "«--existing» vuole un numero di schermi\n";
            return 2;
        }
    } else if (args.size() != 1) {
        probe::err() << "uso: zevor-probe layout import FILE [--existing N]\n";
        return 2;
    }
    // The result holds either a failure or a preview. The preview is dereferenced without a check
    // of its own, so read() has to fill it whenever it reports no failure.
    const auto result = layoutImport::read(args[0], existing > 0);
    if (result.failure) {
        probe::err() << result.failure->title << ": " << result.failure->text << "\n";
        return 1;
    }
    const ImportPreview& p = *result.preview;
    auto& o = probe::out();
    o << "{\"file\": " << str(p.fileName()) << ", \"width\": " << num(p.width) << ", \"height\": " << num(p.height)
      << ", \"screens\": [";
    for (size_t i = 0; i < p.screens.size(); ++i) {
        const auto& s = p.screens[i];
        // The chosen state is not stored on the screen: the preview keeps a collection of chosen
        // ids, and a screen counts as chosen when its id is in it.
        o << (i ? ", " : "") << "{\"name\": " << str(s.name) << ", \"outline\": " << points(s.outline())
          << ", \"colorIndex\": " << s.colorIndex << ", \"chosen\": " << (p.chosen.count(s.id) ? "true" : "false")
          << "}";
    }
    o << "], \"resizeCanvas\": " << (p.resizeCanvas ? "true" : "false")
      << ", \"resizeLabel\": " << str(layoutImport::resizeLabel(p)) << ", \"notes\": [";
    const QStringList notes = layoutImport::notes(p);
    for (qsizetype i = 0; i < notes.size(); ++i) o << (i ? ", " : "") << str(notes[i]);
    o << "], \"buttons\": [";
    // Takes the same flag as read() above, so the buttons and the preview describe the same
    // starting layout.
    const auto buttons = layoutImport::buttons(p, existing > 0);
    for (size_t i = 0; i < buttons.size(); ++i)
        o << (i ? ", " : "") << "{\"label\": " << str(buttons[i].label)
          << ", \"enabled\": " << (buttons[i].enabled ? "true" : "false") << "}";
    o << "]}\n";
    return 0;
}

// value(0) gives an empty string when there are no arguments, so a bare "layout" reaches the usage
// message without an index out of range.
int runLayout(const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == "psd") return psd(rest);
    if (sub == "psd-picture") return psdPicture(rest);
    if (sub == "svg") return svg(rest);
    if (sub == "numbers") return numbers(rest);
    if (sub == "path") return path(rest);
    if (sub == "import") return importPreview(rest);
    probe::err() << "uso: zevor-probe layout psd|psd-picture|svg|numbers|path|import …\n";
    return 2;
}

}  // namespace

// This summary is separate from the usage texts above, so a new subcommand has to be added to
// runLayout and to this string.
ZEVOR_PROBE_VERB("layout", "psd FILE | psd-picture FILE OUT.png | svg FILE | numbers TEXT | path D | import FILE [--existing N]", runLayout);
