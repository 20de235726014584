/*
 * Creates, places, raises and closes windows by id, keeping for each id a factory, a title and a
 * weak pointer to the live widget. registerWindow() has to come first; open() then builds the
 * widget on the first request and only shows and raises it on later ones. A window can also go
 * without the registry, when the user closes it or its parent is deleted; the weak pointer then
 * reads null and the next open() builds a new one.
 */
#include "app/WindowRegistry.h"

#include "shell/Theme.h"

#include <QLayout>
#include <QScreen>

#include <algorithm>

namespace zevor {

// Centring 400 × 300 over a 1000 × 800 rectangle at the origin gives the top-left corner (300,
// 250). An empty `within` means no screen is known, so nothing is clamped.
QRect centredOver(const QRect& over, QSize size, const QRect& within) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(over.center());
    if (within.isEmpty()) return r;
    // QRect::right() is left + width − 1, hence the + 1. On a screen 1920 wide, a window 400 wide
    // starts at 1520 at most; one 2000 wide would get −80, and the outer max brings it back to the
    // left edge.
    r.moveLeft(std::max(within.left(), std::min(r.left(), within.right() + 1 - r.width())));
    r.moveTop(std::max(within.top(), std::min(r.top(), within.bottom() + 1 - r.height())));
    return r;
}

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry() { destroyWindows(); }

void WindowRegistry::destroyWindows() {
    for (auto& [id, e] : entries_)
        if (e.window) delete e.window.data();
}

// Registering an id again replaces its factory and title but leaves an open window as it is.
void WindowRegistry::registerWindow(const QString& id, Factory factory, const QString& title) {
    Entry& e = entries_[id];
    e.factory = std::move(factory);
    if (!title.isEmpty()) e.title = title;
    else if (const WindowSpec* s = windowSpec(id)) e.title = s->title;
    else e.title = id;
    emit registrationsChanged();
}

bool WindowRegistry::isRegistered(const QString& id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && bool(it->second.factory);
}

bool WindowRegistry::open(const QString& id) {
    requests_ << id;
    auto it = entries_.find(id);
    if (it == entries_.end() || !it->second.factory) return false;
    Entry& e = it->second;
    if (!e.window) {
        QWidget* w = e.factory();
        if (!w) return false;
        // A dialog-type window of the main window is its transient: a window
        // manager keeps it over the main window. It keeps the buttons of an
        // ordinary window.
        if (main_)
            w->setParent(main_.data(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        else
            w->setParent(nullptr, w->windowFlags() | Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        w->setWindowTitle(e.title);
        w->setObjectName(id);
        w->setProperty("zevorWindowId", id);
        if (const WindowSpec* s = windowSpec(id)) {
            if (s->minimumSize) w->setMinimumSize(*s->minimumSize);
            if (s->defaultSize) w->resize(*s->defaultSize);
        }
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Theme::background);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
        if (main_ && main_->isVisible()) {
            // Without a window manager nothing else places it: it would stay
            // at the screen's corner, over the main window's menus.
            // Centred at the size it shows at: the layout may hold it larger.
            if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
            // Both steps must precede the reading of w->size(): polishing can change fonts and
            // margins, on which the layout's minimum size depends.
            w->ensurePolished();
            if (QLayout* layout = w->layout()) layout->activate();
            const QScreen* screen = main_->screen();
            w->move(centredOver(main_->frameGeometry(), w->size(), screen ? screen->availableGeometry() : QRect())
                        .topLeft());
        }
        e.window = w;
    }
    // Reached for new and existing windows alike, so opened() is also emitted when a window is
    // merely raised.
    e.window->show();
    e.window->raise();
    e.window->activateWindow();
    emit opened(id);
    return true;
}

void WindowRegistry::close(const QString& id) {
    auto it = entries_.find(id);
    if (it == entries_.end() || !it->second.window) return;
    QWidget* w = it->second.window.data();
    // Cleared first, so isOpen() and window() already report the window gone while close() runs.
    it->second.window = nullptr;
    w->close();  // deletes on close
}

bool WindowRegistry::isOpen(const QString& id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && it->second.window && it->second.window->isVisible();
}

QStringList WindowRegistry::openIds() const {
    QStringList ids;
    for (const auto& [id, e] : entries_)
        if (e.window && e.window->isVisible()) ids << id;
    return ids;
}

QWidget* WindowRegistry::window(const QString& id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.window.data();
}

}  // namespace zevor
