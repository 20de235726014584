#pragma once
// Names of live sources. The prefix of a source id tells its kind:
// "pipewire:" + node name (a video stream of another program on this
// computer), "ndi:" + NDI name, "call:" + guest-call slot, and anything else
// is a capture device's id.

#include <QString>

#include <optional>
#include <vector>

namespace zevor::media {

enum class LiveSourceKind { pipewire, ndi, call, capture };

LiveSourceKind sourceKind(const QString& sourceID);

inline const QString kPipeWirePrefix = QStringLiteral("pipewire:");
inline const QString kNdiPrefix = QStringLiteral("ndi:");
inline const QString kCallPrefix = QStringLiteral("call:");

struct LiveSourceInfo {
    QString id;
    QString name;   // for the operator
    QString model;  // "PipeWire", "NDI", "Chiamata" or the device's model
    bool operator==(const LiveSourceInfo&) const = default;
};

struct LiveAudioSourceInfo {
    QString id;
    QString name;
    bool operator==(const LiveAudioSourceInfo&) const = default;
};

LiveSourceInfo ndiSource(const QString& ndiName);
// `program` may be empty (the stream names no program).
LiveSourceInfo pipeWireSource(const QString& nodeName, const QString& program, const QString& title);
LiveSourceInfo callSource(int slot, const QString& guest = {});
LiveAudioSourceInfo callVoice(int slot);

// The text after the prefix ("ndi:NAME" -> "NAME"); empty for another kind.
QString sourceTail(const QString& sourceID, LiveSourceKind kind);

}  // namespace zevor::media
