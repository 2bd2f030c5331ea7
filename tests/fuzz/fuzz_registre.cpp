// The registry file on any text: a file that cannot be parsed is never
// rewritten; one that can reads back, once a value is added and the file
// written anew, with every key and value as before plus the new one.
#include <map>

#include "fuzz_comu.h"
#include "general/cadenes.h"

namespace {

using Arbre = std::map<std::string, std::map<std::string, ValorRegistre>>;

void Recorre(ClauRegistre clau, const std::string& cami, Arbre& arbre, int nivell)
{
    auto& valors = arbre[cami];
    std::string nom;
    ValorRegistre valor;
    for (uint32_t i = 0; EnumeraValorRegistre(clau, i, nom, valor) == ERROR_SUCCESS; ++i)
        valors[nom] = valor;
    if (nivell > 64)
        return;
    for (uint32_t i = 0; EnumeraClauRegistre(clau, i, nom) == ERROR_SUCCESS; ++i) {
        ClauRegistre filla;
        if (ObreClauRegistre(clau, nom, filla) != ERROR_SUCCESS)
            continue;
        Recorre(filla, cami + "\\" + nom, arbre, nivell + 1);
        TancaClauRegistre(filla);
    }
}

// The whole tree, or false when the file cannot be parsed.
bool LlegeixTot(Arbre& arbre)
{
    ReiniciaRegistre();
    const std::pair<ClauRegistre, const char*> arrels[] = {
        {HKEY_CLASSES_ROOT, "HKCR"}, {HKEY_CURRENT_USER, "HKCU"}, {HKEY_LOCAL_MACHINE, "HKLM"}};
    for (const auto& [arrel, nom] : arrels) {
        ClauRegistre clau;
        const long r = ObreClauRegistre(arrel, "", clau);
        if (r == ERROR_REGISTRY_CORRUPT)
            return false;
        if (r != ERROR_SUCCESS)
            continue;
        Recorre(clau, nom, arbre, 0);
        TancaClauRegistre(clau);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::string text = fuzz::Text(dades, mida);
    const std::string fitxer = DonaFitxerRegistre();
    fuzz::EscriuFitxer(fitxer, text);

    Arbre abans;
    if (!LlegeixTot(abans)) {
        ClauRegistre clau;
        VX_COMPROVA(CreaClauRegistre(HKEY_CURRENT_USER, "ProvaFuzz", clau) == ERROR_REGISTRY_CORRUPT, "");
        VX_COMPROVA(fuzz::LlegeixFitxer(fitxer) == text, "an unparsable registry was rewritten");
        return 0;
    }
    if (CercaSubcadenaSenseMajuscules(text, "ProvaFuzz") != std::string::npos)
        return 0;
    ClauRegistre clau;
    if (CreaClauRegistre(HKEY_CURRENT_USER, "ProvaFuzz", clau) != ERROR_SUCCESS)
        return 0;
    const ValorRegistre nou = ValorCadenaRegistre("fuzz");
    VX_COMPROVA(EscriuValorRegistre(clau, "valor", nou) == ERROR_SUCCESS, "");
    TancaClauRegistre(clau);

    abans["HKCU\\ProvaFuzz"]["valor"] = nou;
    Arbre despres;
    VX_COMPROVA(LlegeixTot(despres), "the registry written cannot be read");
    VX_COMPROVA(despres == abans, "the registry written reads differently");
    return 0;
}
