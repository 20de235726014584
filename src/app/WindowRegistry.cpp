#include "app/WindowRegistry.h"

#include "app/Theme.h"

namespace zevor {

const std::vector<WindowSpec>& windowSpecs() {
    static const std::vector<WindowSpec> specs = {
        {"main", "KIVO Zevor", std::nullopt, std::nullopt},
        {"layout", "Configura il palco", std::nullopt, std::nullopt},
        {"guide", "Guida KIVO Zevor", std::nullopt, QSize(820, 560)},
        {"tutorial", "Tutorial KIVO Zevor", QSize(1150, 760), std::nullopt},
        {"audioTempo", "Audio e tempo", QSize(560, 720), std::nullopt},
        {"calls", "Chiamate", std::nullopt, std::nullopt},
        {"legal", "Note legali", std::nullopt, std::nullopt},
        {"library", "Libreria media", std::nullopt, QSize(620, 420)},
        {"tests", "Strumenti di test", std::nullopt, QSize(520, 480)},
        {"sync", "Mac di riserva", std::nullopt, QSize(540, 420)},
        {"zided", "iPad di zided", std::nullopt, std::nullopt},
        {"scan", "Scansione palco", std::nullopt, std::nullopt},
        {"calibration", "Calibrazione proiettore", std::nullopt, QSize(960, 640)},
        {"mixer", "Mixer audio", QSize(900, 420), QSize(320, 300)},
        {"board", "Tabellone", std::nullopt, QSize(560, 480)},
        {"schedule", "Programmazione", std::nullopt, std::nullopt},
        {"projection", "Studio di proiezione", QSize(1400, 860), std::nullopt},
        {"mapping", "Proiettori e mapping", std::nullopt, std::nullopt},
    };
    return specs;
}

const WindowSpec* windowSpec(const QString& id) {
    for (const auto& s : windowSpecs())
        if (s.id == id) return &s;
    return nullptr;
}

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry() {
    for (auto& [id, e] : entries_)
        if (e.window) delete e.window.data();
}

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
        w->setParent(nullptr);
        w->setWindowFlag(Qt::Window, true);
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
        e.window = w;
    }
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
