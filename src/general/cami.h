// Paths and file names in Windows form: their parts, roots, joins, absolute
// and relative forms, unique and temporary names, shortening for display,
// long and 8.3 names and the validity of names.
//
// The pure algebra (parts, roots, separators, joins, simplification) is
// base/cami.h, offered here too; this module adds what asks the disk, the
// current folders, the case hooks or the catalogue.
#pragma once
#include <string>
#include <string_view>

#include "base/cami.h"

// True when every character is allowed and the name is no reserved device
// name (which shows message 102).
bool EsNomFitxerValid(std::string_view nom);
// True when the name without directory and extension is com1-9, lpt1-9, prn,
// nul, con or aux (case ignored); then message 102 names the whole name.
bool EsNomDispositiuReservat(std::string_view nom);
// The same test, without a message.
bool TeNomDispositiuReservat(std::string_view nom);

// Appends "." and the extension (a leading dot of it skipped) unless it is
// blank or the name already has it (case ignored).
void AfegeixExtensio(std::string& nom, std::string_view extensio);
// Keeps the name when its extension is one of the "*.ext" patterns of a
// file-dialog filter, else removes its extension. The filter is the dialog's
// block: description and pattern strings alternating, each ended by a NUL,
// the list ended by an empty string (or by the end of the view); patterns
// within one string are separated by ';'.
void TreuExtensioForaDelFiltre(std::string& nom, std::string_view filtre);

// Length of the URL prefix that begins the text ("http:", "https:", "ftp:",
// "mailto:", "telnet:", "news:", "gopher:", "javascript:"; case ignored).
// With amb_adreces also 4 for "www." and -1 for a mail address (no blanks, an
// '@' with a '.' after it). Else 0.
int DonaLongitudPrefixURL(std::string_view text, bool amb_adreces);

// Puts the directory before a relative name, in the name's string. With
// resol_punts, "./" prefixes are dropped and ".." levels climbed. URLs, mail
// addresses and absolute names are left alone. False (the name unchanged)
// when the result would pass MAX_CAMI, or for a name that cannot be a file
// name (message 41).
bool AfegeixAdrecaANom(std::string_view directori, std::string& nom, bool resol_punts);
// The same for a name that stands for a file (a band's file): only a URL
// scheme keeps it as it is; "www.a.img" and "icon@2x.img" are files of the
// directory.
bool AfegeixAdrecaANomFitxer(std::string_view directori, std::string& nom, bool resol_punts);
// The name put under the directory with its dots resolved (AfegeixAdrecaANom);
// the name as given when that fails.
std::string UneixAdrecaINom(std::string_view directori, std::string nom);
// Absolute form of a name against the current folders; "" on failure or when
// the result would not be absolute. A name that begins with a URL scheme
// ("http:", "mailto:", ...) is an address and comes back as it is; any other
// name, "www.txt" or "icon@2x.png" too, is a file name.
std::string DonaCamiAbsolut(std::string_view nom);
// Rewrites the path relative to the base directory when both lie on the same
// drive or share (else leaves it absolute); "." for the directory itself.
// False (the path unchanged) when it cannot be done.
bool DonaCamiRelatiu(std::string_view directori_base, std::string& cami);
// True, with the universal "\\server\share\..." form of the path, when its
// drive stands for a network share; also true (the path itself) when the
// question does not apply (a UNC or relative path). False for a local drive.
bool DonaNomUniversalCami(std::string_view cami, std::string& nom_universal);

// A new name in the directory that no file had: the name's base, four digits
// of a counter and its extension. The file is made, empty, as the name is
// chosen, so no other process can take it. "" on failure.
std::string CreaNomFitxerUnic(std::string_view directori, std::string_view nom);
// The same with an explicit extension (with its dot; "" for the name's own),
// and with bit 1 of flags the counter replaced by n random characters. With
// NOM_UNIC_SENSE_CREAR nothing is made: the first name no file has (the
// folder itself may not exist yet), for a path that is only being computed.
inline constexpr unsigned NOM_UNIC_ALEATORI = 1;
inline constexpr unsigned NOM_UNIC_SENSE_CREAR = 2;
std::string CreaNomFitxerUnicEx(std::string_view directori, std::string_view nom,
                                std::string_view extensio, int n, unsigned flags);
// The private temporary folder; "" after message 481 when there is none.
std::string DonaDirectoriTemporalAmbAvis();
// A new file in the temporary folder named prefix ("" for "TMP") + counter or
// random characters + the name part (usually an extension with its dot);
// "" (message 42 when the folder is not writable) on failure.
std::string CreaNomFitxerTemporalEx(std::string_view prefix, std::string_view part_nom, int n,
                                    unsigned flags);
// prefix, four digits and the extension, e.g. "TMP0000.VXZ".
std::string CreaNomFitxerTemporal(std::string_view prefix, std::string_view extensio);
// A new scratch file to work on a file: the file's name with the first
// extension, else a numbered name beside it, else a temporary one.
std::string CreaNomFitxerCompany(std::string_view cami, std::string_view extensio,
                                 std::string_view segona_extensio);
// True when the path's directory is the temporary folder.
bool EsAlDirectoriTemporal(std::string_view cami);
// 0 when the first names the same file as the second or the third; else 1 when
// the second and third are the same; else -1.
int TrobaFitxersIguals(std::string_view nom1, std::string_view nom2, std::string_view nom3);

// Trims blanks and tabs and, unless it then begins with '"', wraps the text in
// double quotes when it holds a blank.
void PosaEntreCometesSiTeEspais(std::string& text);
void PosaEntreCometesAmpliant(std::string& text);
void TreuTotesLesCometes(std::string& text);
// True when the text, trimmed of blanks and tabs, still holds a blank.
bool TeEspais(std::string_view text);

// Shortens the path in place to at most n characters with "[...]".
void AbreujaCami(std::string& cami, size_t n);
// True when the file exists under the path's own name part (no short alias).
bool EsNomLlargFitxer(std::string_view cami);
// True when files in the directory ("" or blank: the current one) keep names
// longer than 8 characters; message 108 and false when it does not exist.
bool AdmetNomsLlargs(std::string_view directori);
// Replaces the short ('~') elements of an existing path by their names on disk.
void DonaNomLlargCami(std::string& cami);
// True when every element fits 8.3.
bool EsNomFormat83(std::string_view cami);

// Forgets the counters of the unique names (tests).
void ReiniciaCami();
