#include "app/Launch.h"

#include "shell/Texts.h"
namespace zevor {

QString launchLogText(const QString& appVersion, const QString& systemDescription) {
    return QStringLiteral("KIVO Zevor ") + appVersion + QStringLiteral(" · ") + systemDescription;
}

void runLaunch(const LaunchSteps& s, const QString& appVersion, const QString& systemDescription) {
    auto run = [](const std::function<void()>& f) {
        if (f) f();
    };
    run(s.remoteControlStart);
    run(s.videoShareUpdate);
    run(s.modulationStart);
    run(s.callServerStart);
    run(s.scanServerLoad);
    run(s.scanServerApplyListener);
    // The tablet server comes after the scan server (they share the pairing
    // identity) and before the Mac-to-Mac sync.
    run(s.zidedServerStart);
    run(s.macSyncStart);
    if (s.log) s.log(texts::startLog, launchLogText(appVersion, systemDescription));
    run(s.automationAppLaunched);
    run(s.installKeyMonitor);
}

}  // namespace zevor
