// The suite's file types in the shell: each extension gets a class with its
// description, icon, MIME type and verbs, or only an "Open with" verb in the
// class of the program that owns it now, or is left alone, as the association
// dialog or fixed rules decide. The package type is also offered to the web
// browsers as a viewer. Previous owners are saved in values "Orvalis.bak" so
// that they can be put back.
//
// Every command written for the shell quotes the program's path and the file
// placeholder ("%1"), so paths with blanks open the right program.
//
// The table and the registry are enllac_extensions.cpp, the dialog
// enllac_extensions_dialeg.cpp; the browsers' viewer lists (navegadors.h) and
// the uninstall entry (desinstallacio.h) are offered here too.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "general/cami.h"
#include "inst_vxr/desinstallacio.h"
#include "inst_vxr/navegadors.h"
#include "plataforma/dialegs.h"

// Bits of RegistreExtensio::EstatRegistre.
inline constexpr unsigned ESTAT_APLICACIO_EXPLORADOR = 1;  // Explorer holds a per-user choice of program
inline constexpr unsigned ESTAT_ESBORRA_APLICACIO = 2;     // save that choice and remove it
inline constexpr unsigned ESTAT_MOSTRA_EXTENSIO = 4;       // AlwaysShowExt on the class
inline constexpr unsigned ESTAT_DESA_CLASSE = 8;           // save the previous class before replacing it

// RegistreExtensio::ModeEnllac: one choice, and the choices the dialog disables.
inline constexpr unsigned ENLLAC_REGISTRA = 0x10;  // the suite owns the type
inline constexpr unsigned ENLLAC_OBRE_AMB = 0x20;  // only an "Open with" verb in the present owner
inline constexpr unsigned ENLLAC_CAP = 0x40;       // the extension is left alone
inline constexpr unsigned ENLLAC_TRIA = 0x70;
inline constexpr unsigned ENLLAC_SENSE_OBRE_AMB = 1;
inline constexpr unsigned ENLLAC_SENSE_CAP = 2;

// Bits of RegistreExtensio::OpcionsVerbs.
inline constexpr unsigned VERBS_CLASSE = 1;
inline constexpr unsigned VERBS_EDICIO = 2;
inline constexpr unsigned VERBS_IMPRESSIO = 4;
inline constexpr unsigned VERBS_OBRE_AMB = 8;
inline constexpr unsigned VERBS_OBRIR_SEGUR = 0x100;             // EditFlags 0x10000
inline constexpr unsigned VERBS_SENSE_CONTROLS_COMUNS = 0x1000;  // no content type, MIME database or EditFlags
inline constexpr unsigned VERBS_BASE_MIME = 0x2000;              // MIME database entry

// Flags of EnllacaExtensionsFitxers.
inline constexpr unsigned ENLLAC_MOSTRA_DIALEG = 1;
inline constexpr unsigned ENLLAC_CONTROLS_COMUNS = 2;

inline constexpr int NOMBRE_EXTENSIONS = 31;

// One file type. Fields without a value are "none".
struct RegistreExtensio {
    std::string Extensio;                       // without the dot
    std::optional<std::string> Descripcio;
    std::string Programa;                       // full path of the program that opens the type
    std::optional<std::string> ProgramaActual;  // the command that opens it now, when another program's or copy's
    unsigned EstatRegistre = 0;
    std::string TextVerbs;                      // "Open, Edit, Print, ..." for the dialog
    std::string TitolPrograma;
    unsigned ModeEnllac = 0;
    unsigned OpcionsVerbs = 0;
    std::optional<std::string> ClasseProgID;
    std::optional<std::string> ProgramaIcona;   // none: the program
    int IndexIcona = -1;                        // -1: no DefaultIcon
    std::optional<std::string> TipusMIME;
    std::optional<std::string> PrefixArguments; // before the quoted file in open and print
    std::optional<std::string> ProgramaEdicio;  // head of the edit command, program quoted
    std::optional<std::string> VerbSecundari;
    std::optional<std::string> OrdreVerbSecundari;
};

// Registers the suite's file types with the product name, the program folder,
// the configuration folder and the ENLLAC_* flags: the dialog decides each
// extension, or fixed rules do. IDOK when the associations were applied,
// IDCANCEL when the dialog was cancelled (-1 when it could not run).
int EnllacaExtensionsFitxers(const std::string& nom_producte, const CadenaCami& programes,
                             const CadenaCami& configuracio, unsigned flags);

// The 31 records, each with its current link (OmpleRegistreExtensio).
std::vector<RegistreExtensio> OmpleTaulaExtensions(const std::string& nom_producte, const CadenaCami& programes,
                                                   const CadenaCami& configuracio, bool controls_comuns);
// Completes a record whose given fields are set: EstatRegistre, the present
// owner (ProgramaActual), the default ModeEnllac and TextVerbs.
void OmpleRegistreExtensio(RegistreExtensio& registre);

// The association dialog (template DialegEnllacExtensionsCA, ES or US by the
// catalogue's language); its parameter is the table. IDOK or IDCANCEL.
intptr_t GestionaDialegEnllacExtensions(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
// Page p (1-7) of the dialog: records 5(p-1)+1 on, in the five rows.
void MostraPaginaExtensionsDialeg(Finestra dialeg, const std::vector<RegistreExtensio>& taula, int pagina);
void MostraFilaExtensioDialeg(Finestra dialeg, int fila, const RegistreExtensio& registre);
void BuidaFilaExtensioDialeg(Finestra dialeg, int fila);
void MostraEnllacActualExtensio(Finestra dialeg, int fila, const RegistreExtensio& registre);

// Writes one record as its ModeEnllac says; 1 success, 0 failure or nothing done.
int AplicaRegistreExtensio(const RegistreExtensio& registre);
// Writes the record's class, verbs and settings; 1 success, 0 at the first
// failed registry write (what was written stays).
int RegistraExtensio(const RegistreExtensio& registre);
// The verb (its key and label) with its command in the extension's class; 1 or 0.
int RegistraVerbSecundariExtensio(const std::string& extensio, const std::string& ordre, const std::string& verb);

// The current user's Explorer choice of program for an extension: with desa,
// a non-empty "Application" is first kept in "Orvalis.bak"; then it is
// deleted. 1, or 0 when a write failed.
int DesaIEsborraAplicacioFileExts(const std::string& extensio, bool desa);
// Puts a saved Explorer choice back; 1, or 0 when a write failed.
int RestauraAplicacioFileExts(const std::string& extensio);
// Puts back the Explorer choice and the class that were saved for an
// extension; 1, or 0 when a write failed.
int RestauraEnllacExtensio(const std::string& extensio);
// The same for the 31 extensions.
void RestauraEnllacosExtensions();
