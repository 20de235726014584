#include "platform/Allocator.h"
#include <QApplication>
#include <QMainWindow>

#include <clocale>
#include <cstdio>
#include <malloc.h>

#include "app/VostraneApp.h"
#include "platform/CrashReport.h"
#include "platform/DisplayCheck.h"
#include "platform/MediaPlugins.h"
#include "render/RenderContext.h"
#include "layout/readers/PSDPicture.h"

int main(int argc, char** argv) {
    zevor::installCrashReport("kivo-zevor");
    // Qt aborts when no display opens: say so and leave before it tries.
    zevor::displayCheck::Probe display(argc, argv);
    if (display.problem()) {
        std::fputs(display.problem()->toUtf8().constData(), stderr);
        return 1;
    }
    // One OpenGL share group for the whole process, set before Qt makes any context.
    zevor::render::prepareShareGroup();
    zevor::mediaPlugins::keepPipeWireProviderAwayWithoutDaemon();
    // Before any thread (see Allocator.h); the players also trim after them.
    zevor::boundAllocator();
    QApplication app(argc, argv);
    display.release();
    zevor::registerPSDPictureFormat();
    // Once, before any thread starts: libmpv reads numbers in the C locale
    // (QApplication has just set the user's).
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("KIVO Zevor"));
    QApplication::setOrganizationName(QStringLiteral("Dorbel"));
    return zevor::VostraneApp::run(app);
}
