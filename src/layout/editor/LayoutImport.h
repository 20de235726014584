#pragma once
// What an imported Photoshop, SVG or picture file offers the layout: the
// screens found in it, which of them the operator keeps and whether the canvas
// takes the file's size. Free of widgets and of the controller, so the sheet,
// the editor and the probe share one reading of a file.

#include "model/ScreenLayout.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>
#include <vector>

namespace zevor {

struct PSDDocument;

struct ImportPreview {
    QUuid id = QUuid::createUuid();
    QString path;
    double width = 0;
    double height = 0;
    std::vector<StageScreen> screens;
    std::set<QUuid> chosen;
    bool resizeCanvas = true;
    // Layers dropped because they lie wholly outside the canvas.
    int outsideLayers = 0;
    // The file's first picture; null when it cannot be decoded (the reference
    // is then left as it was).
    QImage picture;

    QString fileName() const;
    std::vector<StageScreen> chosenScreens() const;
};

struct ImportButton {
    enum class Role { cancel, add, replace, reference };
    Role role = Role::cancel;
    QString label;
    bool enabled = true;
    bool prominent = false;
};

namespace layoutImport {

// The canvas sides a layout accepts.
inline constexpr double kMinCanvas = 16;
inline constexpr double kMaxCanvas = 16384;

// One side as stored: at least 16, at most 16384; not a number gives 16.
double canvasSide(double value);
// The canvas a file's size becomes: scaled down to 16384 on its longer side
// (keeping the shape the screens were drawn on), each side at least 16.
std::pair<double, double> canvasFor(double width, double height);
bool canvasReduced(double width, double height);

// A Photoshop file offers at most as many screens as an SVG drawing.
inline constexpr size_t kMaxScreens = 4096;
QString tooManyLayersText();

// The screens of a Photoshop document; `outside` counts the layers dropped
// because nothing of them lies on the canvas.
std::vector<StageScreen> screensFrom(const PSDDocument& document, int* outside = nullptr);

// The failure texts, shown as alert title and informative text.
struct Failure {
    QString title;
    QString text;
};
// Reads a file into a preview by its extension; `layoutHasScreens` decides
// the canvas toggle of a plain picture.
struct Result {
    std::optional<ImportPreview> preview;
    std::optional<Failure> failure;
};
Result read(const QString& path, bool layoutHasScreens);

// The sheet's texts and buttons.
QString sizeText(const ImportPreview& preview);
QString resizeLabel(const ImportPreview& preview);
// The lines under the picture, in order.
QStringList notes(const ImportPreview& preview);
std::vector<ImportButton> buttons(const ImportPreview& preview, bool layoutHasScreens);
// The file types the open panel offers.
QStringList nameFilters();

// The change a confirmed preview makes to the layout.
void apply(const ImportPreview& preview, bool replace, ScreenLayout& layout);

}  // namespace layoutImport
}  // namespace zevor
