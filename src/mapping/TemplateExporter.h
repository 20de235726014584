#pragma once
// The content template of the stage: a folder with a guide image of the
// whole canvas, a black-and-white mask of the screens, one image per screen
// and a text with every measurement, for the people who prepare the media.
// Everything here except exportWithPanel is free of state and safe to call
// from any thread.

#include "model/Output.h"
#include "model/ScreenLayout.h"

#include <QDateTime>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace zevor {

class AlertService;
class FilePanels;
class FileReveal;
class ShowController;
class WallClock;

namespace TemplateExporter {

struct Options {
    bool guide = true;
    bool mask = true;
    bool screenImages = true;
    bool sheet = true;
};

struct Overlap {
    QString names;
    QRectF rect;  // canvas pixels
};

struct WrittenFile {
    QString name;  // inside the template folder
    QSize size;    // pixels; empty for the text
};

struct Result {
    QString folder;  // the new folder; empty when it could not be made
    std::vector<WrittenFile> files;
    QString error;   // Italian, names the file; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Where the files go: tests put a failing writer in; none is the disk.
// Each returns the system's reason on failure, nothing on success.
struct Writers {
    std::function<std::optional<QString>(const QImage&, const QString& path)> image;
    std::function<std::optional<QString>(const QByteArray&, const QString& path)> text;
};

inline constexpr int kMaxBitmapSide = 16384;
inline constexpr int kMaxFileNameBytes = 255;

// Registers the text face; called on the main thread before drawing elsewhere.
void prepareFont();

QString baseName(const QString& showName);
// `head` cut at a character boundary so that head + tail stays within 255
// bytes of UTF-8.
QString fitFileName(const QString& head, const QString& tail);
QString sizeText(double width, double height);
QRectF pixelRect(const NormRect& r, double canvasWidth, double canvasHeight);
// The bitmap side lengths for a drawing area, and its scale.
QSize bitmapSize(double width, double height, double* scale = nullptr);

std::vector<std::pair<int, OutputConfig>> partialOutputs(const std::vector<OutputConfig>& outputs);
std::vector<Overlap> overlaps(const std::vector<OutputConfig>& outputs, const ScreenLayout& layout);
QPainterPath outlinePath(const StageScreen& screen, const ScreenLayout& layout);
void hatch(QPainter& painter, const QRectF& rect, double unit);

// A null image when no bitmap could be made.
QImage guide(const QString& name, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
             const QDateTime& now);
QImage mask(const ScreenLayout& layout);
QImage screenGuide(const StageScreen& screen, int index, const ScreenLayout& layout);

QString sheet(const QString& name, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
              const QDateTime& now);

// Creates a new folder inside `folder` and writes the chosen files; stops at
// the first failure and keeps what was written. Any thread.
Result exportTo(const QString& name, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
                const QString& folder, const Options& options, const QDateTime& now,
                const Writers& writers = {});

// What exportWithPanel needs besides the controller (not owned).
struct PanelServices {
    FilePanels* panels = nullptr;  // none: the controller's
    AlertService* alerts = nullptr;  // none: the controller's
    FileReveal* reveal = nullptr;
    const WallClock* clock = nullptr;  // none: the system clock
    Writers writers;
};

// Main thread. Asks for a folder and exports into it on a worker thread;
// `done` runs on the main thread with the new folder, or nothing when the
// panel was cancelled or the export failed (logged and alerted). Returns
// false when nothing was started: cancelled, or an export already running
// (refused with an alert).
bool exportWithPanel(ShowController& controller, const Options& options, const PanelServices& services,
                     std::function<void(std::optional<QString>)> done = {});
bool exportRunning();

}  // namespace TemplateExporter
}  // namespace zevor
