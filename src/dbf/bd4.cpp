#include "dbf/bd4.h"

#include <new>

#include "general/missatge.h"

BD4::BD4(const BD4& altre)
    : tipus(altre.tipus),
      taula_dbf(altre.taula_dbf ? std::make_unique<DescriptorTaulaDBF>(*altre.taula_dbf) : nullptr),
      NomREL(altre.NomREL),
      alies_join(altre.alies_join),
      alies(altre.alies),
      TipusRelacio(altre.TipusRelacio),
      marca(altre.marca)
{
}

BD4& BD4::operator=(const BD4& altre)
{
    if (this != &altre) {
        BD4 copia(altre);
        *this = std::move(copia);
    }
    return *this;
}

int DuplicaLlistaBD4(std::vector<BD4>& desti, const std::vector<BD4>& font)
{
    try {
        desti = font;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int ComparaBD4(const BD4* a, const BD4* b, unsigned flags)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    if (a->tipus != b->tipus || a->NomREL != b->NomREL || a->alies_join != b->alies_join || a->alies != b->alies ||
        a->TipusRelacio != b->TipusRelacio)
        return 1;
    if (a->tipus == BD4_DBF)
        return ComparaTaulesDBF(a->taula_dbf.get(), b->taula_dbf.get(), flags);
    return 0;
}

void AlliberaBD4(BD4& bd) { bd = BD4(); }
