/*
 * Each request is recorded before an answer is looked for, so asked() also holds those that found
 * the queue empty. The calls that return a single path use up a whole queued list and keep its
 * first entry.
 */
#include "platform/Alerts.h"

namespace zevor {

int ScriptedAlerts::ask(const AlertRequest& request) {
    asked_.push_back(request);
    if (answers_.empty()) return 0;
    const int a = answers_.front();
    answers_.pop_front();
    return a;
}

QStringList ScriptedFilePanels::next(const FilePanelRequest& request) {
    asked_.push_back(request);
    if (answers_.empty()) return {};
    QStringList a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<QString> ScriptedFilePanels::openFile(const FilePanelRequest& r) {
    auto a = next(r);
    // True for an empty queue and for a queued empty list, which scripts a cancel between two
    // answers.
    if (a.isEmpty()) return std::nullopt;
    return a.first();
}

QStringList ScriptedFilePanels::openFiles(const FilePanelRequest& r) { return next(r); }

std::optional<QString> ScriptedFilePanels::openFolder(const FilePanelRequest& r) { return openFile(r); }

std::optional<QString> ScriptedFilePanels::saveFile(const FilePanelRequest& r) { return openFile(r); }

}  // namespace zevor
