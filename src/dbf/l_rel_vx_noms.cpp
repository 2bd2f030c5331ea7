// REL file names in both directions, the multiband REL that claims an image,
// the data files a REL describes, the kinds of REL files and the choosers of
// REL and table files.
#include <algorithm>
#include <array>
#include <new>

#include "base/majuscules.h"
#include "dbf/l_rel_vx.h"
#include "dbf/ganxos_taules.h"
#include "dbf/nivell_jerarquic.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/iu.h"
#include "plataforma/seleccio.h"

// Ties REL files to the data files they describe, using the last letter of the REL's name, what
// the REL declares inside, and which files exist on disk. Going from data to REL, the extension
// gives a letter through SUFIXOS, and for images the folder is also searched for a REL that lists
// the image as a band. Going back, the letter gives the extension, unless the REL declares its
// bands or belongs to an old series. The kind tests build on each other in a fixed order, and the
// choosers use them to accept or refuse what the user picks. Only the choosers share state, kept
// between dialogs until ReiniciaDialegsREL.
const std::array<const char*, 6> NomsNivellJerarquicREL{
    "##CapaFull##", "##Tall##", NOM_NIVELL_PUNTS_DE_TAULA, "##Multiserie##", "##Serie##", "##Full##",
};

namespace {

constexpr const char* SECCIO_METADADES = "METADADES";
constexpr const char* CLAU_NIVELL_JERARQUIC = "hierarchyLevel";
constexpr const char* CLAU_NOM_NIVELL_JERARQUIC = "hierarchyLevelName";
constexpr const char* CLAU_FITXER_PARE = "parentIdentifierFile1";
constexpr const char* MODUL_L_REL_VX = "..\\..\\..\\include\\dbf\\l_rel_vx";
constexpr size_t MIDA_VALOR = 512;
// Counts the final terminator too, so Filtre can use at most 123 characters of its own.
constexpr size_t MAX_FILTRE_DIALEG = 124;

struct SufixExtensio {
    const char* extensio;      // without dot, lower case
    char lletra;
    const char* extensio_rel;  // what the letter gives back
    // False only for bmp. DonaNomRELDeFitxerEx ignores this flag, so x.bmp still gets xB.rel,
    // while DonaSufixRELDExtensio returns an empty text for it.
    bool de_extensio;          // DonaSufixRELDExtensio knows it
};

// The letter of each data extension; gif shares I with img.
constexpr std::array<SufixExtensio, 13> SUFIXOS{{
    {"pnt", 'T', ".pnt", true},
    {"arc", 'A', ".arc", true},
    {"nod", 'N', ".nod", true},
    {"pol", 'P', ".pol", true},
    {"img", 'I', ".img", true},
    {"gif", 'I', ".img", true},
    {"jpg", 'J', ".jpg", true},
    {"png", 'G', ".png", true},
    {"jp2", '2', ".jp2", true},
    {"j2c", 'C', ".j2c", true},
    {"sid", 'S', ".sid", true},
    {"bmp", 'B', ".bmp", false},
    {"vec", 'V', ".vec", true},
}};
constexpr std::array<char, 6> LLETRES_RASTER{'I', 'J', 'G', '2', 'C', 'S'};

bool EsLletraRaster(char lletra)
{
    return std::find(LLETRES_RASTER.begin(), LLETRES_RASTER.end(), MajusculaASCII(lletra)) != LLETRES_RASTER.end();
}

// The row of a data extension (compared whole), or null.
const SufixExtensio* CercaExtensio(std::string extensio)
{
    // Both "jpg" and ".jpg" are accepted; a single leading dot is dropped.
    if (!extensio.empty() && extensio[0] == '.')
        extensio.erase(0, 1);
    extensio = MinusculesASCII(extensio);
    for (const SufixExtensio& s : SUFIXOS)
        if (extensio == s.extensio)
            return &s;
    return nullptr;
}

// The base name of a REL (its name without folder and extension); the REL
// has no base of its own when that is the suffix letter alone.
std::string BaseNomREL(const std::string& rel) { return TreuExtensio(DonaNomSenseAdreca(rel)); }

// The folder of a file with its final separator.
std::string Carpeta(const std::string& fitxer)
{
    // An empty folder stays empty: a separator added to it would turn a name relative to the
    // current folder into one at the root.
    std::string carpeta = DonaAdreca(fitxer);
    if (!carpeta.empty())
        AfegeixSeparadorFinal(carpeta);
    return carpeta;
}

bool Existeix(const std::string& nom) { return !nom.empty() && ComprovaAccesFitxer(nom, 0) == 0; }

bool EsExtensioREL(const std::string& nom) { return IgualsSenseMajusculesASCII(DonaExtensio(nom), "rel"); }

// Tells an absent key from an empty one by passing a marker as the default: a key that is there
// with no value comes back as an empty text, not as nullopt.
std::optional<std::string> LlegeixClau(const std::string& seccio, const std::string& clau, const std::string& rel)
{
    std::string valor = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_VALOR, rel);
    if (valor == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    return valor;
}

// Unlike LlegeixClau, an absent key cannot be told apart here from one that holds the default;
// outer blanks are trimmed.
std::string LlegeixText(const std::string& seccio, const std::string& clau, const std::string& rel,
                        const char* defecte)
{
    std::string valor = GPPS_QL(seccio, clau, defecte, MIDA_VALOR, rel);
    TreuBlancsExtrems(valor);
    return valor;
}

// A decimal number that the whole text holds.
std::optional<long> LlegeixNombre(const std::string& text)
{
    std::string t = text;
    TreuBlancsExtrems(t);
    // Needed because strtol on an empty text also stops at the terminator and would pass as the
    // number 0.
    if (t.empty())
        return std::nullopt;
    char* fi = nullptr;
    const long n = std::strtol(t.c_str(), &fi, 10);
    // Anything left after the digits refuses the whole text: "12" gives 12, "12a" gives nothing.
    if (*fi)
        return std::nullopt;
    return n;
}

// The hierarchy of a REL: level and name index; none when the level is no
// number or the name is unknown or belongs to another level.
struct NivellJerarquic {
    std::optional<uint8_t> nivell;
    std::string nom;
    int index_nom = -1;
};

// Level and name are read independently and are not checked against each other here;
// DonaNivellJerarquicREL does that. Unreadable values stay as an empty nivell or an index_nom of
// -1, with no message.
NivellJerarquic LlegeixNivellJerarquic(const std::string& rel)
{
    NivellJerarquic n;
    // A REL without the key counts as "005", which base 10 reads as 5. DonaIndexCodiAmbit then
    // turns the code into the level index that the rest of the code compares.
    if (std::optional<long> codi = LlegeixNombre(LlegeixText(SECCIO_METADADES, CLAU_NIVELL_JERARQUIC, rel, "005")))
        n.nivell = DonaIndexCodiAmbit(*codi);
    // An absent name counts as the first one in the table, index 0. The comparison below is exact,
    // including case.
    n.nom = LlegeixText(SECCIO_METADADES, CLAU_NOM_NIVELL_JERARQUIC, rel, NomsNivellJerarquicREL[0]);
    for (size_t i = 0; i < NomsNivellJerarquicREL.size(); ++i)
        if (n.nom == NomsNivellJerarquicREL[i])
            n.index_nom = static_cast<int>(i);
    return n;
}

// The level each name belongs to.
uint8_t NivellDeNom(int index) { return index < 3 ? NIVELL_JERARQUIC_CAPA : NIVELL_JERARQUIC_SERIE; }

// MISSATGES runs parallel to NomsNivellJerarquicREL, so a change of order in one needs the same
// change in the other. The index must be 0 to 5, as there is no range check.
uint16_t MissatgeNomNivell(int index)
{
    static constexpr std::array<uint16_t, 6> MISSATGES{msg::Capa_full,  msg::Tall,  msg::Capa_full_punts_de_taula,
                                                       msg::Multiserie, msg::Serie, msg::Full};
    return MISSATGES[static_cast<size_t>(index)];
}

// No is the default button, and any result other than Yes counts as No, so a closed dialog does
// not confirm anything.
bool Pregunta(const std::string& text)
{
    return MostraMissatgeAmbTipus(DonaFinestraActiva(), text, nullptr, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                  IDNO) == IDYES;
}

// Visible REL files of a folder that end in the letter and ".rel".
std::vector<std::string> LlistaRELAmbLletra(const std::string& directori, char lletra)
{
    std::vector<std::string> noms;
    RegistreCercaFitxer_ffblk registre;
    const std::string patro = directori + "*" + std::string(1, lletra) + ".rel";
    for (int r = TrobaPrimerFitxer_ffblk(patro, registre, 0); r == 0; r = TrobaSeguentFitxer_ffblk(registre))
        noms.push_back(directori + registre.Nom);
    return noms;
}

// Whether the file is one of the REL's bands, the names compared as texts.
bool EsBandaPerNom(const std::string& fitxer, const std::string& rel)
{
    std::vector<std::string> bandes;
    if (GanxosTaules.DonaFitxersBandesREL(bandes, rel) == FITXERS_BANDES_SENSE_MEMORIA)
        throw std::bad_alloc();
    // The band names are compared with both the absolute path and the name as given, so a relative
    // argument can match either form.
    const std::string absolut = DonaCamiAbsolut(fitxer);
    for (const std::string& b : bandes)
        if (IgualsSenseMajusculesASCII(b, absolut) || IgualsSenseMajusculesASCII(b, fitxer))
            return true;
    return false;
}

}  // namespace

// --- Names ---------------------------------------------------------------------------------------

std::string DonaNomRELDeFitxer(const std::string& fitxer, std::string* sufix, int informa)
{
    // With no options set, the first REL that claims the image is taken and no question is asked.
    return DonaNomRELDeFitxerEx(fitxer, sufix, informa, 0);
}

// Derives the REL name from the data file, then for images looks for the REL that really lists the
// file. An empty result means an unknown extension, a No from the user or lack of memory, and the
// suffix is then empty too. A name returned is not proof that the REL exists.
std::string DonaNomRELDeFitxerEx(const std::string& fitxer, std::string* sufix, int informa, unsigned opcions)
{
    if (sufix)
        sufix->clear();
    const SufixExtensio* fila = CercaExtensio(DonaExtensio(fitxer));
    if (!fila) {
        if (informa)
            MostraMissatgeError(FormataStb(msg::Cap_REL_associat_extensio_s, fitxer.c_str()));
        return {};
    }
    try {
        // For C:\d\foto.jpg the letter is J, so the suffix is "J.rel" and the derived name
        // C:\d\fotoJ.rel.
        const std::string text_sufix = std::string(1, fila->lletra) + ".rel";
        const std::string derivat = TreuExtensio(fitxer) + text_sufix;
        auto resultat = [&](const std::string& nom, const std::string& s) {
            if (sufix)
                *sufix = s;
            return nom;
        };
        // Only images can be bands of a REL with another name, so rius.arc gives riusA.rel at
        // once, without touching the disk.
        if (!EsLletraRaster(fila->lletra))
            return resultat(derivat, text_sufix);

        const std::string directori = Carpeta(fitxer);
        bool tots = (opcions & REL_TOTS_ELS_MULTIBANDA) != 0;
        std::string llista;
        if (tots) {
            int comptats = 0;
            RegistreCercaFitxer_ffblk registre;
            // Counting stops at the limit, so a crowded folder is not listed in full before the
            // user is asked. Answering No drops to the first-match search, not to a failure.
            for (int r = TrobaPrimerFitxer_ffblk(directori + "*I.rel", registre, 0);
                 r == 0 && comptats < MAX_REL_MULTIBANDA_COMPTATS; r = TrobaSeguentFitxer_ffblk(registre))
                ++comptats;
            if (comptats >= MAX_REL_MULTIBANDA_COMPTATS &&
                !Pregunta(FormataStb(msg::Mes_de_d_REL_al_directori_s, MAX_REL_MULTIBANDA_COMPTATS,
                                     directori.c_str()) +
                          " " + FormataStb(msg::Voleu_cercar_tots_REL_capa_s, fitxer.c_str())))
                tots = false;
            if (tots)
                llista = FormataStb(msg::Diversos_fitxers_metadades_capa_s, fitxer.c_str()) + ":\r\n";
        }
        // Returns the derived name as it is, without checking that it exists or lists the image.
        if (opcions & REL_NOM_DERIVAT)
            return resultat(derivat, text_sufix);

        int trobats = 0, llistats = 0;
        // The derived name is the fallback: if no REL in the folder claims the image, it is what
        // the caller gets.
        std::string nom = derivat;
        bool derivat_trobat = false;
        // The REL with the image's own name is tried before the folder, so the usual case opens
        // one REL instead of all the candidates.
        if (Existeix(derivat) && EsBandaPerNom(fitxer, derivat)) {
            if (!tots)
                return resultat(derivat, text_sufix);
            derivat_trobat = true;
            ++trobats;
            ++llistats;
            llista += "\r\n     - " + derivat;
        }
        bool acabat = false;
        for (char lletra : LLETRES_RASTER) {
            for (const std::string& rel : LlistaRELAmbLletra(directori, lletra)) {
                // Only 1 means the image is a band; every other result skips the REL.
                if (GanxosTaules.EsFitxerDeBandaREL(fitxer, rel) != 1)
                    continue;
                if (!tots) {
                    nom = rel;
                    acabat = true;
                    break;
                }
                // The folder search meets the derived REL again, perhaps spelled differently.
                // Counting it twice would make a single REL look like several and raise the
                // question below.
                if (derivat_trobat && EsElMateixFitxer(rel, derivat) == 1)
                    continue;
                // When all are wanted, each match replaces the one before, so the last one found
                // is the name shown in the question and returned.
                nom = rel;
                ++trobats;
                llista += "\r\n     - " + rel;
                // Reaching the limit ends the search as well as the list, and the text then closes
                // with "...".
                if (++llistats >= MAX_REL_MULTIBANDA_LLISTATS) {
                    acabat = true;
                    break;
                }
            }
            if (acabat)
                break;
        }
        // The question is asked only from two matches up. With one match, or none, the name is
        // returned directly.
        if (tots && trobats > 1) {
            if (llistats >= MAX_REL_MULTIBANDA_LLISTATS)
                llista += "\r\n     - ...";
            llista += "\r\n\r\n" + FormataStb(msg::Situacio_inusual_s_REL_antics, nom.c_str()) + " " +
                      stb(0, msg::Segur_que_voleu_continuar);
            if (!Pregunta(llista))
                return {};
        }
        // The suffix comes from the REL chosen, not from the image: foto.jpg claimed by
        // conjuntI.rel gives "I.rel". The image's own letter serves only when the REL has an empty
        // base name.
        return resultat(nom, std::string(1, MajusculaASCII(BaseNomREL(nom).empty() ? fila->lletra
                                                                                 : BaseNomREL(nom).back())) +
                                 ".rel");
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Sense_memoria_cercant_REL_multibanda_s, fitxer.c_str()));
        if (sufix)
            sufix->clear();
        return {};
    }
}

// Takes the extension with or without its dot and in any case, so ".GIF" gives "I.rel". Unknown
// extensions and bmp give an empty text.
std::string DonaSufixRELDExtensio(const std::string& extensio)
{
    const SufixExtensio* fila = CercaExtensio(extensio);
    if (!fila || !fila->de_extensio)
        return {};
    return std::string(1, fila->lletra) + ".rel";
}

std::optional<std::string> DonaSufixRELDeNomREL(const std::string& rel, int informa)
{
    // A layer of table points is recognised by its content before the letter is looked at, so it
    // gives T whatever letter its name ends in.
    const std::string base = BaseNomREL(rel);
    if (!base.empty() && EsRELCapaPuntsDeTaula(rel))
        return std::string("T.rel");
    const char lletra = base.empty() ? '\0' : MajusculaASCII(base.back());
    // B is refused here although the table has it: xB.rel gives no suffix, yet
    // DonaExtensioDeNomREL does return .bmp for it.
    for (const SufixExtensio& s : SUFIXOS)
        if (s.lletra == lletra && lletra != 'B')
            return std::string(1, lletra) + ".rel";
    if (informa)
        MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, rel.c_str()));
    return std::nullopt;
}

std::optional<std::string> DonaExtensioDeNomREL(const std::string& rel, int informa)
{
    // Works from the last letter of the base name, so riusA.rel gives ".arc". An empty base
    // becomes a null character, which matches no row and ends in nullopt.
    const std::string base = BaseNomREL(rel);
    if (!base.empty() && EsRELCapaPuntsDeTaula(rel))
        return std::string(".pnt");
    const char lletra = base.empty() ? '\0' : MajusculaASCII(base.back());
    for (const SufixExtensio& s : SUFIXOS)
        if (s.lletra == lletra)
            return std::string(s.extensio_rel);
    if (informa)
        MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, rel.c_str()));
    return std::nullopt;
}

std::optional<std::string> CercaRELMultibandaADirectori(const std::string& fitxer)
{
    // Unlike DonaNomRELDeFitxerEx, this does not try the derived name first, asks nothing and
    // offers no fallback: the first REL that claims the file is returned, or nullopt.
    const std::string directori = Carpeta(fitxer);
    for (char lletra : LLETRES_RASTER)
        for (const std::string& rel : LlistaRELAmbLletra(directori, lletra))
            if (GanxosTaules.EsFitxerDeBandaREL(fitxer, rel) == 1)
                return rel;
    return std::nullopt;
}

// --- Data files of a REL --------------------------------------------------------------------------

namespace {

// The reference system and units of an image's documentation file; none
// unless both keys are there.
std::optional<std::pair<std::string, std::string>> ReferenciaDocumentacio(const std::string& doc)
{
    if (!Existeix(doc))
        return std::nullopt;
    std::string sistema, unitats;
    // The extension is removed because the reader takes the layer name and ".doc" separately.
    const std::string capa = TreuExtensio(doc);
    if (GanxosTaules.LlegeixValorClauDocumentacio(capa, ".doc", "ref. system", sistema, "", 1) != 0 ||
        GanxosTaules.LlegeixValorClauDocumentacio(capa, ".doc", "ref. units", unitats, "", 1) != 0)
        return std::nullopt;
    TreuBlancsExtrems(sistema);
    TreuBlancsExtrems(unitats);
    // The identifier is converted before it is returned, so callers compare the converted forms
    // and not the texts as written in each document.
    GanxosTaules.ConverteixIdOficialAIdGeodes(sistema, MIDA_VALOR);
    return std::make_pair(sistema, unitats);
}

}  // namespace

// Tries three answers in turn: the bands the REL declares, the images of an old series, and the
// single file its name implies. nullopt means an invalid REL name or lack of memory. The REL name
// is also an output, since a numbered series replaces it.
std::optional<std::vector<std::string>> DonaFitxersDescritsPerREL(std::string& rel, std::string& extensio,
                                                                  unsigned opcions)
{
    extensio.clear();
    std::optional<std::string> ext = DonaExtensioDeNomREL(rel, 1);
    if (!ext)
        return std::nullopt;
    extensio = *ext;
    try {
        const SufixExtensio* fila = CercaExtensio(extensio);
        // The common stem of REL and data: C:\d\fotoJ.rel leaves C:\d\foto.
        const std::string sense_lletra = [&] {
            std::string b = TreuExtensio(rel);
            if (!b.empty())
                b.pop_back();
            return b;
        }();
        if (fila && EsLletraRaster(fila->lletra) && Existeix(rel)) {
            std::vector<std::string> bandes;
            const int r = GanxosTaules.DonaFitxersBandesREL(bandes, rel);
            if (r == FITXERS_BANDES_SENSE_MEMORIA)
                return std::nullopt;
            // Any other result, or an empty list, is not an error: the search goes on by name.
            if (r == FITXERS_BANDES_DECLARATS && !bandes.empty())
                return bandes;
        }
        if ((opcions & FITXERS_REL_SERIE_ANTIGA) && !EsREL4(rel)) {
            std::string base = sense_lletra;
            std::optional<std::string> doc_serie;
            bool seguir = true;
            // In a numbered series the character before the letter is dropped too. For mapa1I.rel
            // the stem mapa1 becomes mapa, the search is mapa*.img, and mapa1.doc supplies the
            // reference.
            if (opcions & FITXERS_REL_SERIE_NUMERADA) {
                // With no name left, pop_back would remove the folder's separator and the search
                // would run in the wrong place.
                if (DonaNomSenseAdreca(base).empty())
                    seguir = false;
                else {
                    if (extensio == ".img")
                        doc_serie = base + ".doc";
                    base.pop_back();
                }
            }
            if (seguir) {
                const std::string directori = Carpeta(rel);
                // The pattern mapa*.img also matches mapa.img, which has nothing after the stem
                // and so is not taken as a member.
                const std::string exclos = DonaNomSenseAdreca(base) + extensio;
                std::vector<std::string> imatges;
                RegistreCercaFitxer_ffblk registre;
                for (int r = TrobaPrimerFitxer_ffblk(base + "*" + extensio, registre, 0); r == 0;
                     r = TrobaSeguentFitxer_ffblk(registre))
                    if (!IgualsSenseMajusculesASCII(registre.Nom, exclos))
                        imatges.push_back(directori + registre.Nom);
                if (!imatges.empty()) {
                    // Only a set of several .img files is filtered by reference system and units;
                    // a single image, or another format, is returned without reading any document.
                    if (extensio == ".img" && imatges.size() > 1) {
                        std::optional<std::pair<std::string, std::string>> referencia;
                        std::string fitxer_referencia = "?";
                        if (doc_serie) {
                            referencia = ReferenciaDocumentacio(*doc_serie);
                            if (referencia)
                                fitxer_referencia = *doc_serie;
                        }
                        // The REL's own image, mapa1.img in the example, is kept without
                        // comparison because the reference is sought in its own document first.
                        const std::string propia = doc_serie ? TreuExtensio(*doc_serie) + extensio : std::string();
                        std::vector<std::string> llistades;
                        for (const std::string& imatge : imatges) {
                            if (!propia.empty() && IgualsSenseMajusculesASCII(imatge, propia)) {
                                llistades.push_back(imatge);
                                continue;
                            }
                            const std::string doc = TreuExtensio(imatge) + ".doc";
                            std::optional<std::pair<std::string, std::string>> seva = ReferenciaDocumentacio(doc);
                            // An image whose document lacks either key is left out without a
                            // message.
                            if (!seva)
                                continue;
                            // When the series document gave no reference, the first documented
                            // image sets it, so the order in which the disk lists the files
                            // decides what the others must match.
                            if (!referencia) {
                                referencia = seva;
                                fitxer_referencia = doc;
                            } else if (seva->first != referencia->first || seva->second != referencia->second) {
                                // The option governs only the message; the image is left out
                                // either way. If both values differ, the system is the one
                                // reported.
                                if (opcions & FITXERS_REL_AVISA_REFERENCIA) {
                                    const bool sistema = seva->first != referencia->first;
                                    MostraMissatgeInformacio(
                                        FormataStb(sistema ? msg::Inconsistencia_sistema_referencia_s_s_s_s
                                                           : msg::Inconsistencia_unitats_referencia_s_s_s_s,
                                                   (sistema ? referencia->first : referencia->second).c_str(),
                                                   (sistema ? seva->first : seva->second).c_str(),
                                                   fitxer_referencia.c_str(), doc.c_str()) +
                                        ".\n" + stb(0, msg::Ignorat));
                                }
                                continue;
                            }
                            llistades.push_back(imatge);
                        }
                        imatges = std::move(llistades);
                    }
                    // Renames the REL for the caller by dropping the series character but keeping
                    // the letter: mapa1I.rel becomes mapaI.rel. This happens only if more than one
                    // image remains after the filter.
                    if ((opcions & FITXERS_REL_SERIE_NUMERADA) && imatges.size() > 1) {
                        const std::string sense_ext = TreuExtensio(rel);
                        if (sense_ext.size() >= 2)
                            rel = sense_ext.substr(0, sense_ext.size() - 2) + sense_ext.back() + ".rel";
                    }
                    return imatges;
                }
            }
        }
        // The implied name is not checked on disk: fotoJ.rel gives foto.jpg whether or not it
        // exists.
        return std::vector<std::string>{sense_lletra + extensio};
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

// --- Kinds ------------------------------------------------------------------------------------------

int EsRELCapaPuntsDeTaula(const std::string& rel)
{
    // The disk is asked last: most RELs are told apart by what they hold,
    // read from the INI cache, and a missing one holds nothing.
    if (!EsExtensioREL(rel))
        return 0;
    const NivellJerarquic n = LlegeixNivellJerarquic(rel);
    // An unreadable level simply gives 0 here, whereas DonaNivellJerarquicREL reports it and
    // carries on as a layer.
    return n.nivell && *n.nivell == NIVELL_JERARQUIC_CAPA && n.index_nom == NOM_NIVELL_CAPA_PUNTS_DE_TAULA &&
                   Existeix(rel)
               ? 1
               : 0;
}

// Returns 1 only together with TIPUS_REL_CAPA; callers that accept other kinds must look at tipus.
// The order of the tests matters, since the first that holds decides: a series REL that also has a
// main table is reported as a series.
int DonaTipusFitxerREL(const std::string& fitxer, int& tipus)
{
    if (!Existeix(fitxer)) {
        tipus = TIPUS_REL_INEXISTENT;
        return 0;
    }
    // Only a REL is read as an INI file: a data file never is.
    if (!EsExtensioREL(fitxer)) {
        tipus = TIPUS_REL_NO_REL;
        return 0;
    }
    if (EsRELCapaPuntsDeTaula(fitxer)) {
        tipus = TIPUS_REL_CAPA;
        return 1;
    }
    if (EsRELDeSerie(fitxer)) {
        tipus = TIPUS_REL_SERIE;
        return 0;
    }
    if (EsRELNomesDeTaula(fitxer)) {
        tipus = TIPUS_REL_NOMES_TAULA;
        return 0;
    }
    const std::string base = BaseNomREL(fitxer);
    // A name with nothing before the suffix letter cannot lead to a data file. This comes after
    // the table test because a table's REL may have such a short name.
    if (base.size() < 2) {
        tipus = TIPUS_REL_INEXISTENT;
        return 0;
    }
    const char lletra = MajusculaASCII(base.back());
    tipus = TIPUS_REL_NO_REL;
    if (EsLletraRaster(lletra)) {
        // For images, having keys in the attribute section is enough; the image file itself is not
        // looked for.
        if (!DonaLlistaClausINI(fitxer, SECCIO_ATTRIBUTE_DATA).empty()) {
            tipus = TIPUS_REL_CAPA;
            return 1;
        }
        return 0;
    }
    // For these four letters the data file must sit beside the REL: riusA.rel is a layer only if
    // rius.arc exists. Other letters keep TIPUS_REL_NO_REL.
    for (const SufixExtensio& s : SUFIXOS)
        if (s.lletra == lletra && (lletra == 'T' || lletra == 'A' || lletra == 'N' || lletra == 'P')) {
            std::string dades = TreuExtensio(fitxer);
            dades.pop_back();
            if (Existeix(dades + s.extensio_rel)) {
                tipus = TIPUS_REL_CAPA;
                return 1;
            }
            return 0;
        }
    return 0;
}

void DonaPareMetadadesREL(const std::string* rel, int& es_capa, int& te_pare, int& tipus, std::string& pare,
                          size_t mida)
{
    // A null REL leaves all four outputs as they were, so the caller should set them beforehand.
    // The parent text is also left alone when the REL is no layer or names no parent.
    if (!rel)
        return;
    es_capa = DonaTipusFitxerREL(*rel, tipus);
    te_pare = 0;
    if (!es_capa)
        return;
    const std::string valor = LlegeixText(SECCIO_METADADES, CLAU_FITXER_PARE, *rel, "");
    te_pare = valor.empty() ? 0 : 1;
    // The size includes room for a terminator: with 260, at most 259 characters are kept, and with
    // 0 the result is empty.
    if (te_pare)
        pare = mida ? valor.substr(0, mida - 1) : std::string();
}

int EsRELDeSerie(const std::string& rel)
{
    if (!Existeix(rel))
        return 0;
    // The presence of the title is enough, even with an empty value; the level code is read only
    // when the key is absent.
    if (LlegeixClau("DOCUMENT", "TitolSerie", rel))
        return 1;
    const std::optional<long> codi = LlegeixNombre(LlegeixText(SECCIO_METADADES, CLAU_NIVELL_JERARQUIC, rel, "005"));
    return codi && DonaIndexCodiAmbit(*codi) == NIVELL_JERARQUIC_SERIE ? 1 : 0;
}

namespace {

// The first tests of a table alone: a version-4 REL with [TAULA_PRINCIPAL]
// whose DBF exists.
bool TeTaulaPrincipalREL4(const std::string& rel)
{
    // What the file holds first (from the INI cache), the disk last.
    if (!EsREL4(rel) || !ExisteixSeccioINI(SECCIO_TAULA_PRINCIPAL, rel) || !Existeix(rel))
        return false;
    std::string dbf = LlegeixText(SECCIO_TAULA_PRINCIPAL, CLAU_NOM_FITXER, rel, "");
    // Without a file name the table is the one named like the REL, so clients.rel implies
    // clients.dbf. A relative name is resolved against the REL's folder, not the current one.
    if (dbf.empty())
        dbf = TreuExtensio(rel) + ".dbf";
    else if (!EsCamiAbsolut(dbf))
        AfegeixAdrecaANom(DonaAdreca(rel), dbf, true);
    return Existeix(dbf);
}

}  // namespace

int EsRELNomesDeTaula(const std::string& rel)
{
    if (!TeTaulaPrincipalREL4(rel))
        return 0;
    // A graphic identifier with any value rules out a table alone.
    if (!LlegeixText(SECCIO_TAULA_PRINCIPAL, CLAU_ID_GRAFIC, rel, "").empty())
        return 0;
    // With one character or none there is no stem to build a data file name from, so the REL can
    // only be a table's. It also guards the pop_back below.
    if (BaseNomREL(rel).size() < 2)
        return 1;
    std::optional<std::string> ext = DonaExtensioDeNomREL(rel, 0);
    if (!ext)
        return 1;
    std::string dades = TreuExtensio(rel);
    dades.pop_back();
    // A data file beside the REL makes it a layer's: clientsT.rel with clients.pnt present gives
    // 0.
    if (Existeix(dades + *ext) || EsRELCapaPuntsDeTaula(rel))
        return 0;
    return 1;
}

int EsRELTaulaSenseAssociatRel(const std::string& rel)
{
    if (!TeTaulaPrincipalREL4(rel))
        return 0;
    // Looks only at this key and not at data files or the graphic identifier, so the answer is
    // independent of EsRELNomesDeTaula beyond the shared first tests.
    return LlegeixText(SECCIO_TAULA_PRINCIPAL, CLAU_ASSOCIAT_REL, rel, "").empty() ? 1 : 0;
}

int EsRELDeFitxerTaula(const std::string& rel, const std::string& taula)
{
    if (!Existeix(rel))
        return 0;
    // For a REL that is not version 4 the main section alone decides, and the table's name is not
    // compared.
    if (!EsREL4(rel))
        return ExisteixSeccioINI(SECCIO_PRINCIPAL_REL1, rel) ? 1 : 0;
    if (!ExisteixSeccioINI(SECCIO_TAULA_PRINCIPAL, rel))
        return 0;
    std::string dbf = LlegeixText(SECCIO_TAULA_PRINCIPAL, CLAU_NOM_FITXER, rel, "");
    // With no table declared, the two must share folder and base name: clients.dbf belongs to
    // clients.rel. Absolute paths are compared so that relative arguments also match.
    if (dbf.empty())
        return IgualsSenseMajusculesASCII(DonaCamiAbsolut(TreuExtensio(taula) + ".rel"), DonaCamiAbsolut(rel)) ? 1 : 0;
    if (!EsCamiAbsolut(dbf))
        AfegeixAdrecaANom(DonaAdreca(rel), dbf, true);
    return EsElMateixFitxer(dbf, taula) == 1 ? 1 : 0;
}

// Returns 0 on success and 1 on failure. The level may already be written when it fails, but the
// name index is written only on success.
int DonaNivellJerarquicREL(const std::string& rel, uint8_t* nivell, uint8_t* nom)
{
    if (!nivell || !nom)
        return 1;
    const NivellJerarquic n = LlegeixNivellJerarquic(rel);
    // A bad level is not fatal: it is reported, replaced by the layer level, and the name is then
    // checked against that.
    if (n.nivell)
        *nivell = *n.nivell;
    else {
        MostraMissatgeError(FormataStb(msg::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, CLAU_NIVELL_JERARQUIC,
                                       SECCIO_METADADES, rel.c_str()));
        *nivell = NIVELL_JERARQUIC_CAPA;
    }
    // Must come before NivellDeNom and MissatgeNomNivell, which do not expect an index of -1.
    if (n.index_nom < 0) {
        MostraMissatgeError(FormataStb(msg::Nom_nivell_jerarquic_s_no_reconegut, n.nom.c_str()) + " " +
                            stb(0, msg::No_es_pot_continuar));
        return 1;
    }
    // For example "##Serie##", index 4, needs the series level; with the layer level the REL is
    // refused.
    if (NivellDeNom(n.index_nom) != *nivell) {
        const std::string text_nivell = stb(1, *nivell == NIVELL_JERARQUIC_CAPA ? msg::Capa : msg::Serie);
        MostraMissatgeError(FormataStb(msg::Nom_nivell_jerarquic_s_no_permes_nivell_s,
                                       stb(0, MissatgeNomNivell(n.index_nom)).c_str(), text_nivell.c_str()) +
                            " " + stb(0, msg::No_es_pot_continuar));
        return 1;
    }
    *nom = static_cast<uint8_t>(n.index_nom);
    return 0;
}

// --- Choosers --------------------------------------------------------------------------------------------

namespace {

// Each kind of dialog keeps its own filter index, so a choice among database tables does not
// affect the REL dialog.
struct EstatDialegsREL {
    unsigned filtre_rel = 1;
    unsigned filtre_dbf = 1;
    unsigned filtre_base_dades = 1;
    std::string darrer_rel;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatDialegsREL& EstatDialegs()
{
    static EstatDialegsREL* const estat_dialegs = new EstatDialegsREL;
    return *estat_dialegs;
}

// The filter block of pairs of catalogue texts; a block that does not fit
// the dialog's room is cut after message 486.
std::string Filtre(std::initializer_list<std::pair<uint16_t, uint16_t>> parells, int linia)
{
    std::string filtre;
    // Each text ends in a null, and the string's own terminator supplies the second null that
    // closes the block in the Windows dialog format.
    for (const auto& [descripcio, patro] : parells) {
        filtre += stb(0, descripcio);
        filtre += '\0';
        filtre += stb(0, patro);
        filtre += '\0';
    }
    if (filtre.size() + 1 > MAX_FILTRE_DIALEG) {
        MostraErrorIntern(linia, MODUL_L_REL_VX);
        // Cutting to 122 and adding a null gives 123 characters, which with the string's
        // terminator fill the 124 allowed and keep the double null at the end.
        filtre.resize(MAX_FILTRE_DIALEG - 2);
        filtre += '\0';
    }
    return filtre;
}

// The filter index is updated only when the user accepts, so a cancelled dialog does not change
// what the next one starts with. Without an owner, the active window is used.
std::optional<std::string> Tria(InfoNomFitxer& info, bool desar, unsigned& filtre)
{
    info.propietaria = info.propietaria ? info.propietaria : DonaFinestraActiva();
    info.index_filtre = filtre;
    const int r = desar ? DemanaNomFitxerDesar(info) : DemanaNomFitxerObrir(info);
    if (!r)
        return std::nullopt;
    filtre = info.index_filtre;
    return info.nom_fitxer;
}

}  // namespace

// Mode 2 asks for a file to create, mode 3 for the location of a given file, and any other value
// for an existing file. Cancelling returns an empty text.
std::string DemanaFitxerREL(Finestra propietaria, int mode, const std::string* fitxer)
{
    InfoNomFitxer info;
    info.propietaria = propietaria;
    info.filtre = Filtre({{msg::Fitxers_relacions_rel, msg::Patro_rel}}, 4609);
    info.extensio_defecte = "rel";
    // Without a given file, the dialog starts from the last REL accepted, in any mode.
    info.nom_fitxer = fitxer ? *fitxer : EstatDialegs().darrer_rel;
    bool desar = false;
    if (mode == 2) {
        info.titol = stb(0, msg::Crear_fitxer_REL);
        info.indicadors = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        desar = true;
    } else {
        info.titol = mode == 3 ? FormataStb(msg::Ubicacio_fitxer_s, fitxer ? DonaNomSenseAdreca(*fitxer).c_str() : "")
                               : stb(0, msg::Obrir_fitxer_REL);
        info.indicadors = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        // When locating a file, its path is split: the bare name goes in the name box and its
        // folder becomes the starting one.
        if (mode == 3 && fitxer)
            info.nom_fitxer = DonaNomSenseAdreca(*fitxer);
        if (mode == 3 && fitxer)
            info.directori_inicial = DonaAdreca(*fitxer);
    }
    std::optional<std::string> nom = Tria(info, desar, EstatDialegs().filtre_rel);
    if (!nom)
        return {};
    EstatDialegs().darrer_rel = *nom;
    return *nom;
}

// The name is both input and output. An odd mode uses it as the file to locate; otherwise the
// dialog opens from the last REL accepted.
int DemanaFitxerRELExistent(Finestra propietaria, std::string& nom, size_t mida, int mode)
{
    const std::string inicial = nom;
    std::string triat = DemanaFitxerREL(propietaria, (mode & 1) ? 3 : 1, (mode & 1) ? &inicial : nullptr);
    // A cancelled dialog or a path that does not fit leaves the caller's name as it was. With a
    // size of 260 up to 259 characters fit, and a size of 0 sets no limit.
    if (EsCadenaEnBlanc(triat) || (mida && triat.size() >= mida))
        return TIPUS_REL_INEXISTENT;
    int tipus = TIPUS_REL_NO_REL;
    DonaTipusFitxerREL(triat, tipus);
    // The kind is tested rather than the return value of DonaTipusFitxerREL, which is 0 for a
    // table alone too. A refused file, such as a series REL, clears the name, and the kind
    // returned tells why.
    if (tipus != TIPUS_REL_NOMES_TAULA && tipus != TIPUS_REL_CAPA) {
        MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, triat.c_str()));
        nom.clear();
        return tipus;
    }
    nom = triat;
    return tipus;
}

std::string DemanaTaulaDBF(Finestra propietaria, int ha_d_existir)
{
    InfoNomFitxer info;
    info.propietaria = propietaria;
    info.titol = stb(0, msg::Obrir_taula_DBF);
    info.filtre = Filtre({{msg::Taula_dBASE_dbf, msg::Patro_dbf}}, 4740);
    info.extensio_defecte = "dbf";
    // Without the existence flag the user may type a new table name, though its folder must exist.
    // Cancelling gives an empty text.
    info.indicadors = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (ha_d_existir ? OFN_FILEMUSTEXIST : 0);
    return Tria(info, false, EstatDialegs().filtre_dbf).value_or("");
}

std::string DemanaTaulaBaseDades(Finestra propietaria, int mode)
{
    InfoNomFitxer info;
    info.propietaria = propietaria;
    info.titol = stb(0, msg::Obrir_taula_base_dades);
    info.filtre = Filtre({{msg::Taula_via_ODBC_dsn_mdb, msg::Patro_dsn_mdb},
                          {msg::Taula_Access_mdb, msg::Patro_mdb},
                          {msg::Qualsevol_taula_DSN_dsn, msg::Patro_dsn},
                          {msg::Taula_dBASE_via_ODBC_dbf, msg::Patro_dbf}},
                         4750);
    info.indicadors = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // Mode 2 opens the save dialog and asks before overwriting, mode 0 accepts a file that does
    // not exist, and any other mode requires an existing one.
    const bool desar = mode == 2;
    if (desar)
        info.indicadors |= OFN_OVERWRITEPROMPT;
    else if (mode != 0)
        info.indicadors |= OFN_FILEMUSTEXIST;
    return Tria(info, desar, EstatDialegs().filtre_base_dades).value_or("");
}

// Assigns fresh values to the same object, so references from EstatDialegs stay valid; the filters
// return to 1 and the last REL is forgotten.
void ReiniciaDialegsREL() { EstatDialegs() = EstatDialegsREL(); }
