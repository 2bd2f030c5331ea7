// Keywords and topic categories: the room of the list, thesaurus keywords
// found and not found, types checked against the type table, and the lists
// of topic-category codes.
#include <gtest/gtest.h>

#include "docrel/paraules_clau.h"
#include "general/ini.h"
#include "prova_metadades_comu.h"

namespace {

// Each test hands a short list of keys to a helper that writes them under one section of a REL,
// reads it into the record shared by the fixture, and then looks at the keywords, the return code
// and the messages shown. The write tests send that record back to disk, look at the raw text and
// read it into a fresh record. The languages set up here decide which text goes to which index of
// a keyword, so they must be in place before a read. The topic-category test works on plain
// strings and needs no file.
class ProvaParaulesClau : public ProvaMetadades {
protected:
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    void SetUp() override
    {
        ProvaMetadades::SetUp();
        md = CreaMetaDades();
        // The list is emptied before it is filled, so the record has exactly these languages, at
        // indices 0, 1 and 2. The tests rely on this order when they index keyword[0] to
        // keyword[2].
        md->InfoMD.MDIdiom = {};
        md->InfoMD.MDIdiom[0] = {"cat", "Catal\xE0"};
        md->InfoMD.MDIdiom[1] = {"eng", "English"};
        md->InfoMD.MDIdiom[2] = {"fra", "French"};
    }
    // The result goes into the fixture's md, not into a new record, so a second call in the same
    // test replaces what the first one read. The value returned is the reader's own code.
    int Llegeix(const std::string& claus)
    {
        Posa("k.rel", "[IDENTIFICATION]\r\n" + claus);
        return LlegeixParaulesClau(Nom("k.rel"), *md, 0);
    }
};

TEST_F(ProvaParaulesClau, Capacitat)
{
    // The room is the next multiple of 7 strictly above the count: 9 gives (9 / 7 + 1) * 7 = 14.
    // An exact multiple still moves up, 14 to 21, and an empty list has room for 7.
    EXPECT_EQ(DonaCapacitatParaulesClau(9), 14u);
    EXPECT_EQ(DonaCapacitatParaulesClau(14), 21u);
    EXPECT_EQ(DonaCapacitatParaulesClau(0), 7u);
    std::string claus = "n_keywords=9\r\n";
    for (int i = 1; i <= 9; ++i)
        claus += "keyword" + std::to_string(i) + "=k" + std::to_string(i) + "\r\n";
    EXPECT_EQ(Llegeix(claus), 0);
    EXPECT_EQ(md->Identificacio.keywords.size(), 9u);
    EXPECT_GE(md->Identificacio.keywords.capacity(), 14u);
    size_t n = 0, c = 0;
    // The count and the room come back through n and c. Asking for none gives an empty list and
    // sets both to zero, even with a source list at hand.
    const std::vector<ParaulaClau> copia = DuplicaParaulesClau(n, c, 9, 14, &md->Identificacio.keywords);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(c, 14u);
    EXPECT_TRUE(DuplicaParaulesClau(n, c, 0, 0, &copia).empty());
    EXPECT_EQ(n + c, 0u);
}

TEST_F(ProvaParaulesClau, TesaureDeLaSuiteIDeLUsuari)
{
    // Three cases in one list. Keyword 1 has a thesaurus id, so the record's texts replace
    // "Conreus"; keyword 2 points to the user thesaurus; keyword 3 has no id and keeps its own
    // texts. The third language is read from keyword_alt, so keyword_fra3=no has no effect.
    EXPECT_EQ(Llegeix("n_keywords=3\r\nkeyword1=Conreus\r\nkeyword_id1=1\r\nkeyword_alt1=Agriculture fr\r\n"
                      "keyword2=x\r\nkeyword_id2=1000007\r\nkeyword3=Aigua\r\nkeyword_eng3=Water\r\n"
                      "keyword_type3=7\r\nkeyword_fra3=no\r\nkeyword_alt3=Eau\r\n"),
              0);
    const std::vector<ParaulaClau>& k = md->Identificacio.keywords;
    ASSERT_EQ(k.size(), 2u);  // the user thesaurus does not exist
    EXPECT_EQ(k[0].keyword[0], "Agricultura");
    EXPECT_EQ(k[0].keyword[1], "Agriculture");
    EXPECT_EQ(k[0].keyword[2], "Agriculture fr");
    EXPECT_EQ(k[0].keyword_id, 1u);
    EXPECT_EQ(k[0].OrigenTesaure, 1);
    // This is the third keyword of the file: the second was dropped and the list closed up.
    EXPECT_EQ(k[1].keyword[2], "Eau");
    EXPECT_EQ(k[1].keyword_type, 0);  // 7 is no ID_TIPUS of the type table
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], "One of the keywords come from User Thesaurus (ID_KEYWORD=1000007) but it is not accessible. "
                    "The keyword will be ignored.");

    // A type that the table knows, so that the key is written. It comes out as keyword_type2
    // because keys are numbered by place in the list, not by their old number.
    md->Identificacio.keywords[1].keyword_type = 2;
    ASSERT_EQ(EscriuParaulesClau(Nom("k.rel"), *md, 0), 0);
    const std::string escrit = Desa("k.rel");
    // The file still holds the keys of the first read. A keyword with a thesaurus id is written as
    // its id and third-language text, so the old keyword1 must go, and so must all the keys
    // numbered 3, now past the end of the list.
    EXPECT_NE(escrit.find("keyword_id1=1\r\n"), std::string::npos) << escrit;
    EXPECT_NE(escrit.find("keyword_alt1=Agriculture fr\r\n"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("keyword1="), std::string::npos) << escrit;
    EXPECT_NE(escrit.find("keyword_type2=2\r\n"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("keyword3"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("keyword_type3"), std::string::npos) << escrit;

    std::unique_ptr<MetaDadesCapa> llegit = CreaMetaDades();
    // The languages are copied first, so that the new record gives the same indices to the same
    // texts.
    llegit->InfoMD = md->InfoMD;
    EXPECT_EQ(LlegeixParaulesClau(Nom("k.rel"), *llegit, 0), 0);
    EXPECT_EQ(llegit->Identificacio.keywords.size(), 2u);
    EXPECT_EQ(llegit->Identificacio.keywords[1].keyword_type, 2);
    EXPECT_EQ(llegit->Identificacio.ValorsTipusParaulaClau.size(), 5u);
}

TEST_F(ProvaParaulesClau, ValorsErronis)
{
    // A count that is not a number is an error and leaves no keywords, while an id without a
    // record only drops its keyword, with a message and a return of 0.
    EXPECT_EQ(Llegeix("n_keywords=dos\r\nkeyword1=a\r\n"), 16);
    EXPECT_TRUE(md->Identificacio.keywords.empty());
    EXPECT_EQ(Llegeix("n_keywords=1\r\nkeyword1=a\r\nkeyword_id1=55\r\n"), 0);
    EXPECT_TRUE(md->Identificacio.keywords.empty());
    const std::vector<std::string> q = TextsQuadres();
    // One message from each of the two reads, in order, so the thesaurus one is at index 1.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_NE(q[1].find("Orvalis Thesaurus (ID_KEYWORD=55) but the related record is not found"), std::string::npos);
}

// A keyword holding a lone CR (which the INI reader keeps) or a line mark
// reads with the line break as CR LF, the form it is written in: read,
// written and read again, the keywords are the same.
TEST_F(ProvaParaulesClau, SaltsDeLiniaLlegitsIEscritsSonElsMateixos)
{
    // The mark is found in either case and takes the blank before it. A CR followed by a mark
    // makes one break, not two, but two CRs in a row make two.
    ASSERT_EQ(Llegeix("n_keywords=3\r\nkeyword1=Llir\reu\r\nkeyword_eng1=Lily\r <br REL>x\r\n"
                      "keyword2=a <BR rel>b\r\nkeyword3=x\r\ry\r\n"),
              0);
    const std::vector<ParaulaClau>& k = md->Identificacio.keywords;
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[0].keyword[0], "Llir\r\neu");
    EXPECT_EQ(k[0].keyword[1], "Lily\r\nx");
    EXPECT_EQ(k[1].keyword[0], "a\r\nb");
    EXPECT_EQ(k[2].keyword[0], "x\r\n\r\ny");
    // Each text ends in a bar, so a text that moved from one language or keyword to the next would
    // show as a difference.
    auto text = [](const std::vector<ParaulaClau>& paraules) {
        std::string t;
        for (const ParaulaClau& p : paraules)
            for (const std::string& s : p.keyword)
                t += s + "|";
        return t;
    };
    // Both rounds write the same record. The second writes over the keys left by the first, which
    // must not change the result.
    for (int vegada = 0; vegada < 2; ++vegada) {
        SCOPED_TRACE(vegada);
        ASSERT_EQ(EscriuParaulesClau(Nom("w.rel"), *md, 0), 0);
        Desa("w.rel");
        std::unique_ptr<MetaDadesCapa> llegit = CreaMetaDades();
        llegit->InfoMD = md->InfoMD;
        ASSERT_EQ(LlegeixParaulesClau(Nom("w.rel"), *llegit, 0), 0);
        EXPECT_EQ(text(llegit->Identificacio.keywords), text(k));
    }
}

TEST_F(ProvaParaulesClau, CategoriesTematiques)
{
    CategoriesTematiques c;
    // Code n sets flag n - 1, so 1, 12 and 19 set flags 0, 11 and 18. The count over the whole
    // array shows that no other flag is set.
    EXPECT_EQ(LlegeixCategoriesTematiques("1, 12,  19", c), 0);
    EXPECT_EQ(c.flag[0] + c.flag[11] + c.flag[18], 3);
    EXPECT_EQ(std::count(c.flag.begin(), c.flag.end(), 1), 3);
    // 20 is out of range and makes the call fail, yet flag 0 is set afterwards. A blank list and a
    // code that is not a number fail too.
    EXPECT_EQ(LlegeixCategoriesTematiques("1,20", c), 1);
    EXPECT_EQ(c.flag[0], 1);
    EXPECT_EQ(LlegeixCategoriesTematiques("  ", c), 1);
    EXPECT_EQ(LlegeixCategoriesTematiques("3,x", c), 1);

    CategoriesTematiques d;
    // Flags 2 and 13 give codes 3 and 14, padded to three digits. The code list has a bare comma,
    // while the text form puts a comma and a blank unless given another separator.
    d.flag[2] = d.flag[13] = 1;
    EXPECT_EQ(DonaCodisCategoriesTematiques(d), "003,014");
    EXPECT_EQ(DonaTextCategoriesTematiques(d, CATEGORIES_CODIS, std::nullopt, std::nullopt, true), "003, 014");
    EXPECT_EQ(DonaTextCategoriesTematiques(d, CATEGORIES_TEXTOS, std::nullopt, " | ", true),
              stb(0, CodisCategoriaTematica[2].missatge) + " | " + stb(1, CodisCategoriaTematica[13].missatge));
    // A category with a nonzero inheritance level is left out of the codes, though its flag is
    // still set.
    d.NivellHerencia[13] = 2;
    EXPECT_EQ(DonaCodisCategoriesTematiques(d), "003");
    // An unknown format gives no value at all, and so does a set of categories with no flag: the
    // caller gets an empty optional, not an empty string.
    EXPECT_FALSE(DonaTextCategoriesTematiques(d, 4, std::nullopt, std::nullopt, true));
    EXPECT_FALSE(DonaCodisCategoriesTematiques(CategoriesTematiques{}));
}

}  // namespace
