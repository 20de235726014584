#include "app/VostraneApp.h"

#include <QApplication>
#include <QMainWindow>

namespace zevor {

int VostraneApp::run(QApplication& app) {
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("KIVO Zevor"));
    w.resize(1280, 800);
    w.show();
    return app.exec();
}

}  // namespace zevor
