#pragma once
// The start-up screens: the splash (product name and version, at most 2 s,
// while "showSplash" is on) and the first-run acceptance of the legal notes.

#include <QString>
#include <QWidget>

class QCoreApplication;

#include <functional>

namespace zevor {

class SettingsStore;
class Scheduler;

// The version of the legal notes; a new text asks for acceptance again.
inline constexpr const char* kLegalVersion = "1";

// The text of the legal notes (window "legal" and the first-run dialog).
QString legalNoticeText();

bool showSplashSetting(const SettingsStore& settings);

// True when the current notes were accepted before, or `askAccept` says so
// now (the version is then stored). False: the operator chose "Esci".
bool ensureLegalAccepted(SettingsStore& settings, const std::function<bool()>& askAccept);

// The modal first-run dialog: "Accetto" (true) or "Esci" (false).
bool askLegalAcceptance(QWidget* parent);

// Qt's own texts (file panels, standard buttons, context menus) in Italian,
// from the system's Qt translations; false when they are not installed.
bool installItalianQtTranslations(QCoreApplication& app);

// The content of the window "legal".
QWidget* makeLegalView();

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(const QString& version, QWidget* parent = nullptr);
    // Shows it and closes it after `seconds` (or on a click).
    void showFor(Scheduler& scheduler, double seconds = 2.0);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QString version_;
};

}  // namespace zevor
