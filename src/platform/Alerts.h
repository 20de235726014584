#pragma once
// Modal questions and file panels. Every one goes through these interfaces so
// that tests and probe scripts answer them without a person.

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace zevor {

enum class AlertStyle { informational, warning, critical };

struct AlertRequest {
    QString title;
    QString text;          // the informative text under the title
    QStringList buttons;   // first is the default button
    AlertStyle style = AlertStyle::warning;
};

class AlertService {
public:
    virtual ~AlertService() = default;
    // Shows the alert and returns the index of the chosen button; -1 when it
    // was dismissed without a choice.
    virtual int ask(const AlertRequest& request) = 0;
};

struct FilePanelRequest {
    QString title;
    QString folder;          // where the panel starts; empty for the last used
    QString suggestedName;   // save panels only
    QStringList nameFilters; // "Show (*.json)"
    QString acceptLabel;     // the confirming button, where the dialog allows
};

class FilePanels {
public:
    virtual ~FilePanels() = default;
    virtual std::optional<QString> openFile(const FilePanelRequest& request) = 0;
    virtual QStringList openFiles(const FilePanelRequest& request) = 0;
    virtual std::optional<QString> openFolder(const FilePanelRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FilePanelRequest& request) = 0;
};

// Answers from a queue; when the queue is empty the default button (0) is
// chosen. Every request is kept for inspection.
class ScriptedAlerts final : public AlertService {
public:
    int ask(const AlertRequest& request) override;
    void queueAnswer(int button) { answers_.push_back(button); }
    const std::vector<AlertRequest>& asked() const { return asked_; }

private:
    std::deque<int> answers_;
    std::vector<AlertRequest> asked_;
};

// Answers with the queued paths in order; an empty queue means "cancelled".
class ScriptedFilePanels final : public FilePanels {
public:
    std::optional<QString> openFile(const FilePanelRequest& request) override;
    QStringList openFiles(const FilePanelRequest& request) override;
    std::optional<QString> openFolder(const FilePanelRequest& request) override;
    std::optional<QString> saveFile(const FilePanelRequest& request) override;
    void queuePaths(QStringList paths) { answers_.push_back(std::move(paths)); }
    const std::vector<FilePanelRequest>& asked() const { return asked_; }

private:
    QStringList next(const FilePanelRequest& request);
    std::deque<QStringList> answers_;
    std::vector<FilePanelRequest> asked_;
};

}  // namespace zevor
