// The files a layer or map needs, collected from any file (byte 0 chooses
// its kind) and a companion beside it (its REL, documentation or table; the
// two parts cut at a 16-bit length): the collection reads and never writes,
// lists each file once with its depth, and every file it lists exists; the
// documentation checks and the symbol-field reader answer within their
// codes.
#include "fuzz_comu.h"
#include "inst_vxr/fitxers_capa.h"
#include "taula_dbf.h"

namespace fs = std::filesystem;

namespace {

struct Tipus {
    const char* extensio;
    const char* company;  // the companion's name
};

const Tipus tipus[] = {{"img", "fI.rel"}, {"jpg", "fJ.rel"}, {"vec", "f.dvc"}, {"pnt", "fT.rel"},
                       {"arc", "fA.rel"}, {"pol", "fP.rel"}, {"dbf", "f.rel"},  {"rel", "f.dbf"},
                       {"vxm", "f.lst"},  {"htm", "b.htm"},  {"dva", "f.arc"},  {"img", "f.doc"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const Tipus& t = tipus[dades[0] % std::size(tipus)];
    const auto [primer, company] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "maps");
    fuzz::EscriuFitxer(carpeta / (std::string("f.") + t.extensio), primer);
    fuzz::EscriuFitxer(carpeta / t.company, company);
    // Files a description may name: a table of symbols, a palette, a page.
    fuzz::EscriuFitxer(carpeta / "s.dbf", fuzz::BytesTaulaDBF({{"FI_SIMBOL", 'C', 8}, {"N", 'N', 2}},
                                                            {"a.bmp    1", "b.bmp    2"}));
    fuzz::EscriuFitxer(carpeta / "a.bmp", "BM");
    fuzz::EscriuFitxer(carpeta / "p.p25", "0 0 0 0\r\n");
    // A REL or map with repeated sections or keys is written back merged by
    // the INI cache, whoever reads it: compared in its merged form.
    for (const auto& [nom_fitxer, bytes] : fuzz::Contingut(carpeta)) {
        const std::string ext = fs::path(nom_fitxer).extension().string();
        if (ext == ".rel" || ext == ".vxm")
            fuzz::NormalitzaINI("c:\\maps\\" + nom_fitxer);
    }
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = std::string("c:\\maps\\f.") + t.extensio;

    LlistaFitxersRelacionats llista;
    const int r = CercaFitxersRelacionats(llista, nom);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    VX_COMPROVA(llista.Nivells.size() == llista.Camins.size(), std::to_string(llista.Nivells.size()));
    for (size_t i = 0; i < llista.Camins.size(); ++i) {
        const std::string& cami = llista.Camins[i];
        VX_COMPROVA(EsALlistaFitxersRelacionats(llista, cami), cami);
        for (size_t j = 0; j < i; ++j)
            VX_COMPROVA(ComparaCaminsDesats(llista.Camins[j], cami) != 0, "listed twice: " + cami);
        VX_COMPROVA(!NomProgramaALinux(cami).empty() && fs::exists(NomProgramaALinux(cami)),
                    "listed, but missing: " + cami);
    }

    std::string valor;
    const int linia = LlegeixValorLiniaFitxerText("c:\\maps\\f", (std::string(".") + t.extensio).c_str(),
                                                  "Nr Ciclats", valor, nom, 1 + dades[0] / 16, nullptr);
    VX_COMPROVA(linia >= 0 && linia <= 2, std::to_string(linia));
    if (std::string(t.extensio) == "dva") {
        const int format = ComprovaFormatFitxerDVA(nom);
        VX_COMPROVA(format == 0 || format == 1, std::to_string(format));
    }
    const std::string rel = CercaRELDeFitxerBanda(nom, nullptr);
    (void)rel;
    LlistaNomsCamps camps;
    const int simbols = DonaCampsSimbolsDBF(camps, "c:\\maps\\" + std::string(t.extensio == std::string("dbf") ? "f.dbf" : "s.dbf"),
                                            llista);
    VX_COMPROVA(simbols == 0 || simbols == 1, std::to_string(simbols));
    for (const std::string& c : camps.Noms)
        VX_COMPROVA(c.size() <= 11, c);

    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "collecting changed the folder: " + fuzz::Diferencies(abans, despres));
    return 0;
}
