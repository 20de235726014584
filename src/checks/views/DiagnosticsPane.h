#pragma once
// The pane "Diagnostica": the last 500 entries of the application log (optionally only warnings
// and errors), clearing the log after a question, and the support report with its ways out: an
// e-mail through xdg-email, the file on the clipboard, the file shown in the file manager.

#include "control/Diagnostics.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class QPushButton;
class QTreeView;
class QAction;

namespace zevor {

class FileReveal;
class ShowController;

// The shown window of the log: entries oldest first, the newest last. New entries are appended
// (and the oldest dropped beyond the window) without resetting the rows, so the view keeps its
// place.
class DiagnosticsLogModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kWindow = 500;
    void update(const std::deque<Diagnostics::Entry>& entries, bool onlyProblems);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const std::vector<Diagnostics::Entry>& rows() const { return rows_; }
    static bool isProblem(const QString& category);
    // "rosso", "arancione" or "secondario".
    static QString colourWord(const QString& category);

private:
    std::vector<Diagnostics::Entry> rows_;
};

class DiagnosticsPane final : public QWidget {
    Q_OBJECT
public:
    // `reveal` (not owned) shows the report in the file manager; none: the button is left out.
    DiagnosticsPane(ShowController& controller, FileReveal* reveal, QWidget* parent = nullptr);

    void setOnlyProblems(bool on);
    void clearLog();     // "Svuota…": asks first
    void makeReport();   // "Crea resoconto"
    void copyReport();   // "Copia il file"
    void mailReport();   // "E-mail…"
    void revealReport(); // "Mostra nella cartella"

    struct LogRow {
        QString time;
        QString category;
        QString colour;
        QString text;
    };
    struct State {
        bool onlyProblems = false;
        std::vector<LogRow> log;
        QString empty;                // the empty text, or "" while rows are shown
        std::optional<QString> report;  // the report line
        std::optional<QString> reportPath;
        QString footer;
        bool mail = false;            // "E-mail…" offered
    };
    State state() const;
    const DiagnosticsLogModel& model() const { return model_; }
    // The report's time stamp (and so its name); the system clock unless replaced.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    void refresh();
    void refreshReport();

    ShowController& controller_;
    Diagnostics& log_;
    FileReveal* reveal_;
    DiagnosticsLogModel model_;
    bool onlyProblems_ = false;
    std::optional<QString> reportPath_;
    QString mailProgram_;
    QCheckBox* filter_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLabel* reportLine_ = nullptr;
    QLabel* footer_ = nullptr;
    QToolButton* send_ = nullptr;
    QPushButton* revealButton_ = nullptr;
    QTreeView* view_ = nullptr;
};

}  // namespace zevor
