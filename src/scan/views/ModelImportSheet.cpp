/*
 * Shows the import options for a loaded model and turns the model into scan packets on
 * confirmation. options_ is the one source of truth: control handlers write to it and call
 * refresh, which copies it back into the controls and recomputes the dimensions. importNow hands
 * copies to the file runner, whose completion step passes the packets to onImport and accepts the
 * dialog. A shared cancelled flag lets that step do nothing once the dialog has been rejected or
 * destroyed. lines and setControl offer the same form as text.
 */
#include "scan/views/ModelImportSheet.h"

#include "platform/WorkRunner.h"
#include "scan/views/ScanViewTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zevor::scan {

namespace {
// The validator, the displayed length and the parser must share this locale, or a text such as
// "12,5" written by one would be misread by another.
const QLocale& italian() {
    static const QLocale it(QLocale::Italian, QLocale::Italy);
    return it;
}
QLabel* note(const QString& text, bool orange) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setStyleSheet(orange ? QStringLiteral("color: rgb(255,149,0);") : QStringLiteral("color: palette(mid);"));
    return l;
}
QString lengthText(float v) {
    // Two decimals first, then trailing zeros go: 12.5 becomes "12,50" and then "12,5".
    QString t = italian().toString(double(v), 'f', 2);
    // 0 to 2 decimals: "12", "12,5", "12,25".
    if (t.contains(QLatin1Char(','))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        // For 12 the loop turns "12,00" into "12,", which leaves the comma to remove.
        if (t.endsWith(QLatin1Char(','))) t.chop(1);
    }
    return t;
}
}  // namespace

// The model must not be null, as it is read straight away. Labels and fields are created without a
// parent and get one through the layouts. The order matters: controls first, then connections,
// then a final refresh that brings the starting options into the controls.
ModelImportSheet::ModelImportSheet(std::shared_ptr<const ImportedModel> model, bool replacing,
                                   ModelImportOptions start, WorkRunner& files, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), replacing_(replacing), options_(start), files_(files) {
    setWindowTitle(QStringLiteral("Importa modello"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Importa modello"));
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.5);
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);

    auto* form = new QFormLayout;
    fileValue_ = new QLabel(model_->name);
    form->addRow(QStringLiteral("File"), fileValue_);
    const int64_t triangles = int64_t(model_->indices.size() / 3);
    trianglesValue_ = new QLabel(QLocale().toString(qlonglong(triangles)));
    form->addRow(QStringLiteral("Triangoli"), trianglesValue_);
    heavy_ = note(QStringLiteral("Modello molto pesante: la vista 3D potrebbe essere lenta. Se puoi, semplificalo "
                                 "prima (es. in Blender con «Decimate» o in CloudCompare)."),
                  true);
    heavy_->setVisible(triangles > kHeavyTriangles);
    form->addRow(heavy_);
    unit_ = new QComboBox;
    // The combo index doubles as the index into allUnits, both in the handler below and in
    // refresh, so the items must keep that order.
    for (ModelUnit u : ModelImporter::allUnits()) unit_->addItem(ModelImporter::label(u));
    form->addRow(QStringLiteral("Unità del file"), unit_);
    known_ = new QCheckBox(QStringLiteral("Conosco una misura reale"));
    form->addRow(known_);
    length_ = new QLineEdit;
    // Negative numbers pass the validator; lengthEdited is what raises them to the minimum.
    auto* validator = new QDoubleValidator(-1e6, 1e6, 2, length_);
    validator->setLocale(italian());
    validator->setNotation(QDoubleValidator::StandardNotation);
    length_->setValidator(validator);
    // Label and field share one widget, so a single setVisible hides the whole row.
    lengthRow_ = new QWidget;
    auto* lengthLayout = new QFormLayout(lengthRow_);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    lengthLayout->addRow(QStringLiteral("Lato più lungo in pianta (m)"), length_);
    form->addRow(lengthRow_);
    lengthNote_ = note(QStringLiteral("I modelli fatti da foto non conoscono le misure vere: scrivi la lunghezza "
                                      "reale del lato più lungo (es. la facciata o la navata) misurata sul posto o "
                                      "dalla pianta."),
                       false);
    form->addRow(lengthNote_);
    zUp_ = new QCheckBox(QStringLiteral("Asse Z verso l'alto (CAD, rilievi laser)"));
    form->addRow(zUp_);
    recenter_ = new QCheckBox(QStringLiteral("Appoggia a terra e centra"));
    form->addRow(recenter_);
    dimensions_ = new QLabel;
    dimensions_->setFont(QFont(QStringLiteral("monospace")));
    form->addRow(QStringLiteral("Dimensioni"), dimensions_);
    form->addRow(note(QStringLiteral("Controlla le dimensioni: se sono 100 o 1000 volte troppo grandi o piccole "
                                     "cambia l'unità. Se il modello appare sdraiato, cambia l'asse."),
                      false));
    replacingNote_ = note(QStringLiteral("Sostituisce il modello del luogo attuale."), true);
    replacingNote_->setVisible(replacing_);
    form->addRow(replacingNote_);
    column->addLayout(form);

    auto* buttons = new QHBoxLayout;
    busy_ = new QProgressBar;
    // An empty range makes the bar show activity without a percentage.
    busy_->setRange(0, 0);
    busy_->setMaximumWidth(60);
    busy_->setVisible(false);
    buttons->addWidget(busy_);
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Annulla"));
    importButton_ = new QPushButton(QStringLiteral("Importa"));
    importButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(importButton_);
    column->addLayout(buttons);

    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(importButton_, &QPushButton::clicked, this, &ModelImportSheet::importNow);
    // Connected only after the combo is filled: adding the first item already changes the index,
    // and the handler would overwrite the starting unit.
    connect(unit_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < ModelImporter::allUnits().size()) options_.unit = ModelImporter::allUnits()[i];
        refresh();
    });
    connect(known_, &QCheckBox::toggled, this, [this](bool on) {
        // Leaves a length that is already set alone instead of replacing it with the measured one.
        if (on == options_.realLength.has_value()) return;
        if (on) {
            // The suggested length is measured with the current unit and axis but no known length.
            // With dimensions of 8, 3 and 14, the plan sides are 8 and 14 (the middle value is the
            // height), so 14 is what gets rounded and offered.
            ModelImportOptions plain{options_.unit, options_.zUp, false, std::nullopt};
            const auto d = ModelImporter::dimensions(*model_, plain);
            options_.realLength = float(scanViewTexts::roundHalfAway(std::max(d[0], d[2])));
        } else {
            options_.realLength.reset();
        }
        refresh();
    });
    connect(length_, &QLineEdit::editingFinished, this, &ModelImportSheet::lengthEdited);
    connect(zUp_, &QCheckBox::toggled, this, [this](bool on) {
        options_.zUp = on;
        refresh();
    });
    connect(recenter_, &QCheckBox::toggled, this, [this](bool on) {
        options_.recenter = on;
        refresh();
    });
    // A rejected dialog can still exist when the job ends, so its existence alone does not show
    // that the import is still wanted.
    connect(this, &QDialog::rejected, this, [this] { *cancelled_ = true; });
    refresh();
}

ModelImportSheet::~ModelImportSheet() { *cancelled_ = true; }

// Text that does not parse leaves the previous length in place, and refresh writes that back once
// the field has lost focus. Without a known length there is nothing to edit.
void ModelImportSheet::lengthEdited() {
    if (!options_.realLength) return;
    bool ok = false;
    const double v = italian().toDouble(length_->text(), &ok);
    // The length stays positive: 0 or -5 both become 0.01.
    if (ok) options_.realLength = float(std::max(0.01, v));
    refresh();
}

void ModelImportSheet::refresh() {
    // Setting the controls below would otherwise fire their handlers, which call refresh again.
    // The blockers release the signals when the function returns.
    const QSignalBlocker b1(unit_), b2(known_), b3(zUp_), b4(recenter_);
    unit_->setCurrentIndex(int(ModelImporter::allUnits().indexOf(options_.unit)));
    unit_->setEnabled(!options_.realLength && !working_);
    known_->setChecked(options_.realLength.has_value());
    zUp_->setChecked(options_.zUp);
    recenter_->setChecked(options_.recenter);
    lengthRow_->setVisible(options_.realLength.has_value());
    lengthNote_->setVisible(options_.realLength.has_value());
    // Text being typed is not overwritten while the field has focus. The field needs no blocker,
    // because setText does not emit editingFinished.
    if (options_.realLength && !length_->hasFocus()) length_->setText(lengthText(*options_.realLength));
    const auto d = ModelImporter::dimensions(*model_, options_);
    using scanViewTexts::meters;
    // Plan sides come first and height last: values of 12, 5 and 30 show as 12 × 30, 5 high.
    dimensions_->setText(meters(d[0]) + QStringLiteral(" × ") + meters(d[2]) + QStringLiteral(" m, alto ") +
                         meters(d[1]) + QStringLiteral(" m"));
    busy_->setVisible(working_);
    // Only the import button is disabled here; cancelling stays possible while the job runs.
    importButton_->setEnabled(!working_);
}

void ModelImportSheet::importNow() {
    // A second request during a running job would deliver the same model twice.
    if (working_) return;
    // A length still being typed counts.
    if (length_->isVisible() || options_.realLength) lengthEdited();
    working_ = true;
    refresh();
    // The job works on its own copies and never touches the dialog. The shared pointer keeps the
    // model alive if the dialog goes away, and later changes to the controls do not reach a
    // running import.
    auto model = model_;
    auto options = options_;
    auto packets = std::make_shared<std::vector<PacketRef>>();
    // Held weakly, so the job does not prolong the flag's life; a failed lock counts as cancelled.
    std::weak_ptr<bool> cancelled = cancelled_;
    QPointer<ModelImportSheet> self(this);
    // The first function fills the packets, the second reads them. The second also touches the
    // dialog, so it has to run on the main thread after the first has finished.
    files_.run(
        [model, options, packets] {
            for (auto& p : ModelImporter::packets(*model, options))
                packets->push_back(std::make_shared<const devicelink::ScanMeshPacket>(std::move(p)));
        },
        [self, cancelled, packets, name = model->name] {
            auto flag = cancelled.lock();
            // Checked before any member is used: the pointer covers a destroyed dialog, the flag a
            // rejected one. The finished packets are then simply released.
            if (!self || !flag || *flag) return;
            // The packets are handed over before accept, so code reacting to the accepted dialog
            // finds the import already delivered.
            if (self->onImport) self->onImport(*packets, name);
            self->accept();
        });
}

void ModelImportSheet::keyPressEvent(QKeyEvent* e) {
    // Handled before QDialog sees them, so these keys start one import and are swallowed while it
    // runs.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!working_) importNow();
        return;
    }
    QDialog::keyPressEvent(e);  // Escape rejects
}

// Describes the form as text, one line per control, in the order shown. The labels of the editable
// controls must match those in setControl.
QStringList ModelImportSheet::lines() const {
    QStringList out;
    out << QStringLiteral("testo: Importa modello");
    out << QStringLiteral("campo: File = ") + fileValue_->text();
    out << QStringLiteral("campo: Triangoli = ") + trianglesValue_->text();
    // isHidden reports only an explicit hide, whereas isVisible would be false for everything
    // until the dialog is shown.
    if (!heavy_->isHidden()) out << QStringLiteral("testo: ") + heavy_->text();
    out << QStringLiteral("scelta: Unità del file = ") + unit_->currentText() +
               (unit_->isEnabled() ? QString() : QStringLiteral(" [disattivato]"));
    out << QStringLiteral("interruttore: Conosco una misura reale ") + (known_->isChecked() ? "sì" : "no");
    if (!lengthRow_->isHidden()) {
        out << QStringLiteral("campo: Lato più lungo in pianta (m) = ") + length_->text();
        out << QStringLiteral("testo: ") + lengthNote_->text();
    }
    out << QStringLiteral("interruttore: Asse Z verso l'alto (CAD, rilievi laser) ") + (zUp_->isChecked() ? "sì" : "no");
    out << QStringLiteral("interruttore: Appoggia a terra e centra ") + (recenter_->isChecked() ? "sì" : "no");
    out << QStringLiteral("campo: Dimensioni = ") + dimensions_->text();
    if (!replacingNote_->isHidden()) out << QStringLiteral("testo: ") + replacingNote_->text();
    out << QStringLiteral("pulsante: Annulla");
    out << QStringLiteral("pulsante: Importa") + (importButton_->isEnabled() ? QString() : QStringLiteral(" [disattivato]"));
    return out;
}

// Sets a control by its label, through the widget itself, so the same handlers run as for a user.
// Returns false for an unknown label or unit, a disabled unit list, or a length when no real
// measure is switched on. For the switches, a value other than "sì", "si" or "1" means off.
bool ModelImportSheet::setControl(const QString& label, const QString& value) {
    const bool yes = value == QStringLiteral("sì") || value == QStringLiteral("si") || value == QStringLiteral("1");
    if (label == QStringLiteral("Unità del file")) {
        const auto u = ModelImporter::unitFromLabel(value);
        if (!u || !unit_->isEnabled()) return false;
        unit_->setCurrentIndex(int(ModelImporter::allUnits().indexOf(*u)));
        return true;
    }
    if (label == QStringLiteral("Conosco una misura reale")) return known_->setChecked(yes), true;
    if (label == QStringLiteral("Asse Z verso l'alto (CAD, rilievi laser)")) return zUp_->setChecked(yes), true;
    if (label == QStringLiteral("Appoggia a terra e centra")) return recenter_->setChecked(yes), true;
    if (label == QStringLiteral("Lato più lungo in pianta (m)") && options_.realLength) {
        length_->setText(value);
        // setText alone does not emit editingFinished, so the new text is taken over by a direct
        // call; "12,5" is stored as 12.5.
        lengthEdited();
        return true;
    }
    return false;
}

}  // namespace zevor::scan
