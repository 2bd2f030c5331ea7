// HTTP and FTP of the platform, over libcurl, loaded by its system name
// (libcurl.so.4) the first time it is needed; without it the calls fail with
// the loader's reason as their text.
//
// A request runs on the multi interface inside the calling thread: the caller
// lets it advance for a bounded time, looks at what has arrived and takes the
// body in blocks, so it can keep its own waiting rule between the steps. No
// thread is started and no callback runs outside the caller's calls.
//
// Texts are in the program's code page (1252); names sent to a server (FTP
// paths) are turned into UTF-8 here, at the edge.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Request flags, with the values the program relies on.
inline constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
// A port of 0 means the default port of the service.
inline constexpr uint16_t INTERNET_DEFAULT_PORT = 0;

// Section and key of sistema.ini that fix the answer of the connection probe
// ("1" connected, "0" not); without them the probe looks for a network
// interface, other than loopback, that is up and has an address.
inline constexpr const char* SECCIO_SISTEMA_INTERNET = "Internet";
inline constexpr const char* CLAU_CONNECTAT = "Connectat";
// A PEM file of the certificates https servers are checked against, in
// place of the system's (a private update server); "" or absent: the system's.
// Refused, and no request made, where another user can write it or its
// folder (as the decoding layer).
inline constexpr const char* CLAU_CERTIFICATS_CA = "CertificatsCA";

// The scheme of a URL as the library reads it for a request, in lower case
// ("https:/host" is https); "" when it does not parse or the library is
// missing. The one judge of a URL's scheme.
std::string EsquemaURL(const std::string& url);

// Prepares the library once per process (later calls do nothing): 0, or the
// library's failure code with its text in `error`.
int IniciaInternetPlataforma(std::string& error);
// Releases what IniciaInternetPlataforma prepared.
void FinalitzaInternetPlataforma();
bool EstaConnectatInternetPlataforma();

// RFC 1123 text of a UTC time ("Sun, 06 Nov 1994 08:49:37 GMT"); "" when the
// time cannot be written.
std::string FormataTempsInternet(std::time_t temps);
// The time of an HTTP date text (RFC 1123, RFC 850 or asctime forms); none
// for a year FormataTempsInternet cannot write (outside 0 to 9999).
std::optional<std::time_t> LlegeixTempsInternet(const std::string& text);

struct PeticioHTTP {
    std::string url;
    std::string agent;                   // User-Agent
    bool post = false;
    std::string cos;                     // body of a POST
    std::vector<std::string> capcaleres; // extra header lines, without CR LF
    std::string usuari, contrasenya;     // sent when the server asks for them
    bool http_1_0 = false;
    bool segueix_redireccions = true;
    // Seconds over which the transfer must average velocitat_minima bytes a
    // second, or fail (0: no limit): a server silent or trickling.
    unsigned limit_inactivitat = 0;
    unsigned velocitat_minima = 1;
    // Only https, with the server's certificate and name verified, for the
    // request and every redirection; so too whenever the URL's scheme, as
    // the library reads it, is https. Only identity content coding is asked
    // for and taken; over https a body whose end only the connection's close
    // marks (no length, not chunked, HTTP/1) is taken only when the server's
    // TLS close_notify came before the close (seen through OpenSSL, the TLS
    // of Debian's libcurl), else it fails as cut.
    bool nomes_https = false;
    // Body bytes past which the transfer fails (0: no limit).
    uint64_t mida_maxima = 0;
    // Seconds for the whole transfer (0: no limit).
    unsigned temps_maxim = 0;
};

// One HTTP request. Not copyable; destroying it ends the transfer.
class ConnexioHTTP {
public:
    ConnexioHTTP();
    ~ConnexioHTTP();
    ConnexioHTTP(const ConnexioHTTP&) = delete;
    ConnexioHTTP& operator=(const ConnexioHTTP&) = delete;

    // Starts the request; false (the reason in TextError) when it cannot.
    bool Inicia(const PeticioHTTP& peticio);
    // Lets the transfer run at most the given milliseconds; returns earlier
    // once the answer's headers are complete, body bytes wait or it ended.
    void Avanca(unsigned milisegons);

    bool CapcaleresRebudes() const;  // the final answer's headers are complete
    bool Acabada() const;            // the transfer is over, well or not
    int CodiError() const;           // 0, or the library's failure code
    std::string TextError() const;
    // The transfer ended because the body passed mida_maxima.
    bool LimitSuperat() const;
    // The server's last reply line (FTP-like services); "" for HTTP.
    std::string DarreraResposta() const;

    // The final answer: status, its text, the raw headers with CR LF,
    // Last-Modified, and Content-Length (-1 when not given). An answer fails
    // whose Content-Length is no number of 63 bits or is given with two
    // values, whose Transfer-Encoding is other than chunked alone, or with a
    // header line that is no name and colon (blanks before the colon, a
    // line folded onto the one before).
    long CodiEstat() const;
    std::string TextEstat() const;
    std::string CapcaleresCrues() const;
    std::optional<std::time_t> DarreraModificacio() const;
    int64_t MidaContingut() const;

    // Moves at most n waiting body bytes to the end of `bloc`; how many.
    size_t TreuDades(std::string& bloc, size_t n);
    size_t DadesPendents() const;

    struct Estat;

private:
    std::unique_ptr<Estat> estat_;
};

// Tests: makes every later curl_easy_setopt of these options fail as a
// library that does not know them would (CURLoption values; none: all work).
void SimulaOpcionsCurlRefusades(std::vector<int> opcions);

// An FTP session: a connection that is reused for every file.
class SessioFTP {
public:
    SessioFTP();
    ~SessioFTP();
    SessioFTP(const SessioFTP&) = delete;
    SessioFTP& operator=(const SessioFTP&) = delete;

    // Logs in and enters the remote folder (absolute when it begins with
    // '/'); the host may carry ":port". 0 done; 1 the server cannot be
    // reached or refuses the login; 2 the folder cannot be entered.
    int Connecta(const std::string& servidor, const std::string& usuari, const std::string& contrasenya,
                 const std::string& carpeta_remota);
    // Sends an open file, in binary, to the path ('/' between folders)
    // relative to the remote folder. True when it went.
    bool Puja(std::FILE* font, const std::string& cami_remot);

    int CodiError() const;
    std::string TextError() const;
    std::string DarreraResposta() const;

    struct Estat;

private:
    std::unique_ptr<Estat> estat_;
};
