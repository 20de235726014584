/*
 * Keeps the state of the guest calls and brings the hub, the listener, the settings and the live
 * sources in line with it. start() wires the hub's events and loads the token; until that token is
 * in, update() does nothing, so no listener opens before the hub has it. Joins and leaves come
 * through handle(), pictures through deliver(), and both change the slots' state that the sources,
 * problem() and the views read. Work done elsewhere comes back through callbacks that test a weak
 * pointer to alive_, and for the listener also a generation number, before touching the server.
 */
#include "calls/CallServer.h"

#include "calls/CallCertificate.h"
#include "calls/CallKeys.h"
#include "calls/Texts.h"
#include "devicelink/SecretStore.h"
#include "media/LiveInputs.h"
#include "media/share/VideoShare.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace zevor::calls {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

const QByteArray kKeyRequest = QByteArrayLiteral(R"({"type":"key"})");
const QByteArray kTallyOn = QByteArrayLiteral(R"({"type":"tally","onAir":true})");
const QByteArray kTallyOff = QByteArrayLiteral(R"({"type":"tally","onAir":false})");

// Accepts a stored whole number whatever type the settings hand back, and gives none for
// everything else, Booleans included.
std::optional<int> integerValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok || n < INT_MIN || n > INT_MAX) return std::nullopt;
        return int(n);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The bound keeps the cast to int defined. 8443.0 gives 8443; 8443.5, infinity and NaN
        // give none.
        if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e9) return std::nullopt;
        return int(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // An INI file hands numbers back as text: digits only, an optional minus.
        const QString s = v.toString();
        bool ok = false;
        const int n = s.toInt(&ok, 10);
        // toInt() alone would accept surrounding white space and a plus sign, so both are refused
        // here.
        if (!ok || s.trimmed() != s || s.startsWith(QLatin1Char('+'))) return std::nullopt;
        return n;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

int CallServer::portSetting(const SettingsStore& settings) {
    const auto v = settings.value(text(callSettings::port));
    if (!v) return kDefaultCallPort;
    const auto n = integerValue(*v);
    // An out-of-range port is replaced by the default, not moved to the nearest limit: 443 reads
    // as 8443.
    if (!n || *n < 1024 || *n > 65535) return kDefaultCallPort;
    return *n;
}

CallServer::CallServer(Services services, QObject* parent) : QObject(parent), s_(std::move(services)) {
    SettingsStore& settings = *s_.settings;
    enabled_ = settings.boolean(text(callSettings::enabled), false);
    port_ = portSetting(settings);
    // A Boolean only: any other kind of value reads as the default.
    const auto rv = settings.value(text(callSettings::returnVideo));
    returnVideo_ = true;
    if (rv && rv->typeId() == QMetaType::Bool) returnVideo_ = rv->toBool();
    else if (rv && rv->typeId() == QMetaType::QString) {
        // Settings kept as text give "true" or "false"; the match is exact, so other text, such as
        // "TRUE", leaves the default of true.
        const QString t = rv->toString();
        if (t == QLatin1String("true")) returnVideo_ = true;
        else if (t == QLatin1String("false")) returnVideo_ = false;
    }
    if (const auto uid = settings.text(text(callSettings::returnAudio))) returnAudioUID_ = *uid;
    // Slots are numbered from 1. The vector keeps its size from here on, so the pointers from
    // slotNumbered() stay valid; later code assigns to its elements and adds none.
    for (int n = 1; n <= kSlotCount; ++n) slots_.push_back(Slot{n, {}, false, false});
    // The default queues the work on this object's event loop, which keeps the order of the calls
    // and drops what is still queued when the object goes.
    if (!s_.toMain)
        s_.toMain = [this](std::function<void()> fn) {
            QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
        };
}

CallServer::~CallServer() {
    *alive_ = false;
    // The timer's callback holds this without testing alive_, so it must be cancelled before the
    // members go. The hub may already have been detached by releaseHub(), hence the null test
    // below.
    if (timer_) s_.scheduler->cancel(timer_);
    if (s_.hub) {
        s_.hub->onEvent = nullptr;
    }
    returnAudio_.reset();
}

void CallServer::setSecrets(devicelink::SecretStore* store, WorkRunner* runner) {
    secrets_ = store;
    secretsRunner_ = runner;
}

// ---- start and the token ----

void CallServer::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto toMain = s_.toMain;
    // Called on the hub's threads, so it only copies the event and passes it on. toMain is
    // captured by value to avoid reading s_ there, and alive is tested inside the queued work, on
    // the thread that uses the server.
    s_.hub->onEvent = [this, alive, toMain](const CallHub::Event& event) {
        toMain([this, alive, event] {
            if (!alive.expired()) handle(event);
        });
    };
    // Without a key store the token step runs at once, inside start(), and the token is marked as
    // not kept.
    if (!secrets_ || !secretsRunner_) {
        tokenLoaded({}, false);
        return;
    }
    struct Read {
        std::optional<devicelink::KeyMap> keys;
        bool kept = false;
    };
    // Shared by the two functions below: the first fills it on the runner, the second reads it
    // afterwards. The first captures the store and not the server, so it doesn't depend on the
    // server still being there.
    auto read = std::make_shared<Read>();
    devicelink::SecretStore* store = secrets_;
    secretsRunner_->run(
        [store, read] {
            read->keys = store->readAll(text(kTokenService));
            read->kept = store->keepsSecretsPrivate();
        },
        [this, alive, read] {
            if (alive.expired()) return;
            QString token;
            // A failed read, a missing item and a store that isn't private all leave the token
            // empty, and tokenLoaded() then finds or makes another.
            if (read->kept && read->keys) {
                auto it = read->keys->find(text(kTokenItem));
                if (it != read->keys->end()) token = it->second;
            }
            tokenLoaded(token, read->kept);
        });
}

// Picks the token in this order: the one from the key store, the one in the old setting, a new
// one. A candidate shorter than 20 characters counts as absent, so a stored token of 19 is
// replaced. Only a token that didn't come from the key store is written to it.
void CallServer::tokenLoaded(const QString& stored, bool kept) {
    tokenKept_ = kept;
    QString token = stored.size() >= kMinTokenLength ? stored : QString();
    SettingsStore& settings = *s_.settings;
    const QString oldKey = text(callSettings::oldToken);
    if (token.isEmpty()) {
        const auto old = settings.text(oldKey);
        if (old && old->size() >= kMinTokenLength) token = *old;
        else token = makeToken();
        storeToken(token);
    }
    // The clear copy of an older version goes, whether or not it was used.
    if (settings.value(oldKey)) settings.remove(oldKey);
    token_ = token;
    // The hub gets the token before tokenReady_ lets update() open the listener; the other order
    // could let a guest in front of a hub without one.
    s_.hub->setToken(token_);
    tokenReady_ = true;
    update();
    changedNow();
}

void CallServer::storeToken(const QString& token) {
    // Without a private key store the token lives for this run only: never in a readable file.
    if (!tokenKept_ || !secrets_ || !secretsRunner_) return;
    devicelink::SecretStore* store = secrets_;
    secretsRunner_->run([store, token] { store->write(text(kTokenService), text(kTokenItem), token); }, nullptr);
}

// Changes the links of all the slots at once, since their keys are derived from the token. The hub
// takes the new token before the guests are dropped, so one that reconnects straight away meets
// the new token and not the old.
void CallServer::newToken() {
    token_ = makeToken();
    storeToken(token_);
    s_.hub->setToken(token_);
    s_.hub->closeAll();
    changedNow();
}

// ---- settings ----

void CallServer::setEnabled(bool on) {
    s_.settings->setValue(text(callSettings::enabled), on);
    const bool changed = on != enabled_;
    enabled_ = on;
    // Also when unchanged: switching on again retries a listener that failed.
    update();
    if (changed) changedNow();
}

void CallServer::setPort(int port) {
    s_.settings->setValue(text(callSettings::port), port);
    if (port == port_) return;
    port_ = port;
    // Does nothing while calls are off, but the views are told all the same because the port is
    // part of the links.
    restart();
    changedNow();
}

void CallServer::setReturnVideo(bool on) {
    s_.settings->setValue(text(callSettings::returnVideo), on);
    const bool changed = on != returnVideo_;
    returnVideo_ = on;
    updateReturn();
    if (changed) changedNow();
}

// None means no return audio and removes the setting, so the next launch reads none again.
void CallServer::setReturnAudioUID(const std::optional<QString>& uid) {
    if (uid) s_.settings->setValue(text(callSettings::returnAudio), *uid);
    else s_.settings->remove(text(callSettings::returnAudio));
    const bool changed = uid != returnAudioUID_;
    returnAudioUID_ = uid;
    updateReturn();
    if (changed) changedNow();
}

// The choice isn't saved, and the next refreshAddresses() replaces it if the address isn't in the
// list.
void CallServer::setSelectedAddress(const std::optional<QString>& address) {
    if (address == selectedAddress_) return;
    selectedAddress_ = address;
    changedNow();
}

// ---- on, off, the listener ----

void CallServer::update() {
    if (!started_ || !tokenReady_) return;
    // Taken before any change and compared at the end, so that a call which alters nothing the
    // views read stays silent.
    const Seen before = seen();
    if (enabled_) {
        // listenerOpen_ is also true while the listener is still opening, so repeated calls don't
        // start a second one. A failure sets it to false, and the next update() tries again.
        if (!listenerOpen_) startListener();
        if (!timer_) timer_ = s_.scheduler->every(kCallTick, [this] { tick(); });
    } else {
        stopListener();
        listening_ = false;
        problem_.reset();
        s_.hub->closeAll();
        if (timer_) s_.scheduler->cancel(timer_);
        timer_ = 0;
        // The slots are emptied here directly, without waiting for the hub to report that the
        // guests have left. The pictures go with them, so switching on again starts with none.
        for (Slot& slot : slots_) slot = Slot{slot.number, {}, false, false};
        latest_.clear();
    }
    refreshAddresses();
    updateReturn();
    refreshSources();
    if (seen() != before) changedNow();
}

// The listener must be stopped first: that clears listenerOpen_, without which update() would see
// one open and leave the old port in use.
void CallServer::restart() {
    if (!enabled_) return;
    stopListener();
    s_.hub->closeAll();
    update();
}

void CallServer::stopListener() {
    ++listenerGeneration_;  // answers of the listener closed here are ignored
    if (listenerOpen_) s_.listening->close();
    listenerOpen_ = false;
}

// Works in two steps that both finish later: the identity is made on its runner, then the listener
// is opened with it. Each answer is dropped if the server has gone or a newer start or stop has
// happened.
void CallServer::startListener() {
    problem_.reset();
    listenerOpen_ = true;
    // For example, the first start is generation 1. A port change before its answer makes 2 in
    // stopListener() and 3 here, so the answer carrying 1 is ignored.
    const uint64_t generation = ++listenerGeneration_;
    const int port = port_;
    auto identity = std::make_shared<std::optional<CallIdentity>>();
    auto make = s_.identity;
    std::weak_ptr<bool> alive = alive_;
    s_.identityRunner->run(
        [identity, make] {
            // With no identity function the value stays empty and is reported below as a failed
            // certificate.
            if (make) *identity = make();
        },
        [this, alive, identity, generation, port] {
            if (alive.expired() || generation != listenerGeneration_) return;
            if (!*identity) {
                listenerOpen_ = false;
                problem_ = text(texts::kCertificateFailed);
                changedNow();
                return;
            }
            // setPort() takes any int, so the range is tested before the cast to quint16, which
            // would turn 65616 into 80.
            if (port < 0 || port > 65535) {
                listenerOpen_ = false;
                problem_ = text(texts::kPortUnusable).arg(port);
                changedNow();
                return;
            }
            s_.listening->open(quint16(port), **identity, [this, alive, generation, port](std::optional<QString> failure) {
                if (alive.expired() || generation != listenerGeneration_) return;
                if (!failure) {
                    listening_ = true;
                    problem_.reset();
                } else {
                    // Not opened again until calls go off and on or the port changes.
                    listening_ = false;
                    problem_ = text(texts::kPortFailed).arg(QString::number(port), *failure);
                    // Closes the failed listener and also moves the generation on, so a second
                    // answer from the same attempt is ignored.
                    stopListener();
                }
                changedNow();
            });
        });
}

// ---- slots, pictures, feeds ----

CallServer::Slot* CallServer::slotNumbered(int number) {
    for (Slot& slot : slots_)
        if (slot.number == number) return &slot;
    return nullptr;
}

void CallServer::handle(const CallHub::Event& event) {
    Slot* slot = slotNumbered(event.slot);
    if (!slot) return;
    // A takeover is a second join: the slot stays connected, goes off air until the next tick.
    if (event.kind == CallHub::Event::Kind::joined) *slot = Slot{slot->number, event.name, true, false};
    else *slot = Slot{slot->number, {}, false, false};
    // The last guest's picture must not stand for the new one. Erasing it also makes the next
    // picture count as the first in deliver().
    latest_.erase(event.slot);
    refreshSources();
    updateReturn();
    changedNow();
}

void CallServer::deliver(int slot, QImage picture) {
    if (picture.isNull()) return;
    // Must be read before the picture is stored, as the next line creates the entry.
    const bool first = latest_.find(slot) == latest_.end();
    latest_[slot] = picture;
    auto it = feeds_.find(slot);
    if (it != feeds_.end()) {
        auto& feeds = it->second;
        // Feeds are held weakly, so their users decide how long they live; the dead ones are swept
        // out here and in registerFeed().
        std::erase_if(feeds, [](const std::weak_ptr<CallFeed>& f) { return f.expired(); });
        for (const auto& weak : feeds)
            if (auto feed = weak.lock()) feed->present(picture);
    }
    // Only the first picture changes what problem() answers, from waiting for video to none.
    // Telling the views about later ones would repeat that work at every frame.
    if (first) {
        refreshSources();
        changedNow();
    }
}

// A new feed is given the slot's latest picture at once, so it needn't stay empty until the next
// one arrives. A connected guest is then sent kKeyRequest.
void CallServer::registerFeed(const std::shared_ptr<CallFeed>& feed, int slot) {
    if (!feed) return;
    auto& feeds = feeds_[slot];
    std::erase_if(feeds, [](const std::weak_ptr<CallFeed>& f) { return f.expired(); });
    feeds.push_back(feed);
    if (auto it = latest_.find(slot); it != latest_.end()) feed->present(it->second);
    const Slot* s = slotNumbered(slot);
    if (s && s->connected) s_.hub->sendText(kKeyRequest, slot);
}

QImage CallServer::latest(int slot) const {
    auto it = latest_.find(slot);
    return it == latest_.end() ? QImage() : it->second;
}

// Only asks the hub; the slot itself changes when the hub's event reaches handle().
void CallServer::close(int slot) { s_.hub->close(slot); }

// ---- the tick, addresses, links ----

void CallServer::tick() {
    const std::set<QString> onAir = onAir_ ? onAir_() : std::set<QString>();
    bool changedSlots = false;
    for (Slot& slot : slots_) {
        if (!slot.connected) continue;
        const bool now = onAir.count(QStringLiteral("call:") + QString::number(slot.number)) > 0;
        // The tally is sent on a change only. handle() sets onAir to false at a join, so a guest
        // who takes over a slot that is on air gets the "on" message at the next tick.
        if (now == slot.onAir) continue;
        slot.onAir = now;
        changedSlots = true;
        s_.hub->sendText(now ? kTallyOn : kTallyOff, slot.number);
    }
    const qint64 halfSeconds = s_.wall->now().toMSecsSinceEpoch() / 500;
    // The clock is counted in half seconds, the length of a tick, so this holds about once in ten
    // seconds: at 10000 ms the count is 20 and the addresses are read, at 10500 ms it is 21 and
    // they are not.
    if (halfSeconds % 20 == 0) refreshAddresses();
    if (changedSlots) changedNow();
}

void CallServer::refreshAddresses() {
    const QStringList now = s_.addresses ? s_.addresses() : QStringList();
    bool changedAny = false;
    if (now != addresses_) {
        addresses_ = now;
        changedAny = true;
    }
    // A selected address still in the list is kept even if it is no longer the first. Otherwise
    // the first takes its place, or none when the list is empty.
    if (!(selectedAddress_ && addresses_.contains(*selectedAddress_))) {
        std::optional<QString> first;
        if (!addresses_.isEmpty()) first = addresses_.first();
        if (first != selectedAddress_) {
            selectedAddress_ = first;
            changedAny = true;
        }
    }
    if (changedAny) changedNow();
}

// The key depends on both the slot and the token, so a link opens one slot and stops matching
// after newToken(). Without an address a placeholder text stands in for the host.
QString CallServer::link(int slot) const {
    const QString host = selectedAddress_ ? *selectedAddress_ : text(texts::kNoAddressHost);
    return QStringLiteral("https://") + host + QLatin1Char(':') + QString::number(port_) + QLatin1Char('/') +
           QString::number(slot) + QStringLiteral("?k=") + slotKey(slot, token_);
}

// ---- return picture and audio ----

void CallServer::updateReturn() {
    // The return runs only while calls are on and at least one guest is connected. This is called
    // after each event that can alter that, so every branch acts only on a difference and repeated
    // calls don't restart a running capture.
    bool active = enabled_;
    if (active) {
        active = false;
        for (const Slot& slot : slots_) active = active || slot.connected;
    }
    if (active) {
        if (share_ && share_->returnActive() != returnVideo_) {
            share_->setReturnActive(returnVideo_);
            share_->update();
        }
        if (!returnAudioUID_) {
            returnAudio_.reset();
            returnAudioDevice_.clear();
        } else if (!(returnAudio_ && returnAudioDevice_ == *returnAudioUID_)) {
            // The old capture is released before the new one is opened, so two never run together.
            returnAudio_.reset();
            returnAudioDevice_.clear();
            if (makeReturnAudio_) returnAudio_ = makeReturnAudio_(*returnAudioUID_);
            // The device is noted only when the capture opened. After a failure the test above
            // still finds no capture, so the next call tries again.
            if (returnAudio_) returnAudioDevice_ = *returnAudioUID_;
        }
    } else {
        if (share_ && share_->returnActive()) {
            share_->setReturnActive(false);
            share_->update();
        }
        returnAudio_.reset();
        returnAudioDevice_.clear();
    }
}

std::optional<QString> CallServer::returnAudioRunning() const {
    if (!returnAudio_) return std::nullopt;
    return returnAudioDevice_;
}

// ---- live sources ----

void CallServer::refreshSources() {
    if (inputs_) inputs_->refresh();
}

// While calls are on, all the slots are listed, with or without a guest. The id depends on the
// slot number alone, so it stays the same as guests come and go; only the name follows them.
std::vector<media::LiveSourceInfo> CallServer::sourceInfos() const {
    std::vector<media::LiveSourceInfo> out;
    if (!enabled_) return out;
    for (const Slot& slot : slots_) {
        const QString id = QStringLiteral("call:") + QString::number(slot.number);
        // Number and guest name are put in by one call: with two chained calls, a guest name
        // containing "%1" could itself be taken for a place to fill.
        const QString name = slot.guestName.isEmpty()
                                 ? text(texts::kSourceName).arg(slot.number)
                                 : text(texts::kSourceNameWithGuest).arg(QString::number(slot.number), slot.guestName);
        out.push_back({id, name, text(texts::kSourceModel)});
    }
    return out;
}

std::vector<media::LiveAudioSourceInfo> CallServer::audioSourceInfos() const {
    std::vector<media::LiveAudioSourceInfo> out;
    if (!enabled_) return out;
    for (const Slot& slot : slots_)
        out.push_back({QStringLiteral("call:") + QString::number(slot.number), text(texts::kVoiceName).arg(slot.number)});
    return out;
}

// Returns a copy, so the caller keeps the state of this moment and can't change the slot through
// it.
std::optional<CallServer::Slot> CallServer::slot(const QString& sourceID) const {
    const auto number = CallFeed::slotOf(sourceID);
    if (!number) return std::nullopt;
    for (const Slot& slot : slots_)
        if (slot.number == *number) return slot;
    return std::nullopt;
}

// The checks go from general to particular: calls off, unknown id, then the guest. A connected
// guest is a problem only until the first picture is in latest_.
std::optional<QString> CallServer::problem(const QString& sourceID) const {
    if (!enabled_) return text(texts::kCallsOff);
    const auto s = slot(sourceID);
    if (!s) return text(texts::kCallNotFound);
    if (s->connected) {
        if (latest_.count(s->number)) return std::nullopt;
        return text(texts::kWaitingVideo);
    }
    return text(texts::kNoGuest).arg(s->number);
}

std::shared_ptr<media::FrameFeed> CallServer::makeFeed(const QString& sourceID) {
    return CallFeed::make(sourceID, this);
}

}  // namespace zevor::calls
