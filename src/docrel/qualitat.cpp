#include "docrel/qualitat.h"

#include <algorithm>
#include <new>

#include "general/missatge.h"
#include "general/ordena.h"

namespace {

bool SonNomsIguals(const std::string& a, const std::string& b)
{
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    return ComparaNomSenseMajuscules(&pa, &pb) == 0;
}

template <class T>
T* TrobaPerNom(std::vector<T>& llista, const std::string& nom)
{
    for (T& element : llista)
        if (SonNomsIguals(element.nom, nom))
            return &element;
    return nullptr;
}

template <class T>
const T* TrobaPerNom(const std::vector<T>& llista, const std::string& nom)
{
    for (const T& element : llista)
        if (SonNomsIguals(element.nom, nom))
            return &element;
    return nullptr;
}

}  // namespace

int AfegeixArbreQualitat(ArbreQualitat& desti, const ArbreQualitat& font)
{
    try {
        ArbreQualitat resultat = desti;
        for (const ParametreQualitat& p : font.parametres) {
            ParametreQualitat* pd = TrobaPerNom(resultat.parametres, p.nom);
            if (!pd) {
                resultat.parametres.push_back({p.nom, {}});
                pd = &resultat.parametres.back();
            }
            for (const IndicadorQualitat& i : p.indicadors) {
                IndicadorQualitat* id = TrobaPerNom(pd->indicadors, i.nom);
                if (!id) {
                    pd->indicadors.push_back({i.nom, {}});
                    id = &pd->indicadors.back();
                }
                id->mesures.insert(id->mesures.end(), i.mesures.begin(), i.mesures.end());
            }
        }
        desti = std::move(resultat);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int SonIgualsArbresQualitat(const ArbreQualitat& a, const ArbreQualitat& b)
{
    if (a.parametres.size() != b.parametres.size())
        return 0;
    for (const ParametreQualitat& pb : b.parametres) {
        const ParametreQualitat* pa = TrobaPerNom(a.parametres, pb.nom);
        if (!pa || pa->indicadors.size() != pb.indicadors.size())
            return 0;
        for (const IndicadorQualitat& ib : pb.indicadors) {
            const IndicadorQualitat* ia = TrobaPerNom(pa->indicadors, ib.nom);
            if (!ia || ia->mesures != ib.mesures)
                return 0;
        }
    }
    return 1;
}

void AlliberaArbreQualitat(ArbreQualitat& arbre) { arbre.parametres.clear(); }
