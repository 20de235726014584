#include <QApplication>
#include <QMainWindow>

#include <clocale>
#include <malloc.h>

#ifdef ZEVOR_HAVE_APP
#include "app/VostraneApp.h"
#include "render/RenderContext.h"
#endif
#ifdef ZEVOR_HAVE_layout_readers
#include "stage/PSDPicture.h"
#endif

int main(int argc, char** argv) {
#ifdef ZEVOR_HAVE_APP
    // One OpenGL share group for the whole process, set before Qt makes any context.
    zevor::render::prepareShareGroup();
#endif
    // Before any thread: glibc makes up to eight arenas a core for contending
    // threads and keeps them all, so every movie's player threads left memory
    // behind. Fewer than eight slows the decoders' start (shared locks); the
    // players also trim after them.
    mallopt(M_ARENA_MAX, 8);
    QApplication app(argc, argv);
#ifdef ZEVOR_HAVE_layout_readers
    zevor::registerPSDPictureFormat();
#endif
    // Once, before any thread starts: libmpv reads numbers in the C locale
    // (QApplication has just set the user's).
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("KIVO Zevor"));
    QApplication::setOrganizationName(QStringLiteral("Dorbel"));
#ifdef ZEVOR_HAVE_APP
    return zevor::VostraneApp::run(app);
#else
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("KIVO Zevor"));
    w.resize(1280, 800);
    w.show();
    return app.exec();
#endif
}
