/*
 * Edits the list of screens a cue is tied to, where an empty selection_ means that the cue follows
 * the preview screen. A tick changes selection_ first, then fill() sets every checkbox from it,
 * and edited goes out last. setScreens and setSelection end in the same fill() but emit nothing,
 * so loading a cue is not taken for an edit.
 */
#include "programming/Pickers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zevor {

namespace {

QIcon dot(const QColor& c) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(4, 4, 8, 8));
    return QIcon(pm);
}

}  // namespace

ScreensPicker::ScreensPicker(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("screensPicker"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    preview_ = new QCheckBox(QStringLiteral("Schermo scelto in zided"));
    preview_->setToolTip(QStringLiteral("Il cue va dove punta la zided al momento del GO"));
    connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
        // fill() blocks this signal, so it arrives for changes made elsewhere, such as a click.
        // Ticking drops all chosen screens at once.
        if (on) {
            if (selection_.empty()) return;
            selection_.clear();
            fill();
            emit edited(selection_);
        } else {
            // It stays on until a screen is ticked.
            fill();
        }
    });
    v->addWidget(preview_);
    list_ = new QVBoxLayout;
    list_->setSpacing(2);
    v->addLayout(list_);
    caption_ = new QLabel(QStringLiteral("Il cue va sempre su questi schermi, qualunque sia lo schermo in preview."));
    caption_->setWordWrap(true);
    QFont f = caption_->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    caption_->setFont(f);
    caption_->setStyleSheet(QStringLiteral("color: #9a9a9a"));
    v->addWidget(caption_);
    fill();
}

void ScreensPicker::setScreens(const std::vector<StageScreen>& screens) {
    const bool same = screens.size() == screens_.size() &&
                      std::equal(screens.begin(), screens.end(), screens_.begin(), [](const auto& a, const auto& b) {
                          return a.id == b.id && a.name == b.name && a.colorIndex == b.colorIndex;
                      });
    // Stored even when the compared fields match, so the other fields of a screen stay current
    // without rebuilding the checkboxes.
    screens_ = screens;
    if (!same) {
        for (auto* b : boxes_) {
            b->hide();
            // A listener of edited may call setScreens while this checkbox is still emitting
            // toggled, so deletion waits for the event loop. Hiding it first takes it off the form
            // at once.
            b->deleteLater();
        }
        boxes_.clear();
        for (const auto& s : screens_) {
            auto* box = new QCheckBox(s.name);
            box->setIcon(dot(s.color()));
            // The id is captured rather than the position, so the slot does not depend on the
            // order of screens_.
            const QUuid id = s.id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                auto next = Inspector::tickScreen(selection_, id, on);
                if (next == selection_) return;
                selection_ = std::move(next);
                fill();
                emit edited(selection_);
            });
            list_->addWidget(box);
            boxes_.push_back(box);
        }
    }
    fill();
}

void ScreensPicker::setSelection(const std::vector<QUuid>& selection) {
    selection_ = selection;
    fill();
}

void ScreensPicker::fill() {
    {
        const QSignalBlocker quiet(preview_);
        preview_->setChecked(selection_.empty());
    }
    // boxes_ and screens_ run in parallel by index. A selected id that no screen has stays in
    // selection_ and ticks nothing here, yet it keeps the preview checkbox off.
    for (size_t i = 0; i < boxes_.size() && i < screens_.size(); ++i) {
        const QSignalBlocker quiet(boxes_[i]);
        boxes_[i]->setChecked(std::find(selection_.begin(), selection_.end(), screens_[i].id) != selection_.end());
    }
    caption_->setVisible(!selection_.empty());
}

}  // namespace zevor
