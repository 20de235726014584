/*
 * Lays a mouse-transparent outline widget over each attached control and puts an event filter on
 * the control itself. Both read one shared remote, which may be set before or after controls are
 * attached. The outline state is computed on demand from the remote, so nothing here caches it: a
 * left click sets the learn target, and the remote's change signals make refreshAll update the
 * overlays. Overlay and filter are children of their control and die with it, so the global list
 * holds weak pointers.
 */
#include "shell/MidiLearn.h"

#include "shell/Texts.h"
#include "shell/RemoteControlApi.h"
#include "shell/Theme.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace zevor::MidiLearn {

namespace {

QPointer<RemoteControlApi> g_remote;
QObject* g_hub = nullptr;  // parent of the connections to the current remote

// Besides drawing the outline, the overlay is where a control's key is stored; the filter and the
// lookups by control read it from here.
class Overlay final : public QWidget {
public:
    Overlay(QWidget* control, QString key, int radius)
        : QWidget(control), key_(std::move(key)), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("midiLearnOverlay"));
        setGeometry(control->rect());
        setVisible(false);
    }
    const QString& key() const { return key_; }

    // The order decides: a target that already has a trigger shows as Selected, not Assigned. With
    // no target set, the empty optional equals no key.
    Look look() const {
        RemoteControlApi* r = g_remote.data();
        if (!r || !r->learnMode()) return Look::None;
        if (r->learnTarget() == key_) return Look::Selected;
        if (r->hasTrigger(key_)) return Look::Assigned;
        return Look::Learnable;
    }

    // The geometry is taken again and the overlay raised because the control may have been resized
    // or gained children since. The update is needed when the look changes while the overlay stays
    // visible.
    void refresh() {
        Look l = look();
        setVisible(l != Look::None);
        if (l != Look::None) {
            setGeometry(parentWidget()->rect());
            raise();
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        Look l = look();
        if (l == Look::None) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen is centred on its path, so the 2-wide stroke reaches 1 to each side. Inset by 1,
        // it covers 0 to 2 from the edge and is not clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius_, radius_);
        if (l == Look::Selected) {
            p.fillPath(path, Theme::learnSelectedFill);
            p.setPen(QPen(Theme::learnable, 2));
        } else if (l == Look::Assigned) {
            p.setPen(QPen(Theme::learnAssigned, 2));
        } else {
            p.setPen(QPen(Theme::learnable, 1.5));
        }
        p.drawPath(path);
    }

private:
    QString key_;
    int radius_;
};

// Sees the control's events before the control does: returning true keeps an event from it, false
// lets it through.
class Filter final : public QObject {
public:
    Filter(QWidget* control, Overlay* overlay) : QObject(control), control_(control), overlay_(overlay) {}

    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (obj != control_) return false;
        RemoteControlApi* r = g_remote.data();
        switch (ev->type()) {
        case QEvent::Resize:
            overlay_->setGeometry(control_->rect());
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A right press passes through, so that the context menu request can follow it.
            if (r && r->learnMode() && static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
                r->setLearnTarget(overlay_->key());
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // The rest of a swallowed click must be swallowed too, or the control would get a
            // release or drag without its press. A move reports no button(), so the held left
            // button is looked up in buttons().
            return r && r->learnMode() && (static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton ||
                                            (static_cast<QMouseEvent*>(ev)->buttons() & Qt::LeftButton));
        case QEvent::ContextMenu: {
            // Outside learn mode an assigned control still offers the removal entry; an unassigned
            // one keeps its own context menu. In learn mode an unassigned control shows the entry
            // disabled.
            if (!r || (!r->learnMode() && !r->hasTrigger(overlay_->key()))) return false;
            QMenu menu;
            QAction* remove = menu.addAction(texts::removeMidiAssignment);
            remove->setEnabled(r->hasTrigger(overlay_->key()));
            // exec runs a nested event loop in which the control or the remote can be deleted, so
            // the handler holds a copy of the key and a weak pointer.
            QString key = overlay_->key();
            QPointer<RemoteControlApi> rp = r;
            QObject::connect(remove, &QAction::triggered, [rp, key] {
                if (rp) rp->clearMapping(key);
            });
            menu.exec(static_cast<QContextMenuEvent*>(ev)->globalPos());
            return true;
        }
        default:
            return false;
        }
    }

private:
    QWidget* control_;
    Overlay* overlay_;
};

std::vector<QPointer<Overlay>>& overlays() {
    static std::vector<QPointer<Overlay>> list;
    return list;
}

void refreshAll() {
    auto& list = overlays();
    std::erase_if(list, [](const QPointer<Overlay>& o) { return o.isNull(); });
    for (auto& o : list) o->refresh();
}

Overlay* overlayOf(const QWidget* control) {
    if (!control) return nullptr;
    // Overlay has no Q_OBJECT macro, so qobject_cast could not identify it; dynamic_cast can.
    for (QObject* child : control->children())
        if (auto* o = dynamic_cast<Overlay*>(child)) return o;
    return nullptr;
}

}  // namespace

void setRemote(RemoteControlApi* remote) {
    // Deleting the hub drops both connections to the previous remote, which would otherwise go on
    // triggering refreshes.
    delete g_hub;
    g_hub = nullptr;
    g_remote = remote;
    if (remote) {
        g_hub = new QObject(remote);
        QObject::connect(remote, &RemoteControlApi::learnChanged, g_hub, [] { refreshAll(); });
        QObject::connect(remote, &RemoteControlApi::mappingsChanged, g_hub, [] { refreshAll(); });
        // The hub is a child of the remote and dies with it; clearing the pointer keeps the next
        // setRemote from deleting it twice.
        QObject::connect(g_hub, &QObject::destroyed, [] { g_hub = nullptr; });
    }
    refreshAll();
}

RemoteControlApi* remote() { return g_remote.data(); }

// A second attach to the same control is ignored: the first key and radius stay.
void attach(QWidget* control, const QString& targetKey, int cornerRadius) {
    if (!control || overlayOf(control)) return;
    auto* overlay = new Overlay(control, targetKey, cornerRadius);
    control->installEventFilter(new Filter(control, overlay));
    // Controls come and go with the tiles that scroll by: the entries of
    // those gone are dropped whenever the list has doubled.
    auto& list = overlays();
    // With 200 live entries after a prune the next one comes at 400; with 100 it stays at 256.
    static size_t pruneAt = 256;
    if (list.size() >= pruneAt) {
        std::erase_if(list, [](const QPointer<Overlay>& o) { return o.isNull(); });
        pruneAt = std::max<size_t>(256, 2 * list.size());
    }
    list.push_back(overlay);
    // A control attached during learn mode is outlined at once, without waiting for a signal.
    overlay->refresh();
}

QString targetOf(const QWidget* control) {
    Overlay* o = overlayOf(control);
    return o ? o->key() : QString();
}

Look lookOf(const QWidget* control) {
    Overlay* o = overlayOf(control);
    return o ? o->look() : Look::None;
}

}  // namespace zevor::MidiLearn
