/*
 * Holds the widget-free rules behind the inspector: it builds the entries of pickers and applies
 * edits to cues and boards. Picker lists start with an entry without a value, and indexOf then
 * finds the entry to mark for the stored one. In a board, prizes are linked by id from history and
 * boxes, so an edit of the prizes also has to bring those links into line. The functions keep no
 * state between calls; they return new values or change the cue or board passed in.
 */
#include "programming/SectionRules.h"

#include <QMimeDatabase>

#include <QChar>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zevor::Inspector {

// These three return copies, so showing the defaults does not give the cue a payload; the caller
// has to store the edited copy.
TextStyle textStyle(const Cue& cue) { return cue.text.value_or(TextStyle{}); }
GeneratorSpec generator(const Cue& cue) { return cue.generator.value_or(GeneratorSpec{}); }
BoardSpec board(const Cue& cue) { return cue.board.value_or(BoardSpec{}); }

const QStringList& fontNames() {
    static const QStringList names{
        QStringLiteral("Helvetica Neue"), QStringLiteral("Avenir Next"),     QStringLiteral("Futura"),
        QStringLiteral("Gill Sans"),      QStringLiteral("Arial"),           QStringLiteral("Georgia"),
        QStringLiteral("Times New Roman"), QStringLiteral("Didot"),          QStringLiteral("Menlo"),
        QStringLiteral("American Typewriter"), QStringLiteral("Impact")};
    return names;
}

QString sizeText(double size) {
    // Tested before the cast, because converting NaN or infinity to an integer is undefined
    // behaviour.
    if (!std::isfinite(size)) return QStringLiteral("—");
    return QString::number(static_cast<long long>(std::trunc(size))) + QStringLiteral("%");
}

std::optional<double> frameRate(double fps) {
    // clamp would pass NaN through, since its comparisons are false. Infinity is accepted and
    // becomes 120, and 0 becomes 1.
    if (std::isnan(fps)) return std::nullopt;
    return std::clamp(fps, 1.0, 120.0);
}

// On NaN the cue is left untouched. Otherwise the duration is asked for at the clamped rate, so
// 200 stores 120 and measures the folder at 120; an empty answer replaces the old duration too.
bool setFrameRate(Cue& cue, double fps,
                  const std::function<std::optional<double>(const QString& folder, double fps)>& duration) {
    const auto rate = frameRate(fps);
    if (!rate) return false;
    cue.fps = *rate;
    if (cue.filePath && duration) cue.mediaDuration = duration(*cue.filePath, *rate);
    return true;
}

// Works on its own copy and keeps the order of the remaining screens. Ticking a screen already
// listed returns an equal list, which lets the caller see that nothing changed.
std::vector<QUuid> tickScreen(std::vector<QUuid> list, const QUuid& screen, bool on) {
    if (on) {
        if (std::find(list.begin(), list.end(), screen) == list.end()) list.push_back(screen);
    } else {
        list.erase(std::remove(list.begin(), list.end(), screen), list.end());
    }
    return list;
}

std::vector<Choice<QUuid>> surfaceChoices(const std::vector<OutputConfig>& outputs,
                                          const std::optional<QUuid>& selection) {
    // Surface names are prefixed with their output only when there are at least two, as in "A · S"
    // for surface S of output A.
    const bool several = outputs.size() >= 2;
    std::vector<Choice<QUuid>> out{
        {std::nullopt, several ? QStringLiteral("Schermo intero (tutte le uscite)") : QStringLiteral("Schermo intero")}};
    for (const auto& o : outputs)
        for (const auto& s : o.mapping.surfaces)
            out.push_back({s.id, several ? o.name + QStringLiteral(" · ") + s.name : s.name});
    // Without this entry indexOf would give -1 and the picker would show nothing for a stored
    // surface that is gone.
    if (selection && indexOf(out, selection) < 0) out.push_back({selection, QStringLiteral("⚠︎ Superficie eliminata")});
    return out;
}

std::vector<Choice<QUuid>> followChoices(const std::vector<Cue>& cues, const Cue& cue) {
    std::vector<Choice<QUuid>> out{{std::nullopt, QStringLiteral("Cue successivo")}};
    // The search covers all cues, including this one, so a cue that names itself as its target is
    // not listed as deleted.
    if (cue.followCueID && std::none_of(cues.begin(), cues.end(), [&](const Cue& q) { return q.id == *cue.followCueID; }))
        out.push_back({cue.followCueID, QStringLiteral("Cue eliminato")});
    const bool leaveSelfOut = cue.continueMode == ContinueMode::autoContinue;
    for (const auto& q : cues) {
        if (leaveSelfOut && q.id == cue.id) continue;
        out.push_back({q.id, q.number + QStringLiteral(" · ") + q.displayName()});
    }
    return out;
}

std::vector<TimeRow> timeRows(const Cue& cue) {
    std::vector<TimeRow> out;
    switch (cue.kind) {
    case CueKind::video:
        out.push_back({TimeField::inPoint, QStringLiteral("In (s)")});
        out.push_back({TimeField::outPoint, QStringLiteral("Out (s, 0 = fine)")});
        break;
    case CueKind::text:
        out.push_back({TimeField::outPoint, QStringLiteral("Durata (s, 0 = finché non arriva un altro cue)")});
        break;
    case CueKind::image:
    case CueKind::generator: out.push_back({TimeField::outPoint, QStringLiteral("Durata (s, 0 = infinita)")}); break;
    default: break;
    }
    // Depends on the end action alone, so a kind without rows of its own can still get this one.
    if (cue.endAction == EndAction::clear) out.push_back({TimeField::endFade, QStringLiteral("Fade finale (s)")});
    return out;
}

// The value is stored as given, without limits or a check against the other times.
void setTime(Cue& cue, TimeField field, double seconds) {
    switch (field) {
    case TimeField::inPoint: cue.inPoint = seconds; break;
    case TimeField::outPoint: cue.outPoint = seconds; break;
    case TimeField::endFade: cue.endFadeDuration = seconds; break;
    }
}

std::vector<Choice<QString>> liveVideoChoices(const std::vector<LiveSource>& sources,
                                              const std::optional<QString>& selection) {
    std::vector<Choice<QString>> out{{std::nullopt, QStringLiteral("Nessuna")}};
    for (const auto& s : sources) out.push_back({s.id, s.name});
    if (selection && indexOf(out, selection) < 0) out.push_back({selection, QStringLiteral("⚠︎ Non collegata")});
    return out;
}

// For a stored id that is not listed, indexOf gives -1, so the picker marks no entry.
std::vector<Choice<QString>> liveAudioChoices(const std::vector<LiveSource>& sources) {
    std::vector<Choice<QString>> out{{std::nullopt, QStringLiteral("Nessuno")}};
    for (const auto& s : sources) out.push_back({s.id, s.name});
    return out;
}

}  // namespace zevor::Inspector

namespace zevor::BoardEdit {

namespace {

// Covers tabs and Unicode space separators, including the no-break space; line breaks do not count
// as blank.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmed(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.mid(a, b - a);
}

}  // namespace

QString prizesText(const BoardSpec& spec) {
    QStringList labels;
    for (const auto& p : spec.prizes) labels << p.label;
    return labels.join(u'\n');
}

bool applyPrizes(BoardSpec& spec, const QString& text) {
    QStringList labels;
    for (const QString& piece : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString t = trimmed(piece);
        if (!t.isEmpty()) labels << t;
    }
    QStringList now;
    for (const auto& p : spec.prizes) now << p.label;
    // Compared after trimming and dropping blank lines, so text that differs only in those leaves
    // the board untouched, draw included.
    if (labels == now) return false;
    std::vector<BoardPrize> prizes;
    prizes.reserve(size_t(labels.size()));
    for (qsizetype k = 0; k < labels.size(); ++k) {
        BoardPrize p;
        // Prizes are matched by position, not by label. Removing A from A, B, C puts label B on
        // the first prize and C on the second, and the id of the third disappears.
        if (size_t(k) < spec.prizes.size()) p = spec.prizes[size_t(k)];
        p.label = labels[k];
        prizes.push_back(std::move(p));
    }
    spec.prizes = std::move(prizes);
    QSet<QUuid> ids;
    for (const auto& p : spec.prizes) ids.insert(p.id);
    // Uses the ids of the new list, so it has to follow the replacement of spec.prizes.
    std::erase_if(spec.history, [&](const BoardStep& s) { return !ids.contains(s.prize); });
    // Empty boxes fit. Renaming keeps the ids and the count, so a draw survives it, whereas going
    // from 3 prizes to 2 with 3 boxes clears the draw.
    const bool boxesFit = spec.boxes.size() == spec.prizes.size() &&
                          std::all_of(spec.boxes.begin(), spec.boxes.end(),
                                      [&](const std::optional<QUuid>& b) { return !b || ids.contains(*b); });
    if (!boxesFit) {
        spec.boxes.clear();
        spec.revealing.reset();
    }
    return true;
}

void lowBlueHighRed(BoardSpec& spec) {
    // Integer division: 5 prizes give 2 blue and 3 red, and a single prize is red. The halves
    // follow list order, not any amount in the labels.
    const size_t half = spec.prizes.size() / 2;
    for (size_t i = 0; i < spec.prizes.size(); ++i)
        spec.prizes[i].color = i < half ? QStringLiteral("#1D4ED8") : QStringLiteral("#C81E1E");
}

void plateColours(BoardSpec& spec) {
    for (auto& p : spec.prizes) p.color.reset();
}

void setBox(BoardSpec& spec, int box, const std::optional<QUuid>& prize) {
    if (box < 1) return;
    // Done before the upper range check, so that the check sees one box for each prize. With 5
    // prizes and no boxes yet, box 3 is accepted and lands at index 2.
    if (spec.boxes.size() != spec.prizes.size()) spec.boxes.assign(spec.prizes.size(), std::nullopt);
    if (size_t(box) > spec.boxes.size()) return;
    // The prize leaves its former box first. Whatever was in the target box is overwritten and is
    // not moved elsewhere.
    if (prize)
        for (auto& b : spec.boxes)
            if (b == prize) b.reset();
    spec.boxes[size_t(box) - 1] = prize;
}

void draw(BoardSpec& spec, SecureRandom& random) {
    spec.history.clear();
    spec.highlighted.reset();
    spec.revealing.reset();
    spec.offerState = BoardOfferState::hidden;
    spec.shuffleBoxes(random);
}

QString soundFileFilter() {
    QStringList patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes())
        if (type.name().startsWith(QLatin1String("audio/")))
            for (const QString& glob : type.globPatterns())
                if (glob.startsWith(QLatin1String("*."))) patterns << glob.toLower();
    // Several types can share an extension, and lowering the case can make two patterns equal, so
    // duplicates are removed after both.
    patterns.removeDuplicates();
    patterns.sort();
    return QStringLiteral("Audio (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace zevor::BoardEdit
