#pragma once
// The sync window over a stand-in source whose fields the tests set, with scripted alerts and
// panels; shown offscreen so the rows lay out as in the application.
#include "platform/Alerts.h"
#include "sync/views/SyncView.h"
#include "sync/views/SyncViewSource.h"
#include "../../remote/Wait.h"

#include <QCoreApplication>

#include <memory>

namespace zevor::test {

struct SyncViewRig {
    sync::StandInSyncSource source;
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    std::unique_ptr<sync::SyncView> view;

    explicit SyncViewRig(sync::SyncRole role = sync::SyncRole::off, QString home = QStringLiteral("/home/regia")) {
        source.fields.role = role;
        sync::SyncViewServices s;
        s.alerts = &alerts;
        s.panels = &panels;
        s.home = std::move(home);
        view = std::make_unique<sync::SyncView>(source, std::move(s));
        view->resize(700, 900);
        view->show();
    }
    void set() { source.set(); }
    QStringList lines() const { return view->lines(); }
    bool has(const QString& line) const { return view->lines().contains(line); }
    // The forget button's click asks after it returns.
    void settle() { QCoreApplication::processEvents(); }
};

inline sync::SyncBackup backupRow(const QString& id, const QString& name, bool connected = true, bool responding = true) {
    sync::SyncBackup b;
    b.id = id;
    b.name = name;
    b.connected = connected;
    b.responding = responding;
    return b;
}

}  // namespace zevor::test
