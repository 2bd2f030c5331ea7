/*
 * Creates, copies, compares, empties and searches the band records of a raster layer and the set
 * that groups them. Copying and comparing run from the set to each band and from there to its
 * extent, quality trees, statistics and joined tables, with ComparaBD4 leading back to the generic
 * tables. Copies are built in a local object and moved into the destination at the end, so an
 * allocation failure caught by a copy function leaves its destination as it was. The files of
 * temporary joined tables need an order: without a shared owner they are deleted through the names
 * held in the joins, so before the joins are cleared.
 */
#include "dbf/bandes.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/majuscules.h"
#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/temps_fitxer.h"

namespace {

// NaN-free reals: equal within the suite's relative tolerance.
int DifReal(double a, double b) { return SonDiferentsAmbToleranciaDouble(a, b); }

}  // namespace

// make_unique value-initialises the set, so members not named here start with the defaults of
// their declaration. A new member that needs another starting value has to be set in this
// function.
std::unique_ptr<ConjuntBandes> CreaConjuntBandes()
{
    try {
        auto bandes = std::make_unique<ConjuntBandes>();
        bandes->unitats = '?';
        bandes->UnitatsLongitudOna = '?';
        bandes->UnitatsRadiancia = '?';
        bandes->AngleElevacioIluminacio = ANGLE_ILUMINACIO_NO_POSAT;
        bandes->AngleAzimutIluminacio = ANGLE_ILUMINACIO_NO_POSAT;
        bandes->GradacioTo = -1;
        bandes->CalibracioRadiometrica = 3;
        bandes->TractamentVariable = TRACTAMENT_NO_POSAT;
        return bandes;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// The set is created before the handle is touched, which is why a failure leaves the handle as it
// was. The DBF table has to go, because Implementacio answers with the table whenever there is
// one. NomREL and the aliases keep their values. The returned pointer stays owned by the handle.
ConjuntBandes* CreaBD4Raster(BD4& bd)
{
    std::unique_ptr<ConjuntBandes> bandes = CreaConjuntBandes();
    if (!bandes)
        return nullptr;
    bd.tipus = BD4_RASTER;
    bd.TipusRelacio = 2;
    bd.taula_dbf.reset();
    bd.bandes = std::move(bandes);
    return bd.bandes.get();
}

// A zero extent is not the same as an unset one: InicialitzaDescriptorBanda marks the unset state
// with 1e300.
void InicialitzaEnvolupantAZeros(Envolupant& env) { env.MinX = env.MaxX = env.MinY = env.MaxY = 0; }

// Meant for a freshly constructed band: names, sizes, joins and quality trees are not reset here,
// so a used record would keep them.
void InicialitzaDescriptorBanda(DescriptorBanda& banda)
{
    banda.ModeBanda = MODE_CAMP_VISIBLE;
    banda.TractamentVariable = 3;
    banda.unitats = '?';
    banda.UnitatsResolucio = '?';
    banda.Extensio.Env = Envolupant{1e300, 1e300, 1e300, 1e300};
    banda.Extensio.toler_env = 0;
    // ComparaExtensioCapa tests for this exact 1e300, so the mark must be the same in both places.
    banda.Extensio.CartographicPrincipalPointOfSymmetry = {1e300, 1e300, 1e300};
    InicialitzaBlocEstadistic(banda.Estadistics);
    banda.AngleElevacioIluminacio = ANGLE_ILUMINACIO_NO_POSAT;
    banda.AngleAzimutIluminacio = ANGLE_ILUMINACIO_NO_POSAT;
}

// An empty vector is also the right answer for n = 0, so the result alone shows a failure only
// when n is above zero.
std::vector<DescriptorBanda> CreaVectorBandes(size_t n)
{
    try {
        std::vector<DescriptorBanda> v(n);
        for (DescriptorBanda& b : v)
            InicialitzaDescriptorBanda(b);
        return v;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return {};
    }
}

FitxersTemporalsBanda::~FitxersTemporalsBanda()
{
    for (const std::string& nom : noms_) {
        // Destructors are noexcept by default, so an exception leaving this body would end the
        // program. With the try inside the loop, one name that fails does not stop the deletion of
        // the next ones.
        try {
            EsborraFitxer(nom);
        } catch (const std::bad_alloc&) {
            // A destructor cannot report: the file stays, as a failed deletion would.
        }
    }
}

// Two ways of deleting temporary tables exclude each other here: with a shared owner the band just
// gives up its share, and only without one are the files deleted by name. ModeBanda and the
// numeric members other than the extent and JoinsTemporals keep their values, so the record is
// emptied but not reset to the defaults of a new band.
void BuidaDescriptorBanda(DescriptorBanda& banda)
{
    if (banda.FitxersTemporals) {
        // Its owner deletes the files once no other copy of the band uses them.
        banda.FitxersTemporals.reset();
    } else if (banda.ModeBanda == MODE_CAMP_AMB_JOINS) {
        // CopiaDescriptorBanda sets this flag to 0 in its copies, so for tables deleted by name
        // the source band does it and those copies do not.
        if (banda.JoinsTemporals) {
            for (size_t i = 0; i < banda.join.size(); ++i) {
                const BD4& t = banda.join[i];
                if (t.taula_dbf && !t.taula_dbf->NomFitxer.empty()) {
                    EsborraFitxer(t.taula_dbf->NomFitxer);
                }
                // The REL that documents the table: its own, or the one beside the DBF.
                if (t.NomREL)
                    EsborraFitxer(*t.NomREL);
                else if (t.taula_dbf && !t.taula_dbf->NomFitxer.empty()) {
                    // The name is copied because CanviaExtensio changes its argument: for
                    // "tmp/cat.dbf" the second file to delete is "tmp/cat.rel".
                    std::string rel = t.taula_dbf->NomFitxer;
                    CanviaExtensio(rel, "rel");
                    EsborraFitxer(rel);
                }
            }
        }
    }
    // This has to follow the deletions above, which read the file names out of the joined tables.
    banda.join.clear();
    banda.JoinsTemporals = 0;
    AlliberaArbreQualitat(banda.qualitat);
    AlliberaArbreQualitat(banda.QualitatHoritzontal);
    InicialitzaEnvolupantAZeros(banda.Extensio.Env);
    banda.NomIndex.clear();
    banda.Nom.clear();
    banda.NomFitxer.clear();
    banda.UbicacioAlternativa.reset();
    banda.BaseAlternativa.reset();
    banda.separador.reset();
    banda.TextNODATA.reset();
}

int CopiaExtensioCapa(ExtensioCapa& desti, const ExtensioCapa& font)
{
    desti = font;
    return 0;
}

// The plain copy duplicates the joins and takes a share in FitxersTemporals, so the files live at
// least as long as the copy. The quality trees are then emptied and filled again through
// AfegeixArbreQualitat, whose result can be tested. A failure there gives 1 but the copy is still
// delivered; an exception gives 1 with desti unchanged.
int CopiaDescriptorBanda(DescriptorBanda& desti, const DescriptorBanda& font)
{
    try {
        DescriptorBanda copia = font;  // every owned member is a value
        copia.JoinsTemporals = 0;
        AlliberaArbreQualitat(copia.qualitat);
        AlliberaArbreQualitat(copia.QualitatHoritzontal);
        int r = 0;
        // The test stops at the first failure: if the first tree cannot be copied, the second one
        // stays emptied in the copy.
        if (AfegeixArbreQualitat(copia.qualitat, font.qualitat) != 0 ||
            AfegeixArbreQualitat(copia.QualitatHoritzontal, font.QualitatHoritzontal) != 0)
            r = 1;
        desti = std::move(copia);
        return r;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Members are copied one by one, so a new member of ConjuntBandes needs a line here and a test in
// ComparaConjuntsBandes. The copy stops at the first band that fails: if the second of three does,
// desti receives the first band alone, together with the general values, and the result is 1.
int CopiaConjuntBandes(ConjuntBandes& desti, const ConjuntBandes& font)
{
    try {
        ConjuntBandes copia;
        copia.nom = font.nom;
        copia.NomFitxer = font.NomFitxer;
        // Points to an entry of the common table of data types, which the set does not own, so
        // copying the pointer is enough.
        copia.TipusDades = font.TipusDades;
        copia.MidaFila = font.MidaFila;
        copia.TractamentVariable = font.TractamentVariable;
        copia.unitats = font.unitats;
        copia.MostrarUnitats = font.MostrarUnitats;
        copia.TeNODATA = font.TeNODATA;
        copia.TextNODATA = font.TextNODATA;
        copia.NODATA = font.NODATA;
        copia.DefinicioNODATA = font.DefinicioNODATA;
        copia.AngleElevacioIluminacio = font.AngleElevacioIluminacio;
        copia.AngleAzimutIluminacio = font.AngleAzimutIluminacio;
        copia.UnitatsLongitudOna = font.UnitatsLongitudOna;
        copia.BitsPerValor = font.BitsPerValor;
        copia.GradacioTo = font.GradacioTo;
        copia.CalibracioRadiometrica = font.CalibracioRadiometrica;
        copia.UnitatsRadiancia = font.UnitatsRadiancia;
        int resultat = 0;
        copia.Bandes.reserve(font.Bandes.size());
        for (const DescriptorBanda& b : font.Bandes) {
            DescriptorBanda nova;
            if (CopiaDescriptorBanda(nova, b) != 0) {
                resultat = 1;
                break;
            }
            copia.Bandes.push_back(std::move(nova));
        }
        desti = std::move(copia);
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int ComparaExtensioCapa(const ExtensioCapa* a, const ExtensioCapa* b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    if (ComparaEnvolupantsAmbTolerancia(&a->Env, &b->Env) != 0 || DifReal(a->toler_env, b->toler_env) ||
        a->GeographicIdentifierCode != b->GeographicIdentifierCode ||
        a->NivellHerenciaGeographicIdentifierCode != b->NivellHerenciaGeographicIdentifierCode ||
        a->CentreEscenaNominal != b->CentreEscenaNominal)
        return 1;
    for (size_t i = 0; i < 3; ++i) {
        const double x = a->CartographicPrincipalPointOfSymmetry[i], y = b->CartographicPrincipalPointOfSymmetry[i];
        // Two coordinates that both hold the unset mark 1e300 are equal without the tolerance
        // test. If just one is unset, as with 1e300 against 45.0, the test runs on the pair.
        if ((x != 1e300 || y != 1e300) && DifReal(x, y))
            return 1;
    }
    return ComparaEnvolupantsAmbTolerancia(&a->EnvGlobal, &b->EnvGlobal) != 0 ? 1 : 0;
}

// TipusDades is compared by address, as its values are entries of one table. JoinsTemporals and
// FitxersTemporals are left out, so a copy, whose flag is cleared, can still equal its source. The
// flags matter only to ComparaBD4, which receives them for the joined tables.
int ComparaDescriptorsBanda(const DescriptorBanda* a, const DescriptorBanda* b, unsigned flags)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    const DescriptorBanda& x = *a;
    const DescriptorBanda& y = *b;
    if (x.NomIndex != y.NomIndex || x.Nom != y.Nom || x.NomFitxer != y.NomFitxer || x.Canal != y.Canal ||
        x.DescripcioBanda != y.DescripcioBanda || x.Columnes != y.Columnes || x.Files != y.Files ||
        DifReal(x.CostatCellaX, y.CostatCellaX) || DifReal(x.CostatCellaY, y.CostatCellaY) ||
        DifReal(x.ResolucioEscanneigX, y.ResolucioEscanneigX) || DifReal(x.ResolucioEscanneigY, y.ResolucioEscanneigY) ||
        x.TipusDades != y.TipusDades || x.MidaFila != y.MidaFila || x.UbicacioAlternativa != y.UbicacioAlternativa ||
        x.BaseAlternativa != y.BaseAlternativa || x.separador != y.separador || x.MarcaEnllac != y.MarcaEnllac ||
        x.ModeBanda != y.ModeBanda)
        return 1;
    // The modes are already known to be equal, so testing one side is enough. Joins are compared
    // by position: the same tables in another order make the bands different.
    if (x.ModeBanda == MODE_CAMP_AMB_JOINS) {
        if (x.join.size() != y.join.size())
            return 1;
        for (size_t j = 0; j < x.join.size(); ++j)
            if (ComparaBD4(&x.join[j], &y.join[j], flags) != 0)
                return 1;
    }
    if (x.TractamentVariable != y.TractamentVariable || x.unitats != y.unitats || x.MostrarUnitats != y.MostrarUnitats ||
        x.TeNODATA != y.TeNODATA || x.TextNODATA != y.TextNODATA || DifReal(x.NODATA, y.NODATA) ||
        x.DefinicioNODATA != y.DefinicioNODATA || DifReal(x.resolution, y.resolution) ||
        DifReal(x.ResolutionY, y.ResolutionY) || x.UnitatsResolucio != y.UnitatsResolucio ||
        x.EquivalentScaleDenominator != y.EquivalentScaleDenominator ||
        !SonIgualsArbresQualitat(x.QualitatHoritzontal, y.QualitatHoritzontal) ||
        ComparaExtensioCapa(&x.Extensio, &y.Extensio) != 0 || ComparaBlocsEstadistics(&x.Estadistics, &y.Estadistics) != 0 ||
        !SonIgualsArbresQualitat(x.qualitat, y.qualitat) ||
        DifReal(x.AngleElevacioIluminacio, y.AngleElevacioIluminacio) ||
        DifReal(x.AngleAzimutIluminacio, y.AngleAzimutIluminacio) ||
        ComparaInfoEspectralBanda(x.InfoEspectral ? &*x.InfoEspectral : nullptr,
                                  y.InfoEspectral ? &*y.InfoEspectral : nullptr) != 0)
        return 1;
    return 0;
}

int ComparaConjuntsBandes(const ConjuntBandes* a, const ConjuntBandes* b, unsigned flags)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    // Equal sizes are checked first because the loop below uses the index of one set in the other.
    if (a->Bandes.size() != b->Bandes.size() || a->nom != b->nom)
        return 1;
    for (size_t i = 0; i < a->Bandes.size(); ++i)
        if (ComparaDescriptorsBanda(&a->Bandes[i], &b->Bandes[i], flags) != 0)
            return 1;
    if (a->NomFitxer != b->NomFitxer || a->TipusDades != b->TipusDades || a->MidaFila != b->MidaFila ||
        a->TractamentVariable != b->TractamentVariable || a->unitats != b->unitats ||
        a->MostrarUnitats != b->MostrarUnitats || a->TeNODATA != b->TeNODATA || a->TextNODATA != b->TextNODATA ||
        DifReal(a->NODATA, b->NODATA) || a->DefinicioNODATA != b->DefinicioNODATA ||
        DifReal(a->AngleElevacioIluminacio, b->AngleElevacioIluminacio) ||
        DifReal(a->AngleAzimutIluminacio, b->AngleAzimutIluminacio) || a->UnitatsLongitudOna != b->UnitatsLongitudOna ||
        a->BitsPerValor != b->BitsPerValor || a->GradacioTo != b->GradacioTo ||
        a->CalibracioRadiometrica != b->CalibracioRadiometrica || a->UnitatsRadiancia != b->UnitatsRadiancia)
        return 1;
    return 0;
}

// Dropping the set alone would not delete temporary tables that have no shared owner;
// BuidaDescriptorBanda does that, so it runs on each band first. A null pointer is accepted, and
// the pointer is null afterwards.
void AlliberaConjuntBandes(std::unique_ptr<ConjuntBandes>& bandes)
{
    if (bandes)
        for (DescriptorBanda& b : bandes->Bandes)
            BuidaDescriptorBanda(b);
    bandes.reset();
}

int MouBanda(ConjuntBandes* bandes, int de, int a)
{
    if (!bandes)
        return 1;
    const auto n = static_cast<long long>(bandes->Bandes.size());
    if (de < 0 || a < 0 || de >= n || a >= n)
        return 1;
    auto& v = bandes->Bandes;
    // Each rotation touches just the stretch between the two places. With A B C D, moving 0 to 2
    // gives B C A D, and moving 3 to 1 gives A D B C. Equal places change nothing and still return
    // 0.
    if (de < a)
        std::rotate(v.begin() + de, v.begin() + de + 1, v.begin() + a + 1);
    else if (de > a)
        std::rotate(v.begin() + a, v.begin() + de, v.begin() + de + 1);
    return 0;
}

int IntercanviaBandes(ConjuntBandes* bandes, int a, int b)
{
    if (!bandes)
        return 1;
    const auto n = static_cast<long long>(bandes->Bandes.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return 1;
    if (a != b)
        std::swap(bandes->Bandes[static_cast<size_t>(a)], bandes->Bandes[static_cast<size_t>(b)]);
    return 0;
}

// An empty name is replaced by the file name without its path, and a language out of range means
// no description. A description that does not fit is dropped whole, never cut.
std::string DonaNomBandaPerMostrar(const DescriptorBanda* banda, int idioma)
{
    constexpr long long MIDA = 512;
    if (!banda)
        return {};
    const std::string paraula = stb(0, 9222);
    std::string nom = banda->Nom.empty() ? std::string(DonaNomSenseAdreca(banda->NomFitxer)) : banda->Nom;
    nom = Retalla(nom);
    const std::string descripcio =
        idioma >= 0 && idioma < NOMBRE_IDIOMES_DESCRIPCIO ? banda->DescripcioBanda[static_cast<size_t>(idioma)] : std::string();
    // Reserves one character for the space after the word, two for possible quotes and two for ":
    // ". With a word of 4, a name of 10 and a description of 100 characters, 512 - 4 - 1 - 10 - 2
    // - 2 - 100 leaves 393, so the long form is used.
    const long long lliure = MIDA - static_cast<long long>(paraula.size()) - 1 - static_cast<long long>(nom.size()) - 2 -
                             2 - static_cast<long long>(descripcio.size());
    if (!descripcio.empty() && lliure > 0) {
        PosaEntreCometesSiTeEspais(nom);
        return paraula + " " + nom + ": " + descripcio;
    }
    // Quotes are added after the cut, so a long name cannot lose its closing quote. With a word of
    // 4 characters the limit passed is 505.
    const long long limit = 509 - static_cast<long long>(paraula.size());
    nom = limit > 0 ? CopiaCadenaLimitada(nom, static_cast<size_t>(limit)) : std::string();
    PosaEntreCometesSiTeEspais(nom);
    return paraula + " " + nom;
}

namespace {

template <typename Camp>
int EsLliure(const ConjuntBandes& bandes, const std::string& text, int excepte, Camp camp)
{
    for (size_t i = 0; i < bandes.Bandes.size(); ++i) {
        if (static_cast<int>(i) == excepte)
            continue;
        const std::string& t = camp(bandes.Bandes[i]);
        // Empty texts never count as taken, so asking for an empty text always gives 1. The
        // comparison is exact, case included.
        if (!t.empty() && t == text)
            return 0;
    }
    return 1;
}

template <typename Camp>
std::optional<std::string> Unic(const ConjuntBandes& bandes, const std::string& base, Camp camp)
{
    if (EsLliure(bandes, base, -1, camp))
        return base;
    // With "3" and "3_2" already taken, the result is "3_3".
    for (int n = 2; n < 100000; ++n) {
        std::string prova = base + "_" + std::to_string(n);
        if (EsLliure(bandes, prova, -1, camp))
            return prova;
    }
    MostraErrorIntern(__LINE__, "bandes");
    return std::nullopt;
}

const std::string& NomDe(const DescriptorBanda& b) { return b.Nom; }
const std::string& IndexDe(const DescriptorBanda& b) { return b.NomIndex; }

}  // namespace

// When a band is being renamed, its own index goes in excepte so that its current name is no
// clash; -1 tests all the bands.
int EsNomBandaLliure(const ConjuntBandes& bandes, const std::string& nom, int excepte)
{
    return EsLliure(bandes, nom, excepte, NomDe);
}

int EsIndexBandaLliure(const ConjuntBandes& bandes, const std::string& index, int excepte)
{
    return EsLliure(bandes, index, excepte, IndexDe);
}

std::optional<std::string> DonaNomBandaUnic(const ConjuntBandes& bandes, const std::string& base)
{
    return Unic(bandes, base, NomDe);
}

// Names and index texts are separate spaces: a text used as the name of a band is still free as an
// index.
std::optional<std::string> DonaIndexBandaUnic(const ConjuntBandes& bandes, const std::string& base)
{
    return Unic(bandes, base, IndexDe);
}

// The index text always comes from the position, even when a name is given. In a set of three
// bands the new one gets "4", or "4_2" if "4" is taken. The band is finished in a local record
// before it is appended, so the set is unchanged when the result is 1. Its channel remains that of
// the source band.
int AfegeixCopiaBanda(ConjuntBandes* bandes, const std::optional<std::string>& nom,
                      const std::optional<std::string>& fitxer, size_t font)
{
    if (!bandes || !fitxer || font >= bandes->Bandes.size())
        return 1;
    if (nom && !EsNomBandaLliure(*bandes, *nom, -1))
        return 1;
    try {
        const std::string posicio = std::to_string(bandes->Bandes.size() + 1);
        std::optional<std::string> nou_nom = nom ? nom : DonaNomBandaUnic(*bandes, posicio);
        std::optional<std::string> index = DonaIndexBandaUnic(*bandes, posicio);
        if (!nou_nom || !index)
            return 1;
        DescriptorBanda nova;
        if (CopiaDescriptorBanda(nova, bandes->Bandes[font]) != 0)
            return 1;
        nova.NomFitxer = *fitxer;
        nova.Nom = *nou_nom;
        nova.NomIndex = *index;
        bandes->Bandes.push_back(std::move(nova));
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

#include "general/cami.h"
#include "general/fitxers.h"

// The cheap comparison of paths runs over all the bands before EsElMateixFitxer is tried. A later
// band with an equal path therefore wins over an earlier one that names the same file in another
// way.
int CercaBandaPerFitxerICanal(const ConjuntBandes& bandes, const std::string& fitxer, int32_t canal)
{
    const std::string absolut = DonaCamiAbsolut(fitxer);
    if (absolut.empty())
        return -1;
    for (size_t i = 0; i < bandes.Bandes.size(); ++i) {
        const DescriptorBanda& b = bandes.Bandes[i];
        const std::string a = DonaCamiAbsolut(b.NomFitxer);
        if (b.Canal == canal && !a.empty() && IgualsSenseMajusculesASCII(a, absolut))
            return static_cast<int>(i);
    }
    // Only the result 1 counts as the same file; any other code goes on to the next band.
    for (size_t i = 0; i < bandes.Bandes.size(); ++i)
        if (bandes.Bandes[i].Canal == canal && EsElMateixFitxer(bandes.Bandes[i].NomFitxer, fitxer) == 1)
            return static_cast<int>(i);
    return -1;
}
