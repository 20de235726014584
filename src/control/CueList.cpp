#include "control/CueList.h"

#include <QByteArray>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <utility>

namespace zevor {

namespace {

// Blanks as cue numbers are typed: the Unicode space separators and the tab,
// not line breaks.
bool isNumberBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isNumberBlank(s[b])) ++b;
    while (e > b && isNumberBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The whole text as the C library reads a floating-point literal in the C
// locale, with nothing before or after it.
std::optional<double> readNumber(const QString& text) {
    if (text.isEmpty() || text[0].isSpace()) return std::nullopt;
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double v = strtod_l(bytes.constData(), &end, cLocale);
    if (end == bytes.constData() || end != bytes.constData() + bytes.size()) return std::nullopt;
    return v;
}

}  // namespace

bool CueList::replace(std::vector<Cue> cues, bool gridColumns, std::vector<Cue>* previous) {
    if (cues == cues_) return false;
    // With grid play on, the list is complete with columns before anyone sees it.
    if (gridColumns) fillGridColumns(cues);
    if (previous) *previous = std::exchange(cues_, std::move(cues));
    else cues_ = std::move(cues);
    return true;
}

bool CueList::fillGridColumns(std::vector<Cue>& cues) {
    if (std::all_of(cues.begin(), cues.end(), [](const Cue& c) { return c.gridColumn.has_value(); })) return false;
    // Counted wide: a stored column may be the largest int.
    std::map<CueLayer, int64_t> next;
    for (CueLayer l : kAllCueLayers) next[l] = 0;
    for (const auto& c : cues)
        if (c.gridColumn && int64_t(*c.gridColumn) + 1 > next[c.layer]) next[c.layer] = int64_t(*c.gridColumn) + 1;
    for (auto& c : cues)
        if (!c.gridColumn) c.gridColumn = int(std::min<int64_t>(next[c.layer]++, INT_MAX));
    return true;
}

std::optional<Cue> CueList::find(const QUuid& id) const {
    for (const auto& c : cues_) {
        if (c.id == id) return c;
        for (const auto& e : c.elements)
            if (e.id == id) return e;
    }
    return std::nullopt;
}

std::optional<size_t> CueList::indexOf(const QUuid& id) const {
    for (size_t i = 0; i < cues_.size(); ++i)
        if (cues_[i].id == id) return i;
    return std::nullopt;
}

std::optional<Cue> CueList::at(CueLayer layer, int column) const {
    for (const auto& c : cues_)
        if (c.layer == layer && c.gridColumn == column) return c;
    return std::nullopt;
}

std::optional<size_t> CueList::indexOfNumber(const QString& cueNumber) const {
    const QString wanted = trimBlanks(cueNumber);
    for (size_t i = 0; i < cues_.size(); ++i)
        if (cues_[i].number == wanted) return i;
    const auto value = readNumber(wanted);
    if (!value || std::isnan(*value)) return std::nullopt;
    for (size_t i = 0; i < cues_.size(); ++i)
        if (auto v = readNumber(cues_[i].number); v && *v == *value) return i;
    return std::nullopt;
}

QString CueList::nextNumber() const {
    // Beyond this size adding one is no longer exact in a double and the text
    // grows long: such numbers ("inf", "1e308", eighteen digits) are passed over.
    constexpr double kLargest = 1e15;
    std::optional<double> highest;
    for (const auto& c : cues_) {
        auto v = readNumber(c.number);
        if (!v || !std::isfinite(*v) || std::abs(*v) >= kLargest) continue;
        if (!highest || *v > *highest) highest = *v;
    }
    double next = std::floor(highest.value_or(0)) + 1;
    // Only a passed-over number can equal it; step past each one.
    auto taken = [this](double n) {
        return std::any_of(cues_.begin(), cues_.end(), [n](const Cue& c) { return readNumber(c.number) == n; });
    };
    while (taken(next)) ++next;
    return QString::number(next, 'f', 0);
}

std::optional<size_t> CueList::followIndex(const Cue& cue, size_t index) const {
    if (cue.followCueID)
        if (auto i = indexOf(*cue.followCueID)) return i;
    if (index + 1 < cues_.size()) return index + 1;
    return std::nullopt;
}

std::vector<Cue> CueList::renumbered() const {
    auto list = cues_;
    for (size_t i = 0; i < list.size(); ++i) list[i].number = QString::number(qulonglong(i + 1));
    return list;
}

std::vector<Cue> CueList::redirected(const QUuid& from, const QUuid& to) const {
    auto list = cues_;
    auto retarget = [&](Cue& c) {
        if (c.followCueID == from) c.followCueID = to;
        for (auto& e : c.timeline)
            if (e.cueID == from) e.cueID = to;
    };
    for (auto& c : list) {
        retarget(c);
        for (auto& e : c.elements) retarget(e);
    }
    return list;
}

}  // namespace zevor
