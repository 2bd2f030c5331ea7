// Envelopes of the arcs and polygons whose table records meet a selection,
// and envelopes written out as rectangle files with their documentation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/prova_dbf_comu.h"
#include "dbf/seleccio.h"
#include "docrel/docdvc.h"
#include "geometry/env.h"

namespace {

struct Bytes {
    std::string b;
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& D(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
    }
    Bytes& Env(const Envolupant& e) { return D(e.MinX).D(e.MaxX).D(e.MinY).D(e.MaxY); }
};

constexpr uint32_t N_ARCS = 8;

// Arc i spans x i..i+1 and y 2i..2i+3; polygon i x 10i..10i+5 and y -i..i.
Envolupant EnvArc(uint32_t i) { return {double(i), i + 1.0, 2.0 * i, 2.0 * i + 3}; }
Envolupant EnvPoligon(uint32_t i) { return {10.0 * i, 10.0 * i + 5, -double(i), double(i)}; }

std::string FitxerArcs(const std::string& tipus = "ARC")
{
    Bytes b;
    b.b = tipus + " 1.1" + '\0';
    b.Env({0, 9, 0, 17}).U32(N_ARCS).U32(0);
    const uint32_t vertexs = 48 + 56 * N_ARCS;
    for (uint32_t i = 0; i < N_ARCS; ++i)
        b.Env(EnvArc(i)).U32(2).U32(vertexs + 32 * i).U32(0).U32(0).D(1);
    for (uint32_t i = 0; i < N_ARCS; ++i) {
        const Envolupant e = EnvArc(i);
        b.D(e.MinX).D(e.MinY).D(e.MaxX).D(e.MaxY);
    }
    return b.b;
}

// Three polygons over the eight arcs: the records after the arcs' pairs.
std::string FitxerPoligons()
{
    Bytes b;
    b.b = std::string("POL 1.1") + '\0';
    b.Env({0, 25, -2, 2}).U32(3).U32(0);
    for (uint32_t i = 0; i < N_ARCS; ++i)
        b.U32(0).U32(1);
    for (uint32_t i = 0; i < 3; ++i)
        b.Env(EnvPoligon(i)).U32(0).U32(0).U32(1).U32(0).D(0).D(0);
    return b.b;
}

// A table of graphic identifiers and a kind per record.
std::string Taula(const std::vector<std::pair<int, std::string>>& registres)
{
    TaulaProva t;
    t.camps = {{"ID_GRAFIC", 'N', 3}, {"TIPUS", 'C', 5}};
    for (const auto& [id, tipus] : registres) {
        std::string r = std::to_string(id);
        r = std::string(3 - r.size(), ' ') + r + tipus;
        r.resize(8, ' ');
        t.registres.push_back(" " + r);  // not deleted
    }
    return t.Bytes();
}

SeleccioCondicions TipusIgual(const std::string& valor)
{
    SeleccioCondicions s;
    s.condicio[0].camp = 1;
    s.condicio[0].operador = OPERADOR_EQ;
    s.condicio[0].valor = valor;
    s.estat = SELECCIO_AMB_CONDICIONS;
    return s;
}

void EsperaEnv(const Envolupant& e, const Envolupant& esperat)
{
    EXPECT_EQ(e.MinX, esperat.MinX);
    EXPECT_EQ(e.MaxX, esperat.MaxX);
    EXPECT_EQ(e.MinY, esperat.MinY);
    EXPECT_EQ(e.MaxY, esperat.MaxY);
}

class ProvaEnvSeleccio : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        Posa("xarxa.arc", FitxerArcs());
        // Arc 3 alone is "uni"; "dos" holds 3, 7 and an identifier past the
        // file; "fora" only identifiers past it.
        Posa("xarxaA.dbf", Taula({{0, "a"}, {1, "a"}, {2, "a"}, {3, "uni"}, {3, "dos"}, {12, "dos"}, {7, "dos"},
                                  {8, "fora"}, {40, "fora"}}));
        Posa("parc.pol", FitxerPoligons());
        Posa("parc.dvp", "file title  : p\r\nARC source  : xarxa\r\n");
        Posa("parcP.dbf", Taula({{0, "s"}, {1, "n"}, {2, "s"}}));
    }
    int Envolupant_(Envolupant& e, const std::string& nom, const std::string& valor)
    {
        SeleccioCondicions s = TipusIgual(valor);
        return DonaEnvolupantElementsSeleccionats(e, Nom(nom), s);
    }
};

}  // namespace

TEST_F(ProvaEnvSeleccio, ArcsAndPolygonsOfTheSelection)
{
    Envolupant e;
    ASSERT_EQ(Envolupant_(e, "xarxa.arc", "uni"), 0);
    EsperaEnv(e, EnvArc(3));
    // Arcs 3 and 7; identifier 12 lies past the file's 8 arcs and is skipped.
    ASSERT_EQ(Envolupant_(e, "xarxa.ARC", "dos"), 0);
    EsperaEnv(e, {3, 8, 6, 17});
    ASSERT_EQ(Envolupant_(e, "parc.pol", "s"), 0);
    EsperaEnv(e, {0, 25, -2, 2});
    ASSERT_EQ(Envolupant_(e, "parc.pol", "n"), 0);
    EsperaEnv(e, EnvPoligon(1));
    EXPECT_EQ(Transcripcio(), "");
}

TEST_F(ProvaEnvSeleccio, NothingToFrameFails)
{
    const Envolupant abans{1, 2, 3, 4};
    // No identifier of the selection names an arc of the file.
    Envolupant e = abans;
    EXPECT_EQ(Envolupant_(e, "xarxa.arc", "fora"), 1);
    EsperaEnv(e, abans);
    EXPECT_NE(Transcripcio().find("text: Cannot generate any clip frame from the file\ntext: " + Nom("xarxaA.rel") +
                                  "\ntext:  and the selection conditions."),
              std::string::npos)
        << Transcripcio();
    // No record at all.
    EXPECT_EQ(Envolupant_(e, "xarxa.arc", "cap"), 1);
    EsperaEnv(e, abans);

    // The kinds that have no elements to select.
    EXPECT_EQ(Envolupant_(e, "punts.pnt", "a"), 1);
    EXPECT_NE(Transcripcio().find("text: Wrong file extension 'pnt'.\ntext: Still not implemented."), std::string::npos)
        << Transcripcio();
    EXPECT_EQ(Envolupant_(e, "res.arc", "a"), 1);
    EXPECT_NE(Transcripcio().find("Cannot open " + Nom("res.arc") + " file."), std::string::npos);
    // A polygon file under an arc name.
    Posa("fals.arc", FitxerPoligons());
    EXPECT_EQ(Envolupant_(e, "fals.arc", "a"), 1);
    EXPECT_NE(Transcripcio().find("Error reading original file."), std::string::npos);
    // A polygon file whose arc file is missing.
    Posa("sola.pol", FitxerPoligons());
    Posa("sola.dvp", "file title  : p\r\nARC source  : cap\r\n");
    Posa("solaP.dbf", Taula({{0, "s"}}));
    EXPECT_EQ(Envolupant_(e, "sola.pol", "s"), 1);
    EXPECT_NE(Transcripcio().find("Cannot open " + Nom("cap.arc") + " file."), std::string::npos);
    EsperaEnv(e, abans);
}

TEST_F(ProvaEnvSeleccio, RectangleFileAndItsDocumentation)
{
    const Envolupant e{1, 3, 2, 4};
    ASSERT_EQ(EscriuEnvolupantComPoligon(Nom("r.txt"), e, "R1", std::nullopt, "UTM-31N-ETRS89", "m"), 0);
    EXPECT_EQ(Llegeix("r.txt"), "R1 5\n1.000000 2.000000\n1.000000 4.000000\n3.000000 4.000000\n"
                                "3.000000 2.000000\n1.000000 2.000000\n0 0\n");
    const std::string dvc = Llegeix("r.dvc");
    for (const char* linia : {"id type     : string\r\n", "file type   : ascii\r\n", "object type : polygon\r\n",
                              "ref. units  : m\r\n", "unit dist.  : 1.000000\r\n", "pos'n error : unknown\r\n",
                              "resolution  : unknown\r\n"})
        EXPECT_NE(dvc.find(linia), std::string::npos) << linia << dvc;
    std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(Nom("r"), "dvc");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->MinX, 1);
    EXPECT_EQ(doc->MaxX, 3);
    EXPECT_EQ(doc->MinY, 2);
    EXPECT_EQ(doc->MaxY, 4);
    EXPECT_EQ(doc->RefSystem, "UTM-31N-ETRS89");

    // Without identifier ENV; an empty object type is "polygon", a long one cut to 11.
    ASSERT_EQ(EscriuEnvolupantComPoligon(Nom("s"), {-1.5, 0, 0, 2.25}, std::nullopt, "", "plane", "pixels"), 0);
    EXPECT_EQ(Llegeix("s").substr(0, 26), "ENV 5\n-1.500000 0.000000\n-");
    EXPECT_NE(Llegeix("s.dvc").find("object type : polygon\r\n"), std::string::npos);
    ASSERT_EQ(EscriuEnvolupantComPoligon(Nom("t.vec"), e, "", "rectangle frame", "plane", "pixels"), 0);
    EXPECT_EQ(Llegeix("t.vec").substr(0, 3), " 5\n");
    EXPECT_NE(Llegeix("t.dvc").find("object type : rectangle f\r\n"), std::string::npos);
    EXPECT_EQ(Transcripcio(), "");

    // The documentation cannot be made: the text file stays.
    std::filesystem::create_directory(Cami("u.dvc"));
    EXPECT_EQ(EscriuEnvolupantComPoligon(Nom("u.txt"), e, "U", std::nullopt, "plane", "pixels"), 1);
    EXPECT_EQ(Llegeix("u.txt").substr(0, 4), "U 5\n");
    EXPECT_NE(Transcripcio().find("Cannot create " + Nom("u.dvc") + " file."), std::string::npos) << Transcripcio();
    // Nor the text file: nothing is written.
    EXPECT_EQ(EscriuEnvolupantComPoligon(Nom("cap\\v.txt"), e, "V", std::nullopt, "plane", "pixels"), 1);
    EXPECT_NE(Transcripcio().find("Cannot create " + Nom("cap\\v.txt") + " file."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Cami("cap")));
}
