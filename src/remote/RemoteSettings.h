#pragma once
// This machine's remote-control settings, stored as one JSON object, and the
// allowed OSC senders.

#include "remote/RemoteVocabulary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace zevor {

class SettingsStore;

struct RemoteSettings {
    bool oscEnabled = false;
    uint16_t oscPort = 8000;
    QString oscAllowedHosts;  // as typed; empty accepts every sender
    bool midiEnabled = true;
    bool mscEnabled = true;
    uint8_t mscDeviceID = 127;  // 127 answers to every device id
    std::map<QString, MIDITrigger> mappings;  // by RemoteTarget key of an action
    std::map<QString, KeyTrigger> keys;       // by RemoteAction raw value
    std::optional<QString> feedbackDestination;

    bool operator==(const RemoteSettings&) const = default;

    // Trimmed, lower case, without an IPv6 zone and without "::ffff:".
    static QString normalizedHost(const QString& host);
    // The entries of oscAllowedHosts, normalised.
    std::set<QString> allowedOSCHosts() const;

    struct HostEntry {
        QString text;    // normalised
        bool effective;  // an IP address literal; names are never resolved, so no sender matches them
    };
    std::vector<HostEntry> allowedHostEntries() const;
    // An empty list lets every sender in; otherwise the sender's address must
    // equal one of the address entries (a list of names only lets nobody in).
    bool allowsSender(const QString& host) const;

    Json toJson() const;
    QByteArray encode() const;

    struct Read;
    // Entry by entry: a bad field keeps its default, a bad trigger is dropped;
    // each is named in `problems`. `unreadable` when the blob is no JSON object.
    static Read decode(const QByteArray& blob);
};

struct RemoteSettings::Read {
    RemoteSettings settings;
    QStringList problems;  // Italian, one per dropped entry
    bool unreadable = false;
};

// Where the settings live ("remoteSettings"); a blob that cannot be read at
// all is copied to "remoteSettings.unreadable" before anything can overwrite it.
struct RemoteSettingsStorage {
    static constexpr const char* kKey = "remoteSettings";
    static constexpr const char* kAsideKey = "remoteSettings.unreadable";
    static RemoteSettings::Read load(SettingsStore& store);
    static void save(SettingsStore& store, const RemoteSettings& settings);
};

namespace texts {
inline const QString allowListWarning = QStringLiteral(
    "L'elenco filtra i messaggi per indirizzo del mittente, non autentica nessuno: sulla rete locale un "
    "indirizzo si può falsificare.");
inline const QString allowListIneffective = QStringLiteral("non è un indirizzo IP: nessun mittente corrisponde");
}  // namespace texts

// Refused OSC senders are logged at most once per second per host.
class RefusedSenderLog {
public:
    // True when a refusal from `host` at `now` (seconds, monotonic) should be logged.
    bool shouldLog(const QString& host, double now);

private:
    std::map<QString, double> last_;
};

}  // namespace zevor
