// zevor-probe `run` verbs of the "Configura il palco" window, offscreen:
// `stagewindow …`, `wizard …`, `request add-screen|import FILE`; the dump
// sections "stageWindow" and "wizard".
#include "ProbeStageSetup.h"
#include "Script.h"
#include "probe_scan.h"

#include "layout/setup/views/AddScreenSheet.h"
#include "layout/setup/views/ChoiceCard.h"
#include "layout/setup/views/StageHome.h"
#include "layout/setup/views/StageSetupWindow.h"
#include "layout/setup/views/StageWizard.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace {

using namespace zevor;
using Mode = StageWindowRules::Mode;

std::unique_ptr<StageSetupWindow>& window() {
    static std::unique_ptr<StageSetupWindow> w;
    return w;
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

const bool hosted = [] {
    probe::stagesetup::hostedSheet() = []() -> AddScreenSheet* {
        auto& w = window();
        if (!w || !w->home() || !w->home()->sheet()) return nullptr;
        return w->home()->sheet();
    };
    return true;
}();

std::optional<QString> stageWindowVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("«stagewindow» conosce open, card, black, back, close");
    auto& w = window();
    if (parts[0] == u"open") {
        w.reset();
        w = std::make_unique<StageSetupWindow>(*ctx.controller, &ctx.settings, [] {
            // "Fine": the window goes once the action is over.
            if (window()) window().release()->deleteLater();
        });
        QObject::connect(ctx.controller.get(), &QObject::destroyed, [] { window().reset(); });
        w->resize(1100, 720);
        w->show();
        settle();
        return std::nullopt;
    }
    if (!w) return QStringLiteral("la finestra «Configura il palco» non è aperta: «stagewindow open» prima");
    if (parts[0] == u"close") {
        w->close();
        w.reset();
        settle();
    } else if (parts[0] == u"card") {
        static const QStringList names = {QStringLiteral("add"), QStringLiteral("wizard"), QStringLiteral("import"),
                                          QStringLiteral("editor")};
        const qsizetype i = parts.size() == 2 ? names.indexOf(parts[1]) : -1;
        if (i < 0) return QStringLiteral("«stagewindow card» vuole add, wizard, import o editor");
        if (!w->home()) return QStringLiteral("le schede sono nella pagina iniziale");
        static_cast<QAbstractButton*>(w->home()->cards()[size_t(i)])->click();
        settle();
    } else if (parts[0] == u"black") {
        if (parts.size() != 2 || (parts[1] != u"on" && parts[1] != u"off")) return QStringLiteral("«stagewindow black» vuole on o off");
        if (!w->home()) return QStringLiteral("l'interruttore è nella pagina iniziale");
        w->home()->blackSwitch()->setChecked(parts[1] == u"on");
    } else if (parts[0] == u"back") {
        if (!w->editor()) return QStringLiteral("«Torna al palco» è nell'editor");
        if (auto* b = w->editor()->findChild<QPushButton*>(QStringLiteral("layoutBack"))) b->click();
        settle();
    } else {
        return QStringLiteral("«stagewindow» conosce open, card, black, back, close");
    }
    return std::nullopt;
}

std::optional<QString> requestVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QString what = args.section(QLatin1Char(' '), 0, 0);
    if (what == u"add-screen") {
        ctx.controller->setAddScreenRequested(true);
    } else if (what == u"import") {
        const QString file = args.section(QLatin1Char(' '), 1).trimmed();
        if (file.isEmpty()) return QStringLiteral("«request import» vuole un file");
        ctx.controller->setPendingLayoutImport(file);
    } else if (what == u"model") {
        return probe::requestModel(ctx, args.section(QLatin1Char(' '), 1).trimmed());
    } else {
        return QStringLiteral("«request» conosce add-screen, import FILE e model FILE");
    }
    settle();
    return std::nullopt;
}

StageWizard* openWizard() {
    auto& w = window();
    return w ? w->wizard() : nullptr;
}

std::optional<int> index(const QString& text, size_t size) {
    bool ok = false;
    const int i = text.toInt(&ok);
    if (!ok || i < 0 || size_t(i) >= size) return std::nullopt;
    return i;
}

std::optional<QString> wizardVerb(probe::ScriptContext&, const QString& args, QTextStream&) {
    StageWizard* wizard = openWizard();
    if (!wizard) return QStringLiteral("la configurazione guidata non è aperta");
    const QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("«wizard» vuole un comando");
    const QString what = parts[0];
    const auto& rows = wizard->screenRows();
    const auto rowAt = [&](int from) -> std::optional<int> {
        if (parts.size() <= from) return std::nullopt;
        return index(parts[from], rows.size());
    };
    const QString notHere = QStringLiteral("non è nella pagina di adesso");
    if (what == u"name" || what == u"pick-name" || what == u"projectors" || what == u"remove") {
        const auto i = rowAt(1);
        if (!i) return QStringLiteral("«wizard ") + what + QStringLiteral("»: schermo sconosciuto o ") + notHere;
        const auto& row = rows[size_t(*i)];
        if (what == u"name") {
            QString text;
            if (auto e = probe::stagesetup::jsonString(args.section(QLatin1Char(' '), 2).trimmed(), text)) return e;
            row.name->setText(text);
            emit row.name->textEdited(text);
        } else if (what == u"pick-name") {
            const QString name = args.section(QLatin1Char(' '), 2).trimmed();
            QAction* pick = nullptr;
            for (QAction* a : row.names->menu()->actions())
                if (a->text() == name) pick = a;
            if (!pick) return QStringLiteral("«wizard pick-name» vuole uno dei nomi proposti");
            pick->trigger();
        } else if (what == u"projectors") {
            if (parts.size() != 3 || (parts[2] != u"+" && parts[2] != u"-"))
                return QStringLiteral("«wizard projectors» vuole + o -");
            (parts[2] == u"+" ? row.plus : row.minus)->click();
        } else {
            row.remove->click();
        }
    } else if (what == u"add") {
        if (!wizard->addScreenButton()) return QStringLiteral("«wizard add» ") + notHere;
        wizard->addScreenButton()->click();
    } else if (what == u"combine" || what == u"overlap") {
        bool ok = false;
        const int canvas = parts.size() == 3 ? parts[1].toInt(&ok) : -1;
        const StageWizard::CombineCard* entry = nullptr;
        for (const auto& c : wizard->combineCards())
            if (ok && c.canvas == canvas) entry = &c;
        if (!entry) return QStringLiteral("«wizard ") + what + QStringLiteral("»: schermo senza scheda o ") + notHere;
        if (what == u"combine") {
            const auto combine = StageSetupPlan::combineFromText(parts[2]);
            if (!combine) return QStringLiteral("«wizard combine» vuole horizontal, vertical o stacked");
            entry->cards[size_t(*combine)]->click();
        } else {
            const int v = parts[2].toInt(&ok);
            if (!ok) return QStringLiteral("«wizard overlap» vuole un numero intero");
            if (!entry->overlap) return QStringLiteral("la sovrapposizione non è mostrata");
            entry->overlap->setValue(v);
        }
    } else if (what == u"resolution") {
        const auto& cards = wizard->resolutionCards();
        if (cards.empty()) return QStringLiteral("«wizard resolution» ") + notHere;
        if (parts.size() == 2 && parts[1] == u"custom") {
            cards.back()->click();
        } else {
            bool ok = false;
            const int n = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
            if (!ok || n < 1 || size_t(n) >= cards.size()) return QStringLiteral("«wizard resolution» vuole 1…6 o custom");
            cards[size_t(n - 1)]->click();
        }
    } else if (what == u"size") {
        if (!wizard->widthField()) return QStringLiteral("«wizard size»: prima «wizard resolution custom»");
        if (parts.size() != 3) return QStringLiteral("«wizard size» vuole larghezza e altezza");
        wizard->widthField()->setText(parts[1]);
        wizard->heightField()->setText(parts[2]);
        emit wizard->heightField()->textEdited(parts[2]);
    } else if (what == u"display") {
        const auto& pickers = wizard->displayPickers();
        const auto p = parts.size() >= 3 ? index(parts[1], pickers.size()) : std::nullopt;
        if (!p) return QStringLiteral("«wizard display»: proiettore sconosciuto o ") + notHere;
        const QString name = args.section(QLatin1Char(' '), 2).trimmed();
        QComboBox* picker = pickers[size_t(*p)];
        int found = -1;
        if (name == u"window") found = 0;
        for (int k = 1; k < picker->count() && found < 0; ++k)
            if (picker->itemText(k).startsWith(name + QStringLiteral(" — "))) found = k;
        if (found < 0) return QStringLiteral("«wizard display»: display sconosciuto «") + name + QStringLiteral("»");
        picker->setCurrentIndex(found);
        emit picker->activated(found);
    } else if (what == u"refresh") {
        if (!wizard->refreshButton()) return QStringLiteral("«wizard refresh» ") + notHere;
        wizard->refreshButton()->click();
    } else if (what == u"key") {
        if (parts.size() != 2 || (parts[1] != u"Return" && parts[1] != u"Escape"))
            return QStringLiteral("«wizard key» vuole Return o Escape");
        QWidget* focus = QApplication::focusWidget();
        probe::stagesetup::sendKey(focus && wizard->isAncestorOf(focus) ? focus : wizard, parts[1]);
    } else {
        return QStringLiteral("«wizard» conosce name, pick-name, projectors, add, remove, combine, overlap, resolution, "
                              "size, display, refresh, key");
    }
    settle();
    return std::nullopt;
}

Json stageWindowSection(probe::ScriptContext& ctx) {
    auto& w = window();
    if (!w) return nullptr;
    const auto& layout = ctx.controller->engine().layout();
    return {{"mode", StageWindowRules::modeName(w->mode()).toStdString()},
            {"summary", StageWindowRules::summary(layout, ctx.controller->engine().outputs().size()).toStdString()},
            {"black", layout.blackOutsideScreens},
            {"blackHint", StageWindowRules::blackHint(layout.blackOutsideScreens).toStdString()},
            {"sheetOpen", w->home() && w->home()->sheet()}};
}

Json wizardSection(probe::ScriptContext& ctx) {
    StageWizard* wizard = openWizard();
    if (!wizard) return nullptr;
    const StageWizardModel& m = wizard->model();
    Json steps = Json::array();
    for (auto s : m.steps()) steps.push_back(StageWizardModel::stepName(s).toStdString());
    Json canvases = Json::array();
    const auto& plan = m.plan();
    for (size_t k = 0; k < plan.canvases.size(); ++k) {
        const auto& c = plan.canvases[k];
        canvases.push_back({{"name", c.name.toStdString()},
                            {"projectors", c.projectors},
                            {"combine", StageSetupPlan::combineText(c.combine).toStdString()},
                            {"overlap", c.overlap},
                            {"plusEnabled", m.plusEnabled()},
                            {"minusEnabled", m.minusEnabled(int(k))},
                            {"removeEnabled", m.removeEnabled()}});
    }
    Json resolution = nullptr;
    if (m.customResolution()) resolution = "Altra risoluzione";
    else if (auto p = m.selectedPreset()) resolution = StageWizardModel::resolutions()[size_t(*p)].label.toStdString();
    Json displays = Json::array();
    const auto& screens = ctx.controller->screens();
    for (size_t g = 0; g < plan.projectorList().size(); ++g) {
        const auto id = m.display(int(g));
        QString name = StageWizardModel::windowedLabel();
        if (id) {
            name = QStringLiteral("display ") + QString::number(*id);
            for (const auto& s : screens)
                if (s.id == *id) name = s.name;
        }
        displays.push_back(name.toStdString());
    }
    Json lines = Json::array();
    for (const auto& l : m.summaryLines()) lines.push_back(l.toStdString());
    const auto problem = m.problem();
    const auto note = StageWizardModel::displaysNote(screens);
    const auto warning = StageWizardModel::warning(ctx.controller->engine().layout(), ctx.controller->engine().outputs().size());
    return {{"step", StageWizardModel::stepName(m.step()).toStdString()},
            {"steps", steps},
            {"progress", m.progressText().toStdString()},
            {"problem", problem ? Json(problem->toStdString()) : Json(nullptr)},
            {"backLabel", m.backLabel().toStdString()},
            {"nextEnabled", m.nextEnabled()},
            {"canvases", canvases},
            {"countText", m.countText().toStdString()},
            {"resolution", resolution},
            {"size", Json::array({plan.projectorWidth, plan.projectorHeight})},
            {"displays", displays},
            {"note", m.step() == StageWizardModel::Step::displays && note ? Json(note->toStdString()) : Json(nullptr)},
            {"summaryLines", lines},
            {"warning", m.step() == StageWizardModel::Step::summary && warning ? Json(warning->toStdString()) : Json(nullptr)}};
}

const bool registered = probe::registerScriptVerb("stagewindow", stageWindowVerb) &&
                        probe::registerScriptVerb("request", requestVerb) &&
                        probe::registerScriptVerb("wizard", wizardVerb) &&
                        probe::registerDumpSection("stageWindow", stageWindowSection) &&
                        probe::registerDumpSection("wizard", wizardSection);

}  // namespace
