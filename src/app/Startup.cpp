/*
 * Covers the steps around launch: the legal question, Qt's Italian texts and a splash window that
 * paints itself. Acceptance is stored as a version string, so ensureLegalAccepted() asks again
 * whenever the stored text differs from kLegalVersion. It receives the question as a function, a
 * role askLegalAcceptance() can fill, and opens no dialog itself. The splash goes at its time-out
 * or at a click, whichever comes first.
 */
#include "app/Startup.h"

#include "shell/Texts.h"
#include "shell/Theme.h"
#include "app/WindowRegistry.h"
#include "platform/Settings.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTranslator>
#include <QVBoxLayout>

namespace zevor {

QString legalNoticeText() {
    return texts::legalNotice;
}

// A setting that was never written counts as on.
bool showSplashSetting(const SettingsStore& settings) {
    return settings.boolean(QStringLiteral("showSplash"), true);
}

bool ensureLegalAccepted(SettingsStore& settings, const std::function<bool()>& askAccept) {
    const QString key = QStringLiteral("legalAcceptedVersion");
    if (settings.text(key) == QString::fromLatin1(kLegalVersion)) return true;
    // On a refusal, or with no question to ask, nothing is stored and the next call asks again.
    if (!askAccept || !askAccept()) return false;
    settings.setValue(key, QString::fromLatin1(kLegalVersion));
    return true;
}

bool askLegalAcceptance(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(texts::legalTitle);
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(legalNoticeText(), &dialog);
    label->setWordWrap(true);
    label->setMinimumWidth(420);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* exit = buttons->addButton(texts::quit, QDialogButtonBox::RejectRole);
    QPushButton* accept = buttons->addButton(texts::accept, QDialogButtonBox::AcceptRole);
    accept->setDefault(true);
    QObject::connect(exit, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Esc and closing the window end as Rejected too, so neither passes for consent.
    return dialog.exec() == QDialog::Accepted;
}

bool installItalianQtTranslations(QCoreApplication& app) {
    // Every text of ours is Italian whatever the system's language; Qt's must
    // match, or the file panels ask "Look in" beside "Apri uno show".
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Qt's own texts then stay as they were; the caller learns it from the result.
        delete qt;
        return false;
    }
    // The application does not take ownership of the translator; as a child of app it stays alive
    // while in use.
    return QCoreApplication::installTranslator(qt);
}

// Returned without a parent, so the caller has to take it over.
QWidget* makeLegalView() {
    auto* scroll = new QScrollArea;
    auto* label = new QLabel(legalNoticeText());
    label->setWordWrap(true);
    label->setMargin(16);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(label);
    // Lets the label follow the width of the view and wrap its text there.
    scroll->setWidgetResizable(true);
    scroll->resize(480, 320);
    return scroll;
}

SplashScreen::SplashScreen(const QString& version, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), version_(version) {
    // Closing destroys the object, so it must be created with new and not be used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(420, 220);
}

void SplashScreen::showFor(Scheduler& scheduler, double seconds) {
    // Centred on the screen, where a dialog without a window opens (the legal
    // notes): nothing else places it when no window manager runs.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // The cursor may be on no known screen. With no screen at all the window opens unplaced.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(centredOver(area, size(), area).topLeft());
    }
    show();
    QPointer<SplashScreen> self(this);
    scheduler.after(seconds, [self] {
        // A click may have closed and deleted the window before the time is up.
        if (self) self->close();
    });
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
    p.setPen(Theme::preview);
    // A one-pixel outline reaches a pixel beyond the rectangle's width and height, hence the -1,
    // or its right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont f = font();
    f.setPointSize(28);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Shifts the centre by trimming the rectangle: at a height of 220 the name is centred on y 90
    // and the version below on y 150.
    p.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, texts::appName);
    f.setPointSize(11);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(200, 200, 200));
    p.drawText(rect().adjusted(0, 80, 0, 0), Qt::AlignCenter, texts::version(version_));
}

void SplashScreen::mousePressEvent(QMouseEvent*) { close(); }

}  // namespace zevor
