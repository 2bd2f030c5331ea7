/*
 * Keeps a report-style list view in memory: the window object holds its columns as pairs of title
 * and width, and its rows as vectors of cell text. Functions given a handle first pass it, with
 * any column or row to be looked up, through nested checks, so a wrong one gets a neutral answer
 * or changes nothing. Both insertions keep each row as long as the column list, so columns have to
 * come before rows.
 */
#include "plataforma/llistavista.h"

#include "plataforma/finestres_intern.h"

namespace {

bool EsLlistaVista(Finestra f)
{
    return f && f->viva && f->tipus == TipusFinestra::control && f->tipus_control == TipusControl::llistavista;
}

bool EsColumna(Finestra f, int columna)
{
    return EsLlistaVista(f) && columna >= 0 && static_cast<size_t>(columna) < f->columnes.size();
}

bool EsCela(Finestra f, int fila, int columna)
{
    // Only the column list bounds the column here, so a row shorter than that list would be read
    // past its end.
    return EsColumna(f, columna) && fila >= 0 && static_cast<size_t>(fila) < f->files.size();
}

}  // namespace

unsigned PosaEstilsEstesosLlistaVista(Finestra llista, unsigned mascara, unsigned estils)
{
    if (!EsLlistaVista(llista))
        return 0;
    const unsigned abans = llista->estils_estesos;
    // Bits outside the mask survive: 0x21 with mask 0x20 and styles 0x4000 becomes 0x01. A zero
    // mask changes nothing and so just reads the styles.
    llista->estils_estesos = (abans & ~mascara) | (estils & mascara);
    return abans;
}

int InsereixColumnaLlistaVista(Finestra llista, int index, const std::string& titol, int amplada)
{
    if (!EsLlistaVista(llista) || amplada < 0)
        return -1;
    // With three columns, index 1 inserts before the second, while -1, 3 and 7 all append and give
    // 3.
    const size_t i = index < 0 || static_cast<size_t>(index) > llista->columnes.size() ? llista->columnes.size()
                                                                                       : static_cast<size_t>(index);
    llista->columnes.insert(llista->columnes.begin() + static_cast<std::ptrdiff_t>(i), {titol, amplada});
    // Existing rows grow at the same position, so the texts to the right stay under their own
    // titles.
    for (std::vector<std::string>& fila : llista->files)
        fila.insert(fila.begin() + static_cast<std::ptrdiff_t>(i), std::string());
    return static_cast<int>(i);
}

int DonaNombreColumnesLlistaVista(Finestra llista)
{
    return EsLlistaVista(llista) ? static_cast<int>(llista->columnes.size()) : 0;
}

std::string DonaTitolColumnaLlistaVista(Finestra llista, int columna)
{
    return EsColumna(llista, columna) ? llista->columnes[static_cast<size_t>(columna)].first : std::string();
}

int DonaAmpladaColumnaLlistaVista(Finestra llista, int columna)
{
    return EsColumna(llista, columna) ? llista->columnes[static_cast<size_t>(columna)].second : 0;
}

bool PosaAmpladaColumnaLlistaVista(Finestra llista, int columna, int amplada)
{
    if (!EsColumna(llista, columna) || amplada < 0)
        return false;
    llista->columnes[static_cast<size_t>(columna)].second = amplada;
    return true;
}

int InsereixFilaLlistaVista(Finestra llista, int index, const std::string& text)
{
    // Without a column there would be no first cell to take the text.
    if (!EsLlistaVista(llista) || llista->columnes.empty())
        return -1;
    const size_t i =
        index < 0 || static_cast<size_t>(index) > llista->files.size() ? llista->files.size() : static_cast<size_t>(index);
    std::vector<std::string> fila(llista->columnes.size());
    fila[0] = text;
    llista->files.insert(llista->files.begin() + static_cast<std::ptrdiff_t>(i), std::move(fila));
    return static_cast<int>(i);
}

int DonaNombreFilesLlistaVista(Finestra llista)
{
    return EsLlistaVista(llista) ? static_cast<int>(llista->files.size()) : 0;
}

bool PosaTextCelaLlistaVista(Finestra llista, int fila, int columna, const std::string& text)
{
    if (!EsCela(llista, fila, columna))
        return false;
    llista->files[static_cast<size_t>(fila)][static_cast<size_t>(columna)] = text;
    return true;
}

std::string DonaTextCelaLlistaVista(Finestra llista, int fila, int columna)
{
    // An empty cell and a missing one give the same answer.
    return EsCela(llista, fila, columna) ? llista->files[static_cast<size_t>(fila)][static_cast<size_t>(columna)]
                                         : std::string();
}

bool BuidaLlistaVista(Finestra llista)
{
    if (!EsLlistaVista(llista))
        return false;
    llista->files.clear();
    return true;
}

Finestra CreaLlistaVista()
{
    Finestra f = NovaFinestra(TipusFinestra::control);
    f->tipus_control = TipusControl::llistavista;
    return f;
}

void TancaLlistaVista(Finestra llista)
{
    // A list view with a parent is left open, as is a handle of another kind.
    if (EsLlistaVista(llista) && !llista->pare)
        TancaFinestra(llista);
}
