#include "programming/InspectorView.h"

#include "app/Theme.h"
#include "control/ShowController.h"
#include "platform/Settings.h"
#include "programming/GridPlayback.h"
#include "programming/ModulationSectionHook.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zevor {

using Inspector::Section;

namespace {

const CueLayer linesTopDown[] = {CueLayer::overlay, CueLayer::windows, CueLayer::main, CueLayer::background};
const TransitionKind transitions[] = {TransitionKind::cut, TransitionKind::crossfade, TransitionKind::fadeThroughBlack};
const ContinueMode continueModes[] = {ContinueMode::none, ContinueMode::autoContinue, ContinueMode::autoFollow};
const EndAction endActions[] = {EndAction::holdLastFrame, EndAction::clear, EndAction::loop, EndAction::pingPong};

QLabel* secondaryText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgbF(0.62f, 0.62f, 0.62f));
    l->setPalette(p);
    return l;
}

}  // namespace

// ---- one cue's form ----

CueInspector::CueInspector(ShowController& controller, const QUuid& cueID, GridPlayback* playback,
                           SettingsStore* settings, QWidget* parent)
    : QWidget(parent), c_(controller), editor_(controller, cueID), playback_(playback), settings_(settings) {
    setObjectName(QStringLiteral("cueInspector"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    build();
    if (playback_) connect(playback_, &GridPlayback::clipsChanged, this, &CueInspector::refreshOnAir);
}

CueInspector::~CueInspector() = default;

void CueInspector::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!building_) commitPending();
}

bool CueInspector::showAdvanced() const { return settings_ && settings_->boolean(Inspector::advancedKey, false); }

void CueInspector::setShowAdvanced(bool on) {
    if (settings_) settings_->setValue(Inspector::advancedKey, on);
    build();
}

FormSection* CueInspector::section(Section s) const {
    for (const auto& [k, f] : forms_)
        if (k == s) return f;
    return nullptr;
}

void CueInspector::commitPending() {
    auto pending = pending_;
    for (const auto& commit : pending) commit();
}

void CueInspector::refresh() {
    const auto now = editor_.cue();
    if (now && *now == built_) return;
    build();
}

void CueInspector::refreshOnAir() {
    if (!kind_) return;
    const bool free = editor_.kindEditable([this](const QUuid& id) {
        if (!playback_) return false;
        for (const auto& clip : playback_->clips())
            if (clip.cueID == id) return true;
        return false;
    });
    kind_->setEnabled(free);
    kind_->setToolTip(free ? QString() : QStringLiteral("Non si cambia il tipo di un cue in onda"));
}

QStringList CueInspector::describe() const {
    QStringList out;
    for (Section s : shown_) {
        QString line = Inspector::title(s, built_);
        const QString text = Inspector::summary(s, built_);
        if (!text.isEmpty()) line += QStringLiteral(": ") + text;
        out << line;
    }
    return out;
}

QLineEdit* CueInspector::textField(const QString& value, const QString& placeholder,
                                   std::function<void(Cue&, const QString&)> set) {
    auto* field = new QLineEdit(value);
    field->setPlaceholderText(placeholder);
    QPointer<QLineEdit> guard(field);
    auto commit = [this, guard, set] {
        if (!guard || !guard->isModified()) return;
        guard->setModified(false);
        const QString text = guard->text();
        editor_.edit([&](Cue& q) { set(q, text); });
    };
    connect(field, &QLineEdit::editingFinished, this, commit);
    pending_.push_back(commit);
    return field;
}

void CueInspector::build() {
    if (building_) return;
    building_ = true;
    commitPending();
    pending_.clear();
    forms_.clear();
    kind_ = nullptr;
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    const auto cue = editor_.cue();
    shown_.clear();
    if (cue) {
        built_ = *cue;
        const bool hasScreens = !c_.engine().layout().screens.empty();
        shown_ = Inspector::sections(*cue, hasScreens, showAdvanced());
        for (Section s : shown_) {
            auto* f = new FormSection(Inspector::title(s, *cue), body_);
            f->setObjectName(QStringLiteral("section"));
            buildSection(s, *cue, f);
            v->addWidget(f);
            forms_.emplace_back(s, f);
        }
    }
    v->addStretch(1);
    column_->addWidget(body_);
    refreshOnAir();
    building_ = false;
}

void CueInspector::buildSection(Section s, const Cue& cue, FormSection* f) {
    const QUuid id = cue.id;
    auto editNow = [this](std::function<void(Cue&)> change) {
        QMetaObject::invokeMethod(this, [this, change] { editor_.edit(change); }, Qt::QueuedConnection);
    };
    switch (s) {
    case Section::cue: {
        f->addRow(QStringLiteral("Nome"),
                  textField(cue.name, cue.displayName(), [](Cue& q, const QString& t) { q.name = t; }));
        auto* line = new QComboBox;
        line->setToolTip(QStringLiteral(
            "Le linee più in alto coprono quelle sotto; un GO sostituisce solo quello che è in onda sulla sua linea"));
        for (CueLayer l : linesTopDown) line->addItem(label(l), int(l));
        line->setCurrentIndex(line->findData(int(cue.layer)));
        connect(line, &QComboBox::activated, this, [this, line, id](int i) {
            const auto layer = CueLayer(line->itemData(i).toInt());
            QMetaObject::invokeMethod(this, [this, id, layer] { c_.move(id, layer, std::nullopt); },
                                      Qt::QueuedConnection);
        });
        f->addRow(QStringLiteral("Linea"), line);
        if (cue.kind != CueKind::blackout && cue.kind != CueKind::timeline) {
            auto* b = new QPushButton(QStringLiteral("Modifica layer: posizione, ritaglio, testo…"));
            connect(b, &QPushButton::clicked, this, [this, id] { c_.setLayerEditorCueID(id); });
            f->addRow(b);
            f->setFooter(Inspector::layoutSummary(cue));
        }
        break;
    }
    case Section::liveInput: {
        f->addRow(QStringLiteral("Sorgente"), secondaryText(cue.liveSourceID.value_or(QStringLiteral("—")), f));
        auto* b = new QPushButton(QStringLiteral("Nuova inquadratura da questo ingresso"));
        connect(b, &QPushButton::clicked, this, [this, id] { c_.addShot(id); });
        f->addRow(b);
        break;
    }
    case Section::sequence: {
        f->addRow(QStringLiteral("Cartella"),
                  secondaryText(cue.filePath ? QFileInfo(*cue.filePath).fileName() : QStringLiteral("nessuna"), f));
        auto* end = new QComboBox;
        for (EndAction a : endActions) end->addItem(label(a), int(a));
        end->setCurrentIndex(end->findData(int(cue.endAction)));
        connect(end, &QComboBox::activated, this, [editNow, end](int i) {
            const auto a = EndAction(end->itemData(i).toInt());
            editNow([a](Cue& q) { q.endAction = a; });
        });
        f->addRow(QStringLiteral("A fine media"), end);
        break;
    }
    case Section::composition:
        for (const auto& e : cue.elements) {
            auto* l = new QLabel(e.displayName());
            if (e.isMissingMedia()) l->setStyleSheet(QStringLiteral("color: %1").arg(Theme::danger.name()));
            f->addRow(l);
        }
        if (cue.elements.empty()) f->addRow(secondaryText(QStringLiteral("Nessun elemento: aprila con «Modifica layer…»."), f));
        break;
    case Section::media: {
        f->addRow(QStringLiteral("File"), secondaryText(Inspector::summary(s, cue), f));
        auto* b = new QPushButton(QStringLiteral("Scegli file…"));
        connect(b, &QPushButton::clicked, this, [this, id] { c_.chooseFile(id); });
        f->addRow(b);
        break;
    }
    case Section::document: {
        auto* page = new QSpinBox;
        page->setRange(1, 9999);
        page->setValue(cue.page);
        connect(page, &QSpinBox::editingFinished, this, [editNow, page] {
            const int p = page->value();
            editNow([p](Cue& q) { q.page = p; });
        });
        f->addRow(QStringLiteral("Pagina"), page);
        break;
    }
    case Section::timeline: {
        f->setFooter(Inspector::summary(s, cue));
        auto* b = new QPushButton(QStringLiteral("Apri timeline…"));
        connect(b, &QPushButton::clicked, this, [this, id] { c_.setTimelineEditorCueID(id); });
        f->addRow(b);
        break;
    }
    case Section::transition: {
        if (cue.kind != CueKind::blackout) {
            auto* kind = new QComboBox;
            for (TransitionKind t : transitions) kind->addItem(label(t), int(t));
            kind->setCurrentIndex(kind->findData(int(cue.transition)));
            connect(kind, &QComboBox::activated, this, [editNow, kind](int i) {
                const auto t = TransitionKind(kind->itemData(i).toInt());
                editNow([t](Cue& q) { q.transition = t; });
            });
            f->addRow(QStringLiteral("Tipo di transizione"), kind);
        }
        auto* d = new SecondsField;
        d->setObjectName(QStringLiteral("transitionDuration"));
        d->setValue(cue.transitionDuration);
        connect(d, &SecondsField::committed, this, [editNow](double v) {
            if (auto s = Inspector::seconds(v)) editNow([s](Cue& q) { q.transitionDuration = *s; });
        });
        f->addRow(QStringLiteral("Durata (s)"), d);
        break;
    }
    case Section::advancedRow: {
        const bool open = showAdvanced();
        auto* b = new SymbolButton(QStringLiteral("chevron.down"), QStringLiteral("Avanzate"));
        b->setObjectName(QStringLiteral("advancedToggle"));
        b->setSymbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        b->setToolTip(QStringLiteral("Numero, tipo, superficie, adattamento, punti In/Out, uscita audio, pre-wait, sequenza e note"));
        connect(b, &QAbstractButton::clicked, this, [this, open] {
            QMetaObject::invokeMethod(this, [this, open] { setShowAdvanced(!open); }, Qt::QueuedConnection);
        });
        f->addRow(b);
        if (!open) f->setFooter(Inspector::summary(s, cue));
        break;
    }
    case Section::identity: {
        f->addRow(QStringLiteral("Numero"),
                  textField(cue.number, QString(), [](Cue& q, const QString& t) { q.number = t; }));
        kind_ = new QComboBox;
        kind_->setObjectName(QStringLiteral("kind"));
        for (int k = 0; k <= int(CueKind::board); ++k) kind_->addItem(label(CueKind(k)), k);
        kind_->setCurrentIndex(kind_->findData(int(cue.kind)));
        connect(kind_, &QComboBox::activated, this, [this, editNow](int i) {
            const auto k = CueKind(kind_->itemData(i).toInt());
            editNow([k](Cue& q) { q.kind = k; });
        });
        f->addRow(QStringLiteral("Tipo"), kind_);
        break;
    }
    case Section::series: {
        auto* pre = new SecondsField;
        pre->setObjectName(QStringLiteral("preWait"));
        pre->setValue(cue.preWait);
        connect(pre, &SecondsField::committed, this, [editNow](double v) {
            if (auto s = Inspector::seconds(v)) editNow([s](Cue& q) { q.preWait = *s; });
        });
        f->addRow(QStringLiteral("Pre-wait (s)"), pre);
        auto* mode = new QComboBox;
        for (ContinueMode m : continueModes) mode->addItem(label(m), int(m));
        mode->setCurrentIndex(mode->findData(int(cue.continueMode)));
        connect(mode, &QComboBox::activated, this, [editNow, mode](int i) {
            const auto m = ContinueMode(mode->itemData(i).toInt());
            editNow([m](Cue& q) { q.continueMode = m; });
        });
        f->addRow(QStringLiteral("Continua"), mode);
        break;
    }
    case Section::notes: {
        auto* notes = new QPlainTextEdit(cue.notes);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setMinimumHeight(60);
        QPointer<QPlainTextEdit> guard(notes);
        auto commit = [this, guard] {
            if (!guard || !guard->document()->isModified()) return;
            guard->document()->setModified(false);
            const QString text = guard->toPlainText();
            editor_.edit([&](Cue& q) { q.notes = text; });
        };
        pending_.push_back(commit);
        f->addRow(notes);
        break;
    }
    case Section::modulation:
        if (const auto& rows = inspectorHooks::modulationRows()) {
            f->addRow(rows(cue.modulations, [editNow](std::vector<Modulation> list) {
                editNow([list](Cue& q) { q.modulations = list; });
            }));
            break;
        }
        [[fallthrough]];
    default: {
        const QString text = Inspector::summary(s, cue);
        if (!text.isEmpty()) f->setFooter(text);
        break;
    }
    }
}

// ---- the pane ----

InspectorView::InspectorView(ShowController& controller, GridPlayback* playback, SettingsStore* settings,
                             QWidget* parent)
    : QWidget(parent), c_(controller), playback_(playback), settings_(settings) {
    setObjectName(QStringLiteral("inspectorView"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::panel);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, Theme::control);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, Theme::control);
    p.setColor(QPalette::ButtonText, Qt::white);
    setPalette(p);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
    placeholder_ = new EmptyState(QStringLiteral("slider.horizontal.3"), QStringLiteral("Nessun cue selezionato"),
                                  QStringLiteral("Seleziona un cue per modificarne le proprietà."), this);
    v->addWidget(scroll_, 1);
    v->addWidget(placeholder_, 1);
    connect(&c_, &ShowController::selectionChanged, this, &InspectorView::follow);
    connect(&c_, &ShowController::cuesChanged, this, &InspectorView::follow);
    follow();
}

void InspectorView::follow() {
    const auto id = c_.selection();
    const bool exists = id && c_.findCue(*id);
    if (inspector_ && exists && inspector_->cueID() == *id) {
        inspector_->refresh();
        return;
    }
    if (inspector_) {
        // What was typed belongs to the cue the form was opened for.
        inspector_->commitPending();
        scroll_->takeWidget();
        inspector_->hide();
        inspector_->deleteLater();
        inspector_ = nullptr;
    }
    if (exists) {
        inspector_ = new CueInspector(c_, *id, playback_, settings_);
        scroll_->setWidget(inspector_);
    }
    scroll_->setVisible(exists);
    placeholder_->setVisible(!exists);
}

}  // namespace zevor
