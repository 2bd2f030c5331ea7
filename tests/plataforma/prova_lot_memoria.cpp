// The memory held by a batch's writer threads: bounded by bytes, whatever
// the number of files, even while the writers are held up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "comu/sistema_prova.h"
#include "plataforma/fitxers.h"

namespace fs = std::filesystem;

namespace {

// The writers pass only while the gate is open. The caller closes it after
// each file it gives; the batch opens it when the caller must wait for them
// (EsperaEscriptors). So the writers hold all they are given until the bound
// makes the caller wait: the most they can ever hold.
struct Porta {
    std::mutex mutex;
    std::condition_variable canvi;
    bool oberta = false;
    int esperes = 0;         // times the caller had to wait
    size_t maxim = 0;        // the most the writers were seen holding
    bool esgotada = false;   // a writer waited too long (the batch is stuck)
    void Anota(size_t bytes)
    {
        std::lock_guard bloqueig(mutex);
        maxim = std::max(maxim, bytes);
    }
    void Obre()
    {
        std::lock_guard bloqueig(mutex);
        oberta = true;
        canvi.notify_all();
    }
    void Tanca()
    {
        std::lock_guard bloqueig(mutex);
        oberta = false;
    }
    bool Passa()
    {
        std::unique_lock bloqueig(mutex);
        if (!canvi.wait_for(bloqueig, std::chrono::seconds(60), [&] { return oberta; }))
            esgotada = true;
        return oberta;
    }
};

Porta* PortaActual = nullptr;

void CallerWaits()
{
    PortaActual->Anota(LotReemplacaments::BytesEscriptors());
    {
        std::lock_guard bloqueig(PortaActual->mutex);
        ++PortaActual->esperes;
    }
    PortaActual->Obre();
}

class LotMemoria : public SistemaProva {
protected:
    void TearDown() override
    {
        GanxosFitxers.EsperaEscriptors = nullptr;
        PortaActual = nullptr;
        SistemaProva::TearDown();
    }
};

TEST_F(LotMemoria, WritersHoldNoMoreThanTheBoundOrOneBundle)
{
    constexpr size_t MAX = LotReemplacaments::MAX_BYTES_ESCRIPTORS;
    constexpr size_t PER_FEIX = 32;  // files a bundle takes
    struct Cas {
        const char* nom;
        size_t bytes;  // what each file's writer holds
        int fitxers;
    };
    const Cas casos[] = {
        {"entries of 256 KB: the bound holds several bundles", 256 << 10, 200},
        {"a bundle above the bound: one at a time", MAX / 4, 100},
        {"small files never wait", 100, 200},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const fs::path carpeta = Arrel() / ("m" + std::to_string(cas.bytes));
        fs::create_directories(carpeta);
        Porta porta;
        PortaActual = &porta;
        GanxosFitxers.EsperaEscriptors = CallerWaits;
        {
            LotReemplacaments lot;
            for (int i = 0; i < cas.fitxers; ++i) {
                const std::string text = "fitxer " + std::to_string(i);
                ASSERT_EQ(ReemplacaFitxerMapejatDeFons((carpeta / ("f" + std::to_string(i))).string(),
                                                       [text, &porta](std::FILE* f) {
                                                           porta.Anota(LotReemplacaments::BytesEscriptors());
                                                           return porta.Passa() &&
                                                                  std::fputs(text.c_str(), f) >= 0;
                                                       },
                                                       {.absent = true, .bytes = cas.bytes}),
                          0);
                porta.Anota(LotReemplacaments::BytesEscriptors());
                porta.Tanca();
            }
            porta.Obre();
            EXPECT_EQ(lot.Tanca(), 0);
        }
        GanxosFitxers.EsperaEscriptors = nullptr;
        EXPECT_FALSE(porta.esgotada);
        const size_t feix = PER_FEIX * cas.bytes;
        EXPECT_LE(porta.maxim, std::max(MAX, feix)) << "bundle " << feix;
        if (feix * 3 > MAX) {
            // The writers held up, the caller had to wait for them.
            EXPECT_GT(porta.esperes, 0);
            EXPECT_GT(porta.maxim, 0u);
        } else {
            EXPECT_EQ(porta.esperes, 0);
        }
        for (int i = 0; i < cas.fitxers; ++i)
            EXPECT_EQ(LlegeixFitxer(carpeta / ("f" + std::to_string(i))), "fitxer " + std::to_string(i));
    }
}

}  // namespace
