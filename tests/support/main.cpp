// One main for every test executable: a QApplication exists for the whole
// run, so tests may use images, fonts, widgets and (under X) OpenGL.
#include "platform/WorkRunner.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every run sees the same zone and locale, whatever the machine's: local
    // times (schedule, log) are checked in a zone with daylight saving.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "Europe/Rome");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    QApplication app(argc, argv);
    // As the application's main(): libmpv needs the C locale for numbers.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work the tests left under way on the worker pools (players' cores still
    // starting or shutting down, files being written) ends before the process
    // does: cut off at exit, its memory would be reported as leaked and its
    // files left half written. Events are not run any more: what they would
    // reach belonged to tests that have ended.
    zevor::workPools::shutdown(30'000);
    return status;
}
