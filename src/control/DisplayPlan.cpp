/*
 * Decides, without touching a window, where outputs and monitors open and how assignments survive
 * displays leaving and returning. Planning resolves each stored assignment through findDisplay,
 * then lets earlier full-screen entries claim their display and sends later ones to a window. Lost
 * and returning displays are judged by the same id and name, with the id first. The rectangle
 * functions then place the windows that do not fill a display.
 */
#include "control/DisplayPlan.h"
#include "control/Texts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zevor {

// The whole list is searched by id before names are tried, so a connected id wins over an earlier
// display with the same name. An id that is no longer connected falls through to the name.
std::optional<ScreenInfo> findDisplay(const std::vector<ScreenInfo>& screens, std::optional<uint32_t> id,
                                      const std::optional<QString>& name) {
    if (id)
        for (const auto& s : screens)
            if (s.id == *id) return s;
    if (name)
        for (const auto& s : screens)
            if (s.name == *name) return s;
    return std::nullopt;
}

std::optional<uint32_t> mainDisplay(const std::vector<ScreenInfo>& screens) {
    for (const auto& s : screens)
        if (s.isMain) return s.id;
    if (!screens.empty()) return screens.front().id;
    return std::nullopt;
}

std::vector<WindowPlacement> planOutputs(const std::vector<OutputConfig>& outputs, const std::set<QUuid>& remote,
                                         const std::vector<ScreenInfo>& screens) {
    std::vector<WindowPlacement> plan;
    std::set<uint32_t> claimed;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputConfig& o = outputs[i];
        // Skipped outputs still count in the index: with the first of two outputs remote, the
        // second keeps index 1 and its window stays in the same step.
        if (remote.count(o.id)) continue;
        std::optional<uint32_t> display;
        if (auto s = findDisplay(screens, o.displayID, o.displayName)) display = s->id;
        if (display && !o.windowed) {
            // With A and B both full screen on display 2, A gets display 2 and B gets no display,
            // which makes it windowed. A windowed output skips this test and keeps its display id
            // even when another one fills that display.
            if (claimed.count(*display)) display.reset();
            else claimed.insert(*display);
        }
        plan.push_back({o.id, display, !display || o.windowed, o.name, int(i)});
    }
    return plan;
}

std::vector<WindowPlacement> planMonitors(const std::vector<ControlMonitor>& monitors,
                                          const std::vector<ScreenInfo>& screens, const std::set<uint32_t>& held) {
    std::vector<WindowPlacement> plan;
    std::set<uint32_t> claimed = held;
    const auto main = mainDisplay(screens);
    for (size_t i = 0; i < monitors.size(); ++i) {
        const ControlMonitor& m = monitors[i];
        if (!m.enabled) continue;
        std::optional<uint32_t> display;
        if (auto s = findDisplay(screens, m.displayID, m.displayName)) display = s->id;
        if (display && !m.windowed) {
            // The main display is refused only to full-screen monitors; a windowed one may open
            // there. With a single display connected, every enabled monitor therefore ends up in a
            // window.
            if (display == main || claimed.count(*display)) display.reset();
            else claimed.insert(*display);
        }
        plan.push_back({m.id, display, !display || m.windowed, m.name, int(i)});
    }
    return plan;
}

std::vector<WindowPlacement> allWindowed(std::vector<WindowPlacement> plan) {
    for (auto& p : plan) {
        p.windowed = true;
        p.displayID.reset();
    }
    return plan;
}

std::vector<OutputConfig> lostOutputs(const std::vector<OutputConfig>& outputs, const std::vector<ScreenInfo>& screens) {
    std::vector<OutputConfig> lost;
    for (const auto& o : outputs) {
        // A windowed output loses nothing when its display goes, and one without an id was never
        // tied to a display, so neither is reported.
        if (o.windowed || !o.displayID) continue;
        const bool byID = std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return s.id == *o.displayID; });
        const bool byName = o.displayName && std::any_of(screens.begin(), screens.end(),
                                                         [&](const auto& s) { return s.name == *o.displayName; });
        if (!byID && !byName) lost.push_back(o);
    }
    return lost;
}

std::optional<QString> lostDisplayMessage(const std::vector<OutputConfig>& lost) {
    if (lost.empty()) return std::nullopt;
    QStringList names;
    for (const auto& o : lost) names << o.name;
    return controlTexts::lostDisplays(names);
}

QString screensChangedText(const std::vector<ScreenInfo>& screens) {
    QStringList labels;
    for (const auto& s : screens) labels << s.label();
    return controlTexts::screensChanged(labels);
}

// For example, an output stored with id 5 and name "X" takes id 9 when 5 is gone and a display
// named "X" is connected as 9. Windowed outputs are updated too. If several displays share the
// name, the first in the list is taken.
bool reattachByName(std::vector<OutputConfig>& outputs, const std::vector<ScreenInfo>& screens) {
    bool changed = false;
    for (auto& o : outputs) {
        if (!o.displayName) continue;
        // Two displays of the same model share a name: an id that is still
        // connected is the better witness and stays.
        if (o.displayID && std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return s.id == *o.displayID; }))
            continue;
        const auto s = std::find_if(screens.begin(), screens.end(), [&](const auto& s) { return s.name == *o.displayName; });
        if (s == screens.end()) continue;
        o.displayID = s->id;
        changed = true;
    }
    return changed;
}

// Overwrites all three settings. No display clears id and name and leaves the output windowed; one
// display is assigned but windowed; with two, the first not marked main is taken full screen.
void applyDefaultDisplay(OutputConfig& first, const std::vector<ScreenInfo>& screens) {
    const ScreenInfo* chosen = nullptr;
    for (const auto& s : screens)
        if (!s.isMain) {
            chosen = &s;
            break;
        }
    if (!chosen && !screens.empty()) chosen = &screens.front();
    first.displayID = chosen ? std::optional<uint32_t>(chosen->id) : std::nullopt;
    first.displayName = chosen ? std::optional<QString>(chosen->name) : std::nullopt;
    first.windowed = screens.size() < 2;
}

bool outputOnOperatorScreen(const std::vector<OutputConfig>& outputs, const std::vector<ScreenInfo>& screens) {
    return std::any_of(outputs.begin(), outputs.end(), [&](const OutputConfig& o) {
        return !o.windowed && o.displayID && std::any_of(screens.begin(), screens.end(), [&](const auto& s) {
                   return s.isMain && s.id == *o.displayID;
               });
    });
}

namespace {

// The offset `fromCentre` leads from the middle of the free area to the window's top-left corner,
// so half the size with a minus sign centres it. On a free area of 1920 × 1080 at the origin, an
// output window with index 1 starts at 960 - 480 + 40 = 520 and 540 - 270 + 40 = 310.
QRect steppedRect(const std::optional<QRect>& available, int index, QSize size, QPointF fromCentre) {
    if (!available) return QRect(QPoint(0, 0), size);
    const double offset = 40.0 * index;
    const double midX = available->x() + available->width() / 2.0;
    const double midY = available->y() + available->height() / 2.0;
    return QRect(int(std::lround(midX + fromCentre.x() + offset)), int(std::lround(midY + fromCentre.y() + offset)),
                 size.width(), size.height());
}

}  // namespace

QRect outputWindowRect(const std::optional<QRect>& available, int index) {
    return steppedRect(available, index, QSize(960, 540), QPointF(-480, -270));
}

QRect outputWindowRect(const std::optional<QRect>& available, int index, const std::optional<QRect>& keepClear) {
    const QRect centred = outputWindowRect(available, index);
    if (!available || !keepClear || !centred.intersects(*keepClear)) return centred;
    const QSize size = centred.size();
    const QRect& a = *available;
    // QRect's right and bottom edges are inclusive, hence the one-pixel shifts next to the kept
    // window. A side without space gets a width of zero or less and fails `holds`.
    const QRect right(QPoint(std::max(a.left(), keepClear->right() + 1), a.top()), a.bottomRight());
    const QRect left(a.topLeft(), QPoint(std::min(a.right(), keepClear->left() - 1), a.bottom()));
    const auto holds = [&](const QRect& r) { return r.width() >= size.width() && r.height() >= size.height(); };
    QRect room;
    // A side counts only if a whole window fits; of two that do, the wider wins and a tie goes
    // right. If neither fits, the centred place stands, overlap included.
    if (holds(right) && (!holds(left) || right.width() >= left.width())) room = right;
    else if (holds(left)) room = left;
    else return centred;
    // The room holds at least one window, so columns and rows are at least 1 and the divisions are
    // sound. With free area 1920 × 1080 and the kept window over the left 900 pixels, the room is
    // 1020 wide: one column, two rows. Indexes 0 and 1 open at (900, 0) and (900, 540), and index
    // 2 starts over at (940, 40).
    const int columns = room.width() / size.width(), rows = room.height() / size.height();
    const int places = columns * rows, place = std::max(0, index) % places, step = 40 * (std::max(0, index) / places);
    QRect r(QPoint(room.left() + (place % columns) * size.width() + step, room.top() + (place / columns) * size.height() + step),
            size);
    // Steps past the room's edge stay on the display.
    r.moveLeft(std::min(r.left(), a.right() + 1 - size.width()));
    // The limit is the lowest top edge that keeps the whole window in the free area. In the
    // example above, index 3 would start at 580 and is held at 540.
    r.moveTop(std::min(r.top(), a.bottom() + 1 - size.height()));
    return r;
}

// Plain centring would use -480 and -300, so a monitor window sits 80 points left of and 60 above
// the middle.
QRect monitorWindowRect(const std::optional<QRect>& available, int index) {
    return steppedRect(available, index, QSize(960, 600), QPointF(-560, -360));
}

QString windowedSessionMessage() {
    return controlTexts::windowedSession;
}

}  // namespace zevor
