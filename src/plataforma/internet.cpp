#include "plataforma/internet.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "base/majuscules.h"
#include "plataforma/biblioteques.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

VX_DECLARA_CARREGA_BIBLIOTECA("curl", "The web client: downloads from the update server", "suggested", VX_CURL_SONAME);

namespace {

// libcurl's entry points. The library is loaded the first time the web
// client is used: a program that never goes to the web does not pay at every
// start for it and the thirty libraries it brings.
struct FuncionsCurl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_global_cleanup) global_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_getdate) getdate;
    decltype(&curl_easy_escape) easy_escape;
    decltype(&curl_free) free;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_pause) easy_pause;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_cleanup) url_cleanup;
};

struct EstatInternet {
    std::mutex mutex;
    bool iniciat = false;
    std::once_flag carrega;
    bool carregada = false;
    std::string error_carrega;  // why libcurl could not be loaded
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatInternet& EstatInternetActual()
{
    static EstatInternet* const estat_internet = new EstatInternet;
    return *estat_internet;
}
FuncionsCurl curl{};

// OpenSSL's, when libcurl speaks TLS through it: looked up through libcurl's
// own handle, so it is the libssl libcurl was loaded with and no library is
// loaded by name for it. Null with another TLS library, and then no answer
// over TLS is taken as ended by its close. The types are OpenSSL's own tags.
struct ssl_st;
struct ssl_ctx_st;
using FuncioAvisTLS = void (*)(const ssl_st* ssl, int on, int valor);
void (*ssl_ctx_set_info_callback)(ssl_ctx_st* ctx, FuncioAvisTLS avis) = nullptr;
// An alert read (SSL_CB_READ_ALERT), and the description of close_notify.
constexpr int SSL_AVIS_ALERTA_LLEGIDA = 0x4004;
constexpr int ALERTA_CLOSE_NOTIFY = 0;

// Loads libcurl once per process: true, or false with the reason kept.
bool CarregaCurl()
{
    std::call_once(EstatInternetActual().carrega, [] {
        void* b = CarregaBibliotecaSistema(VX_CURL_SONAME, EstatInternetActual().error_carrega);
        if (!b)
            return;
        std::string falta;  // dlerror's text for the missing entry point
        FuncionsCurl f{};
        const bool be = ResolFuncio(b, "curl_global_init", f.global_init, falta) &&
                        ResolFuncio(b, "curl_global_cleanup", f.global_cleanup, falta) &&
                        ResolFuncio(b, "curl_easy_strerror", f.easy_strerror, falta) &&
                        ResolFuncio(b, "curl_getdate", f.getdate, falta) &&
                        ResolFuncio(b, "curl_easy_escape", f.easy_escape, falta) &&
                        ResolFuncio(b, "curl_free", f.free, falta) &&
                        ResolFuncio(b, "curl_easy_init", f.easy_init, falta) &&
                        ResolFuncio(b, "curl_easy_setopt", f.easy_setopt, falta) &&
                        ResolFuncio(b, "curl_easy_perform", f.easy_perform, falta) &&
                        ResolFuncio(b, "curl_easy_pause", f.easy_pause, falta) &&
                        ResolFuncio(b, "curl_easy_cleanup", f.easy_cleanup, falta) &&
                        ResolFuncio(b, "curl_multi_init", f.multi_init, falta) &&
                        ResolFuncio(b, "curl_multi_add_handle", f.multi_add_handle, falta) &&
                        ResolFuncio(b, "curl_multi_remove_handle", f.multi_remove_handle, falta) &&
                        ResolFuncio(b, "curl_multi_perform", f.multi_perform, falta) &&
                        ResolFuncio(b, "curl_multi_poll", f.multi_poll, falta) &&
                        ResolFuncio(b, "curl_multi_info_read", f.multi_info_read, falta) &&
                        ResolFuncio(b, "curl_multi_cleanup", f.multi_cleanup, falta) &&
                        ResolFuncio(b, "curl_slist_append", f.slist_append, falta) &&
                        ResolFuncio(b, "curl_slist_free_all", f.slist_free_all, falta) &&
                        ResolFuncio(b, "curl_easy_getinfo", f.easy_getinfo, falta) &&
                        ResolFuncio(b, "curl_url", f.url, falta) && ResolFuncio(b, "curl_url_set", f.url_set, falta) &&
                        ResolFuncio(b, "curl_url_get", f.url_get, falta) &&
                        ResolFuncio(b, "curl_url_cleanup", f.url_cleanup, falta);
        if (!be) {
            EstatInternetActual().error_carrega = falta;
            AlliberaBiblioteca(b);
            return;
        }
        // Never unloaded: its handles may outlive FinalitzaInternetPlataforma.
        curl = f;
        std::string sense_openssl;
        ResolFuncio(b, "SSL_CTX_set_info_callback", ssl_ctx_set_info_callback, sense_openssl);
        EstatInternetActual().carregada = true;
    });
    return EstatInternetActual().carregada;
}

// The library's text of a failure code, or why the library is missing.
std::string TextCodiCurl(CURLcode codi)
{
    return CarregaCurl() ? curl.easy_strerror(codi) : EstatInternetActual().error_carrega;
}

// Options a test makes the library refuse.
struct OpcionsRefusades {
    std::mutex mutex;
    std::vector<int> opcions;
};
OpcionsRefusades& OpcionsRefusadesActuals()
{
    static OpcionsRefusades* const o = new OpcionsRefusades;
    return *o;
}

// curl_easy_setopt, which may refuse an option (an older library, one built
// without TLS): every caller checks the answer.
template <typename T>
CURLcode PosaOpcio(CURL* h, CURLoption opcio, T valor)
{
    {
        OpcionsRefusades& r = OpcionsRefusadesActuals();
        std::lock_guard<std::mutex> bloqueig(r.mutex);
        if (std::find(r.opcions.begin(), r.opcions.end(), static_cast<int>(opcio)) != r.opcions.end())
            return CURLE_UNKNOWN_OPTION;
    }
    return curl.easy_setopt(h, opcio, valor);
}

// The bitmask forms of the protocol options, for a library older than 7.85
// that refuses the text ones (by number: the headers mark them deprecated).
constexpr CURLoption OPCIO_PROTOCOLS_BITS = static_cast<CURLoption>(CURLOPTTYPE_LONG + 181);
constexpr CURLoption OPCIO_REDIR_PROTOCOLS_BITS = static_cast<CURLoption>(CURLOPTTYPE_LONG + 182);

// The protocols a request or its redirections may use: the text option, or
// the bitmask one where the library does not know the text one.
CURLcode PosaProtocols(CURL* h, CURLoption text, CURLoption bits, bool nomes_https)
{
    const CURLcode c = PosaOpcio(h, text, nomes_https ? "https" : "http,https");
    if (c != CURLE_UNKNOWN_OPTION)
        return c;
    const long b = nomes_https ? CURLPROTO_HTTPS : (CURLPROTO_HTTP | CURLPROTO_HTTPS);
    return PosaOpcio(h, bits, b);
}

// The scheme libcurl reads in a URL, lower case, parsed as a request parses
// it (a scheme guessed where none is written); "" when it does not parse.
std::string EsquemaCurl(const std::string& url)
{
    CURLU* u = curl.url();
    if (!u)
        return {};
    std::string esquema;
    char* text = nullptr;
    if (curl.url_set(u, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl.url_get(u, CURLUPART_SCHEME, &text, 0) == CURLUE_OK && text) {
        esquema = text;
        curl.free(text);
        for (char& c : esquema)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    curl.url_cleanup(u);
    return esquema;
}

// Body bytes kept for the caller before the transfer is paused.
constexpr size_t MAX_PENDENTS = 1 << 20;
constexpr long TEMPS_CONNEXIO_MS = 60000;

std::string TreuSaltFinal(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// The value of a header line "Name: value" after its name, trimmed.
std::string ValorCapcalera(const std::string& linia, size_t longitud_nom)
{
    std::string valor = TreuSaltFinal(linia.substr(longitud_nom));
    const size_t inici = valor.find_first_not_of(" \t");
    return inici == std::string::npos ? std::string() : valor.substr(inici);
}

// Whether a header line is a name and a colon, as HTTP reads it: the name of
// token characters, the colon right after it. A name with blanks before its
// colon, or a line folded onto the one before (it begins with a blank), is
// a header to one reader and none to another: the answer is not guessed at.
bool CapcaleraBenFormada(const std::string& linia)
{
    const size_t dos_punts = linia.find(':');
    if (dos_punts == 0 || dos_punts == std::string::npos)
        return false;
    for (size_t i = 0; i < dos_punts; ++i) {
        const char c = linia[i];
        const bool alfanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alfanumeric && !std::strchr("!#$%&'*+-.^_`|~", c))
            return false;
    }
    return true;
}

// The numbers of a Content-Length value, a list when a proxy joined equal
// fields ("5, 5"); none when an element is no number of 63 bits.
std::optional<std::vector<int64_t>> LlegeixLongituds(const std::string& valor)
{
    std::vector<int64_t> longituds;
    size_t inici = 0;
    for (;;) {
        size_t fi = valor.find(',', inici);
        if (fi == std::string::npos)
            fi = valor.size();
        const size_t a = valor.find_first_not_of(" \t", inici);
        const size_t b = valor.find_last_not_of(" \t", fi == 0 ? 0 : fi - 1);
        if (a == std::string::npos || a >= fi || b == std::string::npos || b < a)
            return std::nullopt;
        int64_t m = 0;
        for (size_t i = a; i <= b; ++i) {
            if (valor[i] < '0' || valor[i] > '9')
                return std::nullopt;
            const int xifra = valor[i] - '0';
            if (m > (INT64_MAX - xifra) / 10)
                return std::nullopt;
            m = m * 10 + xifra;
        }
        longituds.push_back(m);
        if (fi == valor.size())
            return longituds;
        inici = fi + 1;
    }
}

// Each component of a path escaped for a URL, joined by '/'; an absolute
// path begins with the escaped root "%2F".
std::string EscapaCamiURL(CURL* easy, const std::string& cami)
{
    std::string resultat = (!cami.empty() && cami[0] == '/') ? "%2F" : "";
    size_t inici = 0;
    while (inici <= cami.size()) {
        size_t fi = cami.find('/', inici);
        if (fi == std::string::npos)
            fi = cami.size();
        if (fi > inici) {
            const std::string component = Cp1252AUtf8(cami.substr(inici, fi - inici));
            char* escapat = curl.easy_escape(easy, component.c_str(), static_cast<int>(component.size()));
            if (!escapat)
                return {};
            if (!resultat.empty())
                resultat += '/';
            resultat += escapat;
            curl.free(escapat);
        }
        inici = fi + 1;
    }
    return resultat;
}

// No exception may cross libcurl, which is C: a callback that runs out of
// memory notes it and stops the transfer (a count other than the one given
// makes curl fail it), and the failure is raised again once curl has returned.
template <typename Funcio>
size_t SenseExcepcions(bool& sense_memoria, Funcio funcio)
{
    try {
        return funcio();
    } catch (const std::bad_alloc&) {
        sense_memoria = true;
        return 0;
    }
}

void RellancaSenseMemoria(bool& sense_memoria)
{
    if (sense_memoria) {
        sense_memoria = false;
        throw std::bad_alloc();
    }
}

size_t LlegeixFitxerFTP(char* dades, size_t mida, size_t n, void* font)
{
    return std::fread(dades, mida, n, static_cast<std::FILE*>(font));
}

}  // namespace

std::string EsquemaURL(const std::string& url)
{
    return CarregaCurl() ? EsquemaCurl(url) : std::string();
}

int IniciaInternetPlataforma(std::string& error)
{
    std::lock_guard<std::mutex> bloqueig(EstatInternetActual().mutex);
    if (EstatInternetActual().iniciat)
        return 0;
    if (!CarregaCurl()) {
        error = EstatInternetActual().error_carrega;
        return static_cast<int>(CURLE_FAILED_INIT);
    }
    const CURLcode codi = curl.global_init(CURL_GLOBAL_DEFAULT);
    if (codi != CURLE_OK) {
        error = TextCodiCurl(codi);
        return static_cast<int>(codi);
    }
    EstatInternetActual().iniciat = true;
    return 0;
}

void FinalitzaInternetPlataforma()
{
    std::lock_guard<std::mutex> bloqueig(EstatInternetActual().mutex);
    if (EstatInternetActual().iniciat)
        curl.global_cleanup();
    EstatInternetActual().iniciat = false;
}

bool EstaConnectatInternetPlataforma()
{
    const std::string fixat = LlegeixValorSistema(SECCIO_SISTEMA_INTERNET, CLAU_CONNECTAT, "");
    if (!fixat.empty())
        return std::atoi(fixat.c_str()) != 0;
    ifaddrs* llista = nullptr;
    if (getifaddrs(&llista) != 0)
        return false;
    bool connectat = false;
    for (const ifaddrs* i = llista; i && !connectat; i = i->ifa_next) {
        connectat = i->ifa_addr && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK) &&
                    (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
    }
    freeifaddrs(llista);
    return connectat;
}

std::string FormataTempsInternet(std::time_t temps)
{
    static const char* const dies[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const mesos[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    if (!gmtime_r(&temps, &t) || t.tm_year + 1900 < 0 || t.tm_year + 1900 > 9999)
        return {};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", dies[t.tm_wday], t.tm_mday,
                  mesos[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::optional<std::time_t> LlegeixTempsInternet(const std::string& text)
{
    if (!CarregaCurl())
        return std::nullopt;
    const std::time_t temps = curl.getdate(text.c_str(), nullptr);
    if (temps == -1)
        return std::nullopt;
    // The years FormataTempsInternet writes, and no more: a later one would
    // not fit a file's date.
    std::tm t{};
    if (!gmtime_r(&temps, &t) || t.tm_year + 1900 < 0 || t.tm_year + 1900 > 9999)
        return std::nullopt;
    return temps;
}

// --- HTTP ---

namespace {

// The transfer whose library calls run now in this thread: TLS's callbacks
// carry no data of ours, and note what they see in it. Every call that may
// read from the network runs inside one.
thread_local ConnexioHTTP::Estat* estat_en_curs = nullptr;

class EnCurs {
public:
    explicit EnCurs(ConnexioHTTP::Estat* estat) : abans_(estat_en_curs) { estat_en_curs = estat; }
    ~EnCurs() { estat_en_curs = abans_; }
    EnCurs(const EnCurs&) = delete;
    EnCurs& operator=(const EnCurs&) = delete;

private:
    ConnexioHTTP::Estat* abans_;
};

}  // namespace

struct ConnexioHTTP::Estat {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* capcaleres = nullptr;
    bool segueix_redireccions = true;
    char error[CURL_ERROR_SIZE] = {};

    // The answer being received; a new status line starts it again, so a
    // redirection or an interim answer leaves only the final one.
    long codi = 0;
    std::string text_estat;
    std::string crues;
    bool amb_location = false;
    bool capcaleres_completes = false;
    // The next header line is the status line of an answer: the first line,
    // and the first after the blank line of an interim answer or of a
    // redirection followed. Any other line is a header, whatever it says.
    bool espera_estat = true;
    bool fragmentada = false;     // Transfer-Encoding is chunked
    bool amb_transferencia = false;
    std::string transferencia;    // Transfer-Encoding, every field's codings
    std::string codificacio;      // Content-Encoding, "" none
    std::optional<std::time_t> modificacio;
    int64_t mida = -1;

    uint64_t mida_maxima = 0;  // 0: none
    uint64_t rebuts = 0;       // body bytes taken
    bool limit_superat = false;

    std::string pendents;
    bool pausada = false;
    bool acabada = false;
    CURLcode resultat = CURLE_OK;
    std::string text_error;
    bool sense_memoria = false;  // a callback ran out of memory

    // Over TLS through OpenSSL: the connection the answer came on, and
    // whether its peer's close_notify came since the answer began.
    const ssl_st* ssl = nullptr;
    bool close_notify = false;

    ~Estat()
    {
        const EnCurs en_curs(this);
        if (multi && easy)
            curl.multi_remove_handle(multi, easy);
        if (easy)
            curl.easy_cleanup(easy);
        if (multi)
            curl.multi_cleanup(multi);
        if (capcaleres)
            curl.slist_free_all(capcaleres);
    }

    void ComencaResposta(const std::string& linia)
    {
        codi = 0;
        text_estat.clear();
        crues.clear();
        amb_location = false;
        modificacio.reset();
        mida = -1;
        fragmentada = false;
        amb_transferencia = false;
        transferencia.clear();
        codificacio.clear();
        ssl = nullptr;
        close_notify = false;
        // "HTTP/1.1 404 Not Found"
        const size_t blanc = linia.find(' ');
        if (blanc != std::string::npos) {
            codi = std::strtol(linia.c_str() + blanc + 1, nullptr, 10);
            const size_t blanc2 = linia.find(' ', blanc + 1);
            if (blanc2 != std::string::npos)
                text_estat = TreuSaltFinal(linia.substr(blanc2 + 1));
        }
    }

    static size_t RepCapcalera(char* dades, size_t mida, size_t n, void* usuari)
    {
        Estat& e = *static_cast<Estat*>(usuari);
        return SenseExcepcions(e.sense_memoria, [&]() -> size_t {
            const std::string linia(dades, mida * n);
            const bool buida = linia == "\r\n" || linia == "\n";
            if (e.espera_estat && !buida) {
                e.espera_estat = false;
                e.ComencaResposta(linia);
                e.crues += linia;
                return mida * n;
            }
            e.crues += linia;
            if (buida) {
                // The status the library read, which is the one of the
                // first line; a header line never gives it.
                long codi = 0;
                if (curl.easy_getinfo(e.easy, CURLINFO_RESPONSE_CODE, &codi) == CURLE_OK && codi != 0)
                    e.codi = codi;
                const bool interina = e.codi >= 100 && e.codi < 200;
                // Chunked alone is the one transfer coding taken, as no other
                // was asked for: a list not ending in chunked leaves the end
                // to the close, chunked twice leaves one framing in the
                // body, and a coding the library does not know goes unseen
                // in an empty body.
                if (!interina && e.amb_transferencia) {
                    if (!IgualsSenseMajusculesASCII(e.transferencia, "chunked")) {
                        e.text_error = "Transfer-Encoding not understood: " + e.transferencia;
                        return size_t{0};
                    }
                    e.fragmentada = true;
                }
                curl_tlssessioninfo* tls = nullptr;
                if (curl.easy_getinfo(e.easy, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
                    tls->backend == CURLSSLBACKEND_OPENSSL)
                    e.ssl = static_cast<const ssl_st*>(tls->internals);
                const bool redirigida = e.segueix_redireccions && e.amb_location && e.codi >= 300 &&
                                        e.codi < 400 && e.codi != 304;
                if (interina || redirigida) {
                    e.espera_estat = true;
                } else if (!e.capcaleres_completes) {
                    // Only identity was asked for: a body in another coding
                    // would be saved as it came, compressed.
                    if (!e.codificacio.empty() && !IgualsSenseMajusculesASCII(e.codificacio, "identity")) {
                        e.text_error = "Content-Encoding not asked for: " + e.codificacio;
                        return size_t{0};
                    }
                    e.capcaleres_completes = true;
                }
            } else if (e.capcaleres_completes) {
                // A trailer after a chunked body: nothing of the answer.
            } else if (!CapcaleraBenFormada(linia)) {
                e.text_error = "A header line that is not well-formed: " + TreuSaltFinal(linia);
                return size_t{0};
            } else if (ComencaSenseMajusculesASCII(linia, "Content-Encoding:")) {
                const std::string valor = ValorCapcalera(linia, 17);
                e.codificacio = e.codificacio.empty() ? valor : e.codificacio + ", " + valor;
            } else if (ComencaSenseMajusculesASCII(linia, "Transfer-Encoding:")) {
                std::string valor = ValorCapcalera(linia, 18);
                while (!valor.empty() && (valor.back() == ' ' || valor.back() == '\t'))
                    valor.pop_back();
                e.transferencia = e.amb_transferencia ? e.transferencia + ", " + valor : valor;
                e.amb_transferencia = true;
            } else if (ComencaSenseMajusculesASCII(linia, "Last-Modified:")) {
                e.modificacio = LlegeixTempsInternet(ValorCapcalera(linia, 14));
            } else if (ComencaSenseMajusculesASCII(linia, "Content-Length:")) {
                const std::string valor = ValorCapcalera(linia, 15);
                const std::optional<std::vector<int64_t>> longituds = LlegeixLongituds(valor);
                if (!longituds) {
                    // A length that cannot be had is no length to trust the
                    // rest of the answer with.
                    e.text_error = "Content-Length out of range: " + valor;
                    return size_t{0};
                }
                // The library takes the last of two lengths: which one
                // ends the body is the server's secret.
                for (const int64_t m : *longituds) {
                    if (e.mida >= 0 && m != e.mida) {
                        e.text_error = "Content-Length given twice, with different values: " +
                                       std::to_string(e.mida) + ", " + std::to_string(m);
                        return size_t{0};
                    }
                    e.mida = m;
                }
            } else if (ComencaSenseMajusculesASCII(linia, "Location:")) {
                e.amb_location = true;
            }
            return mida * n;
        });
    }

    static size_t RepDades(char* dades, size_t mida, size_t n, void* usuari)
    {
        Estat& e = *static_cast<Estat*>(usuari);
        if (e.pendents.size() >= MAX_PENDENTS) {
            e.pausada = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        e.capcaleres_completes = true;
        if (e.mida_maxima && mida * n > e.mida_maxima - e.rebuts) {
            e.limit_superat = true;
            return 0;
        }
        e.rebuts += mida * n;
        return SenseExcepcions(e.sense_memoria, [&]() -> size_t {
            e.pendents.append(dades, mida * n);
            return mida * n;
        });
    }

    // OpenSSL's word on every connection: a close_notify read on the
    // connection of the answer being received is noted. The alert itself,
    // not OpenSSL's note of a shutdown received (SSL_get_shutdown), which a
    // context told to ignore an unexpected EOF sets at a bare close too.
    static void AvisTLS(const ssl_st* ssl, int on, int valor)
    {
        Estat* e = estat_en_curs;
        if (e && ssl && ssl == e->ssl && on == SSL_AVIS_ALERTA_LLEGIDA && (valor & 0xff) == ALERTA_CLOSE_NOTIFY)
            e->close_notify = true;
    }
    // The context is OpenSSL's only when OpenSSL is the library's TLS of
    // the moment (a library built with several may run another).
    static CURLcode PreparaTLS(CURL* easy, void* context, void*)
    {
        curl_tlssessioninfo* tls = nullptr;
        if (curl.easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
            tls->backend == CURLSSLBACKEND_OPENSSL)
            ssl_ctx_set_info_callback(static_cast<ssl_ctx_st*>(context), &AvisTLS);
        return CURLE_OK;
    }

    // Whether the body came whole by what marks its end: its declared
    // length, all of it; the last chunk; the end of an HTTP/2 stream. Over
    // https, a body that only the connection's close ends (no length, not
    // chunked) is whole only when the server's close_notify came before the
    // close: anyone on the path can close the connection, never forge that
    // alert, and the library ends the transfer alike either way. Plain http
    // has no such guard to lose.
    void ComprovaFinalCos()
    {
        const bool sense_cos = (codi >= 100 && codi < 200) || codi == 204 || codi == 304;
        if (sense_cos)
            return;
        curl_off_t baixats = 0;
        if (mida >= 0) {
            if (curl.easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &baixats) != CURLE_OK || baixats != mida) {
                resultat = CURLE_PARTIAL_FILE;
                text_error = "The body is not the length its answer declared";
            }
            return;
        }
        if (fragmentada)
            return;
        long versio = 0;
        char* esquema = nullptr;
        const bool http1 = curl.easy_getinfo(easy, CURLINFO_HTTP_VERSION, &versio) != CURLE_OK ||
                           versio == CURL_HTTP_VERSION_1_0 || versio == CURL_HTTP_VERSION_1_1;
        const bool segur = curl.easy_getinfo(easy, CURLINFO_SCHEME, &esquema) != CURLE_OK || !esquema ||
                           !IgualsSenseMajusculesASCII(esquema, "http");
        if (http1 && segur && !(ssl && close_notify)) {
            resultat = CURLE_PARTIAL_FILE;
            text_error = "The end of the answer is marked only by the connection's close, without TLS's "
                         "close_notify";
        }
    }

    void LlegeixMissatges()
    {
        int queden = 0;
        while (CURLMsg* m = curl.multi_info_read(multi, &queden)) {
            if (m->msg != CURLMSG_DONE)
                continue;
            acabada = true;
            resultat = m->data.result;
            // The library ends well an answer cut inside its headers (a
            // status line and nothing more): without the blank line that
            // closes them it is no answer.
            if (resultat == CURLE_OK && !capcaleres_completes)
                resultat = CURLE_WEIRD_SERVER_REPLY;
            if (resultat == CURLE_OK)
                ComprovaFinalCos();
            if (resultat != CURLE_OK && text_error.empty())
                text_error = error[0] ? error : TextCodiCurl(resultat);
        }
    }
};

ConnexioHTTP::ConnexioHTTP() : estat_(std::make_unique<Estat>()) {}
ConnexioHTTP::~ConnexioHTTP() = default;

bool ConnexioHTTP::Inicia(const PeticioHTTP& p)
{
    std::string error;
    if (IniciaInternetPlataforma(error) != 0) {
        estat_->text_error = error;
        return false;
    }
    Estat& e = *estat_;
    e.easy = curl.easy_init();
    e.multi = curl.multi_init();
    if (!e.easy || !e.multi) {
        e.text_error = TextCodiCurl(CURLE_OUT_OF_MEMORY);
        return false;
    }
    bool amb_codificacio = false;
    for (const std::string& c : p.capcaleres) {
        e.capcaleres = curl.slist_append(e.capcaleres, c.c_str());
        amb_codificacio = amb_codificacio || ComencaSenseMajusculesASCII(c, "Accept-Encoding:");
    }
    // The body is saved as it comes: only identity is taken.
    if (!amb_codificacio)
        e.capcaleres = curl.slist_append(e.capcaleres, "Accept-Encoding: identity");
    e.segueix_redireccions = p.segueix_redireccions;
    // The scheme is the one the library reads in the URL, never a guess
    // from its text: a request that goes over https is held to https for
    // every redirection, whoever asked.
    const bool nomes_https = p.nomes_https || EsquemaCurl(p.url) == "https";

    e.mida_maxima = p.mida_maxima;

    // Every setting must take: a request that would run without one of them
    // (its protocols, its limits, its certificate check) does not start.
    CURL* h = e.easy;
    CURLcode c = CURLE_OK;
    const char* opcio = "";
    auto posa = [&](const char* nom, CURLcode r) {
        if (c == CURLE_OK && r != CURLE_OK) {
            c = r;
            opcio = nom;
        }
    };
    posa("CURLOPT_URL", PosaOpcio(h, CURLOPT_URL, p.url.c_str()));
    // Only the web: a URL never reaches local files or other services.
    posa("CURLOPT_PROTOCOLS_STR", PosaProtocols(h, CURLOPT_PROTOCOLS_STR, OPCIO_PROTOCOLS_BITS, nomes_https));
    posa("CURLOPT_REDIR_PROTOCOLS_STR",
         PosaProtocols(h, CURLOPT_REDIR_PROTOCOLS_STR, OPCIO_REDIR_PROTOCOLS_BITS, nomes_https));
    posa("CURLOPT_SSL_VERIFYPEER", PosaOpcio(h, CURLOPT_SSL_VERIFYPEER, 1L));
    posa("CURLOPT_SSL_VERIFYHOST", PosaOpcio(h, CURLOPT_SSL_VERIFYHOST, 2L));
    std::string ca = Cp1252AUtf8(LlegeixValorSistema(SECCIO_SISTEMA_INTERNET, CLAU_CERTIFICATS_CA, ""));
    // A relative path lies where the setting is read, beside sistema.ini,
    // wherever the program was started from.
    if (!ca.empty() && ca[0] != '/')
        ca = DonaArrelSistema() + "/" + ca;
    if (!ca.empty()) {
        // In place of the system's trust, not beside it: the library's own
        // file and folder of certificates go, and the file named is read
        // once, from the descriptor checked, as the decoding layer is.
        std::string certificats, motiu;
        bool altres = false;
        const int fd = ObreFitxerFiable(ca, motiu, altres);
        EstatFitxerPlataforma st;
        if (fd < 0 || EstatBasicDescriptor(fd, st) != 0 || !LlegeixDescriptor(fd, st.mida, certificats)) {
            if (fd >= 0) {
                motiu = Utf8ACp1252(ca + ": " + std::strerror(errno));
                close(fd);
            }
            e.text_error = std::string(CLAU_CERTIFICATS_CA) + ": " + motiu;
            return false;
        }
        close(fd);
        curl_blob blob{certificats.data(), certificats.size(), CURL_BLOB_COPY};
        posa("CURLOPT_CAINFO", PosaOpcio(h, CURLOPT_CAINFO, static_cast<char*>(nullptr)));
        posa("CURLOPT_CAPATH", PosaOpcio(h, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
        posa("CURLOPT_CAINFO_BLOB", PosaOpcio(h, CURLOPT_CAINFO_BLOB, &blob));
    }
    posa("CURLOPT_USERAGENT", PosaOpcio(h, CURLOPT_USERAGENT, p.agent.c_str()));
    posa("CURLOPT_FOLLOWLOCATION", PosaOpcio(h, CURLOPT_FOLLOWLOCATION, p.segueix_redireccions ? 1L : 0L));
    posa("CURLOPT_MAXREDIRS", PosaOpcio(h, CURLOPT_MAXREDIRS, 10L));
    posa("CURLOPT_NOSIGNAL", PosaOpcio(h, CURLOPT_NOSIGNAL, 1L));
    posa("CURLOPT_CONNECTTIMEOUT_MS", PosaOpcio(h, CURLOPT_CONNECTTIMEOUT_MS, TEMPS_CONNEXIO_MS));
    posa("CURLOPT_SUPPRESS_CONNECT_HEADERS", PosaOpcio(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    posa("CURLOPT_ERRORBUFFER", PosaOpcio(h, CURLOPT_ERRORBUFFER, e.error));
    posa("CURLOPT_HEADERFUNCTION", PosaOpcio(h, CURLOPT_HEADERFUNCTION, &Estat::RepCapcalera));
    posa("CURLOPT_HEADERDATA", PosaOpcio(h, CURLOPT_HEADERDATA, &e));
    posa("CURLOPT_WRITEFUNCTION", PosaOpcio(h, CURLOPT_WRITEFUNCTION, &Estat::RepDades));
    posa("CURLOPT_WRITEDATA", PosaOpcio(h, CURLOPT_WRITEDATA, &e));
    // To see TLS's close_notify come (OpenSSL's TLS only): where the library
    // refuses the setting, every https answer that only the close ends stays
    // refused.
    if (ssl_ctx_set_info_callback)
        (void)PosaOpcio(h, CURLOPT_SSL_CTX_FUNCTION, &Estat::PreparaTLS);
    // A resolver that never answers is bounded by the connection limit: the
    // library gives up at that limit but, unless told, waits for its
    // resolver thread when the transfer ends. The thread is left to end
    // by itself; a library without the setting waits as before.
    {
        const CURLcode r = PosaOpcio(h, CURLOPT_QUICK_EXIT, 1L);
        posa("CURLOPT_QUICK_EXIT", r == CURLE_UNKNOWN_OPTION ? CURLE_OK : r);
    }
    if (p.limit_inactivitat) {
        posa("CURLOPT_LOW_SPEED_LIMIT",
             PosaOpcio(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(p.velocitat_minima, 1u))));
        posa("CURLOPT_LOW_SPEED_TIME", PosaOpcio(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(p.limit_inactivitat)));
    }
    if (p.temps_maxim)
        posa("CURLOPT_TIMEOUT", PosaOpcio(h, CURLOPT_TIMEOUT, static_cast<long>(p.temps_maxim)));
    if (p.http_1_0)
        posa("CURLOPT_HTTP_VERSION", PosaOpcio(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)));
    if (p.post) {
        posa("CURLOPT_POSTFIELDSIZE_LARGE",
             PosaOpcio(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.cos.size())));
        posa("CURLOPT_COPYPOSTFIELDS", PosaOpcio(h, CURLOPT_COPYPOSTFIELDS, p.cos.c_str()));
    }
    if (e.capcaleres)
        posa("CURLOPT_HTTPHEADER", PosaOpcio(h, CURLOPT_HTTPHEADER, e.capcaleres));
    if (!p.usuari.empty()) {
        posa("CURLOPT_USERNAME", PosaOpcio(h, CURLOPT_USERNAME, p.usuari.c_str()));
        posa("CURLOPT_PASSWORD", PosaOpcio(h, CURLOPT_PASSWORD, p.contrasenya.c_str()));
        posa("CURLOPT_HTTPAUTH", PosaOpcio(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY)));
    }
    if (c != CURLE_OK) {
        e.text_error = std::string(opcio) + ": " + TextCodiCurl(c);
        return false;
    }
    if (curl.multi_add_handle(e.multi, h) != CURLM_OK) {
        e.text_error = TextCodiCurl(CURLE_FAILED_INIT);
        curl.easy_cleanup(e.easy);
        e.easy = nullptr;
        return false;
    }
    return true;
}

void ConnexioHTTP::Avanca(unsigned milisegons)
{
    Estat& e = *estat_;
    if (!e.multi || !e.easy || e.acabada)
        return;
    using rellotge = std::chrono::steady_clock;
    const auto fi = rellotge::now() + std::chrono::milliseconds(milisegons);
    const bool tenia_capcaleres = e.capcaleres_completes;
    const size_t tenia_pendents = e.pendents.size();
    const EnCurs en_curs(&e);
    for (;;) {
        int actives = 0;
        curl.multi_perform(e.multi, &actives);
        e.LlegeixMissatges();
        RellancaSenseMemoria(e.sense_memoria);
        if (e.acabada || e.capcaleres_completes != tenia_capcaleres || e.pendents.size() > tenia_pendents)
            return;
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fi - rellotge::now()).count();
        if (resta <= 0)
            return;
        curl.multi_poll(e.multi, nullptr, 0, static_cast<int>(resta), nullptr);
    }
}

bool ConnexioHTTP::CapcaleresRebudes() const { return estat_->capcaleres_completes; }
bool ConnexioHTTP::Acabada() const { return estat_->acabada; }
bool ConnexioHTTP::LimitSuperat() const { return estat_->limit_superat; }
int ConnexioHTTP::CodiError() const { return estat_->acabada ? static_cast<int>(estat_->resultat) : 0; }
std::string ConnexioHTTP::TextError() const { return estat_->text_error; }
long ConnexioHTTP::CodiEstat() const { return estat_->codi; }
std::string ConnexioHTTP::TextEstat() const { return estat_->text_estat; }
std::string ConnexioHTTP::CapcaleresCrues() const { return estat_->crues; }
std::optional<std::time_t> ConnexioHTTP::DarreraModificacio() const { return estat_->modificacio; }
int64_t ConnexioHTTP::MidaContingut() const { return estat_->mida; }
size_t ConnexioHTTP::DadesPendents() const { return estat_->pendents.size(); }

size_t ConnexioHTTP::TreuDades(std::string& bloc, size_t n)
{
    Estat& e = *estat_;
    const size_t k = std::min(n, e.pendents.size());
    bloc.append(e.pendents, 0, k);
    e.pendents.erase(0, k);
    if (e.pausada && e.pendents.size() < MAX_PENDENTS) {
        const EnCurs en_curs(&e);
        e.pausada = false;
        curl.easy_pause(e.easy, CURLPAUSE_CONT);
    }
    return k;
}

void SimulaOpcionsCurlRefusades(std::vector<int> opcions)
{
    OpcionsRefusades& r = OpcionsRefusadesActuals();
    std::lock_guard<std::mutex> bloqueig(r.mutex);
    r.opcions = std::move(opcions);
}

// --- FTP ---

struct SessioFTP::Estat {
    CURL* easy = nullptr;
    std::string arrel;    // "ftp://host/"
    std::string carpeta;  // the remote folder, escaped, with a final '/' unless empty
    char error[CURL_ERROR_SIZE] = {};
    CURLcode resultat = CURLE_OK;
    std::string darrera_resposta;
    bool sense_memoria = false;  // a callback ran out of memory

    ~Estat()
    {
        if (easy)
            curl.easy_cleanup(easy);
    }

    static size_t RepResposta(char* dades, size_t mida, size_t n, void* usuari)
    {
        Estat& e = *static_cast<Estat*>(usuari);
        return SenseExcepcions(e.sense_memoria, [&]() -> size_t {
            const std::string linia = TreuSaltFinal(std::string(dades, mida * n));
            if (!linia.empty())
                e.darrera_resposta = linia;
            return mida * n;
        });
    }

    bool Executa(const std::string& url)
    {
        error[0] = '\0';
        resultat = PosaOpcio(easy, CURLOPT_URL, url.c_str());
        if (resultat != CURLE_OK)
            return false;
        resultat = curl.easy_perform(easy);
        RellancaSenseMemoria(sense_memoria);
        return resultat == CURLE_OK;
    }
};

SessioFTP::SessioFTP() : estat_(std::make_unique<Estat>()) {}
SessioFTP::~SessioFTP() = default;

int SessioFTP::Connecta(const std::string& servidor, const std::string& usuari, const std::string& contrasenya,
                        const std::string& carpeta_remota)
{
    Estat& e = *estat_;
    std::string error;
    if (IniciaInternetPlataforma(error) != 0) {
        e.resultat = CURLE_FAILED_INIT;
        return 1;
    }
    e.easy = curl.easy_init();
    if (!e.easy) {
        e.resultat = CURLE_OUT_OF_MEMORY;
        return 1;
    }
    CURL* h = e.easy;
    CURLcode c = PosaOpcio(h, CURLOPT_PROTOCOLS_STR, "ftp");
    if (c == CURLE_UNKNOWN_OPTION)
        c = PosaOpcio(h, OPCIO_PROTOCOLS_BITS, static_cast<long>(CURLPROTO_FTP));
    for (const CURLcode r :
         {PosaOpcio(h, CURLOPT_NOSIGNAL, 1L), PosaOpcio(h, CURLOPT_CONNECTTIMEOUT_MS, TEMPS_CONNEXIO_MS),
          PosaOpcio(h, CURLOPT_LOW_SPEED_LIMIT, 1L), PosaOpcio(h, CURLOPT_LOW_SPEED_TIME, 120L),
          PosaOpcio(h, CURLOPT_ERRORBUFFER, e.error), PosaOpcio(h, CURLOPT_HEADERFUNCTION, &Estat::RepResposta),
          PosaOpcio(h, CURLOPT_HEADERDATA, &e), PosaOpcio(h, CURLOPT_USERNAME, usuari.c_str()),
          PosaOpcio(h, CURLOPT_PASSWORD, contrasenya.c_str())})
        if (c == CURLE_OK)
            c = r;
    if (c != CURLE_OK) {
        e.resultat = c;
        return 1;
    }

    e.arrel = "ftp://" + servidor + "/";
    e.carpeta = EscapaCamiURL(h, carpeta_remota);
    if (!e.carpeta.empty() && e.carpeta.back() != '/')
        e.carpeta += '/';
    // Logging in and entering the folder, with nothing to transfer.
    e.resultat = PosaOpcio(h, CURLOPT_NOBODY, 1L);
    if (e.resultat == CURLE_OK && e.Executa(e.arrel + e.carpeta))
        return 0;
    return e.resultat == CURLE_REMOTE_ACCESS_DENIED ? 2 : 1;
}

bool SessioFTP::Puja(std::FILE* font, const std::string& cami_remot)
{
    Estat& e = *estat_;
    if (!e.easy)
        return false;
    const std::string cami = EscapaCamiURL(e.easy, cami_remot);
    for (const CURLcode r :
         {PosaOpcio(e.easy, CURLOPT_NOBODY, 0L), PosaOpcio(e.easy, CURLOPT_UPLOAD, 1L),
          PosaOpcio(e.easy, CURLOPT_READFUNCTION, &LlegeixFitxerFTP), PosaOpcio(e.easy, CURLOPT_READDATA, font),
          PosaOpcio(e.easy, CURLOPT_TRANSFERTEXT, 0L)})
        if (r != CURLE_OK) {
            e.resultat = r;
            return false;
        }
    return e.Executa(e.arrel + e.carpeta + cami);
}

int SessioFTP::CodiError() const { return static_cast<int>(estat_->resultat); }

std::string SessioFTP::TextError() const
{
    if (estat_->resultat == CURLE_OK)
        return {};
    return estat_->error[0] ? estat_->error : TextCodiCurl(estat_->resultat);
}

std::string SessioFTP::DarreraResposta() const { return estat_->darrera_resposta; }
