#include <QApplication>
#include <QMainWindow>

#include <malloc.h>

#ifdef ZEVOR_HAVE_APP
#include "app/VostraneApp.h"
#endif

int main(int argc, char** argv) {
    // Before any thread: glibc gives each new thread an arena of its own and
    // keeps them all, so every movie's player threads left memory behind.
    mallopt(M_ARENA_MAX, 2);
    QApplication app(argc, argv);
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
