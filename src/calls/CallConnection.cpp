/*
 * Carries one guest from raw bytes to call media. Bytes collect in one buffer, read first as a
 * single HTTP request and, after an accepted WebSocket upgrade, as frames; whole messages then
 * greet the hub or feed the slot's decoders. The object must be held by a shared_ptr before
 * start(), which counts the connection and arms the deadline, because the callbacks take
 * references from it. Ending has two steps: finish() settles the state with the hub, and
 * cancelTransport() drops the stream, sometimes after a delay so that a last message can leave.
 */
#include "calls/CallConnection.h"

#include "calls/CallHub.h"
#include "calls/CallProtocol.h"
#include "calls/CallSlotMedia.h"
#include "calls/GuestPage.h"
#include "calls/Texts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <map>

namespace zevor::calls {

namespace {

constexpr QByteArrayView kHtml = "text/html; charset=utf-8";
constexpr QByteArrayView kPlain = "text/plain";

struct Target {
    QString path = QStringLiteral("/");
    std::map<QString, QString> query;  // first occurrence of each name

    std::optional<QString> item(const QString& name) const {
        auto it = query.find(name);
        if (it == query.end()) return std::nullopt;
        return it->second;
    }
};

Target parseTarget(const QString& text) {
    Target t;
    // QUrl gets a scheme and a dummy host in front of the bare request target: "/2?k=ab" then
    // gives the path "/2" and k = "ab".
    const QUrl url(QStringLiteral("https://placeholder") + text);
    if (!url.isValid()) return t;
    t.path = url.path(QUrl::FullyDecoded);
    if (t.path.isEmpty()) t.path = QStringLiteral("/");
    // emplace leaves a stored name alone, so "k=a&k=b" yields a.
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) t.query.emplace(name, value);
    return t;
}

}  // namespace

CallConnection::CallConnection(Context context, std::unique_ptr<CallTransport> transport, QString host)
    : cx_(context), transport_(std::move(transport)), host_(std::move(host)), lastActivity_(context.clock->now()) {}

CallConnection::~CallConnection() {
    if (deadline_) cx_.queue->cancel(deadline_);
}

bool CallConnection::start() {
    if (cx_.hub->openConnections() >= kConnectionLimit || cx_.hub->isBlocked(host_)) {
        // Nothing was counted, scheduled or joined yet, so finish() has nothing to undo here.
        closed_ = true;
        cancelTransport();
        return false;
    }
    // The result can be ignored: the limit was tested just above, on the same queue.
    cx_.hub->admitConnection();
    counted_ = true;
    std::weak_ptr<CallConnection> weak = weak_from_this();
    deadline_ = cx_.queue->after(kUpgradeDeadline, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The task has fired, so its id is cleared before finish() could try to cancel it.
        self->deadline_ = 0;
        if (self->upgraded_ || self->closed_) return;
        self->finish();
        self->cancelTransport();
    });
    return true;
}

void CallConnection::received(QByteArrayView data) {
    if (closed_ || data.isEmpty()) return;
    // The hub compares this time with kTakeoverSilence when another connection wants the slot, so
    // any arriving data, even a pong, counts as a sign of life.
    lastActivity_ = cx_.clock->now();
    if (answered_) return;  // one request per connection
    buffer_.append(data);
    if (upgraded_) parseFrames();
    else parseRequest();
}

void CallConnection::transportEnded() {
    finish();
    cancelTransport();
}

// Moves an offset instead of shifting the buffer at every frame. With 100 bytes, consuming 30 only
// sets the offset to 30; 30 more make 60, past half, so 60 bytes are removed and 40 stay. Pointers
// into buffer_ must not be used after this call.
void CallConnection::consume(qsizetype n) {
    offset_ += n;
    // The consumed bytes go only once they are at least half of the buffer.
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ * 2 >= buffer_.size()) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
}

void CallConnection::parseRequest() {
    const qsizetype end = buffer_.indexOf("\r\n\r\n", offset_);
    if (end < 0) {
        // Without the blank line the head may still be arriving; past kHeadLimit the wait ends and
        // the connection drops without an answer.
        if (buffered() > kHeadLimit) {
            finish();
            cancelTransport();
        }
        return;
    }
    const QString head = QString::fromUtf8(buffer_.constData() + offset_, end - offset_);
    // The 4 skips the blank line itself. What follows may already be WebSocket frames.
    consume(end + 4 - offset_);

    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QStringList request = lines.value(0).split(u' ', Qt::SkipEmptyParts);
    if (request.size() < 2 || request[0] != QLatin1String("GET")) {
        respond(405, kPlain, texts::kBadMethod);
        return;
    }
    std::map<QString, QString> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon < 0) continue;
        QString value = lines[i].mid(colon + 1);
        qsizetype a = 0, b = value.size();
        while (a < b && (value[a] == u' ' || value[a] == u'\t')) ++a;
        while (b > a && (value[b - 1] == u' ' || value[b - 1] == u'\t')) --b;
        // Header names are stored in lower case because HTTP ignores their case; when a header
        // repeats, the last value wins, unlike in the query.
        headers[lines[i].left(colon).toLower()] = value.mid(a, b - a);
    }
    const Target target = parseTarget(request[1]);
    auto header = [&](const char* name) -> std::optional<QString> {
        auto it = headers.find(QString::fromLatin1(name));
        if (it == headers.end()) return std::nullopt;
        return it->second;
    };

    const auto key = header("sec-websocket-key");
    if (target.path == QLatin1String("/ws") && header("upgrade").value_or(QString()).toLower() == QLatin1String("websocket") &&
        key) {
        const auto slot = strictInteger(target.item(QStringLiteral("slot")).value_or(QString()));
        // The range test comes before the key test, so a key is derived only for slots 1 to
        // kSlotCount.
        if (slot && *slot >= 1 && *slot <= kSlotCount && cx_.hub->checkToken(target.item(QStringLiteral("k")), *slot)) {
            // The upgrade answer must be the first thing sent: parsing the buffered bytes below
            // can already write a pong or a close frame.
            transport_->send(upgradeAnswer(key->toUtf8()), {});
            upgraded_ = true;
            slot_ = *slot;
            if (deadline_) {
                cx_.queue->cancel(deadline_);
                deadline_ = 0;
            }
            // Frames that came along with the request are handled now, since no further received()
            // call may follow to trigger them.
            if (buffered() > 0) parseFrames();
            return;
        }
        // Failures add up per host; once the hub reports the host as blocked, start() turns its
        // new connections away.
        cx_.hub->recordFailure(host_);
        respond(403, kPlain, texts::kBadLink);
        return;
    }
    if (target.path == QLatin1String("/worklet.js")) {
        respond(200, "application/javascript", cx_.page->worklet());
        return;
    }
    if (const auto slot = strictInteger(QStringView(target.path).mid(1)); slot && *slot >= 1 && *slot <= kSlotCount) {
        if (cx_.hub->checkToken(target.item(QStringLiteral("k")), *slot)) {
            respond(200, kHtml, cx_.page->page(*slot, cx_.hub->slotToken(*slot)));
        } else {
            cx_.hub->recordFailure(host_);
            respond(403, kHtml, invalidLinkPage());
        }
        return;
    }
    respond(404, kHtml, invalidLinkPage());
}

// Setting answered_ makes received() ignore later bytes. The connection ends when the transport
// reports the answer as written; until then the upgrade deadline stays armed and ends it if that
// report never comes.
void CallConnection::respond(int code, QByteArrayView contentType, QByteArrayView body) {
    answered_ = true;
    buffer_.clear();
    offset_ = 0;
    std::weak_ptr<CallConnection> weak = weak_from_this();
    transport_->send(httpAnswer(code, contentType, body), [weak] {
        if (auto self = weak.lock()) {
            self->finish();
            self->cancelTransport();
        }
    });
}

// Handles the complete frames in the buffer. Each early return for missing bytes consumes nothing,
// so the next received() reads the same frame again from its first byte.
void CallConnection::parseFrames() {
    while (!closed_ && buffered() >= 2) {
        const auto* p = reinterpret_cast<const uint8_t*>(buffer_.constData() + offset_);
        const qsizetype available = buffered();
        // For example, 0x82 0x85 is a final frame with opcode 2, masked, with 5 payload bytes.
        const bool fin = p[0] & 0x80;
        const uint8_t opcode = p[0] & 0x0F;
        const bool masked = p[1] & 0x80;
        uint64_t length = p[1] & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (available < 4) return;
            // The extended length is big-endian: 0x01 0x2C gives 300.
            length = uint64_t(p[2]) << 8 | p[3];
            header = 4;
        } else if (length == 127) {
            if (available < 10) return;
            if (p[2] | p[3] | p[4] | p[5] | p[6]) {
                // Beyond 16,777,215 bytes: dropped without a close frame.
                finish();
                cancelTransport();
                return;
            }
            length = uint64_t(p[7]) << 16 | uint64_t(p[8]) << 8 | p[9];
            header = 10;
        }
        const qsizetype maskAt = header;
        if (masked) header += 4;
        if (uint64_t(available) < uint64_t(header) + length) return;
        // A deep copy, because consume() may shift or clear the buffer. The mask still points into
        // that buffer, so unmasking has to come before consume() too.
        QByteArray payload(reinterpret_cast<const char*>(p + header), qsizetype(length));
        if (masked) {
            const uint8_t* mask = p + maskAt;
            char* d = payload.data();
            // The four mask bytes repeat along the payload: byte 5 uses mask[1].
            for (qsizetype i = 0; i < payload.size(); ++i) d[i] = char(uint8_t(d[i]) ^ mask[i & 3]);
        }
        consume(header + qsizetype(length));

        switch (opcode) {
        case 1:
        case 2:
            if (fin) {
                message(opcode, std::move(payload));
            } else {
                // Starting a fragmented message replaces whatever an unfinished one had left.
                fragmentOpcode_ = opcode;
                fragments_ = std::move(payload);
            }
            break;
        case 0:
            // Bounds the joined message, as pieces that are small on their own could otherwise add
            // up without end. The sum is taken in 64 bits.
            if (uint64_t(fragments_.size()) + uint64_t(payload.size()) > kFrameLimit) {
                finish();
                cancelTransport();
                return;
            }
            fragments_.append(payload);
            if (fin) {
                QByteArray whole = std::move(fragments_);
                fragments_ = QByteArray();
                message(fragmentOpcode_, std::move(whole));
            }
            break;
        case 8:
            // writeFrame() checks only transportCancelled_, and the delayed cancel gives this
            // answer time to leave.
            writeFrame(uint8_t(Opcode::close), {}, false);
            finish();
            cancelLater(kCloseAnswerDelay);
            return;
        case 9:
            writeFrame(uint8_t(Opcode::pong), payload, false);
            break;
        default:
            break;
        }
    }
}

// Text serves only for the greeting; other messages count as media and are ignored until the hub
// has accepted the guest. Malformed or unknown messages are dropped without ending the connection.
void CallConnection::message(uint8_t opcode, QByteArray payload) {
    if (closed_) return;
    if (opcode == 1) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
        const QJsonObject o = doc.object();
        if (o.value(QLatin1String("type")) != QLatin1String("hello")) return;
        if (greeted_) return;
        // Set before the hub decides, so a refused guest cannot greet again on this connection.
        greeted_ = true;
        const QJsonValue name = o.value(QLatin1String("name"));
        joined_ = cx_.hub->join(shared_from_this(), slot_, guestName(name.isString() ? name.toString() : QString()));
        return;
    }
    if (!joined_ || payload.isEmpty()) return;
    // The first byte selects the decoder. Kind 1 has a second byte, passed on as true only when it
    // is 1, so its data starts at offset 2 and that of the other kinds at 1.
    const auto kind = uint8_t(payload[0]);
    if (kind != 1 && kind != 2 && kind != 3) return;
    if (kind == 1 && payload.size() < 2) return;
    const auto media = cx_.hub->media(slot_);
    if (!media) return;
    switch (kind) {
    case 1: media->decodeH264(payload.mid(2), uint8_t(payload[1]) == 1); break;
    case 2: media->pushAudio(payload.mid(1)); break;
    case 3: media->decodeJPEG(payload.mid(1)); break;
    }
}

void CallConnection::writeFrame(uint8_t opcode, QByteArrayView payload, bool droppable) {
    if (transportCancelled_) return;
    // When kDroppableInFlight such frames are still unsent, a new one is discarded instead of
    // queued, so a slow guest misses messages rather than falling ever further behind. Other
    // frames are not limited.
    if (droppable && pendingDroppable_ >= kDroppableInFlight) return;
    std::function<void()> written;
    if (droppable) {
        ++pendingDroppable_;
        std::weak_ptr<CallConnection> weak = weak_from_this();
        written = [weak] {
            if (auto self = weak.lock()) --self->pendingDroppable_;
        };
    }
    transport_->send(frame(Opcode(opcode), payload), std::move(written));
}

// The queued task holds a strong reference, so the connection lives until it has run.
void CallConnection::close(const QString& reason) {
    cx_.queue->post([self = shared_from_this(), reason] { self->closeNow(reason); });
}

void CallConnection::closeNow(const QString& reason) {
    if (closed_) return;
    if (upgraded_) {
        writeFrame(uint8_t(Opcode::text), byeMessage(reason), false);
        // Status 1000, normal closure, in network byte order: bytes 3 and 232. The goodbye text
        // goes first because no data may follow a close frame.
        const char status[2] = {char(1000 >> 8), char(1000 & 0xFF)};
        writeFrame(uint8_t(Opcode::close), QByteArrayView(status, 2), false);
    }
    finish();
    cancelLater(kCloseDelay);
}

void CallConnection::sendText(const QByteArray& text) {
    cx_.queue->post([self = shared_from_this(), text] {
        // The state is read inside the task, as it belongs to the hub queue and may change between
        // the call and the run.
        if (self->upgraded_ && !self->closed_) self->writeFrame(uint8_t(Opcode::text), text, false);
    });
}

void CallConnection::sendBinary(const QByteArray& message, bool droppable) {
    cx_.queue->post([self = shared_from_this(), message, droppable] {
        if (self->upgraded_ && self->joined_ && !self->closed_)
            self->writeFrame(uint8_t(Opcode::binary), message, droppable);
    });
}

// Can be called repeatedly: closed_ is set first, and counted_ ensures that the hub's count drops
// once per admitted connection.
void CallConnection::finish() {
    if (closed_) return;
    closed_ = true;
    if (deadline_) {
        cx_.queue->cancel(deadline_);
        deadline_ = 0;
    }
    if (counted_) {
        counted_ = false;
        cx_.hub->releaseConnection();
    }
    // The hub ignores this when a newer connection already owns the slot.
    if (joined_) cx_.hub->depart(this, slot_);
}

void CallConnection::cancelTransport() {
    if (transportCancelled_) return;
    transportCancelled_ = true;
    transport_->cancel();
    // Posted rather than called, so the listener does not let go of the connection while one of
    // its methods is still running.
    if (onGone) cx_.queue->post(onGone);
}

void CallConnection::cancelLater(double seconds) {
    // The strong reference keeps the connection and its transport alive through the delay, even
    // after the hub and the listener have dropped them.
    cx_.queue->after(seconds, [self = shared_from_this()] { self->cancelTransport(); });
}

}  // namespace zevor::calls
