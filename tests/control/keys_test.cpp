// The show keys: key × modifiers × text being edited × window × a document on
// air → the command sent, or the key passed on.
#include "ControllerRig.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

struct Press {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool editing = false;
    const char* window = "main";
    bool inMain = true;
    bool document = false;
};

// What reached the command hook for one key press ("" = the key was passed on).
std::string outcome(const Press& p) {
    Rig r;
    auto& c = r.withCues(2);
    if (p.document) {
        Cue doc = Rig::cue(QStringLiteral("D"), CueKind::image);
        doc.filePath = QStringLiteral("/shows/slides.pdf");
        r.engine.go(doc);
    } else {
        r.engine.go(Rig::cue(QStringLiteral("V"), CueKind::video));
    }
    r.forget();
    const QKeyEvent event(QEvent::KeyPress, p.key, p.modifiers);
    const bool used = c.handleKey(ShowKeyPress::from(event, p.editing, QString::fromUtf8(p.window), p.inMain));
    std::string sent;
    for (const auto& s : r.sent) sent += (sent.empty() ? "" : ",") + std::string(rawValue(s.action));
    EXPECT_EQ(used, !sent.empty()) << sent;
    return sent;
}

}  // namespace

TEST(ShowKeys, KeyTable) {
    struct Row {
        Press press;
        const char* sent;
    };
    const Row rows[] = {
        {{Qt::Key_Space}, "go"},
        {{Qt::Key_Space, Qt::NoModifier, true}, ""},                       // typing a blank
        {{Qt::Key_Space, Qt::NoModifier, false, "layout", false}, ""},     // another window
        {{Qt::Key_Space, Qt::ShiftModifier}, ""},
        {{Qt::Key_Space, Qt::KeypadModifier}, "go"},                       // the keypad flag is no modifier
        {{Qt::Key_Escape}, "stopAll"},
        {{Qt::Key_Escape, Qt::NoModifier, true}, "stopAll"},               // the panic key works while typing
        {{Qt::Key_Escape, Qt::NoModifier, false, "inspector", false}, "stopAll"},
        {{Qt::Key_Escape, Qt::NoModifier, false, "layout", false}, ""},
        {{Qt::Key_Escape, Qt::NoModifier, false, "mapping", false}, ""},
        {{Qt::Key_Escape, Qt::NoModifier, false, "guide", false}, ""},
        // Ids, not titles: a window titled like the guide is not the guide.
        {{Qt::Key_Escape, Qt::NoModifier, false, "Guida KIVO Zevor", false}, "stopAll"},
        {{Qt::Key_Escape, Qt::AltModifier}, ""},
        {{Qt::Key_PageUp}, "previousPage"},
        {{Qt::Key_PageUp, Qt::NoModifier, false, "layout", false}, "previousPage"},
        {{Qt::Key_PageUp, Qt::NoModifier, true}, ""},
        {{Qt::Key_PageDown}, "go"},
        {{Qt::Key_PageDown, Qt::NoModifier, false, "main", true, true}, "nextPage"},
        {{Qt::Key_PageDown, Qt::ControlModifier, false, "main", true, true}, ""},
        {{Qt::Key_PageDown, Qt::NoModifier, true, "main", true, true}, ""},
        {{Qt::Key_Right}, ""},                                             // a video on air: passed on
        {{Qt::Key_Right, Qt::NoModifier, false, "main", true, true}, "nextPage"},
        {{Qt::Key_Left, Qt::NoModifier, false, "main", true, true}, "previousPage"},
        {{Qt::Key_Left, Qt::MetaModifier, false, "main", true, true}, ""},
        {{Qt::Key_Left, Qt::NoModifier, true, "main", true, true}, ""},
        {{Qt::Key_Left, Qt::NoModifier, false, "layout", false, true}, ""},
        {{Qt::Key_Return}, ""},
        {{Qt::Key_A}, ""},
    };
    for (const auto& row : rows) {
        const auto& p = row.press;
        EXPECT_EQ(outcome(p), row.sent) << "key " << std::hex << p.key << std::dec << " mods " << int(p.modifiers)
                                        << " editing " << p.editing << " window " << p.window << " document "
                                        << p.document;
    }
}

TEST(ShowKeys, AHeldKeyFiresOneGo) {
    Rig r;
    auto& c = r.withCues(3);
    c.setAdvanceInSeries(true);
    c.moveStandbyToFirst(true);
    r.forget();
    const QKeyEvent first(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(c.handleKey(ShowKeyPress::from(first, false, QStringLiteral("main"), true)));
    // The repeat is still the show's key (it does not reach a button) but fires nothing.
    EXPECT_TRUE(c.handleKey(ShowKeyPress::from(repeat, false, QStringLiteral("main"), true)));
    EXPECT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(c.selection(), r.at(1).id);
}
