// zevor-probe scan render FILE.dorbelscan --size WxH --png OUT [--pose 16 numbers]: the scan's 3D
// view drawn offscreen after its one-time framing; prints the pieces, the framed centre and the
// camera's distance from it.
#include "Verb.h"
#include "render/OffscreenMeshRenderer.h"
#include "scan/SavedScan.h"
#include "scan/SceneSync.h"
#include "scan/views/ScanSceneNodes.h"

#include <QFile>
#include <QImageWriter>

using namespace zevor;
using namespace zevor::scan;

// Draws the pieces of a saved scan into a PNG and prints how many there are, where the camera
// looks and from how far. The arguments are checked first; then the packets are gathered by id in
// one map, which feeds both the framing and the scene. The scene gets the axes, the pieces and,
// with --pose, the device, while the camera starts from a fixed position that the framing replaces
// when there is one. The result is 2 for a usage error and 1 when reading, drawing or saving
// fails.
int scanRenderVerb(const QStringList& all) {
    auto usage = [] {
        probe::err() << "uso: zevor-probe scan render FILE.dorbelscan --size LxA --png USCITA [--pose 16 numeri]\n";
        return 2;
    };
    QString file, png;
    QSize size;
    std::optional<devicelink::Matrix4> pose;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& a = all[i];
        if (a == QLatin1String("--size") && i + 1 < all.size()) {
            const QStringList wh = all[++i].split(QLatin1Char('x'));
            // Bad sizes are not reported here but left for the range test after the loop: "800x"
            // gives 800 × 0, since toInt() returns 0 for a text that is no number, and a value
            // without exactly one "x" leaves `size` as it was.
            if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (a == QLatin1String("--png") && i + 1 < all.size()) {
            png = all[++i];
        } else if (a == QLatin1String("--pose") && i + 16 < all.size()) {
            // Taken only when at least sixteen words follow; with fewer, --pose falls through to
            // the usage text. The inner loop moves `i` itself, so the outer one goes on after the
            // last number. The values fill m[0] to m[15] in the order given.
            devicelink::Matrix4 m{};
            for (int k = 0; k < 16; ++k) {
                bool ok = false;
                m[size_t(k)] = all[++i].toFloat(&ok);
                if (!ok) return usage();
            }
            pose = m;
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            return usage();
        }
    }
    if (file.isEmpty() || png.isEmpty() || size.width() < 1 || size.height() < 1 || size.width() > 8192 ||
        size.height() > 8192)
        return usage();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        probe::err() << "non riesco a leggere " << file << ": " << f.errorString() << "\n";
        return 1;
    }
    const QByteArray bytes = f.readAll();
    std::map<QUuid, ScanMesh> meshes;
    // Packets that share an id overwrite each other, so the last one read wins and the count
    // printed at the end is of distinct ids.
    for (const PacketRef& p : readSavedScan(bytes)) meshes[p->id] = ScanMesh{p, 1};

    SceneSync sync;
    sync.sync(meshes, 1);
    const auto framing = sync.afterSync(meshes, 0);
    render::MeshScene scene;
    putNodes(scene, QStringLiteral("assi"), axesNodes());
    for (const auto& [id, mesh] : meshes) putNodes(scene, id.toString(QUuid::WithoutBraces), pieceNodes(*mesh.packet));
    if (pose) putNodes(scene, QStringLiteral("iPad"), deviceNodes(*pose));
    render::SceneCamera camera;
    camera.fieldOfView = SceneSync::kFieldOfView;
    camera.nearPlane = 0.01;
    camera.farPlane = 500;
    // The view used when there is no framing: eye at height 1.6, target at 0.8, 4 away along z.
    // The distance printed is then √(0.8² + 4²) = 4.079.
    camera.position = QVector3D(0, 1.6f, 4);
    camera.target = QVector3D(0, 0.8f, 0);
    if (framing) {
        camera.position = QVector3D(framing->eye[0], framing->eye[1], framing->eye[2]);
        camera.target = QVector3D(framing->centre[0], framing->centre[1], framing->centre[2]);
    }
    render::OffscreenMeshRenderer renderer(4);
    if (!renderer.isValid()) {
        probe::err() << "rendering impossibile: " << renderer.errorText() << "\n";
        return 1;
    }
    const QImage img = renderer.render(scene, camera, sceneLights(), size);
    // The null test comes first, so without a picture the writer is never created and no file is
    // written.
    if (img.isNull() || !QImageWriter(png, "png").write(img)) {
        probe::err() << "rendering impossibile: nessuna immagine in " << png << "\n";
        return 1;
    }
    probe::out() << "pezzi " << meshes.size() << "\n";
    const QVector3D c = camera.target;
    probe::out() << "centro " << QString::number(c.x(), 'f', 3) << " " << QString::number(c.y(), 'f', 3) << " "
                 << QString::number(c.z(), 'f', 3) << "\n";
    probe::out() << "distanza " << QString::number((camera.position - camera.target).length(), 'f', 3) << "\n";
    return 0;
}
