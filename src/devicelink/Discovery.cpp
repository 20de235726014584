/*
 * Advertises, browses and resolves network services, through the dns_sd library or through an
 * in-memory fake. Each call returns a handle that the caller must keep: destroying it ends the
 * operation and silences its callbacks, which run on a later event loop turn and not inside the
 * call. With the library, a socket notifier triggers the reading of replies, the C callbacks queue
 * closures, and these run after the library has returned. The fake keeps its entries in maps under
 * ids from one counter and posts its callbacks to the event loop.
 */
#include "devicelink/Discovery.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <dns_sd.h>

#include <arpa/inet.h>
#include <cstdlib>

namespace zevor::devicelink {

// Packs each pair as one length byte followed by key=value: the key id with value 7 becomes a byte
// of 4 and then id=7. An empty record gives empty bytes.
QByteArray encodeTxt(const TxtRecord& txt) {
    QByteArray out;
    for (const auto& [key, value] : txt) {
        const QByteArray entry = key.toUtf8() + '=' + value;
        // One byte holds the length, so key, equals sign and value together may take 255 bytes. A
        // longer entry is left out whole, because a cut value would read as a valid one.
        if (key.isEmpty() || entry.size() > 255) continue;
        out += char(uint8_t(entry.size()));
        out += entry;
    }
    return out;
}

TxtRecord decodeTxt(const QByteArray& bytes) {
    TxtRecord txt;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // The cast matters where char is signed: a length of 200 would otherwise come out
        // negative.
        const int length = uint8_t(bytes[at]);
        ++at;
        // A last entry that claims more bytes than remain is dropped, and the entries before it
        // are kept.
        if (at + length > bytes.size()) break;
        const QByteArray entry = bytes.mid(at, length);
        at += length;
        const qsizetype eq = entry.indexOf('=');
        // The split is at the first equals sign, so a=b=c gives key a with value b=c. An entry
        // without the sign becomes a key with an empty value; a zero-length entry has no key and
        // is skipped.
        const QString key = QString::fromUtf8(eq < 0 ? entry : entry.left(eq));
        // The first entry of a key counts.
        if (!key.isEmpty() && !txt.count(key)) txt[key] = eq < 0 ? QByteArray() : entry.mid(eq + 1);
    }
    return txt;
}

// Cuts a name to the 63 bytes a DNS label may hold, counted in UTF-8 and without splitting a
// character. Forty letters é take 80 bytes, so 31 of them stay, using 62.
QString dnsLabel(const QString& name) {
    QString out;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is measured and copied as one unit; half of it couldn't be encoded.
        const qsizetype n = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const qsizetype b = name.mid(i, n).toUtf8().size();
        if (bytes + b > 63) break;
        out += name.mid(i, n);
        bytes += b;
        i += n;
    }
    return out;
}

// --- dns_sd ------------------------------------------------------------------------------------

QString DnsSdDiscovery::errorText(int code) {
    switch (code) {
    case kDNSServiceErr_Unknown:
        return QStringLiteral("il servizio Avahi non è in esecuzione o non risponde");
    case kDNSServiceErr_NameConflict:
        return QStringLiteral("il nome del servizio è già in uso sulla rete");
    case kDNSServiceErr_BadParam:
        return QStringLiteral("nome o tipo del servizio non validi");
    case kDNSServiceErr_NoMemory:
        return QStringLiteral("memoria esaurita");
    case kDNSServiceErr_Unsupported:
        return QStringLiteral("operazione non supportata da Avahi");
    // A code without a text of its own keeps its number in the message, so it can still be told
    // apart.
    default:
        return QStringLiteral("errore %1 del servizio Avahi").arg(code);
    }
}

QString DnsSdDiscovery::notRunningText() { return errorText(kDNSServiceErr_Unknown); }

namespace {

// One DNSServiceRef read under a notifier. The library's callbacks only queue what they carry;
// the owner's callbacks run after DNSServiceProcessResult has returned, so one of them may
// destroy the handle.
class DnsSdHandle final : public DiscoveryHandle {
public:
    using Event = std::function<void()>;
    ~DnsSdHandle() override {
        *alive_ = false;
        // The handle may go from inside the notifier's own signal: the notifier goes later.
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
        }
        // Comes after the notifier is disabled, since this call closes the socket the notifier
        // watches.
        if (ref_) DNSServiceRefDeallocate(ref_);
    }
    // The library writes the new ref straight into this slot. After a failed call the caller must
    // set it to null, or the destructor would release a ref that was never made.
    DNSServiceRef* refSlot() { return &ref_; }
    void queue(Event e) { events_.push_back(std::move(e)); }
    // After the ref was made: reads its socket from now on; `failed` when the daemon goes.
    void watch(std::function<void(const QString&)> failed) {
        failed_ = std::move(failed);
        const int fd = DNSServiceRefSockFD(ref_);
        if (fd < 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
    }

private:
    void readable() {
        // A copy of the shared flag, which can still be read after a callback has destroyed the
        // handle.
        auto alive = alive_;
        auto keep = failed_;  // holds the owner's state while its callbacks run
        const DNSServiceErrorType error = DNSServiceProcessResult(ref_);
        // The events move to a local list, so the loop doesn't run over a member that one of them
        // may destroy.
        auto events = std::move(events_);
        events_.clear();
        for (auto& e : events) {
            e();
            if (!*alive) return;
        }
        // Checked after the events, so replies already read are delivered before the failure is.
        // The notifier is switched off because a broken socket can stay readable and would signal
        // again and again. Nothing may follow the failure callback, which can destroy the handle.
        if (error != kDNSServiceErr_NoError) {
            notifier_->setEnabled(false);
            if (failed_) failed_(DnsSdDiscovery::errorText(error));
        }
    }

    DNSServiceRef ref_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Event> events_;
    std::function<void(const QString&)> failed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A failure known at the call: reported on the next main-loop turn, not inside it.
class FailedHandle final : public DiscoveryHandle {
public:
    explicit FailedHandle(std::function<void()> report) {
        // Posting needs the application object to exist. Destroying the handle before that turn
        // clears the flag, and the report is then dropped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [alive = alive_, report = std::move(report)] { if (*alive) report(); },
            Qt::QueuedConnection);
    }
    ~FailedHandle() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct AdvertState {
    Discovery::AdvertCallbacks callbacks;
    // A plain pointer back to the handle: the handle's failure callback owns this state, so an
    // owning pointer here would form a cycle.
    DnsSdHandle* handle = nullptr;
    bool registered = false;
};

struct BrowseState {
    Discovery::BrowseCallbacks callbacks;
    DnsSdHandle* handle = nullptr;
};

struct ResolveState {
    std::function<void(std::optional<ResolvedService>, const QString&)> done;
    DnsSdHandle* handle = nullptr;
    // Kept from the request, because the library's reply carries the full service name with type
    // and domain, not the bare one.
    QString name;
    // Shared by the reply and the failure path, so that `done` is called at most once.
    bool answered = false;
};

}  // namespace

DnsSdDiscovery::DnsSdDiscovery() {
    // Without it the library warns on stderr at its first use. Made once, on the main thread,
    // before any call into the library.
    static const bool quiet = [] { return qputenv("AVAHI_COMPAT_NOWARN", "1"); }();
    (void)quiet;
}

std::unique_ptr<DiscoveryHandle> DnsSdDiscovery::advertise(const ServiceAdvert& advert, AdvertCallbacks callbacks) {
    auto handle = std::make_unique<DnsSdHandle>();
    // The state lives as long as the handle (its failure callback holds it).
    auto owned = std::make_shared<AdvertState>(AdvertState{std::move(callbacks), handle.get()});
    AdvertState* state = owned.get();
    const QByteArray name = dnsLabel(advert.name).toUtf8();
    const QByteArray type = advert.type.toUtf8();
    const QByteArray txt = encodeTxt(advert.txt);
    // A lambda without captures converts to the C callback type, so the state travels through the
    // context pointer.
    auto reply = [](DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* registered, const char*,
                    const char*, void* context) {
        auto* s = static_cast<AdvertState*>(context);
        // The texts are copied here because the library's pointers hold only during this callback,
        // while the queued event runs after it.
        const QString text = error ? DnsSdDiscovery::errorText(error) : QString();
        const QString got = QString::fromUtf8(registered ? registered : "");
        s->handle->queue([s, error, text, got] {
            if (error) {
                if (s->callbacks.failed) s->callbacks.failed(text);
            } else if (!s->registered) {
                s->registered = true;
                if (s->callbacks.registered) s->callbacks.registered(got);
            }
        });
    };
    // The library takes the port in network byte order, hence htons; resolve turns it back with
    // ntohs.
    const DNSServiceErrorType error =
        DNSServiceRegister(handle->refSlot(), 0, 0, name.constData(), type.constData(), nullptr, nullptr,
                           htons(advert.port), uint16_t(txt.size()), txt.isEmpty() ? nullptr : txt.constData(), reply, state);
    if (error != kDNSServiceErr_NoError) {
        *handle->refSlot() = nullptr;
        // The replacement handle takes over the state, so the callbacks outlive the first handle,
        // which is destroyed on return.
        return std::make_unique<FailedHandle>([owned, text = errorText(error)] {
            if (owned->callbacks.failed) owned->callbacks.failed(text);
        });
    }
    handle->watch([owned](const QString& text) {
        if (owned->callbacks.failed) owned->callbacks.failed(text);
    });
    return handle;
}

std::unique_ptr<DiscoveryHandle> DnsSdDiscovery::browse(const QString& type, BrowseCallbacks callbacks) {
    auto handle = std::make_unique<DnsSdHandle>();
    auto owned = std::make_shared<BrowseState>(BrowseState{std::move(callbacks), handle.get()});
    auto reply = [](DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                    const char* name, const char* regtype, const char* domain, void* context) {
        auto* s = static_cast<BrowseState*>(context);
        if (error) {
            s->handle->queue([s, text = DnsSdDiscovery::errorText(error)] {
                if (s->callbacks.failed) s->callbacks.failed(text);
            });
            return;
        }
        FoundService found{QString::fromUtf8(name), QString::fromUtf8(regtype), QString::fromUtf8(domain), interfaceIndex};
        // Without the add flag, the reply means the service has gone.
        const bool added = flags & kDNSServiceFlagsAdd;
        s->handle->queue([s, found, added] {
            if (s->callbacks.changed) s->callbacks.changed(found, added);
        });
    };
    const QByteArray t = type.toUtf8();
    // Interface 0 browses on all interfaces and a null domain means the default ones. The index
    // reported with each service is kept, so that resolve asks on the interface where it was
    // found.
    const DNSServiceErrorType error = DNSServiceBrowse(handle->refSlot(), 0, 0, t.constData(), nullptr, reply, owned.get());
    if (error != kDNSServiceErr_NoError) {
        *handle->refSlot() = nullptr;
        return std::make_unique<FailedHandle>([owned, text = errorText(error)] {
            if (owned->callbacks.failed) owned->callbacks.failed(text);
        });
    }
    handle->watch([owned](const QString& text) {
        if (owned->callbacks.failed) owned->callbacks.failed(text);
    });
    return handle;
}

std::unique_ptr<DiscoveryHandle> DnsSdDiscovery::resolve(
    const FoundService& service, std::function<void(std::optional<ResolvedService>, const QString& error)> done) {
    auto handle = std::make_unique<DnsSdHandle>();
    auto owned = std::make_shared<ResolveState>(ResolveState{std::move(done), handle.get(), service.name});
    auto reply = [](DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char*, const char* host,
                    uint16_t port, uint16_t txtLength, const unsigned char* txt, void* context) {
        auto* s = static_cast<ResolveState*>(context);
        std::optional<ResolvedService> r;
        QString text;
        if (error) text = DnsSdDiscovery::errorText(error);
        else
            r = ResolvedService{s->name, QString::fromUtf8(host ? host : ""), ntohs(port),
                                decodeTxt(QByteArray(reinterpret_cast<const char*>(txt), txtLength))};
        s->handle->queue([s, r, text] {
            // The library may reply more than once while the handle lives; only the first answer
            // counts.
            if (s->answered) return;
            s->answered = true;
            if (s->done) s->done(r, text);
        });
    };
    const QByteArray name = service.name.toUtf8(), type = service.type.toUtf8(), domain = service.domain.toUtf8();
    const DNSServiceErrorType error = DNSServiceResolve(handle->refSlot(), 0, service.interfaceIndex, name.constData(),
                                                        type.constData(), domain.constData(), reply, owned.get());
    if (error != kDNSServiceErr_NoError) {
        *handle->refSlot() = nullptr;
        return std::make_unique<FailedHandle>([owned, text = errorText(error)] {
            if (owned->done) owned->done(std::nullopt, text);
        });
    }
    handle->watch([owned](const QString& text) {
        // Losing the daemon after an answer isn't reported; before one, it ends the request with
        // an error.
        if (owned->answered) return;
        owned->answered = true;
        if (owned->done) owned->done(std::nullopt, text);
    });
    return handle;
}

// --- fake --------------------------------------------------------------------------------------

struct FakeDiscovery::State {
    struct Advert {
        ServiceAdvert advert;
        AdvertCallbacks callbacks;
    };
    struct Browse {
        QString type;
        BrowseCallbacks callbacks;
    };
    // Receives the posted calls. When the state is destroyed, Qt discards those still pending
    // here, so the plain pointers they capture aren't used afterwards.
    QObject context;
    // Raised before use and shared by the three maps. An id is never given twice, so a late call
    // can't reach a newer entry.
    uint64_t next = 0;
    std::map<uint64_t, Advert> adverts;
    std::map<uint64_t, Browse> browses;
    std::map<uint64_t, std::function<void()>> resolves;

    // Runs `fn` on a later main-loop turn while the entry `id` still exists.
    template <class Map> void later(Map& map, uint64_t id, std::function<void()> fn) {
        // The entry is looked for when the call is delivered, not when it is posted, so dropping a
        // handle in between cancels the callback.
        QMetaObject::invokeMethod(
            &context, [this, &map, id, fn = std::move(fn)] { if (map.count(id)) fn(); }, Qt::QueuedConnection);
    }
    void tellBrowses(const ServiceAdvert& a, bool added) {
        const FoundService found{a.name, a.type, QStringLiteral("local."), 1};
        for (const auto& [id, b] : browses)
            if (b.type == a.type)
                later(browses, id, [this, id, found, added] {
                    // A copy: the callback may drop its own handle.
                    if (auto f = browses.at(id).callbacks.changed) f(found, added);
                });
    }
};

namespace {
class FakeHandle final : public DiscoveryHandle {
public:
    explicit FakeHandle(std::function<void()> drop) : drop_(std::move(drop)) {}
    ~FakeHandle() override { drop_(); }

private:
    std::function<void()> drop_;
};
}  // namespace

FakeDiscovery::FakeDiscovery() : state_(std::make_shared<State>()) {}
FakeDiscovery::~FakeDiscovery() = default;

std::unique_ptr<DiscoveryHandle> FakeDiscovery::advertise(const ServiceAdvert& advert, AdvertCallbacks callbacks) {
    auto state = state_;
    const uint64_t id = ++state->next;
    ServiceAdvert a = advert;
    a.name = dnsLabel(a.name);
    // Takes the prepared error and clears it, so it affects this one advert and not the next.
    const auto fail = std::exchange(failNextAdvert, std::nullopt);
    state->adverts[id] = State::Advert{a, std::move(callbacks)};
    // The handle holds the state weakly, so it may outlive the FakeDiscovery and then does nothing
    // when dropped.
    std::weak_ptr<State> weak = state;
    auto handle = std::make_unique<FakeHandle>([weak, id] {
        auto s = weak.lock();
        // An advert that has already failed is no longer in the map, so dropping its handle
        // doesn't announce its removal a second time.
        if (!s || !s->adverts.count(id)) return;
        const ServiceAdvert gone = s->adverts.at(id).advert;
        s->adverts.erase(id);
        s->tellBrowses(gone, false);
    });
    if (fail) {
        state->later(state->adverts, id, [state, id, text = *fail] {
            // The callbacks are copied out before the entry is erased; afterwards the failure
            // callback may drop the handle freely.
            auto callbacks = state->adverts.at(id).callbacks;
            state->adverts.erase(id);
            if (callbacks.failed) callbacks.failed(text);
        });
        return handle;
    }
    state->later(state->adverts, id, [state, id] {
        const QString name = state->adverts.at(id).advert.name;
        // The function is copied before the call, because it may drop the handle and with it the
        // map entry.
        if (auto f = state->adverts.at(id).callbacks.registered) f(name);
    });
    state->tellBrowses(a, true);
    return handle;
}

void FakeDiscovery::failAdverts(const QString& error) {
    auto state = state_;
    for (const auto& [id, a] : state->adverts)
        state->later(state->adverts, id, [state, id = id, error] {
            auto callbacks = state->adverts.at(id).callbacks;
            const ServiceAdvert gone = state->adverts.at(id).advert;
            state->adverts.erase(id);
            state->tellBrowses(gone, false);
            if (callbacks.failed) callbacks.failed(error);
        });
}

std::vector<ServiceAdvert> FakeDiscovery::adverts() const {
    std::vector<ServiceAdvert> out;
    for (const auto& [id, a] : state_->adverts) out.push_back(a.advert);
    return out;
}

std::unique_ptr<DiscoveryHandle> FakeDiscovery::browse(const QString& type, BrowseCallbacks callbacks) {
    auto state = state_;
    const uint64_t id = ++state->next;
    state->browses[id] = State::Browse{type, std::move(callbacks)};
    // Adverts already present are announced to the new browser as added; those made later reach it
    // through tellBrowses.
    for (const auto& [aid, a] : state->adverts) {
        const FoundService found{a.advert.name, a.advert.type, QStringLiteral("local."), 1};
        if (a.advert.type == type)
            state->later(state->browses, id, [state, id, found] {
                if (auto f = state->browses.at(id).callbacks.changed) f(found, true);
            });
    }
    std::weak_ptr<State> weak = state;
    return std::make_unique<FakeHandle>([weak, id] {
        if (auto s = weak.lock()) s->browses.erase(id);
    });
}

std::unique_ptr<DiscoveryHandle> FakeDiscovery::resolve(
    const FoundService& service, std::function<void(std::optional<ResolvedService>, const QString& error)> done) {
    auto state = state_;
    const uint64_t id = ++state->next;
    state->resolves[id] = [state, id, service, done = std::move(done)] {
        // The request leaves the map first, so a handle dropped inside `done` finds nothing to
        // erase.
        state->resolves.erase(id);
        // The search happens when the request runs, so an advert withdrawn since the call gives
        // the not-found error, while one added since is found.
        for (const auto& [aid, a] : state->adverts)
            if (a.advert.type == service.type && a.advert.name == service.name) {
                done(ResolvedService{a.advert.name, QStringLiteral("127.0.0.1"), a.advert.port, a.advert.txt}, QString());
                // Returning at once matters: `done` may change the adverts, which would upset the
                // loop.
                return;
            }
        done(std::nullopt, QStringLiteral("servizio non trovato"));
    };
    state->later(state->resolves, id, [state, id] {
        // A copy is run, because the function erases its own entry and would otherwise destroy
        // itself while running.
        auto fn = state->resolves.at(id);
        fn();
    });
    std::weak_ptr<State> weak = state;
    return std::make_unique<FakeHandle>([weak, id] {
        if (auto s = weak.lock()) s->resolves.erase(id);
    });
}

}  // namespace zevor::devicelink
