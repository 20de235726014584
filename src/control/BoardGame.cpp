/*
 * Plays the moves of a prize board that lives in a cue of the show. A move finds its cue through
 * target() and hands a small change to update(), which edits a copy of the board and gives the
 * host a new cue list when the board differs. Eliminating a prize and confirming a box add steps
 * to the board's history, which undo() takes off again. press() changes nothing itself: it turns a
 * number into a move that goes back through the host. Exit sounds come after the change is stored
 * and only when a step was really added.
 */
#include "control/BoardGame.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

bool isBlank(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); }

// Only spaces and tabs count as blank here, so a lone line break is text.
bool hasText(const QString& s) {
    for (QChar ch : s)
        if (!isBlank(ch)) return true;
    return false;
}

// Keeps the prizes, the boxes and the offer's text; only the progress of the game goes.
// resetGame() passes it straight to update(), and shuffle() runs it before dealing.
void resetState(BoardSpec& b) {
    b.history.clear();
    b.highlighted.reset();
    b.revealing.reset();
    b.offerState = BoardOfferState::hidden;
}

// A short whoosh: noise through a resonance sweeping down, with a soft
// swell and fall, as 16-bit mono WAV.
QByteArray makeWhoosh() {
    const int rate = 44100;
    // Multiplied before dividing, so the integers stay exact: 44100 * 6 / 10 = 26460 samples,
    // which is 0.6 s and 52920 bytes of PCM.
    const int n = rate * 6 / 10;
    QByteArray pcm(n * 2, Qt::Uninitialized);
    // The xorshift below would stay at zero for ever if it started there. A fixed start gives the
    // same noise on each run.
    uint32_t seed = 0x2545F491u;
    double y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double noise = double(seed) / 4294967295.0 * 2 - 1;
        // The resonance falls from 2400 Hz towards 2400 * 0.15 = 360 Hz and passes about 930 Hz
        // halfway.
        const double f = 2400 * std::pow(0.15, t);
        const double r = 0.985;
        const double w = 2 * M_PI * f / rate;
        // A two-pole resonator fed with noise; y1 and y2 are its last two outputs. It stays stable
        // because r is below 1, and 1 - r keeps the input small against the gain at the resonance.
        const double y = noise * (1 - r) + 2 * r * std::cos(w) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        // Starts at zero and falls back to nearly zero, so neither end clicks. The exponent moves
        // the peak forward to t of about 0.31, roughly 0.19 s in.
        const double env = std::sin(M_PI * std::pow(t, 0.6));
        // Held to the range first, because converting a double that does not fit into qint16 is
        // undefined.
        const auto v = qint16(std::clamp(y * env * 9000.0, -32767.0, 32767.0));
        qToLittleEndian<qint16>(v, pcm.data() + 2 * i);
    }
    QByteArray wav;
    auto u32 = [&](uint32_t v) { char b[4]; qToLittleEndian<uint32_t>(v, b); wav.append(b, 4); };
    auto u16 = [&](uint16_t v) { char b[2]; qToLittleEndian<uint16_t>(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36. With 52920 bytes of samples it writes 52956.
    u32(uint32_t(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // In order: chunk length, PCM format, one channel, sample rate, bytes per second, bytes per
    // sample frame, bits per sample.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(uint32_t(pcm.size()));
    wav.append(pcm);
    return wav;
}

}  // namespace

// The outcome stays for the life of the process, a failure included, so a file added or removed
// later is not noticed. The first call needs the application object, whose folder it asks for.
std::optional<QString> BoardGame::whooshPath() {
    // Looked up once: beside the program or in its share folder, else made
    // once in the user's cache.
    static const std::optional<QString> path = []() -> std::optional<QString> {
        const QString dir = QCoreApplication::applicationDirPath();
        for (const QString& p : {dir + QStringLiteral("/board-whoosh.wav"),
                                 dir + QStringLiteral("/../share/dorbel/board-whoosh.wav")})
            if (QFileInfo(p).isFile()) return QFileInfo(p).absoluteFilePath();
        const QString cache = systemAppPaths().cacheFolder();
        if (cache.isEmpty() || !QDir().mkpath(cache)) return std::nullopt;
        const QString made = cache + QStringLiteral("/board-whoosh.wav");
        if (QFileInfo(made).isFile()) return made;
        // QSaveFile puts the file in place only on commit. A write cut short therefore leaves no
        // partial file for the check above to accept on the next run.
        QSaveFile f(made);
        if (!f.open(QIODevice::WriteOnly)) return std::nullopt;
        f.write(makeWhoosh());
        if (!f.commit()) return std::nullopt;
        return made;
    }();
    return path;
}

// A given id is passed on unchecked; update() and press() do nothing when it is not in the list.
std::optional<QUuid> BoardGame::target(const std::optional<QUuid>& cueID) const {
    return cueID ? cueID : activeBoardID();
}

// The index holds only until the cue list is next replaced, so look it up again after a change.
std::optional<size_t> BoardGame::indexOf(const QUuid& id) const {
    const auto& cues = host_.cues();
    for (size_t i = 0; i < cues.size(); ++i)
        if (cues[i].id == id) return i;
    return std::nullopt;
}

void BoardGame::eliminate(const QUuid& prizeID, const std::optional<QUuid>& cueID) {
    const auto t = target(cueID);
    if (!t) return;
    bool stepped = false;
    // update() runs the change before it returns, so stepped is settled when the sound is decided.
    // An unknown prize or one already out leaves it false.
    update(*t, [&](BoardSpec& b) {
        if (!b.prize(prizeID) || b.eliminated().count(prizeID)) return;
        b.history.push_back(BoardStep{prizeID, std::nullopt});
        if (b.highlighted == prizeID) b.highlighted.reset();
        stepped = true;
    });
    if (stepped) playExitSound(t, prizeID);
}

// Only starts a reveal; the prize stays on the board and the history is untouched until
// confirmReveal().
void BoardGame::openBox(int box, const std::optional<QUuid>& cueID) {
    const auto t = target(cueID);
    if (!t) return;
    update(*t, [&](BoardSpec& b) {
        // One reveal at a time: while a box is open, a further one is turned down, as is a box
        // already played.
        if (b.revealing || b.openedBoxes().count(box)) return;
        const auto prize = b.prizeInBox(box);
        if (!prize || b.eliminated().count(prize->id)) return;
        b.revealing = box;
        b.highlighted.reset();
    });
}

void BoardGame::confirmReveal(const std::optional<QUuid>& cueID) {
    const auto t = target(cueID);
    if (!t) return;
    std::optional<QUuid> stepped;
    update(*t, [&](BoardSpec& b) {
        if (!b.revealing) return;
        const int box = *b.revealing;
        // Boxes count from 1 while the vector counts from 0, so box 3 is boxes[2]. When the box or
        // its prize cannot be found, the reveal stays open.
        if (box < 1 || size_t(box) > b.boxes.size()) return;
        const auto& id = b.boxes[size_t(box - 1)];
        if (!id || !b.prize(*id)) return;
        // A prize leaves the board once: a reveal of a prize already out only closes.
        if (!b.eliminated().count(*id)) {
            b.history.push_back(BoardStep{*id, box});
            stepped = *id;
        }
        b.revealing.reset();
    });
    if (stepped) playExitSound(t, *stepped);
}

// On a reveal board the first press of a number opens its box and a second press of the same
// number confirms it. On other boards the number picks the prize directly.
void BoardGame::press(int number, const std::optional<QUuid>& cueID) {
    const auto t = target(cueID);
    if (!t) return;
    const auto i = indexOf(*t);
    if (!i || !host_.cues()[*i].board) return;
    // A copy, because a move may replace the cue list while the prize id is still passed by
    // reference.
    const BoardSpec b = *host_.cues()[*i].board;
    if (b.reveal) {
        if (b.revealing == number)
            host_.confirmRevealMove(t);
        else
            host_.openBoxMove(number, t);
        return;
    }
    if (number >= 1 && size_t(number) <= b.prizes.size()) host_.eliminateMove(b.prizes[size_t(number - 1)].id, t);
}

void BoardGame::highlight(const std::optional<QUuid>& prizeID, const std::optional<QUuid>& cueID) {
    const auto t = target(cueID);
    if (!t) return;
    // Naming the highlighted prize again clears the highlight, and so does passing no prize.
    update(*t, [&](BoardSpec& b) { b.highlighted = b.highlighted == prizeID ? std::nullopt : prizeID; });
}

// An open reveal counts as the latest move and is closed first; only the next undo removes a step.
// The highlight and the offer are not brought back.
void BoardGame::undo(const std::optional<QUuid>& cueID) {
    const auto t = target(cueID);
    if (!t) return;
    update(*t, [&](BoardSpec& b) {
        if (b.revealing)
            b.revealing.reset();
        else if (!b.history.empty())
            b.history.pop_back();
    });
}

void BoardGame::offerText(const QString& text, const std::optional<QUuid>& cueID) {
    if (const auto t = target(cueID)) update(*t, [&](BoardSpec& b) { b.offerText = BoardSpec::cappedOfferText(text); });
}

void BoardGame::offerShow(const std::optional<QUuid>& cueID) {
    if (const auto t = target(cueID))
        update(*t, [&](BoardSpec& b) {
            // A text is all it needs: an offer accepted or refused earlier becomes pending again.
            if (hasText(b.offerText)) b.offerState = BoardOfferState::pending;
        });
}

void BoardGame::offerAccept(const std::optional<QUuid>& cueID) {
    if (const auto t = target(cueID))
        update(*t, [&](BoardSpec& b) {
            if (b.offerState == BoardOfferState::pending) b.offerState = BoardOfferState::accepted;
        });
}

void BoardGame::offerRefuse(const std::optional<QUuid>& cueID) {
    if (const auto t = target(cueID))
        update(*t, [&](BoardSpec& b) {
            if (b.offerState == BoardOfferState::pending) b.offerState = BoardOfferState::refused;
        });
}

void BoardGame::offerHide(const std::optional<QUuid>& cueID) {
    if (const auto t = target(cueID))
        update(*t, [&](BoardSpec& b) {
            // A refused offer keeps its state here; offerShow() or a reset moves it on.
            if (b.offerState == BoardOfferState::pending || b.offerState == BoardOfferState::accepted)
                b.offerState = BoardOfferState::hidden;
        });
}

void BoardGame::resetGame(const std::optional<QUuid>& cueID) {
    if (const auto t = target(cueID)) update(*t, resetState);
}

// ---- the boards of the list ----------------------------------------------------------------

std::vector<Cue> BoardGame::boardCues() const {
    std::vector<Cue> out;
    for (const auto& c : host_.cues())
        if (c.kind == CueKind::board) out.push_back(c);
    return out;
}

std::optional<QUuid> BoardGame::activeBoardID() const {
    const auto boards = boardCues();
    if (boards.empty()) return std::nullopt;
    if (const auto console = host_.consoleCueID())
        for (const auto& b : boards)
            if (b.id == *console) return b.id;
    const auto clips = host_.clipStates();
    // Boards are the outer loop, so of several on air the first in the cue list wins, not the
    // first clip.
    for (const auto& b : boards)
        for (const auto& clip : clips)
            if (clip.cue.id == b.id) return b.id;
    return boards.front().id;
}

void BoardGame::update(const QUuid& cueID, const std::function<void(BoardSpec&)>& change) {
    const auto i = indexOf(cueID);
    if (!i) return;
    std::vector<Cue> list = host_.cues();
    BoardSpec board = list[*i].board.value_or(BoardSpec{});
    change(board);
    // A move that did nothing ends here and leaves the show unedited. A cue that had no board
    // never compares equal, so it gets its default board stored.
    if (list[*i].board == board) return;
    list[*i].board = std::move(board);
    host_.changeCues(std::move(list));
}

void BoardGame::shuffle(const std::optional<QUuid>& cueID) {
    const auto t = target(cueID);
    if (!t) return;
    update(*t, [](BoardSpec& b) {
        // Steps in the history hold box numbers of the old deal, so they must go before the boxes
        // are dealt anew.
        resetState(b);
        b.shuffleBoxes();
    });
}

void BoardGame::playExitSound(const std::optional<QUuid>& cueID, const QUuid& prizeID) {
    if (!cueID) return;
    const auto i = indexOf(*cueID);
    if (!i || !host_.cues()[*i].board) return;
    const Cue cue = host_.cues()[*i];
    const auto clips = host_.clipStates();
    if (std::none_of(clips.begin(), clips.end(), [&](const ClipState& c) { return c.cue.id == cue.id; })) return;
    if (cue.muted) return;
    const BoardSpec& b = *cue.board;
    // The two levels multiply: 0.5 on the board and 0.8 on the cue give 0.4.
    const double volume = b.soundVolume * cue.volume;
    const auto prize = b.prize(prizeID);
    // A prize's own sound plays even when exitSound is off. If its file is gone, the whoosh stands
    // in, provided exitSound is on.
    if (prize && prize->soundPath && QFileInfo(*prize->soundPath).isFile()) {
        host_.playEffect(*prize->soundPath, volume, cue);
    } else if (b.exitSound) {
        if (auto whoosh = whooshPath()) host_.playEffect(*whoosh, volume, cue);
    }
}

// Unlike playExitSound(), this ignores mute, the cue's volume, exitSound and whether the board is
// on air.
void BoardGame::previewSound(const std::optional<QUuid>& prizeID, const QUuid& cueID) {
    const auto i = indexOf(cueID);
    if (!i || !host_.cues()[*i].board) return;
    const Cue cue = host_.cues()[*i];
    const BoardSpec& b = *cue.board;
    const auto prize = prizeID ? b.prize(*prizeID) : std::nullopt;
    if (prize && prize->soundPath && QFileInfo(*prize->soundPath).isFile())
        host_.playEffect(*prize->soundPath, b.soundVolume, cue);
    else if (auto whoosh = whooshPath())
        host_.playEffect(*whoosh, b.soundVolume, cue);
}

}  // namespace zevor
