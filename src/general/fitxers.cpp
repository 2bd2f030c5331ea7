/*
 * Gives the program its file operations on names written in its own form: NomASistema turns a name
 * into the system's form, a platform routine does the work, and failures come back as small codes,
 * with errno telling the reason where a wrapper gives -1 or null. Whole-file copies meet in
 * CopiaPerFluxos, which opens the source, has ReemplacaContingutFitxer provide the target stream
 * and moves the bytes with CopiaContingutFitxer, by the kernel where it can and through a buffer
 * otherwise. A search lists its matches at the first call and keeps them with a cursor in the
 * caller's record, so later calls only step through that list. File times travel as ticks counted
 * from 1601 and become calendar fields or timespecs at the edges. Routines with an informa flag
 * show their messages only when it is set, so inner calls can stay quiet and leave the report to
 * the outer one.
 */
#include "general/fitxers.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/flux.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/processos.h"
#include "plataforma/sistema.h"

namespace {

// Longest pattern the system's find takes.
constexpr size_t MAX_PATRO_CERCA = 255;
// Whole-file copies; moves inside a file and appends.
constexpr size_t BLOC_COPIA = 524288;
// What the kernel copies at one call.
constexpr size_t BLOC_COPIA_NUCLI = 1 << 30;
constexpr size_t BLOC_DESPLACAMENT = 65535;
// Seconds from the start of 1601, where file times begin, to the start of 1970, where time_t
// begins: 134774 days of 86400 seconds.
constexpr int64_t SEGONS_1601_A_1970 = 11644473600LL;
// A file time counts units of 100 nanoseconds, ten million to the second.
constexpr int64_t TICS_PER_SEGON = 10000000;
constexpr const char* CARPETA_PAPERERA = "Paperera";

// The system's form of a program name, on a copy; false (errno set) for a
// name the system would not take whole.
bool NomASistema(const std::string& nom, std::string& sistema, size_t maxim = MAX_CAMI)
{
    // The length is checked in bytes before the conversion, and a name of exactly maxim bytes
    // still passes. On refusal sistema keeps what it had.
    if (nom.size() > maxim) {
        errno = ENAMETOOLONG;
        return false;
    }
    sistema = nom;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);
    return true;
}

// The name is taken by value because the converter works in place; the caller's string is not
// touched.
std::string NomAPrograma(std::string nom)
{
    ConversorsJocCarac.JocCaracSistemaAPrograma(nom);
    return nom;
}

// A buffer of the block size, or of the smaller size the data needs.
std::unique_ptr<char[]> ReservaBloc(size_t mida)
{
    // The nothrow form gives null when memory is short, so callers can show their own message
    // instead of meeting an exception. A size of 0 still reserves one byte.
    return std::unique_ptr<char[]>(new (std::nothrow) char[std::max<size_t>(mida, 1)]);
}

// Converts in three steps: seconds to a UTC file time, that to a local file time, and that to
// calendar fields. If a step fails the result is a default record, not a partly filled one.
DataHoraSistema HoraLocal(std::time_t segons, long nanosegons)
{
    DataHoraSistema hora;
    const std::optional<TempsFitxer> utc = TempsFitxerDeSegons(segons, nanosegons);
    TempsFitxer local = 0;
    if (!utc || ConverteixTempsFitxerALocal(*utc, local) != 0 || ConverteixTempsFitxerAHoraSistema(local, hora) != 0)
        return DataHoraSistema{};
    return hora;
}

// Splits the ticks into whole seconds and a remainder, then moves the origin to 1970. For example
// 116444736000000005 ticks give second 0 and 5 * 100 = 500 nanoseconds. A time between 1601 and
// 1970 gives negative seconds, with nanoseconds that still count forward.
std::timespec TimespecDeTempsFitxer(TempsFitxer temps)
{
    std::timespec t{};
    t.tv_sec = static_cast<std::time_t>(static_cast<int64_t>(temps / TICS_PER_SEGON) - SEGONS_1601_A_1970);
    t.tv_nsec = static_cast<long>(temps % TICS_PER_SEGON) * 100;
    return t;
}

// A UTC system time as a file time.
std::optional<TempsFitxer> TempsFitxerDeHoraSistema(const DataHoraSistema& hora)
{
    using namespace std::chrono;
    // The calendar arithmetic below takes the fields as they come, so they are validated first. A
    // year before 1601 lies before the origin of file times and has no value.
    if (ValidaSystemTime(hora, false) != 0 || hora.Any < 1601)
        return std::nullopt;
    const sys_days dies = year_month_day{year{hora.Any}, month{hora.Mes}, day{hora.Dia}};
    // Days since 1970 times 86400, plus the time of day: 2 January 1970 at 01:00:00 gives 86400 +
    // 3600 = 90000. The day count is widened to 64 bits before the product, which passes 32 bits
    // for dates from 2038 on.
    const int64_t segons = static_cast<int64_t>(dies.time_since_epoch().count()) * 86400 + hora.Hora * 3600 +
                           hora.Minut * 60 + hora.Segon;
    return TempsFitxerDeSegons(static_cast<std::time_t>(segons), hora.Milisegons * 1000000L);
}

// The message numero must take exactly one text, the name.
void MostraErrorAmbNom(unsigned numero, const std::string& nom)
{
    MostraMissatgeError(FormataStb(numero, nom.c_str()));
}

// Fills the fields a caller reads and leaves HandleCerca alone. TrobaSeguentFitxer depends on
// that, since the entry passed in lives inside the search held by the same record.
void OmpleRegistreCerca(const EntradaDirectoriPlataforma& entrada, RegistreCercaFitxer& registre)
{
    const EstatFitxerPlataforma& e = entrada.estat;
    registre.Atributs = e.atributs;
    registre.DataCreacio = HoraLocal(e.creacio, e.creacio_ns);
    registre.DataDarrerAcces = HoraLocal(e.acces, e.acces_ns);
    registre.DataDarreraEscriptura = HoraLocal(e.modificacio, e.modificacio_ns);
    registre.Mida = static_cast<uint32_t>(e.mida);
    registre.Nom = NomAPrograma(entrada.nom);
}

// DOS leaves hidden, system and folder entries out unless asked for.
bool PassaMascara(unsigned atributs, unsigned mascara)
{
    // An entry passes when each of these three bits it carries is also in mascara: a hidden folder
    // needs both bits. Other attributes do not count, so a read-only plain file passes with a mask
    // of 0.
    constexpr unsigned ESPECIALS = ATRIBUT_AMAGAT | ATRIBUT_SISTEMA | ATRIBUT_DIRECTORI;
    return (atributs & ESPECIALS & ~mascara) == 0;
}

void OmpleRegistreFfblk(const EntradaDirectoriPlataforma& entrada, RegistreCercaFitxer_ffblk& registre)
{
    const EstatFitxerPlataforma& e = entrada.estat;
    // The normal mark means that no other attribute is set, which a DOS search reports as 0.
    registre.Atributs = e.atributs == ATRIBUT_NORMAL ? 0 : e.atributs;
    const DataHoraSistema h = HoraLocal(e.modificacio, e.modificacio_ns);
    // A DOS date keeps the year in 7 bits counted from 1980, so 1980 + 127 = 2107 is the last that
    // fits. Outside that range both fields are 0.
    if (h.Any >= 1980 && h.Any <= 2107) {
        // Hour in the top 5 bits, minute in 6, and seconds halved in 5: 13:45:30 gives 26624 +
        // 1440 + 15 = 28079. An odd second is rounded down to the even one.
        registre.HoraDOS = static_cast<uint16_t>((h.Hora << 11) | (h.Minut << 5) | (h.Segon / 2));
        // Year from 1980 above bit 9, month above bit 5, then the day: 15 March 2024 gives 22528 +
        // 96 + 15 = 22639.
        registre.DataDOS = static_cast<uint16_t>(((h.Any - 1980) << 9) | (h.Mes << 5) | h.Dia);
    } else {
        registre.HoraDOS = registre.DataDOS = 0;
    }
    registre.Mida = static_cast<uint32_t>(e.mida);
    registre.Nom = NomAPrograma(entrada.nom);
}

// Run-time error text of the change stamp: missing, denied or its number.
std::string TextErrorRunTime(int error, bool amb_permis)
{
    // ENOTDIR, a path that goes through something that is no folder, is told to the user as a path
    // that does not exist.
    if (error == ENOENT || error == ENOTDIR)
        return stb(0, msg::Cami_fitxer_inexistent);
    if (amb_permis && (error == EACCES || error == EPERM))
        return stb(0, msg::Permis_denegat);
    return FormataStb(msg::Error_d, error);
}

// Whether two names reach one file: by their names, then by device and inode.
bool MateixFitxer(std::string_view a, std::string_view b)
{
    // The checks run from the cheapest to the dearest and stop at the first match. Names that
    // differ only in case count as one file here, without a look at the disk.
    if (IgualsSenseMajusculesANSI(a, b))
        return true;
    // A name that starts with '<' is compared by its text alone; it is neither completed with a
    // folder nor looked up on the disk.
    if ((!a.empty() && a[0] == '<') || (!b.empty() && b[0] == '<'))
        return false;
    std::string x = DonaCamiAbsolut(a);
    std::string y = DonaCamiAbsolut(b);
    if (!x.empty() && !y.empty()) {
        // Both paths go through the same steps, so the direction of the bars or a final separator
        // does not make them differ.
        for (std::string* c : {&x, &y}) {
            SimplificaCami(*c);
            PosaBarresInvertides(*c);
            TreuSeparadorFinal(*c);
        }
        if (IgualsSenseMajusculesANSI(x, y))
            return true;
        // A '~' may belong to a short name, so both paths are expanded before one more comparison
        // of their text. Paths without it skip that work.
        if (x.find('~') != std::string::npos || y.find('~') != std::string::npos) {
            DonaNomLlargCami(x);
            DonaNomLlargCami(y);
            if (IgualsSenseMajusculesANSI(x, y))
                return true;
        }
    }
    // Last, the names as given are compared on the disk, which finds two different paths to one
    // file. A name too long for the system makes the answer false.
    std::string sa, sb;
    return NomASistema(std::string(a), sa) && NomASistema(std::string(b), sb) && EsMateixFitxerPlataforma(sa, sb);
}

// The stream copy behind every file copy: the whole contents go to the
// target through the one replacement routine; acaba, when given, then acts
// on the new file while it is still open. 0; 2 the source cannot be opened;
// 3 the target cannot be made or written; 1 out of memory.
int CopiaPerFluxos(const std::string& font, const std::string& desti, bool informa,
                   const std::function<void(FILE*)>& acaba = nullptr)
{
    // The source is opened before the target is asked for, so a source that cannot be read leaves
    // the target as it was.
    Flux f(ObreFitxer(font, "rb"));
    if (!f) {
        if (informa)
            MostraErrorFitxerNoObert(font, errno);
        return 2;
    }
    int r = 0;
    // Stays false when the replacement fails before it asks for any contents. That chooses below
    // between the message of a target that cannot be made and that of a write error.
    bool comencat = false;
    const int fet = ReemplacaContingutFitxer(desti, [&](FILE* d) {
        comencat = true;
        r = CopiaContingutFitxer(f.get(), d, font, desti, informa);
        // CopiaContingutFitxer returns 0 with nothing pending in the target's buffer, so times
        // that acaba sets on the file are not changed by a late write of the copied data.
        if (r == 0 && acaba)
            acaba(d);
        return r == 0;
    });
    if (fet == 0)
        return 0;
    // A code in r comes from CopiaContingutFitxer, which has shown its own message if informa was
    // set. Only failures of the replacement itself are left to report below.
    if (r != 0)
        return r;
    if (informa)
        MostraErrorAmbNom(comencat ? msg::Error_escriptura_fitxer_s : msg::No_puc_crear_s, desti);
    return 3;
}

// Moves the item into the recycle bin of the system root under a free name.
int MouAPaperera(const std::string& cami)
{
    // The bin hangs from the system root, whose name comes in Linux form and is turned into the
    // program's form before the path is built on it.
    std::string paperera = NomLinuxAPrograma(DonaArrelSistema());
    if (paperera.empty())
        return -1;
    AfegeixSeparadorFinal(paperera);
    paperera += CARPETA_PAPERERA;
    if (CreaDirectoriIPares(paperera) != 0)
        return -1;
    std::string nom = DonaNomSenseAdreca(cami);
    std::string desti = paperera + "\\" + nom;
    // Mode 0 asks only whether the name exists. With a.txt already in the bin the next one becomes
    // a.txt.1, then a.txt.2, so earlier items are not replaced.
    for (int i = 1; ComprovaAccesFitxer(desti, 0) == 0; ++i)
        desti = paperera + "\\" + nom + "." + std::to_string(i);
    return CanviaNomFitxer(cami, desti);
}

// The rest of font (from its position, at most maxim bytes) onto the end of
// desti, already flushed, copied by the kernel. Empty when it cannot copy
// these two and nothing has moved; else 0, 2 (read error) or 3 (write
// error), with both streams left where the copy stopped.
std::optional<int> CopiaAlNucli(FILE* font, FILE* desti, uint64_t maxim)
{
    // A stream without a descriptor, or a source without a position such as a pipe, is left to the
    // stream copy.
    const int de = fileno(font), a = fileno(desti);
    // The stream's own position is used, not the descriptor's: the stream may have read ahead, and
    // the copy must begin at the first byte the caller has not consumed.
    const off_t inici = ftello(font);
    if (de < 0 || a < 0 || inici < 0)
        return std::nullopt;
    off_t posicio = inici;
    int resultat = 0;
    for (uint64_t copiat = 0; copiat < maxim;) {
        // The source offset goes by address, so the kernel advances posicio and leaves the
        // descriptor's position alone. The target has no offset and is written where its
        // descriptor stands, which is why it must be flushed before.
        const ssize_t n = copy_file_range(de, &posicio, a, nullptr,
                                          static_cast<size_t>(std::min<uint64_t>(BLOC_COPIA_NUCLI, maxim - copiat)), 0);
        if (n > 0) {
            copiat += static_cast<uint64_t>(n);
            continue;
        }
        // Zero means the source has ended, possibly before maxim if the file shrank meanwhile.
        // That is a normal end, not an error.
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // These errors mean that the kernel does not take this pair of files. They lead to the
        // stream copy only while posicio has not moved; once bytes have gone over, starting again
        // would write them twice, so the failure is reported instead.
        if (posicio == inici && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                                 errno == EBADF || errno == ETXTBSY))
            return std::nullopt;
        // An input/output error is put down to the source; any other, such as a full disk, to the
        // target.
        resultat = errno == EIO ? 2 : 3;
        break;
    }
    // The streams learn where their descriptors now stand.
    const off_t fi = lseek(a, 0, SEEK_CUR);
    // If a stream cannot be placed, a copy that had gone well becomes a write error, since later
    // use of that stream would start at the wrong byte. An earlier error code is kept.
    if (fseeko(font, posicio, SEEK_SET) != 0 || fi < 0 || fseeko(desti, fi, SEEK_SET) != 0)
        return resultat == 0 ? 3 : resultat;
    return resultat;
}

}  // namespace

// Deletes a file, or a folder with all it holds; links are removed, never
// followed. 0 or -1 (errno set).
int EsborraArbre(const std::string& cami)
{
    std::string s;
    if (!NomASistema(cami, s))
        return -1;
    EstatFitxerPlataforma estat;
    // The link test comes first, so that a link to a folder is removed as a link and the folder
    // behind it is not listed. An item whose state cannot be read also goes to EsborraFitxer,
    // whose failure then sets errno.
    if (EsEnllacSimbolic(cami) || EstatFitxer(s, estat) != 0 || !estat.es_directori)
        return EsborraFitxer(cami);
    std::vector<EntradaDirectoriPlataforma> entrades;
    if (LlistaDirectoriPlataforma(s, entrades) != 0)
        return -1;
    std::string base = cami;
    AfegeixSeparadorFinal(base);
    // The contents go before the folder, since a folder must be empty to be removed. Entry names
    // return to the program's form because the recursive call converts them again. The first
    // failure stops the walk, and what was deleted until then stays deleted.
    for (const EntradaDirectoriPlataforma& e : entrades)
        if (EsborraArbre(base + NomAPrograma(e.nom)) != 0)
            return -1;
    return EsborraDirectori(cami);
}

// --- Wrappers ---

FILE* ObreFitxer(const std::string& nom, const char* mode)
{
    std::string s;
    return NomASistema(nom, s) ? ObreFitxerPlataforma(s, mode) : nullptr;
}

// The modes are those of the C access call: 0 asks for existence, 2 for writing and 4 for reading.
// The answer is 0 for yes and -1 for no.
int ComprovaAccesFitxer(const std::string& nom, int mode)
{
    std::string s;
    return NomASistema(nom, s) ? AccesFitxerPlataforma(s, mode) : -1;
}

int EsborraFitxer(const std::string& nom)
{
    std::string s;
    return NomASistema(nom, s) ? EliminaFitxerPlataforma(s) : -1;
}

int CanviaNomFitxer(const std::string& vell, const std::string& nou)
{
    std::string s_vell, s_nou;
    if (!NomASistema(vell, s_vell) || !NomASistema(nou, s_nou))
        return -1;
    return ReanomenaFitxerPlataforma(s_vell, s_nou);
}

// The attributes come back as an int so that -1 can mean failure. That value has all its bits set,
// so callers must test for it before they look at a single attribute.
int DonaAtributsFitxer(const std::string& nom)
{
    std::string s;
    EstatFitxerPlataforma estat;
    if (!NomASistema(nom, s) || EstatFitxer(s, estat) != 0)
        return -1;
    return static_cast<int>(estat.atributs);
}

int PosaAtributsFitxer(const std::string& nom, unsigned atributs)
{
    std::string s;
    return NomASistema(nom, s) ? PosaAtributsPlataforma(s, atributs) : -1;
}

int TreuAtributsFitxer(const std::string& nom)
{
    // A file that does not exist has no attributes in its way and counts as done; the attributes
    // are written only when the name is there.
    if (ComprovaAccesFitxer(nom, 0) != 0 || PosaAtributsFitxer(nom, ATRIBUT_NORMAL) == 0)
        return 0;
    // Marks that are not the run's to clear stand in nothing's way.
    if (errno == EMLINK)
        return 0;
    MostraMissatgeError(
        FormataCadena("%s -> %s", stb(0, msg::No_puc_escriure_atributs).c_str(), nom.c_str()));
    return 1;
}

int TrobaPrimerFitxer_ffblk(const std::string& patro, RegistreCercaFitxer_ffblk& registre, unsigned mascara)
{
    // The record is cleared before the search, so a failure does not leave entries of an earlier
    // one behind. The mask is kept in the record because the filter is applied while stepping,
    // also in later calls.
    registre.Pendents.clear();
    registre.Seguent = 0;
    registre.Mascara = mascara;
    std::string s;
    if (!NomASistema(patro, s) || CercaFitxersPlataforma(s, registre.Pendents) != 0)
        return -1;
    // The first match is simply the next one from position 0, which keeps the mask test in one
    // place.
    return TrobaSeguentFitxer_ffblk(registre);
}

int TrobaSeguentFitxer_ffblk(RegistreCercaFitxer_ffblk& registre)
{
    while (registre.Seguent < registre.Pendents.size()) {
        // The cursor moves before the mask is tested, so an entry that is left out is not looked
        // at again. The reference stays good because OmpleRegistreFfblk does not touch Pendents.
        const EntradaDirectoriPlataforma& e = registre.Pendents[registre.Seguent++];
        if (PassaMascara(e.estat.atributs, registre.Mascara)) {
            OmpleRegistreFfblk(e, registre);
            return 0;
        }
    }
    // At the end the list is released. A further call finds it empty and answers -1 with ENOENT
    // again.
    registre.Pendents.clear();
    registre.Seguent = 0;
    errno = ENOENT;
    return -1;
}

int DonaEstatFitxer(const std::string& nom, EstatFitxerPlataforma& estat)
{
    std::string s;
    return NomASistema(nom, s) ? EstatFitxer(s, estat) : -1;
}

int PosaDataFitxerUtime(const std::string& nom, const TempsUtime* temps)
{
    std::string s;
    if (!NomASistema(nom, s))
        return -1;
    std::timespec acces{}, modificacio{};
    // Given times are whole seconds, with nanoseconds 0. Without them both times take one reading
    // of the clock, so they are equal to the nanosecond.
    if (temps) {
        acces.tv_sec = temps->acces;
        modificacio.tv_sec = temps->modificacio;
    } else {
        std::timespec_get(&acces, TIME_UTC);
        modificacio = acces;
    }
    return PosaDatesFitxerPlataforma(s, &acces, &modificacio);
}

int ExecutaOrdreSistema(const std::string& linia)
{
    // A command line may be longer than a path, so the limit on the length is lifted for this
    // conversion.
    std::string s;
    if (!NomASistema(linia, s, std::string::npos))
        s = linia;
    const std::vector<std::string> arguments = DivideixLiniaOrdres(s);
    if (arguments.empty())
        return -1;
    const int proces = IniciaProcesPlataforma(arguments);
    int codi = -1;
    // The wait has no time limit: the caller stays here until the process ends. A process that
    // cannot be started or waited for gives -1, otherwise its exit code is returned.
    if (proces < 0 || EsperaProcesPlataforma(proces, INFINITE, &codi) != WAIT_OBJECT_0)
        return -1;
    return codi;
}

std::string DonaNomTemporalSistema()
{
    const std::string directori = DonaDirectoriTemporalSistema();
    if (directori.empty())
        return "";
    return CreaNomFitxerUnic(directori, "TMP");
}

int CreaDirectori(const std::string& nom)
{
    std::string s;
    return NomASistema(nom, s) ? CreaDirectoriPlataforma(s) : -1;
}

int CanviaDirectoriActual(const std::string& nom)
{
    std::string s;
    return NomASistema(nom, s) ? CanviaDirectoriActualPlataforma(s) : -1;
}

int EsborraDirectori(const std::string& nom)
{
    std::string s;
    return NomASistema(nom, s) ? EliminaDirectoriPlataforma(s) : -1;
}

// An empty text from the platform marks a failure and is passed on as it is, so callers test the
// result for emptiness.
std::string DonaDirectoriActual()
{
    const std::string d = DonaDirectoriActualPlataforma();
    return d.empty() ? d : NomAPrograma(d);
}

std::string DonaDirectoriTemporalSistema()
{
    const std::string d = DonaDirectoriTemporalPlataforma();
    return d.empty() ? d : NomAPrograma(d);
}

// --- Find record ---

int TrobaPrimerFitxer(const std::string& patro, RegistreCercaFitxer& registre)
{
    // A search still open in the record is closed first. The new one is stored only once it has
    // found something, so after a failure the record holds no open search.
    TancaCercaFitxers(registre);
    std::string s;
    CercaFitxersOberta cerca;
    if (!NomASistema(patro, s, MAX_PATRO_CERCA) || CercaFitxersPlataforma(s, cerca.entrades) != 0)
        return 2;
    // A search that works but matches nothing is turned into the same failure as a missing file,
    // with errno set to match.
    if (cerca.entrades.empty()) {
        errno = ENOENT;
        return 2;
    }
    // The record is filled while cerca still owns the entries; the move below empties it. The
    // cursor starts at 1 because entry 0 has been delivered here.
    OmpleRegistreCerca(cerca.entrades[0], registre);
    cerca.seguent = 1;
    registre.HandleCerca = std::move(cerca);
    return 0;
}

int TrobaSeguentFitxer(RegistreCercaFitxer& registre)
{
    // Answers 0 for an entry, 1 at the end of the list and 2 when no search is open.
    if (!registre.HandleCerca) {
        errno = EBADF;
        return 2;
    }
    CercaFitxersOberta& cerca = *registre.HandleCerca;
    // Reaching the end does not close the search: it stays at its end, answering 1, until
    // TancaCercaFitxers releases it.
    if (cerca.seguent >= cerca.entrades.size())
        return 1;
    OmpleRegistreCerca(cerca.entrades[cerca.seguent++], registre);
    return 0;
}

void TancaCercaFitxers(RegistreCercaFitxer& registre)
{
    registre.HandleCerca.reset();
}

// --- Change stamp, comparisons and sizes ---

int LlegeixSegellFitxer(const std::string& nom, SegellFitxer& segell)
{
    // The stamp is reset first and marked valid only once its data has been read, so a stamp from
    // an earlier call cannot be taken for this file's.
    segell = SegellFitxer{};
    const int atributs = DonaAtributsFitxer(nom);
    if (atributs == -1) {
        // errno is saved before the texts are fetched and formatted, since those calls may change
        // it.
        const int error = errno;
        MostraMissatgeError(FormataCadena("[%s]\n%s ", nom.c_str(), stb(0, msg::No_puc_llegir_atributs).c_str()) +
                            TextErrorRunTime(error, true));
        return 0;
    }
    RegistreCercaFitxer registre;
    // The file's own name serves as the pattern, and one search gives its date, size and
    // attributes together. The search is closed at once because one entry is enough.
    if (TrobaPrimerFitxer(nom, registre) == 0) {
        TancaCercaFitxers(registre);
        segell.Valid = 1;
        segell.Atributs = registre.Atributs;
        segell.DataDarreraEscriptura = registre.DataDarreraEscriptura;
        segell.Mida = registre.Mida;
        return 1;
    }
    const int error = errno;
    std::string text = FormataCadena("[%s]\n%s ", nom.c_str(), stb(0, msg::Error_findfirst).c_str());
    if (error == EMFILE || error == ENFILE) {
        // The handle limit cannot be raised from here: say so.
        text += stb(0, msg::Massa_fitxers_oberts) + " " + stb(0, msg::Parametre_FILES_massa_baix);
    } else {
        // The run time and the system report the same error here.
        text += TextErrorRunTime(error, false) + " ";
        text += error == ENOENT ? stb(0, msg::Cami_fitxer_inexistent) : "DOS " + FormataStb(msg::Error_d, error);
    }
    MostraMissatgeError(text);
    return 0;
}

// The result is the weightiest difference found: 4 for the size, 3 for the date, 2 for the time of
// day, 1 for the attributes and 0 for none. Files of one size written on the same day at 10:00:00
// and 10:00:01 give 2. Milliseconds are not compared, and a stamp that is not valid also gives 0.
int ComparaSegellsFitxer(const SegellFitxer& a, const SegellFitxer& b)
{
    if (!a.Valid || !b.Valid)
        return 0;
    if (a.Mida != b.Mida)
        return 4;
    const DataHoraSistema &x = a.DataDarreraEscriptura, &y = b.DataDarreraEscriptura;
    if (x.Any != y.Any || x.Mes != y.Mes || x.Dia != y.Dia)
        return 3;
    if (x.Hora != y.Hora || x.Minut != y.Minut || x.Segon != y.Segon)
        return 2;
    return a.Atributs != b.Atributs ? 1 : 0;
}

int EsElMateixFitxer(std::optional<std::string_view> nom1, std::optional<std::string_view> nom2, bool informa,
                     std::string_view missatge)
{
    // Two absent names count as the same file, one absent name as a different one. Only two
    // present names are really compared.
    const bool mateix = (nom1 && nom2) ? MateixFitxer(*nom1, *nom2) : (!nom1 && !nom2);
    if (mateix && informa) {
        if (!missatge.empty()) {
            MostraMissatgeError(std::string(missatge));
        } else {
            const std::string a = nom1 ? std::string(*nom1) : "null";
            const std::string b = nom2 ? std::string(*nom2) : "null";
            MostraMissatgeError(FormataStb(msg::Fitxers_s_i_s_mateix_fitxer, a.c_str(), b.c_str()));
        }
    }
    return mateix ? 1 : 0;
}

// Gives 1 when size and date are equal, 0 when they are not and 2 when a file cannot be found.
// Callers should compare with 1, since 2 is also different from zero.
int SonIgualsDataIMidaFitxers(const std::string& nom1, const std::string& nom2, bool informa)
{
    RegistreCercaFitxer r1, r2;
    for (auto [nom, registre] : {std::pair{&nom1, &r1}, std::pair{&nom2, &r2}}) {
        if (TrobaPrimerFitxer(*nom, *registre) != 0) {
            if (informa)
                MostraErrorAmbNom(msg::No_puc_obrir_s, *nom);
            return 2;
        }
        TancaCercaFitxers(*registre);
    }
    return r1.Mida == r2.Mida && ComparaSystemTime(r1.DataDarreraEscriptura, r2.DataDarreraEscriptura) == 0 ? 1
                                                                                                          : 0;
}

int32_t ComparaDatesModificacioFitxers(const std::string& nom1, const std::string& nom2, int32_t tolerancia)
{
    RegistreCercaFitxer r1, r2;
    if (TrobaPrimerFitxer(nom1, r1) != 0 || TrobaPrimerFitxer(nom2, r2) != 0)
        return DIFERENCIA_DATES_ERRONIA;
    TancaCercaFitxers(r1);
    TancaCercaFitxers(r2);
    const std::time_t t1 = ConverteixSystemTimeATemps(r1.DataDarreraEscriptura);
    const std::time_t t2 = ConverteixSystemTimeATemps(r2.DataDarreraEscriptura);
    if (t1 == -1 || t2 == -1)
        return DIFERENCIA_DATES_ERRONIA;
    // Positive when the first file is the newer one. The difference is taken in 64 bits and then
    // limited to 32. The lower limit is one above INT32_MIN, so the result can change sign without
    // overflow, as the std::abs in DonaCopiaLocalFitxerXarxa needs.
    const int64_t diferencia =
        std::clamp<int64_t>(static_cast<int64_t>(t1) - t2, INT32_MIN + 1LL, INT32_MAX);
    // The tolerance itself is already a difference: with 60, files 59 seconds apart give 0 and
    // files 60 seconds apart give 60 or -60. Its sign does not matter, and 0 turns it off.
    if (tolerancia != 0 && std::llabs(diferencia) < std::llabs(static_cast<int64_t>(tolerancia)))
        return 0;
    return static_cast<int32_t>(diferencia);
}

int32_t DonaDiferenciaDatesModificacio(const std::string& nom1, const std::string& nom2)
{
    return ComparaDatesModificacioFitxers(nom1, nom2, 0);
}

// The size is the position of the end of the opened file. Negative results are failures that have
// already been shown: -2 when it cannot be opened, -1 when it cannot be measured.
int64_t DonaMidaFitxer(const std::string& nom)
{
    Flux f(ObreFitxer(nom, "rb"));
    if (!f) {
        MostraErrorAmbNom(msg::No_puc_obrir_s, nom);
        return -2;
    }
    off_t mida = -1;
    if (fseeko(f.get(), 0, SEEK_END) == 0)
        mida = ftello(f.get());
    if (mida < 0) {
        MostraErrorAmbNom(msg::Error_llegint_s_fitxer_corrupte, nom);
        return -1;
    }
    return mida;
}

int64_t DonaEspaiLliureDisc(const std::string& nom)
{
    std::string s;
    return NomASistema(nom, s) ? DonaEspaiLliurePlataforma(s) : -1;
}

bool EsEnllacSimbolic(const std::string& nom)
{
    std::string s;
    if (!NomASistema(nom, s))
        return false;
    const std::string cami = NomProgramaALinux(s);
    struct stat st;
    // lstat looks at the name itself and not at what it points to, so a link whose target is gone
    // is still found. A name that cannot be examined gives false.
    return !cami.empty() && lstat(cami.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> LlegeixFitxerSencer(const std::string& nom, bool informa, uint64_t maxim)
{
    std::string s, contingut;
    const int r = NomASistema(nom, s) ? LlegeixFitxerPlataforma(s, contingut, maxim) : -1;
    // The result -3 gives no contents and no message, even with informa. The other failures are
    // shown on request: -2 as a read error, the rest as a file that cannot be opened.
    if (r == -3)
        return std::nullopt;
    if (r != 0) {
        if (informa && r == -2)
            MostraErrorAmbNom(msg::Error_llegint_s_fitxer_corrupte, nom);
        else if (informa)
            MostraErrorFitxerNoObert(nom, errno);
        return std::nullopt;
    }
    return contingut;
}

int ComprovaFitxerRegular(const std::string& nom)
{
    std::string s;
    return NomASistema(nom, s) ? ComprovaFitxerRegularPlataforma(s) : -1;
}

// error is an errno value or one of the two special marks tested here. Callers pass errno
// directly, so nothing that could change it may come between the failed open and this call.
void MostraErrorFitxerNoObert(const std::string& nom, int error)
{
    MostraErrorAmbNom(error == ERROR_ENLLAC_ALIE         ? msg::Enllac_alie_no_seguit_s
                      : error == ERROR_FITXER_NO_REGULAR ? msg::Fitxer_s_no_regular
                                                         : msg::No_puc_obrir_s,
                      nom);
}

// --- File times and attributes ---

namespace {

// The times asked for of a file's state; false when one is past what the
// program can hold.
bool DatesDEstat(const EstatFitxerPlataforma& e, TempsFitxer* creacio, TempsFitxer* escriptura, TempsFitxer* acces)
{
    // All three times are converted before any output is written, so a false result leaves the
    // caller's values as they were. A time out of range matters only when it was asked for.
    const std::optional<TempsFitxer> c = TempsFitxerDeSegons(e.creacio, e.creacio_ns);
    const std::optional<TempsFitxer> w = TempsFitxerDeSegons(e.modificacio, e.modificacio_ns);
    const std::optional<TempsFitxer> a = TempsFitxerDeSegons(e.acces, e.acces_ns);
    if ((creacio && !c) || (escriptura && !w) || (acces && !a))
        return false;
    if (creacio)
        *creacio = *c;
    if (escriptura)
        *escriptura = *w;
    if (acces)
        *acces = *a;
    return true;
}

}  // namespace

int DonaDatesFitxer(const std::string& nom, TempsFitxer* creacio, TempsFitxer* escriptura, TempsFitxer* acces)
{
    if (!creacio && !escriptura && !acces)
        return 1;
    // The file is opened although its state is read by name: dates are given only for a file that
    // can also be read. The stream closes by itself on return.
    Flux f(ObreFitxer(nom, "rb"));
    EstatFitxerPlataforma e;
    if (!f || DonaEstatFitxer(nom, e) != 0)
        return 1;
    return DatesDEstat(e, creacio, escriptura, acces) ? 0 : 1;
}

int PosaDatesFitxer(const std::string& nom, const TempsFitxer* creacio, const TempsFitxer* escriptura,
                    const TempsFitxer* acces)
{
    if (!creacio && !escriptura && !acces)
        return 1;
    EstatFitxerPlataforma e;
    // Folders are refused, and the file must exist and be writable, even when only the creation
    // time is given and nothing will change.
    if (DonaEstatFitxer(nom, e) != 0 || e.es_directori || ComprovaAccesFitxer(nom, 2) != 0)
        return 1;
    // The creation time is kept by the file system and cannot be set.
    if (!escriptura && !acces)
        return 0;
    std::string s;
    if (!NomASistema(nom, s))
        return 1;
    std::timespec a{}, w{};
    if (acces)
        a = TimespecDeTempsFitxer(*acces);
    if (escriptura)
        w = TimespecDeTempsFitxer(*escriptura);
    return PosaDatesFitxerPlataforma(s, acces ? &a : nullptr, escriptura ? &w : nullptr) == 0 ? 0 : 1;
}

int DonaDatesFitxerSystemTime(const std::string& nom, DataHoraSistema* creacio, DataHoraSistema* escriptura,
                              DataHoraSistema* acces)
{
    TempsFitxer c = 0, w = 0, a = 0;
    if (DonaDatesFitxer(nom, creacio ? &c : nullptr, escriptura ? &w : nullptr, acces ? &a : nullptr) != 0)
        return 1;
    // The outputs are written in the order creation, writing, access. When a later conversion
    // fails, the earlier ones already hold their new values, so they are to be used only after a
    // 0.
    if ((creacio && ConverteixTempsFitxerAHoraSistema(c, *creacio) != 0) ||
        (escriptura && ConverteixTempsFitxerAHoraSistema(w, *escriptura) != 0) ||
        (acces && ConverteixTempsFitxerAHoraSistema(a, *acces) != 0))
        return 1;
    return 0;
}

int PosaDatesFitxerSystemTime(const std::string& nom, const DataHoraSistema* creacio,
                              const DataHoraSistema* escriptura, const DataHoraSistema* acces)
{
    std::optional<TempsFitxer> c, w, a;
    // Each given date is converted and tested here before the file is touched, so one wrong date
    // means that none is set.
    if (creacio && !(c = TempsFitxerDeHoraSistema(*creacio)))
        return 1;
    if (escriptura && !(w = TempsFitxerDeHoraSistema(*escriptura)))
        return 1;
    if (acces && !(a = TempsFitxerDeHoraSistema(*acces)))
        return 1;
    return PosaDatesFitxer(nom, c ? &*c : nullptr, w ? &*w : nullptr, a ? &*a : nullptr);
}

int CopiaDatesIAtributsFitxer(const std::string& font, const std::string& desti)
{
    TempsFitxer c = 0, w = 0, a = 0;
    // The dates go before the attributes: PosaDatesFitxer asks for write access, which a read-only
    // attribute written first would take away.
    if (DonaDatesFitxer(font, &c, &w, &a) != 0 || PosaDatesFitxer(desti, &c, &w, &a) != 0)
        return 1;
    const int atributs = DonaAtributsFitxer(font);
    if (atributs < 0)
        return 1;
    // The folder bit says what an item is and cannot be given to a file, so it is taken out.
    return PosaAtributsFitxer(desti, static_cast<unsigned>(atributs) & ~ATRIBUT_DIRECTORI) == 0 ? 0 : 1;
}

// --- Copies ---

int CopiaContingutFitxer(FILE* font, FILE* desti, const std::string& nom_font, const std::string& nom_desti,
                         bool informa)
{
    // Between two files the kernel copies, with no pass through this
    // process's memory; where it cannot (a pipe, another kind of file
    // system), nothing has moved and the streams copy.
    if (std::fflush(desti) != 0) {
        // Bytes still in the target's buffer must reach the file before the kernel appends behind
        // them, or the order of the contents would change.
        if (informa)
            MostraErrorAmbNom(msg::Error_escriptura_fitxer_s, nom_desti);
        return 3;
    }
    // A regular source is copied as far as the size it has now: a file
    // another program keeps writing would otherwise fill the disk.
    struct stat st;
    const off_t posicio = ftello(font);
    uint64_t maxim = UINT64_MAX;
    // A source of 1000 bytes read from position 200 gives 800, and a position past the end gives
    // 0. A source that is not a regular file keeps the largest limit and is read until it ends.
    if (fstat(fileno(font), &st) == 0 && S_ISREG(st.st_mode) && posicio >= 0)
        maxim = st.st_size > posicio ? static_cast<uint64_t>(st.st_size - posicio) : 0;
    // An empty result means that nothing has moved and the stream copy below can begin at the same
    // place. Any value is final, be it success or error.
    if (const std::optional<int> r = CopiaAlNucli(font, desti, maxim)) {
        if (*r == 0)
            return 0;
        if (informa)
            MostraErrorAmbNom(*r == 2 ? msg::Error_llegint_s_fitxer_corrupte : msg::Error_escriptura_fitxer_s,
                              *r == 2 ? nom_font : nom_desti);
        return *r;
    }
    std::unique_ptr<char[]> bloc = ReservaBloc(BLOC_COPIA);
    if (!bloc) {
        if (informa)
            MostraMissatgeSenseMemoria();
        return 1;
    }
    for (uint64_t copiat = 0; copiat < maxim;) {
        // The last request is cut to what is left: 600000 bytes go as 524288 and then 75712, and
        // the loop ends without one more read.
        const size_t demanat = static_cast<size_t>(std::min<uint64_t>(BLOC_COPIA, maxim - copiat));
        const size_t n = std::fread(bloc.get(), 1, demanat, font);
        copiat += n;
        if (n > 0 && std::fwrite(bloc.get(), 1, n, desti) != n) {
            if (informa)
                MostraErrorAmbNom(msg::Error_escriptura_fitxer_s, nom_desti);
            return 3;
        }
        // A short read means the end of the source or an error, and only ferror tells them apart.
        if (n < demanat) {
            if (std::ferror(font)) {
                if (informa)
                    MostraErrorAmbNom(msg::Error_llegint_s_fitxer_corrupte, nom_font);
                return 2;
            }
            break;
        }
    }
    // Part of the data may still be in the stream's buffer, and a full disk may show only when it
    // is written. Without this flush such a copy would be reported as good.
    if (std::fflush(desti) != 0) {
        if (informa)
            MostraErrorAmbNom(msg::Error_escriptura_fitxer_s, nom_desti);
        return 3;
    }
    return 0;
}

int CopiaFitxer(const std::string& font, const std::string& desti, int)
{
    // Every mode copies by streams: no command processor is involved.
    if (EsElMateixFitxer(font, desti, true) == 1)
        return 5;
    return CopiaPerFluxos(font, desti, true);
}

// The target comes first here, the other way round from CopiaFitxer. Gives 0 when copied, 2 when
// both names are one file and 1 for any other failure.
int CopiaFitxerAmbDates(const std::string& desti, const std::string& font, bool informa)
{
    if (EsElMateixFitxer(desti, font) == 1)
        return 2;
    // The source is checked before anything is made for the target.
    if (ComprovaLecturaFitxer(font, false) != 0) {
        if (informa)
            MostraErrorAmbNom(msg::No_puc_obrir_s, font);
        return 1;
    }
    // The target's folders are made when they are missing. A name without a folder part skips this
    // step.
    const std::string directori = DonaAdreca(desti);
    if (!directori.empty() && CreaDirectoriIPares(directori) != 0) {
        if (informa)
            MostraErrorAmbNom(msg::No_puc_crear_s, desti);
        return 1;
    }
    // The source's times and attributes go on the new file before it takes
    // its name: given to the name afterwards, they would make a file waiting
    // in a batch of replacements take its name at once.
    EstatFitxerPlataforma estat;
    // If the source's state cannot be read the copy is still made: an empty function is passed
    // instead of posa_dates, and the new file gets no times or attributes from the source.
    const bool amb_estat = DonaEstatFitxer(font, estat) == 0;
    const auto posa_dates = [&](FILE* d) {
        const std::timespec acces{estat.acces, estat.acces_ns};
        const std::timespec modificacio{estat.modificacio, estat.modificacio_ns};
        // The source's permission bits (a program stays one that runs), but
        // writable by its owner until its attributes are written: read-only
        // then takes the write bits away again, as it does on any file.
        fchmod(fileno(d), (estat.mode & 0777) | S_IWUSR);
        PosaDatesIAtributsDescriptor(fileno(d), &acces, &modificacio, estat.atributs & ~ATRIBUT_DIRECTORI);
    };
    if (CopiaPerFluxos(font, desti, informa, amb_estat ? posa_dates : std::function<void(FILE*)>{}) != 0)
        return 1;
    return 0;
}

int AfegeixFitxerAFitxer(FILE* desti, FILE* font, const std::string& nom_desti, const std::string& nom_font)
{
    // The two error helpers show their message and give 1, so each failing step can return their
    // result directly. An empty name brings the general text without a name.
    auto error_lectura = [&] {
        if (nom_font.empty())
            MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        else
            MostraErrorAmbNom(msg::Error_llegint_s_fitxer_corrupte, nom_font);
        return 1;
    };
    auto error_escriptura = [&] {
        if (nom_desti.empty())
            MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        else
            MostraErrorAmbNom(msg::Error_escriptura_fitxer_s, nom_desti);
        return 1;
    };
    std::unique_ptr<char[]> bloc = ReservaBloc(BLOC_DESPLACAMENT);
    if (!bloc) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // The source is copied from its first byte wherever it stood; its position is kept here and
    // put back after the append. The target stays at its new end.
    const off_t posicio = ftello(font);
    if (posicio < 0 || fseeko(font, 0, SEEK_SET) != 0)
        return error_lectura();
    if (fseeko(desti, 0, SEEK_END) != 0)
        return error_escriptura();
    for (;;) {
        const size_t n = std::fread(bloc.get(), 1, BLOC_DESPLACAMENT, font);
        if (n > 0 && std::fwrite(bloc.get(), 1, n, desti) != n)
            return error_escriptura();
        // A short read ends the loop. A source whose length is an exact multiple of the block
        // takes one more read, which gives 0 bytes.
        if (n < BLOC_DESPLACAMENT) {
            if (std::ferror(font))
                return error_lectura();
            break;
        }
    }
    if (std::fflush(desti) != 0)
        return error_escriptura();
    if (fseeko(font, posicio, SEEK_SET) != 0)
        return error_lectura();
    return 0;
}

int ReemplacaContingutFitxer(const std::string& nom, const std::function<bool(FILE*)>& escriu)
{
    std::string s;
    return NomASistema(nom, s) ? ReemplacaFitxer(s, escriu) : -1;
}

int ReemplacaContingutFitxer(const std::string& nom, std::string_view contingut)
{
    std::string s;
    return NomASistema(nom, s) ? ReemplacaFitxer(s, contingut) : -1;
}

// --- Temporary back-up copies ---

FILE* CreaCopiaTemporalFitxer(std::string& nom_copia, const std::string& nom)
{
    // The name is filled in only when the copy exists and is open, because
    // RestauraFitxerDesDeCopiaTemporal tells by it whether there is a copy to put back.
    nom_copia.clear();
    const std::string temporal = CreaNomFitxerTemporal("TMP", "");
    if (temporal.empty())
        return nullptr;
    FILE* f = nullptr;
    // The mode r+b opens the copy for reading and writing and keeps its contents; a w mode would
    // empty it.
    if (CopiaPerFluxos(nom, temporal, false) == 0)
        f = ObreFitxer(temporal, "r+b");
    if (!f) {
        // The temporary file is removed both when the copy failed and when it could not be opened,
        // so no unused file is left behind.
        EsborraFitxer(temporal);
        return nullptr;
    }
    nom_copia = temporal;
    return f;
}

int RestauraFitxerDesDeCopiaTemporal(FILE*& copia, std::string& nom_copia, const std::string& nom)
{
    // Without a copy the file did not exist before: putting it back is
    // deleting it. A copy known by its name alone is still restored, so that
    // calling again after a failure never loses it.
    if (nom_copia.empty()) {
        if (copia) {
            std::fclose(copia);
            copia = nullptr;
        }
        // When the file is not there, there is nothing to undo and the work counts as done.
        if (ComprovaAccesFitxer(nom, 0) != 0)
            return 0;
        return EsborraFitxer(nom) == 0 ? 0 : 9;
    }
    if (copia) {
        // The copy is closed before it is read by name, so that its buffered data is in the file.
        // The pointer is cleared even when closing fails, as the stream can no longer be used,
        // while the name stays for another call.
        const int r = std::fclose(copia);
        copia = nullptr;
        if (r != 0)
            return 1;
    }
    // A file that is there but cannot be written is found before the copy is attempted; one that
    // is missing will be made again.
    if (ComprovaAccesFitxer(nom, 0) == 0 && ComprovaAccesFitxer(nom, 2) != 0)
        return 2;
    // Copied back rather than renamed: a link, the owner and the
    // permissions of the file stay as they are.
    if (CopiaPerFluxos(nom_copia, nom, false) != 0)
        return 3;
    // The copy is deleted only after the file has been put back. With codes 1, 2 and 3 both the
    // copy and its name stay, so the call can be repeated.
    EsborraFitxer(nom_copia);
    nom_copia.clear();
    return 0;
}

int EsborraFitxerTemporal(FILE*& copia, std::string& nom_copia)
{
    // Unlike the restoring routine, this one needs both the open stream and the name. The stream
    // is closed before the file is deleted, and the name is cleared only once the file is gone.
    if (!copia || nom_copia.empty())
        return 9;
    const int r = std::fclose(copia);
    copia = nullptr;
    if (r != 0)
        return 1;
    if (EsborraFitxer(nom_copia) != 0)
        return 3;
    nom_copia.clear();
    return 0;
}

// --- Contents of open files ---

int CanviaMidaFitxerObert(FILE* f, int64_t longitud)
{
    // The flush comes before the change of size: data written out after a cut would make the file
    // grow again.
    if (!f || longitud < 0 || std::fflush(f) != 0)
        return -1;
    const off_t posicio = ftello(f);
    if (posicio < 0)
        return -1;
    // A position at or past the new end is moved to the last byte left: with position 100 and a
    // new length of 50 it becomes 49, and with length 0 it becomes 0. A position below the new
    // length stays.
    if (posicio >= longitud && fseeko(f, longitud > 0 ? longitud - 1 : 0, SEEK_SET) != 0)
        return -1;
    // ftruncate also lengthens: a length beyond the present end adds bytes of value zero.
    return ftruncate(fileno(f), longitud) == 0 ? 0 : -1;
}

int DesplacaContingutFitxer(FILE* f, int64_t desti, int64_t font, const std::string& nom)
{
    auto error_lectura = [&] {
        if (nom.empty())
            MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        else
            MostraErrorAmbNom(msg::Error_llegint_s_fitxer_corrupte, nom);
        return 1;
    };
    auto error_escriptura = [&] {
        if (nom.empty())
            MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        else
            MostraErrorAmbNom(msg::Error_escriptura_fitxer_s, nom);
        return 1;
    };
    // Equal offsets mean no work, and this answer comes before the stream is looked at.
    if (desti == font)
        return 0;
    if (!f || desti < 0 || font < 0 || std::fflush(f) != 0)
        return error_escriptura();
    // The position is remembered because measuring and moving change it. It is adjusted and
    // restored at the end.
    int64_t posicio = ftello(f);
    int64_t longitud = -1;
    if (posicio >= 0 && fseeko(f, 0, SEEK_END) == 0)
        longitud = ftello(f);
    if (posicio < 0 || longitud < 0)
        return error_lectura();
    // The file ends before the place the data should go to, so it only grows up to there. With
    // desti 50, font 80 and a length of 30, the file becomes 50 bytes long, and the next test
    // returns because nothing lies at 80.
    if (desti < font && longitud < desti) {
        if (CanviaMidaFitxerObert(f, desti) != 0)
            return error_escriptura();
        posicio = std::min(desti, posicio);
        longitud = desti;
    }
    if (longitud < font)
        return fseeko(f, posicio, SEEK_SET) == 0 ? 0 : error_lectura();

    // What moves is the whole stretch from font to the end of the file. It is empty when the file
    // ends exactly at font.
    const int64_t n = longitud - font;
    const size_t mida_bloc = static_cast<size_t>(std::min<int64_t>(n, BLOC_DESPLACAMENT));
    std::unique_ptr<char[]> bloc = ReservaBloc(mida_bloc);
    if (!bloc) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // One stretch [desplacament, desplacament + mida) of the range, read and written.
    auto mou = [&](int64_t desplacament, size_t mida) {
        // The seeks are needed even for neighbouring stretches: C asks for a repositioning between
        // a read and a write on one stream. A short read counts as an error because the stretch
        // lies inside the measured length.
        if (fseeko(f, font + desplacament, SEEK_SET) != 0 || std::fread(bloc.get(), 1, mida, f) != mida)
            return error_lectura();
        if (fseeko(f, desti + desplacament, SEEK_SET) != 0 || std::fwrite(bloc.get(), 1, mida, f) != mida)
            return error_escriptura();
        return 0;
    };
    // With nothing to move the block would be 0, and the division and remainder by b below would
    // divide by zero.
    const int64_t b = static_cast<int64_t>(std::max<size_t>(mida_bloc, 1));
    if (desti < font) {
        // Towards the start: first block upward, so nothing is read after
        // being overwritten.
        int64_t d = 0;
        // For n = 150000 and blocks of 65535, the whole blocks start at 0 and 65535, and the
        // remaining 18930 bytes at 131070.
        for (; d + b <= n; d += b)
            if (mou(d, static_cast<size_t>(b)))
                return 1;
        if (d < n && mou(d, static_cast<size_t>(n - d)))
            return 1;
        // The data now ends at desti + n, and what follows is the old tail, which is cut off.
        if (CanviaMidaFitxerObert(f, desti + n) != 0)
            return error_escriptura();
    } else {
        // Towards the end: last block downward, the first (remainder) last.
        const int64_t resta = n % b;
        // For n = 150000 the remainder is 18930, so the blocks start at 84465 and then at 18930,
        // and the remainder at 0 goes last. Going down from the end, each write covers only bytes
        // that have been read already or lie past the old end.
        for (int64_t i = n / b; i-- > 0;)
            if (mou(resta + i * b, static_cast<size_t>(b)))
                return 1;
        if (resta > 0 && mou(0, static_cast<size_t>(resta)))
            return 1;
    }
    if (std::fflush(f) != 0)
        return error_escriptura();
    // The position follows the byte it pointed to. With font 100 and desti 40, position 130
    // becomes 70; position 60, whose contents have been replaced, falls back to 40; position 20
    // stays.
    if (posicio >= font)
        posicio += desti - font;
    else if (posicio > desti)
        posicio = desti;
    return fseeko(f, posicio, SEEK_SET) == 0 ? 0 : error_lectura();
}

// --- Folders, deletion, checks and questions ---

int CreaDirectoriIPares(const std::string& directori)
{
    std::string d = directori;
    TreuSeparadorFinal(d);
    // A root cannot be made, only looked for. An empty name stands for the current folder and is
    // tested as a dot.
    if (EsArrelCami(d) != 0)
        return ComprovaAccesFitxer(d.empty() ? "." : d, 0) == 0 ? 0 : 1;
    EstatFitxerPlataforma estat;
    // Something that exists already settles the matter: a folder is success, a file of that name
    // is a failure.
    if (DonaEstatFitxer(d, estat) == 0)
        return estat.es_directori ? 0 : 1;
    const std::string pare = DonaAdreca(d);
    // The parents are made first, from the top down. The comparison with d ends the recursion when
    // a path has no shorter parent.
    if (!pare.empty() && pare != d && CreaDirectoriIPares(pare) != 0)
        return 1;
    if (CreaDirectori(d) == 0)
        return 0;
    // Someone else may have made it meanwhile.
    return DonaEstatFitxer(d, estat) == 0 && estat.es_directori ? 0 : 1;
}

FILE* ObreFitxerCreantDirectoris(const std::string& nom, const char* mode)
{
    if (FILE* f = ObreFitxer(nom, mode))
        return f;
    // The result is not looked at: if the folders could not be made, the second open fails and
    // returns null, with its own errno.
    CreaDirectoriIPares(DonaAdreca(nom));
    return ObreFitxer(nom, mode);
}

int EsborraFitxerIDirectorisBuits(const std::string& nom, std::optional<std::string_view> directori_final)
{
    if (EsborraFitxer(nom) != 0)
        return -1;
    std::string d = DonaAdreca(nom);
    // Climbs from the file's folder towards the root, which is not removed. The climb also stops
    // at directori_final, which is kept, and at the first folder that cannot be removed, for
    // instance because it holds other files. None of this is a failure: once the file is gone the
    // result is 0.
    while (!d.empty() && EsArrelCami(d) == 0) {
        TreuSeparadorFinal(d);
        if (directori_final && EsElMateixFitxer(d, *directori_final) == 1)
            break;
        if (EsborraDirectori(d) != 0)
            break;
        const std::string pare = DonaAdreca(d);
        if (pare == d)
            break;
        d = pare;
    }
    return 0;
}

int EsborraAmbShell(const std::string& cami, unsigned opcions)
{
    const std::string absolut = DonaCamiAbsolut(cami);
    // The branches that do not try a deletion set errno themselves, because the message below is
    // made from it. A link is asked for apart, since one whose target is gone fails the test of
    // existence and can still be removed. In silent mode items go to the bin even without the
    // option.
    int r = -1;
    if (absolut.empty())
        errno = EINVAL;
    else if (ComprovaAccesFitxer(absolut, 0) != 0 && !EsEnllacSimbolic(absolut))
        errno = ENOENT;
    else if ((opcions & ESBORRA_A_PAPERERA) || ModeMut)
        r = MouAPaperera(absolut);
    else
        r = EsborraArbre(absolut);
    if (r == 0)
        return 0;
    // strerror gives the text in the system's character set, so it is converted before it is
    // shown.
    std::string text = std::strerror(errno);
    ConversorsJocCarac.JocCaracANSIAPrograma(text);
    MostraMissatgeError(text);
    return 2;
}

int ComprovaLecturaFitxer(const std::string& nom, bool informa)
{
    if (EsCadenaEnBlanc(nom)) {
        if (informa)
            MostraMissatgeError(stb(0, msg::Nom_fitxer_buit));
        return 1;
    }
    // Permission is asked for first and the file is then really opened, which finds what the
    // permission alone does not show. The stream closes on return.
    Flux f(ComprovaAccesFitxer(nom, 4) == 0 ? ObreFitxer(nom, "rb") : nullptr);
    if (!f) {
        if (informa)
            MostraErrorAmbNom(msg::No_puc_obrir_s, nom);
        return 1;
    }
    return 0;
}

int ComprovaEscripturaFitxer(const std::string& nom, bool informa)
{
    if (EsCadenaEnBlanc(nom)) {
        if (informa)
            MostraMissatgeError(stb(0, msg::Nom_fitxer_buit));
        return 1;
    }
    auto prova = [&]() -> bool {
        std::string s;
        if (!NomASistema(nom, s))
            return false;
        // The usual case, a file that is there named as one, without a look
        // for each check below: what opens for update is no folder, not
        // read-only and no link the process may not follow, as they would
        // find, and also opens for reading; an open that writes nothing
        // leaves the times alone. Their reading stays, from the file opened:
        // a time the program cannot hold refuses here as below.
        bool existeix = false;
        if (const char darrer = nom.back();
            darrer != '\\' && darrer != '/' && !NomProgramaALinux(s, existeix).empty() && existeix) {
            Flux f(ObreFitxerPlataforma(s, "r+b"));
            if (f) {
                EstatFitxerPlataforma e;
                TempsFitxer c = 0, w = 0, a = 0;
                return EstatDescriptor(fileno(f.get()), e) == 0 && DatesDEstat(e, &c, &w, &a);
            }
        }
        // The answer 0 means that the name can be written and 1 that the checks below must decide;
        // any other value refuses.
        const int nou = ProvaCreacioFitxerPlataforma(s);
        if (nou != 1)
            return nou == 0;
        if (ComprovaAccesFitxer(nom, 2) != 0)
            return false;
        // The value -1 has the folder bit set as well, so it is ruled out before the bit is
        // tested. A final bar marks a folder whatever the attributes say.
        const int atributs = DonaAtributsFitxer(nom);
        const bool directori =
            (!nom.empty() && (nom.back() == '\\' || nom.back() == '/')) ||
            (atributs != -1 && (atributs & ATRIBUT_DIRECTORI));
        if (directori) {
            // Whether a folder can be written is proved by making a file with a unique name in it
            // and deleting it again. Both steps must succeed.
            const std::string sonda = CreaNomFitxerUnic(nom, "TMP_");
            return !sonda.empty() && EsborraFitxer(sonda) == 0;
        }
        // Opened for update and given its times back: the probe leaves no
        // trace. Only the owner may set a file's times, and opening it
        // changes none of them here: a file the user may write but does
        // not own is writable all the same.
        TempsFitxer c = 0, w = 0, a = 0;
        if (DonaDatesFitxer(nom, &c, &w, &a) != 0)
            return false;
        Flux f(ObreFitxer(nom, "r+b"));
        if (!f)
            return false;
        // The file is closed before its times are read again, so that a change made by closing it
        // is noticed too. The times are written back only if they differ.
        f.reset();
        TempsFitxer c2 = 0, w2 = 0, a2 = 0;
        if (DonaDatesFitxer(nom, &c2, &w2, &a2) == 0 && c2 == c && w2 == w && a2 == a)
            return true;
        return PosaDatesFitxer(nom, &c, &w, &a) == 0;
    };
    if (prova())
        return 0;
    if (informa)
        MostraErrorAmbNom(msg::No_puc_escriure_fitxer_s, nom);
    return 1;
}

// Gives 1 to go ahead with the writing and 0 to leave it.
int DemanaSobreescriureFitxer(const std::string& nom, unsigned opcions)
{
    if (EsNomDispositiuReservat(nom))
        return 0;
    // A missing file has nothing to lose, so no question is asked. One that cannot be written also
    // gives 1, which leaves the failure to the write itself.
    if ((ModeSAC && ModeMut) || ComprovaAccesFitxer(nom, 0) != 0 || ComprovaAccesFitxer(nom, 2) != 0)
        return 1;
    if (opcions == 0)
        return 0;
    std::string pregunta;
    if (opcions & SOBREESCRIURE_DIRECTORI) {
        std::string patro = nom;
        AfegeixSeparadorFinal(patro);
        patro += "*.*";
        RegistreCercaFitxer registre;
        // A folder in which the search finds nothing has no files to overwrite, and no question is
        // needed.
        if (TrobaPrimerFitxer(patro, registre) != 0)
            return 1;
        TancaCercaFitxers(registre);
        pregunta = FormataStb(msg::Sobreescriure_fitxers_directori_s, nom.c_str());
    } else {
        pregunta = FormataStb(msg::Sobreescriure_fitxer_s, nom.c_str());
    }
    // Silent mode shows nothing and takes the box's default, Yes.
    if (!ModeMut && !ModeSAC)
        AvisSonor(MB_ICONQUESTION);
    const int resposta =
        MostraMissatgeAmbTipus(DonaFinestraActiva(), pregunta, nullptr, MB_YESNO | MB_ICONQUESTION, IDYES);
    // Only an explicit No stops the writing; any other answer of the box counts as consent.
    return resposta != IDNO ? 1 : 0;
}

// --- Network shares ---

void ReconnectaRecursXarxa(const std::string&)
{
}

// Gives 0 when the path is not on a share, 1 when the local copy is still good, 2 when the local
// copy was just made or is used because the share cannot be read, 3 when neither can be read, and
// 4 when no copy can be made. With 1, 2 and 3 cami becomes the local name.
int DonaCopiaLocalFitxerXarxa(std::string& cami)
{
    // Drives are never network drives here; shares are reached by UNC paths.
    if (DonaArrelUNC(DonaAdreca(cami)).empty())
        return 0;
    const std::string temporal = DonaDirectoriTemporalSistema();
    if (temporal.empty())
        return 4;
    const std::string local = temporal + DonaNomSenseAdreca(cami);
    auto copia = [&] {
        if (CopiaFitxer(cami, local, 1) != 0) {
            MostraErrorAmbNom(msg::No_puc_obrir_s, local);
            return 4;
        }
        // The copy takes the dates of the original, so the next call finds them equal and uses the
        // copy without fetching it again. If this step fails the copy is used all the same.
        CopiaDatesIAtributsFitxer(cami, local);
        return 2;
    };
    const bool xarxa_llegible = ComprovaAccesFitxer(cami, 4) == 0;
    int r;
    if (ComprovaAccesFitxer(local, 4) != 0) {
        r = xarxa_llegible ? copia() : 3;
    } else if (!xarxa_llegible) {
        r = 2;
    } else {
        r = 1;
        // Less than a minute of difference in either direction counts as the same version: 59
        // seconds keep the local copy, 60 bring a new one. Dates that cannot be compared also
        // bring a new one.
        const int32_t diferencia = DonaDiferenciaDatesModificacio(local, cami);
        if (diferencia == DIFERENCIA_DATES_ERRONIA || std::abs(diferencia) >= 60)
            r = copia();
    }
    if (r >= 1 && r <= 3)
        cami = local;
    return r;
}
