// bd4: the generic table handle from the command line.
//
//   bd4 junta MAIN.dbf FIELD=JOINED.dbf[:KEY] ...
//       joins each table in turn to the field of the main table (KEY: the
//       joined table's key field; by default the one named like FIELD, else
//       its first field) and prints ALIES_JOIN<TAB>ALIES for each join.
//   bd4 formata TYPE WIDTH DECIMALS TEXT
//       prints [TEXT] as a field of that type, width and decimals shows it.
//
// Failures: the library's message on standard error and exit code 1; a wrong
// command line: exit code 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/f_dbf.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "general/text.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "sense_memoria_eina.h"

namespace {

int Us()
{
    std::fprintf(stderr,
                 "usage: bd4 junta MAIN.dbf FIELD=JOINED.dbf[:KEY] ...\n"
                 "       bd4 formata TYPE WIDTH DECIMALS TEXT\n");
    return 2;
}

std::string NomPrograma(const std::string& utf8) { return NomLinuxAPrograma(Utf8ACp1252(utf8)); }

// A whole unsigned number within the limit, or -1.
long Natural(const char* text, long maxim)
{
    char* fi = nullptr;
    const long valor = std::strtol(text, &fi, 10);
    if (!*text || *fi || valor < 0 || valor > maxim)
        return -1;
    return valor;
}

int Junta(int argc, char** argv, const MissatgesAErrors& missatges)
{
    if (argc < 4)
        return Us();
    struct Unio {
        std::string camp, fitxer, clau;
    };
    std::vector<Unio> unions;
    for (int a = 3; a < argc; ++a) {
        std::string argument = argv[a];
        const size_t igual = argument.find('=');
        if (igual == std::string::npos || igual == 0 || igual + 1 == argument.size())
            return Us();
        Unio u{argument.substr(0, igual), argument.substr(igual + 1), {}};
        // A key after the last ':' that is not a drive's.
        const size_t dos_punts = u.fitxer.rfind(':');
        if (dos_punts != std::string::npos && dos_punts > 1) {
            u.clau = u.fitxer.substr(dos_punts + 1);
            u.fitxer.resize(dos_punts);
        }
        unions.push_back(u);
    }
    BD4 arrel;
    if (!ObreTaulaDeFitxerBD4(arrel, NomPrograma(argv[2]))) {
        missatges.Escriu();
        return 1;
    }
    arrel.tipus = BD4_DBF;
    arrel.alies_join = ALIES_PRINCIPAL;
    arrel.alies = ALIES_PRINCIPAL;
    std::string sortida;
    for (const Unio& u : unions) {
        const std::string camp = Utf8ACp1252(u.camp);
        const int i = DonaIndexCampPerNomBD4(arrel, camp);
        if (i < 0) {
            std::fprintf(stderr, "%s\n",
                         Cp1252AUtf8(FormataStb(msg::No_puc_trobar_camp_s_taula_s, camp.c_str(),
                                                arrel.taula_dbf->NomFitxer.c_str()))
                             .c_str());
            return 1;
        }
        BD4 nou;
        if (!ObreTaulaDeFitxerBD4(nou, NomPrograma(u.fitxer))) {
            missatges.Escriu();
            return 1;
        }
        nou.tipus = BD4_DBF;
        int clau = DonaIndexCampPerNomBD4(nou, u.clau.empty() ? camp : Utf8ACp1252(u.clau));
        if (clau < 0 && !u.clau.empty()) {
            std::fprintf(stderr, "%s\n",
                         Cp1252AUtf8(FormataStb(msg::No_puc_trobar_camp_s_taula_s, Utf8ACp1252(u.clau).c_str(),
                                                nou.taula_dbf->NomFitxer.c_str()))
                             .c_str());
            return 1;
        }
        if (clau < 0)
            clau = 0;
        DescriptorCampDBF* pare = &arrel.taula_dbf->Camp[static_cast<size_t>(i)];
        if (CreaNomsAliesBD4(arrel, nou, pare, 0, nullptr) != 0) {
            missatges.Escriu();
            return 1;
        }
        const std::string linia = *nou.alies_join + "\t" + *nou.alies + "\n";
        if (AfegeixJoinCampBD4(nou, static_cast<uint16_t>(clau), pare, 0, nullptr) != 0) {
            missatges.Escriu();
            return 1;
        }
        sortida += Cp1252AUtf8(linia);
    }
    std::fwrite(sortida.data(), 1, sortida.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Formata(int argc, char** argv, const MissatgesAErrors& missatges)
{
    if (argc != 6 || std::string(argv[2]).size() != 1)
        return Us();
    const char tipus = argv[2][0];
    const long amplada = Natural(argv[3], 254);
    const long decimals = Natural(argv[4], 254);
    if (amplada < 1 || decimals < 0)
        return Us();
    TaulaDBF taula = CreaTaulaDBF(1);
    if (!taula) {
        missatges.Escriu();
        return 1;
    }
    InicialitzaCampDBF(taula->Camp[0], "CAMP", nullptr, tipus, static_cast<uint8_t>(amplada),
                       static_cast<uint8_t>(decimals), MODE_CAMP_VISIBLE);
    std::string text = Utf8ACp1252(argv[5]);
    if (DonaFormataDadesODBC_EstilDBF(*taula, 0, BD4_DBF, text) != 1) {
        missatges.Escriu();
        return 1;
    }
    const std::string sortida = "[" + Cp1252AUtf8(text) + "]\n";
    std::fwrite(sortida.data(), 1, sortida.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Principal(int argc, char** argv)
{
    if (argc < 2)
        return Us();
    MissatgesAErrors missatges;
    IniciaStb(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    CanviaIdiomaStb(IDIOMA_ANGLES);
    const std::string ordre = argv[1];
    if (ordre == "junta")
        return Junta(argc, argv, missatges);
    if (ordre == "formata")
        return Formata(argc, argv, missatges);
    return Us();
}

}  // namespace

int main(int argc, char** argv)
{
    return ExecutaEina("bd4", [&] { return Principal(argc, argv); });
}
