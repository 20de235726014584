/*
 * Builds the calibration form beside the canvas and keeps both tied to one controller. User
 * actions go out through the connections made in the constructor, and the controller's change
 * signals come back to refresh(), which rewrites the whole form from the current state instead of
 * patching single widgets. While it writes, updating_ is raised so that the handlers don't send
 * the same values back as edits. Opening the view refreshes the camera list, settles on an output
 * and opens the camera; closing it ends a run in progress and closes the camera again.
 */
#include "calibration/views/CalibrationView.h"

#include "calibration/CalibrationController.h"
#include "calibration/views/CalibrationCanvas.h"
#include "control/ShowController.h"
#include "devicelink/ScanCameraLink.h"
#include "mapping/views/SectionBox.h"
#include "playback/PlaybackEngine.h"
#include "programming/toolkit/Icons.h"
#include "shell/ScanPairingPIN.h"
#include "shell/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace {
constexpr int kSliderSteps = 1350;  // 0.15 … 1.5 s in thousandths

QLabel* orange(const QString& text, QWidget* parent) {
    QLabel* l = warningLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// Puts the widgets side by side. With gap set, a stretch between neighbours pushes two items to
// opposite edges; without it they stay next to each other. A single widget gets a trailing
// stretch, so it keeps its own width at the left instead of filling the row.
QWidget* row(std::initializer_list<QWidget*> items, QWidget* parent, bool gap = true) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    bool first = true;
    for (QWidget* i : items) {
        if (!first && gap) h->addStretch(1);
        h->addWidget(i);
        first = false;
    }
    if (items.size() == 1) h->addStretch(1);
    return w;
}

// Changes only the text colour in a copy of the label's palette, so its other colours stay as they
// were.
void setColour(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}
}  // namespace

// The locale picks the decimal sign: 0.5 becomes "0,50 s" in Italian and "0.50 s" in English.
QString CalibrationView::settleText(double seconds, const QLocale& locale) {
    return locale.toString(seconds, 'f', 2) + QStringLiteral(" s");
}

// Each image is counted as the wait plus a flat 0.15 s, rounded to whole seconds at the end: 44
// images with a wait of 0.35 s give 44 × 0.5 = 22 seconds. The first arg() fills %1 and the second
// %2, so their order matters.
QString CalibrationView::durationLine(int frames, double settle) {
    const long seconds = std::lround((settle + 0.15) * frames);
    return QStringLiteral("3. «Avvia»: il proiettore mostra %1 immagini a strisce, la camera le fotografa (circa %2 secondi).")
        .arg(frames)
        .arg(seconds);
}

// The divisor is at least 1, so a total of zero doesn't divide by zero. One valid pixel of 8 is
// 12.5 and gives 13.
int CalibrationView::seenPercent(int valid, int total) {
    return int(std::lround(double(valid) / std::max(1, total) * 100));
}

// Creates the widgets first, then the connections, and calls refresh() last, because refresh()
// touches nearly every member widget and needs them all to exist. Texts that depend on state are
// left empty here and filled there.
CalibrationView::CalibrationView(CalibrationController& calib, Services services, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), calib_(calib), s_(std::move(services)) {
    setMinimumSize(960, 640);
    setChildrenCollapsible(false);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(320);
    scroll->setMaximumWidth(420);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    scroll->setWidget(form);

    // Proiettore e camera.
    auto* devices = new SectionBox(QStringLiteral("Proiettore e camera"), form);
    auto* pickers = new QFormLayout;
    output_ = new QComboBox(devices);
    camera_ = new QComboBox(devices);
    pickers->addRow(QStringLiteral("Proiettore"), output_);
    pickers->addRow(QStringLiteral("Camera"), camera_);
    devices->body()->addLayout(pickers);
    cameraProblem_ = orange({}, devices);
    devices->body()->addWidget(cameraProblem_);
    pairing_ = new ScanPairingPIN(devices);
    devices->body()->addWidget(pairing_);
    tabletSwitch_ = new QCheckBox(QStringLiteral("Accetta l'iPad (KIVO Scan)"), devices);
    devices->body()->addWidget(tabletSwitch_);
    tabletHelp_ = zevor::captionLabel({}, devices);
    tabletHelp_->setWordWrap(true);
    devices->body()->addWidget(tabletHelp_);
    tabletStatus_ = zevor::captionLabel({}, devices);
    tabletStatus_->setWordWrap(true);
    devices->body()->addWidget(tabletStatus_);
    settleBlock_ = new QWidget(devices);
    auto* settle = new QVBoxLayout(settleBlock_);
    settle->setContentsMargins(0, 0, 0, 0);
    settle->setSpacing(2);
    settleValue_ = zevor::captionLabel({}, settleBlock_);
    settle->addWidget(row({new QLabel(QStringLiteral("Attesa per ogni foto"), settleBlock_), settleValue_}, settleBlock_));
    settleSlider_ = new QSlider(Qt::Horizontal, settleBlock_);
    // The slider counts thousandths of a second above the minimum wait, because QSlider holds only
    // integers. The valueChanged handler and refresh() convert in opposite directions and must
    // keep the same scale.
    settleSlider_->setRange(0, kSliderSteps);
    settle->addWidget(settleSlider_);
    auto* settleHelp = zevor::captionLabel(
        QStringLiteral("Aumentala se il risultato ha buchi o righe sbagliate (proiettori e camere lente)."), settleBlock_);
    settleHelp->setWordWrap(true);
    settle->addWidget(settleHelp);
    devices->body()->addWidget(settleBlock_);
    column->addWidget(devices);

    // Calibrazione.
    auto* run = new SectionBox(QStringLiteral("Calibrazione"), form);
    auto* outputOn = new QPushButton(QStringLiteral("Accendi uscita"), run);
    offRow_ = row({orange(QStringLiteral("L'uscita è spenta."), run), outputOn}, run);
    run->body()->addWidget(offRow_);
    progressBlock_ = new QWidget(run);
    auto* progress = new QVBoxLayout(progressBlock_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    progressText_ = new QLabel(progressBlock_);
    progress_ = new QProgressBar(progressBlock_);
    progress_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("Annulla"), progressBlock_);
    progress->addWidget(progressText_);
    progress->addWidget(progress_);
    progress->addWidget(cancel_, 0, Qt::AlignLeft);
    run->body()->addWidget(progressBlock_);
    auto* spinner = new QProgressBar(run);
    // An empty range turns the bar into a busy indicator, since decoding reports no progress here.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    decodingRow_ = row({spinner, new QLabel(QStringLiteral("Analizzo le foto…"), run)}, run, false);
    run->body()->addWidget(decodingRow_);
    start_ = new QPushButton(run);
    start_->setIcon(Icons::icon(QStringLiteral("camera.metering.matrix"), Qt::white));
    back_ = new QPushButton(QStringLiteral("Torna alla camera"), run);
    startRow_ = row({start_, back_}, run);
    run->body()->addWidget(startRow_);
    failure_ = orange({}, run);
    run->body()->addWidget(failure_);
    column->addWidget(run);

    // Risultato.
    result_ = new SectionBox(QStringLiteral("Risultato"), form);
    seen_ = new QLabel(result_);
    auto* resultForm = new QFormLayout;
    resultForm->addRow(QStringLiteral("Zona vista dalla camera"), seen_);
    grid_ = new QComboBox(result_);
    // The item data, not the row, carries the grid size: "4 angoli" is 2 points a side, the others
    // 3 to 9. Both the activated handler and refresh() go through this data, so rows could be
    // reordered without breaking either.
    grid_->addItem(QStringLiteral("4 angoli"), 2);
    for (int n = 3; n <= 9; ++n) grid_->addItem(QStringLiteral("%1 × %1").arg(n), n);
    resultForm->addRow(QStringLiteral("Griglia"), grid_);
    result_->body()->addLayout(resultForm);
    auto* gridHelp = zevor::captionLabel(QStringLiteral("4 angoli per superfici piatte; una griglia per superfici curve o "
                                                        "irregolari (più punti = più precisa)."),
                                         result_);
    gridHelp->setWordWrap(true);
    result_->body()->addWidget(gridHelp);
    auto* lit = new QPushButton(QStringLiteral("Riquadro = zona illuminata"), result_);
    apply_ = new QPushButton(QStringLiteral("Applica al mapping"), result_);
    apply_->setDefault(true);
    apply_->setAutoDefault(true);
    result_->body()->addWidget(row({lit, apply_}, result_));
    applied_ = new QLabel(result_);
    applied_->setWordWrap(true);
    result_->body()->addWidget(applied_);
    column->addWidget(result_);

    // Come si fa.
    auto* how = new SectionBox(QStringLiteral("Come si fa"), form);
    how->body()->setSpacing(6);
    const auto line = [&](const QString& text) {
        auto* l = new QLabel(text, how);
        l->setWordWrap(true);
        how->body()->addWidget(l);
        return l;
    };
    line(QStringLiteral("1. Metti la camera su un treppiede vicino al proiettore, in modo che veda tutta la superficie. "
                        "Non va più toccata."));
    line(QStringLiteral("2. Spegni o abbassa le luci di sala."));
    // Left empty because its text depends on the number of images and the wait; refresh() writes
    // it.
    duration_ = line({});
    line(QStringLiteral("4. Trascina i 4 angoli sui bordi veri della superficie nella foto, scegli la griglia e premi "
                        "«Applica al mapping»."));
    column->addWidget(how);
    column->addStretch(1);
    addWidget(scroll);

    canvas_ = new CalibrationCanvas(calib_, s_.settings, this);
    addWidget(canvas_);
    // Index 1 is the canvas, so it takes the extra width when the window grows and the form keeps
    // its own.
    setStretchFactor(1, 1);
    setSizes({350, 610});

    // Return applies while the result is shown.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Fires when the focus is on this view or anything inside it, not elsewhere in the window. It
    // covers Return only; Enter on the keypad arrives through keyPressEvent().
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, &CalibrationView::applyOnReturn);

    // activated is emitted for a user's choice only, so refilling the boxes in refresh() doesn't
    // trigger these handlers even without the updating_ test.
    connect(output_, &QComboBox::activated, this, [this](int i) {
        if (!updating_) calib_.setOutputID(output_->itemData(i).toUuid());
    });
    connect(camera_, &QComboBox::activated, this, [this](int i) {
        if (!updating_) calib_.setCameraID(camera_->itemData(i).toString());
    });
    // Unlike activated, valueChanged also fires when refresh() moves the slider, and toggled
    // likewise for the check box below. Without the updating_ test, showing the state would write
    // it back to the controller, rounded to a slider step.
    connect(settleSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (!updating_) calib_.setSettle(CalibrationController::minSettle + v / 1000.0);
    });
    connect(tabletSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        // The callback is optional, and an empty std::function would throw when called.
        if (!updating_ && s_.setTabletEnabled) s_.setTabletEnabled(on);
    });
    connect(outputOn, &QPushButton::clicked, this, [this] {
        if (s_.show) s_.show->setOutputVisible(true);
    });
    connect(start_, &QPushButton::clicked, &calib_, &CalibrationController::start);
    connect(cancel_, &QPushButton::clicked, &calib_, &CalibrationController::reset);
    // Cancelling a run and leaving a result are the same operation on the controller; refresh()
    // decides which of the two buttons is on screen.
    connect(back_, &QPushButton::clicked, &calib_, &CalibrationController::reset);
    connect(grid_, &QComboBox::activated, this, [this](int i) {
        if (!updating_) calib_.setGridSize(grid_->itemData(i).toInt());
    });
    // Sets the corners from the lit zone the map found, passed through inset() first. Without a
    // map, or when the map yields no corners, the click changes nothing.
    connect(lit, &QPushButton::clicked, this, [this] {
        if (!calib_.map()) return;
        if (const auto corners = calib_.map()->litCorners()) calib_.setQuad(CalibrationController::inset(*corners));
    });
    connect(apply_, &QPushButton::clicked, &calib_, &CalibrationController::apply);

    // The pointers can share one list only because these signals have the same signature; one with
    // other parameters needs its own connect.
    for (auto signal : {&CalibrationController::outputIDChanged, &CalibrationController::cameraIDChanged,
                        &CalibrationController::settleChanged, &CalibrationController::gridSizeChanged,
                        &CalibrationController::camerasChanged, &CalibrationController::phaseChanged,
                        &CalibrationController::cameraProblemChanged, &CalibrationController::mapChanged,
                        &CalibrationController::appliedMessageChanged})
        connect(&calib_, signal, this, &CalibrationView::refresh);
    if (s_.show) connect(s_.show, &ShowController::outputVisibleChanged, this, &CalibrationView::refresh);
    if (s_.engine) connect(s_.engine, &PlaybackEngine::outputsChanged, this, &CalibrationView::refresh);
    if (s_.tablet) {
        // Remembered before connecting, so a tablet that is already present doesn't count as new
        // at the first signal.
        tabletName_ = s_.tablet->deviceName().value_or(QString());
        connect(s_.tablet, &devicelink::ScanCameraLink::changed, this, [this] {
            const QString name = s_.tablet->deviceName().value_or(QString());
            // The link emits one signal for any change, status included. The controller is told
            // only when the name differs, while the form is refreshed each time. No tablet counts
            // as an empty name, so connecting and disconnecting both register.
            if (name != tabletName_) {
                tabletName_ = name;
                calib_.iPadChanged();
            }
            refresh();
        });
    }
    refresh();
}

void CalibrationView::applyOnReturn() {
    // Clicking the button, rather than calling apply(), keeps Return on the same path as the
    // mouse. isVisible() is false when there is no map, so Return does nothing then.
    if (result_->isVisible() && apply_->isEnabled()) apply_->click();
}

void CalibrationView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        applyOnReturn();
        // Accepted even if nothing was applied, so the key doesn't travel on to the parent widget.
        event->accept();
        return;
    }
    QSplitter::keyPressEvent(event);
}

void CalibrationView::changeEvent(QEvent* event) {
    QSplitter::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) refresh();  // the wait's decimals
}

// Rebuilds the list and selects the controller's output by id. If no output is chosen, or the
// chosen one is no longer in the list, the index is -1 and the box shows no selection.
void CalibrationView::fillOutputs() {
    output_->clear();
    if (s_.engine)
        for (const auto& o : s_.engine->outputs()) output_->addItem(o.name, o.id);
    output_->setCurrentIndex(calib_.outputID() ? output_->findData(*calib_.outputID()) : -1);
}

void CalibrationView::fillCameras() {
    camera_->clear();
    for (const auto& c : calib_.cameras()) camera_->addItem(c.name, c.id);
    // A camera that has left the list gives -1, which leaves the box without a selection rather
    // than on a wrong camera.
    camera_->setCurrentIndex(camera_->findData(calib_.cameraID()));
}

void CalibrationView::refresh() {
    // Must be lowered again at the end: a return added in between would leave the form ignoring
    // the user's edits.
    updating_ = true;
    const CalibrationPhase& phase = calib_.phase();
    const bool busy = phase.running();
    // With no show controller there is nothing to switch on, so the output counts as on and Start
    // isn't blocked.
    const bool outputsOn = !s_.show || s_.show->outputVisible();
    fillOutputs();
    fillCameras();
    output_->setEnabled(!busy);
    camera_->setEnabled(!busy);
    cameraProblem_->setText(calib_.cameraProblem().value_or(QString()));
    cameraProblem_->setVisible(calib_.cameraProblem().has_value());

    // The tablet camera row.
    const devicelink::ScanCameraLink* t = s_.tablet;
    // True only when the link exists, which is why the branches below can use t after testing
    // serverOn alone.
    const bool serverOn = t && t->enabled();
    const auto pin = t ? t->pairingPIN() : std::nullopt;
    pairing_->showRequest(t ? t->pairingDevice() : std::nullopt, pin);
    // The switch is offered only while the service is off; once on, it disappears and the help or
    // status takes its place.
    tabletSwitch_->setVisible(t && !serverOn);
    tabletSwitch_->setChecked(serverOn);
    QString help, status;
    bool statusOrange = false;
    // At most one of help and status gets text. With the service off, help tells how to begin.
    // With the tablet as the chosen camera, its status is shown, and a message from it goes before
    // the ready text and turns orange. With another camera chosen and no tablet connected, help
    // mentions the possibility. In other cases both labels stay hidden.
    if (t && !serverOn) {
        help = QStringLiteral("Per usare l'iPad come camera: accendi e apri KIVO Scan sull'iPad, nella stessa rete Wi-Fi.");
    } else if (serverOn && calib_.cameraID() == CalibrationCameraInfo::tabletID) {
        if (const auto st = t->cameraStatus()) {
            if (st->message && !st->message->isEmpty()) {
                status = *st->message;
                statusOrange = true;
            } else if (st->active) {
                status = st->locked ? QStringLiteral("Camera dell'iPad pronta, esposizione bloccata")
                                    : QStringLiteral("Camera dell'iPad pronta");
            }
        }
    } else if (serverOn && !t->deviceName()) {
        help = QStringLiteral("Anche l'iPad può fare da camera: apri KIVO Scan, nella stessa rete Wi-Fi.");
    }
    tabletHelp_->setText(help);
    tabletHelp_->setVisible(!help.isEmpty());
    tabletStatus_->setText(status);
    tabletStatus_->setVisible(!status.isEmpty());
    setColour(tabletStatus_, statusOrange ? Theme::preview : QColor(170, 170, 170));

    settleBlock_->setEnabled(!busy);
    settleValue_->setText(settleText(calib_.settle(), locale()));
    // Rounding matters: with a minimum of 0.15, a wait of 0.35 leaves slightly less than 0.2 in
    // doubles, and a plain cast would give step 199 instead of 200.
    settleSlider_->setValue(int(std::lround((calib_.settle() - CalibrationController::minSettle) * 1000)));

    // Calibrazione.
    offRow_->setVisible(!outputsOn);
    const bool capturing = phase.kind == CalibrationPhase::Kind::capturing;
    progressBlock_->setVisible(capturing);
    if (capturing) {
        progressText_->setText(QStringLiteral("Foto %1 di %2…").arg(phase.index).arg(phase.total));
        // The range goes first, because the bar doesn't take a value outside its current range.
        progress_->setRange(0, phase.total);
        progress_->setValue(phase.index);
    }
    decodingRow_->setVisible(phase.kind == CalibrationPhase::Kind::decoding);
    startRow_->setVisible(!busy);
    const bool hasMap = calib_.map().has_value();
    start_->setText(hasMap ? QStringLiteral("Rifai la calibrazione") : QStringLiteral("Avvia calibrazione"));
    // Start needs both a camera without a reported problem and a visible output; the orange rows
    // say which one is missing.
    start_->setEnabled(!calib_.cameraProblem() && outputsOn);
    back_->setVisible(hasMap);
    failure_->setVisible(phase.kind == CalibrationPhase::Kind::failed);
    failure_->setText(phase.message);

    // Risultato.
    result_->setVisible(hasMap);
    if (hasMap)
        seen_->setText(QString::number(seenPercent(calib_.map()->validCount(), calib_.map()->width * calib_.map()->height)) +
                       QStringLiteral("% della foto"));
    // Clamped to the sizes the box offers, so findData() finds a row: a size of 12 would show as 9
    // × 9.
    grid_->setCurrentIndex(grid_->findData(std::clamp(calib_.gridSize(), 2, 9)));
    const auto& applied = calib_.appliedMessage();
    applied_->setVisible(applied.has_value());
    applied_->setText(applied.value_or(QString()));
    // Success is told from failure by the first word of the controller's message. Rewording it
    // there without changing it here would show a success in the other colour.
    setColour(applied_, applied && applied->startsWith(QStringLiteral("Applicato")) ? Theme::program : Theme::preview);

    duration_->setText(durationLine(int(calib_.plan().frames().size()), calib_.settle()));
    updating_ = false;
}

void CalibrationView::showEvent(QShowEvent* event) {
    QSplitter::showEvent(event);
    if (event->spontaneous()) return;  // restored from the dock, not opened
    calib_.refreshCameras();
    // Keeps the chosen output as long as it still resolves to a target. Otherwise the engine's
    // first output is taken, or none when the list is empty.
    if (!calib_.targetOutput() || !calib_.outputID()) {
        std::optional<QUuid> first;
        if (s_.engine && !s_.engine->outputs().empty()) first = s_.engine->outputs().front().id;
        calib_.setOutputID(first);
    }
    // Comes after the camera list is refreshed, so the choice is made against the current devices.
    calib_.openCamera();
    refresh();
}

void CalibrationView::hideEvent(QHideEvent* event) {
    QSplitter::hideEvent(event);
    if (event->spontaneous()) return;  // minimised, not closed
    // Closing ends a run and gives the camera back.
    if (calib_.phase().running()) calib_.reset();
    calib_.closeCamera();
}

}  // namespace zevor
