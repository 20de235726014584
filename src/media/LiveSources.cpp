/*
 * Builds and takes apart the ids of live sources, in which a prefix tells the kind. The builder
 * functions add the prefix and an Italian or plain display name, sourceKind() reads the prefix
 * back, and sourceTail() removes it.
 */
#include "media/LiveSources.h"

namespace zevor::media {

LiveSourceKind sourceKind(const QString& id) {
    if (id.startsWith(kPipeWirePrefix)) return LiveSourceKind::pipewire;
    if (id.startsWith(kNdiPrefix)) return LiveSourceKind::ndi;
    if (id.startsWith(kCallPrefix)) return LiveSourceKind::call;
    // Capture ids carry no prefix, so whatever matches none of the others, even an empty id,
    // counts as capture.
    return LiveSourceKind::capture;
}

LiveSourceInfo ndiSource(const QString& ndiName) {
    return {kNdiPrefix + ndiName, ndiName + QStringLiteral(" (NDI)"), QStringLiteral("NDI")};
}

LiveSourceInfo pipeWireSource(const QString& nodeName, const QString& program, const QString& title) {
    const QString app = program.isEmpty() ? QStringLiteral("PipeWire") : program;
    // "App" with title "Scena" gives "App – Scena (PipeWire)"; without a title it is "App
    // (PipeWire)".
    const QString name = title.isEmpty() ? app + QStringLiteral(" (PipeWire)")
                                         : app + QStringLiteral(" \u2013 ") + title + QStringLiteral(" (PipeWire)");
    return {kPipeWirePrefix + nodeName, name, QStringLiteral("PipeWire")};
}

LiveSourceInfo callSource(int slot, const QString& guest) {
    QString name = QStringLiteral("Chiamata ") + QString::number(slot);
    if (!guest.isEmpty()) name += QStringLiteral(" \u2013 ") + guest;
    return {kCallPrefix + QString::number(slot), name, QStringLiteral("Chiamata")};
}

LiveAudioSourceInfo callVoice(int slot) {
    // The same id as callSource() gives for this slot, so picture and voice of a call match by id.
    return {kCallPrefix + QString::number(slot),
            QStringLiteral("Chiamata ") + QString::number(slot) + QStringLiteral(" (voce dell'ospite)")};
}

QString sourceTail(const QString& id, LiveSourceKind kind) {
    // A kind that does not fit the id gives an empty string. For slot 2, the call id yields "2".
    if (sourceKind(id) != kind) return {};
    switch (kind) {
    case LiveSourceKind::pipewire: return id.mid(kPipeWirePrefix.size());
    case LiveSourceKind::ndi: return id.mid(kNdiPrefix.size());
    case LiveSourceKind::call: return id.mid(kCallPrefix.size());
    case LiveSourceKind::capture: return id;
    }
    return {};
}

}  // namespace zevor::media
