// Libraries loaded by name (in place of LoadLibrary and GetProcAddress): a
// program names a library as Windows would ("x.dll"); the name map of
// sistema.ini says which shared object stands for it.
//
//   [Biblioteques]  library name = Linux path of the shared object; a relative
//                   path lies beside the running program.
//
// A name the map does not hold stands for "libx.so" beside the running
// program, or where an installation puts the suite's libraries
// (carpetes_programa.h). The object is loaded from those paths only: no
// search of the system's library folders.
#pragma once
#include <string>
#include <vector>

inline constexpr const char* SECCIO_SISTEMA_BIBLIOTEQUES = "Biblioteques";

// The Linux paths the shared object standing for a library name (code page
// 1252, case of the key ignored) is looked for at, in order: the map's path
// alone when the map holds the name; else beside the running program, then
// where an installation puts the suite's libraries.
std::vector<std::string> DonaLlocsBiblioteca(const std::string& nom);
// The first of them that exists, or the first when none does.
std::string DonaCamiBiblioteca(const std::string& nom);

// Loads the library (all its symbols bound now, none made global): the
// handle, or null with the system's reason in `error`.
void* CarregaBiblioteca(const std::string& nom, std::string& error);
// The shared object standing for the name, opened to be checked before it is
// loaded (code that must be vouched for): a descriptor of a regular file that
// belongs to the user the process runs as or to root and that no other user
// can write (mode bits and ACL, EscrivibleAltri), reached by a path no other
// user can change: every folder on it, and every link on the way and its
// folder, judged as the system root's path is (CarpetaAliena).
// -1 with the reason in `error`, and `altres` true when the refusal is the
// file's, a folder's or a link's owner or mode. `cami` gets the path looked at.
int ObreBibliotecaPerComprovar(const std::string& nom, std::string& cami, std::string& error, bool& altres);
// The same check for a file of trust given by its Linux path (a file of
// certificates; a relative path is taken from the current folder): its path
// judged, then the file opened without waiting on a pipe or a device, found
// regular on its descriptor and judged by its owner and mode on it.
int ObreFitxerFiable(const std::string& cami, std::string& error, bool& altres);
// Loads the very file a descriptor of ObreBibliotecaPerComprovar holds (the
// descriptor stays the caller's): the handle, or null with the reason.
void* CarregaBibliotecaDescriptor(int fd, std::string& error);
// A library of the system itself (a shared object's name, as "libx.so.4"),
// found where the system's loader looks: for the libraries the platform is
// built on, loaded only when first needed. The handle, or null with the reason.
// The source that loads one declares it (VX_DECLARA_CARREGA_BIBLIOTECA).
void* CarregaBibliotecaSistema(const std::string& objecte, std::string& error);

// Declares that the programs this source is linked into may load the library
// `soname` (a string literal: the build's VX_<NAME>_SONAME) by name, where
// packaging tools read it (dpkg-shlibdeps, rpm's dependency generators): an
// ELF note of section .note.dlopen, owner "FDO", type 0x407c0c0a, holding a
// JSON array of one object ({"feature", "description", "priority",
// "soname": [...]}) as the systemd convention writes it. Priority is
// "required" (the programs do not work without it), "recommended" or
// "suggested". Written in assembly, so that no sanitizer pads it; texts
// without quotes or backslashes. At namespace scope, once per library.
#define VX_DECLARA_CARREGA_BIBLIOTECA(funcionalitat, descripcio, prioritat, soname)                               \
    asm(".pushsection .note.dlopen,\"a\",@note\n"                                                                \
        ".balign 4\n"                                                                                           \
        ".long 4\n"                                                                                             \
        ".long 2f - 1f\n"                                                                                       \
        ".long 0x407c0c0a\n"                                                                                    \
        ".asciz \"FDO\"\n"                                                                                       \
        "1: .asciz \"[{\\\"feature\\\":\\\"" funcionalitat "\\\",\\\"description\\\":\\\"" descripcio            \
        "\\\",\\\"priority\\\":\\\"" prioritat "\\\",\\\"soname\\\":[\\\"" soname "\\\"]}]\"\n"                   \
        "2: .balign 4\n"                                                                                        \
        ".popsection\n")

// An entry point of a loaded library: its address, or null with the reason.
void* DonaFuncioBiblioteca(void* biblioteca, const std::string& funcio, std::string& error);
// The same into a typed pointer: false (and the pointer null) with the reason.
template <typename F>
bool ResolFuncio(void* biblioteca, const char* nom, F& funcio, std::string& error)
{
    funcio = reinterpret_cast<F>(DonaFuncioBiblioteca(biblioteca, nom, error));
    return funcio != nullptr;
}
// Unloads a library that CarregaBiblioteca loaded (null does nothing).
void AlliberaBiblioteca(void* biblioteca);
