/*
 * Draws the canvas on a timer of 60 ticks a second and shares each picture among up to three
 * takers: the PipeWire sender, the NDI sender and a JPEG return picture. update() brings senders
 * and timer in line with the switches. renderFrame() works out who needs a picture on this tick
 * and draws at most once; delivered() hands it on. A generation number, raised when the timer
 * stops, keeps late results of one run out of the next.
 */
#include "media/share/VideoShare.h"

#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zevor::media {

namespace {

constexpr double kTickSeconds = 1.0 / 60.0;
constexpr int kReturnWidth = 960;

// Separator_Space also covers such characters as the no-break space.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

VideoShare::VideoShare(Services services, QObject* parent) : QObject(parent), s_(std::move(services)) {
    pipewireEnabled_ = s_.settings->boolean(QString::fromLatin1(shareKeys::pipewire), false);
    ndiEnabled_ = s_.settings->boolean(QString::fromLatin1(shareKeys::ndi), false);
    name_ = s_.settings->text(QString::fromLatin1(shareKeys::name)).value_or(kDefaultShareName);
}

VideoShare::~VideoShare() {
    if (timer_) s_.scheduler->cancel(timer_);
    if (s_.canvas) s_.canvas->release();
}

// Emits changed() only for a real change, so the polling in renderFrame() can call it again and
// again without waking listeners.
template <class T>
void VideoShare::set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
}

void VideoShare::setPipeWireEnabled(bool on) {
    s_.settings->setValue(QString::fromLatin1(shareKeys::pipewire), on);
    set(pipewireEnabled_, on);
    update();
}

void VideoShare::setNdiEnabled(bool on) {
    s_.settings->setValue(QString::fromLatin1(shareKeys::ndi), on);
    set(ndiEnabled_, on);
    update();
}

// Gives the reason for a refusal, or an empty string for a usable name. A name of blanks alone
// passes; senderName() replaces it with the default.
QString VideoShare::nameRefusal(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("Il nome della sorgente non può essere vuoto.");
    if (name.size() > kMaxShareNameLength)
        return QStringLiteral("Il nome della sorgente è troppo lungo: al massimo %1 caratteri.").arg(kMaxShareNameLength);
    // U+2028 and U+2029 are line and paragraph separators, which neither category covers, so they
    // are named one by one.
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar(0x2028) ||
            c == QChar(0x2029))
            return QStringLiteral("Il nome della sorgente non può contenere caratteri di controllo.");
    return {};
}

QString VideoShare::setName(const QString& name) {
    const QString refusal = nameRefusal(name);
    set(nameProblem_, refusal);
    if (!refusal.isEmpty()) return refusal;
    s_.settings->setValue(QString::fromLatin1(shareKeys::name), name);
    // Typing the present name again clears an earlier refusal but leaves the running senders
    // alone.
    if (name == name_) return {};
    name_ = name;
    emit changed();
    renameSenders();
    return {};
}

// The stored name stays as typed; only what goes to the senders is trimmed, so "  Show " is sent
// as "Show".
QString VideoShare::senderName() const {
    qsizetype from = 0, to = name_.size();
    while (from < to && isBlank(name_[from])) ++from;
    while (to > from && isBlank(name_[to - 1])) --to;
    return from == to ? kDefaultShareName : name_.mid(from, to - from);
}

// Rounds each side and holds it within 16 to 8192: 1919.6 × 5 becomes 1920 × 16. Infinity and NaN
// are turned away first, since converting them to int would be undefined.
std::optional<QSize> VideoShare::drawSize(QSizeF canvas) {
    if (!std::isfinite(canvas.width()) || !std::isfinite(canvas.height())) return std::nullopt;
    auto side = [](double v) { return int(std::clamp<double>(std::round(v), 16.0, 8192.0)); };
    return QSize(side(canvas.width()), side(canvas.height()));
}

QSize VideoShare::returnSize(QSize canvas) {
    // Halving, rounding and doubling keeps the height even: 1920 × 1080 gives k = 270 and so 960 ×
    // 540. A 1080 × 1920 canvas would give 1706 and is held at 720.
    const double k = std::round(double(canvas.height()) * kReturnWidth / std::max(canvas.width(), 1) * 0.5);
    return QSize(kReturnWidth, int(std::min(std::max(2.0 * k, 2.0), 720.0)));
}

QByteArray VideoShare::returnMessage(const QImage& picture) {
    if (picture.isNull()) return {};
    const QImage scaled = picture.convertToFormat(QImage::Format_RGB32)
                              .scaled(returnSize(picture.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The message starts with one byte of value 4; opening the buffer in Append mode puts the JPEG
    // after it.
    QByteArray out(1, char(4));
    QBuffer buffer(&out);
    buffer.open(QIODevice::Append);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    if (scaled.isNull() || !writer.write(scaled)) return {};
    return out;
}

// Can be called at any time: it makes what is missing, drops what is switched off and leaves the
// rest running.
void VideoShare::update() {
    // The size a new sender offers first; a later canvas size renegotiates.
    const QSize canvas =
        (s_.canvasSize ? drawSize(s_.canvasSize()) : std::optional<QSize>()).value_or(QSize(1920, 1080));
    if (pipewireEnabled_ && !pipewire_ && s_.makePipeWire) {
        pipewire_ = s_.makePipeWire(senderName(), canvas);
    } else if (!pipewireEnabled_ && pipewire_) {
        pipewire_.reset();
        set(pipewireClients_, false);
    }
    // With the runtime not ready, NDI stays switched on without a sender, and a later call tries
    // again.
    if (ndiEnabled_ && !ndi_ && s_.ndiReady && s_.ndiReady() && s_.makeNdi) {
        ndi_ = s_.makeNdi(senderName(), canvas);
    } else if (!ndiEnabled_) {
        ndi_.reset();
        set(ndiConnections_, int64_t(0));
    }
    if (pipewire_ || ndi_ || returnActive_) {
        if (!timer_) timer_ = s_.scheduler->every(kTickSeconds, [this] { renderFrame(); });
    } else if (timer_) {
        s_.scheduler->cancel(timer_);
        timer_ = 0;
        if (s_.canvas) s_.canvas->release();
        // Pictures still being read or encoded belong to the run that ended.
        ++generation_;
        // The callbacks of the ended run return before they clear this flag, so it is cleared
        // here; otherwise the next run would send no return picture.
        returnBusy_ = false;
        set(resolution_, QSize(0, 0));
    }
}

void VideoShare::renameSenders() {
    // A PipeWire sender that can't take the new name is dropped, and update() makes another. The
    // NDI sender is always made anew.
    if (pipewire_ && !pipewire_->rename(senderName())) pipewire_.reset();
    ndi_.reset();
    update();
}

void VideoShare::setReturnActive(bool on) {
    if (on == returnActive_) return;
    returnActive_ = on;
    update();
}

void VideoShare::renderFrame() {
    const auto began = std::chrono::steady_clock::now();
    ++tick_;
    if (s_.canvas) s_.canvas->poll();
    // Every 30 ticks is twice a second, which is how often the shown receiver counts are
    // refreshed.
    if (tick_ % 30 == 0) {
        set(pipewireClients_, pipewire_ && pipewire_->receivers() > 0);
        set(ndiConnections_, ndi_ ? ndi_->receivers() : int64_t(0));
    }
    const bool sendPipeWire = pipewire_ && pipewire_->receivers() > 0;
    // NDI gets every second tick (30 a second) and the return picture every fourth (15). Tick 4
    // can serve all three takers with one draw, tick 2 PipeWire and NDI, tick 1 PipeWire alone.
    const bool sendNdi = ndi_ && ndiConnections_ > 0 && tick_ % 2 == 0;
    const bool doReturn = returnActive_ && !returnBusy_ && tick_ % 4 == 0;
    if (!sendPipeWire && !sendNdi && !doReturn) return;
    if (!s_.canvas) return;
    // A canvas without a size, or one that is not a number, is not drawn.
    const auto size = s_.canvasSize ? drawSize(s_.canvasSize()) : std::nullopt;
    if (!size) return;
    // The callback may come after this object is gone; the expired pointer tells it so before it
    // touches any member.
    std::weak_ptr<int> alive = life_;
    const uint64_t generation = generation_;
    // Set before the draw: a canvas may hand the picture back at once.
    if (doReturn) returnBusy_ = true;
    const bool started = s_.canvas->draw(*size, [this, alive, sendPipeWire, sendNdi, doReturn, generation](QImage frame) {
        if (alive.expired()) return;
        delivered(std::move(frame), sendPipeWire, sendNdi, doReturn, generation);
    });
    if (!started) {
        ++counts_.lost;
        // No picture will come to clear the flag, so it is cleared here.
        if (doReturn) returnBusy_ = false;
        return;
    }
    ++counts_.drawn;
    set(resolution_, *size);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    counts_.drawSeconds += spent;
    counts_.longestDraw = std::max(counts_.longestDraw, spent);
}

void VideoShare::delivered(QImage frame, bool pipewire, bool ndi, bool ret, uint64_t generation) {
    if (generation != generation_) return;
    if (frame.isNull()) {
        ++counts_.lost;
        if (ret) returnBusy_ = false;
        return;
    }
    // A sender switched off (or renamed) since the draw is simply not there any more.
    if (pipewire && pipewire_) ++(pipewire_->send(frame) ? counts_.pipewireFrames : counts_.pipewireDropped);
    if (ndi && ndi_) ++(ndi_->send(frame) ? counts_.ndiFrames : counts_.ndiDropped);
    if (!ret) return;
    // Shared by the encoding step, which fills it, and the finishing step, which broadcasts it.
    auto message = std::make_shared<QByteArray>();
    std::weak_ptr<int> alive = life_;
    s_.encoder->run([frame, message] { *message = returnMessage(frame); },
                    [this, alive, message, generation] {
                        // A result from an earlier run must leave returnBusy_ alone, as the flag
                        // may already belong to a picture of the present run.
                        if (alive.expired() || generation != generation_) return;
                        if (!message->isEmpty()) {
                            ++counts_.returnPictures;
                            if (s_.calls) s_.calls->broadcast(*message, true);
                        }
                        // Cleared even when encoding gave nothing, so one failed picture doesn't
                        // stop those after it.
                        returnBusy_ = false;
                    });
}

}  // namespace zevor::media
