/*
 * Checks that system errors, given as a code or as text inside a message, gain an Italian reason
 * with the system's wording kept in parentheses. The expected strings are built from
 * qt_error_string at run time, so they match whatever wording the platform uses.
 */
#include "platform/SystemErrors.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using namespace zevor;

TEST(SystemErrors, CommonErrorsGetAnItalianReasonBeforeTheSystemText) {
    struct Case {
        int code;
        QString reason;
    };
    const Case cases[] = {
        {EACCES, QStringLiteral("permesso negato")},
        {ENOENT, QStringLiteral("il file o la cartella non esiste")},
        {ENOSPC, QStringLiteral("spazio su disco esaurito")},
        {EROFS, QStringLiteral("il disco è in sola lettura")},
        {EDQUOT, QStringLiteral("spazio concesso esaurito")},
    };
    for (const Case& c : cases) {
        const QString system = qt_error_string(c.code);
        EXPECT_EQ(systemErrorText(c.code), c.reason + QStringLiteral(" (") + system + QLatin1Char(')'));
        // Inside a message the system text is replaced in place.
        EXPECT_EQ(systemErrorText(QStringLiteral("Resoconto non creato: ") + system),
                  QStringLiteral("Resoconto non creato: ") + c.reason + QStringLiteral(" (") + system + QLatin1Char(')'));
    }
    // Others keep the system's text alone.
    EXPECT_EQ(systemErrorText(EXDEV), qt_error_string(EXDEV));
    // A text with no known system wording in it passes through unchanged, and an empty one stays
    // empty.
    EXPECT_EQ(systemErrorText(QStringLiteral("qualcosa di strano")), QStringLiteral("qualcosa di strano"));
    EXPECT_EQ(systemErrorText(QString()), QString());
}

TEST(SystemErrors, TheTextOfARealFailureIsRecognised) {
    QTemporaryDir dir;
    // The folder "manca" is never created and QFile does not create parent folders, so opening
    // fails with ENOENT even for writing.
    QFile f(dir.filePath(QStringLiteral("manca/file.txt")));
    ASSERT_FALSE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(systemErrorText(f.errorString()).startsWith(QStringLiteral("il file o la cartella non esiste (")))
        << systemErrorText(f.errorString()).toStdString();
}
