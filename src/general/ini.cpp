#include "general/ini.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "base/cadenes.h"
#include "base/cami.h"
#include "base/majuscules.h"
#include "base/marca_utf8.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

using Iterador = std::list<FitxerINIEnCau>::iterator;

// The cache: most recently used file first; found by the file's identity on
// disk, and by its Linux path when the identity is not known or has changed.
struct CauINI {
    std::list<FitxerINIEnCau> fitxers;
    std::unordered_map<std::string, Iterador> per_identitat;
    std::unordered_map<std::string, Iterador> per_cami;
    // Absolute names as callers give them: one layer takes hundreds of key
    // reads, and mapping a name through the platform costs several stats.
    std::unordered_map<std::string, Iterador> per_nom;
    // The last absolute name asked for and its file: a layer's keys are read
    // one after the other from the same file.
    std::string darrer_nom;
    Iterador darrer;
    bool amb_darrer = false;
    // The sections looked up lately, by the name as asked, a few places
    // chosen by the name (LlocSeccioRecordada): the keys of a section are
    // read one after the other, and a writer goes from one section to
    // another and back. A name found in no section is remembered too. Valid
    // while no file of the cache has gained, lost or reordered a section
    // since (canvis_seccions).
    uint64_t canvis_seccions = 0;
    struct SeccioRecordada {
        const FitxerINIEnCau* fitxer = nullptr;
        std::string nom;
        size_t posicio = 0;  // NO_TROBAT: no section of the name
        uint64_t canvis = 0;
    };
    std::array<SeccioRecordada, 8> seccions_recordades;
    bool sortida_registrada = false;
    // The buffers a call prepares its section, key and value in.
    struct Texts {
        std::string seccio, clau, valor;
    } texts;
    bool texts_en_us = false;
};

// Made at first use and never destroyed: nothing at start or exit for it.
// Every call of the cache asks for it many times: a plain pointer, without
// the guard of a local static (the cache belongs to the program's one
// thread).
CauINI* CauFet = nullptr;

[[gnu::noinline]] CauINI& FesCau()
{
    CauFet = new CauINI;
    return *CauFet;
}

inline CauINI& DonaCau()
{
    return CauFet ? *CauFet : FesCau();
}

// The cache's buffers for one call's texts, so that preparing them does not
// allocate every time; a call made meanwhile (from a message box) gets its own.
class TextsCrida {
public:
    TextsCrida() : prestats_(!DonaCau().texts_en_us) { DonaCau().texts_en_us = true; }
    ~TextsCrida()
    {
        if (prestats_)
            DonaCau().texts_en_us = false;
    }
    TextsCrida(const TextsCrida&) = delete;
    TextsCrida& operator=(const TextsCrida&) = delete;

    CauINI::Texts& operator*() { return prestats_ ? DonaCau().texts : propis_; }

private:
    bool prestats_;
    CauINI::Texts propis_;
};

// Where a name leads on disk at the moment of a call.
struct Localitzacio {
    std::string cami;     // absolute, program form
    std::string sistema;  // the same for the system calls
    std::string cami_linux;  // mapped path; filled when needed
    bool existeix = false;
    EstatFitxerPlataforma estat;
    std::string identitat;
    // The file itself, opened for reading when it could be: loaded, it is
    // read from here.
    DescriptorPropi obert;
};

const char* const SEPARADOR_REPETIBLE = "-SEPARA-";
const char* const SECCIO_REPETIBLE = "ASSOCIAT";

std::string Majuscules(std::string text)
{
    ConversorsMajuscules.MajusculesCadena(text);
    return text;
}

// The capital of every byte under the program's case hook, taken again when
// the hook changes: the index hashes names without a call per character.
const unsigned char* TaulaMajuscules()
{
    static FuncioConversioCaracter de = nullptr;
    static unsigned char taula[256];
    if (de != ConversorsMajuscules.MajusculaCaracter) {
        for (int b = 0; b < 256; ++b)
            taula[b] = static_cast<unsigned char>(ConversorsMajuscules.MajusculaCaracter(b));
        de = ConversorsMajuscules.MajusculaCaracter;
    }
    return taula;
}

// A hash of a name in capitals (FNV-1a): names equal but for case meet.
size_t HashNom(std::string_view nom)
{
    const unsigned char* majuscula = TaulaMajuscules();
    uint64_t hash = 14695981039346656037ull;
    for (char c : nom)
        hash = (hash ^ majuscula[static_cast<unsigned char>(c)]) * 1099511628211ull;
    return static_cast<size_t>(hash);
}

constexpr size_t NO_TROBAT = static_cast<size_t>(-1);

// Callers mostly spell a name as the file does: the same bytes answer at once.
// Else IgualsSenseMajuscules' rule, through the table of capitals: names of
// another length are told apart without a call.
inline bool EsNomBuscat(std::string_view nom, std::string_view buscat)
{
    if (nom.size() != buscat.size())
        return false;
    if (nom.empty())
        return true;
    // The names of a list often differ only at their end (key1, key2).
    const unsigned char* majuscula = TaulaMajuscules();
    if (majuscula[static_cast<unsigned char>(nom.back())] != majuscula[static_cast<unsigned char>(buscat.back())])
        return false;
    return std::memcmp(nom.data(), buscat.data(), nom.size()) == 0 || IgualsSenseMajuscules(nom, buscat);
}

// Places a position under a hash; the name is known not to be there.
void PosaAIndex(IndexNomsINI& index, size_t hash, size_t posicio)
{
    const size_t mascara = index.entrades.size() - 1;
    size_t i = hash & mascara;
    while (index.entrades[i].posicio != 0)
        i = (i + 1) & mascara;
    index.entrades[i] = {hash, posicio + 1};
    ++index.mida;
}

// Room for n names at most half full, keeping those there.
void ReservaIndex(IndexNomsINI& index, size_t n)
{
    size_t mida = 8;
    while (mida < 2 * n)
        mida *= 2;
    if (mida <= index.entrades.size())
        return;
    std::pmr::vector<IndexNomsINI::Entrada> velles(mida, index.entrades.get_allocator());
    velles.swap(index.entrades);
    index.mida = 0;
    for (const IndexNomsINI::Entrada& e : velles) {
        if (e.posicio != 0)
            PosaAIndex(index, e.hash, e.posicio - 1);
    }
}

// A section of so many keys at most has no index: looking through them is
// cheaper than hashing their names. A file's sections are always indexed.
template <typename Element>
constexpr size_t MAXIM_SENSE_INDEX = 0;
template <>
constexpr size_t MAXIM_SENSE_INDEX<ClauINI> = 8;

// The position of the first element named nom, ignoring case; NO_TROBAT.
template <typename Llista>
size_t CercaIndex(const IndexNomsINI& index, const Llista& elements, std::string_view nom)
{
    if (index.entrades.empty()) {
        for (size_t i = 0; i < elements.size(); ++i) {
            if (EsNomBuscat(elements[i].nom, nom))
                return i;
        }
        return NO_TROBAT;
    }
    if (index.mida == 0)
        return NO_TROBAT;
    const size_t hash = HashNom(nom);
    const size_t mascara = index.entrades.size() - 1;
    for (size_t i = hash & mascara;; i = (i + 1) & mascara) {
        const IndexNomsINI::Entrada& e = index.entrades[i];
        if (e.posicio == 0)
            return NO_TROBAT;
        if (e.hash == hash && EsNomBuscat(elements[e.posicio - 1].nom, nom))
            return e.posicio - 1;
    }
}

// Indexes the element at posicio unless an element of its name is there
// already; gives the position the index holds for the name.
template <typename Llista>
size_t AfegeixAIndex(IndexNomsINI& index, const Llista& elements, size_t posicio)
{
    const std::string_view nom = elements[posicio].nom;
    if (index.entrades.empty()) {
        if (posicio < MAXIM_SENSE_INDEX<typename Llista::value_type>) {
            for (size_t i = 0; i < posicio; ++i) {
                if (EsNomBuscat(elements[i].nom, nom))
                    return i;
            }
            return posicio;
        }
        // Grown past a short list: the elements before it are indexed first.
        ReservaIndex(index, posicio + 1);
        for (size_t i = 0; i < posicio; ++i)
            AfegeixAIndex(index, elements, i);
    }
    ReservaIndex(index, index.mida + 1);
    const size_t hash = HashNom(nom);
    const size_t mascara = index.entrades.size() - 1;
    size_t i = hash & mascara;
    for (;; i = (i + 1) & mascara) {
        const IndexNomsINI::Entrada& e = index.entrades[i];
        if (e.posicio == 0)
            break;
        if (e.hash == hash && EsNomBuscat(elements[e.posicio - 1].nom, nom))
            return e.posicio - 1;
    }
    index.entrades[i] = {hash, posicio + 1};
    ++index.mida;
    return posicio;
}

template <typename Llista>
void ConstrueixIndex(IndexNomsINI& index, const Llista& elements)
{
    index.entrades.clear();
    index.mida = 0;
    if (elements.size() <= MAXIM_SENSE_INDEX<typename Llista::value_type>)
        return;
    ReservaIndex(index, elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        AfegeixAIndex(index, elements, i);
}

std::string& APrograma(std::string& text)
{
    return ConversorsJocCarac.JocCaracTXTAPrograma(text);
}

std::string AProgramaCopia(std::string text)
{
    APrograma(text);
    return text;
}

// Line breaks and blanks (not tabs) trimmed at both ends of comments and
// names; values lose only spaces.
constexpr std::string_view SALTS_I_BLANCS = " \r\n";

// A moved comment goes before the receiver's own, a line break between.
std::string UneixComentaris(std::string_view primer, std::string_view segon)
{
    if (primer.empty())
        return std::string(segon);
    if (segon.empty())
        return std::string(primer);
    std::string unit;
    unit.reserve(primer.size() + 1 + segon.size());
    unit.append(primer).append(1, '\n').append(segon);
    return unit;
}

void MostraSenseMemoria()
{
    MostraMissatgeError(stb(0, msg::Memoria_insuficient));
}

// The first block of a file's arena: what a usual file takes parsed, its
// names and values plus the records of its keys (some 7 times its text),
// and room for a new file's first keys.
size_t MidaArenaINI(uint64_t mida_text)
{
    return static_cast<size_t>(std::min<uint64_t>(mida_text, 1 << 24)) * 8 + 4096;
}

// Memory given back to an arena before it is rebuilt, at the least.
constexpr size_t SOBRANT_MINIM_ARENA_INI = 64 * 1024;

// A file's lists copied into a fresh arena once the memory given back to
// its arena passes twice what they hold: a program that rewrites the keys
// of a cached file again and again keeps it bounded, and each copy is paid
// by the writes before it.
void CompactaSiCal(FitxerINIEnCau& fitxer)
{
    const ArenaINI& arena = fitxer.contingut->arena;
    const size_t vius = arena.Vius();
    if (arena.Lliurats() - vius <= 2 * vius + SOBRANT_MINIM_ARENA_INI)
        return;
    auto nou = std::make_unique<ContingutINI>(vius + vius / 2);
    // Copied element by element with the new arena's allocator.
    nou->seccions = fitxer.contingut->seccions;
    nou->index = fitxer.contingut->index;
    fitxer.contingut = std::move(nou);
}

void ReconstrueixIndex(SeccioINI& seccio)
{
    ConstrueixIndex(seccio.index, seccio.claus);
}

void ReconstrueixIndex(FitxerINIEnCau& fitxer)
{
    ++DonaCau().canvis_seccions;
    ConstrueixIndex(fitxer.contingut->index, fitxer.contingut->seccions);
}

// The index once the element at posicio, of the given name, has left: the
// positions after it move down by one. Only names that may repeat can have
// another element to point at, so those rebuild the index whole.
template <typename Contenidor>
void TreuDeIndex(Contenidor& contenidor, IndexNomsINI& index, std::string_view nom, size_t posicio,
                 const char* repetible)
{
    if (index.entrades.empty())
        return;  // a short list, looked through
    if (IgualsSenseMajuscules(nom, repetible)) {
        ReconstrueixIndex(contenidor);
        return;
    }
    std::pmr::vector<IndexNomsINI::Entrada> velles(index.entrades.size(), index.entrades.get_allocator());
    velles.swap(index.entrades);
    index.mida = 0;
    for (const IndexNomsINI::Entrada& e : velles) {
        if (e.posicio == 0 || e.posicio - 1 == posicio)
            continue;
        PosaAIndex(index, e.hash, e.posicio - 1 > posicio ? e.posicio - 2 : e.posicio - 1);
    }
}

// Deletes a key; its comment passes to the key after it (the last key's is lost).
void EsborraClauSeccioINI(SeccioINI& seccio, size_t posicio)
{
    const std::pmr::string& comentari = seccio.claus[posicio].comentari;
    if (!comentari.empty() && posicio + 1 < seccio.claus.size()) {
        ClauINI& seguent = seccio.claus[posicio + 1];
        seguent.comentari.assign(UneixComentaris(comentari, seguent.comentari));
    }
    const std::pmr::string nom = std::move(seccio.claus[posicio].nom);
    seccio.claus.erase(seccio.claus.begin() + static_cast<std::ptrdiff_t>(posicio));
    TreuDeIndex(seccio, seccio.index, nom, posicio, SEPARADOR_REPETIBLE);
}

// Deletes a section; its comment passes to the section after it, or to the
// file's trailing text.
void EsborraSeccioINI(FitxerINIEnCau& fitxer, size_t posicio)
{
    std::pmr::vector<SeccioINI>& seccions = fitxer.contingut->seccions;
    const std::pmr::string& comentari = seccions[posicio].comentari;
    if (!comentari.empty()) {
        if (posicio + 1 < seccions.size()) {
            SeccioINI& seguent = seccions[posicio + 1];
            seguent.comentari.assign(UneixComentaris(comentari, seguent.comentari));
        } else {
            fitxer.text_final = UneixComentaris(comentari, fitxer.text_final);
        }
    }
    const std::pmr::string nom = std::move(seccions[posicio].nom);
    ++DonaCau().canvis_seccions;
    seccions.erase(seccions.begin() + static_cast<std::ptrdiff_t>(posicio));
    TreuDeIndex(fitxer, fitxer.contingut->index, nom, posicio, SECCIO_REPETIBLE);
}

// In each run of keys of one name (but "-SEPARA-") the first in the file
// stays and the others go as if deleted. A run whose values differ is
// reported once. True when any key went. Either way the index is rebuilt.
bool EliminaClausDuplicadesINI(SeccioINI& seccio, const std::string& cami)
{
    const size_t n = seccio.claus.size();
    seccio.index.entrades.clear();
    seccio.index.mida = 0;
    if (n > MAXIM_SENSE_INDEX<ClauINI>)
        ReservaIndex(seccio.index, n);
    std::vector<bool> sobrant;  // sized at the first duplicate
    std::vector<size_t> a_avisar;  // the kept key of each run to report
    std::vector<bool> avisada;
    size_t primer_separador = n;
    for (size_t i = 0; i < n; ++i) {
        if (EsNomBuscat(seccio.claus[i].nom, SEPARADOR_REPETIBLE)) {
            primer_separador = std::min(primer_separador, i);
            continue;
        }
        const size_t mantinguda = AfegeixAIndex(seccio.index, seccio.claus, i);
        if (mantinguda == i)
            continue;
        if (sobrant.empty()) {
            sobrant.assign(n, false);
            avisada.assign(n, false);
        }
        sobrant[i] = true;
        if (seccio.claus[i].valor != seccio.claus[mantinguda].valor && !avisada[mantinguda]) {
            avisada[mantinguda] = true;
            a_avisar.push_back(mantinguda);
        }
    }
    if (sobrant.empty()) {
        // Without duplicates the first place of each name is the index.
        if (primer_separador < n)
            AfegeixAIndex(seccio.index, seccio.claus, primer_separador);
        return false;
    }

    for (size_t mantinguda : a_avisar) {
        std::string clau = AProgramaCopia(std::string(seccio.claus[mantinguda].nom));
        std::string nom_seccio = AProgramaCopia(std::string(seccio.nom));
        std::string text = FormataStb(msg::Format_fitxer_erroni_s, cami.c_str()) + " " +
                           FormataStb(msg::Clau_duplicada_s_seccio_s, clau.c_str(), nom_seccio.c_str()) +
                           " " + stb(0, msg::Primera_aparicio_clau);
        MostraMissatgeError(text);
    }

    std::pmr::vector<ClauINI> queden(seccio.claus.get_allocator());
    queden.reserve(seccio.claus.size());
    std::string comentari_pendent;
    for (size_t i = 0; i < seccio.claus.size(); ++i) {
        ClauINI& clau = seccio.claus[i];
        if (sobrant[i]) {
            comentari_pendent = UneixComentaris(comentari_pendent, clau.comentari);
            continue;
        }
        clau.comentari.assign(UneixComentaris(comentari_pendent, clau.comentari));
        comentari_pendent.clear();
        queden.push_back(std::move(clau));
    }
    seccio.claus = std::move(queden);
    ReconstrueixIndex(seccio);
    return true;
}

enum class ResultatSeccio { Llegida, SenseCapcalera, Errada };

// The bytes of a text from inici to final, both within it.
inline std::string_view Tros(std::string_view text, size_t inici, size_t final)
{
    return std::string_view(text.data() + inici, final - inici);
}

// RetallaVista for the parser's sets (BLANCS, SALTS_I_BLANCS, a space), each
// character tested in place rather than searched for in the set: the parser
// trims every name, value and comment of every file it loads.
template <char... Tretes>
std::string_view RetallaINI(std::string_view text)
{
    const auto tret = [](char c) { return ((c == Tretes) || ...); };
    size_t inici = 0, final = text.size();
    while (inici < final && tret(text[inici]))
        ++inici;
    while (final > inici && tret(text[final - 1]))
        --final;
    return Tros(text, inici, final);
}

// The key lines from inici up to the next header, as ParsejaSeccio reads
// them: its keys take their room at once.
size_t ComptaClaus(std::string_view text, size_t inici)
{
    size_t n = 0;
    while (inici < text.size() && text[inici] != '[') {
        size_t final = text.find('\n', inici);
        if (final == std::string_view::npos)
            final = text.size();
        if (text[inici] != ';' && std::memchr(text.data() + inici, '=', final - inici))
            ++n;
        inici = final + 1;
    }
    return n;
}

// Reads one section from pos: the lines before its header (its comment), the
// header and the keys. pos ends after the last key (or after the header when
// there are none): the lines after it belong to whatever follows.
ResultatSeccio ParsejaSeccio(std::string_view text, size_t& pos, const std::string& cami,
                             SeccioINI& seccio)
{
    auto linia_a = [&](size_t inici, size_t& seguent) {
        size_t final = text.find('\n', inici);
        if (final == std::string_view::npos) {
            seguent = text.size();
            return Tros(text, inici, text.size());
        }
        seguent = final + 1;
        return Tros(text, inici, final);
    };

    // The comment, up to the header.
    size_t inici_comentari = pos;
    size_t actual = pos;
    std::string_view capcalera;
    size_t despres = 0;
    for (;;) {
        if (actual >= text.size())
            return ResultatSeccio::SenseCapcalera;
        std::string_view linia = linia_a(actual, despres);
        if (!linia.empty() && linia[0] == '[') {
            capcalera = linia;
            break;
        }
        actual = despres;
    }
    size_t tancament = capcalera.find(']');
    if (tancament == std::string_view::npos) {
        if (cami.empty())
            MostraMissatgeError(stb(0, msg::Nom_seccio_no_tancat));
        else
            MostraMissatgeError(FormataStb(msg::Nom_seccio_no_tancat_fitxer_s, cami.c_str()));
        return ResultatSeccio::Errada;
    }
    const std::string_view nom = RetallaINI<' ', '\t'>(Tros(capcalera, 1, tancament));
    if (nom.empty()) {
        if (cami.empty())
            MostraMissatgeError(stb(0, msg::Sense_nom_seccio));
        else
            MostraMissatgeError(FormataStb(msg::Sense_nom_seccio_fitxer_s, cami.c_str()));
        return ResultatSeccio::Errada;
    }
    seccio.nom.assign(nom);
    seccio.comentari.assign(RetallaINI<' ', '\r', '\n'>(Tros(text, inici_comentari, actual)));
    seccio.claus.clear();

    // The keys; every other line before a key is its comment.
    actual = despres;
    pos = actual;
    seccio.claus.reserve(ComptaClaus(text, actual));
    size_t inici_pendent = actual;
    while (actual < text.size()) {
        std::string_view linia = linia_a(actual, despres);
        if (!linia.empty() && linia[0] == '[')
            break;
        size_t igual = linia.find('=');
        if (igual != std::string_view::npos && linia[0] != ';') {
            // Appended to the new key's empty texts: cheaper than assigning.
            ClauINI& clau = seccio.claus.emplace_back();
            if (actual != inici_pendent)
                clau.comentari.append(RetallaINI<' ', '\r', '\n'>(Tros(text, inici_pendent, actual)));
            clau.nom.append(RetallaINI<' ', '\r', '\n'>(Tros(linia, 0, igual)));
            std::string_view v = RetallaINI<' '>(Tros(linia, igual + 1, linia.size()));
            if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
                v = Tros(v, 1, v.size() - 1);
            clau.valor.append(v);
            pos = despres;
            inici_pendent = despres;
        }
        actual = despres;
    }
    return ResultatSeccio::Llegida;
}

// Sections of one name (but "ASSOCIAT") become one, in the place of the first,
// with the keys of all of them in file order.
void FusionaSeccionsDuplicades(FitxerINIEnCau& fitxer)
{
    std::pmr::vector<SeccioINI>& seccions = fitxer.contingut->seccions;
    if (fitxer.contingut->index.mida == seccions.size())
        return;  // every name once
    std::unordered_map<std::string, size_t> primera;  // name -> position in queden
    std::pmr::vector<SeccioINI> queden(seccions.get_allocator());
    std::vector<size_t> fusionades;
    std::string comentari_pendent;
    for (SeccioINI& seccio : seccions) {
        std::string nom = Majuscules(std::string(seccio.nom));
        auto lloc = primera.end();
        if (nom != SECCIO_REPETIBLE)
            lloc = primera.find(nom);
        if (lloc == primera.end()) {
            seccio.comentari.assign(UneixComentaris(comentari_pendent, seccio.comentari));
            comentari_pendent.clear();
            if (nom != SECCIO_REPETIBLE)
                primera.emplace(std::move(nom), queden.size());
            queden.push_back(std::move(seccio));
            continue;
        }
        SeccioINI& desti = queden[lloc->second];
        std::string comentari = UneixComentaris(comentari_pendent, seccio.comentari);
        comentari_pendent.clear();
        if (seccio.claus.empty()) {
            comentari_pendent = std::move(comentari);
        } else {
            seccio.claus.front().comentari.assign(UneixComentaris(comentari, seccio.claus.front().comentari));
            for (ClauINI& clau : seccio.claus)
                desti.claus.push_back(std::move(clau));
        }
        fusionades.push_back(lloc->second);
    }
    fitxer.text_final = UneixComentaris(comentari_pendent, fitxer.text_final);
    seccions = std::move(queden);
    for (size_t i : fusionades)
        EliminaClausDuplicadesINI(seccions[i], fitxer.cami);
    ReconstrueixIndex(fitxer);
}

// Parses a whole file's text, with LF line ends.
bool ParsejaFitxerINI(const std::string& text, FitxerINIEnCau& fitxer)
{
    // A header begins its line: the sections take their room at once.
    size_t capcaleres = 0;
    for (size_t i = text.find('['); i != std::string::npos; i = text.find('[', i + 1))
        capcaleres += i == 0 || text[i - 1] == '\n';
    std::pmr::vector<SeccioINI>& seccions = fitxer.contingut->seccions;
    seccions.reserve(capcaleres + 1);  // the last one tried finds no header
    size_t pos = 0;
    for (;;) {
        // Read in its place, so that it is made in the file's arena.
        SeccioINI& seccio = seccions.emplace_back();
        ResultatSeccio r = ParsejaSeccio(text, pos, fitxer.cami, seccio);
        if (r != ResultatSeccio::Llegida) {
            seccions.pop_back();
            if (r == ResultatSeccio::Errada)
                return false;
            break;
        }
        EliminaClausDuplicadesINI(seccio, fitxer.cami);
    }
    // A file without any header keeps its text here, so that nothing is lost
    // when keys are added to it.
    fitxer.text_final = Retalla(std::string_view(text).substr(pos), SALTS_I_BLANCS);
    ReconstrueixIndex(fitxer);
    // Repeated keys and sections are resolved in memory only and leave the
    // file unmodified: reading writes nothing, so a file that is only read
    // keeps its lines (and line ends) until the program changes it.
    FusionaSeccionsDuplicades(fitxer);
    return true;
}

SegellDiscINI DonaSegell(const EstatFitxerPlataforma& estat)
{
    SegellDiscINI segell;
    segell.dispositiu = estat.dispositiu;
    segell.inode = estat.inode;
    segell.mida = estat.mida;
    segell.modificacio = static_cast<int64_t>(estat.modificacio);
    segell.modificacio_ns = estat.modificacio_ns;
    return segell;
}

std::optional<SegellDiscINI> SegellActual(const Localitzacio& l)
{
    if (!l.existeix)
        return std::nullopt;
    return DonaSegell(l.estat);
}

std::string DonaIdentitat(const EstatFitxerPlataforma& estat)
{
    return "i:" + std::to_string(estat.dispositiu) + ":" + std::to_string(estat.inode);
}

const std::string& CamiLinux(Localitzacio& l)
{
    if (l.cami_linux.empty())
        l.cami_linux = NomProgramaALinux(l.sistema);
    return l.cami_linux;
}

bool Localitza(const std::string& nom, Localitzacio& l, bool obre)
{
    if (EsCadenaEnBlanc(nom))
        return false;
    l.cami = DonaCamiAbsolut(nom);
    if (l.cami.empty())
        return false;
    l.sistema = l.cami;
    ConversorsJocCarac.JocCaracProgramaASistema(l.sistema);
    bool hi_es = false;
    l.cami_linux = NomProgramaALinux(l.sistema, hi_es);
    if (l.cami_linux.empty())
        return false;  // a drive that stands for no folder
    // Opened for reading as it is looked at (obre: the cache may load it):
    // a file the cache loads is then read without another look. What does
    // not open so (a folder, a file the user may not read, a link not to be
    // followed) is looked at alone.
    if (hi_es && obre)
        l.obert.Reinicia(ObreLecturaLinux(l.cami_linux, l.estat));
    l.existeix = hi_es && (l.obert.Fd() >= 0 || EstatBasicFitxerLinux(l.cami_linux, l.estat) == 0);
    l.identitat = l.existeix ? DonaIdentitat(l.estat) : "c:" + l.cami_linux;
    return true;
}

Iterador Cerca(Localitzacio& l)
{
    if (l.existeix) {
        auto lloc = DonaCau().per_identitat.find(l.identitat);
        if (lloc != DonaCau().per_identitat.end())
            return lloc->second;
    }
    auto lloc = DonaCau().per_cami.find(CamiLinux(l));
    return lloc != DonaCau().per_cami.end() ? lloc->second : DonaCau().fitxers.end();
}

void CanviaIdentitat(Iterador it, const std::string& identitat)
{
    if (it->identitat == identitat)
        return;
    auto vella = DonaCau().per_identitat.find(it->identitat);
    if (vella != DonaCau().per_identitat.end() && vella->second == it)
        DonaCau().per_identitat.erase(vella);
    it->identitat = identitat;
    DonaCau().per_identitat[identitat] = it;
}

void Treu(Iterador it)
{
    if (DonaCau().amb_darrer && DonaCau().darrer == it)
        DonaCau().amb_darrer = false;
    ++DonaCau().canvis_seccions;
    for (const std::string& nom : it->noms_coneguts) {
        auto c = DonaCau().per_nom.find(nom);
        if (c != DonaCau().per_nom.end() && c->second == it)
            DonaCau().per_nom.erase(c);
    }
    auto a = DonaCau().per_identitat.find(it->identitat);
    if (a != DonaCau().per_identitat.end() && a->second == it)
        DonaCau().per_identitat.erase(a);
    auto b = DonaCau().per_cami.find(it->cami_linux);
    if (b != DonaCau().per_cami.end() && b->second == it)
        DonaCau().per_cami.erase(b);
    DonaCau().fitxers.erase(it);
}

// A text the limits refuse: the file named and the reason (true), else false.
bool RefusaTextFitxerINI(const std::string& fitxer, uint64_t mida, std::string_view text)
{
    if (mida > MIDA_MAXIMA_FITXER_INI) {
        MostraMissatgeError(FormataStb(msg::Fitxer_s_passa_mida_maxima_llu_bytes, fitxer.c_str(),
                                       static_cast<unsigned long long>(MIDA_MAXIMA_FITXER_INI)));
        return true;
    }
    // A NUL ends an INI value where it stands; a REL holding one is no text
    // file (a data file, or a damaged one) and describes nothing.
    if (IgualsSenseMajusculesASCII(DonaExtensio(fitxer), "rel") && text.find('\0') != std::string_view::npos) {
        MostraMissatgeError(FormataStb(msg::Fitxer_s_amb_nuls_no_es_text, fitxer.c_str()));
        return true;
    }
    return false;
}

// LlegeixTextFitxerINI for the file a look found and opened, read from
// that descriptor: the text is that of the file whose stamp the cache keeps,
// and the name is not looked up again.
std::optional<std::string> LlegeixTextObertINI(const Localitzacio& l)
{
    if (RefusaTextFitxerINI(l.cami, l.estat.mida, {}))
        return std::nullopt;
    std::string text;
    if (!LlegeixDescriptor(l.obert.Fd(), static_cast<off_t>(l.estat.mida), text)) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, l.cami.c_str()));
        return std::nullopt;
    }
    if (RefusaTextFitxerINI(l.cami, text.size(), text))
        return std::nullopt;
    SaltaMarcaUtf8(text);
    return text;
}

// Reads the file into the entry (emptied first). A missing file stays empty
// with CREA_FITXER_INI, else the loading fails.
bool CarregaFitxerINI(FitxerINIEnCau& fitxer, const Localitzacio& l, int flags)
{
    fitxer.cami = l.cami;
    ++DonaCau().canvis_seccions;
    // The first block of the arena holds a usual file parsed whole.
    fitxer.contingut = std::make_unique<ContingutINI>(MidaArenaINI(l.existeix ? l.estat.mida : 0));
    fitxer.text_final.clear();
    fitxer.modificat = false;
    fitxer.segell = SegellActual(l);
    if (!l.existeix)
        return (flags & CREA_FITXER_INI) != 0;

    if (l.estat.es_directori) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, l.cami.c_str()));
        return false;
    }
    // A file the kernel sizes as empty (proc, sysfs) is read by name, to its end.
    std::optional<std::string> llegit = l.obert.Fd() >= 0 && l.estat.mida > 0
                                            ? LlegeixTextObertINI(l)
                                            : LlegeixTextFitxerINI(l.cami, true, l.estat.mida);
    if (!llegit)
        return false;
    ConverteixCRLFaLF(*llegit);
    return ParsejaFitxerINI(*llegit, fitxer);
}

void RegistraSortida()
{
    if (DonaCau().sortida_registrada)
        return;
    DonaCau().sortida_registrada = true;
    std::atexit([] {
        BuidaCauINI();
        AlliberaTaulaANSIaOEM();
    });
}

// Text the reader ignored (a comment, the trailing text), as written: it was
// trimmed when read, so an indented "[B]" or "[B" now begins its line and
// would be read as a header; a blank before it keeps it ignored.
std::string TextIgnoratEscrit(std::string_view text)
{
    std::string escrit;
    escrit.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[' && (i == 0 || text[i - 1] == '\n'))
            escrit += ' ';
        escrit += text[i];
    }
    return escrit;
}

// Whether a value is written in double quotes: it begins or ends with a
// blank, or is enclosed in quotes, which reading would take away.
bool ValorAmbCometes(std::string_view valor)
{
    if (valor.empty())
        return false;
    const char primer = valor.front(), darrer = valor.back();
    return primer == ' ' || primer == '\t' || darrer == ' ' || darrer == '\t' ||
           (valor.size() >= 2 && primer == darrer && (primer == '"' || primer == '\''));
}

// Appends a comment or ignored text as written, with CR LF line ends.
void AfegeixTextIgnorat(std::string& text, std::string_view ignorat)
{
    std::string escrit = TextIgnoratEscrit(ignorat);
    text += ConverteixLFaCRLF(escrit);
}

// The written form, with CR LF line ends, built in one string.
std::string FormaTextFitxerINI(const FitxerINIEnCau& fitxer)
{
    size_t mida = fitxer.text_final.size() + 8;
    const std::pmr::vector<SeccioINI>& seccions = fitxer.contingut->seccions;
    for (const SeccioINI& seccio : seccions) {
        mida += seccio.nom.size() + seccio.comentari.size() + 12;
        for (const ClauINI& clau : seccio.claus)
            mida += clau.nom.size() + clau.valor.size() + clau.comentari.size() + 8;
    }
    std::string text;
    text.reserve(mida);
    for (size_t i = 0; i < seccions.size(); ++i) {
        const SeccioINI& seccio = seccions[i];
        if (i > 0)
            text += "\r\n";
        if (!seccio.comentari.empty()) {
            AfegeixTextIgnorat(text, seccio.comentari);
            text += "\r\n\r\n";
        }
        text += '[';
        text += seccio.nom;
        text += "]\r\n";
        for (const ClauINI& clau : seccio.claus) {
            if (!clau.comentari.empty()) {
                AfegeixTextIgnorat(text, clau.comentari);
                text += "\r\n";
            }
            // A key read from an indented line may begin with ';' or '[': at
            // the start of its line it would become a comment or a header.
            if (!clau.nom.empty() && (clau.nom[0] == ';' || clau.nom[0] == '['))
                text += ' ';
            text += clau.nom;
            text += '=';
            if (ValorAmbCometes(clau.valor)) {
                text += '"';
                text += clau.valor;
                text += '"';
            } else {
                text += clau.valor;
            }
            text += "\r\n";
        }
    }
    if (!fitxer.text_final.empty()) {
        text += "\r\n";
        AfegeixTextIgnorat(text, fitxer.text_final);
        text += "\r\n";
    }
    return text;
}

// Adds a section at the end of the file. The text of a file without sections
// goes before the first one as its comment: after the keys it would be read
// as keys of that section.
SeccioINI& AfegeixSeccioINI(FitxerINIEnCau& fitxer, SeccioINI seccio)
{
    std::pmr::vector<SeccioINI>& seccions = fitxer.contingut->seccions;
    if (seccions.empty() && !fitxer.text_final.empty()) {
        seccio.comentari.assign(UneixComentaris(fitxer.text_final, seccio.comentari));
        fitxer.text_final.clear();
    }
    ++DonaCau().canvis_seccions;
    seccions.push_back(std::move(seccio));
    AfegeixAIndex(fitxer.contingut->index, seccions, seccions.size() - 1);
    return seccions.back();
}

// The names of sections or keys as a list. Only what fits is converted: a
// caller that asks whether a section has keys passes a small size.
template <typename Element>
std::string LlistaDobleNul(const std::pmr::vector<Element>& elements, size_t mida, size_t& necessaria)
{
    necessaria = 1;
    for (const Element& e : elements)
        necessaria += e.nom.size() + 1;
    if (mida < 2)
        return {};
    std::string llista;
    for (const Element& e : elements) {
        if (llista.size() + 1 > mida)
            break;
        std::string nom(e.nom);
        llista += APrograma(nom);
        llista += '\0';
    }
    if (llista.size() + 1 > mida)
        llista.resize(mida - 2);
    return llista;
}

}  // namespace

std::string_view ValorLlegitINI(std::string_view valor)
{
    return valor.substr(0, valor.find('\0'));
}

std::string ValorEscritINI(std::string_view valor)
{
    std::string escrit;
    if (!ValorAmbCometes(valor))
        return escrit.assign(valor);
    escrit.reserve(valor.size() + 2);
    return escrit.append(1, '"').append(valor).append(1, '"');
}

bool NomSeccioEscrivibleINI(std::string_view nom)
{
    return !EsCadenaEnBlanc(nom) && nom.find(']') == std::string_view::npos && nom.find('\n') == std::string_view::npos;
}

bool NomClauEscrivibleINI(std::string_view nom)
{
    return nom.find('=') == std::string_view::npos && nom.find('\n') == std::string_view::npos &&
           (nom.empty() || (nom[0] != '[' && nom[0] != ';'));
}

// A text of a call as PreparaTextINI gives it but for the code page: a view
// of the caller's text (of "" when it is null).
[[gnu::always_inline]] static inline std::string_view RetallaTextINI(TextINI text, bool es_valor)
{
    std::string_view v = text.Text();
    while (!v.empty() && EsBlanc(v.back()))
        v.remove_suffix(1);
    while (!v.empty() && EsBlanc(v.front()))
        v.remove_prefix(1);
    if (es_valor && v.size() > 2 &&
        ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return v;
}

// PreparaTextINI into a buffer: false, and the buffer untouched, when the
// text is null.
static bool PreparaTextINIEn(TextINI text, bool es_valor, std::string& preparat)
{
    if (text.EsNul())
        return false;
    // Trimmed in place before the one copy.
    const std::string_view v = RetallaTextINI(text, es_valor);
    preparat.clear();
    preparat.append(v);  // cheaper than assign, which allows for overlap
    ConversorsJocCarac.JocCaracProgramaATXT(preparat);
    return true;
}

std::optional<std::string> PreparaTextINI(TextINI text, bool es_valor)
{
    std::string s;
    if (!PreparaTextINIEn(text, es_valor, s))
        return std::nullopt;
    return s;
}

// The place of a name among the sections remembered: its length and two of
// its bytes, cheaper than the index's hash of the whole name.
static size_t LlocSeccioRecordada(std::string_view nom)
{
    constexpr size_t LLOCS = std::tuple_size_v<decltype(CauINI::seccions_recordades)>;
    if (nom.empty())
        return 0;
    const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(nom[i])); };
    return (nom.size() * 7 + byte(nom.size() - 1) + byte(nom.size() / 2) * 3) % LLOCS;
}

SeccioINI* TrobaSeccioINI(FitxerINIEnCau& fitxer, std::string_view nom)
{
    CauINI& cau = DonaCau();
    CauINI::SeccioRecordada& r = cau.seccions_recordades[LlocSeccioRecordada(nom)];
    if (r.fitxer != &fitxer || r.canvis != cau.canvis_seccions || r.nom != nom) {
        r.posicio = CercaIndex(fitxer.contingut->index, fitxer.contingut->seccions, nom);
        r.fitxer = &fitxer;
        r.nom = nom;
        r.canvis = cau.canvis_seccions;
    }
    return r.posicio == NO_TROBAT ? nullptr : &fitxer.contingut->seccions[r.posicio];
}

ClauINI* TrobaClauINI(SeccioINI& seccio, std::string_view nom)
{
    const size_t posicio = CercaIndex(seccio.index, seccio.claus, nom);
    return posicio != NO_TROBAT ? &seccio.claus[posicio] : nullptr;
}

bool LlegeixSeccioDeTextINI(const std::string& text, const std::string& cami, SeccioINI& seccio,
                            std::string& resta, bool& amb_duplicats)
{
    size_t pos = 0;
    amb_duplicats = false;
    if (ParsejaSeccio(text, pos, cami, seccio) != ResultatSeccio::Llegida)
        return false;
    resta = text.substr(pos);
    amb_duplicats = EliminaClausDuplicadesINI(seccio, cami);
    return true;
}

void PosaSeccioINI(FitxerINIEnCau& fitxer, SeccioINI seccio)
{
    if (SeccioINI* existent = TrobaSeccioINI(fitxer, seccio.nom))
        *existent = std::move(seccio);
    else
        AfegeixSeccioINI(fitxer, std::move(seccio));
    ReconstrueixIndex(fitxer);
    fitxer.modificat = true;
    CompactaSiCal(fitxer);
}

// The stamp and identity of the file as this copy last wrote it.
static void PosaSegell(FitxerINIEnCau& fitxer, const EstatFitxerPlataforma& estat)
{
    fitxer.segell = DonaSegell(estat);
    auto lloc = DonaCau().per_identitat.find(fitxer.identitat);
    if (lloc != DonaCau().per_identitat.end() && &*lloc->second == &fitxer)
        CanviaIdentitat(lloc->second, DonaIdentitat(estat));
}

// A cached file a call uses: now the most recently used.
static FitxerINIEnCau& Usa(Iterador it)
{
    CauINI& cau = DonaCau();
    if (it != cau.fitxers.begin())
        cau.fitxers.splice(cau.fitxers.begin(), cau.fitxers, it);
    return *it;
}

// The cached file of a name mapped through the platform.
static FitxerINIEnCau* TrobaFitxerINIEnCauLocalitzat(const std::string& nom, int flags)
{
    Localitzacio l;
    if (!Localitza(nom, l, true))
        return nullptr;
    Iterador it = Cerca(l);
    if (it != DonaCau().fitxers.end()) {
        // Another name of a cached file: the cached copy stands, whatever
        // the disk holds now (it is compared when written back).
        CanviaIdentitat(it, l.identitat);
        return &Usa(it);
    }
    if (!l.existeix && !(flags & CREA_FITXER_INI))
        return nullptr;

    FitxerINIEnCau nou;
    nou.cami_linux = CamiLinux(l);
    if (!CarregaFitxerINI(nou, l, flags))
        return nullptr;
    if (DonaCau().fitxers.size() >= MAX_FITXERS_CAU_INI) {
        Iterador darrer = std::prev(DonaCau().fitxers.end());
        DesaFitxerINI(*darrer);
        Treu(darrer);
    }
    nou.identitat = l.identitat;
    DonaCau().fitxers.push_front(std::move(nou));
    it = DonaCau().fitxers.begin();
    DonaCau().per_identitat[it->identitat] = it;
    DonaCau().per_cami[it->cami_linux] = it;
    return &*it;
}

// A name whose meaning does not hang on the current folder.
static bool EsNomAbsolut(const std::string& nom)
{
    return (nom.size() > 2 && nom[1] == ':' && (nom[2] == '\\' || nom[2] == '/')) ||
           (nom.size() > 1 && nom[0] == '\\' && nom[1] == '\\');
}

// The key of a name among the names seen: the name itself when its meaning
// does not hang on the current folder.
static std::string ClauNom(const std::string& nom)
{
    return EsNomAbsolut(nom) ? nom : DonaCamiAbsolut(nom);
}

// The cached file of a name, without loading it: by a name seen before
// without asking the disk, else by where the name leads now.
static Iterador CercaEnCau(const std::string& nom)
{
    if (auto m = DonaCau().per_nom.find(ClauNom(nom)); m != DonaCau().per_nom.end())
        return m->second;
    Localitzacio l;
    return Localitza(nom, l, false) ? Cerca(l) : DonaCau().fitxers.end();
}

static void RecordaDarrer(const std::string& nom, Iterador it)
{
    DonaCau().darrer_nom = nom;
    DonaCau().darrer = it;
    DonaCau().amb_darrer = true;
}

// The cached file of an absolute name seen before, found without asking the
// disk and without changing what the cache holds or its order (Usa does
// that); fitxers.end() for any other name.
static Iterador CercaConegut(const std::string& nom)
{
    CauINI& cau = DonaCau();
    if (!EsNomAbsolut(nom))
        return cau.fitxers.end();
    if (cau.amb_darrer && cau.darrer_nom == nom)
        return cau.darrer;
    const auto m = cau.per_nom.find(nom);
    if (m == cau.per_nom.end())
        return cau.fitxers.end();
    RecordaDarrer(nom, m->second);
    return m->second;
}

FitxerINIEnCau* TrobaFitxerINIEnCau(const std::string& nom, int flags)
{
    RegistraSortida();
    // A name seen before leads to its cached file without asking the disk:
    // the file is looked at when it enters the cache and when it is written
    // back, and other programs' changes in between are not seen.
    if (const Iterador it = CercaConegut(nom); it != DonaCau().fitxers.end())
        return &Usa(it);
    const bool absolut = EsNomAbsolut(nom);
    const std::string relatiu = absolut ? std::string() : DonaCamiAbsolut(nom);
    const std::string& clau = absolut ? nom : relatiu;
    if (clau.empty())
        return nullptr;
    // An absolute name seen before was found above.
    if (!absolut) {
        if (const auto m = DonaCau().per_nom.find(clau); m != DonaCau().per_nom.end()) {
            RecordaDarrer(clau, m->second);
            return &Usa(m->second);
        }
    }
    FitxerINIEnCau* fitxer = TrobaFitxerINIEnCauLocalitzat(clau, flags);
    if (fitxer) {
        DonaCau().per_nom[clau] = DonaCau().fitxers.begin();
        RecordaDarrer(clau, DonaCau().fitxers.begin());
        if (std::find(fitxer->noms_coneguts.begin(), fitxer->noms_coneguts.end(), clau) == fitxer->noms_coneguts.end())
            fitxer->noms_coneguts.push_back(clau);
    }
    return fitxer;
}


int SubstitueixContingutFitxerINI(const std::string& fitxer, std::string contingut, EstatFitxerPlataforma* nou,
                                  EstatDeFonsINI* de_fons)
{
    std::string sistema = fitxer;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);
    // A text that begins with the mark (a file of two, read) keeps it past
    // the next reading, which skips one.
    contingut.insert(0, MarcaUtf8PerEscriure(contingut));
    // What the writer got to do. On a batch's writer thread it runs after
    // this returns: it then owns the text, and leaves the new file's stamp
    // where the caller finds it once the batch has made it.
    struct Fet {
        bool comencat = false, escrit = false;
    };
    const auto fet = std::make_shared<Fet>();
    const auto escriu_text = [fet](FILE* f, const std::string& t) {
        fet->comencat = true;
        fet->escrit = std::fwrite(t.data(), 1, t.size(), f) == t.size() && std::fflush(f) == 0;
        return fet->escrit;
    };
    int r;
    if (de_fons) {
        auto estat = std::make_shared<std::optional<EstatFitxerPlataforma>>();
        const ReemplacamentDeFons fet_de_fons = ReemplacaFitxerPotserDeFons(
            sistema,
            [escriu_text, estat, text = std::make_shared<const std::string>(std::move(contingut))](FILE* f) {
                EstatFitxerPlataforma e;
                if (!escriu_text(f, *text))
                    return false;
                if (EstatBasicDescriptor(fileno(f), e) == 0)
                    *estat = e;  // a rename keeps the inode, the size and the time
                return true;
            },
            nou);
        r = fet_de_fons.resultat;
        *de_fons = fet_de_fons.de_fons ? std::move(estat) : nullptr;
    } else {
        r = ReemplacaFitxer(sistema, [&](FILE* f) { return escriu_text(f, contingut); }, nou);
    }
    if (r == 0)
        return 0;
    unsigned missatge = msg::Error_tancant_fitxer_s;
    if (!fet->comencat)
        missatge = (errno == EACCES || errno == EPERM || errno == EROFS) ? msg::No_puc_escriure_fitxer_s
                                                                          : msg::No_puc_obrir_s;
    else if (!fet->escrit)
        missatge = msg::Error_escriptura_fitxer_s;
    MostraMissatgeError(FormataStb(missatge, fitxer.c_str()));
    return 1;
}

int DesaFitxerINI(FitxerINIEnCau& fitxer)
{
    if (!fitxer.modificat)
        return 0;
    const char* cami = fitxer.cami.c_str();
    std::string sistema = fitxer.cami;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);

    // Looking at the file waits for a batch's writer still making it from
    // the last write-back, whose stamp is then known.
    EstatFitxerPlataforma estat;
    bool existeix = EstatFitxer(sistema, estat) == 0;
    if (fitxer.de_fons) {
        if (*fitxer.de_fons)
            PosaSegell(fitxer, **fitxer.de_fons);
        fitxer.de_fons.reset();
    }
    bool canviat = fitxer.segell ? (!existeix || DonaSegell(estat) != *fitxer.segell) : existeix;
    if (canviat) {
        std::string text = FormataStb(msg::Fitxer_disc_s_modificat, cami) + " " + stb(0, msg::Se_sobreescriura);
        int resposta = MostraMissatgeAmbTipus(DonaFinestraActiva(), text, NomPrograma.c_str(),
                                              MB_OKCANCEL | MB_ICONWARNING, IDOK);
        if (resposta != IDOK)
            return 1;
    }
    if (existeix && (estat.es_directori || (estat.atributs & ATRIBUT_NOMES_LECTURA))) {
        MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, cami));
        return 1;
    }

    // In a batch a new file may be made by its writer threads.
    if (SubstitueixContingutFitxerINI(fitxer.cami, FormaTextFitxerINI(fitxer), &estat, &fitxer.de_fons) != 0)
        return 1;
    fitxer.modificat = false;
    // The new file as the replacement left it: the stamp the next write-back
    // compares, without asking the disk again.
    if (!fitxer.de_fons)
        PosaSegell(fitxer, estat);
    return 0;
}

// Whether text files are in the program's code page: a call's names and
// values are then as the file holds them once trimmed.
static bool TXTComPrograma()
{
    return ConversorsJocCarac.JocCaracProgramaATXT == NoConverteixCadena;
}

// A value as a read gives it: at most mida - 1 characters, in the program's
// code page.
static std::string ValorRetornatINI(std::string_view valor, size_t mida)
{
    std::string resultat = CopiaCadenaLimitada(valor, mida);
    APrograma(resultat);
    return resultat;
}

// A call's text as a lookup takes it: none when the call's was null.
static std::optional<std::string_view> NulO(TextINI text, std::string_view v)
{
    return text.EsNul() ? std::nullopt : std::optional<std::string_view>(v);
}

// A read of a cached file, its section and key as the file holds them (none:
// the call's was null); the default as the file would hold it, asked for
// only when it is given.
template <typename Defecte>
static std::string LlegeixDeFitxerINI(FitxerINIEnCau& f, std::optional<std::string_view> s,
                                      std::optional<std::string_view> k, const Defecte& per_defecte, size_t mida,
                                      size_t& mida_necessaria)
{
    if (!s)
        return LlistaDobleNul(f.contingut->seccions, mida, mida_necessaria);
    SeccioINI* sec = TrobaSeccioINI(f, *s);
    if (sec && !k)
        return LlistaDobleNul(sec->claus, mida, mida_necessaria);
    const ClauINI* c = sec ? TrobaClauINI(*sec, *k) : nullptr;
    const std::string d = c ? std::string() : per_defecte();
    const std::string_view valor = c ? ValorLlegitINI(c->valor) : std::string_view(d);
    mida_necessaria = valor.size() + 1;
    return ValorRetornatINI(valor, mida);
}

std::string LlegeixCadenaINIAmbMida(TextINI seccio, TextINI clau, TextINI defecte, size_t mida,
                                    const std::string& fitxer, size_t& mida_necessaria)
{
    mida_necessaria = 0;
    // The default as the file would hold it; prepared only when it is given.
    auto per_defecte = [&] {
        std::string d;
        PreparaTextINIEn(defecte.EsNul() ? TextINI("") : defecte, true, d);
        return d;
    };
    // A file seen before, in the program's code page: the caller's own texts
    // are looked up, trimmed, without a copy (the read finds the file
    // without loading or dropping any, and changes nothing they could be).
    if (TXTComPrograma()) {
        if (const Iterador it = CercaConegut(fitxer); it != DonaCau().fitxers.end()) {
            return LlegeixDeFitxerINI(Usa(it), NulO(seccio, RetallaTextINI(seccio, false)),
                                      NulO(clau, RetallaTextINI(clau, false)), per_defecte, mida, mida_necessaria);
        }
    }
    TextsCrida texts;
    PreparaTextINIEn(seccio, false, (*texts).seccio);
    PreparaTextINIEn(clau, false, (*texts).clau);
    FitxerINIEnCau* f = TrobaFitxerINIEnCau(fitxer, 0);
    if (!f)
        return ValorRetornatINI(per_defecte(), mida);
    return LlegeixDeFitxerINI(*f, NulO(seccio, (*texts).seccio), NulO(clau, (*texts).clau), per_defecte, mida,
                              mida_necessaria);
}

std::string LlegeixCadenaINI(TextINI seccio, TextINI clau, TextINI defecte, size_t mida,
                             const std::string& fitxer)
{
    size_t necessaria;
    return LlegeixCadenaINIAmbMida(seccio, clau, defecte, mida, fitxer, necessaria);
}

std::string GPPS_QL(TextINI seccio, TextINI clau, TextINI defecte, size_t mida, const std::string& fitxer)
{
    bool llista = seccio.EsNul() || clau.EsNul();
    size_t necessaria;
    std::string resultat = LlegeixCadenaINIAmbMida(seccio, clau, defecte, mida, fitxer, necessaria);
    if (mida < (llista ? 2u : 1u)) {
        MostraMissatgeError(stb(0, msg::Mida_estranya_GPPS_QL));
        return resultat;
    }
    bool ple = resultat.size() == mida - (llista ? 2 : 1);
    if (ple && necessaria > mida)
        resultat = LlegeixCadenaINIAmbMida(seccio, clau, defecte, necessaria, fitxer, necessaria);
    return resultat;
}

// Whether a write's texts read back as written. A line break would make
// other keys or sections of the text once the file is read again; so would
// a key that opens a header or a comment or holds '=', or a section name that
// holds ']'; a blank one makes the file unreadable.
static bool EscrivibleINI(std::string_view s, std::optional<std::string_view> k, std::optional<std::string_view> v)
{
    if (v && v->find('\n') != std::string_view::npos)
        return false;
    if (!k)
        return s.find('\n') == std::string_view::npos;
    if (!v)
        return s.find('\n') == std::string_view::npos && k->find('\n') == std::string_view::npos;
    // Each name's own rule looks for a line break too.
    return NomSeccioEscrivibleINI(s) && NomClauEscrivibleINI(*k);
}

// A write into a cached file, its texts as the file holds them and checked
// (none: the call's was null). They may be the caller's own: each is used
// before anything of the file it could lie in moves.
static int EscriuAFitxerINI(FitxerINIEnCau& f, std::string_view s, std::optional<std::string_view> k,
                            std::optional<std::string_view> v)
{
    SeccioINI* sec = TrobaSeccioINI(f, s);
    if (!k) {
        if (sec) {
            EsborraSeccioINI(f, static_cast<size_t>(sec - f.contingut->seccions.data()));
            f.modificat = true;
            CompactaSiCal(f);
        }
        return 1;
    }
    if (!v) {
        if (sec) {
            if (ClauINI* c = TrobaClauINI(*sec, *k)) {
                EsborraClauSeccioINI(*sec, static_cast<size_t>(c - sec->claus.data()));
                f.modificat = true;
                CompactaSiCal(f);
            }
        }
        return 1;
    }
    if (!sec) {
        SeccioINI nova(f.contingut->seccions.get_allocator());
        nova.nom.assign(s);
        sec = &AfegeixSeccioINI(f, std::move(nova));
    }
    if (ClauINI* c = TrobaClauINI(*sec, *k)) {
        if (std::string_view(c->valor) != *v) {
            c->valor.assign(*v);
            f.modificat = true;
            CompactaSiCal(f);
        }
        return 1;
    }
    // Made whole before the section takes it (its keys may move then).
    ClauINI nova(sec->claus.get_allocator());
    nova.nom.assign(*k);
    nova.valor.assign(*v);
    // Room for the keys that usually follow, rather than growing by one.
    if (sec->claus.empty())
        sec->claus.reserve(8);
    sec->claus.push_back(std::move(nova));
    AfegeixAIndex(sec->index, sec->claus, sec->claus.size() - 1);
    f.modificat = true;
    CompactaSiCal(f);
    return 1;
}

int EscriuCadenaINI(TextINI seccio, TextINI clau, TextINI valor, const std::string& fitxer)
{
    try {
        if (seccio.EsNul()) {
            Iterador it = CercaEnCau(fitxer);
            if (it == DonaCau().fitxers.end())
                return 1;
            DesaFitxerINI(*it);  // dropped whatever the result
            Treu(it);
            return 0;
        }
        // A file seen before, in the program's code page: the caller's own
        // texts are checked and stored, trimmed, without a copy (the file is
        // found without loading or dropping any).
        if (TXTComPrograma()) {
            if (const Iterador it = CercaConegut(fitxer); it != DonaCau().fitxers.end()) {
                const std::string_view s = RetallaTextINI(seccio, false);
                const std::optional<std::string_view> k = NulO(clau, RetallaTextINI(clau, false));
                const std::optional<std::string_view> v = NulO(valor, RetallaTextINI(valor, true));
                return EscrivibleINI(s, k, v) ? EscriuAFitxerINI(Usa(it), s, k, v) : 0;
            }
        }
        TextsCrida texts;
        PreparaTextINIEn(seccio, false, (*texts).seccio);
        PreparaTextINIEn(clau, false, (*texts).clau);
        PreparaTextINIEn(valor, true, (*texts).valor);
        const std::string_view s = (*texts).seccio;
        const std::optional<std::string_view> k = NulO(clau, (*texts).clau), v = NulO(valor, (*texts).valor);
        if (!EscrivibleINI(s, k, v))
            return 0;
        FitxerINIEnCau* f = TrobaFitxerINIEnCau(fitxer, CREA_FITXER_INI);
        return f ? EscriuAFitxerINI(*f, s, k, v) : 0;
    } catch (const std::bad_alloc&) {
        MostraSenseMemoria();
        return 0;
    }
}

std::optional<std::string> LlegeixTextFitxerINI(const std::string& fitxer, bool informa, uint64_t mida)
{
    // Measured before reading (by the caller, or on the file opened): a
    // huge file is never read.
    if (mida != UINT64_MAX && RefusaTextFitxerINI(fitxer, mida, {}))
        return std::nullopt;
    errno = 0;
    std::optional<std::string> text = LlegeixFitxerSencer(fitxer, informa, MIDA_MAXIMA_FITXER_INI);
    if (!text && errno == EFBIG)
        RefusaTextFitxerINI(fitxer, MIDA_MAXIMA_FITXER_INI + 1, {});
    // And what was read: the file may have changed since it was measured.
    if (!text || RefusaTextFitxerINI(fitxer, text->size(), *text))
        return std::nullopt;
    // The mark some editors write first: kept, it would hide the first
    // section's header, which must begin its line.
    SaltaMarcaUtf8(*text);
    return text;
}

void TreuFitxerDeCauINI(const std::string& fitxer)
{
    Iterador it = CercaEnCau(fitxer);
    if (it != DonaCau().fitxers.end())
        Treu(it);
}

void BuidaCauINI()
{
    while (!DonaCau().fitxers.empty()) {
        Iterador it = DonaCau().fitxers.begin();
        DesaFitxerINI(*it);
        Treu(it);
    }
}

void ReiniciaCauINI()
{
    DonaCau().fitxers.clear();
    DonaCau().per_identitat.clear();
    DonaCau().per_cami.clear();
    DonaCau().per_nom.clear();
    DonaCau().amb_darrer = false;
    ++DonaCau().canvis_seccions;
}
