// Copies, comparisons and frees of reference-system descriptors.
#include "georef/cataleg_prova.h"
#include "georef/constructor_sr.h"
#include "georef/copia_sr.h"

namespace {

using ProvaCopia = ProvaCataleg;

// Builds a system for the tests below, with messages on. A failure is recorded by EXPECT_TRUE,
// because ASSERT_TRUE cannot be used in a function that returns a value; the pointer may then be
// null and callers check it before use.
std::unique_ptr<DescriptorSistemaReferencia> S(const std::string& id, const Envolupant* ambit = nullptr)
{
    auto s = CreaDescriptorSistemaReferencia(id, ambit, std::nullopt, 1);
    EXPECT_TRUE(s) << id;
    return s;
}

// The three systems cover a datum that shares the system's ellipsoid, one that owns a different
// ellipsoid and one with 7 parameters.
TEST_F(ProvaCopia, CopiesShareOrOwnTheDatumEllipsoidAsTheSource)
{
    for (const char* id : {"UTM-31N-ED50", "PseudoMercator-WGS84", "GK3-DHDN"}) {
        SCOPED_TRACE(id);
        auto font = S(id);
        ASSERT_TRUE(font);
        DescriptorSistemaReferencia copia;
        // Old content in the target, to show that copying replaces it.
        copia.ID_GEODES = "old";
        ASSERT_EQ(CopiaDescriptorSistemaReferencia(copia, *font), 0);
        EXPECT_EQ(ComparaDescriptorsSistemaReferencia(&copia, font.get()), 0);
        EXPECT_EQ(copia.Datum.Elipsoide.has_value(), font->Datum.Elipsoide.has_value());
        // When the ellipsoid is shared, the copy must resolve to its own Elipsoide. An address
        // inside the source would dangle once the source was freed.
        EXPECT_EQ(&ElipsoideDatum(copia) == &copia.Elipsoide, !font->Datum.Elipsoide);
        // The copy is initialised and projects as the source does.
        double g[3] = {0.05, 0.7, 0}, a[3], b[3];
        // Both project longitude 0.05 and latitude 0.7 radians, and the results are compared
        // exactly, since equal constants and equal steps give the same bits.
        font->Projeccio.ProjeccioDirecta(*font, a, g);
        copia.Projeccio.ProjeccioDirecta(copia, b, g);
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(a[1], b[1]);
        // Freed, the source stays whole.
        AlliberaDescriptorDatum(copia.Datum, copia.Elipsoide);
        EXPECT_FALSE(copia.Datum.Elipsoide.has_value());
        AlliberaDescriptorProjeccio(copia.Projeccio);
        EXPECT_EQ(copia.Projeccio.NombreParametres, 0u);
        EXPECT_TRUE(font->Projeccio.Parametres.size() == font->Projeccio.NombreParametres);
    }
    DescriptorDatum d;
    DescriptorElipsoide e;
    auto font = S("PseudoMercator-WGS84");
    ASSERT_EQ(CopiaDescriptorDatum(d, e, font->Datum, font->Elipsoide), 0);
    EXPECT_EQ(ComparaDescriptorsDatum(&d, &font->Datum), 0);
    std::unique_ptr<DescriptorSistemaReferencia> cap;
    // Freeing an empty pointer is accepted. The pointer is taken by reference, so a freed one is
    // left null, as the last check shows.
    AlliberaDescriptorSistemaReferencia(cap);
    AlliberaDescriptorSistemaReferencia(font);
    EXPECT_FALSE(font);
}

TEST_F(ProvaCopia, ComparisonsAndTheirTolerances)
{
    auto a = S("UTM-31N-ED50"), b = S("utm-31n-ed50"), c = S("UTM-31N-ED50");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(ComparaDescriptorsSistemaReferencia(a.get(), c.get()), 0);
    EXPECT_EQ(ComparaDescriptorsSistemaReferencia(a.get(), b.get()), 1);  // identifiers exactly
    EXPECT_EQ(ComparaDescriptorsSistemaReferencia(nullptr, nullptr), 0);
    EXPECT_EQ(ComparaDescriptorsSistemaReferencia(a.get(), nullptr), 1);
    // Another area of use.
    const Envolupant ambit = {0, 0.05, 0.7, 0.72};
    auto d = S("UTM-31N-ED50", &ambit);
    EXPECT_EQ(ComparaDescriptorsProjeccio(&a->Projeccio, &d->Projeccio), 1);
    // The 17th significant digit does not count; the 14th does.
    c->Projeccio.FactorUnitats = 1 + 3e-16;
    // 3e-16 rounds to one step of a double above 1, about 2.2e-16, which the tolerance absorbs.
    // The 1e-13 below is some 450 such steps and counts as a difference.
    EXPECT_EQ(ComparaDescriptorsSistemaReferencia(a.get(), c.get()), 0);
    c->Projeccio.FactorUnitats = 1 + 1e-13;
    EXPECT_EQ(ComparaDescriptorsSistemaReferencia(a.get(), c.get()), 1);
    // Set back to 1 so that the later comparisons of a and c differ just in what each of them
    // changes.
    c->Projeccio.FactorUnitats = 1;
    // A 0 equals only a 0.
    ParametreProjeccio p, q;
    q.Valor = 1e-300;
    EXPECT_EQ(ComparaParametresProjeccio(&p, &q), 1);
    q.Valor = 0;
    q.STB_DESCPARPRJ = 5;
    EXPECT_EQ(ComparaParametresProjeccio(&p, &q), 1);
    q.STB_DESCPARPRJ = p.STB_DESCPARPRJ;
    q.DESCPARPRJ = "";
    EXPECT_EQ(ComparaParametresProjeccio(&p, &q), 1);  // none against an empty text
    // Unset deviations are equal.
    ParametresCanviDatum x, y;
    EXPECT_EQ(ComparaParametresCanviDatum(&x, &y), 0);
    // The tolerance is relative, so it also holds at 1e300, where a change of one part in 1e15 is
    // huge in absolute terms.
    y.S_DELTA_X = 1e300 * (1 + 1e-15);
    EXPECT_EQ(ComparaParametresCanviDatum(&x, &y), 0);
    y.ESCALAT = 1e-9;
    EXPECT_EQ(ComparaParametresCanviDatum(&x, &y), 1);
    // Operations by identity; the datum's ellipsoid as an ellipsoid.
    c->Datum.PasCanviDatum = nullptr;
    EXPECT_EQ(ComparaDescriptorsDatum(&a->Datum, &c->Datum, &a->Elipsoide, &c->Elipsoide), 1);
    c->Datum.PasCanviDatum = a->Datum.PasCanviDatum;
    c->Datum.Elipsoide = c->Elipsoide;  // owned, but equal to the shared one
    // The system ellipsoids are passed because a datum that shares one holds none itself. Without
    // them there would be nothing to set against the owned copy in c.
    EXPECT_EQ(ComparaDescriptorsDatum(&a->Datum, &c->Datum, &a->Elipsoide, &c->Elipsoide), 0);
    // 298 against the 297 of International 1924: a change in the datum's own ellipsoid must reach
    // the comparison of whole systems.
    c->Datum.Elipsoide->RECFLATT = 298;
    EXPECT_EQ(ComparaDescriptorsSistemaReferencia(a.get(), c.get()), 1);
    EXPECT_EQ(ComparaDescriptorsElipsoide(&a->Elipsoide, nullptr), 1);
}

}  // namespace
