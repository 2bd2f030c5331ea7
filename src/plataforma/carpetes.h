// Special folders, the Windows and system folders, and the probes of the
// Windows version and of the display, all answered from sistema.ini
// (sistema.h): a value missing, empty or malformed there is what the system
// would answer with a failure.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "plataforma/seleccio.h"

// Special folders (the values of Windows).
inline constexpr int CSIDL_DESKTOP = 0x0000;  // the root of the shell's namespace
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;

// The path of a special folder (Programs menu and desktop, of all users or of
// the current user) in Windows form; none when sistema.ini leaves it empty or
// for another folder.
std::optional<std::string> DonaCarpetaEspecial(int csidl);
// The shell item of a special folder; CSIDL_DESKTOP is the desktop folder of
// the current user (a virtual item without a path when that is unavailable).
std::optional<ElementShell> DonaElementCarpetaEspecial(int csidl);

// The system folder ([Carpetes] Sistema), without a final separator. The
// Windows folder is DonaDirectoriWindows (perfil.h).
std::string DonaDirectoriSistemaWindows();

// The Windows version record.
inline constexpr uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
inline constexpr uint32_t MIDA_VERSIO_SISTEMA = 148;
struct VersioSistemaOperatiu {
    uint32_t mida = MIDA_VERSIO_SISTEMA;  // set by the caller, as Windows asks
    uint32_t major = 0;
    uint32_t menor = 0;
    uint32_t compilacio = 0;
    uint32_t plataforma = 0;
    std::string service_pack;  // at most 127 characters
};
// Fills the record from [Windows] of sistema.ini; false, the record unchanged,
// when its size field is not 148 or the major version, minor version or
// platform is missing or not a number.
bool LlegeixVersioWindows(VersioSistemaOperatiu& versio);

// The display's bits per pixel and planes ([Pantalla] of sistema.ini); false
// when the display cannot be asked (either value missing, not a number, or 0).
bool DonaCapacitatsPantalla(int& bits_per_pixel, int& plans);
