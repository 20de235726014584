#pragma once
// Service discovery on the local network: advertise a service (type, name, port, TXT), browse a
// type, resolve a found service. `DnsSdDiscovery` talks to the Avahi daemon through its dns_sd
// compatibility library, on the main thread (the library's socket under a QSocketNotifier);
// `FakeDiscovery` keeps everything in memory for tests and the probe. Every answer arrives on the
// main thread after the call that asked for it has returned; none arrives once its handle is gone.

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zevor::devicelink {

using TxtRecord = std::map<QString, QByteArray>;

struct ServiceAdvert {
    QString type;  // "_name._tcp"
    QString name;  // longer than a DNS label allows: cut to 63 bytes on a character boundary
    quint16 port = 0;
    TxtRecord txt;
};

struct FoundService {
    QString name, type, domain;
    uint32_t interfaceIndex = 0;
    bool operator==(const FoundService&) const = default;
};

struct ResolvedService {
    QString name;
    QString host;  // the host's name on the network ("regia.local."), or an address for the fake
    quint16 port = 0;
    TxtRecord txt;
};

// Owns one advert, browse or resolve; destroying it withdraws the advert or stops the search.
class DiscoveryHandle {
public:
    virtual ~DiscoveryHandle() = default;
};

class Discovery {
public:
    virtual ~Discovery() = default;

    // `done` once: the name it was registered under (the daemon may rename on a conflict), or an
    // error text. A later failure (the daemon gone) calls `failed`.
    struct AdvertCallbacks {
        std::function<void(const QString& registeredName)> registered;
        std::function<void(const QString& error)> failed;
    };
    virtual std::unique_ptr<DiscoveryHandle> advertise(const ServiceAdvert& advert, AdvertCallbacks callbacks) = 0;

    struct BrowseCallbacks {
        std::function<void(const FoundService&, bool added)> changed;
        std::function<void(const QString& error)> failed;
    };
    virtual std::unique_ptr<DiscoveryHandle> browse(const QString& type, BrowseCallbacks callbacks) = 0;

    // `done` once, with the service or an error text.
    virtual std::unique_ptr<DiscoveryHandle> resolve(
        const FoundService& service, std::function<void(std::optional<ResolvedService>, const QString& error)> done) = 0;
};

// The TXT record's wire form (one length byte, then "key=value", per entry; entries over 255 bytes
// are left out) and back.
QByteArray encodeTxt(const TxtRecord& txt);
TxtRecord decodeTxt(const QByteArray& bytes);
// `name` cut to at most 63 bytes of UTF-8 without splitting a character.
QString dnsLabel(const QString& name);

class DnsSdDiscovery final : public Discovery {
public:
    DnsSdDiscovery();
    std::unique_ptr<DiscoveryHandle> advertise(const ServiceAdvert& advert, AdvertCallbacks callbacks) override;
    std::unique_ptr<DiscoveryHandle> browse(const QString& type, BrowseCallbacks callbacks) override;
    std::unique_ptr<DiscoveryHandle> resolve(
        const FoundService& service, std::function<void(std::optional<ResolvedService>, const QString& error)> done) override;
    // The Italian description of a dns_sd error code.
    static QString errorText(int code);
    // The text a failure carries when no Avahi daemon answers.
    static QString notRunningText();
};

// In memory: adverts are found by browses of the same fake and resolve to 127.0.0.1.
class FakeDiscovery final : public Discovery {
public:
    FakeDiscovery();
    ~FakeDiscovery() override;
    std::unique_ptr<DiscoveryHandle> advertise(const ServiceAdvert& advert, AdvertCallbacks callbacks) override;
    std::unique_ptr<DiscoveryHandle> browse(const QString& type, BrowseCallbacks callbacks) override;
    std::unique_ptr<DiscoveryHandle> resolve(
        const FoundService& service, std::function<void(std::optional<ResolvedService>, const QString& error)> done) override;

    // The next advertise fails with this text (as when the daemon is not running).
    std::optional<QString> failNextAdvert;
    // Every live advert fails with `error`, as when the daemon goes away.
    void failAdverts(const QString& error);
    std::vector<ServiceAdvert> adverts() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace zevor::devicelink
