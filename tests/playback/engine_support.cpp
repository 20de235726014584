/*
 * Builds the engine under test on virtual time and fake devices, and supplies the cues and queries
 * that the tests share. The constructor makes the diagnostics, then the engine through rebuild,
 * then installs three screens whose generated ids the tests use. Cue builders write the files they
 * need into the temporary directory, and the queries read the engine's clips or the log. Render
 * counts start from zero after each setup, so tests can compare totals directly.
 */
#include "engine_support.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace zevor::test {

// The record is shared between the list and the source, so it stays readable once the engine has
// destroyed the source.
std::unique_ptr<LiveAudio> FakeLiveAudioFactory::open(QString source) {
    auto record = std::make_shared<LiveAudioRecord>();
    record->source = std::move(source);
    opened.push_back(record);
    return std::make_unique<FakeLiveAudio>(std::move(record));
}

std::unique_ptr<LiveAudio> FakeLiveAudioFactory::openCapture(const QString& id) {
    // A missing device gives nullptr and leaves no record, so opened lists successful opens only.
    if (missing.count(id)) return nullptr;
    return open(id);
}

std::unique_ptr<LiveAudio> FakeLiveAudioFactory::openCall(int slot) { return open(QStringLiteral("slot %1").arg(slot)); }

EngineTest::EngineTest() {
    diagnostics = std::make_unique<Diagnostics>(dir.filePath(QStringLiteral("log")), time.wall());
    rebuild(runner);
    ScreenLayout layout;
    for (const char* name : {"A", "B", "C"}) {
        StageScreen screen;
        screen.name = QString::fromLatin1(name);
        layout.screens.push_back(screen);
    }
    A = layout.screens[0].id;
    B = layout.screens[1].id;
    C = layout.screens[2].id;
    engine->setLayout(layout);
    view.renders = 0;
}

void EngineTest::rebuild(WorkRunner& loader) {
    // Copied before the reset, since the old engine owns it. On the first call, from the
    // constructor, there is no engine and an empty layout is used.
    const ScreenLayout layout = engine ? engine->layout() : ScreenLayout{};
    // The old engine goes first, so two engines never share the view and the fake services.
    engine.reset();
    PlaybackEngine::Services s;
    s.clock = &time;
    s.wall = &time.wall();
    s.scheduler = &time;
    s.media = &backend;
    s.liveAudio = &live;
    s.loader = &loader;
    s.diagnostics = diagnostics.get();
    engine = std::make_unique<PlaybackEngine>(s);
    engine->registerView(&view);
    engine->setLayout(layout);
    view.renders = 0;
}

// Members are destroyed in reverse order, which would take the view before the engine. Resetting
// here ends the engine while everything it was given still exists.
EngineTest::~EngineTest() { engine.reset(); }

QString EngineTest::movie(const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("not really a movie");
    return path;
}

QString EngineTest::picture(const QString& name, QSize size) {
    const QString path = dir.filePath(name);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path);
    return path;
}

Cue EngineTest::video(const QString& number, CueLayer layer) {
    Cue c;
    c.number = number;
    c.kind = CueKind::video;
    c.layer = layer;
    c.filePath = movie(number + QStringLiteral(".mov"));
    c.transition = TransitionKind::cut;
    return c;
}

Cue EngineTest::still(const QString& number, CueLayer layer) {
    Cue c;
    c.number = number;
    c.kind = CueKind::image;
    c.layer = layer;
    c.filePath = picture(number + QStringLiteral(".png"));
    c.transition = TransitionKind::cut;
    return c;
}

Cue EngineTest::text(const QString& number, CueLayer layer) {
    Cue c;
    c.number = number;
    c.kind = CueKind::text;
    c.layer = layer;
    c.transition = TransitionKind::cut;
    return c;
}

ClipPtr EngineTest::onAir(const Cue& cue) const {
    for (const auto& c : engine->clips())
        if (c->cue.id == cue.id) return c;
    return nullptr;
}

std::vector<QString> EngineTest::onAirNumbers() const {
    std::vector<QString> out;
    for (const auto& c : engine->clips()) out.push_back(c->cue.number);
    return out;
}

std::vector<QString> EngineTest::logged(const QString& category) const {
    std::vector<QString> out;
    for (const auto& e : diagnostics->entries())
        if (e.category == category) out.push_back(e.text);
    return out;
}

}  // namespace zevor::test
