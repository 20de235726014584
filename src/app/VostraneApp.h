#pragma once
// The application: settings, single instance, start-up screens, the main
// window and the services in their launch order.

class QApplication;

namespace zevor {

class VostraneApp {
public:
    // Runs the application until it quits; returns the exit code.
    static int run(QApplication& app);
};

}  // namespace zevor
