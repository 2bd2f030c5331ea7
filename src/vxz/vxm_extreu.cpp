// Extraction of VXZ package entries and whole packages.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "geometry/env.h"
#include "plataforma/biblioteca_zlib.h"
#include "plataforma/carpetes_fetes.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"
#include "plataforma/noms.h"
#include "vxz/contencio.h"
#include "vxz/vxm.h"

namespace fs = std::filesystem;

FallidesExtraccioVXZ FallidesExtraccio;
GanxosExtraccioVXZ GanxosExtraccio;

void ReiniciaFallidesExtraccio() { FallidesExtraccio = FallidesExtraccioVXZ{}; }

namespace {

constexpr unsigned ATRIBUTS_ENTRADA = ATRIBUT_NOMES_LECTURA | ATRIBUT_AMAGAT | ATRIBUT_SISTEMA | ATRIBUT_ARXIU;
// An entry up to this size is checked whole in memory and its file made by
// the batch's writer threads while the next entries are read.
constexpr uint64_t MIDA_MAXIMA_DE_FONS = 256 * 1024;

void Progres(FuncioProgresVXZ progres, const char* text, long fet, long total, ContextProgres* context)
{
    if (progres)
        progres(text, fet, total, context);
}

// A program name as the file wrappers hand it to the platform.
std::string NomSistema(const std::string& nom)
{
    std::string sistema = nom;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);
    return sistema;
}

// existeix: whether the mapping found the name (else nothing stands there).
std::string NomLinux(const std::string& nom, bool& existeix)
{
    return NomProgramaALinux(NomSistema(nom), existeix);
}

enum class Preparacio { Correcta, Fora, Error };

// A stretch of the package read ahead while a whole package is extracted: its
// small entries lie one after another, and reading each alone would cost a
// system call per file.
struct LecturaAnticipada {
    static constexpr size_t MIDA = 128 * 1024;
    std::vector<unsigned char> bytes;
    off_t inici = 0;
    size_t plens = 0;
};

// What the extraction of one package keeps from one entry to the next. A
// package may hold a million entries: nothing here grows with them but what
// fails.
struct ExtraccioPaquet {
    // The folders made and checked below each destination folder.
    std::map<std::string, DirectorisDins> destins;
    // Entries whose file a writer thread made without its stamp or
    // attributes, told by that thread (read once the batch has closed).
    std::mutex mutex;
    std::vector<const EntradaPaquetVXZ*> sense_data_i_atributs;
    // The Linux folder of the last entry, told to the name mapping.
    std::string darrera_carpeta;
    LecturaAnticipada anticipada;
    // The package whose files holding references wait apart until they are
    // re-pointed (none: every entry goes to its place), and the folder of
    // the private temporary folder they wait in, once made.
    CapcaleraPaquetVXZ* reten = nullptr;
    std::string carpeta_retinguts;
};

size_t IndexEntrada(const ExtraccioPaquet& en_curs, const EntradaPaquetVXZ& e)
{
    return static_cast<size_t>(&e - en_curs.reten->Entrades.data());
}

// Where a held entry's data wait: "INDEX.EXT" (the kind is told by its
// extension) in a folder of the private temporary folder made for the
// package; empty when that folder cannot be made.
std::string CamiRetingut(ExtraccioPaquet& en_curs, const EntradaPaquetVXZ& e)
{
    if (en_curs.carpeta_retinguts.empty()) {
        const std::string carpeta = CreaNomFitxerTemporal("VXR", "");
        if (carpeta.empty())
            return "";
        EsborraFitxer(carpeta);
        if (CreaDirectori(carpeta) != 0)
            return "";
        en_curs.carpeta_retinguts = carpeta;
    }
    return UneixAdrecaINom(en_curs.carpeta_retinguts,
                           std::to_string(IndexEntrada(en_curs, e)) + "." + DonaExtensioDocument(e.CamiSortida));
}

// The folders checked below the entry's destination folder: the package's,
// or the entry's own (sol) when it is extracted alone; none without one.
DirectorisDins* DirectorisEntrada(const EntradaPaquetVXZ& e, ExtraccioPaquet* en_curs,
                                  std::optional<DirectorisDins>& sol)
{
    if (e.DirectoriDesti.empty())
        return nullptr;
    if (en_curs)
        return &en_curs->destins.try_emplace(e.DirectoriDesti, e.DirectoriDesti).first->second;
    return &sol.emplace(e.DirectoriDesti);
}

// Makes the folders of the output path. Below the folder the entry must stay
// in, each folder is made or found in turn and must really lie inside it, so
// that no link already there leads the file out.
Preparacio PreparaDirectoriSortida(const EntradaPaquetVXZ& e, const std::string& linux, DirectorisDins* directoris)
{
    const std::string& sortida = e.CamiSortida;
    const size_t tall = sortida.find_last_of("\\/");
    if (!directoris) {
        if (tall == std::string::npos || tall == 0 || DonaArrelCami(sortida).size() >= tall)
            return Preparacio::Correcta;
        return CreaDirectoriIPares(sortida.substr(0, tall)) == 0 ? Preparacio::Correcta : Preparacio::Error;
    }
    switch (directoris->Prepara(sortida, linux.empty() ? nullptr : &linux)) {
    case ResultatDirectorisDins::Correcte: return Preparacio::Correcta;
    case ResultatDirectorisDins::Fora: return Preparacio::Fora;
    default: return Preparacio::Error;
    }
}

// Why the new file of an entry could not take its place (errno): a folder on
// the way that became a link, a file with other names, or any other cause.
void MostraFallidaReemplacament(const EntradaPaquetVXZ& e, int error)
{
    const uint16_t missatge = error == ELOOP    ? msg::Carpeta_desti_canviada_s
                              : error == EMLINK ? msg::Fitxer_s_enllacos_durs
                                                : msg::No_puc_crear_s;
    MostraMissatgeError(FormataStb(missatge, e.CamiSortida.c_str()));
}

// The entry's data, written to the replacement routine's new file with its
// CRC and count.
class EscriptorEntrada {
public:
    // Into f, or into memoria when f is null.
    EscriptorEntrada(const EntradaPaquetVXZ& e, FILE* f, std::string* memoria, ContextProgres* context,
                     FuncioProgresVXZ progres)
        : e_(e), f_(f), memoria_(memoria), context_(context), progres_(progres)
    {
    }
    EscriptorEntrada(const EscriptorEntrada&) = delete;
    EscriptorEntrada& operator=(const EscriptorEntrada&) = delete;

    // False once a write has failed (message 90, once) or the data would pass
    // the entry's size: nothing more is written.
    bool Escriu(const unsigned char* dades, size_t n)
    {
        if (fallada_)
            return false;
        if (n > uint64_t{e_.MidaDescomprimida} - comptador_) {
            massa_ = true;
            fallada_ = true;
            return false;
        }
        if (!f_)
            memoria_->append(reinterpret_cast<const char*>(dades), n);
        else if (std::fwrite(dades, 1, n, f_) != n) {
            MostraErrorEscriptura(errno);
            fallada_ = true;
            return false;
        }
        crc_ = BibliotecaZlib()->crc32(crc_, dades, static_cast<uInt>(n));
        comptador_ += n;
        Progres(progres_, nullptr, static_cast<long>(comptador_), static_cast<long>(e_.MidaDescomprimida),
                context_);
        return true;
    }

    // Flushes the file; a failed flush is a failed write.
    void Tanca()
    {
        if (f_ && std::fflush(f_) != 0 && !fallada_) {
            MostraErrorEscriptura(errno);
            fallada_ = true;
        }
    }

    uint64_t Comptador() const { return comptador_; }
    uint32_t CRC() const { return static_cast<uint32_t>(crc_); }
    bool Massa() const { return massa_; }
    // A write failed (and was told): the count falls short for that reason.
    bool EscripturaFallida() const { return fallada_ && !massa_; }

private:
    // Past the file-size limit (ulimit -f) the file is named with its cause.
    void MostraErrorEscriptura(int error) const
    {
        if (error == EFBIG)
            MostraMissatgeError(FormataStb(msg::Fitxer_s_passa_limit_mida, e_.CamiSortida.c_str()));
        else
            MostraMissatgeError(stb(0, msg::Error_escriptura_compressio) + "\n" + e_.CamiSortida);
    }

    const EntradaPaquetVXZ& e_;
    FILE* f_;
    std::string* memoria_;
    ContextProgres* context_;
    FuncioProgresVXZ progres_;
    uLong crc_ = BibliotecaZlib()->crc32(0, Z_NULL, 0);
    uint64_t comptador_ = 0;
    bool fallada_ = false;
    bool massa_ = false;
};

ssize_t LlegeixA(int fd, unsigned char* bloc, size_t n, off_t posicio)
{
    ssize_t r;
    do
        r = pread(fd, bloc, n, posicio);
    while (r < 0 && errno == EINTR);
    return r;
}

// An entry's packed bytes, read where they lie: the package's stream is
// neither moved nor read through, one system call per block (or per stretch
// read ahead, when there is one).
class LectorDades {
public:
    LectorDades(int fd, uint64_t inici, LecturaAnticipada* anticipada)
        : fd_(fd), posicio_(static_cast<off_t>(inici)), anticipada_(anticipada)
    {
    }
    // Bytes read into bloc; 0 at the end or on an error.
    size_t Llegeix(unsigned char* bloc, size_t n)
    {
        if (anticipada_ && n < LecturaAnticipada::MIDA)
            return LlegeixAnticipat(bloc, n);
        const ssize_t r = LlegeixA(fd_, bloc, n, posicio_);
        if (r <= 0)
            return 0;
        posicio_ += r;
        return static_cast<size_t>(r);
    }

private:
    size_t LlegeixAnticipat(unsigned char* bloc, size_t n)
    {
        LecturaAnticipada& a = *anticipada_;
        if (posicio_ < a.inici || posicio_ >= a.inici + static_cast<off_t>(a.plens)) {
            a.bytes.resize(LecturaAnticipada::MIDA);
            const ssize_t r = LlegeixA(fd_, a.bytes.data(), a.bytes.size(), posicio_);
            a.inici = posicio_;
            a.plens = r > 0 ? static_cast<size_t>(r) : 0;
            if (a.plens == 0)
                return 0;
        }
        const size_t desplacament = static_cast<size_t>(posicio_ - a.inici);
        const size_t m = std::min(n, a.plens - desplacament);
        std::memcpy(bloc, a.bytes.data() + desplacament, m);
        posicio_ += static_cast<off_t>(m);
        return m;
    }

    int fd_;
    off_t posicio_;
    LecturaAnticipada* anticipada_;
};

// Stored data: at most the entry's size, and never past its packed bytes.
void CopiaDades(LectorDades& paquet, const EntradaPaquetVXZ& e, EscriptorEntrada& escriptor)
{
    std::vector<unsigned char> bloc(MIDA_BLOC_VXZ);
    uint64_t resta = std::min(e.MidaComprimida, e.MidaDescomprimida);
    while (resta > 0) {
        const size_t n = paquet.Llegeix(bloc.data(), static_cast<size_t>(std::min<uint64_t>(resta, bloc.size())));
        if (n == 0 || !escriptor.Escriu(bloc.data(), n))
            return;
        resta -= n;
    }
}

// One inflater and its buffers for every entry of a thread: a package of many
// small files would otherwise make zlib's window and two blocks per file.
struct Inflador {
    z_stream z{};
    bool iniciat = false;
    bool en_us = false;
    std::vector<unsigned char> entrada, sortida;
    Inflador() = default;
    Inflador(const Inflador&) = delete;
    Inflador& operator=(const Inflador&) = delete;
    ~Inflador()
    {
        if (iniciat)
            BibliotecaZlib()->inflateEnd(&z);
    }
    // Z_OK, or zlib's error.
    int Prepara()
    {
        z.next_in = nullptr;
        z.avail_in = 0;  // what the last entry left unread is not this one's
        if (iniciat)
            return BibliotecaZlib()->inflateReset(&z);
        const int r = BibliotecaZlib()->inflateInit2_(&z, -MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof z));
        iniciat = r == Z_OK;
        entrada.resize(MIDA_BLOC_VXZ);
        sortida.resize(MIDA_BLOC_VXZ);
        return r;
    }
};

// Raw deflate data from the entry's packed bytes, output in 32768-byte
// windows. 0, or the message number of the failure.
uint16_t InflaDades(LectorDades& paquet, const EntradaPaquetVXZ& e, EscriptorEntrada& escriptor)
{
    thread_local Inflador del_fil;
    // A progress hook that extracts in turn gets an inflater of its own.
    Inflador propi;
    Inflador& inflador = del_fil.en_us ? propi : del_fil;
    int r = inflador.Prepara();
    if (r != Z_OK)
        return r == Z_MEM_ERROR ? msg::Memoria_insuficient : msg::Dades_comprimides_no_valides;
    inflador.en_us = true;
    z_stream& z = inflador.z;
    std::vector<unsigned char>& entrada = inflador.entrada;
    std::vector<unsigned char>& sortida = inflador.sortida;
    uint64_t resta = e.MidaComprimida;
    uint16_t error = 0;
    z.next_out = sortida.data();
    z.avail_out = static_cast<uInt>(sortida.size());
    for (;;) {
        if (z.avail_in == 0 && resta > 0) {
            const size_t n =
                paquet.Llegeix(entrada.data(), static_cast<size_t>(std::min<uint64_t>(resta, entrada.size())));
            if (n == 0) {
                error = msg::Error_lectura_fitxer_comprimit;
                break;
            }
            resta -= n;
            z.next_in = entrada.data();
            z.avail_in = static_cast<uInt>(n);
        }
        r = BibliotecaZlib()->inflate(&z, Z_NO_FLUSH);
        // A window is written when full, and the last one when the stream ends.
        const size_t fet = sortida.size() - z.avail_out;
        if ((z.avail_out == 0 || r == Z_STREAM_END) && fet > 0) {
            if (!escriptor.Escriu(sortida.data(), fet))
                break;
            z.next_out = sortida.data();
            z.avail_out = static_cast<uInt>(sortida.size());
        }
        if (r == Z_STREAM_END)
            break;
        if (r == Z_MEM_ERROR) {
            error = msg::Memoria_insuficient;
            break;
        }
        if (r == Z_BUF_ERROR && z.avail_in == 0 && resta == 0) {
            // The packed bytes ended inside the stream; an empty entry may
            // have no stream at all.
            if (e.MidaDescomprimida != 0 || e.MidaComprimida != 0)
                error = msg::Dades_comprimides_no_valides;
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            error = msg::Dades_comprimides_no_valides;
            break;
        }
    }
    inflador.en_us = false;
    return error;
}

bool TeExtensio(const std::string& cami, std::initializer_list<const char*> extensions)
{
    std::string ext = DonaExtensioDocument(cami);
    ConversorsMajuscules.MinusculesCadena(ext);
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; });
}

bool EsDataDOSValida(const EntradaPaquetVXZ& e)
{
    const int any = e.Data / 10000, mes = e.Data / 100 % 100, dia = e.Data % 100;
    return any >= 1980 && any <= 2107 && mes >= 1 && mes <= 12 && dia >= 1 && dia <= DonaDiesMes(mes, any) &&
           e.Hora <= 23 && e.Minut <= 59 && e.Segon2 <= 29;
}

// The entry's stamp as a time; false when it holds none that is valid. The
// stamp is local clock time, as the DOS date and time words hold it.
bool DataEntrada(const EntradaPaquetVXZ& e, std::time_t& temps)
{
    if (!EsDataDOSValida(e))
        return false;
    // A package's entries mostly share a few stamps, met in turn as their
    // folders alternate; each conversion looks at the system's time zone file.
    struct Conversio {
        int64_t clau = -1;
        std::time_t temps = -1;
    };
    thread_local std::array<Conversio, 16> fetes;
    thread_local size_t seguent = 0;
    const int64_t clau = int64_t{e.Data} * 100000 + e.Hora * 3600 + e.Minut * 60 + e.Segon2 * 2;
    for (const Conversio& c : fetes)
        if (c.clau == clau) {
            temps = c.temps;
            return true;
        }
    std::tm t{};
    t.tm_year = e.Data / 10000 - 1900;
    t.tm_mon = e.Data / 100 % 100 - 1;
    t.tm_mday = e.Data % 100;
    t.tm_hour = e.Hora;
    t.tm_min = e.Minut;
    t.tm_sec = e.Segon2 * 2;
    t.tm_isdst = -1;
    temps = std::mktime(&t);
    if (temps == -1)
        return false;
    fetes[seguent] = {clau, temps};
    seguent = (seguent + 1) % fetes.size();
    return true;
}

// The entry's data into f, verified against its size and CRC; false after
// the message.
bool EscriuEntrada(const EntradaPaquetVXZ& e, FILE* paquet, FILE* f, std::string* memoria, const std::string& sortida,
                   ContextProgres* context, FuncioProgresVXZ progres, LecturaAnticipada* anticipada)
{
    if (!BibliotecaZlib()) {
        MostraMissatgeError(TextErrorBibliotecaZlib() + "\n" + e.CamiSortida);
        return false;
    }
    EscriptorEntrada escriptor(e, f, memoria, context, progres);
    const long mida = static_cast<long>(e.MidaDescomprimida);
    Progres(progres, sortida.c_str(), 0, mida, context);
    const int fd = fileno(paquet);
    if (fd < 0) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, sortida.c_str()));
        return false;
    }
    // A large entry is read straight into the blocks: through the stretch
    // it would only be copied once more.
    LectorDades dades(fd, e.OffsetDades, e.MidaComprimida < LecturaAnticipada::MIDA ? anticipada : nullptr);
    uint16_t error = 0;
    if (e.Metode == METODE_VXZ_SENSE_COMPRESSIO)
        CopiaDades(dades, e, escriptor);
    else if (e.Metode == METODE_VXZ_DEFLATE)
        error = InflaDades(dades, e, escriptor);
    else
        error = msg::Metode_compressio_desconegut;
    if (error != 0) {
        MostraMissatgeError(stb(0, error) + "\n" + e.CamiSortida);
        Progres(progres, "*", mida, mida, context);
        return false;
    }
    escriptor.Tanca();
    Progres(progres, "*", mida, mida, context);
    if (escriptor.EscripturaFallida())
        return false;
    if (escriptor.Massa() || escriptor.Comptador() != e.MidaDescomprimida) {
        MostraMissatgeError(stb(0, msg::Longitud_descomprimida_no_valida) + "\n" + e.CamiSortida);
        return false;
    }
    if (escriptor.CRC() != e.CRC32) {
        MostraMissatgeError(stb(0, msg::CRC_descomprimit_no_valid) + "\n" + e.CamiSortida);
        return false;
    }
    return true;
}

int ExtreuEntradaSenseNota(EntradaPaquetVXZ& e, FILE* paquet, ContextProgres* context, FuncioProgresVXZ progres,
                           void* dades, FuncioDecisioFitxerVXZ decisio, bool& saltada, ExtraccioPaquet* en_curs)
{
    // Refused by the placement, already reported.
    if (e.CamiSortida.empty()) {
        e.Extret = 0;
        return 1;
    }
    const std::string& sortida = e.CamiSortida;
    // One look at what stands in the entry's place serves every question
    // below; the mapping has just read the folders, and what it did not find
    // is not there.
    bool trobat = false;
    const std::string linux = NomLinux(sortida, trobat);
    // The entries of a package come folder by folder: the mapping keeps each
    // folder from its next name on rather than reading it for every new one.
    if (en_curs && !linux.empty()) {
        const std::string_view carpeta = std::string_view(linux).substr(0, linux.rfind('/') + 1);
        if (carpeta != en_curs->darrera_carpeta) {
            en_curs->darrera_carpeta = carpeta;
            AnunciaCarpetaConcorreguda(std::string(carpeta.substr(0, carpeta.size() - 1)));
        }
    }
    std::optional<DirectorisDins> sol;
    DirectorisDins* directoris = DirectorisEntrada(e, en_curs, sol);
    // A file found there is read and asked about only through folders that
    // still lie inside the destination.
    if (trobat && directoris && !linux.empty()) {
        const ResultatDirectorisDins r = directoris->Comprova(linux);
        if (r != ResultatDirectorisDins::Correcte) {
            e.Extret = 0;
            if (r == ResultatDirectorisDins::Fora)
                MostraMissatgeError(FormataStb(msg::Cami_fora_desti_s, e.CamiDesat.c_str()));
            else
                MostraFallidaReemplacament(e, r == ResultatDirectorisDins::Canviada ? ELOOP : EIO);
            return 1;
        }
    }
    struct stat st;
    bool hi_es = trobat && !linux.empty() && lstat(linux.c_str(), &st) == 0;
    // A folder is not a file to overwrite, nor to ask about as one.
    if (hi_es && S_ISDIR(st.st_mode)) {
        MostraMissatgeError(FormataStb(msg::Fitxer_comprimit_s_sobre_directori, e.CamiDesat.c_str()));
        e.Extret = 0;
        return 1;
    }
    if (decisio && hi_es && ComprovaAccesFitxer(sortida, 0) == 0) {
        // 0 the file stays; below 0 the question could not be answered
        // (the file could not be read): the entry fails.
        const int resposta = decisio(e, dades);
        if (resposta <= 0) {
            e.Extret = 0;
            saltada = resposta == 0;
            return 1;
        }
        // The question may have changed the file (its read-only mark gone).
        hi_es = lstat(linux.c_str(), &st) == 0;
    }
    // A cached copy of the old file would later be written over the new one.
    // Written out, it may stand at the name now.
    const bool de_cau_ini = TeExtensio(sortida, {"vxm", "rel", "dsn"});
    if (de_cau_ini)
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida);

    e.Extret = 0;
    const Preparacio preparacio = PreparaDirectoriSortida(e, linux, directoris);
    if (preparacio == Preparacio::Fora) {
        MostraMissatgeError(FormataStb(msg::Cami_fora_desti_s, e.CamiDesat.c_str()));
        return 1;
    }
    if (preparacio != Preparacio::Correcta) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, sortida.c_str()));
        return 1;
    }
    // A link in the entry's place is not followed: what a package writes
    // stays inside the destination, so the link itself goes.
    if (hi_es && S_ISLNK(st.st_mode) && EliminaEnllacLinux(linux) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, sortida.c_str()));
        return 1;
    }
    // A file whose references the run re-points is written apart: it takes
    // its place only once re-pointed, so a run cut short never leaves the
    // package's marked references at its name (nor over a working file).
    std::string retingut;
    std::string desti = linux;
    if (en_curs && en_curs->reten && EsEntradaRetingudaVXZ(e)) {
        retingut = CamiRetingut(*en_curs, e);
        bool existeix = false;
        desti = retingut.empty() ? std::string() : NomLinux(retingut, existeix);
        if (desti.empty()) {
            MostraMissatgeError(FormataStb(msg::No_puc_crear_s, sortida.c_str()));
            return 1;
        }
    }
    // A read-only file is replaced too; it is read-only again if the entry
    // fails. (A held one's read-only mark goes when its file is written; a
    // file that is not the run's to change keeps its mark, which stands in
    // the replacement's way no more than its mode: FitxerEnllacatAlie.)
    const bool nomes_lectura = retingut.empty() && hi_es && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0 &&
                               !FitxerEnllacatAlie(st);
    const int atributs = nomes_lectura ? DonaAtributsFitxer(sortida) : 0;
    if (nomes_lectura && TreuAtributsFitxer(sortida) != 0)
        return 1;

    // The data are verified before the new file takes the old one's place;
    // its stamp and attributes go on with it, so that a file waiting in a
    // batch takes its name whole.
    std::time_t data = 0;
    const bool amb_data = e.Data != 0 && DataEntrada(e, data);
    // Worked out here; a writer thread only applies them. False when the
    // entry's stamp could not be read or they could not be given.
    const auto posa_data_i_atributs = [valida = e.Data == 0 || amb_data, amb_data, data,
                                       atributs_entrada = e.Atributs & ATRIBUTS_ENTRADA](FILE* f) {
        return valida && PosaDataIAtributsDescriptor(fileno(f), amb_data ? &data : nullptr, atributs_entrada) == 0;
    };
    if (GanxosExtraccio.EntradaComprovada)
        GanxosExtraccio.EntradaComprovada(e);
    bool refusat = false, atributs_posats = true;
    int fet = 0;
    if (en_curs && e.MidaDescomprimida <= MIDA_MAXIMA_DE_FONS) {
        // Checked whole here; a writer thread then only makes the file.
        std::string dades;
        dades.reserve(static_cast<size_t>(e.MidaDescomprimida));
        refusat = !EscriuEntrada(e, paquet, nullptr, &dades, sortida, context, progres, &en_curs->anticipada);
        if (!refusat) {
            fet = ReemplacaFitxerMapejatDeFons(
                desti, [dades = std::move(dades), posa_data_i_atributs, en_curs, &e](FILE* f) {
                    // Written out before the stamp, which a later write would move.
                    if (std::fwrite(dades.data(), 1, dades.size(), f) != dades.size() || std::fflush(f) != 0)
                        return false;
                    if (!posa_data_i_atributs(f)) {
                        try {
                            std::lock_guard bloqueig(en_curs->mutex);
                            en_curs->sense_data_i_atributs.push_back(&e);
                        } catch (const std::bad_alloc&) {
                            errno = ENOMEM;  // the file fails rather than go untold
                            return false;
                        }
                    }
                    return true;
                },
                {.absent = !retingut.empty() || (!hi_es && !de_cau_ini), .entrada = &e, .bytes = dades.size()});
        }
    } else {
        fet = ReemplacaFitxerMapejat(desti, [&](FILE* f) {
            refusat = !EscriuEntrada(e, paquet, f, nullptr, sortida, context, progres,
                                     en_curs ? &en_curs->anticipada : nullptr);
            if (refusat)
                return false;
            atributs_posats = posa_data_i_atributs(f);
            return true;
        }, &e);
    }
    if (refusat || fet != 0) {
        const int error = errno;
        if (nomes_lectura)
            PosaAtributsFitxer(sortida, static_cast<unsigned>(atributs));
        if (!refusat)
            MostraFallidaReemplacament(e, error);
        return 1;
    }
    e.Extret = 1;
    if (!retingut.empty())
        en_curs->reten->Retinguts[IndexEntrada(*en_curs, e)] = retingut;
    if (!atributs_posats)
        MostraMissatgeError(stb(0, msg::No_puc_escriure_atributs) + "\n" + e.CamiSortida);
    return 0;
}

// Every failure is noted for the caller's closing summary; a file the
// decision hook left as it was is no failure.
int ExtreuEntrada(EntradaPaquetVXZ& e, FILE* paquet, ContextProgres* context, FuncioProgresVXZ progres,
                  void* dades, FuncioDecisioFitxerVXZ decisio, ExtraccioPaquet* en_curs)
{
    bool saltada = false;
    const int resultat = ExtreuEntradaSenseNota(e, paquet, context, progres, dades, decisio, saltada, en_curs);
    if (resultat != 0 && !saltada)
        FallidesExtraccio.Fitxers.push_back(e.CamiSortida.empty() ? e.CamiDesat : e.CamiSortida);
    return resultat;
}

int ExtreuEntradaDelPaquet(EntradaPaquetVXZ& entrada, std::FILE* paquet, ContextProgres* context,
                           FuncioProgresVXZ progres, void* dades, FuncioDecisioFitxerVXZ decisio,
                           ExtraccioPaquet* en_curs)
{
    try {
        return ExtreuEntrada(entrada, paquet, context, progres, dades, decisio, en_curs);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        entrada.Extret = 0;
        FallidesExtraccio.Fitxers.push_back(entrada.CamiSortida.empty() ? entrada.CamiDesat : entrada.CamiSortida);
        return 1;
    }
}

// The held files the re-pointing did not write at their places: each put
// there as it came (no root names it), or, when the run is stopping, left
// out as an entry not attempted (the file at its place stays as it was).
void PublicaRetingudes(CapcaleraPaquetVXZ& paquet)
{
    for (size_t i = 0; i < paquet.Retinguts.size(); ++i) {
        const std::string retingut = std::move(paquet.Retinguts[i]);
        EntradaPaquetVXZ& e = paquet.Entrades[i];
        if (retingut.empty() || !e.Extret)
            continue;
        if (FallidesExtraccio.Atura) {
            e.Extret = 0;
            FallidesExtraccio.NoIntentades.push_back(e.CamiSortida);
            continue;
        }
        Flux origen(ObreFitxer(retingut, "rb"));
        const int atributs = DonaAtributsFitxer(e.CamiSortida);
        if (atributs > 0)
            PosaAtributsFitxer(e.CamiSortida, 0);
        const bool escrit = origen && ReemplacaContingutFitxer(e.CamiSortida, [&](FILE* desti) {
                                          return CopiaContingutFitxer(origen.get(), desti, retingut, e.CamiSortida,
                                                                      false) == 0;
                                      }) == 0;
        if (!escrit) {
            if (atributs > 0)
                PosaAtributsFitxer(e.CamiSortida, static_cast<unsigned>(atributs));
            e.Extret = 0;
            MostraMissatgeError(FormataStb(msg::No_puc_crear_s, e.CamiSortida.c_str()));
            FallidesExtraccio.Fitxers.push_back(e.CamiSortida);
        } else if (PosaDataIAtributsFitxerExtret(e) != 0) {
            MostraMissatgeError(stb(0, msg::No_puc_escriure_atributs) + "\n" + e.CamiSortida);
        }
    }
    paquet.Retinguts.clear();
}

void AnotaFallidaLot(EntradaPaquetVXZ& e, int error)
{
    e.Extret = 0;
    MostraFallidaReemplacament(e, error);
    FallidesExtraccio.Fitxers.push_back(e.CamiSortida);
}

// The package's new files take their names, all flushed to disk together;
// an entry whose file (or folder) could not be made durable has failed. A
// writer thread's file without its stamp or attributes is told of here.
// Each entry's file is given to the batch with the entry as its token: a
// failure is bound to its entry, whatever its folder is called by then.
void TancaLot(LotReemplacaments& lot, ExtraccioPaquet& en_curs, std::vector<EntradaPaquetVXZ>& entrades)
{
    lot.Tanca();
    for (const LotReemplacaments::FallidaEntrada& f : lot.PrenFallitsEntrades()) {
        EntradaPaquetVXZ& e = *static_cast<EntradaPaquetVXZ*>(const_cast<void*>(f.entrada));
        if (e.Extret)
            AnotaFallidaLot(e, f.error);
    }
    // Anything else the batch could not write (a folder, a file without a
    // token) is mapped to the entries written, as they were for the batch.
    const std::vector<std::pair<std::string, int>> fallits = lot.FallitsAmbError();
    // A failed path is an entry's file, or a folder whose files all failed
    // with it (no entry's file is another's folder). Failures are rare: only
    // then are the entries written mapped again, as they were for the batch.
    if (!fallits.empty()) {
        const std::unordered_map<std::string, int> per_cami(fallits.begin(), fallits.end());
        for (EntradaPaquetVXZ& e : entrades) {
            if (!e.Extret)
                continue;
            bool trobat = false;
            const std::string linux = NomLinux(e.CamiSortida, trobat);
            if (linux.empty())
                continue;
            auto lloc = per_cami.find(linux);
            if (lloc == per_cami.end())
                lloc = per_cami.find(linux.substr(0, std::min(linux.rfind('/'), linux.size())));
            if (lloc != per_cami.end())
                AnotaFallidaLot(e, lloc->second);
        }
    }
    // In the package's order, whichever thread told first.
    std::sort(en_curs.sense_data_i_atributs.begin(), en_curs.sense_data_i_atributs.end());
    for (const EntradaPaquetVXZ* e : en_curs.sense_data_i_atributs)
        if (e->Extret)
            MostraMissatgeError(stb(0, msg::No_puc_escriure_atributs) + "\n" + e->CamiSortida);
}

}  // namespace

int ExtreuEntradaPaquetVXZ(EntradaPaquetVXZ& entrada, std::FILE* paquet, ContextProgres* context,
                           FuncioProgresVXZ progres, void* dades, FuncioDecisioFitxerVXZ decisio)
{
    return ExtreuEntradaDelPaquet(entrada, paquet, context, progres, dades, decisio, nullptr);
}

int PosaDataIAtributsFitxerExtret(const EntradaPaquetVXZ& entrada)
{
    int resultat = 0;
    if (entrada.Data != 0) {
        std::time_t temps = 0;
        if (!DataEntrada(entrada, temps) || PosaDataModificacioPlataforma(NomSistema(entrada.CamiSortida), temps) != 0)
            resultat += 1;
    }
    if (PosaAtributsFitxer(entrada.CamiSortida, entrada.Atributs & ATRIBUTS_ENTRADA) != 0)
        resultat += 2;
    return resultat;
}

int LlegeixDataIAtributsFitxer(EntradaPaquetVXZ& entrada)
{
    entrada.Data = 0;
    entrada.Hora = entrada.Minut = entrada.Segon2 = entrada.Atributs = 0;
    EstatFitxerPlataforma estat;
    if (DonaEstatFitxer(entrada.CamiSortida, estat) != 0)
        return 1;
    std::tm t{};
    if (!localtime_r(&estat.modificacio, &t))
        return 1;
    // Any stamp a file system holds, far years included, without overflow.
    entrada.Data = static_cast<int32_t>((int64_t{t.tm_year} + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
    entrada.Hora = static_cast<uint8_t>(t.tm_hour);
    entrada.Minut = static_cast<uint8_t>(t.tm_min);
    entrada.Segon2 = static_cast<uint8_t>(t.tm_sec / 2);
    entrada.Atributs = static_cast<uint8_t>(estat.atributs & ATRIBUTS_ENTRADA);
    return 0;
}

PaquetVXZ DescomprimeixPaquetVXZ(const std::optional<std::string>& desti, const std::string& cami_paquet,
                                 uint8_t tipus_forcat, ContextProgres* context, FuncioProgresVXZ progres,
                                 void* dades, FuncioDecisioFitxerVXZ decisio, void* valor,
                                 FuncioPreguntaVariableVXZ pregunta)
{
    FILE* f = ObreFitxer(cami_paquet, "rb");
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, cami_paquet.c_str()));
        return nullptr;
    }
    PaquetVXZ paquet = ObrePaquetVXZ(f, cami_paquet);
    if (!paquet || CalculaCamiSortidaEntrades(*paquet, desti, tipus_forcat) != 0) {
        std::fclose(f);
        return nullptr;
    }
    // Files holding references wait apart while the package's roots are
    // re-pointed; the folder they wait in goes whatever happens.
    std::string carpeta_retinguts;
    struct EsborraRetinguts {
        std::string& carpeta;
        ~EsborraRetinguts()
        {
            if (!carpeta.empty())
                EsborraArbre(carpeta);
        }
    } esborra_retinguts{carpeta_retinguts};
    {
        // The entries' files are made durable together; one counts as
        // extracted once the batch has closed.
        ExtraccioPaquet en_curs;
        if (GanxosReescriptura.ReapuntaCamins &&
            std::any_of(paquet->Entrades.begin(), paquet->Entrades.end(), [](const EntradaPaquetVXZ& e) { return e.Arrel; })) {
            en_curs.reten = paquet.get();
            paquet->Retinguts.assign(paquet->Entrades.size(), std::string());
        }
        LotReemplacaments lot;
        // An entry's name found free and taken by another file before the
        // entry's file got it: the question is asked again, for that file.
        lot.PosaDecisioNomOcupat([decisio, dades](const void* entrada) {
            EntradaPaquetVXZ& e = *static_cast<EntradaPaquetVXZ*>(const_cast<void*>(entrada));
            const int resposta = decisio ? decisio(e, dades) : 1;
            if (resposta <= 0) {
                e.Extret = 0;
                if (resposta < 0)
                    FallidesExtraccio.Fitxers.push_back(e.CamiSortida);
            }
            return resposta > 0;
        });
        for (EntradaPaquetVXZ& e : paquet->Entrades) {
            if (FallidesExtraccio.Atura) {
                e.Extret = 0;
                FallidesExtraccio.NoIntentades.push_back(e.CamiSortida.empty() ? e.CamiDesat : e.CamiSortida);
                continue;
            }
            ExtreuEntradaDelPaquet(e, f, context, progres, dades, decisio, &en_curs);
        }
        TancaLot(lot, en_curs, paquet->Entrades);
        carpeta_retinguts = en_curs.carpeta_retinguts;
    }
    std::fclose(f);
    const long n = static_cast<long>(paquet->Entrades.size());
    // The text is fetched only for a hook: the bootstrap package is unpacked
    // before the catalogue is open.
    if (progres)
        Progres(progres, stb(0, msg::Completant_descompressio).c_str(), 0, n, context);
    // A run that is stopping leaves the roots not yet re-pointed, as it
    // leaves the entries not yet extracted.
    for (EntradaPaquetVXZ& e : paquet->Entrades) {
        if (FallidesExtraccio.Atura)
            break;
        if (e.Arrel && e.Extret && ReapuntaCaminsEntradaExtreta(*paquet, e, true, context, progres, valor, pregunta) != 0)
            return nullptr;
    }
    PublicaRetingudes(*paquet);
    if (GanxosReescriptura.AcabaPaquet)
        GanxosReescriptura.AcabaPaquet(*paquet);
    Progres(progres, "*", n, n, context);
    return paquet;
}

int ExtreuEntradaIReapuntaCamins(std::FILE* fitxer, CapcaleraPaquetVXZ& paquet, EntradaPaquetVXZ& entrada,
                                 ContextProgres* context, FuncioProgresVXZ progres, void* dades,
                                 FuncioDecisioFitxerVXZ decisio, void* valor, FuncioPreguntaVariableVXZ pregunta)
{
    if (ExtreuEntradaPaquetVXZ(entrada, fitxer, context, progres, dades, decisio) == 0)
        ReapuntaCaminsEntradaExtreta(paquet, entrada, false, context, progres, valor, pregunta);
    return 0;
}

GanxosReescripturaVXZ GanxosReescriptura;

int ReapuntaCaminsEntradaExtreta(CapcaleraPaquetVXZ& paquet, EntradaPaquetVXZ& entrada, bool amb_relacionats,
                                 ContextProgres* context, FuncioProgresVXZ progres, void* valor,
                                 FuncioPreguntaVariableVXZ pregunta)
{
    if (!GanxosReescriptura.ReapuntaCamins)
        return 0;
    return GanxosReescriptura.ReapuntaCamins(paquet, entrada, amb_relacionats, context, progres, valor, pregunta);
}

namespace {

bool EsValorNoPosat(double valor)
{
    return !std::isfinite(valor) || SonDiferentsAmbToleranciaDouble(valor, ENVOLUPANT_NO_POSAT) == 0 ||
           SonDiferentsAmbToleranciaDouble(valor, -ENVOLUPANT_NO_POSAT) == 0;
}

// Results of reading the whole view of a package's root map.
constexpr int VISTA_POSADA = 0;
constexpr int VISTA_SENSE_MAPA = 1;  // no root map, or it cannot be extracted
constexpr int VISTA_PAQUET_NO_OBERT = 2;
constexpr int VISTA_NO_POSADA = 3;  // the map lacks some of its whole view

bool EsEntradaMapa(const EntradaPaquetVXZ& e)
{
    std::string ext = DonaExtensio(e.CamiDesat);
    ConversorsMajuscules.MinusculesCadena(ext);
    return e.Arrel && ext == "vxm";
}

// The whole view of the package's first root map, extracted alone to a
// temporary file that is always deleted.
int LlegeixVistaGeneralPaquetVXZ(Envolupant& envolupant, const std::string& cami_paquet, ContextProgres* context,
                                 FuncioProgresVXZ progres, void* dades, FuncioDecisioFitxerVXZ decisio)
{
    Flux f(ObreFitxer(cami_paquet, "rb"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, cami_paquet.c_str()));
        return VISTA_PAQUET_NO_OBERT;
    }
    // A package that cannot be read is told as one that cannot be opened:
    // nothing to measure, and the envelope stays empty.
    PaquetVXZ paquet = ObrePaquetVXZ(f.get(), cami_paquet);
    if (!paquet)
        return VISTA_PAQUET_NO_OBERT;
    const auto mapa = std::find_if(paquet->Entrades.begin(), paquet->Entrades.end(), EsEntradaMapa);
    if (mapa == paquet->Entrades.end())
        return VISTA_SENSE_MAPA;
    const std::string temporal = CreaNomFitxerTemporal("TMP$", ".vxm");
    if (temporal.empty())
        return VISTA_SENSE_MAPA;
    mapa->CamiSortida = temporal;
    mapa->DirectoriDesti.clear();
    const int extret = ExtreuEntradaPaquetVXZ(*mapa, f.get(), context, progres, dades, decisio);
    f.reset();
    if (extret == 0) {
        envolupant.MinX = LlegeixRealINI(temporal, "VISTA_GENERAL", "MinX", ENVOLUPANT_NO_POSAT, 15);
        envolupant.MaxX = LlegeixRealINI(temporal, "VISTA_GENERAL", "MaxX", -ENVOLUPANT_NO_POSAT, 15);
        envolupant.MinY = LlegeixRealINI(temporal, "VISTA_GENERAL", "MinY", ENVOLUPANT_NO_POSAT, 15);
        envolupant.MaxY = LlegeixRealINI(temporal, "VISTA_GENERAL", "MaxY", -ENVOLUPANT_NO_POSAT, 15);
        if (envolupant.MaxX == -ENVOLUPANT_NO_POSAT)
            envolupant.MinX = ENVOLUPANT_NO_POSAT;
        if (envolupant.MaxY == -ENVOLUPANT_NO_POSAT)
            envolupant.MinY = ENVOLUPANT_NO_POSAT;
        // The name is used again by the next temporary map.
        TreuFitxerDeCauINI(temporal);
    }
    TreuAtributsFitxer(temporal);
    EsborraFitxer(temporal);
    if (extret != 0)
        return VISTA_SENSE_MAPA;
    for (double valor : {envolupant.MinX, envolupant.MaxX, envolupant.MinY, envolupant.MaxY})
        if (EsValorNoPosat(valor))
            return VISTA_NO_POSADA;
    return VISTA_POSADA;
}

// The whole package extracted to a folder of its own in the temporary
// folder, the layers of every root map measured there (the envelope widened
// from what the whole view gave), and everything removed again (files out of
// the INI cache first). 0, or 1 when it cannot be extracted.
int AmpliaAmbCapesPaquetVXZ(Envolupant& envolupant, const std::string& cami_paquet, ContextProgres* context,
                            FuncioProgresVXZ progres, void* dades, FuncioDecisioFitxerVXZ decisio)
{
    const std::string carpeta = CreaNomFitxerTemporal("VXE", "");
    if (carpeta.empty())
        return 1;
    EsborraFitxer(carpeta);
    // The run's own scratch folder: 0700 as the private temporary folder it
    // lies in, whatever the umask.
    const std::string linux = NomProgramaALinux(NomSistema(carpeta));
    const int fd = linux.empty() ? -1 : FesCarpetesDesDeLaBase(linux, 0700);
    if (fd < 0)
        return 1;
    close(fd);
    PaquetVXZ paquet = DescomprimeixPaquetVXZ(carpeta, cami_paquet, UBICACIO_VXZ_SOTA_DESTI, context, progres, dades,
                                              decisio, nullptr, nullptr);
    int resultat = 1;
    if (paquet) {
        for (const EntradaPaquetVXZ& mapa : paquet->Entrades)
            if (EsEntradaMapa(mapa) && mapa.Extret)
                AmpliaEnvolupantAmbCapesMapa_VXM(envolupant, mapa.CamiSortida, true);
        resultat = 0;
        std::vector<std::string> carpetes;
        for (const EntradaPaquetVXZ& e : paquet->Entrades) {
            if (e.CamiSortida.empty())
                continue;
            TreuFitxerDeCauINI(e.CamiSortida);
            TreuAtributsFitxer(e.CamiSortida);
            EsborraFitxer(e.CamiSortida);
            for (std::string c = DonaAdreca(e.CamiSortida); c.size() > carpeta.size(); c = DonaAdreca(c))
                carpetes.push_back(c);
        }
        // Deepest first, so that each folder is empty when its turn comes.
        std::sort(carpetes.begin(), carpetes.end(),
                  [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& c : carpetes)
            EsborraDirectori(c);
    }
    // A package whose extraction failed half-way tells no entry it wrote:
    // whatever is left in the folder goes with it.
    EsborraArbre(carpeta);
    return resultat;
}

}  // namespace

// A map that lacks its whole view is measured by its layers, after the
// whole package is extracted to a temporary folder.
int DonaEnvolupantPaquetVXZ(Envolupant& envolupant, const std::string& cami_paquet, ContextProgres* context,
                            FuncioProgresVXZ progres, void* dades, FuncioDecisioFitxerVXZ decisio)
{
    envolupant = Envolupant{};
    switch (LlegeixVistaGeneralPaquetVXZ(envolupant, cami_paquet, context, progres, dades, decisio)) {
    case VISTA_POSADA:
    case VISTA_PAQUET_NO_OBERT:
        return 0;
    case VISTA_NO_POSADA:
        return AmpliaAmbCapesPaquetVXZ(envolupant, cami_paquet, context, progres, dades, decisio);
    default:
        return 1;
    }
}
