// The DBF editor: records deleted, inserted, blanked, moved, copied and
// duplicated; fields created, removed, moved, duplicated, renamed, and their
// width, decimals or type changed with the values converted; one table's
// records appended to another. On request the table's REL follows the
// fields (version 4 key by key, the old form through fitxer_rel1).
//
// Every change writes the whole new table beside the old one and puts it in
// its place in one step, so a failure at any point leaves the table (and
// its REL) byte for byte as it was. Positions and limits (255 fields, the
// widths and decimals of each type, the 16-bit record length) are checked
// on every call, whatever the validate flag, before anything is touched. New
// cells and records are always blanks. A number never changes silently: a
// conversion that would lose a value is refused, or with the ask flag asked
// about, naming the value.
//
// Records and fields count from 0; "after" -1 is before the first one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"

// --- Records ---------------------------------------------------------------

bool EsborraRegistresDBF(const std::string& nom, int64_t primer, int64_t darrer, int valida);
int EsborraRegistresTaulaDBF(DescriptorTaulaDBF& taula, int64_t primer, int64_t darrer, int valida);  // 0 / 1
bool InsereixRegistresDBF(const std::string& nom, int64_t despres, uint32_t nombre, int valida, int en_blanc);
// The records (each the table's record length) after record `despres`; the
// header takes the date given. 1 / 0.
int InsereixRegistresAmbDadesDBF(DescriptorTaulaDBF& taula, uint32_t nombre, const std::vector<std::string>& registres,
                                 int64_t despres, int dia, int mes, int any);
int BuidaRegistresDBF(const std::string& nom, int64_t primer, int64_t darrer, int valida);  // 1 / 0
// Mode 0 moves the block, any other copies it after record `despres`.
bool MouRegistresDBFAmbMode(const std::string& nom, int64_t primer, uint32_t nombre, int64_t despres, int valida,
                            int mode);
bool MouRegistresDBF(const std::string& nom, int64_t primer, uint32_t nombre, int64_t despres, int valida);
// Puts `vegades` copies of the block right after it.
bool DuplicaRegistresDBF(const std::string& nom, int64_t primer, uint32_t nombre, uint32_t vegades, int valida);

// --- Fields ------------------------------------------------------------------

// The first `nombre` descriptors of `camps` (name, type, width, decimals,
// description 0 and mode are used) after field `despres`. A missing table
// is made with them (code page byte 0x58, no records). REL flag: the new
// fields are declared in the REL when it exists, hidden with `amagat`.
bool CreaCamp(const std::string& nom, uint16_t nombre, int32_t despres, const std::vector<DescriptorCampDBF>& camps,
              int valida, int en_blanc, int rel, int amagat, int sense_comprovar);
int InsereixCampsTaulaDBF(DescriptorTaulaDBF& taula, uint16_t nombre, int32_t despres,
                          const std::vector<DescriptorCampDBF>& camps, int valida, int en_blanc, int rel, int amagat,
                          int sense_comprovar);  // 0 / 1
// Removing every field leaves a table without fields or records.
bool EliminaCampsDBF(const std::string& nom, int32_t primer, int32_t darrer, int valida, int rel);
int MouCampsDBF(const std::string& nom, int32_t primer, uint16_t nombre, int32_t despres, int valida);  // 1 / 0
// Copies named NAME_1, NAME_2, ...
bool DuplicaCampsDBF(const std::string& nom, int32_t primer, uint16_t nombre, int32_t despres, int valida, int rel);
bool DuplicaCampsDBFNVegades(const std::string& nom, int32_t primer, uint16_t nombre, uint16_t vegades, int valida,
                             int rel);
int CanviaMidaCampFitxerDBF(const std::string& nom, uint16_t camp, uint8_t amplada, uint8_t decimals, int valida,
                            int pregunta);  // 1 / 0
// C to L or N, N to C, L or N (decimals d), at the same width. 1 / 0.
int CanviaTipusCampDBF(const std::string& nom, uint16_t camp, char tipus, uint8_t decimals, int valida, int pregunta);
int CanviaNomCamp(const std::string& nom, uint16_t camp, const std::string& nom_nou, int valida, int rel);  // 1 / 0
// Name, description (kept only in the REL), type, width and decimals as the
// descriptor gives them, in one rewrite of the records.
bool CanviaAtributsCamp(const std::string& nom, uint16_t camp, const DescriptorCampDBF& nou, int valida, int pregunta,
                        int rel);
// Appends the source's records to the destination (made with the source's
// structure when missing). With `adapta` fields of different widths take
// the wider one in the destination.
bool FusionaTaulesDBF(const std::string& font, const std::string& desti, int adapta);

// --- Small operations ----------------------------------------------------------

bool ExisteixNomCampDBF(const DescriptorTaulaDBF& taula, const std::string& nom);
// The name, "_" and k; the suffix overwrites the name's end when the whole
// would pass mida - 1 characters.
std::string NomCampAmbNumero(const std::string& nom, unsigned k, size_t mida);
// Moved left over its leading blanks, padded with blanks to the same length.
std::string& AlineaTextEsquerra(std::string& text);
// The text's number printed with "%*.*f" at the width and decimals, in the
// text's length; blanks of that length when the text is not wholly a number
// or when the number does not fit (then no_hi_cap, when given, is set).
std::string FormataTextNumeric(const std::string& text, int amplada, int decimals, bool* no_hi_cap = nullptr);
// Closes the table's file when open and frees the table; with informa 1,
// message 9091.
void AcabaEdicioTaulaDBF(TaulaDBF& taula, int informa);
