#include "dbf/f_dbf_valors.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "dbf/lect_dbf.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// The lines of module f_dbf that report a missing output array.
constexpr int LINIA_SENSE_REALS = 3049;
constexpr int LINIA_SENSE_TEXTOS = 3075;

}  // namespace

namespace {

// Sorted, then each value equal to the one before it moved after the
// distinct ones (the repeats stay sorted among themselves).
template <typename T>
uint32_t SeparaRepetits(std::vector<T>& valors)
{
    std::sort(valors.begin(), valors.end());
    std::vector<T> diferents, repetits;
    for (size_t i = 0; i < valors.size(); ++i)
        (i > 0 && valors[i] == diferents.back() ? repetits : diferents).push_back(valors[i]);
    const uint32_t n = static_cast<uint32_t>(diferents.size());
    diferents.insert(diferents.end(), std::make_move_iterator(repetits.begin()), std::make_move_iterator(repetits.end()));
    valors.swap(diferents);
    return n;
}

}  // namespace

uint32_t OrdenaValorsDiferents(std::vector<std::string>& textos) { return SeparaRepetits(textos); }

uint32_t OrdenaValorsDiferents(std::vector<double>& reals) { return SeparaRepetits(reals); }
int DonaValorsDiferentsCamp(std::vector<std::string>* textos, std::vector<double>* reals, uint32_t& n_diferents,
                            uint32_t* n_no_numerics, DescriptorTaulaDBF& taula, int fila, uint16_t camp)
{
    n_diferents = 0;
    if (n_no_numerics)
        *n_no_numerics = 0;
    if (fila != FILA_TAULA_PRINCIPAL || camp >= taula.Camp.size())
        return 0;
    const bool numeric = taula.Camp[camp].TipusCamp == 'N';
    if ((numeric && !reals) || (!numeric && !textos)) {
        MostraErrorIntern(numeric ? LINIA_SENSE_REALS : LINIA_SENSE_TEXTOS, "f_dbf");
        return 0;
    }
    if (ObreFitxerDBF(taula, fila) != 0)
        return 0;
    if (taula.nRegistres == 0) {
        Tanca_Una_BaseDeDades(taula, fila);
        MostraMissatgeInformacio(stb(1, msg::Cap_registre_per_mostrar));
        return 0;
    }
    try {
        std::vector<std::string> t;
        std::vector<double> r;
        uint32_t no_numerics = 0;
        std::string cella;
        for (uint32_t i = 0; i < taula.nRegistres; ++i) {
            if (!LlegeixCellaDBFObert(taula, camp, i, cella)) {
                Tanca_Una_BaseDeDades(taula, fila);
                return 0;
            }
            if (numeric) {
                char* fi = nullptr;
                const double v = std::strtod(cella.c_str(), &fi);
                if (fi == cella.c_str())
                    ++no_numerics;
                else
                    r.push_back(v);
            } else {
                const size_t fi = cella.find_last_not_of(" \t");
                cella.resize(fi == std::string::npos ? 0 : fi + 1);
                t.push_back(cella);
            }
        }
        Tanca_Una_BaseDeDades(taula, fila);
        if (n_no_numerics)
            *n_no_numerics = no_numerics;
        if (numeric) {
            n_diferents = OrdenaValorsDiferents(r);
            reals->swap(r);
            return 2;
        }
        n_diferents = OrdenaValorsDiferents(t);
        textos->swap(t);
        return 1;
    } catch (const std::bad_alloc&) {
        Tanca_Una_BaseDeDades(taula, fila);
        const unsigned long bytes = static_cast<unsigned long>(taula.nRegistres) * (taula.Camp[camp].BytesPerCamp + 1u);
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes, bytes));
        return 0;
    }
}

void AlliberaValorsDiferents(std::vector<std::string>* textos, std::vector<double>* reals)
{
    if (textos)
        std::vector<std::string>().swap(*textos);
    if (reals)
        std::vector<double>().swap(*reals);
}
