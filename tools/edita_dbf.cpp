// edita_dbf COMMAND TABLE ARGS... [--rel]: the DBF editor and the whole-table
// operations from the command line. Numbers count from 0; positions and
// limits are checked, questions are answered OK and new cells are blanks.
// With --rel the table's REL follows its fields. FIELD is a field's number
// or its name.
//
//   afegeix-camp T AFTER NAME TYPE WIDTH DECIMALS
//   elimina-camps T FIRST LAST
//   mou-camps T FIRST N AFTER
//   duplica-camps T FIRST N AFTER
//   mida T FIELD WIDTH DECIMALS
//   tipus T FIELD TYPE DECIMALS
//   nom T FIELD NAME
//   esborra-registres T FIRST LAST
//   insereix-registres T AFTER N
//   mou-registres T FIRST N AFTER
//   duplica-registres T FIRST N TIMES
//   fusiona SOURCE DEST [--adapta]
//   ordena T KEYS [--sortida OUT] [--text]      KEYS: i[d],... (d descending)
//   cerca T FIELD VALUE [--tolerant] [--text]    record numbers, one a line
//   omple T FIELD VALUE [FIRST LAST]
//   numera T FIELD START STEP [FIRST LAST]
//   extreu T OUT RECORD...
//   tesaure T FIELD OUT [--text]
//
// Every table is named with its extension .dbf. Exit code 0 done, 1 refused
// (the library's message on standard error; also a table whose name does
// not end in .dbf, or a field it does not hold), 2 a wrong command line,
// 3 cerca found no record.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "dbf/edita_dbf.h"
#include "dbf/f_dbf.h"
#include "dbf/tesaurus.h"
#include "general/stb.h"
#include "general/text.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

const char* const US =
    "usage: edita_dbf COMMAND TABLE ARGS... [--rel]\n"
    "  afegeix-camp T AFTER NAME TYPE WIDTH DECIMALS | elimina-camps T FIRST LAST\n"
    "  mou-camps T FIRST N AFTER | duplica-camps T FIRST N AFTER | mida T FIELD WIDTH DECIMALS\n"
    "  tipus T FIELD TYPE DECIMALS | nom T FIELD NAME | esborra-registres T FIRST LAST\n"
    "  insereix-registres T AFTER N | mou-registres T FIRST N AFTER | duplica-registres T FIRST N TIMES\n"
    "  fusiona SOURCE DEST [--adapta] | ordena T KEYS [--sortida OUT] [--text]\n"
    "  cerca T FIELD VALUE [--tolerant] [--text] | omple T FIELD VALUE [FIRST LAST]\n"
    "  numera T FIELD START STEP [FIRST LAST] | extreu T OUT RECORD... | tesaure T FIELD OUT [--text]\n"
    "Edits the DBF table T in place (ordena --sortida, extreu and tesaure write OUT).\n"
    "Every table's name ends in .dbf (T, SOURCE, DEST, OUT).\n"
    "FIELD is a field's number, from 0, or its name; FIRST, LAST, AFTER and N count\n"
    "fields or records from 0 (AFTER -1: before the first); TYPE is a DBF field type\n"
    "(C, N, L, D...). KEYS are field numbers, a 'd' after one sorting it descending\n"
    "(0,2d). cerca prints the numbers of the records whose FIELD holds VALUE, one a\n"
    "line (--tolerant: texts without regard to case, logicals T, S, Y alike and F, N\n"
    "alike). --text takes numbers as text (compared, sorted and listed by their\n"
    "characters); --adapta widens DEST's fields to SOURCE's; --rel keeps the table's\n"
    "REL in step with its fields.\n"
    "Exit codes: 0 done, 1 refused (the reason on standard error: a table the\n"
    "library refuses, a name not ending in .dbf, a FIELD the table does not hold),\n"
    "2 bad usage, 3 cerca found no record.\n";

constexpr int CAP_REGISTRE_TROBAT = 3;

using eina::Enter;
using eina::ErrorUs;
using eina::Real;

// A field by its number or its name; a name the table does not hold is
// refused, and so is a table that cannot be read (after its message).
uint16_t Camp(const std::string& taula, const std::string& text, const MissatgesAErrors& missatges)
{
    const bool numero = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const uint16_t donat = numero ? static_cast<uint16_t>(Enter(text, 0, 65535)) : 0;
    TaulaDBF t = LlegeixCapcaDBF(taula, 0);
    if (!t) {
        missatges.Refusa(taula, "edita_dbf: the table cannot be read, and the library gave no reason");
        throw eina::Refus{};
    }
    // A number past the table's fields is refused as a name it lacks is.
    const std::string nom = Utf8ACp1252(text);
    const uint16_t i = numero ? donat : DonaIndexCampDBF(*t, FILA_TAULA_PRINCIPAL, nom);
    const bool trobat = i < t->ncamps;
    AlliberaTaulaDBF(t);
    if (!trobat)
        throw eina::Refus{FormataStb(msg::No_puc_trobar_camp_s_taula_s, nom.c_str(), taula.c_str())};
    return i;
}

int Principal(int argc, char** argv)
{
    std::vector<std::string> a;
    bool rel = false, adapta = false, text = false, tolerant = false;
    std::optional<std::string> sortida;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rel")
            rel = true;
        else if (arg == "--adapta")
            adapta = true;
        else if (arg == "--text")
            text = true;
        else if (arg == "--tolerant")
            tolerant = true;
        else if (arg == "--sortida" && i + 1 < argc)
            sortida = argv[++i];
        else if (arg == "--sortida")
            throw eina::ArgumentQueFalta("", "the value of --sortida");
        else if (arg.rfind("--", 0) == 0)
            throw ErrorUs{"unknown option: " + arg};
        else
            a.push_back(arg);
    }
    if (a.empty())
        throw ErrorUs{""};
    if (a.size() < 2)
        throw eina::ArgumentQueFalta(a[0], "TABLE");
    eina::NomFitxer(a[1]);
    MissatgesAErrors missatges;
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    const std::string taula = eina::NomTaula(a[1]);

    const std::string& ordre = a[0];
    const size_t n = a.size();
    auto args = [&](size_t minim, size_t maxim) {
        if (n < minim)
            throw ErrorUs{ordre + ": missing arguments: it takes " + std::to_string(minim - 2) +
                          (maxim > minim ? " or more" : "") + " after the table"};
        if (n > maxim)
            throw eina::ArgumentSobrer(a[maxim]);
    };
    const int r = rel ? 1 : 0;
    bool fet = false;
    bool cap = false;
    std::string resultat;
    if (ordre == "afegeix-camp") {
        args(7, 7);
        if (a[4].size() != 1)
            throw ErrorUs{"not a field type: " + a[4]};
        std::vector<DescriptorCampDBF> camps(1);
        InicialitzaCampDBF(camps[0], Utf8ACp1252(a[3]), nullptr, a[4][0], static_cast<uint8_t>(Enter(a[5], 0, 255)),
                           static_cast<uint8_t>(Enter(a[6], 0, 255)), MODE_CAMP_VISIBLE);
        camps[0].NomCamp = Utf8ACp1252(a[3]);
        fet = CreaCamp(taula, 1, static_cast<int32_t>(Enter(a[2], -1, 65535)), camps, 1, 1, r, 0, 0);
    } else if (ordre == "elimina-camps") {
        args(4, 4);
        fet = EliminaCampsDBF(taula, static_cast<int32_t>(Enter(a[2], 0, 65535)),
                              static_cast<int32_t>(Enter(a[3], 0, 65535)), 1, r);
    } else if (ordre == "mou-camps") {
        args(5, 5);
        fet = MouCampsDBF(taula, static_cast<int32_t>(Enter(a[2], 0, 65535)),
                          static_cast<uint16_t>(Enter(a[3], 0, 65535)),
                          static_cast<int32_t>(Enter(a[4], -1, 65535)), 1) == 1;
    } else if (ordre == "duplica-camps") {
        args(5, 5);
        fet = DuplicaCampsDBF(taula, static_cast<int32_t>(Enter(a[2], 0, 65535)),
                              static_cast<uint16_t>(Enter(a[3], 0, 65535)),
                              static_cast<int32_t>(Enter(a[4], -1, 65535)), 1, r);
    } else if (ordre == "mida") {
        args(5, 5);
        fet = CanviaMidaCampFitxerDBF(taula, Camp(taula, a[2], missatges),
                                      static_cast<uint8_t>(Enter(a[3], 0, 255)),
                                      static_cast<uint8_t>(Enter(a[4], 0, 255)), 1, 1) == 1;
    } else if (ordre == "tipus") {
        args(5, 5);
        if (a[3].size() != 1)
            throw ErrorUs{"not a field type: " + a[3]};
        fet = CanviaTipusCampDBF(taula, Camp(taula, a[2], missatges), a[3][0],
                                 static_cast<uint8_t>(Enter(a[4], 0, 255)), 1, 1) == 1;
    } else if (ordre == "nom") {
        args(4, 4);
        fet = CanviaNomCamp(taula, Camp(taula, a[2], missatges), Utf8ACp1252(a[3]), 1, r) == 1;
    } else if (ordre == "esborra-registres") {
        args(4, 4);
        fet = EsborraRegistresDBF(taula, Enter(a[2], 0, UINT32_MAX), Enter(a[3], 0, UINT32_MAX), 1);
    } else if (ordre == "insereix-registres") {
        args(4, 4);
        fet = InsereixRegistresDBF(taula, Enter(a[2], -1, UINT32_MAX), static_cast<uint32_t>(Enter(a[3], 0, UINT32_MAX)),
                                   1, 1);
    } else if (ordre == "mou-registres") {
        args(5, 5);
        fet = MouRegistresDBF(taula, Enter(a[2], 0, UINT32_MAX), static_cast<uint32_t>(Enter(a[3], 0, UINT32_MAX)),
                              Enter(a[4], -1, UINT32_MAX), 1);
    } else if (ordre == "duplica-registres") {
        args(5, 5);
        fet = DuplicaRegistresDBF(taula, Enter(a[2], 0, UINT32_MAX),
                                  static_cast<uint32_t>(Enter(a[3], 0, UINT32_MAX)),
                                  static_cast<uint32_t>(Enter(a[4], 0, UINT32_MAX)), 1);
    } else if (ordre == "fusiona") {
        args(3, 3);
        fet = FusionaTaulesDBF(taula, eina::NomTaula(a[2]), adapta ? 1 : 0);
    } else if (ordre == "ordena") {
        args(3, 3);
        std::vector<uint16_t> claus;
        std::vector<int> descendent;
        std::string llista = a[2] + ",";
        for (size_t inici = 0, coma; (coma = llista.find(',', inici)) != std::string::npos; inici = coma + 1) {
            std::string clau = llista.substr(inici, coma - inici);
            const bool desc = !clau.empty() && clau.back() == 'd';
            if (desc)
                clau.pop_back();
            claus.push_back(static_cast<uint16_t>(Enter(clau, 0, 65535)));
            descendent.push_back(desc ? 1 : 0);
        }
        std::optional<std::string> desti;
        if (sortida)
            desti = eina::NomTaula(*sortida);
        fet = OrdenaTaulaDBF(taula, static_cast<uint16_t>(claus.size()), claus, descendent, text ? 1 : 0, desti,
                             1) == 1;
    } else if (ordre == "cerca") {
        args(4, 4);
        std::vector<uint32_t> registres;
        fet = CercaRegistresAmbValorCamp(taula, Camp(taula, a[2], missatges), Utf8ACp1252(a[3]),
                                         registres, nullptr, text ? 1 : 0, tolerant ? 1 : 0, 0) == 1;
        for (uint32_t registre : registres)
            resultat += std::to_string(registre) + "\n";
        cap = fet && registres.empty();
    } else if (ordre == "omple") {
        if (n != 4 && n != 6)
            throw ErrorUs{"omple takes FIELD VALUE [FIRST LAST] after the table"};
        const uint32_t primer = n == 6 ? static_cast<uint32_t>(Enter(a[4], 0, UINT32_MAX)) : 0;
        const int64_t darrer = n == 6 ? Enter(a[5], 0, UINT32_MAX) : -1;
        fet = OmpleCampDBF(taula, Camp(taula, a[2], missatges), Utf8ACp1252(a[3]), primer, darrer,
                           nullptr) == 1;
    } else if (ordre == "numera") {
        if (n != 5 && n != 7)
            throw ErrorUs{"numera takes FIELD START STEP [FIRST LAST] after the table"};
        const uint32_t primer = n == 7 ? static_cast<uint32_t>(Enter(a[5], 0, UINT32_MAX)) : 0;
        const int64_t darrer = n == 7 ? Enter(a[6], 0, UINT32_MAX) : -1;
        fet = NumeraCampDBF(taula, Camp(taula, a[2], missatges), Real(a[3]), Real(a[4]), primer,
                            darrer) == 1;
    } else if (ordre == "extreu") {
        args(4, SIZE_MAX);
        std::vector<uint32_t> registres;
        for (size_t i = 3; i < n; ++i)
            registres.push_back(static_cast<uint32_t>(Enter(a[i], 0, UINT32_MAX)));
        fet = ExtreuRegistresDBF(taula, eina::NomTaula(a[2]), registres) == 1;
    } else if (ordre == "tesaure") {
        args(4, 4);
        fet = CreaTesaureCampDBF(taula, Camp(taula, a[2], missatges), eina::NomTaula(a[3]), text ? 1 : 0) ==
              1;
    } else {
        throw eina::OrdreDesconeguda(ordre);
    }
    if (!fet)
        return missatges.Refusa(taula, "edita_dbf: " + ordre + " failed, and the library gave no reason");
    std::fwrite(resultat.data(), 1, resultat.size(), stdout);
    if (std::fflush(stdout) != 0)
        return 1;
    if (cap) {
        std::fprintf(stderr, "edita_dbf: no record of %s holds %s in field %s\n",
                     EscapaControlsTerminalUtf8(a[1], "").c_str(), EscapaControlsTerminalUtf8(a[3], "").c_str(),
                     EscapaControlsTerminalUtf8(a[2], "").c_str());
        return CAP_REGISTRE_TROBAT;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("edita_dbf", US, argc, argv, [&] { return Principal(argc, argv); });
}
