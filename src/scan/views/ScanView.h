#pragma once
// The content of window "scan" ("Scansione palco"): the tablet link, the venue model, the
// photos section and the guide on the left; the 3D view with its overlays on the right. It keeps
// no scan data: it shows the source's state and calls its operations. Models are read on the
// files pool, one at a time.

#include "scan/ModelImporter.h"
#include "scan/views/ModelImportSheet.h"
#include "scan/views/ScanViewSource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;

namespace zevor {
class PairingWhileShown;
}

namespace zevor {
class AlertService;
class FilePanels;
class MediaClock;
class WorkRunner;
}  // namespace zevor

namespace zevor::scan {

class ModelImportSheet;
class ScanSceneView;

struct ScanViewServices {
    AlertService* alerts = nullptr;
    FilePanels* panels = nullptr;
    WorkRunner* files = nullptr;   // model reads and the sheet's packets
    WorkRunner* writes = nullptr;  // the OBJ file; `files` when none
    MediaClock* clock = nullptr;
    WorkRunner* sceneBuilder = nullptr;  // the 3D view's piece nodes; none: on the main thread
    // The photogrammetry output folder ("<support>/Fotogrammetria").
    QString photosFolder;
    // Takes the model file handed to the application (and clears it there).
    std::function<std::optional<QString>()> takePendingModel;
    std::function<void()> openGuide;
    // The 3D view; off where there is no OpenGL (tests of the form).
    bool withScene = true;
};

class ScanView : public QWidget {
    Q_OBJECT
public:
    ScanView(ScanViewSource& source, ScanViewServices services, QWidget* parent = nullptr);
    ~ScanView() override;

    // ShowController's pendingModelImport changed.
    void pendingModelChanged();
    void load(const QString& path);
    void chooseModel();
    void choosePhotos();
    void exportOBJ();
    // A drop of these URLs on the 3D pane (the first is used); false when refused.
    bool dropUrls(const QList<QUrl>& urls);

    int frameToken() const { return frameToken_; }
    bool loading() const { return loadingName_.has_value(); }
    ModelImportSheet* sheet() const { return sheet_; }
    ScanSceneView* scene() const { return scene_; }
    // Visible items top to bottom ("testo: …", "pulsante: … [disattivato]", …).
    QStringList lines() const;
    // Clicks the visible, enabled button with this text; false when none.
    bool click(const QString& text);
    // Sets a labelled control ("Ricevi dall'iPad=sì", "Dettaglio=Medio"); false when none.
    bool setControl(const QString& label, const QString& value);
    bool dropTargeted() const { return dropTargeted_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void confirmClear();
    void openSheet(std::shared_ptr<const ImportedModel> model, bool fromPhotos);

    ScanViewSource& source_;
    ScanViewServices services_;
    int frameToken_ = 0;
    std::optional<QString> loadingName_;
    bool dropTargeted_ = false;
    QPointer<ModelImportSheet> sheet_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QSplitter* splitter_ = nullptr;
    QWidget* pane_ = nullptr;
    ScanSceneView* scene_ = nullptr;
    QWidget* outline_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* hint_ = nullptr;
    // The form's items in order, each with how it reads in lines().
    struct Item {
        QWidget* widget;
        enum Kind { text, button, toggle, choice, field, progress } kind;
        QString title;  // choices and fields
    };
    std::vector<Item> items_;
    QCheckBox* enabled_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* noLidar_ = nullptr;
    QLabel* suspended_ = nullptr;
    QWidget* pin_ = nullptr;
    QLabel* pinAsk_ = nullptr;
    QLabel* pinDigits_ = nullptr;
    QLabel* pinNote_ = nullptr;
    QPushButton* forget_ = nullptr;
    QLabel* source_Value_ = nullptr;
    QLabel* ignored_ = nullptr;
    QLabel* pieces_ = nullptr;
    QLabel* triangles_ = nullptr;
    QWidget* updatedRow_ = nullptr;
    QLabel* updated_ = nullptr;
    QPushButton* frame_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* clear_ = nullptr;
    QWidget* readingRow_ = nullptr;
    QLabel* reading_ = nullptr;
    QLabel* unsupported_ = nullptr;
    QComboBox* detail_ = nullptr;
    QWidget* running_ = nullptr;
    QLabel* runningTitle_ = nullptr;
    QProgressBar* runningBar_ = nullptr;
    QLabel* runningStage_ = nullptr;
    QLabel* runningRemaining_ = nullptr;
    QPushButton* cancelPhotos_ = nullptr;
    QPushButton* startPhotos_ = nullptr;
    QLabel* phaseLine_ = nullptr;
    QLabel* photosNote_ = nullptr;
    QWidget* detailRow_ = nullptr;
    std::unique_ptr<PairingWhileShown> pairingWhileShown_;  // last: it goes first
};

}  // namespace zevor::scan
