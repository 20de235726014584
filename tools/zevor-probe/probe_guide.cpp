// The guide and the tutorial for `ui open guide|tutorial` in a run, and `tutorial list`.
#include "ProbeUi.h"
#include "Verb.h"

#include "guide/Guide.h"
#include "guide/Tutorial.h"
#include "guide/views/GuideView.h"
#include "guide/views/TutorialView.h"

namespace probe {
namespace {

using zevor::Json;

// Converts each entry to UTF-8, since the JSON type takes standard strings; an empty list gives an
// empty array and not null.
Json strings(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// The cast is unchecked: the widget must be the one made by the factory registered together with
// this function under "guide". A mismatched pair would be undefined behaviour.
Json guideState(QWidget* widget) {
    const auto s = static_cast<zevor::GuideView*>(widget)->state();
    return {{"topic", zevor::guide::topicId(s.topic).toStdString()},
            {"header", s.header.toStdString()},
            {"sections", strings(s.sections)},
            {"buttons", strings(s.buttons)}};
}

// Has the same pairing rule as the guide's state function. A card without a button label, a
// missing lesson and a missing footer are written as null, so the keys are there in every state of
// the view.
Json tutorialState(QWidget* widget) {
    const auto s = static_cast<zevor::TutorialView*>(widget)->state();
    Json cards = Json::array();
    for (const auto& c : s.cards)
        cards.push_back({{"badge", c.badge.toStdString()},
                         {"current", c.current},
                         {"title", c.title.toStdString()},
                         {"button", c.button.isEmpty() ? Json(nullptr) : Json(c.button.toStdString())}});
    return {{"progress", s.progress.toStdString()},
            {"done", strings(s.done)},
            {"lesson", s.lesson ? Json(s.lesson->toStdString()) : Json(nullptr)},
            {"step", s.step},
            {"steps", s.steps},
            {"completed", s.completed},
            {"cards", cards},
            {"footer", s.footer ? Json(s.footer->toStdString()) : Json(nullptr)}};
}

// The lambda lets two plain calls run at static initialisation; its result only gives the constant
// a value.
const bool registered = [] {
    registerWindowContent(QStringLiteral("guide"), {[](ScriptContext& ctx) -> QWidget* {
                                                        auto* v = new zevor::GuideView(*ctx.controller);
                                                        // A fixed size makes the layout, and whatever
                                                        // depends on it, the same from run to run.
                                                        v->resize(900, 640);
                                                        return v;
                                                    },
                                                    guideState});
    // "mapping" and "settings" are asked of the controller, whose requests the dump lists.
    registerWindowContent(QStringLiteral("tutorial"), {[](ScriptContext& ctx) -> QWidget* {
                                                           auto* v = new zevor::TutorialView(*ctx.controller);
                                                           // Sized like the guide to a constant, but larger.
                                                           v->resize(1150, 760);
                                                           return v;
                                                       },
                                                       tutorialState});
    return true;
}();

}  // namespace
}  // namespace probe

// Prints one line per lesson followed by one indented line per step, with fields parted by '|'.
// Other arguments end with the usage text and exit code 2.
static int runTutorial(const QStringList& args) {
    using probe::err;
    using probe::out;
    if (args.size() != 1 || args[0] != QLatin1String("list")) {
        err() << "uso: zevor-probe tutorial list\n";
        return 2;
    }
    for (const auto& l : zevor::tutorial::lessons()) {
        // The last field is the number of steps, which says how many indented lines follow. A
        // lesson without a guide topic shows "-", so the number of fields stays the same.
        out() << l.id << '|' << zevor::title(l.level) << '|' << l.title << '|' << l.minutes << '|'
              << (l.guide ? zevor::guide::topicId(*l.guide) : QStringLiteral("-")) << '|' << l.steps.size() << '\n';
        int n = 0;
        for (const auto& s : l.steps) {
            // Two things can be absent on their own: the step may have no shot, or its shot no
            // highlight. Either way the rectangle stays "-", while an existing shot still prints
            // its image.
            const auto shot = zevor::tutorial::shot(l, s);
            QString rect = QStringLiteral("-");
            if (shot && shot->highlight) {
                const QRectF& r = *shot->highlight;
                // Three fixed decimals keep the text stable: an x of 0.5 is printed as 0.500.
                rect = QStringLiteral("%1,%2,%3,%4")
                           .arg(r.x(), 0, 'f', 3)
                           .arg(r.y(), 0, 'f', 3)
                           .arg(r.width(), 0, 'f', 3)
                           .arg(r.height(), 0, 'f', 3);
            }
            // Steps count from 1 and start again for each lesson, since n is declared inside the
            // lesson loop.
            out() << "  " << ++n << '|' << s.title << '|' << (s.action ? s.action->label() : QStringLiteral("-")) << '|'
                  << (shot ? shot->image : QStringLiteral("-")) << '|' << rect << '\n';
        }
    }
    return 0;
}

// Stands outside the namespaces, next to the file-level function it registers.
ZEVOR_PROBE_VERB("tutorial", "list", runTutorial);
