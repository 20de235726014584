// The metre field: typed values in the user's locale, committed on Return and
// on leaving the field, clamped; the stepper at its bounds; no edit without a change.
#include "study/views/MeterField.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zevor::study;

namespace {

// Each test builds a fresh window, acts on the field through the keyboard or the stepper, then
// reads the edited signal and the shown text. The window owns both children, so the pointers live
// as long as the struct. The locale is set before the value, and 10 reads the same in both
// locales, so a refused entry shows "10" again.
struct Field {
    QWidget window;
    MeterField* meters;
    QLineEdit* other;
    explicit Field(const char* locale) {
        meters = new MeterField(QStringLiteral("Larghezza della tela"), *stageFieldRange("wallWidth"), &window);
        other = new QLineEdit(&window);
        other->move(0, 40);
        meters->setLocale(QLocale(QString::fromLatin1(locale)));
        meters->setValue(10);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));  // focus moves only in the active window
    }
    void type(const QString& text, bool withReturn) {
        meters->field()->setFocus();
        // The typed keys replace the old text; without the selection they would be mixed into the
        // "10" already there.
        meters->field()->selectAll();
        QTest::keyClicks(meters->field(), text);
        if (withReturn)
            QTest::keyClick(meters->field(), Qt::Key_Return);
        else
            other->setFocus();  // leaving the field
        // Return must commit while the focus stays, so that case cannot pass through the commit
        // made on leaving.
        EXPECT_EQ(withReturn, meters->field()->hasFocus());
        QApplication::processEvents();
    }
};

}  // namespace

TEST(MeterFieldGui, TypingUnderBothLocales) {
    struct Case {
        const char* locale;
        QString text;
        bool withReturn;
        std::optional<double> edited;  // none: no edit
        QString shown;
    };
    const Case cases[] = {
        {"it_IT", "12,5", true, 12.5, "12,5"},
        {"it_IT", "7,25", false, 7.25, "7,25"},
        {"it_IT", "12.5", true, std::nullopt, "10"},  // not an Italian number
        {"en_US", "12.5", true, 12.5, "12.5"},
        {"en_US", "12,5", false, std::nullopt, "10"},
        {"en_US", "500", true, 200, "200"},  // clamped
        {"en_US", "0", true, 0.5, "0.5"},
        {"it_IT", "abc", true, std::nullopt, "10"},
        {"it_IT", "1e400", true, std::nullopt, "10"},
        {"it_IT", "10", true, std::nullopt, "10"},  // the same value: no edit
    };
    for (const auto& c : cases) {
        // The parentheses make a std::string first; two plain character pointers cannot be added.
        SCOPED_TRACE(c.locale + (" " + c.text.toStdString()));
        Field f(c.locale);
        // The spy starts after the constructor's setValue(10), so it counts only what the typing
        // causes.
        QSignalSpy edits(f.meters, &MeterField::edited);
        f.type(c.text, c.withReturn);
        if (c.edited) {
            ASSERT_EQ(edits.count(), 1);
            EXPECT_EQ(edits[0][0].toDouble(), *c.edited);
        } else {
            EXPECT_EQ(edits.count(), 0);
        }
        EXPECT_EQ(f.meters->field()->text(), c.shown);
    }
}

TEST(MeterFieldGui, StepperNeverLeavesTheRange) {
    Field f("it_IT");
    QSignalSpy edits(f.meters, &MeterField::edited);
    // From 199.8 a full step would pass 200, so the click lands on the bound and still counts as
    // one edit.
    f.meters->setValue(199.8);
    f.meters->stepUp()->click();
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toDouble(), 200);
    f.meters->stepUp()->click();  // at the bound
    EXPECT_EQ(edits.count(), 1);
    // Setting the value from code emits no edit: the count stays at the one from the first click.
    f.meters->setValue(0.5);
    f.meters->stepDown()->click();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(f.meters->field()->text(), "0,5");
}
