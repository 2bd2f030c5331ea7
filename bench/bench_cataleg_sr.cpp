// Catalogue lookups over the suite's copy of geodes.dbf: the projection of
// every reference system, with exact keys and with case ignored.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "general/stb.h"
#include "georef/cataleg_sr.h"
#include "plataforma/noms.h"

namespace {

std::vector<std::string> Sistemes()
{
    DirectoriPrograma = NomLinuxAPrograma(VX_BIN_DIR);
    CarregaFontCatalegSistemaReferencia(FONT_GEODES);
    std::vector<std::string> ids;
    for (int32_t n = 0;; ++n) {
        // The UTM systems, found through their projection as the key.
        std::optional<std::string> id = DonaValorCatalegSistemaReferencia(
            255, "ID_GEODES", "UTM", n, FONT_GEODES, std::string("ID_PRJ"), std::nullopt, CATALEG_COPIA_SUITE);
        if (!id)
            break;
        ids.push_back(*id);
    }
    return ids;
}

void Cerca(benchmark::State& state, uint32_t indicadors)
{
    const std::vector<std::string> ids = Sistemes();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DonaValorCatalegSistemaReferencia(255, "ID_PRJ", ids[i], REGISTRE_UNIC_CATALEG,
                                                                   FONT_GEODES, std::nullopt, std::nullopt,
                                                                   indicadors));
        i = (i + 1) % ids.size();
    }
    state.counters["sistemes"] = static_cast<double>(ids.size());
}

void BM_CercaExacta(benchmark::State& state) { Cerca(state, CATALEG_COPIA_SUITE | CATALEG_COPIA_USUARI); }
void BM_CercaSenseMajuscules(benchmark::State& state) { Cerca(state, CATALEG_SISTEMES); }

BENCHMARK(BM_CercaExacta);
BENCHMARK(BM_CercaSenseMajuscules);

}  // namespace
