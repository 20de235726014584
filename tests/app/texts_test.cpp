// The shell's Italian texts, byte for byte: a changed word is a changed
// screen in the guide, the tutorial pictures and the operator's habits.
#include "shell/Texts.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace zevor;

namespace {

// Guards the wording the application shows, in two ways. A small scanner pulls the string literals
// out of C++ source text, and two tests run it over the source tree on disk, one searching for a
// forbidden word and one for characters the font cannot draw; a third test checks the scanner on a
// crafted sample. The remaining tests compare the compiled constants and the text-building
// functions with literal expected text. The tree is found through ZEVOR_SOURCE_DIR, so the sources
// must be present when the tests run.
bool identifierChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// A quote inside a number (1'000) separates digits; elsewhere it opens a
// character (u'"' too).
bool digitSeparator(const QString& code, qsizetype quote) {
    // Walks back to the start of the letters and digits that touch the quote and judges by the
    // first of them, not by the nearest. In 0x1f'00 the nearest is the letter f, but the run
    // starts with 0, so the quote separates digits. In u8'x' the nearest is the digit 8, but the
    // run starts with u, so the quote opens a character. With nothing touching the quote the run
    // is empty and the answer is false.
    qsizetype start = quote;
    while (start > 0 && identifierChar(code[start - 1])) --start;
    return start < quote && code[start].isDigit();
}

// The quoted texts of a source file, comments left out.
QStringList quotedTexts(const QString& code) {
    // A single pass in which each branch consumes a whole comment or literal and leaves i on its
    // last character, for the loop's ++i to step past. This is what keeps a // inside a string
    // from starting a comment, and a quote inside a comment from starting a string. Texts come out
    // as written in the source: escapes are not decoded and adjacent literals are not joined.
    QStringList out;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        if (c == u'/' && i + 1 < n && code[i + 1] == u'/') {
            i = code.indexOf(u'\n', i);
            // A comment on the last line may have no newline after it. Without the break, -1 would
            // be stepped to 0 and the scan would start over without end.
            if (i < 0) break;
        } else if (c == u'/' && i + 1 < n && code[i + 1] == u'*') {
            i = code.indexOf(QStringLiteral("*/"), i + 2);
            if (i < 0) break;
            ++i;
        } else if (c == u'"' && i > 0 && code[i - 1] == u'R') {
            // A raw string has no escapes and ends only at its own delimiter, so it must be tried
            // before the ordinary quote. For R"x(Mac "uno")x" the characters between the quote and
            // the parenthesis give x, the closing mark becomes )x" and the quotes around uno stay
            // part of the text.
            const qsizetype open = code.indexOf(u'(', i);
            if (open < 0) break;
            const QString close = u')' + code.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = code.indexOf(close, open);
            if (end < 0) break;
            out << code.mid(open + 1, end - open - 1);
            i = end + close.size() - 1;
        } else if (c == u'"' || (c == u'\'' && !digitSeparator(code, i))) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal. If the closing quote is absent, j stops at n or one past it; mid() clips to
            // what is there and the outer loop ends.
            qsizetype j = i + 1;
            while (j < n && code[j] != c) j += code[j] == u'\\' ? 2 : 1;
            // Character literals are consumed but not returned. Skipping over them matters all the
            // same: the double quote in '"' would otherwise open a string and turn text and code
            // around for the rest of the file.
            if (c == u'"') out << code.mid(i + 1, j - i - 1);
            i = j;
        }
    }
    return out;
}

}  // namespace

// On this system the operator's machine is a computer: a text that names it
// a Mac came over with the words of another platform.
TEST(ShellTexts, NoTextCallsTheComputerAMac) {
    // The word boundaries let Macro or Macchina pass, and the match is case-sensitive, so a
    // lower-case mac in a path or an identifier is not reported.
    const QRegularExpression mac(QStringLiteral("\\bMacs?\\b"));
    QStringList found;
    // An iterator over a wrong or empty folder simply yields no files, and the search would then
    // pass without having read anything. One text known to be in the sources has to turn up, whole
    // and unchanged, to prove that the scan worked; if that text is reworded, the comparison below
    // must follow.
    bool sawCatalogue = false;
    // The tests folder is not scanned, since the samples in this file contain the very word being
    // looked for.
    for (const char* folder : {"/src", "/apps", "/tools"}) {
        QDirIterator it(QStringLiteral(ZEVOR_SOURCE_DIR) + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            for (const QString& text : quotedTexts(QString::fromUtf8(f.readAll()))) {
                if (text.contains(mac)) found << f.fileName() + QStringLiteral(": ") + text;
                sawCatalogue |= text == QStringLiteral("Computer di riserva");
            }
        }
    }
    EXPECT_TRUE(sawCatalogue) << "the scan read no texts";
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(ShellTexts, QuotedTextsLeaveCommentsOut) {
    // Puts the hard cases next to each other: a quoted word inside a block comment and after a
    // line comment, escaped quotes, digit separators, a double quote as a character with and
    // without a prefix, and a raw string. In 0x1'0f'00 the runs before the two quotes are 0x1 and
    // 0f; both start with 0, so neither quote opens a character. A slip in one case shifts the
    // pairing of the quotes that follow and shows up in the result.
    const QString code = QStringLiteral(
        "// a Mac\n/* \"Mac\" */ auto a = \"Mac di \\\"x\\\"\"; int n = 0x1'0f'00; char q = '\"', w = u'\"';\n"
        "auto r = R\"x(Mac \"uno\")x\"; // \"not\"\n");
    // The first text keeps its backslashes, as the scanner returns source spelling and not the
    // value of the string.
    EXPECT_EQ(quotedTexts(code), (QStringList{QStringLiteral("Mac di \\\"x\\\""), QStringLiteral("Mac \"uno\"")}));
}

TEST(ShellTexts, EveryTextIsVerbatim) {
    // The expected side is kept as plain bytes and decoded as UTF-8 in the loop, because the texts
    // hold accents, dashes, ellipses and symbols.
    struct Row {
        const QString& text;
        const char* verbatim;
    };
    // Only constants with a row here are compared, so a new one needs its own row and a reworded
    // one must be changed in both places. Spaces count, as in the leading one of " s", and
    // placeholders such as %1 are compared unfilled.
    const Row rows[] = {
        {texts::edited, " — modificato"},
        {texts::sidebarTip, "Mostra o nascondi il menu laterale"},
        {texts::newButton, "Nuovo"},
        {texts::newTip, "Nuovo show (Ctrl+N)"},
        {texts::openButton, "Apri"},
        {texts::openTip, "Apri uno show (Ctrl+O)"},
        {texts::save, "Salva"},
        {texts::saveTip, "Salva lo show (Ctrl+S)"},
        {texts::prepareTip, "PREPARA (Ctrl+1): palco, proiettori, mapping, controller MIDI/OSC"},
        {texts::programTip, "PROGRAMMA (Ctrl+2): aggiungi media e crea i cue"},
        {texts::liveTip, "LIVE (Ctrl+3): GO, standby e stop; le modifiche sono bloccate"},
        {texts::saveAsButton, "Salva come…"},
        {texts::saveAsTip, "Salva con nome… (Ctrl+Maiusc+S)"},
        {texts::stage, "PALCO"},
        {texts::stageTip, "Configura il palco: schermi e uscite"},
        {texts::operatorScreenWarning, "⚠︎ Uscita sullo schermo di regia"},
        {texts::operatorScreenWarningTip, "Un'uscita è a tutto schermo sul display principale: copre lo schermo da cui comandi lo show."},
        {texts::outputDisplayTip, "Display della prima uscita"},
        {texts::windowed, "In finestra"},
        {texts::windowedTip, "La prima uscita si apre in una finestra invece che a tutto schermo"},
        {texts::outputOn, "USCITA ON"},
        {texts::outputOnTip, "Accende o spegne le uscite verso i proiettori (Ctrl+Shift+O)"},
        {texts::midiLearn, "MIDI LEARN"},
        {texts::midiLearnTip, "Premi MIDI LEARN: i comandi diventano viola. Clicca un comando e premi il tasto o muovi il fader sul controller. Tasto destro su un comando per togliere l'assegnazione."},
        {texts::guideTip, "Guida di KIVO Zevor (F1)"},
        {texts::tutorialTip, "Tutorial: lezioni passo passo"},
        {texts::noDisplay, "Nessun display"},
        {texts::notConnected, "⚠︎ Non collegato"},
        {texts::program, "PROGRAM"},
        {texts::preview, "PREVIEW"},
        {texts::programTipCaption, "PROGRAM (verde) mostra ciò che va ai proiettori."},
        {texts::previewTipCaption, "PREVIEW (arancione) mostra il cue in standby, già pronto."},
        {texts::go, "GO"},
        {texts::goTip, "GO lancia lo standby con la transizione del cue (barra spaziatrice)"},
        {texts::cut, "Cut"},
        {texts::cutTip, "Lancia lo standby con uno stacco"},
        {texts::mix, "Mix"},
        {texts::mixTip, "Lancia lo standby in dissolvenza, nella durata del campo col cronometro"},
        {texts::throughBlack, "Via nero"},
        {texts::throughBlackTip, "Lancia lo standby passando dal nero, nella durata del campo col cronometro"},
        {texts::durationTip, "Durata di Mix, Via nero e FTB"},
        {texts::seconds, " s"},
        {texts::ftb, "FTB"},
        {texts::ftbTip, "FTB sfuma a nero (solo lo schermo di destinazione, se ne hai scelto uno)"},
        {texts::freeze, "Freeze"},
        {texts::freezeTip, "Congela l'immagine in uscita"},
        {texts::series, "Serie"},
        {texts::seriesTip, "Dopo ogni GO lo standby passa al cue successivo"},
        {texts::previousStandbyTip, "Standby sul cue precedente"},
        {texts::nextStandbyTip, "Standby sul cue successivo"},
        {texts::masterVideoTip, "Master video: luminosità di tutte le uscite (doppio clic: 100 %)"},
        {texts::stop, "STOP"},
        {texts::tbarTip, "Trascinala verso il basso per dissolvere a mano: oltre metà corsa il passaggio si completa, altrimenti torna indietro."},
        {texts::tbarTipUp, "Trascinala verso l'alto per dissolvere a mano: oltre metà corsa il passaggio si completa, altrimenti torna indietro."},
        {texts::stopTip, "STOP (Esc) ferma tutto subito"},
        {texts::noClock, "--:--"},
        {texts::cues, "CUE"},
        {texts::grid, "Griglia"},
        {texts::list, "Lista"},
        {texts::inspector, "INSPECTOR"},
        {texts::gridPlay, "Play in griglia"},
        {texts::gridPlayTip, "Ogni cue sostituisce solo ciò che suona sulla sua riga della griglia"},
        {texts::clearMessageTip, "Cancella il messaggio"},
        {texts::identifyScreens, "Identifica schermi"},
        {texts::identifyScreensTip, "Mostra su ogni display il suo nome e le uscite"},
        {texts::showMenu, "Show"},
        {texts::newShow, "Nuovo show"},
        {texts::openShow, "Apri…"},
        {texts::saveAs, "Salva con nome…"},
        {texts::settingsEntry, "Impostazioni…"},
        {texts::quit, "Esci"},
        {texts::cueMenu, "Cue"},
        {texts::generator, "Generatore"},
        {texts::duplicateCue, "Duplica cue"},
        {texts::deleteCue, "Elimina cue"},
        {texts::renumberCues, "Rinumera i cue"},
        {texts::modeMenu, "Modalità"},
        {texts::outputMenu, "Uscita"},
        {texts::outputLit, "Uscita accesa"},
        {texts::windowsMenu, "Finestre"},
        {texts::helpMenu, "Aiuto"},
        {texts::tapTempo, "Tap tempo"},
        {texts::addMedia, "Aggiungi media"},
        {texts::addBlackout, "Cue di nero"},
        {texts::addText, "Testo"},
        {texts::addEmptySlot, "Riquadro vuoto"},
        {texts::addComposition, "Composizione"},
        {texts::addSequence, "Sequenza di immagini…"},
        {texts::addTimeline, "Timeline"},
        {texts::addBoard, "Tabellone a premi"},
        {texts::monitorsEntry, "Monitor di controllo…"},
        {texts::add, "AGGIUNGI"},
        {texts::live, "LIVE"},
        {texts::generatorEntry, "Generatore ▸"},
        {texts::multiview, "Multiview"},
        {texts::monitorsTitle, "Monitor di controllo"},
        {texts::monitorsHint, "Schermi per la regia: mostrano PREVIEW, PROGRAM o entrambi con gli schermi del palco."},
        {texts::addMonitor, "Aggiungi monitor"},
        {texts::refreshDisplays, "Aggiorna display"},
        {texts::done, "Fine"},
        {texts::noMonitors, "Nessun monitor di controllo."},
        {texts::monitorOnTip, "Acceso"},
        {texts::remove, "Rimuovi"},
        {texts::settingsTitle, "Impostazioni"},
        {texts::showSplash, "Mostra la schermata iniziale"},
        {texts::showSplashTip, "All'avvio mostra per un attimo il nome e la versione di KIVO Zevor"},
        {texts::generalTab, "Generale"},
        {texts::remoteTab, "Controllo remoto"},
        {texts::videoShareTab, "PipeWire e NDI"},
        {texts::remoteTabPending, "Le impostazioni del controllo remoto non sono ancora disponibili."},
        {texts::videoShareTabPending, "Le impostazioni di PipeWire e NDI non sono ancora disponibili."},
        {texts::legalTitle, "Note legali"},
        {texts::accept, "Accetto"},
        {texts::appName, "KIVO Zevor"},
        {texts::legalNotice, "KIVO Zevor è uno strumento di regia per spettacoli dal vivo.\n\nUsi il programma sotto la tua responsabilità: prima di ogni spettacolo verifica uscite, proiettori e audio. I media che proietti devono essere tuoi o usati con il permesso di chi ne detiene i diritti.\n\nIl programma usa librerie di terze parti (tra cui Qt, FFmpeg, libmpv, Poppler), ciascuna con la propria licenza."},
        {texts::startLog, "Avvio"},
        {texts::singleInstanceUnavailable, "Istanza unica non disponibile: "},
        {texts::folderNotCreated, "la cartella «%1» non si può creare: %2"},
        {texts::folderNotReadable, "la cartella «%1» non si può leggere: %2"},
        {texts::folderNotOurs, "«%1» non è una cartella di questo utente"},
        {texts::folderOpenToOthers, "la cartella «%1» è aperta ad altri utenti"},
        {texts::lockNotOpened, "il file «%1» non si può aprire: %2"},
        {texts::removeMidiAssignment, "Rimuovi assegnazione MIDI"},
        {texts::remoteBadgeTip, "Controllo remoto OSC/MIDI — clic per le impostazioni (Ctrl+,)"},
        {texts::remoteOff, "Remoto spento"},
        {texts::audioOutput, "Uscita audio"},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each text that differs.
    for (const Row& r : rows) EXPECT_EQ(r.text, QString::fromUtf8(r.verbatim));
}

// The functions are checked with sample values, which fixes the punctuation and spacing around the
// inserted part: brackets for a shortcut or a device name, guillemets for a show, a comma and a
// space between file names.
TEST(ShellTexts, TextsWithValues) {
    EXPECT_EQ(texts::pageOf(3, 12), "Pagina 3 di 12");
    EXPECT_EQ(texts::withShortcut("Aggiungi media", "Ctrl+I"), "Aggiungi media (Ctrl+I)");
    EXPECT_EQ(texts::version("1.2"), "Versione 1.2");
    EXPECT_EQ(texts::notConnectedNamed("HDMI-1"), "⚠︎ Non collegato (HDMI-1)");
    EXPECT_EQ(texts::audioNotConnected("USB"), "⚠︎ Non collegata (USB)");
    EXPECT_EQ(texts::audioDevice("Altoparlanti", 2), "Altoparlanti (2 ch)");
    EXPECT_EQ(texts::showRefusedInLive("gala.json"),
              "Show «gala.json» non aperto: in LIVE lo show in onda non si interrompe. Passa a PROGRAMMA per aprirlo.");
    EXPECT_EQ(texts::unsupportedFiles({"a.xyz", "b.abc"}), "File non supportati: a.xyz, b.abc");
    // Unlike the functions above, this is a constant whose %1 the caller fills with arg(); the
    // guillemets belong to the constant and not to the value.
    EXPECT_EQ(texts::folderNotOurs.arg("/run/x"), "«/run/x» non è una cartella di questo utente");
}

// A symbol the font lacks is drawn as an empty box: every character outside
// ASCII that the sources show (the texts units and the views' own labels) is
// in the font the application draws with, the one the set-up installs.
TEST(ShellTexts, EverySymbolShownHasAGlyphInTheApplicationsFont) {
    const QFontMetrics metrics(QApplication::font());
    // Keyed by code point, with the files that show the character, so a symbol used in many places
    // gives one failure that lists them.
    std::map<char32_t, QStringList> missing;
    int texts = 0;
    QDirIterator files(QStringLiteral(ZEVOR_SOURCE_DIR "/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        // Shortens the path for the report: the part from the first /src/ on, without its leading
        // slash, as in src/shell/Texts.h.
        const QString name = path.mid(path.indexOf(QStringLiteral("/src/")) + 1);
        for (const QString& t : quotedTexts(QString::fromUtf8(f.readAll()))) {
            ++texts;
            // Works on whole code points, as a symbol beyond U+FFFF takes two QChars and neither
            // half could be looked up alone. The order of the conditions below matters: missing[c]
            // creates an entry when it is read, so it may be reached only once the font is known
            // to lack the character, or a drawable symbol would be reported too.
            for (const char32_t c : t.toUcs4())
                if (c > 0x7f && !metrics.inFontUcs4(c) && !missing[c].contains(name)) missing[c] << name;
        }
    }
    // A floor and not an exact count: it fails when the scan finds too little to mean anything,
    // and leaves room for texts to come and go.
    EXPECT_GT(texts, 1000);
    // The texts units themselves are among the files read.
    for (const char* unit : {"src/shell/Texts.h", "src/control/Texts.h", "src/playback/Texts.h", "src/programming/Texts.h"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(ZEVOR_SOURCE_DIR "/") + QString::fromLatin1(unit))) << unit;
    // ADD_FAILURE does not stop the test, so all the lacking characters are listed in one run,
    // with the code in hexadecimal, the character itself, the font family and the files.
    for (const auto& [c, where] : missing)
        ADD_FAILURE() << "U+" << QString::number(uint(c), 16).toUpper().toStdString() << " («"
                      << QString::fromUcs4(&c, 1).toStdString() << "») manca nel font "
                      << QFontInfo(QApplication::font()).family().toStdString() << ": "
                      << where.join(QStringLiteral(", ")).toStdString();
}
