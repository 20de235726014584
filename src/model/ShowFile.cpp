#include "model/ShowFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <cerrno>
#include <exception>

#include <simdjson.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevor {

namespace {

// Decodes the cue at `index` of the list into `cues`, unless an earlier one
// failed; the first failure is kept (and the cues dropped).
void addCue(std::vector<Cue>& cues, std::exception_ptr& error, const Json& item, size_t index) {
    if (error) return;
    if (cues.size() >= ShowFile::kMaxCues) {
        error = std::make_exception_ptr(
            DecodeError("cues", "troppe cue per uno show (al massimo " + std::to_string(ShowFile::kMaxCues) + ")"));
        return;
    }
    try {
        cues.push_back(json::decode<Cue>(item, json::indexPath("cues", index), 0));
    } catch (...) {
        error = std::current_exception();
        cues.clear();
    }
}

// Reads JSON text into a tree, except the top-level cue list: each cue is
// decoded into its record as soon as its text ends and its small tree is
// freed, so the whole list never stands as one tree. The first cue that does
// not decode keeps its error for later: the show's other checks come first,
// as when the whole tree is read, and the text is still checked to its end.
class StreamingReader {
public:
    using string_t = Json::string_t;

    Json root;
    std::vector<Cue> cues;
    bool streamed = false;  // the top-level "cues" was a list, read here
    std::exception_ptr cueError;
    bool tooMany = false;
    std::optional<DecodeError> syntax;

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const string_t&) { return value(v); }
    bool string(string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) {
        if (!count()) return false;
        stack_.push_back(place(Json::value_t::object));
        return true;
    }
    bool key(string_t& k) {
        Json* object = stack_.back();
        // The top-level "cues"; a repeated key replaces what came before.
        cuesNext_ = stack_.size() == 1 && object == &root && k == "cues";
        if (cuesNext_) {
            streamed = false;
            cues.clear();
            cueError = nullptr;
        }
        key_ = &object->get_ref<Json::object_t&>()[std::move(k)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        if (!count()) return false;
        if (cuesNext_) {
            cuesNext_ = false;
            *key_ = Json::array();
            streamed = true;
            index_ = 0;
            stack_.push_back(nullptr);  // the cue list: its items go to `item_`
            return true;
        }
        stack_.push_back(place(Json::value_t::array));
        return true;
    }
    bool end_array() {
        if (stack_.back() == nullptr) {  // the end of the cue list
            stack_.pop_back();
            return true;
        }
        return close();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        syntax = json::parseError(e);
        return false;
    }

private:
    bool count() {
        if (++values_ <= ShowFile::kMaxValues) return true;
        tooMany = true;
        return false;
    }

    template <class V> bool value(V&& v) {
        if (!count()) return false;
        place(std::forward<V>(v));
        if (!stack_.empty() && stack_.back() == nullptr) cueEnded();
        return true;
    }

    template <class V> Json* place(V&& v) {
        cuesNext_ = false;
        if (stack_.empty()) {
            root = Json(std::forward<V>(v));
            return &root;
        }
        Json* parent = stack_.back();
        if (parent == nullptr) {
            item_ = Json(std::forward<V>(v));
            return &item_;
        }
        if (parent->is_array()) {
            auto& items = parent->get_ref<Json::array_t&>();
            items.emplace_back(std::forward<V>(v));
            return &items.back();
        }
        *key_ = Json(std::forward<V>(v));
        return key_;
    }

    bool close() {
        stack_.pop_back();
        if (!stack_.empty() && stack_.back() == nullptr) cueEnded();
        return true;
    }

    void cueEnded() {
        addCue(cues, cueError, item_, index_);
        ++index_;
        item_ = Json();
    }

    std::vector<Json*> stack_;
    Json* key_ = nullptr;
    Json item_;
    bool cuesNext_ = false;
    size_t index_ = 0;
    size_t values_ = 0;
};

// The same reading on simdjson's parse of the whole text (several times
// faster than nlohmann's lexer), for text it accepts as an object: any
// error, and anything nlohmann might read otherwise, goes to StreamingReader,
// whose errors are the ones reported.
class FastReader {
public:
    Json root;
    std::vector<Cue> cues;
    bool streamed = false;
    std::exception_ptr cueError;
    bool tooMany = false;

    // False: read it with StreamingReader instead.
    bool read(std::string_view text) {
        if (!plainStrings(text)) return false;
        simdjson::dom::parser& parser = threadParser();
        simdjson::dom::element doc;
        if (parser.parse(text.data(), text.size()).get(doc) != simdjson::SUCCESS) return false;
        simdjson::dom::object object;
        if (doc.get_object().get(object) != simdjson::SUCCESS) return false;
        root = Json::object();
        auto& fields = root.get_ref<Json::object_t&>();
        if (!count()) return true;
        for (const auto field : object) {
            Json& slot = fields[std::string(field.key)];
            simdjson::dom::array list;
            if (field.key == "cues" && field.value.get_array().get(list) == simdjson::SUCCESS) {
                // A repeated key replaces what came before.
                cues.clear();
                cueError = nullptr;
                streamed = true;
                slot = Json::array();
                if (!count()) return true;
                size_t index = 0;
                for (const auto element : list) {
                    Json item;
                    if (!convert(element, item)) return true;
                    addCue(cues, cueError, item, index++);
                }
                continue;
            }
            if (field.key == "cues") {
                streamed = false;
                cues.clear();
                cueError = nullptr;
            }
            slot = Json();
            if (!convert(field.value, slot)) return true;
        }
        return true;
    }

private:
    static simdjson::dom::parser& threadParser() {
        thread_local simdjson::dom::parser parser;
        return parser;
    }

    // Raw control characters inside texts are refused by nlohmann; simdjson
    // is not asked to judge them.
    static bool plainStrings(std::string_view text) {
        bool inString = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (inString) {
                if (c == '\\') ++i;
                else if (c == '"') inString = false;
                else if (c < 0x20) return false;
            } else if (c == '"') {
                inString = true;
            }
        }
        return true;
    }

    bool count() {
        if (++values_ <= ShowFile::kMaxValues) return true;
        tooMany = true;
        return false;
    }

    bool convert(simdjson::dom::element e, Json& out) {
        using simdjson::dom::element_type;
        if (!count()) return false;
        switch (e.type()) {
        case element_type::ARRAY: {
            out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            simdjson::dom::array list;
            if (e.get_array().get(list) != simdjson::SUCCESS) return true;
            items.reserve(list.size());
            for (const auto x : list) {
                items.emplace_back();
                if (!convert(x, items.back())) return false;
            }
            return true;
        }
        case element_type::OBJECT: {
            out = Json::object();
            auto& fields = out.get_ref<Json::object_t&>();
            simdjson::dom::object object;
            if (e.get_object().get(object) != simdjson::SUCCESS) return true;
            for (const auto field : object) {
                Json& slot = fields[std::string(field.key)];
                slot = Json();
                if (!convert(field.value, slot)) return false;
            }
            return true;
        }
        case element_type::INT64: {
            // nlohmann keeps non-negative integers as unsigned.
            const int64_t v = e.get_int64().value_unsafe();
            out = v >= 0 ? Json(uint64_t(v)) : Json(v);
            return true;
        }
        case element_type::UINT64: out = e.get_uint64().value_unsafe(); return true;
        case element_type::DOUBLE: out = e.get_double().value_unsafe(); return true;
        case element_type::STRING: out = std::string(e.get_string().value_unsafe()); return true;
        case element_type::BOOL: out = e.get_bool().value_unsafe(); return true;
        case element_type::NULL_VALUE: out = nullptr; return true;
        }
        out = nullptr;
        return true;
    }

    size_t values_ = 0;
};

}  // namespace

ShowFile ShowFile::fromJson(const Json& j, const std::string& path, int depth) {
    return fromJson(j, path, depth, nullptr);
}

ShowFile ShowFile::fromJson(const Json& j, const std::string& path, int depth, StreamedCues* streamed) {
    json::ObjectReader r(j, path, depth);
    ShowFile f;
    f.format = r.required<QString>("format");
    // Not tested: any integer, of any size, is taken.
    f.version = r.requiredClamped<int64_t>("version", std::numeric_limits<int64_t>::min(),
                                           std::numeric_limits<int64_t>::max());
    f.name = r.required<QString>("name");
    if (streamed) {
        if (streamed->error) std::rethrow_exception(streamed->error);
        f.cues = std::move(streamed->cues);
    } else {
        f.cues = r.required<std::vector<Cue>>("cues");
    }
    f.audioDeviceUID = r.maybe<QString>("audioDeviceUID");
    f.masterVolume = r.maybe<double>("masterVolume");
    f.masterVideo = r.maybe<double>("masterVideo");
    f.midiMappings = r.maybe<std::map<QString, MIDITrigger>>("midiMappings");
    f.mapping = r.maybe<OutputMapping>("mapping");
    f.outputs = r.maybe<std::vector<OutputConfig>>("outputs");
    f.layout = r.maybe<ScreenLayout>("layout");
    f.monitors = r.maybe<std::vector<ControlMonitor>>("monitors");
    f.schedule = r.maybe<ShowSchedule>("schedule");
    f.gridPlay = r.maybe<bool>("gridPlay");
    f.gridEmptyStops = r.maybe<bool>("gridEmptyStops");
    f.projection = r.maybe<ProjectionStudy>("projection");
    return f;
}

Json ShowFile::toJson() const { return toJson(true); }

Json ShowFile::toJson(bool withCues) const {
    return json::ObjectWriter()
        .put("format", std::string(kFormat))
        .put("version", kVersion)
        .put("name", name)
        .put("cues", withCues ? cues : std::vector<Cue>{})
        .putIf("audioDeviceUID", audioDeviceUID)
        .putIf("masterVolume", masterVolume)
        .putIf("masterVideo", masterVideo)
        .putIf("midiMappings", midiMappings)
        .putIf("outputs", outputs)
        .putIf("layout", layout)
        .putIf("monitors", monitors)
        .putIf("schedule", schedule)
        .putIf("gridPlay", gridPlay)
        .putIf("gridEmptyStops", gridEmptyStops)
        .putIf("projection", projection)
        .take();
}

ShowFile ShowFile::decode(std::string_view text) {
    if (qint64(text.size()) > kMaxFileBytes) json::fail("", "il file è troppo grande per essere uno show");
    if (FastReader fast; fast.read(text)) {
        if (fast.tooMany) json::fail("", "il file contiene troppi valori per essere uno show");
        if (!fast.streamed) return fromJson(fast.root);
        StreamedCues cues{std::move(fast.cues), fast.cueError};
        return fromJson(fast.root, {}, 0, &cues);
    }
    StreamingReader reader;
    Json::sax_parse(text.begin(), text.end(), &reader);
    if (reader.tooMany) json::fail("", "il file contiene troppi valori per essere uno show");
    if (reader.syntax) throw *reader.syntax;
    if (!reader.streamed) return fromJson(reader.root);
    StreamedCues cues{std::move(reader.cues), reader.cueError};
    return fromJson(reader.root, {}, 0, &cues);
}

std::string ShowFile::encodePretty() const {
    // The show without its cues, then each cue printed from its own small
    // tree into the list's place: the same text as printing one whole tree,
    // without ever building it. Texts hold no raw line breaks (they are
    // escaped), so the list's place is found by its line and each cue's
    // lines take the list's indentation.
    std::string text = json::dumpPretty(toJson(false));
    if (cues.empty()) return text;
    static constexpr std::string_view kPlace = "\n  \"cues\": []";
    const size_t at = text.find(kPlace);
    if (at == std::string::npos) return json::dumpPretty(toJson());
    std::string list;
    list.reserve(cues.size() * 2048);
    list += "\n  \"cues\": [";
    for (size_t i = 0; i < cues.size(); ++i) {
        list += i ? ",\n    " : "\n    ";
        const std::string one = json::dumpPretty(json::encode(cues[i]));
        size_t from = 0;
        for (size_t nl; (nl = one.find('\n', from)) != std::string::npos; from = nl + 1) {
            list.append(one, from, nl + 1 - from);
            list += "    ";
        }
        list.append(one, from, std::string::npos);
    }
    list += "\n  ]";
    text.replace(at, kPlace.size(), list);
    return text;
}

std::string ShowFile::encodeCompact() const { return json::dumpCompact(toJson()); }

ShowFile ShowFile::read(const QString& filePath) {
    // Opened without waiting and checked on the descriptor: a FIFO or a device
    // (even one put in the file's place after a check) is never read.
    const QByteArray native = QFile::encodeName(filePath);
    int fd = -1;
    if (!native.isEmpty()) {
        do {
            fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) json::fail("", (errno == ENOENT || errno == ENOTDIR || native.isEmpty()) ? "il file non esiste" : "il file non si può leggere");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) json::fail("", "il file non si può leggere");
    if (!S_ISREG(st.st_mode)) json::fail("", "non è un file normale");
    if (qint64(st.st_size) > kMaxFileBytes) json::fail("", "il file è troppo grande per essere uno show");
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    for (;;) {
        // A file that grew since fstat is read up to one byte past the cap.
        if (got == bytes.size()) {
            if (qint64(got) > kMaxFileBytes) break;
            bytes.resize(std::min<size_t>(size_t(kMaxFileBytes) + 1, std::max<size_t>(got * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            json::fail("", "il file non si può leggere");
        }
        if (n == 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return decode(bytes);
}

std::optional<QString> ShowFile::write(const QString& filePath) const {
    // Encode first: nothing touches the disk unless the text is complete.
    std::string text;
    try {
        text = encodePretty();
        text += '\n';
    } catch (const std::exception&) {
        return QStringLiteral("lo show non si può convertire in testo");
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        // Name what is in the way: the file itself, or its folder.
        const QFileInfo info(filePath);
        if (info.isDir()) return QStringLiteral("«%1» è una cartella, non un file").arg(info.absoluteFilePath());
        if (info.exists() && !info.isWritable())
            return QStringLiteral("il file «%1» è in sola lettura").arg(info.absoluteFilePath());
        if (!info.absoluteDir().exists())
            return QStringLiteral("la cartella «%1» non esiste").arg(info.absolutePath());
        QString text = QStringLiteral("non si può scrivere nella cartella «%1»").arg(info.absolutePath());
        if (const QString system = file.errorString(); !system.isEmpty()) text += QStringLiteral(": ") + system;
        return text;
    }
    // Written through the descriptor so that the reason is the failed call's
    // own errno (Qt's buffered write reports "Unknown error" on a full disk);
    // synced before the rename, so a delayed failure keeps the old file too.
    const int fd = file.handle();
    const char* data = text.data();
    size_t left = text.size();
    int failure = 0;
    while (left > 0 && !failure) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno != EINTR) failure = errno;
            continue;
        }
        if (n == 0) failure = EIO;
        data += n;
        left -= size_t(n);
    }
    if (!failure && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
    if (failure) {
        file.cancelWriting();
        return QStringLiteral("la scrittura del file «%1» non è riuscita: %2").arg(filePath, qt_error_string(failure));
    }
    if (!file.commit())
        return QStringLiteral("il file «%1» non si può sostituire: %2").arg(filePath, file.errorString());
    return std::nullopt;
}

std::vector<OutputConfig> ShowFile::outputsToApply(const OutputConfig& current) const {
    if (outputs && !outputs->empty()) return *outputs;
    OutputConfig o = current;
    o.region = NormRect::full();
    o.mapping = mapping.value_or(OutputMapping{});
    return {o};
}

void ShowFile::adoptLegacyMapping(const OutputConfig& current) {
    if (!outputs || outputs->empty()) outputs = outputsToApply(current);
    mapping.reset();
}

}  // namespace zevor
