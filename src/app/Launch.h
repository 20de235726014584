#pragma once
// The start-up of the services, in a fixed order. Each step is a callable so
// that tests replace every service with a recorder; a missing step is skipped.

#include <QString>

#include <functional>

namespace zevor {

struct LaunchSteps {
    std::function<void()> remoteControlStart;
    std::function<void()> videoShareUpdate;
    std::function<void()> modulationStart;
    std::function<void()> callServerStart;
    std::function<void()> scanServerLoad;            // load the saved scan
    std::function<void()> scanServerApplyListener;   // open or close the listener by its setting
    std::function<void()> zidedServerStart;
    std::function<void()> macSyncStart;
    std::function<void(const QString& category, const QString& text)> log;
    std::function<void()> automationAppLaunched;
    std::function<void()> installKeyMonitor;
};

// "KIVO Zevor <version> · <system>"
QString launchLogText(const QString& appVersion, const QString& systemDescription);

void runLaunch(const LaunchSteps& steps, const QString& appVersion, const QString& systemDescription);

}  // namespace zevor
