// The installer's cover picture and common choosers: Windows bitmap files
// loaded as packed device-independent bitmaps (the file less its 14-byte file
// header) with their palettes, the folder and file choosers that write their
// answer into a dialog's field or a caller's text, and a list of folders that
// never holds one folder inside another.
//
// A bitmap is checked against its own size before use: the stated file size
// against the file, the header, the colour table and every row against the
// data read. Only uncompressed pictures of 1, 4, 8 or 24 bits per pixel,
// rows from the bottom, 1 to 32767 pixels a side and at most 256 colours are
// taken; anything else gives none after a message that says why.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/dib.h"
#include "plataforma/seleccio.h"

using BlocDIB = std::vector<uint8_t>;

// The picture in a new block; none when the file cannot be opened or read, or
// after a message when it is no usable bitmap, or when the block cannot be had
// ("There is no memory to load the BMP (%lu bytes)", captioned "Error message").
std::optional<BlocDIB> CarregaFitxerBMP(const std::string& cami);

// The header size field (0 for a block too short to hold it).
uint32_t DonaMidaCapcaleraDIB(const BlocDIB& imatge);
// The 16-bit value at byte 4: the old form's width, the low half of the
// newer form's.
uint16_t DonaAmpladaDIB(const BlocDIB& imatge);
// Old form: the 16-bit height at byte 6; newer form: the low half of byte 8's.
uint16_t DonaAlcadaDIB(const BlocDIB& imatge);
uint16_t DonaBitsPerPixelDIB(const BlocDIB& imatge);
// The palette entries the picture gives: old form 2^bits (0 for 24 bits);
// newer form the larger of colours used and important colours when the header
// holds them and that is not 0, else the same as the old form.
uint32_t DonaNombreColorsDIB(const BlocDIB& imatge);
// Where the pixel bits begin: after the header and the colour table (the
// colours-used field's entries, else 2^bits, none for 24 bits). Null when that
// lies beyond the block.
const uint8_t* DonaBitsDIB(const BlocDIB& imatge);
// Fills the palette: from the picture's colour table (DonaNombreColorsDIB
// entries, but never more than the table holds nor more than 256), or with a
// grey ramp of 256 entries when no picture is given. Gives back the picture.
const BlocDIB* OmplePaletaDIB(const BlocDIB* imatge, PaletaLogica& paleta);

// Folder choosers. The browser starts at the folder of the current text and
// shows the selection's path (or message 109 and OK disabled for an item with
// no path).
// 0 when a folder was chosen (written into carpeta), 1 when cancelled.
int DemanaCarpeta(Finestra propietaria, const std::string& titol, std::string& carpeta);
// Into a dialog's field; on systems older than Windows 95 or NT 4 (as the
// version probe says) a file-open dialog stands in for the browser, and with
// mantenir_fitxer its chosen file goes into the field when it exists.
void DemanaCarpetaCampDialeg(Finestra dialeg, int camp, bool mantenir_fitxer);
void DemanaDirectoriInstalacio(Finestra dialeg, int camp, const std::string& titol);
// Rooted at the Start menu's Programs folder (of all users or the current
// user's); the field receives the group folder relative to it ("" for the
// folder itself). Without that folder the field is left as it is.
void DemanaCarpetaGrupProgrames(Finestra dialeg, int camp, const std::string& titol, bool tots_usuaris);

// Flags of the file choosers.
inline constexpr unsigned FITXER_SENSE_EXTENSIO = 1;  // the name goes out without its extension
inline constexpr unsigned FITXER_HA_D_EXISTIR = 2;
inline constexpr unsigned FITXER_DES_DEL_CAMP = 4;  // start from the field's (buffer's) text
inline constexpr unsigned FITXER_DESAR = 8;         // a save dialog

// Open or save dialogs; each keeps the last name chosen in it and offers it
// next time. The extension gives the pattern and the default extension:
// "*.x" (the default from its third character), ".x" or "x". Nonzero when a
// file was chosen.
int DemanaFitxerCampDialeg(Finestra dialeg, int camp, const std::string& titol, const std::string& descripcio,
                           const std::string& extensio, unsigned indicadors);
int DemanaFitxerDBFCampDialeg(Finestra dialeg, int camp, unsigned indicadors);
// 0 at once without a buffer.
int DemanaFitxer(Finestra propietaria, const std::string& titol, const std::string& descripcio,
                 const std::string& extensio, std::string* buffer, unsigned indicadors);

// Adds a folder to a list box of folders unless a listed folder holds it;
// listed folders inside it are taken out. 0 done (added or already covered), 1
// the folder is not accessible (after message 108), 2 listed as it is (case
// ignored). A folder or entry without a "\" takes no part in the nesting test.
int AfegeixDirectoriALlistaDialeg(Finestra dialeg, int llista, const std::string& carpeta);

// The shell item of an existing path of at most 260 characters.
std::optional<ElementShell> DonaPIDLDeCami(const std::string& cami);
// The browsers' callback; inici is a const ElementShell* to select first, or 0.
int GestionaNavegadorCarpetes(Finestra navegador, unsigned esdeveniment, intptr_t dada, intptr_t inici);

// The largest block CarregaFitxerBMP asks for; above it the block counts as
// not had (tests).
void PosaMidaMaximaBlocBMP(uint64_t mida);
// Forgets the remembered names and the block limit (tests).
void ReiniciaPortada();
