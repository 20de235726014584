/*
 * Builds the bytes written to a guest connection and parses small pieces of text. The functions
 * keep no state and do no input or output, so sending and closing are left to the caller. A
 * connection gets either an httpAnswer(), which announces its own close, or an upgradeAnswer(),
 * after which messages go out through frame(). Text results are UTF-8 bytes, and lengths are
 * counted in bytes, not in characters.
 */
#include "calls/CallProtocol.h"

#include "calls/Texts.h"

#include <QCryptographicHash>

namespace zevor::calls {

namespace {

// A code without its own case falls to "OK", so a new error code needs a line here as well.
const char* reasonPhrase(int code) {
    switch (code) {
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "OK";
    }
}

}  // namespace

QByteArray httpAnswer(int code, QByteArrayView contentType, QByteArrayView body) {
    QByteArray out;
    out.reserve(400 + body.size());
    out += "HTTP/1.1 " + QByteArray::number(code) + ' ' + reasonPhrase(code);
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n"
           "Connection: close\r\n"
           "X-Frame-Options: DENY\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n"
           "\r\n";
    out += body;
    return out;
}

// The key is hashed exactly as given: a stray blank left around the header value changes the
// digest, and the browser then refuses the connection.
QByteArray websocketAccept(QByteArrayView secWebSocketKey) {
    QCryptographicHash sha(QCryptographicHash::Sha1);
    sha.addData(secWebSocketKey);
    sha.addData(QByteArrayView("258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
    return sha.result().toBase64();
}

QByteArray upgradeAnswer(QByteArrayView secWebSocketKey) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           websocketAccept(secWebSocketKey) + "\r\n\r\n";
}

QByteArray frame(Opcode opcode, QByteArrayView payload) {
    const auto n = uint64_t(payload.size());
    QByteArray out;
    out.reserve(qsizetype(n) + 10);
    // The high bit marks the frame as final, so a text frame starts with 0x81.
    out += char(0x80 | uint8_t(opcode));
    // The length takes the shortest form, high byte first: 125 is one byte, 300 is 126 then 0x01
    // 0x2C, and 65536 is 127 then eight bytes. The top bit of the length byte stays clear, which
    // means unmasked.
    if (n < 126) {
        out += char(n);
    } else if (n <= 65535) {
        out += char(126);
        out += char(n >> 8);
        out += char(n);
    } else {
        out += char(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += char(n >> shift);
    }
    out += payload;
    return out;
}

QByteArray byeMessage(const QString& reason) {
    QByteArray escaped;
    for (const char c : reason.toUtf8()) {
        if (c == '"') escaped += '\'';
        else if (c == '\\') escaped += "\\\\";
        else if (uint8_t(c) < 0x20) escaped += "\\u00" + QByteArray::number(uint8_t(c), 16).rightJustified(2, '0');
        else escaped += c;
    }
    return R"({"type":"bye","reason":")" + escaped + "\"}";
}

QByteArray invalidLinkPage() {
    return QByteArray(
               "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>") +
           texts::kPageTitle +
           "</title>\n<style>\nhtml,body{height:100%;margin:0}\n"
           "body{background:#141416;color:#eee;font:16px system-ui,-apple-system,sans-serif;"
           "display:flex;align-items:center;justify-content:center;text-align:center}\n"
           "main{padding:24px}\np{color:#a9a9b2}\n</style>\n</head>\n<body>\n<main>\n<h2>" +
           texts::kBadLink + "</h2>\n<p>" + texts::kBadLinkHint + "</p>\n</main>\n</body>\n</html>\n";
}

std::optional<int> strictInteger(QStringView text) {
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    // Refuses empty text and a lone sign.
    if (at == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Tested at each digit so that a long run of digits cannot overflow the 64-bit value. The
        // extra 1 lets -2147483648 through, while 2147483648 without a minus is refused after the
        // loop.
        if (value > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return int(value);
}

QString guestName(const QString& raw) {
    const QString t = raw.trimmed();
    qsizetype units = 0;
    // A surrogate pair counts as one character and is never cut in half: 40 emoji of two units
    // each keep all 80 units. A lone surrogate counts as one.
    for (int points = 0; units < t.size() && points < kNameLimit; ++points)
        units += (t[units].isHighSurrogate() && units + 1 < t.size() && t[units + 1].isLowSurrogate()) ? 2 : 1;
    return t.left(units);
}

}  // namespace zevor::calls
