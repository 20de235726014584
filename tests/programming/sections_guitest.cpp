// The inspector's embedded editors on their own: the effects list, the text
// style, the generated picture, the prize board and the screens picker. Each
// shows the value it is given and announces the whole value on every edit.
#include "programming/EffectsSection.h"
#include "programming/PayloadSections.h"
#include "programming/Pickers.h"
#include "programming/SectionRules.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QFile>

#include <deque>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

// Replaces the colour dialog, so that a test decides the answer beforehand. Answers are used first
// in, first out; each must be queued before the control's choose() is called, because the call
// returns at once.
struct QueuedChooser final : ColorChooser {
    std::optional<QColor> choose(const QColor& initial, const QString&) override {
        offered.push_back(initial);
        // An empty queue counts as a dialog closed without a choice. It also keeps front() from
        // being called on an empty deque, which is undefined.
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<QColor>> answers;
    std::vector<QColor> offered;
};

// Lets pending work finish after an edit. With no event loop running, processEvents() leaves
// deleteLater() objects alive, so their DeferredDelete events are sent by hand. Handling one event
// can post another, hence three rounds instead of one.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Finds an entry by its exact text. Group headings are separators that carry text too, so they are
// passed over; without that, a heading with the same text as an entry could be returned. Gives
// null when nothing matches.
QAction* menuEntry(QMenu* m, const QString& text) {
    for (QAction* a : m->actions())
        if (a->text() == text && !a->isSeparator()) return a;
    return nullptr;
}

// The effects section holding the list that it last announced, as its host does.
struct EffectsRig {
    // Must stay declared before section, which is built with its address: members are built in
    // this order and destroyed in reverse, so the chooser outlives its user.
    QueuedChooser colors;
    EffectsSection section{&colors};
    // One complete list per edited signal, so the size counts the edits and back() is the latest
    // state.
    std::vector<std::vector<VideoEffect>> announced;
    EffectsRig() {
        QObject::connect(&section, &EffectsSection::edited, [this](const std::vector<VideoEffect>& l) {
            announced.push_back(l);
        });
        // The section has to be shown, because isVisible() is false for children of a hidden
        // widget and the tests check the remove-all button with it.
        section.resize(360, 800);
        section.show();
    }
    // Adds an effect the way a user does, through the menu, so the section itself makes the effect
    // and announces it. The ASSERT leaves only this function, not the calling test.
    void add(VideoEffectKind k) {
        QAction* a = menuEntry(section.addMenu(), label(k));
        ASSERT_NE(a, nullptr) << label(k).toStdString();
        a->trigger();
        settle();
    }
    const std::vector<VideoEffect>& list() const { return section.effects(); }
};

}  // namespace

TEST(EffectsSectionView, AddingMovingAndRemovingFollowTheList) {
    EffectsRig r;
    EXPECT_TRUE(r.section.blocks().empty());
    EXPECT_FALSE(r.section.removeAllButton()->isVisible());
    // The menu lists the four groups' kinds, each under its group.
    QStringList entries;
    // The mark in front of separators tells a group heading from an entry, so the positions below
    // check the grouping as well as the order.
    for (QAction* a : r.section.addMenu()->actions()) entries << (a->isSeparator() ? "§" + a->text() : a->text());
    EXPECT_EQ(entries.indexOf("§Colore"), 0);
    // With the first heading at 0 and the second at 8, the colour group has seven entries. The
    // last heading at size - 3 leaves two entries below it, the final one being twirl.
    EXPECT_EQ(entries.indexOf("§Sfocature"), 8);
    EXPECT_EQ(entries.indexOf("§Distorsioni"), entries.size() - 3);
    EXPECT_EQ(entries.last(), label(VideoEffectKind::twirl));

    r.add(VideoEffectKind::hue);
    ASSERT_EQ(r.section.blocks().size(), 1u);
    // A lone block is both first and last, so it can move neither way.
    EXPECT_FALSE(r.section.blocks()[0].up->isEnabled());
    EXPECT_FALSE(r.section.blocks()[0].down->isEnabled());
    EXPECT_TRUE(r.section.removeAllButton()->isVisible());
    // A hue shows its default 1.2 rad as 69°.
    EXPECT_EQ(r.section.blocks()[0].values[0]->text(), "69°");

    r.add(VideoEffectKind::blur);
    r.add(VideoEffectKind::hue);  // the same kind again
    ASSERT_EQ(r.list().size(), 3u);
    // Three additions, three announcements: an addition must not be announced twice.
    EXPECT_EQ(r.announced.size(), 3u);
    const auto& b = r.section.blocks();
    EXPECT_FALSE(b[0].up->isEnabled());
    EXPECT_TRUE(b[0].down->isEnabled());
    EXPECT_TRUE(b[1].up->isEnabled());
    EXPECT_TRUE(b[1].down->isEnabled());
    EXPECT_TRUE(b[2].up->isEnabled());
    EXPECT_FALSE(b[2].down->isEnabled());
    // Copied before the click, since list() refers to the live list and the entry at index 1 is
    // another effect afterwards. Kind alone couldn't identify an effect, as two hues are present.
    const QUuid middle = r.list()[1].id;
    r.section.blocks()[1].up->click();
    settle();
    EXPECT_EQ(r.list()[0].id, middle);
    EXPECT_EQ(r.list()[0].kind, VideoEffectKind::blur);
    EXPECT_EQ(r.announced.back(), r.list());
    // Each block follows its effect after the move.
    EXPECT_FALSE(r.section.blocks()[0].up->isEnabled());
    // The slider count is compared with blur's parameter table, which shows that the block in
    // first place was matched to the effect now there.
    EXPECT_EQ(r.section.blocks()[0].sliders.size(), params(VideoEffectKind::blur).size());

    // The order is now blur, hue, hue, so this removes the last one.
    r.section.blocks()[2].remove->click();
    settle();
    EXPECT_EQ(r.list().size(), 2u);
    r.section.removeAllButton()->click();
    settle();
    EXPECT_TRUE(r.list().empty());
    // Clearing announces an empty list, so a listener learns of it like any other edit.
    EXPECT_TRUE(r.announced.back().empty());
    EXPECT_FALSE(r.section.removeAllButton()->isVisible());
}

TEST(EffectsSectionView, SlidersSwitchResetAndTheMonochromeColour) {
    EffectsRig r;
    r.add(VideoEffectKind::monochrome);
    ASSERT_EQ(r.section.blocks().size(), 1u);
    const auto& mono = r.section.blocks()[0];
    ASSERT_EQ(mono.sliders.size(), 1u);
    EXPECT_EQ(params(VideoEffectKind::monochrome)[0].label, "Intensità");
    EXPECT_EQ(mono.values[0]->text(), "100%");
    ASSERT_NE(mono.color, nullptr);
    EXPECT_EQ(mono.color->color(), QColor(Qt::white));
    r.colors.answers.push_back(QColor(255, 0, 0));
    // Takes the red queued just before. The colour is stored as upper-case hex with a leading #.
    mono.color->choose();
    EXPECT_EQ(r.list()[0].color, "#FF0000");

    // Switched off: sliders and colour greyed, the buttons still work.
    mono.enabled->click();
    // After this the blocks are fetched from the section again instead of through mono, so the
    // checks read the current widgets.
    settle();
    EXPECT_FALSE(r.list()[0].enabled);
    EXPECT_FALSE(r.section.blocks()[0].sliders[0]->isEnabled());
    EXPECT_FALSE(r.section.blocks()[0].color->isEnabled());
    EXPECT_TRUE(r.section.blocks()[0].reset->isEnabled());
    EXPECT_TRUE(r.section.blocks()[0].remove->isEnabled());

    // Reset brings the defaults back and keeps the switch and the colour.
    r.section.blocks()[0].sliders[0]->setValue(200);
    // Proves that the slider really changed the stored value, even in a block that is switched
    // off. Without this, the reset check below would pass with nothing to reset.
    ASSERT_NE(r.list()[0].params[0], 1.0);
    r.section.blocks()[0].reset->click();
    settle();
    EXPECT_EQ(r.list()[0].params, std::vector<double>{1.0});
    EXPECT_FALSE(r.list()[0].enabled);
    EXPECT_EQ(r.list()[0].color, "#FF0000");

    // An invert block has no sliders.
    r.add(VideoEffectKind::invert);
    EXPECT_TRUE(r.section.blocks()[1].sliders.empty());
    // Kinds without a colour have a null pointer here, so code that goes through the blocks must
    // test it first.
    EXPECT_EQ(r.section.blocks()[1].color, nullptr);
}

TEST(EffectsSectionView, AShortParameterListShowsDefaultsAndASliderFillsTheGap) {
    EffectsRig r;
    VideoEffect fx(VideoEffectKind::color);
    // Makes an effect with fewer stored parameters than its table lists. The section has to cope
    // with this without reading past the end.
    fx.params.clear();
    r.section.setEffects({fx});
    settle();
    const auto& table = params(VideoEffectKind::color);
    // The second slider is used below, so the table must have at least two rows.
    ASSERT_GE(table.size(), 2u);
    const auto& b = r.section.blocks()[0];
    for (size_t i = 0; i < table.size(); ++i) EXPECT_NEAR(b.sliders[i]->doubleValue(), table[i].defaultValue, 0.01);
    EXPECT_TRUE(r.announced.empty());  // showing writes nothing
    DoubleSlider* second = b.sliders[1];
    // Moves index 1 while nothing is stored for index 0.
    second->setValue(second->maximum());
    ASSERT_FALSE(r.announced.empty());
    const auto& stored = r.announced.back()[0].params;
    // The stored list grows just far enough to hold the moved parameter: index 1 needs two
    // entries, and the gap at index 0 gets its table default, not zero.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], table[0].defaultValue);
    EXPECT_NEAR(stored[1], table[1].maximum, 1e-9);
    // The slider being moved is the same widget after the list came back.
    r.section.setEffects(r.announced.back());
    // Comparing the pointers shows that the block was updated in place. Rebuilding it would
    // destroy the slider in the middle of a drag.
    EXPECT_EQ(r.section.blocks()[0].sliders[1], second);
}

TEST(TextStyleSectionView, RowsFontsSizeAndColoursFollowTheStyle) {
    QueuedChooser colors;
    TextStyleSection s(&colors);
    std::vector<TextStyle> announced;
    QObject::connect(&s, &TextStyleSection::edited, [&](const TextStyle& t) { announced.push_back(t); });
    s.show();
    TextStyle t;
    // A font name that the picker doesn't offer: the picker shows no choice, index -1, but the
    // style must keep the name.
    t.fontName = "Comic";
    t.size = 7.9;
    // Spaces around the value and a missing # are accepted when reading: ff8000 gives 255, 128, 0.
    t.color = " ff8000 ";
    s.setStyle(t);
    EXPECT_EQ(s.visibleRows(), 8);
    EXPECT_EQ(s.font()->currentIndex(), -1);
    EXPECT_EQ(s.font()->count(), 11);
    // The percentage is cut, not rounded: 7.9 shows as 7%.
    EXPECT_EQ(s.sizeValue()->text(), "7%");
    EXPECT_EQ(s.color()->color(), QColor(255, 128, 0));
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(s.style().fontName, "Comic");

    // Turning the box on reveals two more rows, 8 to 10.
    s.background()->click();
    EXPECT_EQ(s.visibleRows(), 10);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_TRUE(announced.back().background);
    EXPECT_EQ(announced.back().color, " ff8000 ");  // untouched until a colour is picked
    colors.answers.push_back(QColor(0x12, 0x34, 0x56));
    s.color()->choose();
    EXPECT_EQ(announced.back().color, "#123456");
    s.font()->setCurrentIndex(3);
    // setCurrentIndex() from code doesn't make a QComboBox emit activated, which stands for a
    // user's choice, so the signal is sent by hand. The index has to be set first, so that both
    // agree.
    emit s.font()->activated(3);
    EXPECT_EQ(announced.back().fontName, "Gill Sans");
    s.alignButton(2)->click();
    EXPECT_EQ(announced.back().align, TextAlign::right);
    // Typing writes each change; a style coming back keeps the typed text.
    s.content()->setPlainText("Buonasera");
    EXPECT_EQ(announced.back().content, "Buonasera");
    // Gives the section its own announcement back, as happens when the owner stores an edit and
    // fills the section again.
    s.setStyle(announced.back());
    EXPECT_EQ(s.content()->toPlainText(), "Buonasera");
    // Turning the box off keeps its colour and opacity.
    s.background()->click();
    EXPECT_EQ(s.visibleRows(), 8);
    // The test never sets an opacity, so 0.6 is the default and has survived both switching on and
    // switching off.
    EXPECT_EQ(announced.back().backgroundOpacity, 0.6);
}

TEST(GeneratorSectionView, EachStyleShowsItsControlsAndKeepsTheOthersValues) {
    QueuedChooser colors;
    GeneratorSection s(&colors);
    std::vector<GeneratorSpec> announced;
    QObject::connect(&s, &GeneratorSection::edited, [&](const GeneratorSpec& g) { announced.push_back(g); });
    s.show();
    struct Case {
        GeneratorStyle style;
        QStringList labels;
    };
    // Only the style is set on each spec, so the 16 in the labels is the default number of
    // divisions.
    const std::vector<Case> cases{
        {GeneratorStyle::solid, {"Tipo", "Colore"}},
        {GeneratorStyle::gradient, {"Tipo", "Da", "A", "Dall'alto in basso"}},
        {GeneratorStyle::bars,
         {"Tipo", "Barre al 75% e scala di grigi: per controllare colori e livelli dei proiettori."}},
        {GeneratorStyle::grid, {"Tipo", "Linee / riquadri", "Fondo", "Riquadri in larghezza: 16"}},
        {GeneratorStyle::checker, {"Tipo", "Linee / riquadri", "Fondo", "Riquadri in larghezza: 16"}},
    };
    // One section goes through all the styles in turn, so controls left over from the style before
    // would show up in the label list.
    for (const auto& c : cases) {
        GeneratorSpec g;
        g.style = c.style;
        s.setSpec(g);
        EXPECT_EQ(s.visibleLabels(), c.labels) << label(c.style).toStdString();
    }
    GeneratorSpec grid;
    grid.style = GeneratorStyle::grid;
    grid.color2 = "#00FF00";
    // The largest value the control allows, and not the default, so losing it on a change of style
    // would be noticed.
    grid.divisions = 64;
    s.setSpec(grid);
    EXPECT_EQ(s.divisions()->maximum(), 64);
    EXPECT_EQ(s.divisions()->minimum(), 2);
    s.style()->setCurrentIndex(0);
    // Sent by hand, as with the font picker: setting the index from code isn't a user's choice.
    // Index 0 is the solid style.
    emit s.style()->activated(0);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].style, GeneratorStyle::solid);
    // Solid shows neither the second colour nor the divisions, yet both must stay in the spec, so
    // that going back to the grid loses nothing.
    EXPECT_EQ(announced[0].color2, "#00FF00");
    EXPECT_EQ(announced[0].divisions, 64);
    // A colour name shows white; picking red stores #FF0000.
    GeneratorSpec named;
    // A name isn't read as a colour here, only hex is; showing white leaves the stored text alone
    // until a colour is picked.
    named.color1 = "red";
    s.setSpec(named);
    EXPECT_EQ(s.color1()->color(), QColor(Qt::white));
    colors.answers.push_back(QColor(255, 0, 0));
    s.color1()->choose();
    EXPECT_EQ(announced.back().color1, "#FF0000");
}

TEST(BoardSectionView, PrizesTextBoxesAndTheDraw) {
    QueuedChooser colors;
    int consoles = 0;
    BoardSection::Host host;
    host.openConsole = [&] { ++consoles; };
    BoardSection s(&colors, host);
    std::vector<BoardSpec> announced;
    QObject::connect(&s, &BoardSection::edited, [&](const BoardSpec& b) { announced.push_back(b); });
    BoardSpec spec;
    spec.prizes.resize(3);
    spec.prizes[0].label = "1 €";
    spec.prizes[1].label = "10 €";
    spec.prizes[2].label = "100 €";
    s.setSpec(spec);
    s.show();
    settle();
    // One line per prize, in order. The same text is read back on editing, so line breaks separate
    // prizes.
    EXPECT_EQ(s.prizes()->toPlainText(), "1 €\n10 €\n100 €");
    EXPECT_EQ(s.prizeColours().size(), 3u);
    EXPECT_EQ(s.plateWidthValue()->text(), "25%");
    // isVisibleTo() asks whether the label would show if the section did, so the answer doesn't
    // depend on the state of the window.
    EXPECT_EQ(s.pairing()->isVisibleTo(&s), false);

    // Each keystroke applies the text; the first line keeps its prize.
    s.prizes()->setPlainText("uno\n10 €\n100 €\n1000 €");
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back().prizes.size(), 4u);
    // Renaming a line must keep the prize's id, because the boxes refer to prizes by id. Here "1
    // €" becomes "uno" under the old id, and the fourth line adds a prize.
    EXPECT_EQ(announced.back().prizes[0].id, spec.prizes[0].id);
    EXPECT_EQ(announced.back().prizes[0].label, "uno");
    EXPECT_EQ(s.prizeColours().size(), 4u);

    s.reveal()->click();
    EXPECT_TRUE(s.pairing()->isVisibleTo(&s));
    EXPECT_EQ(s.pairing()->text(), "da fare");
    EXPECT_EQ(s.drawButton()->text(), "Sorteggia i pacchi");
    // One picker per box, and as many boxes as prizes: four after the edit above.
    EXPECT_EQ(s.boxes().size(), 4u);
    s.drawButton()->click();
    // The test doesn't fix which prize lands in which box. It checks that the draw is complete,
    // then compares each picker with the announced boxes.
    EXPECT_TRUE(announced.back().isAssigned());
    EXPECT_EQ(s.pairing()->text(), "4 pacchi assegnati");
    EXPECT_EQ(s.drawButton()->text(), "Sorteggia di nuovo");
    // Each box picker shows the prize drawn into it.
    for (size_t b = 0; b < 4; ++b) EXPECT_EQ(s.boxes()[b]->currentData().toUuid(), *announced.back().boxes[b]);

    // "Quelli sopra scendono" is off limits for dimmed or struck prizes.
    s.eliminated()->setCurrentIndex(1);
    // Index 1 is the dim style. Sent by hand, because setting the index from code emits no
    // activated signal.
    emit s.eliminated()->activated(1);
    EXPECT_EQ(announced.back().eliminatedStyle, BoardEliminatedStyle::dim);
    EXPECT_FALSE(s.compact()->isEnabled());
    // The console button is found by being the last QPushButton among the children, so a push
    // button added after it would be clicked instead.
    s.findChildren<QPushButton*>().last()->click();
    EXPECT_EQ(consoles, 1);
}

// A sound file removed while the section shows turns its row red at the next fill, without the
// rows being rebuilt; one put back turns it usable again.
TEST(BoardSectionView, ASoundFileRemovedMeanwhileShowsAtTheNextFill) {
    QTemporaryDir dir;
    const QString sound = dir.filePath("gong.wav");
    // Creates an empty file; the temporary QFile closes it at the end of the statement. An empty
    // file is enough, since the play button depends on the file being there.
    QFile(sound).open(QIODevice::WriteOnly);
    QueuedChooser colors;
    // A host with no callbacks set is enough here, as no button is clicked.
    BoardSection s(&colors, BoardSection::Host{});
    BoardSpec spec;
    spec.prizes.resize(1);
    spec.prizes[0].label = "Gong";
    spec.prizes[0].soundPath = sound;
    s.setSpec(spec);
    s.show();
    settle();
    ASSERT_EQ(s.soundPlayButtons().size(), 1u);
    // Kept to compare with the row after the refill. The checks through this pointer hold only
    // while the row isn't rebuilt.
    QAbstractButton* play = s.soundPlayButtons()[0];
    EXPECT_TRUE(play->isEnabled());
    ASSERT_TRUE(QFile::remove(sound));
    spec.title = "di nuovo";  // any change fills the section again
    s.setSpec(spec);
    ASSERT_EQ(s.soundPlayButtons()[0], play);  // the same row, not rebuilt
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(play->toolTip().startsWith("File non trovato: "));
    QFile(sound).open(QIODevice::WriteOnly);
    spec.title = "ancora";
    s.setSpec(spec);
    EXPECT_TRUE(play->isEnabled());
}

// The sound panel offers every audio type the system knows, not a fixed few.
TEST(BoardSectionView, TheSoundPanelListsEveryAudioTypeTheSystemKnows) {
    const QString filter = BoardEdit::soundFileFilter();
    EXPECT_TRUE(filter.startsWith("Audio (*.")) << filter.toStdString();
    // A pattern must be followed by a space or the closing bracket, so a longer extension that
    // merely starts the same way doesn't count as a match.
    for (const char* pattern : {"*.wav", "*.mp3", "*.flac", "*.ogg", "*.opus", "*.m4a", "*.aiff", "*.mka", "*.wma"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern) + QLatin1Char(' ')) || filter.contains(QLatin1String(pattern) + QLatin1Char(')')))
            << pattern;
    EXPECT_FALSE(filter.contains("*.mp4 ")) << "a video type";
}

TEST(BoardSectionView, APrizesSoundIsChosenPlayedAndTakenAway) {
    QTemporaryDir dir;
    const QString sound = dir.filePath("gong.wav");
    QFile(sound).open(QIODevice::WriteOnly);
    QueuedChooser colors;
    // An empty optional stands for the general whoosh, an id for that prize's own sound.
    std::vector<std::optional<QUuid>> played;
    QStringList asked;
    BoardSection::Host host;
    host.previewSound = [&](const std::optional<QUuid>& p) { played.push_back(p); };
    // Replaces the file dialog: it records the label it was asked for and always answers with the
    // file that exists.
    host.chooseSound = [&](const QString& label) -> std::optional<QString> {
        asked << label;
        return sound;
    };
    BoardSection s(&colors, host);
    std::vector<BoardSpec> announced;
    QObject::connect(&s, &BoardSection::edited, [&](const BoardSpec& b) { announced.push_back(b); });
    BoardSpec spec;
    spec.prizes.resize(2);
    spec.prizes[0].label = "Gong";
    spec.prizes[1].label = "Altro";
    // This file is never created, so the second row starts with a missing sound while the first
    // has none at all.
    spec.prizes[1].soundPath = dir.filePath("manca.wav");
    s.setSpec(spec);
    s.show();
    settle();
    // Gives the first visible button whose tooltip starts with the text. Tests look buttons up
    // again after each edit, since an edit can change which ones a row shows.
    auto button = [&](const QString& tip) -> SymbolButton* {
        for (auto* b : s.findChildren<SymbolButton*>())
            if (b->isVisible() && b->toolTip().startsWith(tip)) return b;
        return nullptr;
    };
    // A missing file: its play button is off and says so.
    SymbolButton* missing = button("File non trovato: ");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isEnabled());
    button("Assegna un suono speciale")->click();
    settle();
    // The label tells which row asked. The second prize already has a sound, so the assign button
    // belongs to "Gong".
    EXPECT_EQ(asked, QStringList{"Gong"});
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back().prizes[0].soundPath, sound);
    SymbolButton* play = button("Ascolta: gong.wav");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->isEnabled());
    play->click();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], spec.prizes[0].id);
    button("Ascolta il whoosh")->click();
    EXPECT_EQ(played.back(), std::nullopt);
    button("Togli il suono speciale")->click();
    settle();
    EXPECT_EQ(announced.back().prizes[0].soundPath, std::nullopt);
    // Both prizes had a sound at that moment. Taking away the first must leave the second's path,
    // even though its file is missing.
    EXPECT_EQ(announced.back().prizes[1].soundPath, spec.prizes[1].soundPath);
}

TEST(ScreensPickerView, TicksKeepTheirOrderAndTheMainSwitchFollowsTheList) {
    ScreensPicker p;
    std::vector<std::vector<QUuid>> announced;
    QObject::connect(&p, &ScreensPicker::edited, [&](const std::vector<QUuid>& l) { announced.push_back(l); });
    StageScreen one, two;
    one.name = "Sinistro";
    two.name = "Destro";
    p.setScreens({one, two});
    // An empty selection means the main screen, which is why its switch starts on and the caption
    // is hidden.
    p.setSelection({});
    p.show();
    EXPECT_TRUE(p.previewScreen()->isChecked());
    EXPECT_FALSE(p.caption()->isVisible());
    ASSERT_EQ(p.screenBoxes().size(), 2u);
    EXPECT_EQ(p.screenBoxes()[0]->text(), "Sinistro");
    p.screenBoxes()[1]->click();
    p.screenBoxes()[0]->click();
    ASSERT_EQ(announced.size(), 2u);
    // The second box was ticked first, so its id comes first: the list keeps the order of ticking,
    // not that of the layout.
    EXPECT_EQ(announced.back(), (std::vector<QUuid>{two.id, one.id}));
    EXPECT_FALSE(p.previewScreen()->isChecked());
    EXPECT_TRUE(p.caption()->isVisible());
    // Turning the main switch off does nothing; on empties the list.
    p.screenBoxes()[0]->click();
    // Unticking both makes the third and fourth announcements. The list is empty again, so the
    // main switch comes back on by itself.
    p.screenBoxes()[1]->click();
    EXPECT_TRUE(announced.back().empty());
    EXPECT_TRUE(p.previewScreen()->isChecked());
    p.previewScreen()->click();
    EXPECT_TRUE(p.previewScreen()->isChecked());
    // Still four: the click on the main switch, already on, was undone without announcing
    // anything.
    EXPECT_EQ(announced.size(), 4u);
    // Screens that are gone from the layout stay in the list.
    p.setSelection({QUuid::createUuid()});
    // The list holds an id that matches no box. The main switch follows whether the list is empty,
    // not whether a box is ticked, so it goes off with both boxes clear.
    EXPECT_FALSE(p.previewScreen()->isChecked());
    EXPECT_FALSE(p.screenBoxes()[0]->isChecked());
    EXPECT_TRUE(p.caption()->isVisible());
}
