/*
 * Turns a frame's bytes into a message struct through a reader function the caller supplies,
 * giving an empty optional for malformed JSON or a rejected key, and turns a JSON value into
 * compact bytes.
 */
#pragma once
// Reading and writing one JSON message of a frame.

#include "model/Json.h"

#include <QByteArrayView>

#include <optional>

namespace zevor::devicelink {

template <class T, class Read> std::optional<T> readMessage(QByteArrayView bytes, Read read) {
    try {
        const Json j = json::parse(std::string_view(bytes.data(), size_t(bytes.size())));
        const json::ObjectReader r(j, "", 0);
        return read(r);
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

inline QByteArray writeMessage(const Json& j) { return QByteArray::fromStdString(json::dumpCompact(j)); }

}  // namespace zevor::devicelink
