/*
 * Edits the reference photo of the current output and paints it on the canvas; both views read
 * MappingEditorState afresh instead of keeping a copy of the photo's settings. Controls write
 * through the referencephoto functions or the engine's set of outputs, and refresh() brings them
 * in line when the state or the engine signals a change. Both views get their image through
 * requestPhoto(), which returns nothing until the decode is done and then calls back.
 */
#include "mapping/views/ReferenceSection.h"

#include "control/ShowController.h"
#include "mapping/MappingEditorState.h"
#include "mapping/views/SideSection.h"
#include "model/ReferenceImageCache.h"
#include "platform/Alerts.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "playback/PlaybackEngine.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace zevor {

using namespace referencephoto;

namespace {

constexpr int kSliderSteps = 1000;

QString imageFilter() {
    QStringList globs;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) globs << QStringLiteral("*.") + QString::fromLatin1(f);
    return QStringLiteral("Immagini (") + globs.join(QLatin1Char(' ')) + QStringLiteral(")");
}

}  // namespace

// Leaves the decode to the cache, which is handed a way to run work and a done step on the chosen
// runner. An empty result can mean still loading or failed; ReferenceImageCache::failed() tells
// the two apart.
std::optional<QImage> requestPhoto(MappingEditorState& state, const QString& path, WorkRunner* photos,
                                   std::function<void()> arrived) {
    WorkRunner& runner = photos ? *photos : workPools::files();
    const MediaClock* clock = state.show().services().clock;
    // Seconds become milliseconds, 12.5 giving 12500; without a clock the time stays at 0.
    const qint64 nowMs = clock ? qint64(clock->now() * 1000) : 0;
    return ReferenceImageCache::request(
        path, nowMs, [&runner](std::function<void()> work, std::function<void()> done) { runner.run(std::move(work), std::move(done)); },
        std::move(arrived));
}

ReferenceSection::ReferenceSection(MappingEditorState& state, ReferenceServices services, QWidget* parent)
    : QWidget(parent), state_(state), services_(services) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new SideSection(
        QStringLiteral("Foto di riferimento"),
        QStringLiteral("Per facciate e superfici grandi: una foto fatta dalla posizione del proiettore, inquadrando "
                       "come lui. Sta sotto angoli, griglia e maschere così li metti sui dettagli veri. Con «Mostra "
                       "sul proiettore» la foto viene proiettata: regola dimensione e posizione finché combacia con "
                       "la superficie reale."),
        this);
    column->addWidget(section);
    chooseButton_ = new QPushButton(QStringLiteral("Scegli foto…"));
    connect(chooseButton_, &QPushButton::clicked, this, [this] { choose(); });
    section->addWidget(chooseButton_);

    body_ = new QWidget;
    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    section->addWidget(body_);
    file_ = new QLabel;
    file_->setTextFormat(Qt::PlainText);
    file_->setMinimumWidth(60);
    // An ignored width keeps a long file name from widening the side panel; refresh() shortens the
    // text to the width the label gets.
    file_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* change = new QPushButton(QStringLiteral("Cambia…"));
    connect(change, &QPushButton::clicked, this, [this] { choose(); });
    body->addWidget(sideBySide({file_, nullptr, change}, 6));
    missing_ = captionLabel(QString::fromUtf8(kMissing), warningOrange());
    body->addWidget(missing_);
    for (const auto& s : sliders()) {
        auto* label = new QLabel(s.label);
        auto* text = new QLabel;
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, kSliderSteps);
        // The lambda outlives the loop, so it keeps its own copy of the row. With min 0.5 and max
        // 2, step 500 writes 0.5 + 1.5 * 500 / 1000 = 1.25.
        const Slider row = s;
        connect(slider, &QSlider::valueChanged, this, [this, row](int v) {
            setValue(row.field, row.min + (row.max - row.min) * v / kSliderSteps);
        });
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(sideBySide({label, nullptr, text}));
        v->addWidget(slider);
        body->addWidget(w);
        sliders_.push_back({s.field, slider, text, s.min, s.max});
    }
    show_ = new QCheckBox(QStringLiteral("Mostra sul proiettore"));
    show_->setToolTip(QStringLiteral("Proietta la foto sopra tutto: allineala finché i dettagli della foto cadono su quelli veri"));
    // clicked fires for the user but not for setChecked(), so refresh() can set the box without
    // writing to the engine.
    connect(show_, &QCheckBox::clicked, this, [this](bool on) { setShown(on); });
    body->addWidget(show_);
    auto* centre = new QPushButton(QStringLiteral("Riporta al centro"));
    connect(centre, &QPushButton::clicked, this, [this] { center(); });
    auto* remove = new QPushButton(QStringLiteral("Togli foto"));
    connect(remove, &QPushButton::clicked, this, [this] { removePhoto(); });
    body->addWidget(sideBySide({centre, nullptr, remove}));

    connect(&state_, &MappingEditorState::changed, this, [this] { refresh(); });
    // The set of projecting outputs lives in the engine and can change without a change of the
    // editor state.
    if (services_.engine)
        connect(services_.engine, &PlaybackEngine::referenceOnOutputsChanged, this, [this] { refresh(); });
    refresh();
}

ReferenceSection::~ReferenceSection() = default;

bool ReferenceSection::shown() const {
    return services_.engine && services_.engine->referenceOnOutputs().count(state_.currentID());
}

void ReferenceSection::refresh() {
    const OutputConfig o = state_.current();
    chooseButton_->setVisible(!o.reference);
    body_->setVisible(o.reference.has_value());
    // Everything below reads the photo, so without one only the choose button is left showing.
    if (!o.reference) return;
    const ReferencePhoto& ref = *o.reference;
    // Before the first layout the label's width means little, so at least 60 points are assumed.
    file_->setText(fontMetrics().elidedText(fileName(ref.path), Qt::ElideMiddle, std::max(60, file_->width())));
    file_->setToolTip(ref.path);
    // The decode can end after this section is gone: life_ dies with it, the weak pointer then
    // fails to lock and the callback stops before touching any member. Otherwise the second
    // refresh() picks up the result.
    const auto img = requestPhoto(state_, ref.path, services_.photos, [this, alive = std::weak_ptr<int>(life_)] {
        if (!alive.lock()) return;
        refresh();
        emit photoArrived();
    });
    // No image alone may just mean that the decode is still running, so the warning also needs a
    // recorded failure.
    missing_->setVisible(!img && ReferenceImageCache::failed(ref.path));
    for (auto& s : sliders_) {
        ReferencePhoto copy = ref;
        const double v = value(copy, s.field);
        s.text->setText(percentText(v));
        // setValue() would emit valueChanged and write the rounded step back as an edit. A value
        // outside the row's range is clamped, so the slider rests at its end while the text still
        // gives the real value.
        const QSignalBlocker block(s.slider);
        s.slider->setValue(int(std::lround(std::clamp((v - s.min) / (s.max - s.min), 0.0, 1.0) * kSliderSteps)));
    }
    show_->setChecked(shown());
}

// Reads the state and the cache, not the widgets, and asks for no decode.
ReferenceSection::View ReferenceSection::view() const {
    View v;
    const OutputConfig o = state_.current();
    v.hasPhoto = o.reference.has_value();
    if (!o.reference) return v;
    ReferencePhoto ref = *o.reference;
    v.file = fileName(ref.path);
    v.missing = !ReferenceImageCache::cached(ref.path) && ReferenceImageCache::failed(ref.path);
    for (const auto& s : sliders()) v.rows.emplace_back(s.label, percentText(value(ref, s.field)));
    v.shown = shown();
    return v;
}

void ReferenceSection::choose() {
    FilePanels* panels = services_.panels ? services_.panels : state_.show().services().filePanels;
    if (!panels) return;
    FilePanelRequest request;
    request.title = QString::fromUtf8(kPanelTitle);
    request.nameFilters = {imageFilter()};
    const auto path = panels->openFile(request);
    // A cancelled panel or an empty path leaves the present photo as it is.
    if (!path || path->isEmpty()) return;
    referencephoto::choose(state_.show(), state_.currentID(), *path);
}

// Changes a copy of the engine's set and hands it back whole, so the other outputs in it keep
// projecting.
void ReferenceSection::setShown(bool on) {
    if (!services_.engine) return;
    auto ids = services_.engine->referenceOnOutputs();
    if (on) ids.insert(state_.currentID());
    else ids.erase(state_.currentID());
    services_.engine->setReferenceOnOutputs(std::move(ids));
}

// The qualified name is needed: inside the class the plain one finds this method and not the free
// function.
void ReferenceSection::setValue(Field field, double v) { referencephoto::setValue(state_.show(), state_.currentID(), field, v); }

void ReferenceSection::center() { referencephoto::center(state_.show(), state_.currentID()); }

void ReferenceSection::removePhoto() {
    // The callback lets the removal also take this output out of the projecting set.
    referencephoto::remove(state_.show(), state_.currentID(), [this] { setShown(false); });
}

// ---- the layer on the canvas -----------------------------------------------------

ReferenceOverlayView::ReferenceOverlayView(MappingEditorState& state, WorkRunner* photos, QWidget* parent)
    : PictureLayer(parent), state_(state), photos_(photos) {
    // Clicks pass through the photo to the handles and the canvas.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&state_, &MappingEditorState::changed, this, [this] { update(); });
}

ReferenceOverlayView::~ReferenceOverlayView() = default;

// Also starts the decode when the image is not there yet, and its callback repaints, unless the
// view is gone by then.
std::optional<QRectF> ReferenceOverlayView::overlay() {
    if (state_.showingSource()) return std::nullopt;
    const OutputConfig o = state_.current();
    if (!o.reference) return std::nullopt;
    const auto img = requestPhoto(state_, o.reference->path, photos_, [this, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock()) update();
    });
    if (!img) return std::nullopt;
    const QSize px = state_.outputSize();
    // The last argument is the output's aspect, 1920 x 1080 giving about 1.78; max() avoids a
    // division by a zero height.
    return referenceOverlay(*o.reference, img->size(), pictureSize(), double(px.width()) / std::max(1, px.height()));
}

void ReferenceOverlayView::paintEvent(QPaintEvent*) {
    const auto rect = overlay();
    if (!rect) return;
    // A rectangle from overlay() means that the current output has a photo, which makes the
    // dereference valid.
    const auto img = ReferenceImageCache::cached(state_.current().reference->path);
    if (!img) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(std::clamp(state_.current().reference->opacity, 0.0, 1.0));
    p.drawImage(*rect, *img);
}

}  // namespace zevor
