// An allocation that fails reaches the program's boundary, which shows the
// out-of-memory message: the failure is injected through a replaced
// operator new that fails once, at a chosen allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "inst_vxr/inst_vx5.h"
#include "plataforma/noms.h"

namespace {

// Allocations still to succeed before the one that fails; negative: none fails.
long allocacions_abans_de_fallar = -1;

void* Reserva(std::size_t mida)
{
    if (allocacions_abans_de_fallar == 0) {
        allocacions_abans_de_fallar = -1;
        return nullptr;
    }
    if (allocacions_abans_de_fallar > 0)
        --allocacions_abans_de_fallar;
    return std::malloc(mida ? mida : 1);
}

}  // namespace

void* operator new(std::size_t mida)
{
    if (void* p = Reserva(mida))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t mida) { return operator new(mida); }
void* operator new(std::size_t mida, const std::nothrow_t&) noexcept { return Reserva(mida); }
void* operator new[](std::size_t mida, const std::nothrow_t&) noexcept { return Reserva(mida); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

class ProvaMemoria : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
    }
};

// The installer's entry with no package to install, failing one allocation
// along the run: each run ends with result 1 after the out-of-memory message
// alone, and the allocations after it succeed again.
TEST_F(ProvaMemoria, AFailedAllocationReachesTheInstallersEntry)
{
    const std::string sense_memoria = stb(0, msg::Memoria_insuficient);
    ASSERT_FALSE(sense_memoria.empty());
    UsaTranscripcio();
    // How many allocations a whole run makes.
    const long molts = 1L << 40;
    allocacions_abans_de_fallar = molts;
    ASSERT_EQ(WinMain("", 1), 1);
    const long usades = molts - allocacions_abans_de_fallar;
    allocacions_abans_de_fallar = -1;
    TextsQuadres();
    ASSERT_GT(usades, 10);
    for (long n : {0L, usades / 4, usades / 2, 3 * usades / 4}) {
        SCOPED_TRACE(n);
        allocacions_abans_de_fallar = n;
        const int r = WinMain("", 1);
        const bool fallada = allocacions_abans_de_fallar == -1;
        allocacions_abans_de_fallar = -1;
        ASSERT_TRUE(fallada);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{Cp1252AUtf8(sense_memoria)});
    }
}

}  // namespace
