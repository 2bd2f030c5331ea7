// HTML texts and HTML to rich text on any input: escaping leaves no markup
// character, entity coding leaves no character above 160, both stay within
// the caller's size; rendering into a control and measuring find the same
// title.
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/htm2rich.h"
#include "general/html.h"
#include "plataforma/richedit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida == 0)
        return 0;
    // The first byte: the caller's buffer size and the flags.
    const size_t buffer = 1 + dades[0] * 8;
    const unsigned flags = dades[0] & 7;
    const std::string text = fuzz::Text(dades + 1, mida - 1);

    std::string escapat = text;
    EscapaEntitatsHTML(escapat, buffer);
    VX_COMPROVA(escapat.size() < buffer || escapat.size() <= text.size(), std::to_string(escapat.size()));
    VX_COMPROVA(escapat.find_first_of("<>\"'") == std::string::npos, escapat);

    std::string codificat = text;
    CodificaEntitatsHTML(codificat, buffer);
    VX_COMPROVA(codificat.size() < buffer || codificat.size() <= text.size(), std::to_string(codificat.size()));
    for (unsigned char c : codificat)
        VX_COMPROVA(c < 161, codificat);

    std::string net = text;
    TreuEtiquetesHTML(net, flags);
    std::string preparat = text;
    PreparaTextHTML(preparat, buffer);
    std::string br = text;
    ConverteixSaltsAMarquesBR(br, buffer);
    ConverteixMarquesBRaSalts(br);

    ReiniciaHtm2rich();
    SortidaHTMLRich mesura, escrit;
    const int n = MostraHTMLEnRichEdit(nullptr, text, "c:\\dades\\taula.dbf", "\r\n", 0, &mesura);
    ControlRich control;
    const int m = MostraHTMLEnRichEdit(&control, text, "c:\\dades\\taula.dbf", "\r\n", 0, &escrit);
    VX_COMPROVA(n >= -1 && m >= -1, std::to_string(n) + " " + std::to_string(m));
    // A table goes to the control whole, so what follows an unclosed one is
    // seen only when measuring.
    if (CercaSubcadenaSenseMajuscules(text, "<table") == std::string::npos)
        VX_COMPROVA(mesura.titol == escrit.titol, "measure and rendering find different titles");
    ReiniciaHtm2rich();
    return 0;
}
