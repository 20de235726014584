/*
 * Describes the connected screens, read afresh from Qt on each call, and runs one stored callback
 * when a screen comes, goes, changes geometry or becomes primary. The constructor makes the
 * connections, so the application object must exist first; without it this object never reports a
 * change.
 */
#include "platform/qt/QtDisplays.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include <cmath>

namespace zevor {

uint32_t displayID(const QScreen* screen) { return screen ? displayIdForName(screen->name()) : 0; }

QScreen* screenForDisplay(uint32_t id) {
    for (QScreen* s : QGuiApplication::screens())
        if (displayID(s) == id) return s;
    return nullptr;
}

struct QtDisplayList::Impl {
    QObject context;
    std::function<void()> changed;
    // The context belongs to Impl, so the connection ends with it even though the screen may live
    // on.
    void watch(QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, &context, [this] { fire(); });
    }
    void fire() {
        if (changed) changed();
    }
};

QtDisplayList::QtDisplayList() : d_(new Impl) {
    auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance());
    if (!app) return;
    for (QScreen* s : QGuiApplication::screens()) d_->watch(s);
    QObject::connect(app, &QGuiApplication::screenAdded, &d_->context, [this](QScreen* s) {
        // A screen plugged in later was missed by the constructor's loop, so without this its
        // geometry changes would go unnoticed.
        d_->watch(s);
        d_->fire();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, &d_->context, [this](QScreen*) { d_->fire(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, &d_->context, [this](QScreen*) { d_->fire(); });
}

QtDisplayList::~QtDisplayList() { delete d_; }

std::vector<ScreenInfo> QtDisplayList::screens() const {
    std::vector<ScreenInfo> out;
    if (!QGuiApplication::instance()) return out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens()) {
        ScreenInfo info;
        info.id = displayIdForName(s->name());
        info.name = displayShownName(s->manufacturer(), s->model(), s->name());
        // Qt gives geometry in device-independent units; 1280 × 720 at a ratio of 1.5 becomes 1920
        // × 1080 pixels.
        const double scale = s->devicePixelRatio();
        info.size = QSize(int(std::lround(s->geometry().width() * scale)),
                          int(std::lround(s->geometry().height() * scale)));
        info.isMain = s == primary;
        out.push_back(info);
    }
    return out;
}

void QtDisplayList::observeChanges(std::function<void()> changed) { d_->changed = std::move(changed); }

}  // namespace zevor
