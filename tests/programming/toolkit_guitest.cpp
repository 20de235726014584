// The programming panels' toolkit: seconds field, slider, colour well,
// segmented control, form section, empty state, the bundled symbols, and the
// mouse wheel that scrolls a panel past fields without the focus.
#include "shell/PanelButton.h"
#include "model/CueVocabulary.h"
#include "programming/toolkit/FieldWheel.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/Sections.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest/qtestspontaneevent.h>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace zevor;

namespace {

// Keeps the values a signal carried.
template <class T> struct Recorder {
    // The connection hangs on `ctx`, so it ends with the recorder and a signal raised later cannot
    // reach freed `values`. The lambda holds `this`, so a recorder must stay where it was built;
    // its QObject member already forbids copying.
    template <class Sender, class Signal> Recorder(Sender* s, Signal sig) {
        QObject::connect(s, sig, &ctx, [this](T v) { values.push_back(v); });
    }
    int count() const { return int(values.size()); }
    QObject ctx;
    std::vector<T> values;
};

// Stands in for the colour dialog: each call takes the next answer from the front and notes the
// colour it was offered. An empty queue answers like a cancelled dialog, so an unexpected extra
// call changes nothing and does not block the test.
struct QueuedChooser final : ColorChooser {
    std::optional<QColor> choose(const QColor& initial, const QString&) override {
        offered.push_back(initial);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<QColor>> answers;
    std::vector<QColor> offered;
};

}  // namespace

TEST(SecondsField, ShowsTheLocalesDecimalsAndCommitsOnlyNumbersClamped) {
    SecondsField f;
    f.setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    struct Show {
        double v;
        QString text;
    };
    // The -4 is raised to 0 before `textFor` sees it, so that row shows how zero is written, not
    // how a negative is handled. 3.333 shows that two decimals are kept, and 2 that trailing zeros
    // are dropped.
    for (const auto& s : std::vector<Show>{{1.5, "1,5"}, {2, "2"}, {0.25, "0,25"}, {3.333, "3,33"}, {-4, "0"}})
        EXPECT_EQ(f.textFor(std::max(0.0, s.v)), s.text) << s.v;
    Recorder<double> spy(&f, &SecondsField::committed);
    struct Commit {
        QString typed;
        double value;
        QString shown;
        bool announced;
    };
    // The rows run in order on one field and lean on each other: "abc", "-3" and "-0,01" are
    // refused and fall back to the 2.75 committed by the second row. Too large a number is clamped
    // to `kMax` and announced, while a negative is not clamped to 0. The last row retypes the 1.26
    // that "1,256" was rounded to, so nothing is announced.
    const std::vector<Commit> steps{
        {"2,5", 2.5, "2,5", true},        {"2.75", 2.75, "2,75", true},  {"abc", 2.75, "2,75", false},
        {"-3", 2.75, "2,75", false},      {"-0,01", 2.75, "2,75", false},
        {"100000", SecondsField::kMax, f.textFor(SecondsField::kMax), true},
        {"1,256", 1.26, "1,26", true},    {"1,26", 1.26, "1,26", false},
    };
    for (const auto& s : steps) {
        const int before = int(spy.count());
        f.setText(s.typed);
        // Setting the text alone does not end an edit, so the signal that Enter or leaving the
        // field would raise is raised by hand.
        emit f.editingFinished();
        EXPECT_DOUBLE_EQ(f.value(), s.value) << s.typed.toStdString();
        EXPECT_EQ(f.text(), s.shown) << s.typed.toStdString();
        EXPECT_EQ(spy.count() > before, s.announced) << s.typed.toStdString();
    }
}

TEST(DoubleSlider, MapsItsRangeAndAnnouncesOnlyTheOperatorsMoves) {
    DoubleSlider s(0, 2);
    Recorder<double> spy(&s, &DoubleSlider::doubleValueMoved);
    s.setDoubleValue(0.5);
    // The slider counts in whole steps from 0 to 1000 across its range: 0.5 of 0 to 2 is a
    // quarter, hence 250, and step 1000 below reads back as 2.0.
    EXPECT_EQ(s.value(), 250);
    EXPECT_DOUBLE_EQ(s.doubleValue(), 0.5);
    EXPECT_EQ(spy.count(), 0);
    s.setDoubleValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s.value(), 0);
    // A plain `setValue` plays the operator's move. The count of exactly 1 after it also proves
    // that setting NaN, which moved the slider from 250 to 0, announced nothing.
    s.setValue(1000);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.values[0], 2.0);
}

TEST(ColorWell, StoresTheChosenColourAsUpperCaseHexWithoutOpacity) {
    QueuedChooser chooser;
    ColorWell well(&chooser);
    well.setHex(QStringLiteral("not a colour"));
    EXPECT_EQ(well.color(), QColor(Qt::white));
    // Connected after the unreadable text was set, so the counts below cover only what `choose`
    // does.
    Recorder<QString> spy(&well, &ColorWell::hexChanged);
    // One answer for each `choose` below: a colour, then a cancel that must leave both the hex and
    // the signal count as they were.
    chooser.answers = {QColor(0x12, 0xab, 0xef), std::nullopt};
    well.choose();
    EXPECT_EQ(chooser.offered.front(), QColor(Qt::white));
    EXPECT_EQ(well.hex(), QStringLiteral("#12ABEF"));
    ASSERT_EQ(spy.count(), 1);
    well.choose();  // cancelled
    EXPECT_EQ(well.hex(), QStringLiteral("#12ABEF"));
    EXPECT_EQ(spy.count(), 1);
}

TEST(Sections, SegmentedControlFormSectionAndEmptyState) {
    SegmentedControl seg({QStringLiteral("Griglia"), QStringLiteral("Lista")});
    Recorder<int> spy(&seg, &SegmentedControl::picked);
    seg.setCurrentIndex(0);
    EXPECT_TRUE(seg.button(0)->isActive());
    seg.button(1)->click();
    EXPECT_EQ(seg.currentIndex(), 1);
    EXPECT_FALSE(seg.button(0)->isActive());
    // Clicking the segment already chosen is not a new pick. The count of 1 covers the whole
    // sequence, so `setCurrentIndex(0)` did not announce itself either.
    seg.button(1)->click();
    EXPECT_EQ(spy.count(), 1);

    FormSection form(QStringLiteral("Tempi"));
    form.addRow(QStringLiteral("Pre-attesa"), new SecondsField);
    form.addRow(new SecondsField);
    EXPECT_EQ(form.rowCount(), 2);
    form.setFooter(QStringLiteral("In secondi"));
    EXPECT_EQ(form.footer(), QStringLiteral("In secondi"));

    EmptyState empty(QStringLiteral("list.bullet"), QStringLiteral("Titolo"), QStringLiteral("Messaggio"));
    EXPECT_EQ(empty.title(), QStringLiteral("Titolo"));
}

TEST(Icons, EverySymbolTheViewsNameHasABundledPicture) {
    // The list is gathered from the source text itself, so a symbol newly named in a view is
    // checked without touching this test.
    QStringList used;
    // Symbols named in the views' code.
    const QRegularExpression quoted(QStringLiteral(R"re(QStringLiteral\("([a-z0-9]+(?:\.[a-z0-9]+)+)"\))re"));
    // The study's cards take their symbols from here too.
    for (const char* dir : {ZEVOR_SOURCE_DIR "/src/programming", ZEVOR_SOURCE_DIR "/src/study"}) {
    QDirIterator it(QString::fromUtf8(dir), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = quoted.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            // These match the dotted pattern too but are not looked up as symbols: file names such
            // as "x.svg" and names that begin with "cue.".
            if (name.endsWith(QStringLiteral(".svg")) || name.startsWith(QStringLiteral("cue."))) continue;
            used << name;
        }
    }
    }
    // Symbols the views take from the cue vocabulary.
    for (CueLayer l : {CueLayer::background, CueLayer::main, CueLayer::windows, CueLayer::overlay}) used << symbol(l);
    // Walks the kinds by number from 0 up to `board`; a kind numbered after `board` would go
    // unchecked unless this bound moves with it.
    for (int k = 0; k <= int(CueKind::board); ++k) used << symbol(CueKind(k));
    used.removeDuplicates();
    // Guards against an empty pass: if the scan stopped finding names, the loop below would have
    // little to check and still succeed.
    ASSERT_GT(used.size(), 20);
    for (const auto& name : used) {
        EXPECT_TRUE(Icons::has(name)) << name.toStdString();
        // Each picture draws something (an SVG that does not parse gives a blank square).
        const QImage pic = Icons::pixmap(name, Qt::white, 24).toImage();
        bool drawn = false;
        for (int y = 0; y < pic.height() && !drawn; ++y)
            for (int x = 0; x < pic.width() && !drawn; ++x) drawn = pic.pixelColor(x, y).alpha() > 0;
        EXPECT_TRUE(drawn) << name.toStdString();
    }
    EXPECT_FALSE(Icons::has(QStringLiteral("no.such.symbol")));
    // A tinted picture really holds the colour.
    const QImage img = Icons::pixmap(QStringLiteral("stop.fill"), Qt::red, 24).toImage();
    // The middle pixel of the 24-pixel picture must lie inside the shape, so a filled symbol is
    // used. `rgb()` leaves the opacity out of the comparison.
    EXPECT_EQ(img.pixelColor(12, 12).rgb(), QColor(Qt::red).rgb());
}

namespace {

// One notch of a mouse wheel over the middle of `w`, delivered as the window
// system delivers it: the application gives the focus, then offers the turn
// to `w` and, while it is refused, to each widget holding it.
void wheelNotch(QWidget* w, int notches) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // Qt counts 120 for one notch, and a negative angle scrolls down. So positive `notches` move a
    // panel down and negative ones move it up.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // Qt gives focus by wheel only for events marked as coming from the window system. `sendEvent`
    // would clear this mark, which is why `notify` is called directly; without it the focus check
    // in the test below would prove nothing.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
}

}  // namespace

TEST(FieldWheel, AFieldWithoutTheFocusLetsTheWheelScrollItsPanelAndTakesItOnceFocused) {
    installFieldWheelGuard(*qApp);
    installFieldWheelGuard(*qApp);  // once only
    // The guard is a child of the application, so counting those children shows whether the second
    // install added another.
    int guards = 0;
    for (QObject* o : qApp->children()) guards += qobject_cast<FieldWheelGuard*>(o) != nullptr;
    EXPECT_EQ(guards, 1);

    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<double(QWidget*)> value;
    };
    // Each field starts away from both ends of its range, so a turn in either direction would
    // change its value. `value` casts to the type its own `make` built, so the two must be changed
    // together.
    const std::vector<Case> cases = {
        {"drop-down",
         [] {
             auto* c = new QComboBox;
             c->addItems({QStringLiteral("Taglio"), QStringLiteral("Dissolvenza incrociata"), QStringLiteral("Fade via nero")});
             c->setCurrentIndex(1);
             return c;
         },
         [](QWidget* w) { return double(static_cast<QComboBox*>(w)->currentIndex()); }},
        {"spin box",
         [] {
             auto* s = new QSpinBox;
             s->setRange(0, 100);
             s->setValue(50);
             return s;
         },
         [](QWidget* w) { return double(static_cast<QSpinBox*>(w)->value()); }},
        {"seconds box",
         [] {
             auto* s = new QDoubleSpinBox;
             s->setRange(0, 100);
             s->setValue(3);
             return s;
         },
         [](QWidget* w) { return static_cast<QDoubleSpinBox*>(w)->value(); }},
        {"slider",
         [] {
             auto* s = new DoubleSlider(0, 1);
             s->setDoubleValue(0.5);
             return s;
         },
         [](QWidget* w) { return static_cast<DoubleSlider*>(w)->doubleValue(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* before = new QSpinBox;  // where the keyboard is at first
        column->addWidget(before);
        // The field sits low enough to be away from the top yet within the 400-pixel window, and
        // the larger space after it gives the panel room to scroll.
        column->addSpacing(300);
        QWidget* field = c.make();
        column->addWidget(field);
        column->addSpacing(1500);
        scroll->setWidget(content);
        outer->addWidget(scroll);
        window.resize(300, 400);
        window.show();
        // A widget has the keyboard focus only in the active window, so without this the
        // `hasFocus` check further down could fail for the wrong reason.
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        const double start = c.value(field);

        // The bar starts at 0, so only a downward turn can show that the panel scrolled.
        wheelNotch(field, 1);
        EXPECT_EQ(c.value(field), start) << "the wheel changed a field without the focus";
        EXPECT_FALSE(field->hasFocus()) << "the wheel gave the field the focus";
        EXPECT_GT(bar->value(), 0) << "the panel did not scroll";

        // Given the focus (a click or Tab), the field takes the wheel.
        const int scrolled = bar->value();
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // Turned upwards this time: the bar is now above 0, so a turn that leaked through to the
        // panel would move it and fail the last check.
        wheelNotch(field, -1);
        EXPECT_NE(c.value(field), start) << "a focused field did not take the wheel";
        EXPECT_EQ(bar->value(), scrolled);
    }

    // A scroll bar is no field: it keeps the wheel.
    QScrollBar bar(Qt::Vertical);
    // QScrollBar shares its base class QAbstractSlider with QSlider, so a test for that base alone
    // would wrongly count it as a field.
    EXPECT_FALSE(FieldWheelGuard::isField(&bar));
}
