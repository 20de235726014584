/*
 * Limits GStreamer to the listed modules when no PipeWire socket is found. pluginList() decides
 * from the path that pipewireSocket() works out, and keepPipeWireProviderAwayWithoutDaemon()
 * supplies the real environment and file test and sets the variable. That call has to come before
 * GStreamer is initialised, which is when the variable is read.
 */
#include "platform/MediaPlugins.h"

#include <QFileInfo>
#include <QtGlobal>

namespace zevor::mediaPlugins {

namespace {
// Every source module GStreamer's own plugins come from: only the PipeWire
// plugin is left out.
const char kGStreamerModules[] =
    "gstreamer:gst-plugins-base:gst-plugins-good:gst-plugins-bad:gst-plugins-ugly:gst-libav";
}  // namespace

std::optional<QString> pipewireSocket(const Environment& env) {
    QString remote = env("PIPEWIRE_REMOTE");
    if (remote.isEmpty()) remote = QStringLiteral("pipewire-0");
    if (remote.startsWith(QLatin1Char('/'))) return remote;
    QString dir = env("PIPEWIRE_RUNTIME_DIR");
    if (dir.isEmpty()) dir = env("XDG_RUNTIME_DIR");
    // No folder to look in counts as no socket, so pluginList() still returns the list.
    if (dir.isEmpty()) return std::nullopt;
    return dir + QLatin1Char('/') + remote;
}

std::optional<QString> pluginList(const Environment& env, const SocketExists& exists) {
    // A list already set in the environment is kept, whether or not the socket exists.
    if (!env("GST_PLUGIN_LOADING_WHITELIST").isEmpty()) return std::nullopt;
    const auto socket = pipewireSocket(env);
    if (socket && exists(*socket)) return std::nullopt;
    return QString::fromLatin1(kGStreamerModules);
}

void keepPipeWireProviderAwayWithoutDaemon() {
    const auto list = pluginList([](const char* name) { return qEnvironmentVariable(name); },
                                 [](const QString& path) { return QFileInfo::exists(path); });
    if (list) qputenv("GST_PLUGIN_LOADING_WHITELIST", list->toLatin1());
}

}  // namespace zevor::mediaPlugins
