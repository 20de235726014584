#include "scan/views/ScanView.h"

#include "shell/PairingWhileShown.h"

#include "platform/Alerts.h"
#include "platform/WorkRunner.h"
#include "programming/toolkit/Icons.h"
#include "scan/views/ModelImportSheet.h"
#include "scan/views/ScanSceneView.h"
#include "scan/views/ScanViewTexts.h"
#include "shell/ScanPairingPIN.h"
#include "shell/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace zevor::scan {

namespace {

const QColor kOrange(255, 149, 0);

QLabel* caption(const QString& text, const QColor& color = QColor()) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setStyleSheet(color.isValid() ? QStringLiteral("color: %1;").arg(color.name())
                                     : QStringLiteral("color: palette(mid);"));
    return l;
}

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 6, bool stretchAfterFirst = false) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    int i = 0;
    for (QWidget* c : widgets) {
        if (c) l->addWidget(c);
        if (stretchAfterFirst && i++ == 0) l->addStretch(1);
    }
    if (!stretchAfterFirst) l->addStretch(1);
    return w;
}

// The drop outline: a rounded rectangle 3 px wide, 4 px in from the pane's edges.
class DropOutline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::preview, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5), 8, 8);
    }
};

QString itemText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
    return {};
}

}  // namespace

ScanView::ScanView(ScanViewSource& source, ScanViewServices services, QWidget* parent)
    : QWidget(parent), source_(source), services_(std::move(services)) {
    if (!services_.writes) services_.writes = services_.files;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal);
    outer->addWidget(splitter_);

    auto* formHolder = new QScrollArea;
    formHolder->setWidgetResizable(true);
    formHolder->setMinimumWidth(300);
    formHolder->setMaximumWidth(400);
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    formHolder->setWidget(form);
    splitter_->addWidget(formHolder);

    auto add = [this](QVBoxLayout* layout, QWidget* w, Item::Kind kind, const QString& title = {}) {
        layout->addWidget(w);
        items_.push_back({w, kind, title});
    };
    auto section = [column](const QString& title) {
        auto* box = new QGroupBox(title);
        auto* l = new QVBoxLayout(box);
        l->setSpacing(6);
        column->addWidget(box);
        return l;
    };
    auto labelled = [](const QString& title, QLabel*& value) {
        value = new QLabel;
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(title));
        l->addStretch(1);
        l->addWidget(value);
        return w;
    };

    // The tablet link.
    auto* link = section(QString());
    enabled_ = new QCheckBox(QStringLiteral("Ricevi dall'iPad"));
    add(link, enabled_, Item::toggle);
    add(link,
        caption(QStringLiteral("KIVO Zevor si fa trovare in rete dall'app KIVO Scan (iPad con LiDAR, stessa rete del "
                               "computer).")),
        Item::text);
    dot_ = new QLabel;
    dot_->setFixedSize(8, 8);
    statusText_ = new QLabel;
    statusText_->setWordWrap(true);
    status_ = row({dot_, statusText_});
    link->addWidget(status_);
    items_.push_back({statusText_, Item::text, {}});
    noLidar_ = caption(QStringLiteral("Questo iPad non ha il LiDAR: serve un iPad Pro (2020 o successivo)."), kOrange);
    add(link, noLidar_, Item::text);
    suspended_ = caption(QStringLiteral("5 PIN sbagliati: abbinamento sospeso. Chiudi e riapri questa finestra per "
                                        "abbinare un iPad."),
                         kOrange);
    add(link, suspended_, Item::text);
    auto* pairing = new ScanPairingPIN;
    pin_ = pairing;
    pinAsk_ = pairing->ask();
    pinDigits_ = pairing->digits();
    pinNote_ = pairing->note();
    link->addWidget(pin_);
    for (QLabel* l : {pinAsk_, pinDigits_, pinNote_}) items_.push_back({l, Item::text, {}});
    forget_ = new QPushButton(QStringLiteral("Dimentica gli iPad abbinati"));
    forget_->setToolTip(QStringLiteral("Al prossimo collegamento ogni iPad dovrà scrivere di nuovo il PIN."));
    add(link, forget_, Item::button);

    // The venue model.
    auto* model = section(QStringLiteral("Modello del luogo"));
    model->addWidget(labelled(QStringLiteral("Fonte"), source_Value_));
    items_.push_back({source_Value_, Item::field, QStringLiteral("Fonte")});
    ignored_ = caption(QStringLiteral("L'iPad sta mandando una scansione ma c'è un modello importato: viene ignorata. "
                                      "Cancella il modello per tornare a scansionare."),
                       kOrange);
    add(model, ignored_, Item::text);
    model->addWidget(labelled(QStringLiteral("Pezzi"), pieces_));
    items_.push_back({pieces_, Item::field, QStringLiteral("Pezzi")});
    model->addWidget(labelled(QStringLiteral("Triangoli"), triangles_));
    items_.push_back({triangles_, Item::field, QStringLiteral("Triangoli")});
    updatedRow_ = labelled(QStringLiteral("Aggiornata"), updated_);
    model->addWidget(updatedRow_);
    items_.push_back({updated_, Item::field, QStringLiteral("Aggiornata")});
    frame_ = new QPushButton(QStringLiteral("Inquadra tutto"));
    export_ = new QPushButton(QStringLiteral("Esporta OBJ…"));
    model->addWidget(row({frame_, export_}));
    items_.push_back({frame_, Item::button, {}});
    items_.push_back({export_, Item::button, {}});
    import_ = new QPushButton(Icons::icon(QStringLiteral("square.and.arrow.down"), Qt::white),
                              QStringLiteral("Importa modello…"));
    clear_ = new QPushButton;
    clear_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::danger.name()));
    model->addWidget(row({import_, clear_}, 6, true));
    items_.push_back({import_, Item::button, {}});
    items_.push_back({clear_, Item::button, {}});
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(40);
    spinner->setMaximumHeight(10);
    reading_ = caption(QString());
    readingRow_ = row({spinner, reading_});
    model->addWidget(readingRow_);
    items_.push_back({reading_, Item::text, {}});
    add(model,
        caption(QStringLiteral("Per luoghi grandi (chiese, facciate, piazze): un modello OBJ, PLY o STL da laser "
                               "scanner, fotogrammetria o dal progetto dell'architetto. Puoi anche trascinarlo "
                               "nella vista 3D.")),
        Item::text);

    // Photos.
    auto* photos = section(QStringLiteral("Da foto (fotogrammetria)"));
    unsupported_ = caption(QStringLiteral("Questo computer non può fare la fotogrammetria (manca COLMAP)."), kOrange);
    add(photos, unsupported_, Item::text);
    detail_ = new QComboBox;
    for (auto d : {PhotogrammetryDetail::preview, PhotogrammetryDetail::reduced, PhotogrammetryDetail::medium,
                   PhotogrammetryDetail::full})
        detail_->addItem(detailLabel(d), int(d));
    auto* detailLabelWidget = new QLabel(QStringLiteral("Dettaglio"));
    detailRow_ = row({detailLabelWidget, detail_}, 6, true);
    photos->addWidget(detailRow_);
    items_.push_back({detail_, Item::choice, QStringLiteral("Dettaglio")});
    running_ = new QWidget;
    auto* runningLayout = new QVBoxLayout(running_);
    runningLayout->setContentsMargins(0, 0, 0, 0);
    runningLayout->setSpacing(4);
    runningTitle_ = new QLabel;
    runningBar_ = new QProgressBar;
    runningBar_->setRange(0, 1000);
    runningBar_->setTextVisible(false);
    runningStage_ = caption(QString());
    runningRemaining_ = caption(QString());
    runningRemaining_->setFont(QFont(QStringLiteral("monospace"), runningRemaining_->font().pointSize()));
    runningLayout->addWidget(runningTitle_);
    runningLayout->addWidget(runningBar_);
    runningLayout->addWidget(row({runningStage_, runningRemaining_}, 6, true));
    photos->addWidget(running_);
    items_.push_back({runningTitle_, Item::text, {}});
    items_.push_back({runningBar_, Item::progress, {}});
    items_.push_back({runningStage_, Item::text, {}});
    items_.push_back({runningRemaining_, Item::text, {}});
    cancelPhotos_ = new QPushButton(QStringLiteral("Annulla"));
    cancelPhotos_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::danger.name()));
    add(photos, cancelPhotos_, Item::button);
    startPhotos_ = new QPushButton(Icons::icon(QStringLiteral("photo.stack"), Qt::white),
                                   QStringLiteral("Crea modello da foto…"));
    add(photos, startPhotos_, Item::button);
    phaseLine_ = caption(QString());
    add(photos, phaseLine_, Item::text);
    photosNote_ = caption(QStringLiteral("Scegli una cartella con 50–200 foto del luogo (minimo %1), oppure "
                                         "trascinala nella vista 3D. Il computer ricostruisce il modello in alcuni "
                                         "minuti; poi controlli misure e asse e lo importi.")
                              .arg(PhotogrammetryJob::kMinimumPhotos));
    add(photos, photosNote_, Item::text);

    // How to.
    auto* how = section(QStringLiteral("Come si fa"));
    for (const char* line : {"1. Accendi «Ricevi dall'iPad».",
                             "2. Sull'iPad apri KIVO Scan: trova KIVO Zevor da solo, tocca il suo nome.",
                             "3. Cammina piano e inquadra pareti, pavimento e oggetti: la forma compare qui in tempo "
                             "reale.",
                             "4. La scansione resta salvata anche chiudendo KIVO Zevor. «Nuova scansione» sull'iPad la "
                             "ricomincia."}) {
        auto* l = new QLabel(QString::fromUtf8(line));
        l->setWordWrap(true);
        add(how, l, Item::text);
    }
    auto* guide = new QPushButton(Icons::icon(QStringLiteral("questionmark.circle"), Qt::white),
                                  QStringLiteral("Guida completa alla scansione…"));
    add(how, guide, Item::button);
    column->addStretch(1);

    // The 3D pane.
    pane_ = new QWidget;
    pane_->setMinimumWidth(480);
    pane_->setAcceptDrops(true);
    pane_->installEventFilter(this);
    auto* grid = new QGridLayout(pane_);
    grid->setContentsMargins(0, 0, 0, 0);
    if (services_.withScene && services_.clock) {
        scene_ = new ScanSceneView(*services_.clock, services_.sceneBuilder);
        scene_->setAcceptDrops(false);
        grid->addWidget(scene_, 0, 0);
    } else {
        auto* blank = new QWidget;
        blank->setAutoFillBackground(true);
        QPalette p = blank->palette();
        p.setColor(QPalette::Window, QColor::fromRgbF(0.08f, 0.08f, 0.08f));
        blank->setPalette(p);
        grid->addWidget(blank, 0, 0);
    }
    empty_ = new QLabel(QStringLiteral("Nessuna scansione"));
    QFont ef = empty_->font();
    ef.setPointSizeF(ef.pointSizeF() * 1.4);
    empty_->setFont(ef);
    empty_->setStyleSheet(QStringLiteral("color: gray; background: transparent;"));
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(empty_, 0, 0, Qt::AlignCenter);
    hint_ = caption(QStringLiteral("Trascina per ruotare · rotella per lo zoom · Maiusc+trascina per spostare"),
                    QColor(Qt::gray));
    hint_->setWordWrap(false);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->setContentsMargins(8, 0, 0, 8);
    grid->addWidget(hint_, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    outline_ = new DropOutline;
    outline_->setAttribute(Qt::WA_TransparentForMouseEvents);
    outline_->hide();
    grid->addWidget(outline_, 0, 0);
    splitter_->addWidget(pane_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({330, 640});

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { source_.setEnabled(on); });
    connect(forget_, &QPushButton::clicked, this, [this] { source_.forgetPairedDevices(); });
    connect(frame_, &QPushButton::clicked, this, [this] {
        ++frameToken_;
        refresh();
    });
    connect(export_, &QPushButton::clicked, this, &ScanView::exportOBJ);
    connect(import_, &QPushButton::clicked, this, &ScanView::chooseModel);
    connect(clear_, &QPushButton::clicked, this, &ScanView::confirmClear);
    connect(detail_, &QComboBox::activated, this,
            [this](int i) { source_.setDetail(PhotogrammetryDetail(detail_->itemData(i).toInt())); });
    connect(cancelPhotos_, &QPushButton::clicked, this, [this] { source_.cancelPhotos(); });
    connect(startPhotos_, &QPushButton::clicked, this, &ScanView::choosePhotos);
    connect(guide, &QPushButton::clicked, this, [this] {
        if (services_.openGuide) services_.openGuide();
    });
    connect(&source_, &ScanViewSource::changed, this, &ScanView::refresh);
    refresh();
    pairingWhileShown_ =
        std::make_unique<PairingWhileShown>(this, [this](bool open) { source_.setPairingWindowOpen(open); });
}

ScanView::~ScanView() = default;

void ScanView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    pendingModelChanged();
}

void ScanView::refresh() {
    using namespace scanViewTexts;
    const ScanLinkState s = source_.link();
    const PhotoJobState p = source_.photos();
    {
        const QSignalBlocker b(enabled_);
        enabled_->setChecked(s.enabled);
    }
    status_->setVisible(s.enabled);
    const QColor dot = dotColor(s);
    dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(dot.name()));
    dot_->setProperty("colore", dot.name());
    statusText_->setText(statusText(s));
    noLidar_->setVisible(s.enabled && s.deviceName && !s.deviceHasLiDAR);
    suspended_->setVisible(s.enabled && s.pairingSuspended);
    // The address lets the operator tell a tablet of theirs from a stranger on the network.
    static_cast<ScanPairingPIN*>(pin_)->showRequest(s.pairingDevice, s.enabled ? s.pairingPIN : std::nullopt,
                                                    s.pairingAddress);
    forget_->setVisible(s.enabled && s.hasPairedDevices && !s.pairingPIN);

    const bool hasPieces = s.pieces > 0;
    source_Value_->setText(sourceText(s));
    ignored_->setVisible(s.deviceIgnored);
    pieces_->setText(QString::number(s.pieces));
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    triangles_->setText(italian.toString(qlonglong(s.triangles)));
    updatedRow_->setVisible(s.lastUpdate.has_value());
    if (s.lastUpdate) {
        updated_->setText(italian.toString(s.lastUpdate->date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          italian.toString(s.lastUpdate->time(), QLocale::ShortFormat));
    }
    frame_->setEnabled(hasPieces);
    export_->setEnabled(hasPieces);
    import_->setEnabled(!loadingName_);
    clear_->setText(s.sourceName ? QStringLiteral("Togli modello") : QStringLiteral("Cancella scansione"));
    clear_->setEnabled(hasPieces);
    readingRow_->setVisible(loadingName_.has_value());
    if (loadingName_) reading_->setText(QStringLiteral("Leggo «") + *loadingName_ + QStringLiteral("»…"));

    using K = PhotogrammetryPhase::Kind;
    const bool running = p.phase.kind == K::running;
    unsupported_->setVisible(!p.supported);
    detailRow_->setVisible(p.supported);
    {
        const QSignalBlocker b(detail_);
        detail_->setCurrentIndex(detail_->findData(int(p.detail)));
    }
    detail_->setEnabled(!running);
    running_->setVisible(p.supported && running);
    cancelPhotos_->setVisible(p.supported && running);
    if (running) {
        runningTitle_->setText(QStringLiteral("«") + p.folderName.value_or(QString()) + QStringLiteral("» · ") +
                               QString::number(p.imageCount) + QStringLiteral(" foto"));
        runningBar_->setValue(int(std::lround(std::clamp(p.progress, 0.0, 1.0) * 1000)));
        runningStage_->setText(p.stage.value_or(QStringLiteral("Avvio…")));
        runningRemaining_->setText(remainingText(p));
    }
    startPhotos_->setVisible(p.supported && !running);
    const QString line = running ? QString() : phaseLine(p);
    phaseLine_->setVisible(p.supported && !line.isEmpty());
    phaseLine_->setText(line);
    phaseLine_->setStyleSheet(p.phase.kind == K::failed ? QStringLiteral("color: %1;").arg(kOrange.name())
                                                        : QStringLiteral("color: palette(mid);"));
    photosNote_->setVisible(p.supported);

    empty_->setVisible(!hasPieces);
    if (scene_) scene_->apply(source_.meshes(), source_.revision(), source_.pose(), frameToken_);
}

void ScanView::pendingModelChanged() {
    if (!services_.takePendingModel) return;
    if (auto path = services_.takePendingModel()) load(*path);
}

void ScanView::load(const QString& path) {
    if (loadingName_ || !services_.files) return;
    loadingName_ = QFileInfo(path).fileName();
    refresh();
    struct Result {
        std::shared_ptr<ImportedModel> model;
        QString error;
    };
    auto result = std::make_shared<Result>();
    const bool fromPhotos = scanViewTexts::isUnder(QFileInfo(path).absoluteFilePath(), services_.photosFolder);
    std::weak_ptr<bool> alive = alive_;
    services_.files->run(
        [path, result] {
            try {
                result->model = std::make_shared<ImportedModel>(ModelImporter::load(path));
            } catch (const ModelImporter::ImportError& e) {
                result->error = e.description();
            } catch (const std::exception&) {
                result->error = ModelImporter::ImportError(ModelImporter::ImportError::Kind::unreadable).description();
            }
        },
        [this, alive, result, fromPhotos] {
            if (alive.expired()) return;
            loadingName_.reset();
            refresh();
            if (!result->model) {
                if (services_.alerts)
                    services_.alerts->ask({QStringLiteral("Modello non importato"), result->error,
                                           {QStringLiteral("OK")}, AlertStyle::warning});
                return;
            }
            openSheet(result->model, fromPhotos);
        });
}

void ScanView::openSheet(std::shared_ptr<const ImportedModel> model, bool fromPhotos) {
    if (sheet_) sheet_->deleteLater();
    const bool replacing = source_.link().pieces > 0;
    sheet_ = new ModelImportSheet(model, replacing, scanViewTexts::startingOptions(*model, fromPhotos),
                                  *services_.files, this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<bool> alive = alive_;
    sheet_->onImport = [this, alive](const std::vector<PacketRef>& packets, const QString& name) {
        if (alive.expired()) return;
        source_.replace(packets, name);
        ++frameToken_;
        refresh();
    };
    connect(sheet_, &QDialog::finished, sheet_, &QWidget::close);
    sheet_->open();
}

void ScanView::chooseModel() {
    if (!services_.panels || loadingName_) return;
    QStringList patterns;
    for (const QString& ext : ModelImporter::fileExtensions())
        if (ModelImporter::canRead(ext)) patterns << QStringLiteral("*.") + ext;
    FilePanelRequest r;
    r.title = QStringLiteral("Scegli un modello 3D del luogo (OBJ, PLY, STL)");
    r.nameFilters = {QStringLiteral("Modelli 3D (%1)").arg(patterns.join(QLatin1Char(' ')))};
    if (auto path = services_.panels->openFile(r)) load(*path);
}

void ScanView::choosePhotos() {
    if (!services_.panels) return;
    FilePanelRequest r;
    r.title = QStringLiteral("Scegli la cartella con le foto del luogo");
    if (auto folder = services_.panels->openFolder(r)) source_.startPhotos(*folder);
}

void ScanView::exportOBJ() {
    if (!services_.panels || !services_.writes) return;
    FilePanelRequest r;
    r.title = QStringLiteral("Esporta OBJ");
    r.suggestedName = QStringLiteral("Scansione palco.obj");
    r.nameFilters = {QStringLiteral("OBJ (*.obj)")};
    auto path = services_.panels->saveFile(r);
    if (!path) return;
    std::weak_ptr<bool> alive = alive_;
    source_.objText([this, alive, target = *path](QByteArray text) {
        if (alive.expired()) return;
        auto error = std::make_shared<QString>();
        auto bytes = std::make_shared<QByteArray>(std::move(text));
        services_.writes->run(
            [target, bytes, error] {
                QSaveFile file(target);
                if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
                    *error = file.errorString();
            },
            [this, alive, error] {
                if (alive.expired() || error->isEmpty() || !services_.alerts) return;
                services_.alerts->ask({QStringLiteral("Esportazione OBJ non riuscita"),
                                       QStringLiteral("Esportazione OBJ non riuscita: ") + *error,
                                       {QStringLiteral("OK")}, AlertStyle::warning});
            });
    });
}

void ScanView::confirmClear() {
    const bool model = source_.link().sourceName.has_value();
    AlertRequest r;
    r.style = AlertStyle::warning;
    if (model) {
        r.title = QStringLiteral("Togliere il modello?");
        r.text = QStringLiteral("Il modello verrà tolto da KIVO Zevor (il file originale resta dov'è).");
        r.buttons = {QStringLiteral("Togli"), QStringLiteral("Annulla")};
    } else {
        r.title = QStringLiteral("Cancellare la scansione?");
        r.text = QStringLiteral("La forma 3D del palco verrà eliminata. Potrai rifarla con l'iPad.");
        r.buttons = {QStringLiteral("Cancella"), QStringLiteral("Annulla")};
    }
    if (services_.alerts && services_.alerts->ask(r) == 0) source_.clearScan();
    refresh();
}

bool ScanView::dropUrls(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return false;
    const QUrl& first = urls.first();
    if (!first.isLocalFile()) return true;
    const QString path = first.toLocalFile();
    if (QFileInfo(path).isDir())
        source_.startPhotos(path);
    else
        load(path);
    return true;
}

bool ScanView::eventFilter(QObject* watched, QEvent* e) {
    if (watched != pane_) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::DragEnter: {
        auto* d = static_cast<QDragEnterEvent*>(e);
        if (d->mimeData()->hasUrls()) {
            d->acceptProposedAction();
            dropTargeted_ = true;
            outline_->show();
            outline_->raise();
        }
        return true;
    }
    case QEvent::DragLeave:
        dropTargeted_ = false;
        outline_->hide();
        return true;
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        dropTargeted_ = false;
        outline_->hide();
        const QList<QUrl> urls = d->mimeData()->urls();
        if (dropUrls(urls)) d->acceptProposedAction();
        return true;
    }
    default: return QWidget::eventFilter(watched, e);
    }
}

QStringList ScanView::lines() const {
    QStringList out;
    for (const Item& item : items_) {
        if (!item.widget->isVisibleTo(const_cast<ScanView*>(this)) && item.widget->isHidden()) continue;
        // Hidden through a hidden parent row as well.
        bool shown = true;
        for (const QWidget* w = item.widget; w && w != this; w = w->parentWidget())
            if (w->isHidden()) shown = false;
        if (!shown) continue;
        const QString disabled = item.widget->isEnabled() ? QString() : QStringLiteral(" [disattivato]");
        switch (item.kind) {
        case Item::text: out << QStringLiteral("testo: ") + itemText(item.widget); break;
        case Item::button: out << QStringLiteral("pulsante: ") + itemText(item.widget) + disabled; break;
        case Item::toggle: {
            auto* c = static_cast<QCheckBox*>(item.widget);
            out << QStringLiteral("interruttore: ") + c->text() + (c->isChecked() ? " sì" : " no") + disabled;
            break;
        }
        case Item::choice:
            out << QStringLiteral("scelta: ") + item.title + QStringLiteral(" = ") +
                       static_cast<QComboBox*>(item.widget)->currentText() + disabled;
            break;
        case Item::field: out << QStringLiteral("campo: ") + item.title + QStringLiteral(" = ") + itemText(item.widget); break;
        case Item::progress: {
            auto* b = static_cast<QProgressBar*>(item.widget);
            out << QStringLiteral("avanzamento: ") + QString::number(b->value() / 1000.0, 'f', 2);
            break;
        }
        }
    }
    out << QStringLiteral("testo: ") + (empty_->isHidden() ? QString() : empty_->text() + QStringLiteral(" · ")) +
               hint_->text();
    return out;
}

bool ScanView::click(const QString& text) {
    for (const Item& item : items_) {
        auto* b = qobject_cast<QPushButton*>(item.widget);
        if (!b || b->text() != text || !b->isEnabled()) continue;
        bool shown = true;
        for (const QWidget* w = b; w && w != this; w = w->parentWidget())
            if (w->isHidden()) shown = false;
        if (!shown) continue;
        b->click();
        return true;
    }
    return false;
}

bool ScanView::setControl(const QString& label, const QString& value) {
    if (label == enabled_->text()) {
        enabled_->setChecked(value == QStringLiteral("sì") || value == QStringLiteral("1"));
        return true;
    }
    if (label == QStringLiteral("Dettaglio") && detail_->isEnabled()) {
        const int i = detail_->findText(value);
        if (i < 0) return false;
        detail_->setCurrentIndex(i);
        emit detail_->activated(i);
        return true;
    }
    return false;
}

}  // namespace zevor::scan
