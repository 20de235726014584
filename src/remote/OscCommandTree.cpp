/*
 * Turns OSC messages into calls on the show controller, the T-bar and the modulation engine.
 * dispatchOSC() splits the address, tests its first part after the root verb by verb, and leaves
 * board and cue addresses to their own helpers. Its result tells whether the message was
 * understood, not whether something happened: releasing a stop button gives true without a call.
 * stopsEverything() reads the address through the same commandPath(), so the two agree on what the
 * verb is. The T-bar's rest end is the one thing remembered here between messages.
 */
#include "remote/OscCommandTree.h"

#include "control/ShowController.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zevor {

void RemoteTBar::move(double value, ShowController& show) {
    // std::clamp would let a NaN through, so this test has to come first.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0, 1.0);
    // Distance travelled from the rest end, whichever end that is: with rest_ at 1, a fader at 0.8
    // gives 0.2.
    const double position = rest_ == 0 ? value : 1 - value;
    if (!show.engine().hasManualTransition()) {
        // Starting takes more than 0.03 while giving up below takes 0.01 or less, so a fader
        // trembling near its rest does not start and end transitions by turns. If the show refuses
        // to begin, the move is dropped.
        if (position <= 0.03 || !show.beginTBar()) return;
    }
    show.setTBar(position);
    // A fader that stops just short of its end still completes, and the position is set to exactly
    // 1 before the end. After completing at 0.98 from rest 0, rest_ is 1 and the same fader value
    // counts as 0.02, too little to start again.
    if (position >= 0.97) {
        show.setTBar(1);
        show.endTBar();
        rest_ = rest_ == 0 ? 1 : 0;
    } else if (position <= 0.01) {
        // Back at the start: rest_ stays, so the next move runs the same way.
        show.endTBar();
    }
}

QString cueNumberText(double value) {
    // The limit also keeps the cast to long long below within range.
    if (!std::isfinite(value) || std::fabs(value) >= 1e9) return {};
    if (value == std::trunc(value)) return QString::number(static_cast<long long>(value));
    // Shortest text that reads back as the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

// Takes plain ASCII digits, with no sign, point or space. Nine digits at most stay below the int
// limit, so toInt() cannot overflow on what passes.
bool isDecimal(const QString& s) {
    if (s.isEmpty() || s.size() > 9) return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<double> valueOf(const OSCMessage& m) {
    if (m.arguments.empty()) return std::nullopt;
    return m.arguments.front().number();
}

// The pointer leads into the message and is valid only as long as that is; null when the first
// argument is missing or not text.
const QString* textArgument(const OSCMessage& m) {
    if (m.arguments.empty()) return nullptr;
    return std::get_if<QString>(&m.arguments.front().value);
}

bool dispatchBoard(const OSCMessage& m, const QStringList& path, ShowController& show) {
    if (path.size() < 2) return false;
    if (!m.isPress()) return true;
    const QString& what = path[1];
    const auto done = [](auto&& command) {
        command();
        return true;
    };
    if (what == u"undo") return done([&] { show.boardUndo(); });
    if (what == u"confirm") return done([&] { show.boardConfirmReveal(); });
    if (what == u"offer") {
        if (path.size() < 3) return false;
        const QString& step = path[2];
        if (step == u"text") {
            const QString* text = textArgument(m);
            if (!text) return false;
            show.boardOfferText(*text);
            return true;
        }
        if (step == u"show") return done([&] { show.boardOfferShow(); });
        if (step == u"accept") return done([&] { show.boardOfferAccept(); });
        if (step == u"refuse") return done([&] { show.boardOfferRefuse(); });
        if (step == u"hide") return done([&] { show.boardOfferHide(); });
        return false;
    }
    if (what == u"highlight") {
        const auto v = valueOf(m);
        if (!v || std::fabs(*v) >= 2147483647.0) return false;
        // The fraction is cut and prizes count from 1 in the message, so 2.9 highlights the second
        // prize, at index 1.
        const auto n = static_cast<long long>(std::trunc(*v));
        const auto boardID = show.activeBoardID();
        if (!boardID) return false;
        // The active board is known by the id of its cue, so its prizes are found by walking the
        // cue list. A cue without a board or a number past the last prize gives false.
        for (const Cue& cue : show.cues()) {
            if (cue.id != *boardID) continue;
            if (!cue.board) return false;
            const auto& prizes = cue.board->prizes;
            if (n < 1 || n > static_cast<long long>(prizes.size())) return false;
            show.boardHighlight(prizes[static_cast<size_t>(n - 1)].id);
            return true;
        }
        return false;
    }
    // Whatever is none of the words above must be a number to press, from 1 up, as in
    // /vostrane/board/7.
    if (!isDecimal(what)) return false;
    const int n = what.toInt();
    if (n <= 0) return false;
    show.boardPress(n);
    return true;
}

bool dispatchCue(const OSCMessage& m, const QStringList& path, const QStringList& raw, ShowController& show) {
    if (path.size() < 3) return false;
    // raw still has the root in front, so raw[2] is the same part as path[1]: /vostrane/cue/12A/go
    // gives "12A" here and "12a" there.
    const QString& number = raw[2];  // as received, case kept
    if (!m.isPress()) return true;
    const QString& verb = path[2];
    if (verb == u"go") return show.goCue(number);
    if (verb == u"start") return show.startCue(number);
    if (verb == u"standby") return show.setStandby(number);
    if (verb == u"stop") return show.stopCue(number);
    return false;
}

// The address's parts after "vostrane", lower case; empty for any other address.
QStringList commandPath(const QStringList& raw) {
    QStringList path;
    if (raw.isEmpty() || raw.front().toLower() != u"vostrane") return path;
    for (qsizetype i = 1; i < raw.size(); ++i) path.push_back(raw[i].toLower());
    return path;
}

// These are the verbs that dispatchOSC() answers with stopAll() or fadeOutAll(); the two places
// must change together.
bool isStopVerb(const QString& verb) { return verb == u"stop" || verb == u"fadeout" || verb == u"ftb"; }

}  // namespace

bool stopsEverything(const OSCMessage& m) {
    const QStringList path = commandPath(m.address.split(u'/', Qt::SkipEmptyParts));
    // Only the first part after the root counts, so /vostrane/cue/5/stop is not among them: its
    // verb is "cue".
    return !path.isEmpty() && isStopVerb(path.front()) && m.isPress();
}

bool dispatchOSC(const OSCMessage& m, OscTree tree) {
    ShowController& show = tree.show;
    // Empty parts are skipped, so a doubled or trailing slash makes no difference.
    const QStringList raw = m.address.split(u'/', Qt::SkipEmptyParts);
    const QStringList path = commandPath(raw);
    if (path.isEmpty()) return false;
    const QString& verb = path.front();
    const bool press = m.isPress();
    const auto value = valueOf(m);
    const QString* text = textArgument(m);
    // A release is reported as handled too, so a button's second message does not look like an
    // unknown address.
    const auto onPress = [press](auto&& command) {
        if (press) command();
        return true;
    };

    if (verb == u"go") {
        // Text names a cue and is passed on without the press test. A number only tells press from
        // release here and does not choose a cue.
        if (text) return show.goCue(*text);
        if (press) show.go();
        return true;
    }
    if (verb == u"stop") return onPress([&] { show.stopAll(); });
    if (verb == u"fadeout" || verb == u"ftb") return onPress([&] { show.fadeOutAll(); });
    if (verb == u"cut") return onPress([&] { show.take(TransitionKind::cut); });
    if (verb == u"mix") return onPress([&] { show.take(TransitionKind::crossfade); });
    if (verb == u"throughblack") return onPress([&] { show.take(TransitionKind::fadeThroughBlack); });
    if (verb == u"next") return onPress([&] { show.moveStandby(1); });
    if (verb == u"previous" || verb == u"prev") return onPress([&] { show.moveStandby(-1); });
    if (verb == u"standby") {
        if (text) return show.setStandby(*text);
        if (value) {
            // Cue numbers are text, so a 12.0 sent as a float has to become "12" to match. There
            // is no press test: a 0 asks for cue "0".
            const QString number = cueNumberText(*value);
            return !number.isEmpty() && show.setStandby(number);
        }
        return false;
    }
    if (verb == u"output") {
        // A value sets the state, so sending it twice is harmless; without one each message
        // toggles it.
        show.setOutputVisible(value ? *value != 0 : !show.outputVisible());
        return true;
    }
    if (verb == u"master") {
        if (!value) return false;
        show.setMasterVolume(std::clamp(*value, 0.0, 1.0));
        return true;
    }
    if (verb == u"mastervideo") {
        if (!value) return false;
        show.setMasterVideo(std::clamp(*value, 0.0, 1.0));
        return true;
    }
    if (verb == u"tbar") {
        if (!value) return false;
        // The T-bar gets every value, 0 included, since 0 is a fader position and not a release.
        tree.tbar.move(std::clamp(*value, 0.0, 1.0), show);
        return true;
    }
    if (verb == u"freeze") {
        show.setFrozen(value ? *value != 0 : !show.engine().frozen());
        return true;
    }
    if (verb == u"tap") {
        if (press && tree.modulation) tree.modulation->tap();
        return true;
    }
    if (verb == u"bpm") {
        if (!value) return false;
        // Without a modulation engine a usable message still counts as handled. A tempo of 400 is
        // set as 300.
        if (tree.modulation) tree.modulation->setBPM(std::clamp(*value, 20.0, 300.0));
        return true;
    }
    if (verb == u"macro") {
        if (path.size() < 2 || !isDecimal(path[1]) || !value) return false;
        const int n = path[1].toInt();
        if (n < 1 || n > 4) return false;
        // Macros are 1 to 4 in the address and 0 to 3 for the engine, so /vostrane/macro/4 sets
        // index 3.
        if (tree.modulation) tree.modulation->setMacro(n - 1, std::clamp(*value, 0.0, 1.0));
        return true;
    }
    if (verb == u"board") return dispatchBoard(m, path, show);
    if (verb == u"cue") return dispatchCue(m, path, raw, show);
    return false;
}

}  // namespace zevor
