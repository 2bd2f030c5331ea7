// Questions to the registry (and to win.ini) about how the user's system
// opens files, the Explorer setting that hides known extensions, and the probe
// that tells kinds of Windows installations apart.
//
// Extensions are given without their point. A registry file that cannot be
// read is reported once (message 128); the look-ups then find nothing there.
#pragma once
#include <string>

// 1 when Explorer shows the extensions of known types ("HideFileExt" is a
// REG_DWORD of 0), else 0.
int DonaExtensionsVisiblesExplorador();
// Writes "HideFileExt" (0 when mostra is not 0), making its key when missing;
// 1 on success.
int PosaExtensionsVisiblesExplorador(int mostra);

// The program that the user chose in Explorer for an extension; 1 or 0.
// arguments (when asked for) gets the fixed arguments, "" when none.
int DonaOrdreObrirAplicacioExtensio(std::string& programa, const std::string& extensio,
                                    std::string* arguments);
// The program that opens an extension or, for "mailto", mailto: links; an
// executable extension gives an empty program and 1 (the file runs by itself).
int DonaProgramaAssociatExtensio(std::string& programa, const std::string& extensio,
                                 std::string* arguments);
// The icon file and index of an extension's class; 1 or 0.
int DonaIconaAssociadaExtensio(std::string& fitxer_icona, long& index, const std::string& extensio);

// A registry command line to the program's path (in linia) and, when asked
// for, its fixed arguments: the placeholders %1, %2, ... and the empty quotes
// they leave are removed. Without the arguments asked for, a line with an
// executable extension keeps its arguments. 1, or 0 when no program is left.
int SeparaProgramaIArguments(std::string& linia, std::string* arguments);

// 0, 1 or 2 by the system files in the Windows folder.
int DonaTipusInstallacioWindows();

// Forgets that an unreadable registry file was reported (tests).
void ReiniciaAvisosRegistre();
