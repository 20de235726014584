/*
 * Fills the menu bar and the side menu with entries that call the controller c_, a method of the
 * window or a hook in ctx_. Creation entries come from creationItems(), which the cue menu and the
 * side menu's program page both read, and window entries take their text and action from the
 * catalogue behind windowSpec(). buildMenus() is meant to run once, since each call adds a further
 * set of menus; inside it, the windows and help menus are refilled when registrations change.
 * rebuildSideMenu() can run repeatedly: it empties the column and fills it for the current work
 * mode.
 */
#include "app/MainWindowInternals.h"

#include "app/WindowRegistry.h"
#include "control/ShowController.h"
#include "model/CueVocabulary.h"
#include "playback/PlaybackEngine.h"
#include "shell/Theme.h"
#include "shell/Texts.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zevor {

using mainWindowParts::panelButton;
using mainWindowParts::kSideMenuMaxWidth;
using mainWindowParts::kSideMenuWidth;

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    // The font and palette are copied from the label and set back, so just the weight, size and
    // text colour differ from what it inherits.
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(9);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(150, 150, 150));
    l->setPalette(pal);
    return l;
}

}  // namespace

// ---- menus ------------------------------------------------------------------------------

QAction* MainWindow::addAction(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> fn) {
    // An empty key leaves the entry without a shortcut. The action belongs to the menu, so
    // clearing the menu deletes it, and a returned pointer is good only until then.
    auto* a = menu->addAction(text);
    if (!key.isEmpty()) a->setShortcut(key);
    // The lambda keeps its own copy of fn and drops the checked argument that triggered sends
    // along.
    connect(a, &QAction::triggered, this, [fn] { fn(); });
    return a;
}

// Finds an entry by its visible text, so text has to come without the "&" of a mnemonic: "&Save"
// is found as "Save". The search covers submenus too and returns the first match, or nullptr if
// there is none. text() returns a copy, so remove() leaves the action itself unchanged.
QAction* MainWindow::action(const QString& text) const {
    for (QAction* a : menuBar()->findChildren<QAction*>())
        if (a->text().remove(QLatin1Char('&')) == text) return a;
    return nullptr;
}

void MainWindow::buildMenus() {
    QMenu* show = menuBar()->addMenu(texts::showMenu);
    // New and open replace the running show: editing, so not in live.
    editingActions_.push_back(addAction(show, texts::newShow, QKeySequence(Qt::CTRL | Qt::Key_N), [this] { c_.newShow(); }));
    editingActions_.push_back(addAction(show, texts::openShow, QKeySequence(Qt::CTRL | Qt::Key_O), [this] { c_.openShow(); }));
    // Save and save as stay out of editingActions_, so they aren't switched together with the
    // editing entries.
    addAction(show, texts::save, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveShow(); });
    addAction(show, texts::saveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { c_.saveAs(); });
    show->addSeparator();
    // A window's entry: its text, shortcut and flag come from the catalogue.
    auto addWindowAction = [this](QMenu* menu, const char* id) {
        // The id has to be in the catalogue, because the result is dereferenced without a test.
        const WindowSpec& w = *windowSpec(QString::fromLatin1(id));
        // set points to a member function of the controller, called below with true to open the
        // window. It is copied out so that the stored lambda doesn't depend on the reference w.
        auto set = w.set;
        return addAction(menu, w.entryText, w.menuKey, [this, set] { (c_.*set)(true); });
    };
    // Created once and afterwards only shown or hidden by rebuildWindowMenus, so it keeps its
    // place above the settings entry.
    auto* calls = addWindowAction(show, "calls");
    calls->setObjectName(QStringLiteral("calls"));
    addAction(show, texts::settingsEntry, QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        if (ctx_.openSettings) ctx_.openSettings();
    });
    show->addSeparator();
    auto* quit = addAction(show, texts::quit, QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { requestQuit(); });
    // The role lets Qt move the entry to the application menu on macOS.
    quit->setMenuRole(QAction::QuitRole);

    QMenu* cue = menuBar()->addMenu(texts::cueMenu);
    for (const CreationItem& item : creationItems()) {
        QAction* a = addAction(cue, item.text, item.key, item.run);
        editingActions_.push_back(a);
    }
    QMenu* generators = cue->addMenu(texts::generator);
    for (GeneratorStyle style : kAllGeneratorStyles)
        editingActions_.push_back(addAction(generators, label(style), {}, [this, style] { c_.addGenerator(style); }));
    // The submenu's own action is collected as well, so its title is switched together with its
    // entries.
    editingActions_.push_back(generators->menuAction());
    cue->addSeparator();
    editingActions_.push_back(addAction(cue, texts::duplicateCue, QKeySequence(Qt::CTRL | Qt::Key_D), [this] { c_.duplicateSelected(); }));
    {
        QAction* del = addAction(cue, texts::deleteCue, QKeySequence(Qt::Key_Delete), [this] { c_.deleteSelected(); });
        // Replaces the single shortcut set by addAction(). The first key in the list is the one
        // the menu displays, so Delete stays visible and Backspace works as well.
        del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
        editingActions_.push_back(del);
    }
    editingActions_.push_back(addAction(cue, texts::renumberCues, {}, [this] { c_.renumberCues(); }));

    QMenu* mode = menuBar()->addMenu(texts::modeMenu);
    // An action group is exclusive by default, so ticking one mode clears the tick of the others.
    auto* group = new QActionGroup(this);
    // Paired by position with kAllWorkModes: the first mode gets Ctrl+1, the second Ctrl+2. A
    // further mode needs a further key here, or keys[i++] reads past the end.
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    int i = 0;
    for (WorkMode m : kAllWorkModes) {
        QAction* a = addAction(mode, label(m), QKeySequence(Qt::CTRL | keys[i++]), [this, m] { c_.setWorkMode(m); });
        a->setCheckable(true);
        group->addAction(a);
        modeActions_[m] = a;
    }

    QMenu* out = menuBar()->addMenu(texts::outputMenu);
    outputAction_ = addAction(out, texts::outputLit, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                              [this] { c_.setOutputVisible(!c_.outputVisible()); });
    // A click flips the tick by itself, but the handler above works from the controller's state
    // and not from the tick.
    outputAction_->setCheckable(true);
    // Also from a full-screen output or a monitor: on the operator's only
    // display that is the way to switch the output off.
    outputAction_->setShortcutContext(Qt::ApplicationShortcut);

    // Both menus are created empty here, which fixes their place in the menu bar; the lambda below
    // fills them.
    QMenu* windows = menuBar()->addMenu(texts::windowsMenu);
    QMenu* help = menuBar()->addMenu(texts::helpMenu);
    // Window items exist once their window has content.
    auto rebuildWindowMenus = [this, windows, help, calls, addWindowAction] {
        // clear() deletes the entries that the menu owns. Entries left over from an earlier run
        // would appear twice and make their shortcuts ambiguous. No pointer to an entry made below
        // may be kept beyond the next run.
        windows->clear();
        help->clear();
        // Without a window registry nothing counts as registered, so the window entries are left
        // out.
        auto has = [this](const char* id) { return ctx_.windows && ctx_.windows->isRegistered(QString::fromLatin1(id)); };
        calls->setVisible(has("calls"));
        for (const char* id : {"audioTempo", "tests", "projection"})
            if (has(id)) addWindowAction(windows, id);
        if (ctx_.tapTempo)
            addAction(windows, texts::tapTempo, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), ctx_.tapTempo);
        // A menu without entries is taken out of the menu bar until a later run finds something
        // for it.
        windows->menuAction()->setVisible(!windows->isEmpty());
        if (has("guide")) {
            // The guide's entry opens at its first topic.
            const WindowSpec& guide = *windowSpec(QStringLiteral("guide"));
            QAction* g = addAction(help, guide.entryText, guide.menuKey, [this] { c_.openGuide(GuideTopic::start); });
            // F1 comes in addition to the catalogue's key, which stays first and so remains the
            // one displayed.
            g->setShortcuts({guide.menuKey, QKeySequence(Qt::Key_F1)});
        }
        for (const char* id : {"tutorial", "legal"})
            if (has(id)) addWindowAction(help, id);
        help->menuAction()->setVisible(!help->isEmpty());
    };
    // The first run covers the windows registered so far, the connection the changes after that.
    rebuildWindowMenus();
    if (ctx_.windows) connect(ctx_.windows, &WindowRegistry::registrationsChanged, this, rebuildWindowMenus);
}

// ---- side menu ------------------------------------------------------------------------

std::vector<MainWindow::CreationItem> MainWindow::creationItems() {
    using K = QKeySequence;
    // The order here is the order in both menus. Each row holds text, shortcut and action; {}
    // means no shortcut. The list is built anew at each call, and the callers copy run into their
    // connections, so it needn't outlive the loop that reads it.
    return {
        {texts::addMedia, K(Qt::CTRL | Qt::Key_I), [this] { c_.addMediaWithPanel(); }},
        {texts::addBlackout, K(Qt::CTRL | Qt::Key_B), [this] { c_.addBlackout(); }},
        {texts::addText, {}, [this] { c_.addText(); }},
        {texts::addEmptySlot, {}, [this] { c_.addEmptySlot(); }},
        {texts::addComposition, {}, [this] { c_.addComposition(); }},
        {texts::addSequence, {}, [this] { c_.addSequenceWithPanel(); }},
        {texts::addTimeline, {}, [this] { c_.addTimeline(); }},
        {texts::addBoard, {}, [this] { c_.addBoard(); }},
        {texts::addLive, {}, [this] { pickLiveSource(); }},
    };
}

void MainWindow::pickLiveSource() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("liveSources"));
    // popup() returns at once, so the menu has to outlive this function; it deletes itself when it
    // closes. Each call makes a new one and asks for the sources again.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Without the hook the list is empty, just as when no source is found, and the menu then shows
    // a single disabled entry. Each pair holds the id first and the displayed name second.
    const auto sources = ctx_.liveSources ? ctx_.liveSources() : std::vector<std::pair<QString, QString>>{};
    for (const auto& [id, name] : sources)
        menu->addAction(name, this, [this, id = id] { c_.addLive(id); });
    if (sources.empty()) menu->addAction(texts::noLiveSources)->setEnabled(false);
    menu->popup(QCursor::pos());
}

// Empties the column, fills it for the current work mode and fits its width to the new entries.
void MainWindow::rebuildSideMenu() {
    // Reset before the label is deleted below, so the member can't point at a dead widget. It is
    // set again only in live mode; in the other modes it stays null, and users have to test it.
    pageLabel_ = nullptr;
    // takeAt() hands the item over to the caller, so the item is deleted here and its widget
    // separately; spacings and stretches have no widget. deleteLater() keeps a button alive until
    // control is back in the event loop, in case its own click led here, and hide() takes it off
    // the screen until then.
    while (QLayoutItem* item = sideLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A window's entry, once the window has content: text and flag from the catalogue.
    auto add = [this](const char* id) {
        const WindowSpec& w = *windowSpec(QString::fromLatin1(id));
        // The lists below name every possible entry of a mode; those whose window isn't registered
        // are skipped here.
        if (!ctx_.windows || !ctx_.windows->isRegistered(w.id)) return;
        auto* b = panelButton(w.entryText, w.entryText, sideMenu_, 26);
        auto set = w.set;
        connect(b, &QAbstractButton::clicked, this, [this, set] { (c_.*set)(true); });
        // The test tools' entry is orange while a test signal covers the outputs.
        if (w.id == QLatin1String("tests") && ctx_.playback) {
            PlaybackEngine* engine = ctx_.playback;
            b->setObjectName(QStringLiteral("testsEntry"));
            b->setActiveColor(Theme::preview);
            b->setActive(engine->testSignal().has_value());
            // The button is the context of the connection, so the connection ends when the next
            // rebuild deletes it. With this as the context, the lambda would go on and use a dead
            // button.
            connect(engine, &PlaybackEngine::testSignalChanged, b,
                    [b, engine] { b->setActive(engine->testSignal().has_value()); });
        }
        sideLayout_->addWidget(b);
    };
    switch (c_.workMode()) {
    case WorkMode::prepare:
        sideLayout_->addWidget(sectionTitle(texts::stage, sideMenu_));
        add("layout");
        add("mapping");
        add("calibration");
        {
            // Not a catalogue window, so it is built by hand and is there whatever is registered.
            auto* b = panelButton(texts::monitorsEntry, texts::monitorsEntry, sideMenu_, 26);
            b->setObjectName(QStringLiteral("monitorsEntry"));
            connect(b, &QAbstractButton::clicked, this, [this] { c_.setMonitorsSheetVisible(true); });
            sideLayout_->addWidget(b);
        }
        add("scan");
        add("projection");
        add("tests");
        add("sync");
        add("zided");
        break;
    case WorkMode::program: {
        sideLayout_->addWidget(sectionTitle(texts::add, sideMenu_));
        for (const CreationItem& item : creationItems()) {
            // The tip repeats the text and, where there is a shortcut, adds it in the platform's
            // own notation.
            auto* b = panelButton(item.text, item.key.isEmpty() ? item.text : texts::withShortcut(item.text, item.key.toString(QKeySequence::NativeText)),
                                  sideMenu_, 26);
            connect(b, &QAbstractButton::clicked, this, item.run);
            sideLayout_->addWidget(b);
        }
        auto* generator = panelButton(texts::generatorEntry, texts::generator, sideMenu_, 26);
        generator->setObjectName(QStringLiteral("addGenerator"));
        // A child of the button, so the menu goes with it at the next rebuild.
        auto* styles = new QMenu(generator);
        for (GeneratorStyle style : kAllGeneratorStyles)
            styles->addAction(label(style), this, [this, style] { c_.addGenerator(style); });
        connect(generator, &QAbstractButton::clicked, this, [generator, styles] {
            // The point (width, 0) is the button's top right corner, so the styles open beside the
            // entry and don't cover it.
            styles->popup(generator->mapToGlobal(QPoint(generator->width(), 0)));
        });
        sideLayout_->addWidget(generator);
        sideLayout_->addSpacing(6);
        add("library");
        add("schedule");
        add("audioTempo");
        break;
    }
    case WorkMode::live:
        sideLayout_->addWidget(sectionTitle(texts::live, sideMenu_));
        // Created without text; whoever fills it reaches it through pageLabel_.
        pageLabel_ = new QLabel(sideMenu_);
        pageLabel_->setObjectName(QStringLiteral("onAirPage"));
        {
            QFont f = pageLabel_->font();
            f.setBold(true);
            pageLabel_->setFont(f);
        }
        sideLayout_->addWidget(pageLabel_);
        add("board");
        add("calls");
        add("tests");
        break;
    }
    // Keeps the entries together at the top of the column.
    sideLayout_->addStretch(1);
    // The column widens to its longest entry (up to a limit; beyond it the
    // entry ends in "…").
    int widest = 0;
    // Only panel buttons count. Titles and the page label are passed over by the cast, and
    // spacings have no widget, for which the cast gives null.
    for (int i = 0; i < sideLayout_->count(); ++i)
        if (auto* b = qobject_cast<PanelButton*>(sideLayout_->itemAt(i)->widget()))
            widest = std::max(widest, b->sizeHint().width());
    const QMargins m = sideLayout_->contentsMargins();
    // With margins of 8 on both sides, a widest entry of 100 gives 116, raised to 190; 200 gives
    // 216 and is kept; 300 gives 316, cut to 280.
    sideMenu_->setFixedWidth(std::clamp(widest + m.left() + m.right(), kSideMenuWidth, kSideMenuMaxWidth));
}

}  // namespace zevor
