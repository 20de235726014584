#pragma once
// The input grid on a controller of fakes: the recording engine seen through
// a grid adapter, scripted file panels, virtual time, an offscreen window.

#include "control/ControllerRig.h"
#include "platform/Alerts.h"
#include "programming/GridPlayback.h"
#include "programming/InputGrid.h"
#include "programming/InputTile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <memory>

namespace zevor::test {

// The recording engine's clips as the grid reads them; play positions set by the test.
class FakeGridPlayback final : public GridPlayback {
public:
    explicit FakeGridPlayback(FakePlayback& engine) : e_(engine) {}
    std::vector<OnAirClip> clips() const override {
        std::vector<OnAirClip> out;
        for (const auto& cs : e_.clipStates()) {
            OnAirClip c;
            c.cueID = cs.cue.id;
            c.layer = cs.cue.layer;
            c.displayName = cs.cue.displayName();
            c.endAction = cs.cue.endAction;
            c.fadingOut = cs.fadingOut;
            if (auto it = elapsed.find(c.cueID); it != elapsed.end()) c.elapsed = it->second;
            if (auto it = totals.find(c.cueID); it != totals.end()) c.total = it->second;
            out.push_back(c);
        }
        return out;
    }
    double layerOpacity(CueLayer layer) const override {
        auto it = opacity.find(layer);
        return it == opacity.end() ? 1.0 : it->second;
    }
    void setLayerOpacity(CueLayer layer, double value) override {
        opacity[layer] = value;
        emit layerOpacityChanged();
    }
    const ScreenLayout& layout() const override { return e_.layout(); }
    void changed() { emit clipsChanged(); }

    std::map<CueLayer, double> opacity;
    std::map<QUuid, double> elapsed;
    std::map<QUuid, double> totals;

private:
    FakePlayback& e_;
};

struct GridRig {
    Rig rig;
    ScriptedFilePanels panels;
    FakeGridPlayback playback{rig.engine};
    QTemporaryDir media;
    std::unique_ptr<InputGrid> grid;

    GridRig() {
        auto s = rig.services();
        s.filePanels = &panels;
        rig.controller = std::make_unique<ShowController>(s);
        rig.controller->onCommand = [this](const ShowCommand& c) { rig.sent.push_back(c); };
    }
    ShowController& c() { return *rig.controller; }

    void setCues(std::vector<Cue> cues) {
        ShowController::MirrorScope quiet(c());
        c().setCues(std::move(cues));
    }
    InputGrid& make() {
        grid = std::make_unique<InputGrid>(c(), &playback, nullptr, &rig.time);
        grid->resize(2400, 1200);
        grid->show();
        settle();
        return *grid;
    }
    // Lets the waiting rebuild (it waits for a frame), layouts and deletions run.
    void settle() {
        playback.changed();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            grid->flush();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCoreApplication::processEvents();
    }
    // An empty file with that name in the media folder.
    QString file(const QString& name) {
        const QString path = QDir(media.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    static QMimeData* filesData(const QStringList& paths) {
        auto* d = new QMimeData;
        QList<QUrl> urls;
        for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
        d->setUrls(urls);
        return d;
    }
    static QMimeData* textData(const QString& text) {
        auto* d = new QMimeData;
        d->setText(text);
        return d;
    }
    // Drops the data on the row at a point of `over` (a tile, a cell, a header,
    // or the row itself); whether the drop was accepted.
    bool dropOn(QWidget* over, QMimeData* data, CueLayer layer) {
        LayerRow* row = grid->row(layer);
        const QPoint at = over == row ? QPoint(row->width() - 5, row->height() / 2) : over->mapTo(row, over->rect().center());
        QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the row: the application delivers drop events only during a real drag.
        row->dropEvent(&e);
        delete data;
        const bool accepted = e.isAccepted();
        settle();
        return accepted;
    }
    InputTile* tile(const QString& number) const {
        for (auto* t : grid->tiles())
            if (t->cue().number == number) return t;
        return nullptr;
    }
    const Cue* cue(const QString& number) const {
        for (const auto& q : rig.controller->cues())
            if (q.number == number) return &q;
        return nullptr;
    }
    // Cue numbers of a line in list order.
    QStringList numbersOn(CueLayer layer) const {
        QStringList out;
        for (const auto& q : rig.controller->cues(layer)) out << q.number;
        return out;
    }
};

inline Cue cueOn(const QString& number, CueLayer layer, std::optional<int> column = std::nullopt,
                 CueKind kind = CueKind::generator) {
    Cue q = Rig::cue(number, kind);
    q.layer = layer;
    q.gridColumn = column;
    return q;
}

}  // namespace zevor::test
