#include "platform/Allocator.h"
#include "Verb.h"

#include "platform/CrashReport.h"
#include "platform/MediaPlugins.h"
#include "render/RenderContext.h"

#include "layout/readers/PSDPicture.h"

#include <QApplication>
#include <QLocale>
#include <malloc.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <vector>

namespace probe {

static std::vector<VerbInfo>& verbs() {
    static std::vector<VerbInfo> v;
    return v;
}

bool registerVerb(VerbInfo info) {
    verbs().push_back(info);
    return true;
}

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

}  // namespace probe

static void usage() {
    auto& e = probe::err();
    e << "uso: zevor-probe VERBO [ARGOMENTI]\n";
    auto v = probe::verbs();
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& info : v) e << "  zevor-probe " << info.name << " " << info.usage << "\n";
    e.flush();
}

int main(int argc, char** argv) {
    zevor::installCrashReport("zevor-probe");
    // Before any thread: bounded allocator arenas, as in the application.
    zevor::boundAllocator();
    zevor::mediaPlugins::keepPipeWireProviderAwayWithoutDaemon();
    // Pictures are rendered with OpenGL under X; everything else needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    zevor::render::prepareShareGroup();
    // Widgets for `present` (output windows); it works on every platform the probe runs on.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("KIVO Zevor"));
    zevor::registerPSDPictureFormat();
    QGuiApplication::setOrganizationName(QStringLiteral("Dorbel"));
    // Numbers in the output never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString verb = args.takeFirst();
    for (const auto& info : probe::verbs()) {
        if (verb == QLatin1String(info.name)) {
            int rc = info.run(args);
            probe::out().flush();
            probe::err().flush();
            return rc;
        }
    }
    probe::err() << "verbo sconosciuto: " << verb << "\n";
    usage();
    return 2;
}
