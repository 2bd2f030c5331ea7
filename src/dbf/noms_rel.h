// REL file names of data files, and the REL version new layers are written
// in; the generic table handle of a DBF table and the REL that describes it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dbf/bd4.h"

// The REL ending of an extension, with or without its full stop (case
// ignored): "I.rel" img and gif, "J.rel" jpg, "G.rel" png, "2.rel" jp2,
// "C.rel" j2c, "S.rel" sid, "B.rel" bmp, "V.rel" vec, "T.rel" pnt, "N.rel"
// nod, "A.rel" arc, "P.rel" pol; "" for any other.
std::string DonaSufixRELDExtensio(std::string_view extensio);
// The name without its extension followed by the REL ending of the
// extension's first three characters; "" for an extension without REL (after
// message 424 when informa). The ending goes to sufix when asked.
std::string DonaNomRELDeFitxer(const std::string& nom, std::string* sufix, bool informa);

// The REL version new layers are written in: 4, 1 (old documentation files
// only) or 3 (both).
struct ConfiguracioNomsREL {
    uint32_t VersioEnCrear = 4;
};
extern ConfiguracioNomsREL NomsREL;
void ReiniciaNomsREL();
uint32_t DonaVersioEnCrearREL();

// A new handle of kind 1 that owns the table; null after message 264. The old
// REL name is kept as the handle's REL when not empty.
std::unique_ptr<BD4> CreaBD4DeTaulaDBFIREL1(std::unique_ptr<DescriptorTaulaDBF> taula, const std::string& rel_vell);
// Writes the REL (version 4) that describes the handle's table: the main
// table section with its file (relative to the REL) and graphic identifier,
// one section per field (description, visibility, treatment, units) and the
// names of its geometry and topology fields. The file is replaced whole.
// 0, or -1 after message 51.
int EscriuRELDeBD4(const std::string& rel, const BD4& bd, unsigned flags);
