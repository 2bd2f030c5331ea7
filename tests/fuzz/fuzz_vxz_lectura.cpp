// The VXZ reader on any bytes: what it keeps stays within the file's size,
// every entry's data lies inside the file, and the placement of the entries,
// under every placement type, keeps each output path inside the destination
// and leaves nothing on disk.
#include <cstdio>

#include "fuzz_comu.h"
#include "general/cami.h"
#include "vxz/vxm.h"

namespace {

// The bytes of the texts and blocks the reader keeps, with the fixed part of
// each record.
uint64_t BytesRetinguts(const CapcaleraPaquetVXZ& p)
{
    uint64_t n = 0;
    for (const EntradaPaquetVXZ& e : p.Entrades)
        n += MIDA_FIXA_ENTRADA_VXZ + e.CamiDesat.size() +
             (e.Extres ? e.Extres->TextExtra.size() + e.Extres->BlocOpac.size() : 0);
    if (p.Descripcio) {
        const DescripcioPaquetVXZ& d = *p.Descripcio;
        n += d.Descripcio ? d.Descripcio->size() : 0;
        for (const VariableCamiPaquet& v : d.Variables) {
            n += v.Nom.size() + v.SegonText.size();
            for (const std::string& c : v.DirectorisCandidats)
                n += 2 + c.size();
        }
        for (const ParellClauValorPaquet& pc : d.Parells)
            n += 4 + pc.Clau.size() + pc.Valor.size();
    }
    return n;
}

bool DinsDelDesti(const std::string& cami, const std::string& desti)
{
    if (cami.size() <= desti.size() + 1 || cami.compare(0, desti.size(), desti) != 0 || cami[desti.size()] != '\\')
        return false;
    std::string resta = cami.substr(desti.size() + 1);
    std::string copia = resta;
    SimplificaCami(copia);
    return copia == resta && resta.find("..\\") != 0 && resta != ".." && !EsCamiAbsolut(resta);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida == 0)
        return 0;
    std::string bytes = fuzz::Text(dades, mida);
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!f)
        return 0;
    PaquetVXZ paquet = ObrePaquetVXZ(f);
    std::fclose(f);
    if (!paquet)
        return 0;

    VX_COMPROVA(paquet->Entrades.size() <= mida / MIDA_FIXA_ENTRADA_VXZ, std::to_string(paquet->Entrades.size()));
    VX_COMPROVA(BytesRetinguts(*paquet) <= mida, std::to_string(BytesRetinguts(*paquet)));
    for (const EntradaPaquetVXZ& e : paquet->Entrades)
        VX_COMPROVA(uint64_t{e.OffsetDades} + e.MidaComprimida <= mida, e.CamiDesat);

    static const std::filesystem::path carpeta = fuzz::Arrel() / "drive_c" / "desti";
    std::filesystem::create_directories(carpeta);
    const std::string desti = "C:\\desti";
    for (uint8_t tipus : {0, 1, 2, 3, 4}) {
        CapcaleraPaquetVXZ copia = *paquet;
        if (CalculaCamiSortidaEntrades(copia, desti, tipus) != 0)
            continue;
        for (const EntradaPaquetVXZ& e : copia.Entrades)
            if (e.Extret)
                VX_COMPROVA(DinsDelDesti(e.CamiSortida, desti), e.CamiDesat + " -> " + e.CamiSortida);
        VX_COMPROVA(fuzz::Arbre(carpeta).empty(), "placement left a file behind");
    }
    return 0;
}
