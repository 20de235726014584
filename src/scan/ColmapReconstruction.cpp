/*
 * Turns a folder of photos into a mesh by running COLMAP's command line tools one after another in
 * a temporary workspace beside the target file. A session moves along a chain of steps, each
 * starting the next from its completion callback: child processes run without blocking, and heavy
 * file or geometry work goes to a worker and comes back. Log lines feed a progress estimator,
 * whose value and last error text become the outputs the caller sees. Between the mapper and the
 * mesher, the code reads the sparse model as text, estimates a normal for each point and writes a
 * PLY. Cancelling, failing and completing each close the session once and remove the workspace.
 */
#include "scan/ColmapReconstruction.h"

#include "scan/ModelImporter.h"

#include "platform/Programs.h"
#include "platform/RegularFile.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include <signal.h>
#include <unistd.h>

namespace zevor::scan {

// ---- progress -------------------------------------------------------------------------------

namespace {

// The share of the whole run that a step covers: it begins at `start` and is `weight` wide, both
// as fractions of 1.
struct StepSpan {
    double start, weight;
};

StepSpan span(ColmapProgress::Step step) {
    switch (step) {
    case ColmapProgress::Step::convert: return {0.0, 0.03};
    case ColmapProgress::Step::extract: return {0.03, 0.22};
    case ColmapProgress::Step::match: return {0.25, 0.30};
    case ColmapProgress::Step::map: return {0.55, 0.30};
    case ColmapProgress::Step::mesh: return {0.85, 0.13};
    case ColmapProgress::Step::check: return {0.98, 0.02};
    }
    return {0, 0};
}

// Two numbers i/n after a marker: "[3/24" gives 3 and 24.
bool fraction(QStringView text, qsizetype at, int* i, int* n) {
    // `at` must point at the first digit of i: everything from there to the slash has to parse as
    // a number. The digits after the slash end at the first other character, so a closing bracket
    // or a comma does no harm.
    const qsizetype slash = text.indexOf(u'/', at);
    if (slash < 0) return false;
    qsizetype end = slash + 1;
    while (end < text.size() && text[end].isDigit()) ++end;
    bool ok1 = false, ok2 = false;
    *i = text.mid(at, slash - at).toInt(&ok1);
    *n = text.mid(slash + 1, end - slash - 1).toInt(&ok2);
    // Callers divide by n, so a zero or negative total counts as no match. The outputs may have
    // been written even when the result is false.
    return ok1 && ok2 && *n > 0;
}

// Decides from the text alone, since the child's output and error channels arrive merged and the
// channel no longer tells an error from ordinary log lines.
bool readsAsError(QStringView t) {
    if (t.contains(u"ERROR") || t.contains(u"Check failed") || t.contains(u"error:")) return true;
    // glog's error and fatal lines: "E1227 …", "F1227 …".
    return t.size() > 5 && (t[0] == u'E' || t[0] == u'F') && t[1].isDigit() && t[2].isDigit() && t[3].isDigit() &&
           t[4].isDigit();
}

}  // namespace

// Entering a step lifts the total to the step's start even if the step before never reported its
// end, as when the mapper registers only some of the photos.
void ColmapProgress::begin(Step step) {
    step_ = step;
    reach(0);
}

void ColmapProgress::advance(double within) { reach(within); }

// Progress never moves backwards: a smaller value is dropped, so a count that restarts within a
// step leaves the total where it was. `within` is the fraction of the current step and is clamped
// to 0..1.
void ColmapProgress::reach(double within) {
    const StepSpan s = span(step_);
    const double p = s.start + s.weight * std::clamp(within, 0.0, 1.0);
    if (p > progress_) progress_ = p;
}

// Takes one log line and returns true only if the total moved, which lets the caller skip needless
// reports. An error line is remembered whatever the return value, and a later one replaces it. The
// patterns depend on the current step, so `begin` must have been called for the step whose log is
// being read.
bool ColmapProgress::line(QStringView raw) {
    const QStringView text = raw.trimmed();
    if (text.isEmpty()) return false;
    if (readsAsError(text)) {
        // One line per photo the extractor could not read.
        if (step_ == Step::extract && text.startsWith(u"ERROR: Failed to read")) ++unreadable_;
        // The seven characters of "ERROR: " are cut, so the rest can be shown to the user as it
        // is.
        lastError_ = (text.startsWith(u"ERROR: ") ? text.mid(7) : text).trimmed().toString();
    }
    const double before = progress_;
    int i = 0, n = 0;
    switch (step_) {
    case Step::extract:
        // Position 16 is the character right after the opening bracket; the prefix "Matching block
        // [" below has the same length.
        if (text.startsWith(u"Processed file [") && fraction(text, 16, &i, &n)) reach(double(i) / n);
        break;
    case Step::match:
        if (text.startsWith(u"Matching block [") && fraction(text, 16, &i, &n)) {
            int j = 0, m = 0;
            const qsizetype comma = text.indexOf(u',');
            // Blocks may be numbered in two dimensions. "Matching block [2/3, 1/4]" gives i=2,
            // n=3, j=1, m=4, hence ((2−1)·4+1)/(3·4) = 5/12 of the step and 0.25 + 0.30 × 5/12 =
            // 0.375 overall. Without a second pair the first one alone sets the fraction.
            if (comma > 0 && fraction(text, comma + 1 + (text.mid(comma + 1).startsWith(u' ') ? 1 : 0), &j, &m))
                reach((double(i - 1) * m + j) / (double(n) * m));
            else
                reach(double(i) / n);
        }
        break;
    case Step::map:
        if (text.startsWith(u"Registering image #")) {
            const qsizetype open = text.indexOf(u'(');
            const qsizetype close = text.indexOf(u')', open);
            bool ok = false;
            // The number in brackets is read as the count of images, not the id after the '#'.
            // With "(5)" and 20 photos the step stands at 0.25, which is 0.625 overall. With no
            // photo count set the line moves nothing.
            const int registered = open > 0 && close > open ? text.mid(open + 1, close - open - 1).toInt(&ok) : 0;
            if (ok && photos_ > 0) reach(double(registered) / photos_);
        }
        break;
    default: break;
    }
    return progress_ != before;
}

// Several steps share one public stage: converting and extracting both read as pre-processing.
ReconstructionStage ColmapProgress::stage() const {
    switch (step_) {
    case Step::convert:
    case Step::extract: return ReconstructionStage::preProcessing;
    case Step::match: return ReconstructionStage::imageAlignment;
    case Step::map: return ReconstructionStage::pointCloudGeneration;
    case Step::mesh: return ReconstructionStage::meshGeneration;
    case Step::check: return ReconstructionStage::optimization;
    }
    return ReconstructionStage::other;
}

// Assumes the rest goes at the average pace so far: 60 s spent at 0.25 leaves 60 × 0.75 / 0.25 =
// 180 s. Below 5 % there is no estimate, which also keeps the division away from zero.
std::optional<double> ColmapProgress::remaining(double elapsed) const {
    if (progress_ < 0.05) return std::nullopt;
    return std::max(0.0, elapsed) * (1 - progress_) / progress_;
}

// ---- normals --------------------------------------------------------------------------------

namespace {

using Vec3 = std::array<float, 3>;

// The eigenvector of the smallest eigenvalue of a symmetric 3 × 3 matrix (Jacobi rotations).
Vec3 smallestEigenvector(double a[3][3]) {
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 32; ++sweep) {
        // Stops once the matrix is diagonal for practical purposes; the 32 sweeps only bound the
        // loop. A zero matrix, from points that all coincide, leaves at once with the identity in
        // `v`.
        const double off = std::abs(a[0][1]) + std::abs(a[0][2]) + std::abs(a[1][2]);
        if (off < 1e-30) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // Skips a pair that is already zero, as the next line divides by it.
                if (std::abs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // Takes the smaller of the two possible rotation angles, which keeps the iteration
                // stable. For a 2 × 2 block with 2 on the diagonal and 1 off it, theta is 0 and t
                // is 1: a 45° turn that leaves 1 and 3 on the diagonal.
                const double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // Columns first, then rows: together they apply the rotation from both sides,
                // which keeps the matrix symmetric and its eigenvalues unchanged.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    int m = 0;
    for (int i = 1; i < 3; ++i)
        if (a[i][i] < a[m][m]) m = i;
    // Eigenvectors are the columns of `v`, not its rows. The sign is arbitrary, so the caller has
    // to orient the result.
    return {float(v[0][m]), float(v[1][m]), float(v[2][m])};
}

Vec3 normalised(Vec3 v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length is caught too. A zero or non-finite
    // vector becomes +z, so the result is always usable as a direction.
    if (!(len > 0) || !std::isfinite(len)) return {0, 0, 1};
    return {v[0] / len, v[1] / len, v[2] / len};
}

}  // namespace

// Fits a plane to the nearest neighbours of each point, the point itself included, and takes the
// direction in which they spread least as the normal. The result has one unit vector per point, in
// the same order, which `writePointsPly` relies on.
std::vector<Vec3> pointNormals(const std::vector<PointObservation>& points, int k) {
    const size_t n = points.size();
    std::vector<Vec3> normals(n, Vec3{0, 0, 1});
    if (n == 0) return normals;
    // A uniform grid of about two points a cell; each point searches outward ring by ring.
    Vec3 lo = points[0].position, hi = lo;
    for (const auto& p : points)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p.position[a]);
            hi[a] = std::max(hi[a], p.position[a]);
        }
    // An axis with no extent is left out of the volume; multiplying by zero would collapse the
    // cell size.
    double volume = 1;
    int flat = 0;
    for (int a = 0; a < 3; ++a) {
        if (hi[a] - lo[a] > 0) volume *= hi[a] - lo[a];
        else ++flat;
    }
    // With an extent of 10 on each axis and 250 points, 1000 × 2 / 250 = 8 and the cell is 2 wide:
    // 125 cells, two points each on average. A flat cloud takes a tenth of the computed size, and
    // the lower bound keeps later divisions away from zero.
    const double cell = std::max(1e-9, std::cbrt(volume * 2.0 / double(n)) * (flat ? 0.1 : 1.0));
    // Widened to 64 bits before multiplying: an index of 30 times the first factor already exceeds
    // a 32-bit int.
    auto key = [&](int x, int y, int z) { return (int64_t(x) * 73856093) ^ (int64_t(y) * 19349663) ^ (int64_t(z) * 83492791); };
    auto cellOf = [&](const Vec3& p, int a) { return int(std::floor((p[a] - lo[a]) / cell)); };
    std::unordered_map<int64_t, std::vector<uint32_t>> grid;
    grid.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        grid[key(cellOf(points[i].position, 0), cellOf(points[i].position, 1), cellOf(points[i].position, 2))].push_back(i);
    // Enough rings to reach from one end of the cloud to the other, so the search ends even when
    // the distance test below never stops it.
    const int maxCells = int(std::ceil(std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) / cell)) + 1;
    // At least three neighbours, as fewer do not define a plane, but never more than there are
    // points.
    const size_t want = std::min<size_t>(size_t(std::max(k, 3)), n);

    std::vector<std::pair<float, uint32_t>> found;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& p = points[i].position;
        const int cx = cellOf(p, 0), cy = cellOf(p, 1), cz = cellOf(p, 2);
        found.clear();
        for (int r = 0; r <= maxCells; ++r) {
            for (int x = cx - r; x <= cx + r; ++x)
                for (int y = cy - r; y <= cy + r; ++y)
                    for (int z = cz - r; z <= cz + r; ++z) {
                        // Visits only the shell of the cube at distance r, as the inner cells were
                        // handled in earlier rounds. For r = 2 that is 98 of the 125 cells;
                        // without this test, inner points would enter `found` again.
                        if (std::max({std::abs(x - cx), std::abs(y - cy), std::abs(z - cz)}) != r) continue;
                        auto it = grid.find(key(x, y, z));
                        if (it == grid.end()) continue;
                        for (uint32_t j : it->second) {
                            const Vec3& q = points[j].position;
                            const float d = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                                            (q[2] - p[2]) * (q[2] - p[2]);
                            found.emplace_back(d, j);
                        }
                    }
            // Every point within r cells is found; the k nearest are final once the k-th lies
            // inside that distance.
            if (found.size() >= want) {
                std::nth_element(found.begin(), found.begin() + (want - 1), found.end());
                const float kth = found[want - 1].first;
                // Distances are squared, so the radius is squared as well. With a cell of 0.5 and
                // r = 2, the search stops once the k-th squared distance is at most 1. Stopping
                // merely on having enough points could miss a nearer one in the next ring, because
                // p may lie close to the edge of its cell.
                if (kth <= float(r * cell) * float(r * cell)) break;
            }
        }
        if (found.size() > want) {
            std::nth_element(found.begin(), found.begin() + (want - 1), found.end());
            found.resize(want);
        }
        // The fallback when there are fewer than three points: face the cameras, or +z if no
        // camera is known.
        Vec3 n3 = normalised(points[i].towardCameras);
        if (found.size() >= 3) {
            double mean[3] = {0, 0, 0};
            for (auto [d, j] : found)
                for (int a = 0; a < 3; ++a) mean[a] += points[j].position[a];
            for (double& m : mean) m /= double(found.size());
            // The sum is not divided by the count, as scaling the matrix does not change its
            // eigenvectors.
            double cov[3][3] = {};
            for (auto [d, j] : found)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        cov[a][b] += (points[j].position[a] - mean[a]) * (points[j].position[b] - mean[b]);
            n3 = normalised(smallestEigenvector(cov));
        }
        const Vec3& t = points[i].towardCameras;
        // A plane has two opposite normals; the cameras saw the outer side, so the one facing them
        // is kept. If the camera direction is zero, the product is 0 and the sign stays as
        // computed. Poisson meshing needs this consistency to tell inside from outside.
        if (n3[0] * t[0] + n3[1] * t[1] + n3[2] * t[2] < 0) n3 = {-n3[0], -n3[1], -n3[2]};
        normals[i] = n3;
    }
    return normals;
}

// ---- COLMAP's TXT model ---------------------------------------------------------------------

namespace {

std::optional<QByteArray> readWhole(const QString& path, QString* error) {
    RegularFile f = RegularFile::open(path);
    if (!f.isOpen()) {
        *error = QFileInfo(path).fileName() + QStringLiteral(": ") + f.problemText();
        return std::nullopt;
    }
    // Asks for at least one byte, even when the reported size is zero or negative.
    auto bytes = f.read(std::max<qint64>(f.size(), 0) + 1);
    if (!bytes) *error = QFileInfo(path).fileName() + QStringLiteral(": ") + RegularFile::problemText(RegularFile::Problem::unreadable);
    return bytes;
}

}  // namespace

// Reads images.txt first because the points refer to cameras by image id. A malformed line is
// passed over, while a file that cannot be read fails the whole call with its name in `error`.
std::optional<SparseModel> readSparseText(const QString& folder, QString* error) {
    const auto images = readWhole(folder + QStringLiteral("/images.txt"), error);
    if (!images) return std::nullopt;
    const auto points = readWhole(folder + QStringLiteral("/points3D.txt"), error);
    if (!points) return std::nullopt;

    // Camera centres by image id: C = −Rᵀ t, R from the quaternion (w, x, y, z).
    std::unordered_map<long, Vec3> centres;
    // Two lines per image: its pose, then its 2D points (that line may be empty).
    bool header = true;
    // `header` is true while a pose line is expected. Blank lines are ignored only then; after a
    // pose, the next line that is not a comment is taken as its 2D points, even when blank, and
    // skipped.
    for (const QByteArray& raw : images->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('#')) continue;
        if (!header) {
            header = true;
            continue;
        }
        if (line.isEmpty()) continue;
        // Set before the line is validated, so the points line of a rejected pose is still skipped
        // instead of being read as a pose.
        header = false;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 9) continue;
        bool ok = true;
        double v[7];
        const long id = f[0].toLong(&ok);
        for (int i = 0; i < 7 && ok; ++i) v[i] = f[1 + i].toDouble(&ok);
        if (!ok) continue;
        const double w = v[0], x = v[1], y = v[2], z = v[3];
        const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                                {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
        Vec3 c;
        // Uses column a of R, that is row a of its transpose. With the identity quaternion 1 0 0 0
        // and a translation of 0 0 5, the centre comes out as (0, 0, −5).
        for (int a = 0; a < 3; ++a) c[a] = float(-(R[0][a] * v[4] + R[1][a] * v[5] + R[2][a] * v[6]));
        centres[id] = c;
    }
    SparseModel model;
    // Counts distinct image ids, so a repeated id is counted once and its last pose stands.
    model.registeredImages = int(centres.size());
    for (const QByteArray& raw : points->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 8) continue;
        bool ok = true;
        PointObservation p{};
        for (int a = 0; a < 3 && ok; ++a) p.position[a] = f[1 + a].toFloat(&ok);
        // One NaN or infinite coordinate would spoil the bounds, and with them the grid that
        // `pointNormals` builds over all points.
        if (!ok || !std::isfinite(p.position[0]) || !std::isfinite(p.position[1]) || !std::isfinite(p.position[2]))
            continue;
        for (int a = 0; a < 3; ++a) p.colour[a] = uint8_t(std::clamp(f[4 + a].toInt(), 0, 255));
        // From field 8 on come pairs of image id and 2D point index. Only the id is used; a pair
        // missing its second half is ignored.
        for (qsizetype t = 8; t + 1 < f.size(); t += 2) {
            auto it = centres.find(f[t].toLong());
            if (it == centres.end()) continue;
            // Each view adds a vector of length one, so a distant camera weighs no more than a
            // near one. The sum is not normalised and stays zero if no image of the track has a
            // pose.
            Vec3 d = normalised({it->second[0] - p.position[0], it->second[1] - p.position[1], it->second[2] - p.position[2]});
            for (int a = 0; a < 3; ++a) p.towardCameras[a] += d[a];
        }
        model.points.push_back(p);
    }
    return model;
}

// `normals` must have at least as many entries as `points`. False covers a failed open, a short
// write and a failed flush, so a full disk is noticed here and not by the mesher.
bool writePointsPly(const QString& path, const std::vector<PointObservation>& points, const std::vector<Vec3>& normals) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray head = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(qsizetype(points.size())) +
                      "\nproperty float x\nproperty float y\nproperty float z\n"
                      "property float nx\nproperty float ny\nproperty float nz\n"
                      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    QByteArray body;
    // 27 bytes a vertex: six floats of 4 bytes and three colour bytes, with no padding, in the
    // order the header declares. The floats are copied as they lie in memory, so the declared byte
    // order holds on a little-endian machine.
    body.reserve(qsizetype(points.size()) * 27);
    for (size_t i = 0; i < points.size(); ++i) {
        body.append(reinterpret_cast<const char*>(points[i].position.data()), 12);
        body.append(reinterpret_cast<const char*>(normals[i].data()), 12);
        body.append(reinterpret_cast<const char*>(points[i].colour.data()), 3);
    }
    return f.write(head) == head.size() && f.write(body) == body.size() && f.flush();
}

// ---- the session ----------------------------------------------------------------------------

namespace {

// Searches from the end and passes over lines of blanks; gives an empty string when nothing is
// left.
QString lastLine(const QString& text) {
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = lines.size(); i-- > 0;)
        if (!lines[i].trimmed().isEmpty()) return lines[i].trimmed();
    return {};
}

// Runs one reconstruction. Its state belongs to the main thread: work sent to the runner gets
// copies or shared results and never touches the members. `alive_` lets callbacks that outlast the
// session notice that it is gone.
class ColmapSession final : public ReconstructionSession {
public:
    ColmapSession(QString folder, QString colmap, Scheduler& scheduler, const MediaClock& clock, WorkRunner& files)
        : folder_(std::move(folder)), colmap_(std::move(colmap)), scheduler_(scheduler), clock_(clock), files_(files),
          alive_(std::make_shared<bool>(true)) {}

    // Clears the flag first, so callbacks already queued return without touching the members.
    // Signals are disconnected before the kill, otherwise the child's end would call back into a
    // session being destroyed.
    ~ColmapSession() override {
        *alive_ = false;
        if (process_) {
            process_->disconnect();
            if (process_->processId() > 0) ::kill(-pid_t(process_->processId()), SIGKILL);
            process_->kill();
            process_->waitForFinished(1000);
        }
        if (killTimer_) scheduler_.cancel(killTimer_);
        removeWorkspace();
    }

    // Returns a text only if the workspace cannot be set up; later problems arrive as outputs. The
    // first step is posted, so no output is emitted before this call returns.
    std::optional<QString> process(const QString& modelFile, PhotogrammetryDetail detail) override {
        model_ = modelFile;
        detail_ = detail;
        const QString dir = QFileInfo(modelFile).absolutePath();
        if (!QDir().mkpath(dir)) return QStringLiteral("non riesco a creare la cartella ") + dir;
        // Beside the model, so the finished mesh replaces it by a rename on one file system.
        QTemporaryDir ws(dir + QStringLiteral("/.lavoro-XXXXXX"));
        if (!ws.isValid()) return QStringLiteral("non riesco a creare la cartella di lavoro in ") + dir;
        // The workspace must outlive this local object; `removeWorkspace` deletes it at the end of
        // the run.
        ws.setAutoRemove(false);
        workspace_ = ws.path();
        started_ = clock_.now();
        photos_ = PhotogrammetryJob::imageFiles(folder_);
        progress_.setPhotos(int(photos_.size()));
        post([this] { prepare(); });
        return std::nullopt;
    }

    // Has three cases: a running child is asked to end and its finish handler closes the run; work
    // on the runner closes it on return; with neither, closing is posted. If two of these paths
    // meet, `done_` lets only the first emit the output.
    void cancel() override {
        if (cancelled_ || done_) return;
        cancelled_ = true;
        if (process_ && process_->state() != QProcess::NotRunning) {
            // The child leads its own session: the whole group goes, helpers included.
            const pid_t pid = pid_t(process_->processId());
            // A negative id addresses the whole process group, whose id equals the child's because
            // the child called setsid. Zero is excluded, as it would address this program's own
            // group.
            if (pid > 0) ::kill(-pid, SIGTERM);
            std::weak_ptr<bool> alive = alive_;
            // Two seconds for an orderly end, then a kill that cannot be ignored. The timer is
            // cancelled as soon as the child finishes.
            killTimer_ = scheduler_.after(2.0, [this, alive, pid] {
                if (alive.expired() || !*alive.lock()) return;
                killTimer_ = 0;
                if (process_ && process_->state() != QProcess::NotRunning && pid > 0) ::kill(-pid, SIGKILL);
            });
        } else if (!busy_) {
            post([this] { finishCancelled(); });
        }
        // Work on the runner ends the run when it comes back.
    }

private:
    using Step = ColmapProgress::Step;

    void post(std::function<void()> fn) {
        std::weak_ptr<bool> alive = alive_;
        scheduler_.post([alive, fn = std::move(fn)] {
            if (auto a = alive.lock(); a && *a) fn();
        });
    }

    // Runs on the worker, then `then` on the main thread unless the session is gone.
    void offload(std::function<void()> work, std::function<void()> then) {
        busy_ = true;
        std::weak_ptr<bool> alive = alive_;
        files_.run(std::move(work), [this, alive, then = std::move(then)] {
            if (auto a = alive.lock(); !a || !*a) return;
            busy_ = false;
            if (cancelled_) {
                finishCancelled();
                return;
            }
            then();
        });
    }

    void emitOutput(ReconstructionOutput out) {
        if (outputs) outputs(out);
    }
    void report() {
        ReconstructionOutput p;
        p.kind = ReconstructionOutput::Kind::progress;
        p.fraction = progress_.progress();
        // The fraction is sent only when it differs from the last one, while stage and remaining
        // time go out on every call, since time passes even when progress stands still.
        if (p.fraction != lastFraction_) {
            lastFraction_ = p.fraction;
            emitOutput(p);
        }
        ReconstructionOutput info;
        info.kind = ReconstructionOutput::Kind::progressInfo;
        info.stage = progress_.stage();
        info.remaining = progress_.remaining(clock_.now() - started_);
        emitOutput(info);
    }
    // Every lost photo has to pass through here: `normals` subtracts this count so as not to
    // report the same photo twice.
    void skip() {
        ++skippedSoFar_;
        ReconstructionOutput s;
        s.kind = ReconstructionOutput::Kind::skippedSample;
        emitOutput(s);
    }
    void begin(Step step) {
        progress_.begin(step);
        report();
    }

    // `done_` is set and the workspace given up before the output is emitted, so the receiver
    // finds the run already closed. A second failure does nothing.
    void fail(const QString& text) {
        if (done_) return;
        done_ = true;
        removeWorkspace();
        ReconstructionOutput e;
        e.kind = ReconstructionOutput::Kind::requestError;
        e.text = text;
        emitOutput(e);
    }
    void finishCancelled() {
        if (done_) return;
        done_ = true;
        removeWorkspace();
        ReconstructionOutput c;
        c.kind = ReconstructionOutput::Kind::cancelled;
        emitOutput(c);
    }
    void removeWorkspace() {
        if (workspace_.isEmpty()) return;
        const QString ws = workspace_;
        // Cleared before the removal is queued, which makes further calls harmless. The job holds
        // its own copy of the path and so can outlive the session.
        workspace_.clear();
        files_.run([ws] { QDir(ws).removeRecursively(); }, nullptr);
    }

    // The photos enter the workspace as links (the photo folder is only read); HEIC and HEIF
    // are converted to JPEG there.
    void prepare() {
        if (cancelled_) return finishCancelled();
        begin(Step::convert);
        const QString images = workspace_ + QStringLiteral("/images");
        auto toConvert = std::make_shared<QStringList>();
        auto refused = std::make_shared<int>(0);
        offload(
            [images, photos = photos_, toConvert, refused] {
                QDir().mkpath(images);
                int n = 0;
                for (const QString& photo : photos) {
                    const QFileInfo info(photo);
                    const QString ext = info.suffix().toLower();
                    if (!isRegularFile(photo)) {
                        ++*refused;
                        continue;
                    }
                    if (ext == u"heic" || ext == u"heif") {
                        *toConvert << photo;
                        continue;
                    }
                    // Numbered names: nothing of the user's names reaches COLMAP's options.
                    const QString link = images + QStringLiteral("/%1.%2").arg(++n, 5, 10, QChar(u'0')).arg(ext);
                    if (!QFile::link(photo, link) && !QFile::copy(photo, link)) ++*refused;
                }
            },
            [this, toConvert, refused, images] {
                for (int i = 0; i < *refused; ++i) skip();
                convertNext(*toConvert, 0, images);
            });
    }

    // Handles one file and calls itself for the next, from the child's completion, so conversions
    // run one at a time. Past the last index, an empty list included, it goes on to `extract`.
    void convertNext(QStringList files, int index, QString images) {
        if (index >= files.size()) return extract();
        const QString heif = findProgram(QStringLiteral("heif-convert"));
        // The "h" keeps converted photos apart from the linked ones, which are numbered from 1 as
        // well: h00001.jpg beside 00001.jpg.
        const QString out = images + QStringLiteral("/h%1.jpg").arg(index + 1, 5, 10, QChar(u'0'));
        // Without the converter each of these photos is skipped and the run goes on with the rest.
        if (heif.isEmpty()) {
            skip();
            return convertNext(files, index + 1, images);
        }
        // Calls `run` directly and not `colmap`, because a failed conversion costs one photo and
        // not the whole run.
        run(heif, {QFileInfo(files[index]).absoluteFilePath(), out}, [this, files, index, images, out](bool ok, const QString&) {
            if (!ok || !QFileInfo(out).isFile()) {
                // The extractor reads the whole images folder, so a half-written file must not
                // stay there.
                QFile::remove(out);
                skip();
            }
            progress_.advance(double(index + 1) / double(files.size()));
            report();
            convertNext(files, index + 1, images);
        });
    }

    // Treats all photos as taken by one camera with shared parameters, and computes features on
    // the CPU, so no graphics context is needed.
    void extract() {
        begin(Step::extract);
        colmap({QStringLiteral("feature_extractor"), QStringLiteral("--database_path"), db(),
                QStringLiteral("--image_path"), workspace_ + QStringLiteral("/images"),
                QStringLiteral("--ImageReader.single_camera"), QStringLiteral("1"),
                QStringLiteral("--SiftExtraction.use_gpu"), QStringLiteral("0"),
                QStringLiteral("--SiftExtraction.max_image_size"),
                QString::number(ColmapReconstruction::maxImageSize(detail_))},
               [this] {
                   // Unreadable photos are known only from the log, so the ones counted there are
                   // reported once the tool has ended.
                   for (int i = reportedUnreadable_; i < progress_.unreadable(); ++i) skip();
                   reportedUnreadable_ = progress_.unreadable();
                   match();
               });
    }

    // Compares every photo with every other, so the work grows with the square of their number: 40
    // photos make 780 pairs.
    void match() {
        begin(Step::match);
        colmap({QStringLiteral("exhaustive_matcher"), QStringLiteral("--database_path"), db(),
                QStringLiteral("--SiftMatching.use_gpu"), QStringLiteral("0")},
               [this] { map(); });
    }

    void map() {
        begin(Step::map);
        const QString sparse = workspace_ + QStringLiteral("/sparse");
        // The mapper expects its output folder to exist.
        QDir().mkpath(sparse);
        colmap({QStringLiteral("mapper"), QStringLiteral("--database_path"), db(), QStringLiteral("--image_path"),
                workspace_ + QStringLiteral("/images"), QStringLiteral("--output_path"), sparse},
               [this, sparse] {
                   // The mapper exits 0 also when it made no model.
                   if (!QFileInfo(sparse + QStringLiteral("/0")).isDir())
                       return fail(progress_.lastError().isEmpty() ? QStringLiteral("nessuna foto si è potuta allineare")
                                                                   : progress_.lastError());
                   // Each model the mapper finds gets a numbered folder; only folder 0 is carried
                   // on.
                   convert(sparse + QStringLiteral("/0"));
               });
    }

    // Already belongs to the mesh step, which covers the text conversion, the normals and the
    // meshing, 0.85 to 0.98 of the total.
    void convert(const QString& model) {
        begin(Step::mesh);
        const QString text = workspace_ + QStringLiteral("/text");
        QDir().mkpath(text);
        colmap({QStringLiteral("model_converter"), QStringLiteral("--input_path"), model, QStringLiteral("--output_path"),
                text, QStringLiteral("--output_type"), QStringLiteral("TXT")},
               [this, text] { normals(text); });
    }

    // Reads the text model, computes the normals and writes the PLY in one job on the worker.
    // `result` is shared between the job and its completion, and an empty error means success.
    void normals(const QString& text) {
        struct Result {
            QString error;
            int registered = 0;
        };
        auto result = std::make_shared<Result>();
        const QString ply = workspace_ + QStringLiteral("/punti.ply");
        offload(
            [text, ply, result] {
                auto model = readSparseText(text, &result->error);
                if (!model) return;
                result->registered = model->registeredImages;
                // Three points are the least that span a surface.
                if (model->points.size() < 3) {
                    result->error = QStringLiteral("troppo pochi punti per una superficie");
                    return;
                }
                const auto n = pointNormals(model->points);
                if (!writePointsPly(ply, model->points, n)) result->error = QStringLiteral("non riesco a scrivere i punti");
            },
            [this, result, ply] {
                // Photos the mapper left out count as skipped, as those it could not read.
                const int usable = int(photos_.size()) - skippedSoFar_;
                // `usable` is fixed before the loop because `skip` raises the count it derives
                // from. With 24 photos, 3 already skipped and 18 registered, usable is 21 and
                // three more are reported.
                for (int i = result->registered; i < usable; ++i) skip();
                if (!result->error.isEmpty()) return fail(result->error);
                mesh(ply);
            });
    }

    void mesh(const QString& ply) {
        // Text conversion and normals count as 40 % of the step: 0.85 + 0.13 × 0.4 = 0.902
        // overall.
        progress_.advance(0.4);
        report();
        const QString mesh = workspace_ + QStringLiteral("/modello.ply");
        colmap({QStringLiteral("poisson_mesher"), QStringLiteral("--input_path"), ply, QStringLiteral("--output_path"),
                mesh, QStringLiteral("--PoissonMeshing.depth"),
                QString::number(ColmapReconstruction::poissonDepth(detail_)),
                QStringLiteral("--PoissonMeshing.num_threads"), QStringLiteral("1"),
                QStringLiteral("--PoissonMeshing.trim"), QStringLiteral("5")},
               [this, mesh] { check(mesh); });
    }

    // Last step of the chain: the mesh is loaded once to prove it readable, and only then does it
    // replace the target.
    void check(const QString& mesh) {
        // The mesher says what went wrong on its log and still exits 0.
        if (!QFileInfo(mesh).isFile())
            return fail(progress_.lastError().isEmpty() ? QStringLiteral("nessuna superficie ricostruita")
                                                        : progress_.lastError());
        begin(Step::check);
        auto error = std::make_shared<QString>();
        const QString target = model_;
        offload(
            [mesh, target, error] {
                try {
                    // The loaded model is thrown away; only the exception matters here.
                    ModelImporter::load(mesh);
                } catch (const ModelImporter::ImportError& e) {
                    *error = e.kind() == ModelImporter::ImportError::Kind::empty
                                 ? QStringLiteral("la superficie ricostruita è vuota")
                                 : e.description();
                    return;
                }
                // One step: the earlier model stays whole until this one replaces it.
                if (::rename(QFile::encodeName(mesh).constData(), QFile::encodeName(target).constData()) != 0)
                    *error = QStringLiteral("non riesco a scrivere ") + target;
            },
            [this, error] {
                if (!error->isEmpty()) return fail(*error);
                done_ = true;
                // By now the mesh has left the workspace through the rename, so removing the
                // folder does not touch it.
                removeWorkspace();
                ReconstructionOutput c;
                c.kind = ReconstructionOutput::Kind::requestComplete;
                c.text = model_;
                emitOutput(c);
            });
    }

    QString db() const { return workspace_ + QStringLiteral("/database.db"); }

    // For steps the run cannot do without: a failure ends it with the reason found, and `then`
    // runs only on success.
    void colmap(QStringList args, std::function<void()> then) {
        run(colmap_, std::move(args), [this, then = std::move(then)](bool ok, const QString& why) {
            if (!ok) return fail(why);
            then();
        });
    }

    // One child at a time, its log read line by line; `then(ok, why)` on the main thread.
    void run(const QString& program, QStringList args, std::function<void(bool, const QString&)> then) {
        if (cancelled_) return finishCancelled();
        process_ = std::make_unique<QProcess>();
        QProcess* p = process_.get();
        p->setProgram(program);
        p->setArguments(args);
        // The tools write much of their log to the error channel; merging keeps all of it in one
        // ordered stream for the progress reader.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setWorkingDirectory(workspace_);
        // Its own session and process group, so a cancel reaches every helper it starts.
        p->setChildProcessModifier([] { ::setsid(); });
        tail_.clear();
        QObject::connect(p, &QProcess::readyRead, p, [this, p] {
            // Data arrives in arbitrary pieces, so an unfinished line waits in `buffer_` for the
            // rest.
            buffer_ += p->readAll();
            qsizetype nl;
            bool moved = false;
            while ((nl = buffer_.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(buffer_.left(nl));
                buffer_.remove(0, nl + 1);
                // The call stands left of the `||`, so every line is parsed even after one has
                // already moved the progress.
                moved = progress_.line(line) || moved;
                tail_ += line + u'\n';
                // Keeps only the last 8192 characters, enough to find a closing message without
                // holding a long log.
                if (tail_.size() > 8192) tail_.remove(0, tail_.size() - 8192);
            }
            if (moved) report();
        });
        auto finished = std::make_shared<bool>(false);
        // A start failure and a normal end both lead here, and the shared flag lets only the first
        // through.
        auto finish = [this, p, then, finished](bool ok, const QString& why) {
            if (*finished) return;
            *finished = true;
            // The child is gone, so a later kill could hit an unrelated process that got the same
            // id.
            if (killTimer_) {
                scheduler_.cancel(killTimer_);
                killTimer_ = 0;
            }
            // Not from inside QProcess's own signal.
            std::shared_ptr<QProcess> old(process_.release());
            std::weak_ptr<bool> alive = alive_;
            scheduler_.post([old, alive, this, ok, why, then] {
                if (auto a = alive.lock(); !a || !*a) return;
                if (cancelled_) return finishCancelled();
                then(ok, why);
            });
            (void)p;
        };
        QObject::connect(p, &QProcess::errorOccurred, p, [p, finish](QProcess::ProcessError e) {
            // Only a failed start is handled here, because Qt sends no `finished` for it; after a
            // crash `finished` follows and reports it.
            if (e == QProcess::FailedToStart) finish(false, p->errorString());
        });
        QObject::connect(p, &QProcess::finished, p, [this, p, finish](int code, QProcess::ExitStatus status) {
            // A last line without a line break is still in the buffer and may be the very one that
            // explains the failure.
            if (!buffer_.isEmpty()) {
                progress_.line(QString::fromUtf8(buffer_));
                tail_ += QString::fromUtf8(buffer_);
                buffer_.clear();
            }
            if (status == QProcess::NormalExit && code == 0) return finish(true, {});
            // The reason is looked for in order: the last error recognised in the log, then the
            // last line printed, then a sentence with the exit code or a note that the program
            // broke off.
            QString why = progress_.lastError();
            if (why.isEmpty()) why = lastLine(tail_);
            if (why.isEmpty())
                why = status == QProcess::NormalExit
                          ? QFileInfo(p->program()).fileName() + QStringLiteral(" è uscito con il codice ") + QString::number(code)
                          : QFileInfo(p->program()).fileName() + QStringLiteral(" si è interrotto");
            finish(false, why);
        });
        p->start();
    }

    QString folder_;
    QString colmap_;
    Scheduler& scheduler_;
    const MediaClock& clock_;
    WorkRunner& files_;
    std::shared_ptr<bool> alive_;
    QString model_;
    PhotogrammetryDetail detail_ = PhotogrammetryDetail::medium;
    QString workspace_;
    QStringList photos_;
    ColmapProgress progress_{0};
    double started_ = 0;
    // No step yields a negative fraction, so the first report is always sent.
    double lastFraction_ = -1;
    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    QString tail_;
    Scheduler::TaskId killTimer_ = 0;
    int reportedUnreadable_ = 0;
    int skippedSoFar_ = 0;
    bool cancelled_ = false;
    bool done_ = false;
    bool busy_ = false;
};

}  // namespace

ColmapReconstruction::ColmapReconstruction(Scheduler& scheduler, const MediaClock& clock, WorkRunner& files)
    : scheduler_(scheduler), clock_(clock), files_(files) {}

// Limit on the longer side of a photo, in pixels, for feature extraction. Larger photos are scaled
// down, trading detail for time and memory. The final return matches medium and serves values
// outside the enumeration.
int ColmapReconstruction::maxImageSize(PhotogrammetryDetail d) {
    switch (d) {
    case PhotogrammetryDetail::preview: return 1000;
    case PhotogrammetryDetail::reduced: return 1600;
    case PhotogrammetryDetail::medium: return 2400;
    case PhotogrammetryDetail::full: return 3200;
    }
    return 2400;
}

// Depth of the octree in Poisson meshing. Each level doubles the finest resolution along an axis:
// depth 10 allows up to 1024 cells a side, depth 11 up to 2048.
int ColmapReconstruction::poissonDepth(PhotogrammetryDetail d) {
    switch (d) {
    case PhotogrammetryDetail::preview: return 8;
    case PhotogrammetryDetail::reduced: return 9;
    case PhotogrammetryDetail::medium: return 10;
    case PhotogrammetryDetail::full: return 11;
    }
    return 10;
}

// Finds out whether COLMAP really starts by running its help command. Only a positive answer is
// remembered, so a program installed later is found at the next call. `done` is called at once
// when the answer is known or no program is found, otherwise later.
void ColmapReconstruction::checkSupport(std::function<void(bool)> done) {
    if (supported_) return done(true);
    const QString program = findProgram(QStringLiteral("colmap"));
    if (program.isEmpty()) return done(false);
    auto* p = new QProcess;
    p->setProgram(program);
    p->setArguments({QStringLiteral("help")});
    // Nobody reads the output here, so it is discarded and not collected in memory.
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->setChildProcessModifier([] { ::setsid(); });
    auto answered = std::make_shared<bool>(false);
    auto answer = [this, p, done, answered](bool ok) {
        // The process can end, fail to start or time out; the first of these gives the answer and
        // the others do nothing.
        if (*answered) return;
        *answered = true;
        if (ok) supported_ = true;
        // Deferred deletion, because this usually runs inside a signal of the same process.
        p->deleteLater();
        done(ok);
    };
    QObject::connect(p, &QProcess::errorOccurred, p, [answer](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) answer(false);
    });
    QObject::connect(p, &QProcess::finished, p, [answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
    });
    // A program that does not answer is no COLMAP we can use.
    scheduler_.after(30.0, [p, answer, answered] {
        // Checked before `p` is used: once an answer was given, the process object may already be
        // deleted.
        if (*answered) return;
        if (p->processId() > 0) ::kill(-pid_t(p->processId()), SIGKILL);
        answer(false);
    });
    p->start();
}

// Only checks the folder; nothing is written and no program starts until `process` is called. On
// null, `error` holds the reason.
std::unique_ptr<ReconstructionSession> ColmapReconstruction::create(const QString& folder, QString* error) {
    const QFileInfo info(folder);
    if (!info.exists()) {
        *error = QStringLiteral("la cartella non esiste.");
        return nullptr;
    }
    if (!info.isDir() || !info.isReadable()) {
        *error = QStringLiteral("non è una cartella leggibile.");
        return nullptr;
    }
    // The path is made absolute because the child programs run with the workspace as their working
    // directory, where a relative one would point elsewhere.
    return std::make_unique<ColmapSession>(info.absoluteFilePath(), findProgram(QStringLiteral("colmap")), scheduler_,
                                           clock_, files_);
}

}  // namespace zevor::scan
