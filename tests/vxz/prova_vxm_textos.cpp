// The paths of a package's entries: an entry copied, moved or swapped out of
// its package keeps its paths after the package is gone, and assigning one
// package over another holds the memory of one.
#include <functional>
#include <utility>

#include "vxz/vxz_prova.h"
#if defined(__SANITIZE_ADDRESS__)
#include "imatges/comptador_heap.h"
#endif

namespace {

class ProvaTextos : public ProvaVXZ {
protected:
    // A package read from a file and placed under a destination, so that each
    // entry holds its stored path, its output path and the shared folder.
    PaquetVXZ Llegeix(const std::string& nom, const std::string& primer)
    {
        PaquetEscriptura p;
        p.entrades.push_back(Entrada(primer, "first"));
        p.entrades.push_back(Entrada("sub\\segon.txt", "second", 0));
        PaquetVXZ paquet = Obre(EscriuPaquet(nom, p));
        if (paquet && CalculaCamiSortidaEntrades(*paquet, std::string("C:\\d"), UBICACIO_VXZ_SOTA_DESTI) != 0)
            paquet.reset();
        return paquet;
    }
};

void ComprovaEntrada(const EntradaPaquetVXZ& e, const std::string& desat)
{
    EXPECT_EQ(e.CamiDesat, desat);
    EXPECT_EQ(e.CamiSortida, "C:\\d\\" + desat);
    EXPECT_EQ(e.DirectoriDesti, "C:\\d");
    EXPECT_EQ(std::string(e.CamiSortida.c_str()), "C:\\d\\" + desat);
}

}  // namespace

// Each way an entry leaves its package: once both packages are freed, the
// entry still holds its own paths (under the sanitizers, a path left pointing
// into a freed package is a use after free).
TEST_F(ProvaTextos, AnEntryTakenOutOfItsPackageOutlivesIt)
{
    struct Cas {
        const char* nom;
        // Takes entries out of a and b (b's first path is "b.txt") into fora.
        std::function<void(CapcaleraPaquetVXZ& a, CapcaleraPaquetVXZ& b, std::vector<EntradaPaquetVXZ>& fora)> treu;
        std::vector<std::string> esperats;  // the stored paths of fora, in order
    };
    const std::vector<Cas> casos = {
        {"moved", [](auto& a, auto&, auto& fora) { fora.push_back(std::move(a.Entrades[0])); }, {"a.txt"}},
        {"copied", [](auto& a, auto&, auto& fora) { fora.push_back(a.Entrades[1]); }, {"sub\\segon.txt"}},
        {"the whole directory moved",
         [](auto& a, auto&, auto& fora) { fora = std::move(a.Entrades); }, {"a.txt", "sub\\segon.txt"}},
        {"move-assigned",
         [](auto& a, auto&, auto& fora) {
             fora.emplace_back();
             fora[0] = std::move(a.Entrades[0]);
         },
         {"a.txt"}},
        {"copy-assigned",
         [](auto& a, auto&, auto& fora) {
             fora.emplace_back();
             fora[0] = a.Entrades[0];
         },
         {"a.txt"}},
        // b keeps a's entry, and a b's: each must outlive the other package.
        {"swapped between packages",
         [](auto& a, auto& b, auto& fora) {
             std::swap(a.Entrades[0], b.Entrades[0]);
             fora.push_back(std::move(b.Entrades[0]));
             fora.push_back(std::move(a.Entrades[0]));
         },
         {"a.txt", "b.txt"}},
        {"one path assigned over another's",
         [](auto& a, auto& b, auto& fora) {
             fora.push_back(std::move(b.Entrades[0]));
             fora[0].CamiDesat = a.Entrades[0].CamiDesat;
             fora[0].CamiSortida = std::move(a.Entrades[0].CamiSortida);
         },
         {"a.txt"}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        PaquetVXZ a = Llegeix("a.vxz", "a.txt");
        PaquetVXZ b = Llegeix("b.vxz", "b.txt");
        ASSERT_TRUE(a && b);
        std::vector<EntradaPaquetVXZ> fora;
        c.treu(*a, *b, fora);
        a.reset();
        b.reset();
        ASSERT_EQ(fora.size(), c.esperats.size());
        for (size_t i = 0; i < fora.size(); ++i)
            ComprovaEntrada(fora[i], c.esperats[i]);
    }
}

// A package read again and again into the same header: the memory of the
// packages assigned over stays with none of them.
TEST_F(ProvaTextos, APackageAssignedOverAnotherHoldsTheMemoryOfOne)
{
#if defined(__SANITIZE_ADDRESS__)
    CapcaleraPaquetVXZ capcalera;
    int64_t despres_primer = 0;
    comptador_heap::Comenca(0, nullptr);
    for (int i = 0; i < 200; ++i) {
        PaquetVXZ p = Llegeix("p.vxz", "a.txt");
        ASSERT_TRUE(p);
        if (i % 3 == 0)
            capcalera = *p;
        else
            capcalera = std::move(*p);
        p.reset();
        if (i == 1)
            despres_primer = comptador_heap::Tingut.load();
    }
    // Each package's store alone takes 64 KB: 200 of them kept would be 13 MB.
    EXPECT_LE(comptador_heap::Tingut.load() - despres_primer, 256 * 1024);
    ComprovaEntrada(capcalera.Entrades[0], "a.txt");
    ComprovaEntrada(capcalera.Entrades[1], "sub\\segon.txt");
#else
    GTEST_SKIP() << "this build has no sanitizer allocator to count the heap through";
#endif
}

// Texts outside any package and long ones (each in a block of its own):
// every copy still reads whole after the others are gone, whatever the length.
TEST_F(ProvaTextos, TextsCopiedAndAssignedReadBackWhole)
{
    for (const size_t n : {size_t{1}, size_t{100}, size_t{65534}, size_t{65535}, size_t{70000}}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'q');
        MagatzemTextosVXZ magatzem;
        TextEntradaVXZ de_magatzem = magatzem.Afegeix(text);
        TextEntradaVXZ propi(text);
        TextEntradaVXZ copia = de_magatzem;
        TextEntradaVXZ altra;
        altra = propi;
        const TextEntradaVXZ& mateixa = altra;
        altra = mateixa;
        magatzem = MagatzemTextosVXZ();
        de_magatzem.clear();
        propi = TextEntradaVXZ();
        EXPECT_EQ(copia, text);
        EXPECT_EQ(altra, text);
        EXPECT_EQ(copia.size(), n);
        EXPECT_TRUE(de_magatzem.empty());
        EXPECT_TRUE(propi.empty());
    }
}
