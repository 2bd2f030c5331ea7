// Sorting, the searches over sorted cells, repeated cells, intersections,
// string lists and the compare callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "general/ordena.h"

namespace {

// Compare calls counted, with the cells they looked at.
struct Comptador {
    // Grows with each call of either counting callback, so a test that reads it sets comptador
    // back to {} just before the sort or search it measures.
    size_t crides = 0;
    std::vector<std::pair<const void*, const void*>> celles;
};
Comptador comptador;

int ComparaEntersComptant(const void* a, const void* b)
{
    ++comptador.crides;
    comptador.celles.emplace_back(a, b);
    return ComparaEntersCreixent(a, b);
}

// A record with a key and its original position, to see where equal keys go.
struct Registre {
    int32_t clau;
    int32_t posicio;
};

// Reads the record's address as that of an int32_t, which holds because clau lies at offset 0.
// posicio takes no part, so records with equal keys compare as 0.
int ComparaRegistres(const void* a, const void* b)
{
    ++comptador.crides;
    return ComparaEntersCreixent(a, b);  // the key is the first member
}

// A wide record, swapped a chunk at a time.
struct RegistreAmple {
    int32_t clau;
    int32_t posicio;
    char farciment[600];
};

int ComparaRegistresAmples(const void* a, const void* b) { return ComparaEntersCreixent(a, b); }

// Numbers the records from 0 in input order, so posicio still serves as an index into claus after
// the records have moved. Keys {3, 1} become {3, 0} and {1, 1}.
std::vector<Registre> Registres(const std::vector<int32_t>& claus)
{
    std::vector<Registre> r;
    for (size_t i = 0; i < claus.size(); ++i)
        r.push_back({claus[i], static_cast<int32_t>(i)});
    return r;
}

// The sort against std::stable_sort: the same keys in the same order, and
// every record present once (a permutation).
void ComprovaOrdenacio(const std::vector<int32_t>& claus, const std::string& nom)
{
    std::vector<Registre> r = Registres(claus), referencia = r;
    OrdenaVector(r.data(), r.size(), sizeof(Registre), ComparaRegistres);
    // The checks below compare the keys with this reference but not the positions, so OrdenaVector
    // is free to leave equal keys in another order than a stable sort would.
    std::stable_sort(referencia.begin(), referencia.end(),
                     [](const Registre& a, const Registre& b) { return a.clau < b.clau; });
    // One flag per input position. As many records come out as went in, so if no position is met
    // twice, each one has been met exactly once.
    std::vector<bool> vist(claus.size());
    for (size_t i = 0; i < r.size(); ++i) {
        ASSERT_EQ(r[i].clau, referencia[i].clau) << nom << " at " << i;
        ASSERT_EQ(claus[static_cast<size_t>(r[i].posicio)], r[i].clau) << nom;
        ASSERT_FALSE(vist[static_cast<size_t>(r[i].posicio)]) << nom;
        vist[static_cast<size_t>(r[i].posicio)] = true;
    }
}

// tipus picks the shape, 0 to 6, and n may be 0, giving an empty vector. The generator comes by
// reference, so a call goes on from where the last one stopped instead of repeating its numbers.
std::vector<int32_t> Claus(size_t n, int tipus, std::mt19937& aleatori)
{
    std::vector<int32_t> c(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t k = static_cast<int32_t>(i);
        switch (tipus) {
        case 0: c[i] = static_cast<int32_t>(aleatori() % 1000000); break;  // random
        case 1: c[i] = static_cast<int32_t>(aleatori() % 3); break;        // many equal keys
        case 2: c[i] = 7; break;                                           // all equal
        case 3: c[i] = k; break;                                           // sorted
        case 4: c[i] = -k; break;                                          // reversed
        case 5: c[i] = std::min(k, static_cast<int32_t>(n) - k); break;    // organ pipe
        // Even places hold 2 and odd places a number from 0 to 4, so at least half the keys are
        // equal while the others may fall on either side of them.
        case 6: c[i] = static_cast<int32_t>(i % 2 ? aleatori() % 5 : 2); break;
        }
    }
    return c;
}

}  // namespace

// Twelve sizes by seven shapes make 84 sorts. Sizes 9 and 10 stand on either side of the change
// from insertion sort to partitioning. With size 0 the vector's data() may be null, so the sort
// has to cope with having no cell at all.
TEST(OrdenaVector, SortsLikeTheReferenceOnManyShapes)
{
    std::mt19937 aleatori(12345);
    for (size_t n : {0, 1, 2, 3, 8, 9, 10, 11, 17, 100, 1000, 5000})
        for (int tipus = 0; tipus <= 6; ++tipus)
            ComprovaOrdenacio(Claus(n, tipus, aleatori), "n=" + std::to_string(n) + " shape " + std::to_string(tipus));
}

// Sorts cells of 1, 2, 8 and 608 bytes. Equal plain numbers cannot be told apart, so comparing
// whole arrays with the result of std::sort holds even if equal cells have changed places.
TEST(OrdenaVector, EveryCellSize)
{
    std::mt19937 aleatori(7);
    std::vector<uint8_t> bytes(500);
    std::vector<uint16_t> curts(500);
    std::vector<double> reals(500);
    for (size_t i = 0; i < 500; ++i) {
        bytes[i] = static_cast<uint8_t>(aleatori());
        curts[i] = static_cast<uint16_t>(aleatori() % 50);
        reals[i] = static_cast<double>(aleatori() % 1000) / 7.0;
    }
    // Both bytes are widened to int before the subtraction, so the result lies between -255 and
    // 255 and cannot overflow. The 16-bit version below stays within 65535 either way for the same
    // reason.
    auto compara_bytes = [](const void* a, const void* b) {
        return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
    };
    auto compara_curts = [](const void* a, const void* b) {
        return *static_cast<const uint16_t*>(a) - *static_cast<const uint16_t*>(b);
    };
    auto b = bytes;
    auto c = curts;
    auto r = reals;
    OrdenaVector(b.data(), b.size(), 1, compara_bytes);
    OrdenaVector(c.data(), c.size(), 2, compara_curts);
    OrdenaVector(r.data(), r.size(), sizeof(double), ComparaDoublesCreixent);
    std::sort(bytes.begin(), bytes.end());
    std::sort(curts.begin(), curts.end());
    std::sort(reals.begin(), reals.end());
    EXPECT_EQ(b, bytes);
    EXPECT_EQ(c, curts);
    EXPECT_EQ(r, reals);

    std::vector<double> decreixent = reals;
    OrdenaVector(decreixent.data(), decreixent.size(), sizeof(double), ComparaDoublesDecreixent);
    EXPECT_TRUE(std::is_sorted(decreixent.rbegin(), decreixent.rend()));

    // Records wider than the swap buffer keep all their bytes.
    std::vector<RegistreAmple> amples(300);
    for (size_t i = 0; i < amples.size(); ++i) {
        amples[i].clau = static_cast<int32_t>(aleatori() % 40);
        amples[i].posicio = static_cast<int32_t>(i);
        // Ties the filler to posicio: record 260 is filled with the byte 9, since 260 - 251 = 9. A
        // chunk left behind in a swap then shows as a byte that does not match its record.
        std::memset(amples[i].farciment, static_cast<int>(i % 251), sizeof amples[i].farciment);
    }
    OrdenaVector(amples.data(), amples.size(), sizeof(RegistreAmple), ComparaRegistresAmples);
    for (size_t i = 0; i < amples.size(); ++i) {
        if (i > 0) {
            ASSERT_LE(amples[i - 1].clau, amples[i].clau);
        }
        const RegistreAmple& a = amples[i];
        // The fillers reach 250 and char may be signed, in which case 200 would read as -56; the
        // cast brings back the value that was stored.
        for (char f : a.farciment)
            ASSERT_EQ(static_cast<unsigned char>(f), a.posicio % 251);
    }
}

TEST(OrdenaVector, NineCellsByInsertionAloneTenByOnePartition)
{
    // Nine cells: insertion sort, so sorted input costs 8 comparisons and equal
    // keys keep their order.
    std::vector<int32_t> nou = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    comptador = {};
    OrdenaVector(nou.data(), nou.size(), 4, ComparaEntersComptant);
    // Each of cells 2 to 9 is compared once with its left neighbour and found in place: 9 - 1 = 8.
    EXPECT_EQ(comptador.crides, 8u);

    std::vector<Registre> r = Registres({3, 1, 3, 1, 2, 3, 1, 2, 2});
    OrdenaVector(r.data(), r.size(), sizeof(Registre), ComparaRegistres);
    std::vector<int32_t> posicions;
    for (const Registre& x : r)
        posicions.push_back(x.posicio);
    // Key 1 stood at 1, 3 and 6, key 2 at 4, 7 and 8, and key 3 at 0, 2 and 5. The positions still
    // rise within each group, as a stable sort leaves them.
    EXPECT_EQ(posicions, (std::vector<int32_t>{1, 3, 6, 4, 7, 8, 0, 2, 5}));

    // Ten cells: the first comparisons choose the median of cells 3, 6 and 8
    // (counted from 1).
    std::vector<int32_t> deu = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    comptador = {};
    OrdenaVector(deu.data(), deu.size(), 4, ComparaEntersComptant);
    EXPECT_EQ(deu, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_GE(comptador.celles.size(), 2u);
    // Counted from 0 the places are 2, 5 and 7, holding 7, 4 and 2 at the start, so the median is
    // 4. The addresses still hold after the sort, because it works in place and the vector does
    // not reallocate.
    std::set<const void*> mediana = {&deu[2], &deu[5], &deu[7]};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(mediana.count(comptador.celles[i].first)) << i;
        EXPECT_TRUE(mediana.count(comptador.celles[i].second)) << i;
    }
}

TEST(OrdenaVector, EqualCellsFallIntoThePivotBlock)
{
    // 10,000 equal cells: one partition step, about one comparison per cell.
    std::vector<int32_t> iguals(10000, 42);
    comptador = {};
    OrdenaVector(iguals.data(), iguals.size(), 4, ComparaEntersComptant);
    // One comparison with the pivot per cell and 3 for the median make 10,003. Halving the array
    // again and again would cost about 13 comparisons per cell instead.
    EXPECT_LE(comptador.crides, iguals.size() + 3);

    // Two keys only: each partition leaves at most one side, so the work stays
    // linear instead of quadratic.
    std::vector<int32_t> dues(10000);
    for (size_t i = 0; i < dues.size(); ++i)
        dues[i] = static_cast<int32_t>(i % 2);
    comptador = {};
    OrdenaVector(dues.data(), dues.size(), 4, ComparaEntersComptant);
    EXPECT_TRUE(std::is_sorted(dues.begin(), dues.end()));
    // The limit is 40,000, four comparisons per cell; a quadratic sort would make tens of
    // millions.
    EXPECT_LT(comptador.crides, 4 * dues.size());
}

namespace {

std::vector<int32_t> interior = {5, 3, 9, 1};
// Runs a full sort while another one is waiting for its answer. If OrdenaVector kept its pivot,
// callback or spare cell in shared variables, the inner call would overwrite those of the outer
// one.
int ComparaQueOrdena(const void* a, const void* b)
{
    std::vector<int32_t> copia = interior;
    OrdenaVector(copia.data(), copia.size(), 4, ComparaEntersCreixent);
    EXPECT_EQ(copia, (std::vector<int32_t>{1, 3, 5, 9}));
    return ComparaEntersCreixent(a, b);
}

}  // namespace

TEST(OrdenaVector, ACallbackMaySortToo)
{
    // Thirteen cells are more than the nine handled by insertion alone, so the inner sorts also
    // run in the middle of a partition.
    std::vector<int32_t> v = {20, 3, 14, 1, 9, 12, 7, 18, 5, 11, 2, 16, 0};
    OrdenaVector(v.data(), v.size(), 4, ComparaQueOrdena);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST(IntercanviaCelles, EachSizeAndInverteixVector)
{
    for (size_t s : {1, 2, 3, 4, 8, 256, 257, 700}) {
        std::vector<char> a(s), b(s);
        for (size_t i = 0; i < s; ++i) {
            // At the same place a holds i and b holds 255 - i (modulo 256). These are never equal,
            // because 2i = 255 has no whole solution, so a byte the swap missed is bound to show.
            a[i] = static_cast<char>(i);
            b[i] = static_cast<char>(255 - i % 256);
        }
        auto a0 = a, b0 = b;
        IntercanviaCelles(a.data(), b.data(), s);
        EXPECT_EQ(a, b0) << s;
        EXPECT_EQ(b, a0) << s;
    }
    std::vector<int32_t> v = {1, 2, 3, 4, 5};
    int32_t lliure;
    InverteixVector(v.data(), 4, v.size(), &lliure);
    EXPECT_EQ(v, (std::vector<int32_t>{5, 4, 3, 2, 1}));
    // Reverses the first four cells of 5, 4, 3, 2, 1 and leaves the fifth alone, so the count
    // given, not the vector's size, sets the limit.
    InverteixVector(v.data(), 4, 4, &lliure);
    EXPECT_EQ(v, (std::vector<int32_t>{2, 3, 4, 5, 1}));
}

// --- Searches ----------------------------------------------------------------

namespace {

// The result of a position search must be an equal cell, else the last
// smaller cell, else -1.
bool PosicioValida(const std::vector<int32_t>& v, int32_t clau, ptrdiff_t r)
{
    if (r >= 0 && v[static_cast<size_t>(r)] == clau)
        return true;
    auto primer_no_menor = std::lower_bound(v.begin(), v.end(), clau);
    if (primer_no_menor != v.end() && *primer_no_menor == clau)
        return false;  // an equal cell exists and was not given
    // In 0, 2, 4 the key 3 has its lower bound at index 2, so r must be 1. Key -1 has it at 0, so
    // r must be -1, as it must for an empty vector.
    return r == (primer_no_menor - v.begin()) - 1;
}

}  // namespace

// Gives the same key and hint to the whole family of searches and checks them against std::count
// and std::lower_bound. A hint is advice on where to start: it may change which of several equal
// cells is given, but not whether the answer is right.
TEST(Cerca, HintedSearchesAgreeWithTheDefinition)
{
    // Distinct and repeated cells, every key around them, every hint.
    std::vector<std::vector<int32_t>> vectors = {{}, {4}};
    for (size_t n : {2, 3, 7, 16, 33}) {
        std::vector<int32_t> distints, repetits;
        for (size_t i = 0; i < n; ++i) {
            distints.push_back(static_cast<int32_t>(2 * i));
            repetits.push_back(static_cast<int32_t>(2 * (i / 3)));
        }
        vectors.push_back(distints);
        vectors.push_back(repetits);
    }
    for (const auto& v : vectors) {
        const ptrdiff_t n = static_cast<ptrdiff_t>(v.size());
        for (int32_t clau = -2; clau <= 2 * static_cast<int32_t>(n) + 1; ++clau) {
            size_t iguals = static_cast<size_t>(std::count(v.begin(), v.end(), clau));
            ptrdiff_t primer_igual = std::lower_bound(v.begin(), v.end(), clau) - v.begin();

            ptrdiff_t r = CercaPosicioInsercio(&clau, v.data(), v.size(), 4, ComparaEntersCreixent);
            EXPECT_TRUE(PosicioValida(v, clau, r)) << "n=" << n << " key " << clau << " gave " << r;
            void* e = CercaElementBinari(&clau, v.data(), v.size(), 4, ComparaEntersCreixent);
            EXPECT_EQ(e != nullptr, iguals > 0);
            if (e) {
                EXPECT_EQ(*static_cast<int32_t*>(e), clau);
            }

            // The hints -1, n and n + 1 lie outside the array, so the searches must accept a hint
            // that is no valid index.
            for (ptrdiff_t pista = -1; pista <= n + 1; ++pista) {
                SCOPED_TRACE("n=" + std::to_string(n) + " key " + std::to_string(clau) + " hint " +
                             std::to_string(pista));
                r = CercaBinariaAmbPista(&clau, v.data(), v.size(), 4, ComparaEntersCreixent, pista);
                EXPECT_TRUE(PosicioValida(v, clau, r)) << r;

                ptrdiff_t index = CercaIndexBinari(&clau, v.data(), v.size(), 4, ComparaEntersCreixent, pista);
                if (iguals) {
                    EXPECT_EQ(v[static_cast<size_t>(index)], clau);
                } else {
                    EXPECT_EQ(index, -1);
                }
                void* adreca = CercaElementAmbPista(&clau, v.data(), v.size(), 4, ComparaEntersCreixent, pista);
                EXPECT_EQ(adreca, iguals ? static_cast<const void*>(&v[static_cast<size_t>(index)]) : nullptr);

                size_t nombre = 99;
                ptrdiff_t rang = CercaRangIguals(&clau, v.data(), v.size(), 4, ComparaEntersCreixent, pista, nombre);
                // Here it is not enough to give some equal cell: the run must begin at the first
                // one. Key 2 in 0, 0, 0, 2, 2, 2, 4 gives start 3 and count 3 whatever the hint.
                EXPECT_EQ(rang, iguals ? primer_igual : -1);
                EXPECT_EQ(nombre, iguals);
            }
        }
    }
}

TEST(Cerca, InsertionPositionEdgesAndHintCost)
{
    std::vector<int32_t> v = {10, 20, 30, 40, 50, 60, 70, 80};
    struct Cas {
        int32_t clau;
        ptrdiff_t esperat;
    };
    for (const Cas& c : std::vector<Cas>{{5, -1}, {10, 0}, {40, 3}, {45, 3}, {80, 7}, {99, 7}})
        EXPECT_EQ(CercaPosicioInsercio(&c.clau, v.data(), v.size(), 4, ComparaEntersCreixent), c.esperat) << c.clau;

    // With the hint on the right answer the key meets at most three cells.
    for (ptrdiff_t h = 0; h < 8; ++h)
        for (int32_t clau : {v[static_cast<size_t>(h)], v[static_cast<size_t>(h)] + 5}) {
            comptador = {};
            EXPECT_EQ(CercaBinariaAmbPista(&clau, v.data(), v.size(), 4, ComparaEntersComptant, h), h);
            // For key 45 with hint 3, comparing with 40 and then with 50 is enough to settle the
            // answer.
            EXPECT_LE(comptador.crides, 3u) << clau;
        }
    int32_t petit = 1;
    comptador = {};
    EXPECT_EQ(CercaBinariaAmbPista(&petit, v.data(), v.size(), 4, ComparaEntersComptant, 0), -1);
    // Index 0 has no cell before it, so once the key proves smaller than that cell there is
    // nothing left to compare.
    EXPECT_EQ(comptador.crides, 1u);
}

TEST(InsereixEnVectorOrdenat, EveryPlaceAndValue)
{
    const std::vector<int32_t> ordenat = {10, 20, 20, 30, 40, 50, 60};
    for (size_t i = 0; i < ordenat.size(); ++i)
        for (int32_t valor : {5, 10, 15, 20, 25, 40, 45, 60, 65}) {
            std::vector<int32_t> v = ordenat;
            v[i] = valor;
            int32_t lliure;
            // With 15 in the last place the array is 10, 20, 20, 30, 40, 50, 15: one cell out of
            // order in an otherwise sorted array. The call moves it to index 1 and returns its new
            // address, since &v[i] now holds 50.
            void* nou = InsereixEnVectorOrdenat(&v[i], &lliure, v.data(), v.size(), 4, ComparaEntersCreixent);
            std::vector<int32_t> esperat = v;
            std::sort(esperat.begin(), esperat.end());
            EXPECT_EQ(v, esperat) << "index " << i << " value " << valor;
            EXPECT_EQ(*static_cast<int32_t*>(nou), valor);
        }
}

// --- Repeated cells and intersections -------------------------------------------

TEST(Repetits, DetectFindAndRemove)
{
    struct Cas {
        std::string celles;
        int te_repetits;
        ptrdiff_t inici;  // run start, -1 none
        size_t longitud;
        std::string sense_repetits;
    };
    // In AABBBC the answer is the run AA, at 0 with length 2: the first run, not the longest.
    for (const Cas& c : std::vector<Cas>{{"", 0, -1, 0, ""},
                                         {"A", 0, -1, 0, "A"},
                                         {"ABC", 0, -1, 0, "ABC"},
                                         {"AABBBC", 1, 0, 2, "ABC"},
                                         {"ABBBC", 1, 1, 3, "ABC"},
                                         {"ABCC", 1, 2, 2, "ABC"},
                                         {"AAAA", 1, 0, 4, "A"}}) {
        auto compara = [](const void* a, const void* b) {
            return *static_cast<const char*>(a) - *static_cast<const char*>(b);
        };
        std::string v = c.celles;
        EXPECT_EQ(TeElementsRepetits(v.data(), v.size(), 1, compara), c.te_repetits) << v;
        // Starts as a valid address, so a search that finds nothing has to set it to null itself;
        // the 99 below does the same for the length.
        void* adreca = &v;
        size_t longitud = 99;
        EXPECT_EQ(CercaRepetitsConsecutius(v.data(), v.size(), 1, compara, nullptr, adreca, longitud), c.te_repetits);
        EXPECT_EQ(adreca, c.inici < 0 ? nullptr : v.data() + c.inici) << v;
        EXPECT_EQ(longitud, c.longitud) << v;
        size_t n = v.size();
        // n goes in as the number of cells and comes out as the number kept. The string itself
        // does not shrink, so what counts is its first n characters: AABBBC leaves n = 3.
        EliminaRepetitsConsecutius(v.data(), n, 1, compara);
        EXPECT_EQ(v.substr(0, n), c.sense_repetits);
    }

    // With a key: the first run of that key.
    std::string v = "AABBBC";
    char clau = 'B';
    void* adreca;
    size_t longitud;
    auto compara = [](const void* a, const void* b) {
        return *static_cast<const char*>(a) - *static_cast<const char*>(b);
    };
    EXPECT_EQ(CercaRepetitsConsecutius(v.data(), v.size(), 1, compara, &clau, adreca, longitud), 1);
    EXPECT_EQ(adreca, v.data() + 2);
    EXPECT_EQ(longitud, 3u);
    EXPECT_EQ(CercaPrimerRepetit(v.data(), v.size(), 1, compara, &clau, adreca), 1);
    EXPECT_EQ(adreca, v.data() + 2);
    clau = 'C';
    EXPECT_EQ(CercaPrimerRepetit(v.data(), v.size(), 1, compara, &clau, adreca), 0);
    EXPECT_EQ(adreca, nullptr);
}

TEST(Interseccio, SortedAndUnsorted)
{
    std::vector<int32_t> primer = {1, 3, 5}, segon = {0, 1, 2, 3}, sortida(3, -9);
    EXPECT_EQ(CalculaInterseccioVectorsOrdenats(sortida.data(), 4, primer.data(), 3, segon.data(), 4,
                                                ComparaEntersCreixent),
              2u);
    EXPECT_EQ(sortida, (std::vector<int32_t>{1, 3, -9}));

    // Stops once as many cells as the first array holds have been copied.
    std::vector<int32_t> u = {7}, moltes = {7, 7, 7};
    int32_t una = 0;
    // una has room for one cell. Without the stop, the three 7s of the second array would be
    // copied past it.
    EXPECT_EQ(CalculaInterseccioVectorsOrdenats(&una, 4, u.data(), 1, moltes.data(), 3, ComparaEntersCreixent), 1u);
    EXPECT_EQ(una, 7);

    std::vector<int32_t> a = {9, 4, 1, 7}, b = {7, 2, 9, 3}, s(4, -9);
    // Accepts unsorted arrays but sorts both in place first, so the caller loses the order they
    // had; the next two checks fix that as expected behaviour.
    EXPECT_EQ(CalculaInterseccioVectors(s.data(), 4, a.data(), 4, b.data(), 4, ComparaEntersCreixent), 2u);
    EXPECT_EQ(a, (std::vector<int32_t>{1, 4, 7, 9}));
    EXPECT_EQ(b, (std::vector<int32_t>{2, 3, 7, 9}));
    EXPECT_EQ(s, (std::vector<int32_t>{7, 9, -9, -9}));
}

// --- String lists and compare callbacks ------------------------------------------

TEST(Cadenes, SortWithoutRepeatsFreeAndWalk)
{
    std::vector<std::string> v = {"b", "a", "b", ""};
    EXPECT_EQ(OrdenaCadenesSenseRepetits(v), 1);
    EXPECT_EQ(v, (std::vector<std::string>{"", "a", "b"}));
    std::vector<std::string> bytes = {"\xE9", "z", "Z", "z"};  // by bytes: 'Z' < 'z' < 0xE9
    OrdenaCadenesSenseRepetits(bytes);
    EXPECT_EQ(bytes, (std::vector<std::string>{"Z", "z", "\xE9"}));

    AlliberaLlistaCadenesIPunter(v);
    EXPECT_TRUE(v.empty());
    std::vector<std::string> noms = {"x", "y"};
    AlliberaLlistaNomsCompactadaIPunter(noms);
    EXPECT_TRUE(noms.empty());

    // The callbacks below capture nothing, so the words they collect need static storage. It is
    // cleared before each use, or the words of an earlier walk would remain.
    static std::vector<std::string> vistes;
    vistes.clear();
    // The length is passed because the text has zeros inside: 3 + 4 + 1 + 5 bytes and the
    // literal's own closing zero make 14. The empty string after "dos" ends the list, so "tres" is
    // not visited.
    AplicaALlistaDobleNul(std::string_view("un\0dos\0\0tres\0", 14), [](std::string_view s) { vistes.emplace_back(s); });
    EXPECT_EQ(vistes, (std::vector<std::string>{"un", "dos"}));
    vistes.clear();
    AplicaALlistaDobleNul(std::string_view("\0", 1), [](std::string_view s) { vistes.emplace_back(s); });
    EXPECT_TRUE(vistes.empty());
}

TEST(Comparacions, Callbacks)
{
    auto signe = [](int x) { return (x > 0) - (x < 0); };
    struct Cas {
        FuncioComparacio compara;
        const char* a;
        const char* b;
        int esperat;
    };
    // The first argument is the prefix and sets how much is compared: "abc" matches "ABCdef", an
    // empty prefix matches "x", and "abc" against "AB" gives 1 because the text ends first. '_'
    // (95) lies between 'C' (67) and 'c' (99), so the -1 shows that letters are folded to lower
    // case before comparing.
    for (const Cas& c : std::vector<Cas>{{ComparaPrefixSenseMajuscules, "abc", "ABCdef", 0},
                                         {ComparaPrefixSenseMajuscules, "abd", "ABCdef", 1},
                                         {ComparaPrefixSenseMajuscules, "ab_", "ABC", -1},  // '_' < 'c'
                                         {ComparaPrefixSenseMajuscules, "", "x", 0},
                                         {ComparaPrefixSenseMajuscules, "abc", "AB", 1},
                                         {ComparaPrefixSenseMajusculesInvers, "abc", "ABCdef", 0},
                                         {ComparaPrefixSenseMajusculesInvers, "abd", "ABCdef", -1},
                                         {ComparaPrefix, "abc", "abcdef", 0},
                                         {ComparaPrefix, "abc", "ABCdef", 1},
                                         {ComparaPrefix, "ab", "b", -1},
                                         {ComparaPrefix, "\xE9", "a", 1},  // bytes are unsigned
                                         {ComparaPrefixInvers, "abc", "abcdef", 0},
                                         {ComparaPrefixInvers, "ab", "b", 1}})
        EXPECT_EQ(signe(c.compara(c.a, c.b)), c.esperat) << c.a << " " << c.b;

    const char* x = "Alfa";
    const char* y = "alfa";
    const char* z = "beta";
    // The callback receives the addresses of cells that hold char pointers, hence &x and not x.
    // Case counts here: 'A' (65) comes before 'a' (97).
    EXPECT_LT(ComparaPuntersCadena(&x, &y), 0);
    EXPECT_EQ(ComparaNomSenseMajuscules(&x, &y), 0);
    EXPECT_LT(ComparaNomSenseMajuscules(&y, &z), 0);
    struct AmbNom {
        // Has to stay the first member: ComparaNomSenseMajuscules reads a char pointer at the
        // start of the cell and knows nothing of the rest.
        const char* nom;
        int valor;
    };
    std::vector<AmbNom> llista = {{"gamma", 1}, {"Beta", 2}, {"alfa", 3}};
    OrdenaVector(llista.data(), llista.size(), sizeof(AmbNom), ComparaNomSenseMajuscules);
    EXPECT_EQ(llista[0].valor, 3);
    EXPECT_EQ(llista[2].valor, 1);

    double d1 = 1.5, d2 = 2.5;
    EXPECT_EQ(ComparaDoublesCreixent(&d1, &d2), -1);
    EXPECT_EQ(ComparaDoublesCreixent(&d2, &d1), 1);
    EXPECT_EQ(ComparaDoublesCreixent(&d1, &d1), 0);
    EXPECT_EQ(ComparaDoublesDecreixent(&d1, &d2), 1);
    EXPECT_EQ(ComparaDoublesDecreixent(&d2, &d1), -1);
    int32_t e1 = -5, e2 = 3;
    EXPECT_EQ(ComparaEntersCreixent(&e1, &e2), -1);
    EXPECT_EQ(ComparaEntersCreixent(&e2, &e1), 1);
    // Read as signed it would be -2147483648 and come before 3, not after it.
    uint32_t n1 = 0x80000000u, n2 = 3;  // negative as a signed number
    EXPECT_EQ(ComparaNaturalsCreixent(&n1, &n2), 1);
    EXPECT_EQ(ComparaNaturalsCreixent(&n2, &n2), 0);
}
