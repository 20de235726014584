/*
 * Converts the remote-control settings to and from one JSON object, decides which OSC senders are
 * let in, and limits how often refusals are logged. Loading runs from the store through decode,
 * which keeps what it could read and names the rest as problems; saving runs back through toJson
 * and encode. The list of allowed hosts stays as typed text and is split and normalised again on
 * each query, so no parsed copy can go stale. Sender checks compare canonical addresses rather
 * than spellings.
 */
#include "remote/RemoteSettings.h"

#include "platform/Settings.h"

#include <QRegularExpression>

#include <arpa/inet.h>

namespace zevor {

namespace {

// The canonical text of an IP literal, none for anything else.
std::optional<QString> canonicalAddress(const QString& text) {
    const QByteArray a = text.toLatin1();
    // Only plain ASCII gives the same bytes in both encodings: toLatin1 substitutes characters it
    // lacks, and UTF-8 spends two bytes on é. Other text is refused here instead of reaching
    // inet_pton altered.
    if (a.isEmpty() || a.size() > 64 || text.toLatin1() != text.toUtf8()) return std::nullopt;
    char buf[INET6_ADDRSTRLEN];
    in_addr v4;
    if (inet_pton(AF_INET, a.constData(), &v4) == 1 && inet_ntop(AF_INET, &v4, buf, sizeof buf))
        return QString::fromLatin1(buf);
    in6_addr v6;
    if (inet_pton(AF_INET6, a.constData(), &v6) == 1 && inet_ntop(AF_INET6, &v6, buf, sizeof buf)) {
        // The prefix is 7 characters long, hence mid(7). The dot appears when inet_ntop wrote the
        // tail as dotted IPv4; other IPv6 addresses can begin with the same characters and must
        // stay whole.
        const QString t = QString::fromLatin1(buf);
        // An IPv4 address in IPv6 form is that IPv4 address.
        return t.startsWith(QLatin1String("::ffff:")) && t.contains(QLatin1Char('.')) ? t.mid(7) : t;
    }
    return std::nullopt;
}

}  // namespace

// Works on the text alone, so host names pass through unchecked. Lower-casing comes before the
// prefix test so that "::FFFF:" is recognised too. The result can be empty, for instance from
// blanks or a lone zone such as "%eth0".
QString RemoteSettings::normalizedHost(const QString& host) {
    int b = 0, e = int(host.size());
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (b < e && blank(host[b])) ++b;
    while (e > b && blank(host[e - 1])) --e;
    QString h = host.mid(b, e - b).toLower();
    const qsizetype pct = h.indexOf(QLatin1Char('%'));
    if (pct >= 0) h.truncate(pct);
    if (h.startsWith(QLatin1String("::ffff:"))) h.remove(0, 7);
    return h;
}

std::set<QString> RemoteSettings::allowedOSCHosts() const {
    // "a, b;;a" gives the pieces a, b and a: SkipEmptyParts drops the gaps, and the set merges the
    // repeated a. Tabs do not separate entries, but normalizedHost strips them from the ends of a
    // piece.
    static const QRegularExpression separators(QStringLiteral("[,; \\n]"));
    std::set<QString> out;
    for (const QString& piece : oscAllowedHosts.split(separators, Qt::SkipEmptyParts)) {
        const QString h = normalizedHost(piece);
        if (!h.isEmpty()) out.insert(h);
    }
    return out;
}

std::vector<RemoteSettings::HostEntry> RemoteSettings::allowedHostEntries() const {
    std::vector<HostEntry> out;
    // Entries come out in the set's sorted order, not in the order typed.
    for (const QString& h : allowedOSCHosts()) out.push_back({h, canonicalAddress(h).has_value()});
    return out;
}

bool RemoteSettings::allowsSender(const QString& host) const {
    const auto entries = allowedOSCHosts();
    // Tests the parsed entries, so a text made up only of separators counts as empty too.
    if (entries.empty()) return true;
    const auto sender = canonicalAddress(normalizedHost(host));
    // Must come before the loop: two empty optionals compare equal, so a sender that is no IP
    // literal would otherwise match an entry that is a name.
    if (!sender) return false;
    for (const QString& e : entries)
        if (canonicalAddress(e) == sender) return true;
    return false;
}

Json RemoteSettings::toJson() const {
    // Starting from an object makes an empty map come out as {} and not null.
    Json m = Json::object();
    for (const auto& [k, t] : mappings) m[k.toStdString()] = t.toJson();
    Json ks = Json::object();
    for (const auto& [k, t] : keys) ks[k.toStdString()] = t.toJson();
    Json o = json::ObjectWriter()
        .put("oscEnabled", oscEnabled)
        .put("oscPort", int(oscPort))
        .put("oscAllowedHosts", oscAllowedHosts)
        .put("midiEnabled", midiEnabled)
        .put("mscEnabled", mscEnabled)
        .put("mscDeviceID", int(mscDeviceID))
        .putIf("feedbackDestination", feedbackDestination)
        .take();
    o["mappings"] = std::move(m);
    o["keys"] = std::move(ks);
    return o;
}

QByteArray RemoteSettings::encode() const {
    return QByteArray::fromStdString(json::dumpCompact(toJson()));
}

namespace {

// Runs `read` on one member and turns its DecodeError into a problem, so the remaining fields are
// still read. A missing or null member keeps the default and is not reported.
template <class F> void field(const Json& o, const char* key, QStringList& problems, F&& read) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    try {
        read(*it, std::string(key));
    } catch (const DecodeError& e) {
        problems << e.description();
    }
}

int64_t integerIn(const Json& v, const std::string& path, int64_t lo, int64_t hi) {
    if (!v.is_number_integer()) json::fail(path, "atteso un numero intero");
    // Unsigned values above INT64_MAX are capped before the cast; 18446744073709551615 would
    // otherwise turn into -1. The capped value then meets the range check like the others.
    const int64_t i = v.is_number_unsigned() ? (v.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v.get<uint64_t>()))
                                             : v.get<int64_t>();
    if (i < lo || i > hi) json::fail(path, "numero intero fuori intervallo");
    return i;
}

bool boolean(const Json& v, const std::string& path) {
    if (!v.is_boolean()) json::fail(path, "atteso un valore vero o falso");
    return v.get<bool>();
}

QString text(const Json& v, const std::string& path) {
    if (!v.is_string()) json::fail(path, "atteso un testo");
    return QString::fromStdString(v.get<std::string>());
}

}  // namespace

RemoteSettings::Read RemoteSettings::decode(const QByteArray& blob) {
    Read r;
    Json o;
    try {
        o = json::parse(std::string_view(blob.constData(), size_t(blob.size())));
    } catch (const DecodeError& e) {
        r.unreadable = true;
        r.problems << e.description();
        return r;
    }
    if (!o.is_object()) {
        r.unreadable = true;
        r.problems << QStringLiteral("le impostazioni remote non sono un oggetto JSON");
        return r;
    }
    RemoteSettings& s = r.settings;
    QStringList& p = r.problems;
    field(o, "oscEnabled", p, [&](const Json& v, const std::string& k) { s.oscEnabled = boolean(v, k); });
    // The range is checked before narrowing: 65536 would otherwise wrap to port 0.
    field(o, "oscPort", p, [&](const Json& v, const std::string& k) { s.oscPort = uint16_t(integerIn(v, k, 0, 65535)); });
    field(o, "oscAllowedHosts", p, [&](const Json& v, const std::string& k) { s.oscAllowedHosts = text(v, k); });
    field(o, "midiEnabled", p, [&](const Json& v, const std::string& k) { s.midiEnabled = boolean(v, k); });
    field(o, "mscEnabled", p, [&](const Json& v, const std::string& k) { s.mscEnabled = boolean(v, k); });
    field(o, "mscDeviceID", p, [&](const Json& v, const std::string& k) { s.mscDeviceID = uint8_t(integerIn(v, k, 0, 127)); });
    field(o, "feedbackDestination", p, [&](const Json& v, const std::string& k) {
        const QString t = text(v, k);
        if (!t.isEmpty()) s.feedbackDestination = t;
    });
    field(o, "mappings", p, [&](const Json& v, const std::string& k) {
        if (!v.is_object()) json::fail(k, "atteso un oggetto");
        for (const auto& [key, t] : v.items()) {
            const std::string path = json::joinPath(k, key);
            try {
                // The right side of an assignment is evaluated first, so when fromJson throws,
                // operator[] has not run and no default trigger is left under this key. The inner
                // catch confines the loss to this entry.
                s.mappings[QString::fromStdString(key)] = MIDITrigger::fromJson(t, path, 2);
            } catch (const DecodeError& e) {
                p << e.description();
            }
        }
    });
    field(o, "keys", p, [&](const Json& v, const std::string& k) {
        if (!v.is_object()) json::fail(k, "atteso un oggetto");
        for (const auto& [key, t] : v.items()) {
            const std::string path = json::joinPath(k, key);
            try {
                s.keys[QString::fromStdString(key)] = KeyTrigger::fromJson(t, path, 2);
            } catch (const DecodeError& e) {
                p << e.description();
            }
        }
    });
    return r;
}

RemoteSettings::Read RemoteSettingsStorage::load(SettingsStore& store) {
    const auto v = store.value(QString::fromLatin1(kKey));
    if (!v) return {};
    // The store may hand the value back as text or as bytes; text becomes UTF-8 before parsing.
    const QByteArray blob = v->typeId() == QMetaType::QString ? v->toString().toUtf8() : v->toByteArray();
    RemoteSettings::Read r = RemoteSettings::decode(blob);
    // Applies to a wholly unreadable blob only. When single entries were dropped, the next save of
    // the result writes the object without them.
    if (r.unreadable) store.setValue(QString::fromLatin1(kAsideKey), blob);
    return r;
}

void RemoteSettingsStorage::save(SettingsStore& store, const RemoteSettings& settings) {
    store.setValue(QString::fromLatin1(kKey), settings.encode());
}

// A suppressed refusal leaves the stored time alone, so a steady stream still logs once a second:
// calls at 0.0, 0.4, 0.9 and 1.0 give true, false, false, true.
bool RefusedSenderLog::shouldLog(const QString& host, double now) {
    auto [it, fresh] = last_.try_emplace(host, now);
    if (fresh) return true;
    if (now - it->second < 1.0) return false;
    it->second = now;
    return true;
}

}  // namespace zevor
