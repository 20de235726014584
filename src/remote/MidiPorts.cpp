/*
 * Lists and opens MIDI ports, through RtMidi or in memory for the fake. RtMidiPorts keeps one
 * input and one output client for listing and creates a further client for each port it opens.
 * What the open calls return owns its port, so destroying it ends the connection. An index refers
 * to the order of the matching list at the time of the call, so it should come from a fresh
 * listing.
 */
#include "remote/MidiPorts.h"

#include <QRegularExpression>

#include <RtMidi.h>

#include <algorithm>

namespace zevor {

namespace {

// isOwnPort() looks for this text at the start of a name. The three names below begin with it too,
// and a changed one has to keep doing so.
const char* kClient = "KIVO Zevor";
const char* kInPort = "KIVO Zevor In";
const char* kFeedbackClient = "KIVO Zevor Feedback";
const char* kOutPort = "KIVO Zevor Out";

RtMidi::Api rtApi(RtMidiPorts::Api api) { return api == RtMidiPorts::Api::jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA; }

// Set as the error callback so that RtMidi does not print its messages to the standard error
// stream.
void quiet(RtMidiError::Type, const std::string&, void*) {}

QString errorText(const RtMidiError& e) { return QString::fromStdString(e.getMessage()); }

// Owns an open input together with the function its callback calls. The callback holds a bare
// pointer to that function, so the input has to go first.
class RtConnection final : public MidiConnection {
public:
    RtConnection(std::unique_ptr<RtMidiIn> in, std::unique_ptr<MidiPorts::Receive> receive)
        : in_(std::move(in)), receive_(std::move(receive)) {}
    ~RtConnection() override {
        // Closing stops the callback thread before the receiver goes.
        in_->cancelCallback();
        in_->closePort();
        in_.reset();
    }

private:
    // Members are destroyed in reverse order, which alone would free receive_ before the input;
    // the reset in the destructor turns that round.
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<MidiPorts::Receive> receive_;
};

class RtSender final : public MidiSender {
public:
    explicit RtSender(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    bool send(std::span<const uint8_t> bytes) override {
        try {
            out_->sendMessage(bytes.data(), bytes.size());
            return true;
        } catch (const RtMidiError&) {
            return false;
        }
    }

private:
    std::unique_ptr<RtMidiOut> out_;
};

}  // namespace

// Neither client opens a port. They live as long as the object, so repeated listings need no new
// client.
struct RtMidiPorts::Impl {
    RtMidi::Api api;
    std::unique_ptr<RtMidiIn> listIn;  // lists the sources
    std::unique_ptr<RtMidiOut> listOut;
};

RtMidiPorts::RtMidiPorts(Api api) : d_(std::make_unique<Impl>()) {
    d_->api = rtApi(api);
    try {
        d_->listIn = std::make_unique<RtMidiIn>(d_->api, kClient);
        d_->listIn->setErrorCallback(quiet);
        d_->listOut = std::make_unique<RtMidiOut>(d_->api, kFeedbackClient);
        d_->listOut->setErrorCallback(quiet);
    } catch (const RtMidiError& e) {
        // Both clients are dropped even if only the second failed. The lists are then empty and
        // the open calls hand out this stored text.
        error_ = errorText(e);
        d_->listIn.reset();
        d_->listOut.reset();
    }
}

// Defined here because the unique_ptr can only delete Impl where its full type is known.
RtMidiPorts::~RtMidiPorts() = default;

std::vector<QString> RtMidiPorts::sources() {
    std::vector<QString> out;
    // An unusable system looks like one without sources here; unavailable() tells the two apart.
    if (!d_->listIn) return out;
    const unsigned n = d_->listIn->getPortCount();
    for (unsigned i = 0; i < n; ++i) out.push_back(QString::fromStdString(d_->listIn->getPortName(i)));
    return out;
}

std::vector<QString> RtMidiPorts::destinations() {
    std::vector<QString> out;
    if (!d_->listOut) return out;
    const unsigned n = d_->listOut->getPortCount();
    for (unsigned i = 0; i < n; ++i) out.push_back(QString::fromStdString(d_->listOut->getPortName(i)));
    return out;
}

std::unique_ptr<MidiConnection> RtMidiPorts::connect(int index, Receive receive, QString& error) {
    if (!d_->listIn) {
        error = error_;
        return nullptr;
    }
    try {
        auto in = std::make_unique<RtMidiIn>(d_->api, kClient, 1000);
        in->setErrorCallback(quiet);
        // System exclusive (MIDI Show Control, MTC full frames) and timing
        // (MTC quarter frames) are wanted; active sensing is not.
        in->ignoreTypes(false, false, true);
        // On the heap the function keeps its address when ownership passes to the RtConnection,
        // and that address is what the callback is given.
        auto fn = std::make_unique<Receive>(std::move(receive));
        // Set before the port opens, so the first message already finds its receiver.
        in->setCallback(
            [](double, std::vector<unsigned char>* message, void* user) {
                // The span points into RtMidi's own buffer and holds only during the call; a
                // receiver must copy what it wants to keep.
                if (message && !message->empty()) (*static_cast<Receive*>(user))({message->data(), message->size()});
            },
            fn.get());
        in->openPort(unsigned(index), kInPort);
        return std::make_unique<RtConnection>(std::move(in), std::move(fn));
    } catch (const RtMidiError& e) {
        error = errorText(e);
        return nullptr;
    }
}

std::unique_ptr<MidiSender> RtMidiPorts::openDestination(int index, QString& error) {
    if (!d_->listOut) {
        error = error_;
        return nullptr;
    }
    try {
        auto out = std::make_unique<RtMidiOut>(d_->api, kFeedbackClient);
        out->setErrorCallback(quiet);
        out->openPort(unsigned(index), kOutPort);
        return std::make_unique<RtSender>(std::move(out));
    } catch (const RtMidiError& e) {
        error = errorText(e);
        return nullptr;
    }
}

namespace {

// Runs its function on destruction, which takes the link out of the fake's list just as a real
// connection closes its port.
class FakeConnection final : public MidiConnection {
public:
    explicit FakeConnection(std::function<void()> drop) : drop_(std::move(drop)) {}
    ~FakeConnection() override { drop_(); }

private:
    std::function<void()> drop_;
};

// Refers to the fake that made it, which must outlive it. The name is a copy, so later changes to
// destinationNames do not redirect it.
class FakeSender final : public MidiSender {
public:
    FakeSender(FakeMidiPorts& ports, QString name) : ports_(ports), name_(std::move(name)) {}
    bool send(std::span<const uint8_t> bytes) override {
        ports_.sent.emplace_back(name_, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return true;
    }

private:
    FakeMidiPorts& ports_;
    QString name_;
};

}  // namespace

std::unique_ptr<MidiConnection> FakeMidiPorts::connect(int index, Receive receive, QString& error) {
    if (index < 0 || size_t(index) >= sourceNames.size()) {
        error = QStringLiteral("sorgente inesistente");
        return nullptr;
    }
    auto link = std::make_shared<Link>(Link{sourceNames[size_t(index)], std::move(receive)});
    std::lock_guard lock(mutex_);
    links_.push_back(link);
    // The link is removed by pointer, not by name, so of two connections to one source only this
    // one goes. The lambda keeps `this`: the fake must outlive its connections.
    return std::make_unique<FakeConnection>([this, link] {
        std::lock_guard l(mutex_);
        links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    });
}

std::unique_ptr<MidiSender> FakeMidiPorts::openDestination(int index, QString& error) {
    if (index < 0 || size_t(index) >= destinationNames.size()) {
        error = QStringLiteral("destinazione inesistente");
        return nullptr;
    }
    return std::make_unique<FakeSender>(*this, destinationNames[size_t(index)]);
}

// The lock is held while the receivers run, so no connection can vanish under them. For the same
// reason a receiver must not open or drop a connection here, as the mutex is not recursive.
void FakeMidiPorts::play(const QString& name, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    for (const auto& l : links_)
        if (l->name == name) l->receive(bytes);
}

int FakeMidiPorts::connections() const {
    std::lock_guard lock(mutex_);
    return int(links_.size());
}

QString portDisplayName(const QString& systemName) {
    // Only a client:port pair of numbers at the very end is cut: "Synth 20:0" becomes "Synth",
    // while "Synth 2" keeps its number.
    static const QRegularExpression clientPort(QStringLiteral("\\s+\\d+:\\d+$"));
    QString n = systemName;
    n.remove(clientPort);
    return n.trimmed();
}

bool isOwnPort(const QString& displayName) {
    return displayName.startsWith(QLatin1String(kClient));
}

}  // namespace zevor
