// Reading VXZ packages: header, versions, directory, description block, and
// damaged packages that must be refused with the right message and no hang.
#include <chrono>
#include <functional>
#include <random>

#include "base/ordre_bytes.h"
#include "vxz/vxz_prova.h"
#if defined(__SANITIZE_ADDRESS__)
#include "imatges/comptador_heap.h"
#endif

namespace {

// The damage tests compare these texts as prefixes, with rfind(text, 0) == 0, so FINAL_NO_TROBAT
// can stop at "If you downloaded" and leave the rest of its box unchecked.
const char* const ERROR_LECTURA = "Error reading compressed file.";
const char* const FINAL_NO_TROBAT = "Cannot find the end of file. The file is incomplete or truncated.\nIf you downloaded";

// The damage cases index d.entrades[0] and d.entrades[1], so there have to be at least two
// entries. The package is version 1.0 unless the caller changes it, and that version has no room
// for a description.
PaquetEscriptura PaquetBase()
{
    PaquetEscriptura p;
    p.entrades.push_back(ProvaVXZ::Entrada("a.txt", "first file"));
    p.entrades.push_back(ProvaVXZ::Entrada("sub\\b.txt", std::string(5000, 'b'), 0));
    return p;
}

// The string grows before the write because PosaU32LE writes at a given position and the bytes
// have to be there; b.size() - 4 is read after the append and so points at the new ones.
void PosaU32Final(std::string& b, uint32_t valor)
{
    b.append(4, '\0');
    PosaU32LE(b, b.size() - 4, valor);
}

// A package of n entries whose opaque blocks all run to the end of the file,
// over the entries after them: each one alone lies inside the file, together
// they ask for about n times half the file.
std::string PaquetAmbBlocsEncavalcats(uint32_t n)
{
    // The nul is added apart because the literal alone ends before it. With it the text takes
    // eight bytes, and the two numbers that follow bring the header to the 16 bytes of version
    // 1.0.
    std::string b = std::string("VXZ 1.0") + '\0';
    PosaU32Final(b, 16);
    PosaU32Final(b, 0);
    // Each record is 60 fixed bytes and a one-byte name. With n = 2000 the file is 16 + 122000 =
    // 122016 bytes.
    const uint32_t mida = 16 + n * 61;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t offset = static_cast<uint32_t>(b.size());
        std::string e = std::string("VXZ") + '\0';
        PosaU32Final(e, i + 1 < n ? offset + 61 : FINAL_CADENA_VXZ);
        // The tag and the offset take 8 bytes, so this makes 64, four more than the fixed part;
        // substr(0, 60) below drops the excess before the name is added.
        e.append(56, '\0');
        PosaU16LE(e, 52, 1);                     // the name: one byte
        // For n = 2000 the first block claims 122016 - 77 = 121939 bytes and the last claims none.
        // The sum is 61 * 2000 * 1999 / 2, about 122 million bytes from a file of 122 thousand, so
        // comparing each block on its own with the file size cannot catch it.
        PosaU32LE(e, 56, mida - (offset + 61));  // the opaque block: the rest of the file
        b += e.substr(0, 60) + "a";
    }
    return b;
}

// Folder-variable records chained after the package, each with k candidate
// texts of 100 bytes read over the records after it.
void AfegeixVariablesEncavalcades(std::string& b, uint32_t n, uint16_t k)
{
    // Offsets count from the start of the file, so the present size is where the first record will
    // begin; it has to be taken before anything is appended.
    const uint32_t inici = static_cast<uint32_t>(b.size());
    // A record is 18 fixed bytes and a two-byte length for each candidate: 118 bytes for k = 50.
    // The texts are left out of the step, which is what lays them over the following records.
    const uint32_t pas = 18 + 2u * k;
    for (uint32_t i = 0; i < n; ++i) {
        std::string v = std::string("VXZ") + '\0';
        PosaU32Final(v, i + 1 < n ? inici + (i + 1) * pas : FINAL_CADENA_VXZ);
        // Brings the record to 18 bytes, so that three numbers can be written in place: the length
        // of the name at 12, that of the second text at 14 and the count of candidates at 16.
        v.append(10, '\0');
        PosaU16LE(v, 12, 1);
        PosaU16LE(v, 14, 1);
        PosaU16LE(v, 16, k);
        for (uint16_t j = 0; j < k; ++j) {
            v += '\0', v += '\0';
            PosaU16LE(v, 18 + 2u * j, 100);
        }
        b += v;
    }
    // The last record has no other after it, so this padding holds its texts: one byte of name,
    // one of second text and k times 100, or 5002 bytes for k = 50. Each record then fits in the
    // file on its own, while 2000 of them ask for about 10 million bytes.
    b.append(size_t{k} * 100 + 2, 'x');
    // Byte 24 of the header holds the offset of the first variable. The 16-byte header of version
    // 1.0 does not reach that far, so the package passed in must be of a later version, or this
    // would write over entry data.
    PosaU32LE(b, 24, inici);
}

class ProvaLectura : public ProvaVXZ {};

TEST_F(ProvaLectura, BootstrapLikePackageReadsAsPacked)
{
    PaquetEscriptura p;
    const char* const noms[] = {"inst_vx5", "general", "metadata"};
    const char* const extensions[] = {"DST", "stb", "sca", "ses", "sus"};
    for (const char* nom : noms)
        for (const char* ext : extensions) {
            EntradaEscriptura e = Entrada(std::string(nom) + "." + ext, std::string(nom) + " text " + ext);
            e.tipus = 2;
            p.entrades.push_back(e);
        }
    // 533 * 295 is 157235 bytes of one repeated value, which pack into far fewer;
    // MidaDescomprimida must still give the full number.
    p.entrades.push_back(Entrada("portada.bmp", std::string(533 * 295, '\x07')));
    p.entrades.back().tipus = 2;
    DisposicioPaquet d;
    // The writer fills d with the offsets it used, so the chain that is read gets checked against
    // real positions and not against sums repeated here.
    const auto cami = EscriuPaquet("arrencada.vxz", p, &d);

    const std::string bytes = LlegeixFitxer(cami);
    // The length is given because the eighth byte is a nul, where a string built from the literal
    // alone would stop.
    EXPECT_EQ(bytes.substr(0, 8), std::string("VXZ 1.0\0", 8));
    PaquetVXZ paquet = Obre(cami);
    ASSERT_TRUE(paquet);
    EXPECT_EQ(paquet->VersioMajor, 1);
    EXPECT_EQ(paquet->VersioMenor, 0);
    EXPECT_EQ(paquet->OctetCapcalera, 0);
    EXPECT_EQ(paquet->OffsetDirectori, d.entrades[0]);
    EXPECT_FALSE(paquet->Descripcio);
    ASSERT_EQ(paquet->Entrades.size(), 16u);
    // The data of the first entry follows the 16-byte header at once, so the directory can only
    // start after it.
    EXPECT_EQ(paquet->Entrades[0].OffsetDades, 16u);
    for (size_t i = 0; i < 16; ++i) {
        const EntradaPaquetVXZ& e = paquet->Entrades[i];
        SCOPED_TRACE(e.CamiDesat);
        EXPECT_EQ(e.CamiDesat, p.entrades[i].cami);
        // Reading alone leaves the output path equal to the stored one. Placing it under a
        // destination is a later step, done by CalculaCamiSortidaEntrades.
        EXPECT_EQ(e.CamiSortida, e.CamiDesat);
        EXPECT_EQ(e.Metode, 8);
        EXPECT_EQ(e.Arrel, 0);
        EXPECT_EQ(e.TipusUbicacio, 2);
        EXPECT_EQ(e.MidaDescomprimida, p.entrades[i].dades.size());
        EXPECT_EQ(e.OffsetSeguent, i + 1 < 16 ? d.entrades[i + 1] : FINAL_CADENA_VXZ);
    }
    const EntradaPaquetVXZ& primera = paquet->Entrades[0];
    EXPECT_EQ(primera.Data, 20071102);
    EXPECT_EQ(primera.Hora, 10);
    EXPECT_EQ(primera.Minut, 11);
    // Seconds are kept in units of two, so 5 stands for second 10 or 11.
    EXPECT_EQ(primera.Segon2, 5);
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaLectura, VersionsOpenAskOrAreRefused)
{
    struct Cas {
        uint8_t major, menor;
        const char* resposta;  // script answer to the question, or null for the default front end
        bool obert;
        std::vector<std::string> missatges;
    };
    // Compared whole in this test, unlike the prefixes of the damage tests, so any change in the
    // wording of the question fails here.
    const std::string pregunta =
        "This file was written in a posterior version than the program is, so it could not work correctly.\n"
        "Are you sure you want to continue?";
    // The cases sit on both sides of each limit: 4.1 opens without a question, 4.2 and 4.9 open
    // only after a yes, and 5.0 is refused outright with another message.
    const Cas casos[] = {
        {1, 0, nullptr, true, {}},
        {4, 1, nullptr, true, {}},
        {4, 0, nullptr, true, {}},
        {4, 2, nullptr, false, {pregunta}},  // the default button is No
        {4, 2, "IDNO", false, {pregunta}},
        {4, 2, "IDYES", true, {pregunta}},
        {4, 9, "IDYES", true, {pregunta}},
        {5, 0, nullptr, false,
         {"This file was written in a posterior version than the program is.\nYou must upgrade the program."}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.menor) + (c.resposta ? c.resposta : ""));
        PaquetEscriptura p = PaquetBase();
        p.versio_major = c.major;
        p.versio_menor = c.menor;
        const auto cami = EscriuPaquet("v.vxz", p);
        // The script line names the button and a piece of the text, as in "quadre IDYES posterior
        // version". The default front end is chosen again for a null answer so that 5.0 does not
        // run with the script of 4.9.
        if (c.resposta)
            UsaGuio(std::string("quadre ") + c.resposta + " posterior version\n");
        else
            UsaDefecte();
        PaquetVXZ paquet = Obre(cami);
        EXPECT_EQ(static_cast<bool>(paquet), c.obert);
        // A refused package comes back null, so its fields are read only if it opened; the
        // messages are checked either way.
        if (paquet) {
            EXPECT_EQ(paquet->VersioMajor, c.major);
            EXPECT_EQ(paquet->VersioMenor, c.menor);
            EXPECT_EQ(paquet->Entrades.size(), 2u);
        }
        EXPECT_EQ(TextsQuadres(), c.missatges);
        EXPECT_EQ(DonaErrorsIU(), 0);
    }
}

TEST_F(ProvaLectura, DescriptionVariablesAndPairsWithEitherTag)
{
    for (const char* etiqueta : {"VXZ", "VXz"}) {
        SCOPED_TRACE(etiqueta);
        PaquetEscriptura p = PaquetBase();
        p.etiqueta = etiqueta;
        // The offsets of the description, the variables and the pairs need the longer header of
        // the later versions.
        p.versio_major = 4;
        p.versio_menor = 1;
        p.descripcio = "Mapes de l'\xE0rea";  // 'à': byte 0x85 in the file
        p.variables.push_back({"DADES", "Carpeta de dades", {"c:\\dades", "d:\\m\xE0pes"}});
        p.variables.push_back({"PROG", "", {}});
        p.parells = std::vector<std::pair<std::string, std::string>>{{"clau", "valor"}, {"Ca\xE7", ""}};
        p.valors_clau_valor = {7, 8, 9};
        p.entrades[0].text_extra = "extra";
        p.entrades[0].bloc_opac = std::string("\0\x01\x02", 3);
        DisposicioPaquet d;
        const auto cami = EscriuPaquet("d.vxz", p, &d);
        EXPECT_EQ(LlegeixFitxer(cami).substr(0, 3), etiqueta);

        PaquetVXZ paquet = Obre(cami);
        ASSERT_TRUE(paquet);
        ASSERT_TRUE(paquet->Descripcio);
        const DescripcioPaquetVXZ& desc = *paquet->Descripcio;
        EXPECT_EQ(desc.OffsetDescripcio, d.descripcio);
        // The text comes back in code page 1252, as it was set, although the file holds it in 850.
        EXPECT_EQ(desc.Descripcio, std::optional<std::string>("Mapes de l'\xE0rea"));
        EXPECT_EQ(desc.OffsetPrimeraVariable, d.variables[0]);
        ASSERT_EQ(desc.Variables.size(), 2u);
        EXPECT_EQ(desc.Variables[0].Nom, "DADES");
        EXPECT_EQ(desc.Variables[0].SegonText, "Carpeta de dades");
        EXPECT_EQ(desc.Variables[0].DirectorisCandidats, (std::vector<std::string>{"c:\\dades", "d:\\m\xE0pes"}));
        EXPECT_EQ(desc.Variables[0].OffsetSeguent, d.variables[1]);
        // Reading only lists the candidates; no folder is chosen or proposed at this point.
        EXPECT_FALSE(desc.Variables[0].DirectoriResolt);
        EXPECT_TRUE(desc.Variables[0].DirectoriProposat.empty());
        EXPECT_EQ(desc.Variables[1].Nom, "PROG");
        EXPECT_TRUE(desc.Variables[1].DirectorisCandidats.empty());
        EXPECT_EQ(desc.Variables[1].OffsetSeguent, FINAL_CADENA_VXZ);
        EXPECT_EQ(desc.OffsetClauValor, d.clau_valor);
        EXPECT_EQ(desc.ValorsClauValor, (std::array<uint32_t, 3>{7, 8, 9}));
        ASSERT_EQ(desc.Parells.size(), 2u);
        EXPECT_EQ(desc.Parells[0].Clau, "clau");
        EXPECT_EQ(desc.Parells[0].Valor, "valor");
        EXPECT_EQ(desc.Parells[1].Clau, "Ca\xE7");
        // A key with an empty value is still a pair and must not be dropped.
        EXPECT_EQ(desc.Parells[1].Valor, "");
        ASSERT_TRUE(paquet->Entrades[0].Extres);
        EXPECT_EQ(paquet->Entrades[0].Extres->TextExtra, "extra");
        EXPECT_EQ(paquet->Entrades[0].Extres->BlocOpac, std::string("\0\x01\x02", 3));
        // An entry with neither extra text nor opaque block has no Extres at all, rather than one
        // with empty strings.
        EXPECT_FALSE(paquet->Entrades[1].Extres);
        EXPECT_TRUE(TextsQuadres().empty());
    }
}

TEST_F(ProvaLectura, NamesComeFromCodePage850)
{
    PaquetEscriptura p = PaquetBase();
    p.entrades[0].cami = "Dades\\Pa\xEFs\\\xC0rea.txt";  // "País\Àrea.txt" in 1252
    const std::string bytes = EscriuPaquetVXZ(p);
    // The raw bytes show that the conversion really happens in the file: a writer and a reader
    // that both left it out would still pass the round trip below.
    EXPECT_NE(bytes.find("Pa\x8Bs\\\xB7rea.txt"), std::string::npos);  // the same in 850
    PaquetVXZ paquet = Obre(EscriuBytes("n.vxz", bytes));
    ASSERT_TRUE(paquet);
    EXPECT_EQ(paquet->Entrades[0].CamiDesat, "Dades\\Pa\xEFs\\\xC0rea.txt");
}

TEST_F(ProvaLectura, EmptyDirectoryHasNoEntriesNorDescription)
{
    for (uint8_t major : {1, 4}) {
        PaquetEscriptura p;
        p.versio_major = major;
        // This package carries a text, yet with no entries Descripcio has to stay unset, just as
        // it does for version 1.0.
        if (major == 4)
            p.descripcio = "text";
        PaquetVXZ paquet = Obre(EscriuPaquet("buit.vxz", p));
        ASSERT_TRUE(paquet);
        EXPECT_EQ(paquet->OffsetDirectori, FINAL_CADENA_VXZ);
        EXPECT_TRUE(paquet->Entrades.empty());
        EXPECT_FALSE(paquet->Descripcio);
    }
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaLectura, DamagedPackagesAreRefusedWithTheirMessage)
{
    struct Cas {
        const char* nom;
        std::function<void(std::string&, const DisposicioPaquet&)> dany;
        const char* missatge;
    };
    // In an entry, byte 4 is the next offset, 12 the data offset, 36 the packed size, 44 the
    // uncompressed size, 52 the name length and 56 the opaque block length. An offset or a data
    // range outside the file gets FINAL_NO_TROBAT; a wrong tag, a chain that turns back, or a name
    // or block that overruns gets ERROR_LECTURA. The entry cut short starts 30 bytes before the
    // end, where its 60 fixed bytes do not fit.
    const Cas casos[] = {
        {"header tag", [](std::string& b, auto&) { b[2] = 'Y'; }, ERROR_LECTURA},
        {"short header", [](std::string& b, auto&) { b.resize(6); }, ERROR_LECTURA},
        {"entry tag", [](std::string& b, const DisposicioPaquet& d) { b[d.entrades[1] + 1] = 'Y'; }, ERROR_LECTURA},
        {"directory past the end", [](std::string& b, auto&) { PosaU32LE(b, 8, static_cast<uint32_t>(b.size())); },
         FINAL_NO_TROBAT},
        {"entry cut short",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, 8, static_cast<uint32_t>(b.size()) - 30); (void)d; },
         FINAL_NO_TROBAT},
        {"next entry past the end",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.entrades[0] + 4, 0x7FFFFFF0); }, FINAL_NO_TROBAT},
        {"data past the end",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.entrades[1] + 36, static_cast<uint32_t>(b.size())); },
         FINAL_NO_TROBAT},
        {"data offset past the end",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.entrades[0] + 12, static_cast<uint32_t>(b.size()) + 1); },
         FINAL_NO_TROBAT},
        {"offset plus size wraps",
         [](std::string& b, const DisposicioPaquet& d) {
             // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which would pass for a position inside the
             // file, so the sum has to be compared without wrapping.
             PosaU32LE(b, d.entrades[0] + 12, 0xFFFFFFF0);
             PosaU32LE(b, d.entrades[0] + 36, 0x20);
         },
         FINAL_NO_TROBAT},
        {"chain loop",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.entrades[1] + 4, d.entrades[0]); }, ERROR_LECTURA},
        {"entry pointing at itself",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.entrades[0] + 4, d.entrades[0]); }, ERROR_LECTURA},
        {"name past the end",
         [](std::string& b, const DisposicioPaquet& d) { PosaU16LE(b, d.entrades[1] + 52, 0xFFFF); }, ERROR_LECTURA},
        {"opaque block past the end",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.entrades[1] + 56, 0xFFFFFFF0); }, ERROR_LECTURA},
        {"overlapping opaque blocks", [](std::string& b, auto&) { b = PaquetAmbBlocsEncavalcats(2000); },
         ERROR_LECTURA},
        {"entries sharing data",
         [](std::string& b, const DisposicioPaquet& d) {
             // One byte past the start of the first entry's data: the ranges overlap without
             // beginning at the same place, so a search for equal offsets would not find them.
             PosaU32LE(b, d.entrades[1] + 12, d.dades[0] + 1);
         },
         "Two entries of the compressed file share the same data: the file is damaged.\nIf you downloaded"},
        {"declared sizes out of proportion",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.entrades[1] + 44, 0xFFFFFFF0); },
         "The compressed file declares more uncompressed bytes than it can hold"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        DisposicioPaquet d;
        // A new package for each case keeps one damage from adding to another and keeps the
        // offsets in d true for the bytes about to be changed.
        std::string bytes = EscriuPaquetVXZ(PaquetBase(), &d);
        c.dany(bytes, d);
        EXPECT_FALSE(Obre(EscriuBytes("mal.vxz", bytes)));
        const std::vector<std::string> m = TextsQuadres();
        // Exactly one box: a refusal may be neither silent nor reported twice.
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].rfind(c.missatge, 0), 0u) << m[0];
    }
}

TEST_F(ProvaLectura, DamagedDescriptionLeavesTheDirectoryUsable)
{
    struct Cas {
        const char* nom;
        std::function<void(std::string&, const DisposicioPaquet&)> dany;
        const char* missatge;
    };
    // Byte 16 of the header is the offset of the description. In a variable, byte 4 is the next
    // offset and byte 18 the length of its first candidate. The key and value block counts texts
    // at its byte 16, not pairs, so a count of 3 leaves a key without its value.
    const Cas casos[] = {
        {"description tag", [](std::string& b, const DisposicioPaquet& d) { b[d.descripcio] = 'X'; }, ERROR_LECTURA},
        {"description offset past the end",
         [](std::string& b, auto&) { PosaU32LE(b, 16, static_cast<uint32_t>(b.size()) + 10); }, FINAL_NO_TROBAT},
        {"variable chain loop",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.variables[1] + 4, d.variables[0]); },
         ERROR_LECTURA},
        {"variable past the end",
         [](std::string& b, const DisposicioPaquet& d) { PosaU32LE(b, d.variables[0] + 4, 0x7FFFFF00); }, FINAL_NO_TROBAT},
        {"candidate past the end",
         [](std::string& b, const DisposicioPaquet& d) { PosaU16LE(b, d.variables[0] + 18, 0xFFFF); }, ERROR_LECTURA},
        {"odd count of texts",
         [](std::string& b, const DisposicioPaquet& d) { PosaU16LE(b, d.clau_valor + 16, 3); }, ERROR_LECTURA},
        {"overlapping folder-variable texts", [](std::string& b, auto&) { AfegeixVariablesEncavalcades(b, 2000, 50); },
         ERROR_LECTURA},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        PaquetEscriptura p = PaquetBase();
        // The cases write over bytes 16 and 24 of the header, which in version 1.0 would already
        // be entry data.
        p.versio_major = 4;
        p.descripcio = "desc";
        // The loop case points the second variable back at the first, and another case spoils the
        // length of the first one's candidate, so both variables and that text are needed.
        p.variables = {{"A", "a", {"x"}}, {"B", "b", {}}};
        p.parells = std::vector<std::pair<std::string, std::string>>{{"k", "v"}, {"k2", "v2"}};
        DisposicioPaquet d;
        std::string bytes = EscriuPaquetVXZ(p, &d);
        c.dany(bytes, d);
        PaquetVXZ paquet = Obre(EscriuBytes("desc.vxz", bytes));
        // The entries are sound, so the package opens with both of them. The description is given
        // up as a whole, even when only one variable was damaged.
        ASSERT_TRUE(paquet);
        EXPECT_EQ(paquet->Entrades.size(), 2u);
        EXPECT_FALSE(paquet->Descripcio);
        const std::vector<std::string> m = TextsQuadres();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].rfind(c.missatge, 0), 0u) << m[0];
    }
}

TEST_F(ProvaLectura, HeaderAloneAndCopiesOfEntries)
{
    PaquetEscriptura p = PaquetBase();
    p.versio_major = 4;
    // A full read of a version after 4.1 asks the user a question, which is what gives meaning to
    // the check below that no box appeared.
    p.versio_menor = 3;
    const auto cami = EscriuPaquet("h.vxz", p);
    FILE* f = ObreFitxerPlataforma(Programa(cami), "rb");
    ASSERT_NE(f, nullptr);
    PaquetVXZ capcalera = LlegeixNomesCapcaleraPaquetVXZ(f);
    // The header reader leaves the file open for its caller, so it is closed here, ahead of an
    // assertion that could leave the test.
    std::fclose(f);
    ASSERT_TRUE(capcalera);
    EXPECT_EQ(capcalera->VersioMajor, 4);
    EXPECT_EQ(capcalera->VersioMenor, 3);
    // Zero, and not the end mark that an empty directory gives: the directory offset is not filled
    // in by this reader.
    EXPECT_EQ(capcalera->OffsetDirectori, 0u);
    EXPECT_TRUE(capcalera->Entrades.empty());
    EXPECT_TRUE(TextsQuadres().empty());  // no version question for the header alone

    PaquetVXZ paquet = Obre(EscriuPaquet("c.vxz", PaquetBase()));
    ASSERT_TRUE(paquet);
    // Set by hand because the base package has no extras, and the copy of Extres would otherwise
    // go untested.
    paquet->Entrades[0].Extres = ExtresEntradaVXZ{"", "opac"};
    EntradaPaquetVXZ copia;
    ASSERT_EQ(CopiaEntradaPaquet(copia, paquet->Entrades[0]), 0);
    // The source is freed before the copy is looked at, so anything the two still shared would be
    // lost to the checks below.
    AlliberaEntradaPaquet(paquet->Entrades[0]);
    EXPECT_EQ(copia.CamiDesat, "a.txt");
    ASSERT_TRUE(copia.Extres);
    EXPECT_EQ(copia.Extres->BlocOpac, "opac");
    EXPECT_FALSE(paquet->Entrades[0].Extres);
    EXPECT_TRUE(paquet->Entrades[0].CamiSortida.empty());
    // Besides releasing the package, the call must leave the caller's pointer null.
    AlliberaPaquetVXZ(paquet);
    EXPECT_FALSE(paquet);
}

// A package's directory is held whole while it is installed: once read and
// placed, an entry costs its record and its two paths, and nothing per entry
// for the folder they all share.
TEST_F(ProvaLectura, AnOpenPackageHoldsLittleMoreThanItsPathsPerEntry)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr size_t N = 20000;
    PaquetEscriptura p;
    for (size_t i = 0; i < N; ++i)
        p.entrades.push_back(Entrada("c" + std::to_string(i % 100) + "\\fitxer" + std::to_string(i) + ".txt", "", 0));
    const auto cami = EscriuPaquet("gran.vxz", p);
    // Counting starts once the package is on disk, which leaves out the strings used to write it.
    comptador_heap::Comenca(0, nullptr);
    PaquetVXZ paquet = Obre(cami);
    ASSERT_TRUE(paquet);
    ASSERT_EQ(CalculaCamiSortidaEntrades(*paquet, std::string("C:\\d"), UBICACIO_VXZ_SOTA_DESTI), 0);
    // Taken before the checks below build strings of their own.
    const int64_t tingut = comptador_heap::Tingut.load();
    ASSERT_EQ(paquet->Entrades.size(), N);
    EXPECT_EQ(paquet->Entrades[N - 1].CamiSortida, "C:\\d\\c99\\fitxer19999.txt");
    EXPECT_EQ(paquet->Entrades[N - 1].DirectoriDesti, "C:\\d");
    // The record (64 bytes), "c99\fitxer19999.txt" and "C:\d\c99\fitxer19999.txt"
    // with their lengths: some 120 bytes. A record one pointer wider, a heap
    // block for each path or one for each copy of the folder would pass 125.
    EXPECT_LE(tingut, static_cast<int64_t>(124 * N)) << tingut / static_cast<int64_t>(N) << " bytes per entry";
#else
    GTEST_SKIP() << "this build has no sanitizer allocator to count the heap through";
#endif
}

// Packages damaged at random, a few seconds' worth: each one is read, placed
// and extracted, and nothing outside the destination ever changes.
TEST_F(ProvaLectura, MutatedPackagesNeverEscapeTheDestination)
{
    unsetenv("ORVALIS_TRANSCRIPCIO");
    ReiniciaIU();
    namespace fs = std::filesystem;
    EscriuFitxer("fora/secret.txt", "SECRET");
    PaquetEscriptura p = PaquetBase();
    p.versio_major = 4;
    p.versio_menor = 1;
    p.descripcio = "desc";
    p.variables = {{"A", "a", {"x", "y"}}};
    p.parells = std::vector<std::pair<std::string, std::string>>{{"k", "v"}};
    p.entrades.push_back(Entrada("C:\\proj\\m\\c.vxm", "[VISTA_GENERAL]\nMinX=1\n", 0));
    // Each round makes enllac a link to the folder outside, so an extraction that followed it
    // would write this entry into fora.
    p.entrades.push_back(Entrada("enllac\\d.txt", "through the link", 8));
    p.entrades.back().tipus = 4;
    p.entrades[0].hora = 23;
    const std::string bo = EscriuPaquetVXZ(p);
    const std::string desti = Programa(Desti()), paquet = Programa(Arrel() / "m.vxz");

    // The fixed seed gives the same damages in the same order on each run; the clock only decides
    // how many of the 3000 rounds are reached.
    std::mt19937 atzar(12345);
    const auto final = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < final; ++i) {
        std::string bytes = bo;
        for (int n = 1 + atzar() % 4; n > 0; --n) {
            const size_t on = atzar() % bytes.size();
            switch (atzar() % 4) {
            case 0: bytes[on] = static_cast<char>(atzar()); break;
            // % binds before <<, so the shift is from 0 to 7 and exactly one bit changes.
            case 1: bytes[on] ^= static_cast<char>(1u << atzar() % 8); break;
            case 2:
                // All four bytes have to fit. About half of the values are positions inside the
                // file, which can make loops and overlaps; the others run from 0xFFFFFFC0 to
                // 0xFFFFFFFF, which covers the end mark and sums that wrap.
                if (on + 4 <= bytes.size())
                    PosaU32LE(bytes, on, atzar() % 2 ? atzar() % bytes.size() : 0xFFFFFFFF - atzar() % 64);
                break;
            default: bytes.resize(on); break;
            }
        }
        if (bytes.empty())
            continue;
        // remove_all deletes the link itself and not the folder behind it, so fora survives and
        // the link has to be made again.
        fs::remove_all(Desti());
        fs::create_directories(Desti());
        fs::create_directory_symlink(Arrel() / "fora", Desti() / "enllac");
        EscriuBytes("m.vxz", bytes);
        // i % 6 takes this argument through the values 0 to 5, so neighbouring rounds never use
        // the same one.
        PaquetVXZ resultat = DescomprimeixPaquetVXZ(desti, paquet, static_cast<uint8_t>(i % 6), nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
        // The result of the comparison is not used; the call only has to cope with damaged dates.
        // Testing j + 1 < size() also suits an empty directory, where size() - 1 would wrap.
        if (resultat)
            for (size_t j = 0; j + 1 < resultat->Entrades.size(); ++j)
                ComparaDataHoraAmbToleranciaHora(resultat->Entrades[j], resultat->Entrades[j + 1]);
        // Both the names and the contents are checked, since an entry could add a file or write
        // over the one already there. The round printed on failure leads back to the same damage
        // through the fixed seed.
        ASSERT_EQ(Arbre(Arrel() / "fora"), std::set<std::string>{"secret.txt"}) << i;
        ASSERT_EQ(LlegeixFitxer(Arrel() / "fora" / "secret.txt"), "SECRET") << i;
        // Any other name at this level means that something was written beside the destination
        // instead of inside it.
        for (const fs::directory_entry& e : fs::directory_iterator(Arrel()))
            ASSERT_TRUE(std::set<std::string>({"desti", "fora", "m.vxz", "drive_c", "unc", "sistema.ini"})
                            .count(e.path().filename().string()))
                << e.path() << " " << i;
    }
}

}  // namespace
