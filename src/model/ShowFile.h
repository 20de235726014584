#pragma once
// The saved show: one JSON document holding the cue list and the show-level
// settings. Reading and writing touch the disk: call them off the main thread.

#include "model/Cue.h"
#include "model/Json.h"
#include "model/MidiTrigger.h"
#include "model/Output.h"
#include "model/ProjectionStudy.h"
#include "model/Schedule.h"
#include "model/ScreenLayout.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevor {

struct ShowFile {
    static constexpr const char* kFormat = "Vostrane";
    static constexpr int64_t kVersion = 1;
    // A show file larger than this is refused before it is parsed.
    static constexpr qint64 kMaxFileBytes = qint64(128) << 20;
    // Values of any kind (numbers, texts, lists, objects…) in a show file, and
    // cues in its list: bounds on what reading may build, whatever the bytes.
    static constexpr size_t kMaxValues = 4'000'000;
    static constexpr size_t kMaxCues = 50'000;

    // As read; any text and any integer are accepted. Writing always puts
    // kFormat and kVersion.
    QString format = QString::fromLatin1(kFormat);
    int64_t version = kVersion;
    QString name;
    std::vector<Cue> cues;
    std::optional<QString> audioDeviceUID;
    std::optional<double> masterVolume;
    std::optional<double> masterVideo;
    // Keyed by remote target key ("cue.<UUID>.<control>", "board.<n>", …).
    std::optional<std::map<QString, MIDITrigger>> midiMappings;
    // Older files only: the mapping of their single output. Never written.
    std::optional<OutputMapping> mapping;
    std::optional<std::vector<OutputConfig>> outputs;
    std::optional<ScreenLayout> layout;
    std::optional<std::vector<ControlMonitor>> monitors;
    std::optional<ShowSchedule> schedule;
    std::optional<bool> gridPlay;
    std::optional<bool> gridEmptyStops;
    std::optional<ProjectionStudy> projection;

    // "format", "version", "name" and "cues" are required; everything else
    // may be missing or null. Throws DecodeError.
    static ShowFile fromJson(const Json& j, const std::string& path = {}, int depth = 0);
    Json toJson() const;

    // From JSON text; a syntax error or a bad record throws DecodeError. The
    // cue list is decoded while the text is read (never as one tree).
    static ShowFile decode(std::string_view text);
    // Indented, keys sorted: the file form. Each cue is printed from its own
    // tree (never one tree of the whole show).
    std::string encodePretty() const;
    // One line, keys sorted: the form sent to the other machines.
    std::string encodeCompact() const;

    // Reads a file; throws DecodeError (also for a file that cannot be read).
    static ShowFile read(const QString& filePath);
    // Writes to a temporary file next to `filePath` and replaces the old file
    // only once the new one is complete. Returns an Italian description of
    // the failure, or none on success; on failure the old file is untouched.
    std::optional<QString> write(const QString& filePath) const;

    // The outputs a show opened from this file gets: the file's own when it
    // has any, otherwise `current` (the running show's first output) showing
    // the whole canvas with the file's legacy mapping, or a default mapping.
    std::vector<OutputConfig> outputsToApply(const OutputConfig& current) const;
    // Moves a legacy single mapping into `outputs`, as saving does.
    void adoptLegacyMapping(const OutputConfig& current);

private:
    // Cues decoded while the text was read, or the first one's error.
    struct StreamedCues {
        std::vector<Cue> cues;
        std::exception_ptr error;
    };
    static ShowFile fromJson(const Json& j, const std::string& path, int depth, StreamedCues* streamed);
    // Without its cues: an empty list in their place.
    Json toJson(bool withCues) const;
};

}  // namespace zevor
