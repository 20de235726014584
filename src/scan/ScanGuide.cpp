/*
 * Supplies the fixed Italian help text on scanning a stage, from preparing the room to fixing the
 * tablet for projector calibration. The content is built in code on each call and returned by
 * value, so callers share no list and may change their copy. Nothing is loaded, looked up or
 * checked here: a symbol is passed on as a bare name, and it is for whoever shows the entry to
 * turn it into a picture.
 */
#include "scan/ScanGuide.h"

namespace zevor::scan {

// The position in the list is the only ordering there is, as entries carry no number or key. The
// texts quote window titles, button labels and tablet messages word for word, such as «Fine» or
// «Modello da foto», so renaming one of those elsewhere calls for the same change here. The advice
// on photos starts at 50, well above the 20 of PhotogrammetryJob::kMinimumPhotos.
std::vector<ScanGuideEntry> ScanGuide::sections() {
    // Each entry is filled by position as title, symbol, text. All three are QString, so swapping
    // two of them still compiles. The paragraphs are split into adjacent literals that the
    // compiler joins without a separator, which is why the first part ends in a space. Figures
    // depend on one another: at half a metre per second, the 3–5 minutes given for an 8 × 6 m
    // stage amount to a walk of 90 to 150 m.
    return {
        {QStringLiteral("Cosa serve"), QStringLiteral("ipad.landscape"),
         QStringLiteral("Un iPad Pro con LiDAR e l'app KIVO Scan, sulla stessa rete di questo computer (Wi-Fi o cavo). "
                        "In KIVO Zevor apri Finestre ▸ Scansione palco…: l'iPad compare nell'elenco appena l'app è aperta.")},
        {QStringLiteral("Prepara il palco"), QStringLiteral("lightbulb"),
         QStringLiteral("Accendi le luci di servizio: il LiDAR non vede al buio e la camera ha bisogno di luce uniforme. "
                        "Togli dal palco persone e oggetti che si muovono, apri i sipari e abbassa gli schermi che vuoi nel modello.")},
        {QStringLiteral("Come tenere l'iPad"), QStringLiteral("hand.raised"),
         QStringLiteral("Tienilo con due mani, in orizzontale, all'altezza del petto, con la camera rivolta verso le superfici. "
                        "Non coprire la camera e il sensore in alto a destra e muovi il corpo, non solo i polsi.")},
        {QStringLiteral("Distanze"), QStringLiteral("ruler"),
         QStringLiteral("Resta fra 1 e 3 m dalle superfici: più vicino il sensore perde la visione d'insieme, oltre i 5 m "
                        "non misura più. Per le pareti alte fai un secondo passaggio con l'iPad inclinato verso l'alto.")},
        {QStringLiteral("Da dove partire"), QStringLiteral("figure.stand"),
         QStringLiteral("Parti dal centro della platea, rivolto verso il palco. Premi «Nuova scansione» e tieni l'iPad fermo 2 secondi: "
                        "è il punto da cui KIVO Zevor orienta il modello, quindi scegli un punto che ritrovi anche dopo.")},
        {QStringLiteral("Il percorso"), QStringLiteral("figure.walk"),
         QStringLiteral("Cammina piano, circa mezzo metro al secondo: prima lungo il boccascena da sinistra a destra, poi sul palco "
                        "lungo le quinte e il fondale, infine torna al punto di partenza. Per un palco di 8 × 6 m bastano 3–5 minuti.")},
        {QStringLiteral("Controlla in KIVO Zevor"), QStringLiteral("checkmark.circle"),
         QStringLiteral("Nella finestra Scansione palco il modello cresce mentre cammini. Le zone che restano vuote o grigie vanno riprese: "
                        "torna lì e passa di nuovo più lentamente. Quando tutto è coperto premi «Fine» sull'iPad.")},
        {QStringLiteral("Messaggi sull'iPad"), QStringLiteral("exclamationmark.bubble"),
         QStringLiteral("«Più lento» vuol dire che ti muovi troppo in fretta; «Più luce» che la scena è troppo scura; «Tracciamento perso» "
                        "che l'iPad non si ritrova: torna in un punto già ripreso e tienilo fermo finché il messaggio sparisce.")},
        {QStringLiteral("Superfici difficili"), QStringLiteral("sparkles"),
         QStringLiteral("Specchi, vetri, pavimenti lucidi e tessuti neri rimandano poco al sensore e lasciano buchi. Coprili per il tempo della "
                        "scansione o riprendili da più angoli; i tulle e le reti sottili di solito non si vedono.")},
        {QStringLiteral("Rete"), QStringLiteral("wifi"),
         QStringLiteral("L'iPad e questo computer devono stare sulla stessa rete e vedersi: se l'iPad non compare, controlla che la rete "
                        "non isoli i dispositivi fra loro (reti ospiti) e che il firewall del computer lasci passare KIVO Zevor.")},
        {QStringLiteral("Luoghi grandi: importa un modello"), QStringLiteral("square.and.arrow.down"),
         QStringLiteral("Per arene, facciate e palazzetti il LiDAR non basta. Se hai il modello 3D del luogo (OBJ, glTF, FBX, USDZ) aprilo "
                        "con «Importa modello» nella finestra Scansione palco, oppure trascinalo sulla finestra; le misure restano in metri.")},
        {QStringLiteral("Luoghi grandi: modello da foto (fotogrammetria)"), QStringLiteral("photo.stack"),
         QStringLiteral("Fotografa il luogo da tanti punti (da 50 a qualche centinaio di foto, sovrapposte per almeno metà) e scegli la "
                        "cartella con «Modello da foto». KIVO Zevor ricostruisce il modello sul computer: può volerci da qualche minuto a un'ora.")},
        {QStringLiteral("Posizione fissa per la calibrazione dei proiettori"), QStringLiteral("scope"),
         QStringLiteral("Per calibrare i proiettori sul modello metti l'iPad su un treppiede in un punto fisso della platea, da cui vede tutte "
                        "le superfici, e non spostarlo finché la calibrazione non è finita.")},
    };
}

}  // namespace zevor::scan
