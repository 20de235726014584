#pragma once
// The guest connection's wire: HTTP answers, the WebSocket upgrade answer and
// the frames the computer writes (one per message, never masked, never
// fragmented, never compressed).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace zevor::calls {

inline constexpr qsizetype kHeadLimit = 16384;
inline constexpr uint32_t kFrameLimit = 16777215;  // payload of one frame or of one assembled message
inline constexpr qsizetype kReadLimit = 1048576;
inline constexpr double kUpgradeDeadline = 15.0;
inline constexpr double kCloseAnswerDelay = 0.2;  // after answering a guest's close
inline constexpr double kCloseDelay = 0.3;        // after the computer's bye and close
inline constexpr int kNameLimit = 40;
inline constexpr int kDroppableInFlight = 2;

enum class Opcode : uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// Status line, the fixed headers, the body.
QByteArray httpAnswer(int code, QByteArrayView contentType, QByteArrayView body);
QByteArray upgradeAnswer(QByteArrayView secWebSocketKey);
QByteArray websocketAccept(QByteArrayView secWebSocketKey);
QByteArray frame(Opcode opcode, QByteArrayView payload);
// {"type":"bye","reason":…}, double quotes of the reason turned into apostrophes.
QByteArray byeMessage(const QString& reason);
// The short Italian page of a wrong or stale link.
QByteArray invalidLinkPage();

// An optional sign and decimal digits only; none otherwise (or beyond int).
std::optional<int> strictInteger(QStringView text);
// At most `limit` characters (code points), after trimming white space and line breaks.
QString guestName(const QString& raw);

}  // namespace zevor::calls
