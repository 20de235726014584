#include "platform/Displays.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include <cmath>

namespace zevor {

QString ScreenInfo::label() const {
    QString s = name + QStringLiteral(" — ") + QString::number(size.width()) + QChar(0x00D7) +
                QString::number(size.height());
    if (isMain) s += QStringLiteral(" (principale)");
    return s;
}

uint32_t displayIdForName(const QString& connectorName) {
    uint32_t h = 2166136261u;
    for (unsigned char c : connectorName.toUtf8()) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

QString displayShownName(const QString& manufacturer, const QString& model, const QString& connector) {
    const QString maker = manufacturer.simplified();
    const QString product = model.simplified();
    if (product.isEmpty()) return maker.isEmpty() ? connector : maker + QLatin1Char(' ') + connector;
    // Some displays repeat the maker at the start of the model.
    if (maker.isEmpty() || product.startsWith(maker, Qt::CaseInsensitive)) return product;
    return maker + QLatin1Char(' ') + product;
}

struct QtDisplayList::Impl {
    QObject context;
    std::function<void()> changed;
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
