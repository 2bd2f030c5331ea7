// Packages made by the packer, checked against an independent reader written
// in Python with its zlib: the same entries, names, dates and CRCs, and the
// same bytes once extracted.
#include <sstream>

#include "comu/eines_prova.h"
#include "vxz/vxz_prova.h"

namespace fs = std::filesystem;

namespace {

// Reads a package and writes each entry's uncompressed bytes to DIR/<index>;
// prints one line per entry: name (hex of the code page 1252 bytes), date,
// hour, minute, second units, attributes, method, root flag, placement type,
// CRC, packed size, size, whether the CRC matched; then the description and
// the folder variables.
const char* const LECTOR_PYTHON = R"PY(
import struct, sys, zlib
dades = open(sys.argv[1], 'rb').read()
sortida = sys.argv[2]
assert dades[0:3] in (b'VXZ', b'VXz')
major, menor = int(dades[3:5]), int(dades[6:7])
primer = struct.unpack_from('<I', dades, 8)[0]
def text(b):
    return b.decode('cp850').encode('cp1252').hex()
i, offset = 0, primer
while offset != 0xFFFFFFFF:
    assert dades[offset:offset + 3] in (b'VXZ', b'VXz')
    seguent, offdades, data = struct.unpack_from('<I4xI4xI', dades, offset + 4)
    hora, minut, segon, atributs, metode, arrel, tipus = struct.unpack_from('<7B', dades, offset + 24)
    crc, empaquetada, mida, n, x, b = struct.unpack_from('<II4xI4xHHI', dades, offset + 32)
    nom = dades[offset + 60:offset + 60 + n]
    bruts = dades[offdades:offdades + empaquetada]
    contingut = zlib.decompress(bruts, -15) if metode == 8 else bruts
    assert len(contingut) == mida
    open('%s/%d' % (sortida, i), 'wb').write(contingut)
    print('E', text(nom), data, hora, minut, segon, atributs, metode, arrel, tipus, crc,
          empaquetada, mida, int(zlib.crc32(contingut) == crc), sep='\t')
    i, offset = i + 1, seguent
if (major, menor) != (1, 0):
    desc, var = struct.unpack_from('<I4xI', dades, 16)
    if desc != 0xFFFFFFFF:
        l = struct.unpack_from('<H', dades, desc + 4)[0]
        print('D', text(dades[desc + 6:desc + 6 + l]), sep='\t')
    while var != 0xFFFFFFFF:
        seguent, ln, ls, k = struct.unpack_from('<I4xHHH', dades, var + 4)
        llargs = struct.unpack_from('<%dH' % k, dades, var + 18)
        p = var + 18 + 2 * k
        nom = dades[p:p + ln]; p += ln + ls
        candidats = []
        for l in llargs:
            candidats.append(text(dades[p:p + l])); p += l
        print('V', text(nom), *candidats, sep='\t')
        var = seguent
)PY";

// Each two digits give one byte, so "e07a" becomes the bytes E0 and 7A. A last digit without a
// pair is ignored, and a pair that does not begin as a number makes std::stoi throw.
std::string DeHex(const std::string& hex)
{
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

class ProvaPython : public ProvaVXZ {
protected:
    // The reader's lines, or none when Python cannot be run here.
    std::optional<std::vector<std::vector<std::string>>> LlegeixAmbPython(const fs::path& paquet,
                                                                          const fs::path& sortida)
    {
        // No value means that Python is absent; an empty list would mean that it ran and printed
        // nothing.
        if (!TeEina(PYTHON_SISTEMA))
            return std::nullopt;
        // The script opens its output files by name but does not create their folder.
        fs::create_directories(sortida);
        const ResultatOrdre python =
            ExecutaOrdre({PYTHON_SISTEMA, "-c", LECTOR_PYTHON, paquet.string(), sortida.string()});
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and this
        // method has to return one. A failed assert inside the script also shows here, as a code
        // other than 0.
        EXPECT_EQ(python.codi, 0) << python.sortida;
        std::vector<std::vector<std::string>> linies;
        std::istringstream s(python.sortida);
        for (std::string linia; std::getline(s, linia);) {
            std::vector<std::string> camps;
            std::istringstream l(linia);
            // std::getline gives no field after a final tab, so a line that ends in an empty value
            // comes out one field shorter than it was printed.
            for (std::string camp; std::getline(l, camp, '\t');)
                camps.push_back(camp);
            linies.push_back(camps);
        }
        return linies;
    }

    // Returns void so that a test, which is void too, can leave with return SensePython().
    static void SensePython() { REQUEREIX(false, "/usr/bin/python3 is missing"); }
};

TEST_F(ProvaPython, PackerOutputReadsTheSameInPythonAndHere)
{
    const fs::path font = Arrel() / "font";
    EscriuFitxer("font/mapa.vxm", "[VISTA]\nMinX=1\n");
    EscriuFitxer("font/dades/\xC3\x80rea.txt", std::string(100000, 'a') + "fi");  // "Àrea.txt"
    // A file without bytes must still become an entry and then an extracted file.
    EscriuFitxer("font/dades/buit.txt", "");
    std::string soroll(300000, '\0');
    // Noise that can be repeated: the low byte of i * 7919 alone would come round every 256 bytes,
    // and i >> 5 changes it every 32, which stretches the cycle to 8192. For i = 1 the byte is
    // 0xEF.
    for (size_t i = 0; i < soroll.size(); ++i)
        soroll[i] = static_cast<char>((i * 7919u) ^ (i >> 5));
    EscriuFitxer("font/dades/sub/soroll.bin", soroll);

    struct Cas {
        std::vector<std::string> opcions;
        int data;
        uint8_t hora, minut, segon2, major, menor;
    };
    // Seconds are halved, so 07 gives 3 and 58 gives 29. The second case passes no --versio and
    // expects 1.0; it also packs with method 0, whose bytes the script takes as they are.
    const Cas casos[] = {
        {{"--versio=4.1", "--sense-marca-instalador", "--tipus=2", "--prefix=C:\\proj\\", "--arrel=mapa.vxm", "--data=20240315103007",
          "--descripcio=Prova \xC3\xA0", "--variable=DADES|Dades|c:\\d1|c:\\d\xC3\xA0"},
         20240315, 10, 30, 3, 4, 1},
        {{"--metode=0", "--sense-marca-instalador", "--etiqueta=VXz", "--tipus=1", "--data=19991231235958", "--atributs=33"},
         19991231, 23, 59, 29, 1, 0},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.opcions[0]);
        const fs::path paquet = Arrel() / "p.vxz";
        std::vector<std::string> arguments = c.opcions;
        arguments.push_back(paquet.string());
        arguments.push_back(font.string());
        ASSERT_EQ(ExecutaEmpaquetador(arguments), 0);

        const fs::path python = Arrel() / "python";
        // Files left by the previous case could stand in for one that this case failed to write.
        fs::remove_all(python);
        const auto linies = LlegeixAmbPython(paquet, python);
        if (!linies)
            return SensePython();

        PaquetVXZ p = Obre(paquet);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->VersioMajor, c.major);
        EXPECT_EQ(p->VersioMenor, c.menor);
        size_t n = 0;
        // The script follows the chain from the first entry, so its nth E line belongs to
        // p->Entrades[n], and n advances on those lines only.
        for (const std::vector<std::string>& l : *linies) {
            if (l[0] == "E") {
                ASSERT_LT(n, p->Entrades.size());
                const EntradaPaquetVXZ& e = p->Entrades[n];
                SCOPED_TRACE(e.CamiDesat);
                // The mark and thirteen values, counted before the fields are indexed.
                ASSERT_EQ(l.size(), 14u);
                EXPECT_EQ(DeHex(l[1]), e.CamiDesat);
                EXPECT_EQ(std::stol(l[2]), e.Data);
                EXPECT_EQ(std::stoi(l[3]), e.Hora);
                EXPECT_EQ(std::stoi(l[4]), e.Minut);
                EXPECT_EQ(std::stoi(l[5]), e.Segon2);
                EXPECT_EQ(std::stoi(l[6]), e.Atributs);
                EXPECT_EQ(std::stoi(l[7]), e.Metode);
                EXPECT_EQ(std::stoi(l[8]), e.Arrel);
                EXPECT_EQ(std::stoi(l[9]), e.TipusUbicacio);
                EXPECT_EQ(std::stoul(l[10]), e.CRC32);
                EXPECT_EQ(std::stoul(l[11]), e.MidaComprimida);
                EXPECT_EQ(std::stoul(l[12]), e.MidaDescomprimida);
                // The script's own verdict: 1 when zlib's CRC of the uncompressed bytes equals the
                // stored one.
                EXPECT_EQ(l[13], "1");
                // Both readers could agree on a date that the packer got wrong, so it is also held
                // against the command line.
                EXPECT_EQ(e.Data, c.data);
                EXPECT_EQ(e.Hora, c.hora);
                EXPECT_EQ(e.Minut, c.minut);
                EXPECT_EQ(e.Segon2, c.segon2);
                ++n;
            } else if (l[0] == "D") {
                // Reached in the first case only, since the script skips the description and the
                // variables of a 1.0 package.
                ASSERT_TRUE(p->Descripcio && p->Descripcio->Descripcio);
                EXPECT_EQ(DeHex(l[1]), *p->Descripcio->Descripcio);
                EXPECT_EQ(*p->Descripcio->Descripcio, "Prova \xE0");
            } else if (l[0] == "V") {
                ASSERT_TRUE(p->Descripcio);
                ASSERT_EQ(p->Descripcio->Variables.size(), 1u);
                const VariableCamiPaquet& v = p->Descripcio->Variables[0];
                EXPECT_EQ(DeHex(l[1]), v.Nom);
                // The mark, the name and one field for each candidate, 4 here. The second text is
                // not among them because the script steps over it.
                ASSERT_EQ(l.size(), 2 + v.DirectorisCandidats.size());
                for (size_t i = 0; i < v.DirectorisCandidats.size(); ++i)
                    EXPECT_EQ(DeHex(l[2 + i]), v.DirectorisCandidats[i]);
                EXPECT_EQ(v.DirectorisCandidats[1], "c:\\d\xE0");
            }
        }
        // The loop checks only the lines it gets, so without these counts a chain that ended early
        // would go unnoticed.
        ASSERT_EQ(n, 4u);
        ASSERT_EQ(p->Entrades.size(), 4u);
        EXPECT_TRUE(p->Entrades[2].CamiDesat.ends_with("dades\\\xC0rea.txt")) << p->Entrades[2].CamiDesat;

        // Extracted here, the bytes are those Python's zlib gives.
        fs::remove_all(Desti());
        PaquetVXZ extret = DescomprimeixPaquetVXZ(Programa(Desti()), Programa(paquet), 0, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(extret);
        EXPECT_TRUE(TextsQuadres().empty());
        for (size_t i = 0; i < extret->Entrades.size(); ++i) {
            const EntradaPaquetVXZ& e = extret->Entrades[i];
            SCOPED_TRACE(e.CamiDesat);
            ASSERT_EQ(e.Extret, 1);
            const std::string linux = NomProgramaALinux(e.CamiSortida);
            // Python named its files by their position in the chain, so the extracted entries have
            // to keep that order.
            EXPECT_EQ(LlegeixFitxer(linux), LlegeixFitxer(python / std::to_string(i)));
            // c.major == 4 stands for the first case, the only one given --arrel; there mapa.vxm
            // alone carries the flag.
            EXPECT_EQ(e.Arrel, e.CamiDesat.ends_with("mapa.vxm") && c.major == 4);
        }
        // Held against the source, since both readers could agree on bytes that the packer had
        // spoiled. In the first case the stored path starts with C:\proj\, yet the file has to
        // appear directly under the destination.
        EXPECT_EQ(LlegeixFitxer(Desti() / "dades" / "sub" / "soroll.bin"), soroll);
        EXPECT_EQ(LlegeixFitxer(Desti() / "dades" / "\xC3\x80rea.txt"), std::string(100000, 'a') + "fi");
    }
}

TEST_F(ProvaPython, PackerRefusesBadUse)
{
    // Code 2 answers a wrong command line, and 1 an input that cannot be packed.
    EXPECT_EQ(ExecutaEmpaquetador({}), 2);
    EXPECT_EQ(ExecutaEmpaquetador({"--versio=x", (Arrel() / "p.vxz").string(), Arrel().string()}), 2);
    // Without --versio the package is 1.0, which has no place for a description.
    EXPECT_EQ(ExecutaEmpaquetador({"--descripcio=d", (Arrel() / "p.vxz").string(), Arrel().string()}), 2);
    EXPECT_EQ(ExecutaEmpaquetador({(Arrel() / "p.vxz").string(), (Arrel() / "no_hi_es").string()}), 1);
    // Nothing to pack, and an option mistyped, write nothing.
    EXPECT_EQ(ExecutaEmpaquetador({(Arrel() / "p.vxz").string()}), 2);
    EXPECT_EQ(ExecutaEmpaquetador({"-x", (Arrel() / "p.vxz").string(), Arrel().string()}), 2);
    // Names that code page 850 cannot hold would come out under another name.
    for (const char* nom : {"preu\xE2\x82\xAC.txt", "Kr\xC5\x91s.txt"}) {  // '€' (1252 only), 'ő' (neither)
        SCOPED_TRACE(nom);
        // Clears the folder so that the name under test is the only one in it.
        fs::remove_all(Arrel() / "noms");
        EscriuFitxer(fs::path("noms") / nom, "x");
        EXPECT_EQ(ExecutaEmpaquetador({(Arrel() / "p.vxz").string(), (Arrel() / "noms").string()}), 1);
        // This name is acceptable, so only the prefix can cause the refusal. The same bad name
        // gives 1 when found on disk and 2 when typed as an option.
        EscriuFitxer("bo.txt", "x");
        EXPECT_EQ(ExecutaEmpaquetador({"--prefix=" + std::string(nom), (Arrel() / "p.vxz").string(),
                                       (Arrel() / "bo.txt").string()}),
                  2);
    }
    // The runs above that name an output share this path, so one look at the end covers them.
    EXPECT_FALSE(fs::exists(Arrel() / "p.vxz"));

    // Counts of two bytes are never cut short.
    PaquetEscriptura p;
    p.versio_major = 4;
    // 65536 candidates are one more than two bytes can count; cut to 16 bits the number would
    // become 0.
    p.variables.push_back({"V", "", std::vector<std::string>(0x10000)});
    EXPECT_THROW(EscriuPaquetVXZ(p), std::length_error);
    // Otherwise the variables would still throw and hide whether the pairs do.
    p.variables.clear();
    // The block counts texts, two for each pair, so 32768 pairs make 65536 texts, although the
    // number of pairs itself would fit.
    p.parells = std::vector<std::pair<std::string, std::string>>(0x8000);
    EXPECT_THROW(EscriuPaquetVXZ(p), std::length_error);
}

}  // namespace
