#pragma once
// Qt Multimedia lists cameras through GStreamer's device monitor. Without a
// PipeWire daemon, GStreamer's PipeWire device provider can hang for ever
// inside that first listing (its data loop never joins), freezing the start.
// With no daemon it has nothing to list, so the plugin is kept from loading.

#include <QString>

#include <functional>
#include <optional>

namespace zevor::mediaPlugins {

using Environment = std::function<QString(const char* name)>;
using SocketExists = std::function<bool(const QString& path)>;

// The path of the PipeWire daemon's socket the library would connect to
// (PIPEWIRE_REMOTE, then pipewire-0 in PIPEWIRE_RUNTIME_DIR or
// XDG_RUNTIME_DIR); none when no runtime folder is known.
std::optional<QString> pipewireSocket(const Environment& env);

// The GST_PLUGIN_LOADING_WHITELIST to set, or none to leave GStreamer as it
// is: a list already set by the user wins, and a reachable daemon keeps
// its plugin.
std::optional<QString> pluginList(const Environment& env, const SocketExists& exists);

// Before any thread and before Qt Multimedia is used.
void keepPipeWireProviderAwayWithoutDaemon();

}  // namespace zevor::mediaPlugins
