// The party record in memory: code lists, content, copies, comparison and
// ordered lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docrel/organisme.h"
#include "general/stb.h"
#include "prova_organisme_comu.h"

namespace {

// Builds a party in one expression. The organisation comes before the person and the position, and
// the origin and inheritance level keep the defaults of DadesOrganisme.
DadesOrganisme Organisme(uint8_t rol, const std::string& organitzacio, const std::string& individu = "",
                         const std::string& carrec = "", std::vector<RecursEnLinia> recursos = {})
{
    DadesOrganisme o;
    o.role = rol;
    o.OrganisationName = organitzacio;
    o.IndividualName = individu;
    o.PositionName = carrec;
    o.RecursosEnLinia = std::move(recursos);
    return o;
}

// Turns each party into text such as "6:Proc/Anna/", so that one comparison checks both the order
// and the content of a list. Resources are left out.
std::vector<std::string> Noms(const std::vector<DadesOrganisme>& llista)
{
    std::vector<std::string> noms;
    for (const DadesOrganisme& o : llista)
        noms.push_back(std::to_string(o.role) + ":" + o.OrganisationName + "/" + o.IndividualName + "/" +
                       o.PositionName);
    return noms;
}

// Checks the role and on-line function lists in both directions, from code to index and back.
TEST(Organisme, RoleCodesAndIndices)
{
    struct Cas {
        int codi;
        uint8_t index;
    };
    // Every code of the list, then codes it lacks (265 would be 9, processor,
    // if it were cut to a byte).
    for (const Cas& cas : std::vector<Cas>{{91, 0}, {6, 1}, {10, 2}, {5, 3}, {11, 4}, {3, 5}, {9, 6}, {4, 7},
                                            {7, 8}, {8, 9}, {2, 10}, {1, 11}, {92, 12}, {0, 13},
                                            {999, 13}, {12, 13}, {-1, 13}, {265, 13}}) {
        EXPECT_EQ(DonaIndexCodiRol(cas.codi), cas.index) << cas.codi;
        // The way back is checked only where it is unique. Every unlisted code, such as 999,
        // shares index 13, whose code is 0, so going back from it cannot return 999; code 0 itself
        // does return.
        if (cas.index != INDEX_ROL_DESCONEGUT || cas.codi == 0) {
            EXPECT_EQ(DonaCodiRol(cas.index), cas.codi) << int(cas.index);
        }
    }
    // Indices past the end of the list give code 0: 14 is the first one outside it and 255 the
    // largest a byte holds.
    EXPECT_EQ(DonaCodiRol(14), 0);
    EXPECT_EQ(DonaCodiRol(255), 0);

    // Unlike the roles, the function codes 0 to 5 are equal to their indices.
    for (int codi = 0; codi <= 5; ++codi) {
        EXPECT_EQ(DonaIndexCodiFuncioEnLinia(codi), codi);
        EXPECT_EQ(DonaCodiFuncioEnLinia(static_cast<uint8_t>(codi)), codi);
    }
    EXPECT_EQ(DonaIndexCodiFuncioEnLinia(6), 0);
    // 257 would become 1, a listed code, if it were cut to a byte before the look-up.
    EXPECT_EQ(DonaIndexCodiFuncioEnLinia(257), 0);
    EXPECT_EQ(DonaCodiFuncioEnLinia(6), 0);
    EXPECT_STREQ(CodisRol[INDEX_ROL_PROCESSADOR].nom, "processor");
    EXPECT_STREQ(CodisFuncioEnLinia[3].nom, "offlineAccess");
}

TEST_F(ProvaOrganisme, CodeListTextsComeFromTheCatalogue)
{
    // The dialog's function list, in index order.
    std::vector<std::string> funcions;
    for (const EntradaLlistaCodis& e : CodisFuncioEnLinia)
        funcions.push_back(stb(0, e.missatge));
    EXPECT_EQ(funcions, (std::vector<std::string>{"Unknown", "Download", "Information", "Off-line access", "Order",
                                                  "Search"}));
    EXPECT_EQ(stb(0, CodisRol[0].missatge), "Coordinator");
    // The subscript is an index, not a code: entry 3 is the role with code 5.
    EXPECT_EQ(stb(0, CodisRol[3].missatge), "Distributor");
    EXPECT_EQ(stb(0, CodisRol[12].missatge), "Funder");
    EXPECT_EQ(stb(0, CodisRol[INDEX_ROL_DESCONEGUT].missatge), "Unknown");
}

// A party has data when its role is not the unknown one, a name is not blank, or a resource has a
// linkage or a function.
TEST(Organisme, Content)
{
    struct Cas {
        const char* nom;
        DadesOrganisme o;
        int esperat;
    };
    // Sets only the origin and the level. They say where a party came from, and alone they do not
    // count as data.
    DadesOrganisme nomes_marques;
    nomes_marques.OrigenBDDocumental = 1;
    nomes_marques.NivellHerencia = 2;
    // Role index 0 is a real role, so the "a role" case counts as data although its value is zero;
    // the empty role is 13. Names and linkages made only of blanks or tabs count as empty.
    std::vector<Cas> casos = {
        {"empty", DadesOrganisme(), 0},
        {"role 13, blank names", Organisme(INDEX_ROL_DESCONEGUT, " \t", "  ", "\t"), 0},
        {"a role", Organisme(0, ""), 1},
        {"an organisation", Organisme(INDEX_ROL_DESCONEGUT, "ICGC"), 1},
        {"a person", Organisme(INDEX_ROL_DESCONEGUT, "", "Anna"), 1},
        {"a position", Organisme(INDEX_ROL_DESCONEGUT, "", "", "Cap"), 1},
        {"a function and no linkage", Organisme(INDEX_ROL_DESCONEGUT, "", "", "", {{"", 1}}), 1},
        {"a linkage", Organisme(INDEX_ROL_DESCONEGUT, "", "", "", {{"http://x", 0}}), 1},
        {"only empty resources", Organisme(INDEX_ROL_DESCONEGUT, "", "", "", {{" ", 0}, {"", 0}}), 0},
        {"only the origin and the level", nomes_marques, 0},
    };
    for (const Cas& cas : casos)
        EXPECT_EQ(EsOrganismeAmbDades(&cas.o), cas.esperat) << cas.nom;
    EXPECT_EQ(EsOrganismeAmbDades(nullptr), 0);
}

TEST(Organisme, CopyIsDeepAndReplacesTheDestination)
{
    DadesOrganisme font = Organisme(2, "ICGC", "Anna", "Cap", {{"http://a", 1}, {"http://b", 5}});
    font.OrigenBDDocumental = 1;
    font.NivellHerencia = 3;
    // The destination starts with more resources than the source, three against two, and with
    // another name, so anything left over from it would show in the comparison.
    DadesOrganisme desti = Organisme(7, "Vell", "", "", {{"http://vell", 2}, {"", 3}, {"x", 4}});
    ASSERT_EQ(CopiaOrganisme(font, desti), 0);
    EXPECT_EQ(ComparaOrganismes(font, desti, 0), 0);

    // Changes the copy's resources; the source must keep both of its own with their linkages.
    desti.RecursosEnLinia[0].linkage = "http://canviat";
    desti.RecursosEnLinia.pop_back();
    EXPECT_EQ(font.RecursosEnLinia.size(), 2u);
    EXPECT_EQ(font.RecursosEnLinia[0].linkage, "http://a");

    // The destination still holds one resource here, and copying a party without resources must
    // remove it.
    DadesOrganisme sense_recursos = Organisme(1, "X");
    ASSERT_EQ(CopiaOrganisme(sense_recursos, desti), 0);
    EXPECT_TRUE(desti.RecursosEnLinia.empty());
    EXPECT_EQ(ComparaOrganismes(sense_recursos, desti, 0), 0);

    // Only the resources are released: the names stay usable, and a null pointer is accepted.
    AlliberaRecursosOrganisme(&font);
    EXPECT_TRUE(font.RecursosEnLinia.empty());
    EXPECT_EQ(font.OrganisationName, "ICGC");
    AlliberaRecursosOrganisme(nullptr);
}

// Changes one field at a time from a common base, so that a field left out of the comparison would
// be found by its own case.
TEST(Organisme, Compare)
{
    const DadesOrganisme base = Organisme(6, "ICGC", "Anna", "Cap", {{"http://a", 1}, {"http://b", 2}});
    // The two numbers are the results expected with no flags and with the level ignored. They
    // differ only in the "level" case, 1 against 0.
    struct Cas {
        const char* nom;
        void (*canvia)(DadesOrganisme&);
        int sense_flags;
        int sense_nivell;
    };
    std::vector<Cas> casos = {
        {"same", [](DadesOrganisme&) {}, 0, 0},
        {"role", [](DadesOrganisme& o) { o.role = 7; }, 1, 1},
        {"origin", [](DadesOrganisme& o) { o.OrigenBDDocumental = 1; }, 1, 1},
        {"individual, by case", [](DadesOrganisme& o) { o.IndividualName = "anna"; }, 1, 1},
        {"position", [](DadesOrganisme& o) { o.PositionName = "Cap "; }, 1, 1},
        {"organisation", [](DadesOrganisme& o) { o.OrganisationName = "IGN"; }, 1, 1},
        {"level", [](DadesOrganisme& o) { o.NivellHerencia = 1; }, 1, 0},
        {"one resource fewer", [](DadesOrganisme& o) { o.RecursosEnLinia.pop_back(); }, 1, 1},
        {"no resources", [](DadesOrganisme& o) { o.RecursosEnLinia.clear(); }, 1, 1},
        {"a linkage", [](DadesOrganisme& o) { o.RecursosEnLinia[1].linkage = "http://c"; }, 1, 1},
        {"a function", [](DadesOrganisme& o) { o.RecursosEnLinia[0].function = 2; }, 1, 1},
    };
    for (const Cas& cas : casos) {
        // A fresh copy for each case keeps the changes from piling up.
        DadesOrganisme b = base;
        cas.canvia(b);
        EXPECT_EQ(ComparaOrganismes(base, b, 0), cas.sense_flags) << cas.nom;
        // Swapping the arguments must give the same answer, also when one side has fewer
        // resources.
        EXPECT_EQ(ComparaOrganismes(b, base, 0), cas.sense_flags) << cas.nom;
        EXPECT_EQ(ComparaOrganismes(base, b, ORGANISMES_SENSE_NIVELL_HERENCIA), cas.sense_nivell) << cas.nom;
    }
}

// Checks the sort order of parties: role, organisation, person, position, each deciding only when
// those before it are equal.
TEST(Organisme, OrderOfParties)
{
    struct Cas {
        DadesOrganisme a, b;
        int signe;
    };
    // Byte 0xC9 is 201 and 'Z' is 90, so it sorts after; as a signed char it would be -55 and sort
    // before. The last case gives 0 although the resources differ: order ignores them, while
    // ComparaOrganismes does not, so 0 here does not mean equal records.
    std::vector<Cas> casos = {
        {Organisme(0, "Z"), Organisme(6, "A"), -1},    // the role first
        {Organisme(13, "A"), Organisme(12, "Z"), 1},   // as unsigned indices
        {Organisme(6, "A", "Z"), Organisme(6, "B", "A"), -1},  // then the organisation
        {Organisme(6, "A", "B", "Z"), Organisme(6, "A", "C", "A"), -1},  // then the person
        {Organisme(6, "A", "B", "C"), Organisme(6, "A", "B", "D"), -1},  // then the position
        {Organisme(6, "a"), Organisme(6, "B"), 1},  // by bytes: lower case after upper
        {Organisme(6, "\xC9s"), Organisme(6, "Z"), 1},  // bytes are unsigned
        {Organisme(6, "A", "B", "C", {{"x", 1}}), Organisme(6, "A", "B", "C"), 0},
    };
    for (size_t i = 0; i < casos.size(); ++i) {
        int c = OrdreOrganismes(casos[i].a, casos[i].b);
        // Reduces the result to -1, 0 or 1, since only its sign matters: -5 gives 0 - 1 = -1. The
        // swapped call below must give the opposite sign, or insertion into a sorted list would
        // depend on the order of the arguments.
        EXPECT_EQ((c > 0) - (c < 0), casos[i].signe) << i;
        int d = OrdreOrganismes(casos[i].b, casos[i].a);
        EXPECT_EQ((d > 0) - (d < 0), -casos[i].signe) << i;
    }
}

// Each insertion must put the party at its place by OrdreOrganismes, whatever the order in which
// parties arrive.
TEST(Organisme, AddingToAListKeepsItSorted)
{
    std::vector<DadesOrganisme> llista;
    ASSERT_EQ(AfegeixOrganismeALlista(llista, Organisme(7, "Usuari")), 0);
    ASSERT_EQ(AfegeixOrganismeALlista(llista, Organisme(0, "Coordinador")), 0);
    EXPECT_EQ(Noms(llista), (std::vector<std::string>{"0:Coordinador//", "7:Usuari//"}));

    // A processor (index 6) goes between the coordinator (0) and the user (7).
    DadesOrganisme processador = Organisme(INDEX_ROL_PROCESSADOR, "Proc", "", "", {{"http://p", 1}});
    ASSERT_EQ(AfegeixOrganismeALlista(llista, processador), 0);
    EXPECT_EQ(Noms(llista), (std::vector<std::string>{"0:Coordinador//", "6:Proc//", "7:Usuari//"}));

    // The list holds its own copy.
    processador.RecursosEnLinia.clear();
    EXPECT_EQ(llista[1].RecursosEnLinia.size(), 1u);

    // Among equal roles the organisation decides, so Abc goes before Proc; an empty person sorts
    // before Anna. The last party has role 13 and no names, and it is still added: the list does
    // not drop parties without data.
    ASSERT_EQ(AfegeixOrganismeALlista(llista, Organisme(6, "Proc", "Anna")), 0);
    ASSERT_EQ(AfegeixOrganismeALlista(llista, Organisme(6, "Abc")), 0);
    ASSERT_EQ(AfegeixOrganismeALlista(llista, Organisme(13, "")), 0);
    EXPECT_EQ(Noms(llista), (std::vector<std::string>{"0:Coordinador//", "6:Abc//", "6:Proc//", "6:Proc/Anna/",
                                                      "7:Usuari//", "13://"}));
}

TEST(Organisme, PartyFromANameAndARole)
{
    // A null name gives no party, while an empty name, at the end of this test, gives a party
    // whose organisation is empty.
    EXPECT_FALSE(DonaOrganismeDeNomIRol(nullptr, INDEX_ROL_PROCESSADOR).has_value());

    std::optional<DadesOrganisme> o = DonaOrganismeDeNomIRol("ICGC", INDEX_ROL_PROCESSADOR);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(ComparaOrganismes(*o, Organisme(INDEX_ROL_PROCESSADOR, "ICGC"), 0), 0);
    EXPECT_EQ(o->OrigenBDDocumental, 0);
    EXPECT_EQ(o->NivellHerencia, 0);

    std::string llarg(300, 'x');
    // The organisation keeps at most 159 characters, the same limit as when it is read from a
    // file.
    EXPECT_EQ(DonaOrganismeDeNomIRol(llarg.c_str(), 0)->OrganisationName, std::string(159, 'x'));
    EXPECT_EQ(DonaOrganismeDeNomIRol("", 0)->OrganisationName, "");
}

}  // namespace
