/*
 * Builds the library catalogue in three steps: walk the folders, read each found file's headers,
 * sort. The walk judges files by extension and records path, name, category and kind. The probe
 * then follows that kind to fill in size, length and alpha, and leaves the defaults where a file
 * cannot be opened. collectLibrary runs the steps in order on the calling thread, and the only
 * state kept between calls is constant lookup tables.
 */
#include "media/library/LibraryItem.h"

#include "platform/RegularFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

namespace zevor::media {

namespace {

// Container formats the MIME table files under "application/".
bool isApplicationMovie(const QString& mime) {
    static const QSet<QString> movies = {QStringLiteral("application/mxf"), QStringLiteral("application/vnd.rn-realmedia"),
                                         QStringLiteral("application/x-matroska"), QStringLiteral("application/ogg")};
    return movies.contains(mime);
}

}  // namespace

// Sound counts as a movie here: "clip.mov" and "song.mp3" both give true, "logo.png" gives false.
std::optional<bool> libraryKindOf(const QString& fileName) {
    if (QFileInfo(fileName).suffix().isEmpty()) return std::nullopt;
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // An unknown extension yields the default type, which says nothing about the content.
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    const QString name = type.name();
    if (name.startsWith(u"image/")) return false;
    if (name.startsWith(u"video/") || name.startsWith(u"audio/") || isApplicationMovie(name)) return true;
    return std::nullopt;
}

QString libraryCategory(const QString& folder, const QString& path) {
    // Skips the folder and the slash after it, so the path must begin with both. With folder
    // /m/Lib, /m/Lib/Tunnel/Notte/a.mov leaves three pieces and gives Tunnel, while /m/Lib/a.mov
    // leaves one and gives Altro.
    const QStringList pieces = path.mid(folder.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.size() <= 1 ? kOtherCategory : pieces.first();
}

std::vector<LibraryItem> findLibraryFiles(const QStringList& folders) {
    std::vector<LibraryItem> out;
    for (const QString& root : folders) {
        // Folders by device and inode: a link back up the tree is walked once.
        std::set<std::pair<dev_t, ino_t>> seen;
        struct stat st{};
        if (::stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // The root counts as visited too, so a link to it from below is not entered.
        seen.insert({st.st_dev, st.st_ino});
        // A stack: subfolders go on in reverse, so with A and B inside, A is popped first and its
        // whole subtree is listed before B. A folder's own files come before those of its
        // subfolders.
        std::vector<QString> pending{root};
        while (!pending.empty()) {
            const QString dir = pending.back();
            pending.pop_back();
            QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
            std::vector<QString> subfolders;
            for (const QString& name : names) {
                if (name.startsWith(QLatin1Char('.'))) continue;
                const QString path = dir + QLatin1Char('/') + name;
                // stat follows links, so a link is judged by its target.
                if (::stat(QFile::encodeName(path).constData(), &st) != 0) continue;  // dangling link
                if (S_ISDIR(st.st_mode)) {
                    if (seen.insert({st.st_dev, st.st_ino}).second) subfolders.push_back(path);
                    continue;
                }
                if (!S_ISREG(st.st_mode)) continue;
                const std::optional<bool> video = libraryKindOf(name);
                if (!video) continue;
                LibraryItem item;
                item.path = path;
                item.folder = root;
                // Only the last extension goes: "intro.v2.mov" becomes "intro.v2".
                item.name = QFileInfo(name).completeBaseName();
                if (item.name.isEmpty()) item.name = name;
                item.category = libraryCategory(root, path);
                item.isVideo = *video;
                out.push_back(std::move(item));
            }
            // Walked in name order, so equal names keep a stable order.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(*it);
        }
    }
    return out;
}

namespace {

void probeMovie(LibraryItem& item) {
    const RegularFile file = RegularFile::open(item.path);
    if (!file.isOpen()) return;
    AVFormatContext* raw = nullptr;
    const QByteArray native = QFile::encodeName(file.procPath());
    // On failure FFmpeg frees the context itself, so ctx takes ownership only after this succeeds.
    if (avformat_open_input(&raw, native.constData(), nullptr, nullptr) < 0) return;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> ctx(raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return;
    const AVStream* video = nullptr;
    // Takes the first real video stream; the cover art of a song is an attached picture and does
    // not count.
    for (unsigned i = 0; i < ctx->nb_streams && !video; ++i) {
        const AVStream* s = ctx->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) video = s;
    }
    if (!video) return;  // sound only: no picture, no length
    const AVCodecParameters* par = video->codecpar;
    int quarter = 0;
    size_t sideSize = 0;
    if (const uint8_t* m = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &sideSize);
        m && sideSize >= 9 * sizeof(int32_t)) {
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
        // Only odd quarter turns swap the sides: 90 and -90 degrees give 1, 180 gives 2 and so 0.
        // A 1920 × 1080 track turned by 90 becomes 1080 × 1920. An angle that is not a number
        // counts as no turn.
        if (std::isfinite(angle)) quarter = int(std::lround(angle / 90.0)) & 1;
    }
    item.size = quarter ? QSizeF(std::abs(par->height), std::abs(par->width)) : QSizeF(std::abs(par->width), std::abs(par->height));
    double seconds = 0;
    // The container's length is in AV_TIME_BASE units (12500000 is 12.5 s). The stream's own
    // length, in its time base, stands in when the container has none.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) seconds = double(ctx->duration) / AV_TIME_BASE;
    else if (video->duration != AV_NOPTS_VALUE && video->duration > 0) seconds = double(video->duration) * av_q2d(video->time_base);
    item.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const AVPixFmtDescriptor* desc = par->format >= 0 ? av_pix_fmt_desc_get(AVPixelFormat(par->format)) : nullptr;
    // Any one of three signs is enough: the ap4h tag, 32 bits per coded sample, or a pixel format
    // flagged as having alpha.
    item.hasAlpha = par->codec_tag == MKTAG('a', 'p', '4', 'h') || par->bits_per_coded_sample == 32 ||
                    (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA));
}

void probePicture(LibraryItem& item) {
    const RegularFile file = RegularFile::open(item.path);
    if (!file.isOpen()) return;
    // The format comes from the suffix of the item's own path, since the reader is given
    // procPath() instead.
    QImageReader reader(file.procPath(), QFileInfo(item.path).suffix().toLower().toLatin1());
    const QSize size = reader.size();
    // An unreadable size leaves 0 × 0, which means unknown.
    if (size.isValid()) item.size = QSizeF(size);
    const QImage::Format format = reader.imageFormat();
    item.hasAlpha = format != QImage::Format_Invalid && QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
}

}  // namespace

void probeLibraryItem(LibraryItem& item) {
    if (item.isVideo) probeMovie(item);
    else probePicture(item);
}

void sortLibraryItems(std::vector<LibraryItem>& items) {
    // A copy per sort: a collator is not safe to share between threads.
    QCollator col{QLocale(QLocale::Italian, QLocale::Italy)};
    // Digits compare as numbers, so "Clip 2" comes before "Clip 10".
    col.setNumericMode(true);
    col.setCaseSensitivity(Qt::CaseInsensitive);
    // Categories that differ by case only tie in the collator: their exact
    // text then keeps each one's items together, so the order stays consistent.
    std::stable_sort(items.begin(), items.end(), [&col](const LibraryItem& a, const LibraryItem& b) {
        if (a.category != b.category) {
            const int c = col.compare(a.category, b.category);
            return c != 0 ? c < 0 : a.category < b.category;
        }
        // Names that tie, such as "Intro" and "intro", keep the order of the walk through the
        // stable sort.
        return col.compare(a.name, b.name) < 0;
    });
}

std::vector<LibraryItem> collectLibrary(const QStringList& folders) {
    std::vector<LibraryItem> items = findLibraryFiles(folders);
    for (LibraryItem& item : items) probeLibraryItem(item);
    sortLibraryItems(items);
    return items;
}

// On a sorted list this gives the categories in sorted order; the set only makes the duplicate
// test quick.
QStringList libraryCategories(const std::vector<LibraryItem>& items) {
    QStringList out;
    QSet<QString> seen;
    for (const LibraryItem& item : items)
        if (!seen.contains(item.category)) {
            seen.insert(item.category);
            out << item.category;
        }
    return out;
}

}  // namespace zevor::media
