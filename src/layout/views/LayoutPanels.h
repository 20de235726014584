#pragma once
// The header row and the form sections of the layout editor page: the
// canvas size, presets, import and template buttons; the screens list; the
// selected screen's inspector; the reference picture. They keep no data:
// every change goes through the editor, and they follow it on every change.

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <array>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zevor {

class ImportSheet;
class ScreenLayoutEditor;
class ScreenLayoutPage;
struct ScreenLayout;

class LayoutPanels : public QObject {
    Q_OBJECT
public:
    // Fills the page's header and form; lives as long as the page.
    explicit LayoutPanels(ScreenLayoutPage& page);
    ~LayoutPanels() override;

    // "Template per i creativi…": by default the template export with its panel.
    std::function<void()> exportTemplate;

    // ---- what tests and the probe look at ----
    QLineEdit* canvasWidthField() const { return canvasW_; }
    QLineEdit* canvasHeightField() const { return canvasH_; }
    QToolButton* presetsButton() const { return presets_; }
    QWidget* screensBox() const { return screensBox_; }
    QLabel* screensHeader() const { return screensHeader_; }
    struct Row {
        QUuid id;
        QWidget* row = nullptr;
        QLineEdit* name = nullptr;
        QToolButton* lock = nullptr;
        QToolButton* eye = nullptr;
        QToolButton* trash = nullptr;
    };
    const std::vector<Row>& rows() const { return rows_; }
    QWidget* inspectorBox() const { return inspector_; }
    QLabel* inspectorHeader() const { return inspectorHeader_; }
    // X, Y, Larghezza, Altezza.
    QLineEdit* pixelField(int index) const { return pixels_[size_t(index)]; }
    QSlider* opacitySlider() const { return opacity_; }
    QLabel* opacityText() const { return opacityText_; }
    QSlider* featherSlider() const { return feather_; }
    QLabel* featherText() const { return featherText_; }
    QCheckBox* lockedBox() const { return locked_; }
    QComboBox* colorPicker() const { return color_; }
    QLabel* shapeText() const { return shapeText_; }
    QPushButton* shapeButton() const { return shapeButton_; }
    // Front, forward, backward, back.
    QToolButton* orderButton(int index) const { return order_[size_t(index)]; }
    QToolButton* showOnButton() const { return showOn_; }
    QWidget* referenceBox() const { return referenceBox_; }
    QSlider* referenceOpacity() const { return refOpacity_; }
    QCheckBox* referenceShow() const { return refShow_; }
    // The lines of the reference section as shown.
    QStringList referenceLines() const;
    ImportSheet* importSheet() const;

private:
    void buildHeader(ScreenLayoutPage& page);
    QWidget* buildScreens();
    QWidget* buildInspector();
    QWidget* buildReference();
    void sync();
    void syncRows();
    void syncInspector();
    void syncReference();
    void syncSheet();

    ScreenLayoutEditor& editor_;
    QWidget* host_ = nullptr;
    QLineEdit* canvasW_ = nullptr;
    QLineEdit* canvasH_ = nullptr;
    QToolButton* presets_ = nullptr;
    QWidget* screensBox_ = nullptr;
    QLabel* screensHeader_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* rowsHost_ = nullptr;  // the rows of the screens shown now
    std::vector<Row> rows_;
    QWidget* inspector_ = nullptr;
    QLabel* inspectorHeader_ = nullptr;
    std::array<QLineEdit*, 4> pixels_{};
    QSlider* opacity_ = nullptr;
    QLabel* opacityText_ = nullptr;
    QSlider* feather_ = nullptr;
    QLabel* featherText_ = nullptr;
    QCheckBox* locked_ = nullptr;
    QComboBox* color_ = nullptr;
    QLabel* shapeText_ = nullptr;
    QPushButton* shapeButton_ = nullptr;
    std::array<QToolButton*, 4> order_{};
    QToolButton* showOn_ = nullptr;
    QWidget* referenceBox_ = nullptr;
    QLabel* refFile_ = nullptr;
    QLabel* refMissing_ = nullptr;
    QLabel* refNote_ = nullptr;
    QLabel* refHint_ = nullptr;
    QCheckBox* refShow_ = nullptr;
    QSlider* refOpacity_ = nullptr;
    QPushButton* refRemove_ = nullptr;
    QWidget* refControls_ = nullptr;
    QPointer<ImportSheet> sheet_;
    // The engine's layout as last shown: changes made elsewhere are followed.
    int listener_ = -1;
    std::unique_ptr<ScreenLayout> shown_;
};

}  // namespace zevor
