// The organisation dialog (template DLG_DADES_ORGANISME): who the user is, as
// an individual name, a position, an organisation name and a list of online
// resources, each an address and its function.
//
// The dialog edits a copy of its own and keeps the record, the index of the
// resource shown and the file name while it runs; nothing reaches the file or
// the caller's record before OK.
#pragma once
#include <cstddef>
#include <cstdint>

#include "docrel/organisme.h"
#include "plataforma/dialegs.h"

// Procedure of DLG_DADES_ORGANISME on the user's organisation of a parameter
// file: the creation parameter is the file's path (a const char*, code page
// 1252). Ends with IDOK after the record has been written to section
// ORGANISME of the file (role 13 as the default), or with IDCANCEL.
intptr_t GestionaDialegDadesOrganisme(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
// The same dialog on a caller's record: the creation parameter is a
// DadesOrganisme*. OK replaces the caller's record by the edited one; Cancel
// leaves it as it was.
intptr_t GestionaDialegDadesOrganismeMetaDades(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// Shows the three names and the resource at the index (the counter, the
// address, the function and which controls can be used).
void MostraDadesOrganismeDialeg(Finestra dialeg, const DadesOrganisme& organisme, size_t index);
// Reads the address and the function of the resource at the index into the
// record (nothing when there is none). 1 after a warning when no function is
// chosen (the function stays as it was, the address is read), else 0.
int LlegeixRecursEnLiniaDialeg(Finestra dialeg, DadesOrganisme& organisme, size_t index);
// Reads the three names into the record.
void LlegeixDadesOrganismeDialeg(Finestra dialeg, DadesOrganisme& organisme);
