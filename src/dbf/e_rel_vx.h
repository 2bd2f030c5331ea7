// Writing the table part of REL files from a generic table: the version-4
// sections through the INI cache, or a whole rewrite in the old form that
// keeps the viewer's display sections; stored values, indexed lists, and the
// named texts of the viewer's REL keys.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/l_rel_vx.h"

// Writes the treatment's name when it differs from the default or when
// forced, else deletes the key; a code that names no treatment writes
// "Categoric" after its message. 1 on success, 0 when a write failed.
int EscriuTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                uint8_t defecte, uint8_t valor, bool forca);
// Writes the separator text in its stored form, or deletes the key when
// there is none. 0 on success.
int EscriuTextSeparaREL(const std::optional<std::string>& text, const std::string& seccio, const std::string& rel);

// Writes the element's section: 1 written, 0 failed.
using EscriptorElementREL = std::function<int(const std::string& seccio, const ElementLlistaREL& element)>;
// Removes the old list (EsborraLlistaIndexsREL), then writes the list key, one key per
// element and, through the writer, each element's section. An element without
// an index text gets "<n>_<section>" (':' as '_'). 0, or 1 after message 40
// (a writer failed) or 264.
int EscriuLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista, const std::string& prefix_clau,
                          const std::string& rel, const std::vector<ElementLlistaREL>& elements,
                          const std::string& prefix_seccio, const EscriptorElementREL& escriptor);

// Removes a list: for every key <prefix>... of the section, the sections it
// names (<section prefix><value> and those under it, each first losing its
// own join lists) and the key; then the list key. Each section is visited
// once, so a list that names its own section ends.
void EsborraLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista, const std::string& prefix_clau,
                            const std::string& rel, const std::string& prefix_seccio);

struct BD4;
struct DescriptorCampDBF;
struct DescriptorTaulaDBF;
struct MetaDadesCapa;

// Writer flags.
inline constexpr unsigned ESCRIU_REL_VERSIO_4 = 0x1;
inline constexpr unsigned ESCRIU_REL_FORMA_ANTIGA = 0x2;
inline constexpr unsigned ESCRIU_REL_MANTE_REL_JOINS = 0x4;  // a joined table's own REL that exists is left alone
inline constexpr unsigned ESCRIU_REL_DESCRITA_AL_REL = 0x8;
inline constexpr unsigned ESCRIU_REL_SUFIX_SEMPRE = 0x10;
inline constexpr unsigned ESCRIU_REL_SENSE_PROVA_ESCRIPTURA = 0x20;

// Writes the handle's description into the REL (the handle is not touched).
// 0, or -1 after its message. A failed version-4 write leaves the file as it
// was on disk; the old form is built whole and replaces the file in one step.
int EscriuRELDeBD4(const std::string& rel, const BD4& bd, unsigned flags);
int EscriuRELDeBD4AmbMetadades(const std::string& rel, BD4& bd, unsigned flags, const MetaDadesCapa* metadades);
// A new DBF table (its whole bytes) and its REL as a pair: both written, or
// neither file changed. The REL goes first (one the writer refuses leaves
// both as they were), then the table; a table that cannot be written puts
// the REL back as it stood, or removes it when there was none. In an open
// batch of replacements both wait and take their names together. 0, or -1
// after the message.
int EscriuTaulaDBFIREL(const std::string& dbf, std::string_view bytes, const std::string& rel, const BD4& bd,
                       unsigned flags);
// One table section with its fields and joins: 1, or 0.
int EscriuSeccioTaulaREL(const std::string& seccio, BD4& bd, const std::string& rel, const MetaDadesCapa* metadades,
                         unsigned flags);
int EscriuCampREL(const std::string& seccio, DescriptorCampDBF& camp, const BD4* bd, const std::string& rel,
                  const MetaDadesCapa* metadades, unsigned flags);
// The keys of [GEOMETRIA_I_TOPOLOGIA] of the table's geometry and topology
// fields: 0, or 1 when a write failed.
int EscriuGeometriaITopologiaREL(const DescriptorTaulaDBF& taula, uint8_t tipus, const std::string& rel);
// Removes the old-form description of the table ([PRINCIPAL], [ASSOCIAT]
// blocks, commented-out blocks and hidden-field lines inside them) from the
// REL, whose other lines stay as they were. 0, or 1 after a message.
int EsborraSeccionsTaulaREL1(const DescriptorTaulaDBF& taula, const std::string& rel);
// The text of a REL without its old-form table description.
std::string TreuSeccionsTaulaREL1(const std::string& text, const DescriptorTaulaDBF* taula);
// Makes [VERSIO] the first section, dropping the comment and blank lines that
// begin the file. 0, or 1 after a message.
int MouSeccioVersioAlPrincipi(const std::string& rel);
// The four field-indexed symbolisation keys of a section, between field
// positions (old form) and field names (version-4 form).
int ConverteixIndexsCampsANomsREL(const DescriptorTaulaDBF& taula, const std::string& rel, const std::string& seccio);
// 0; 1 when a property had to become constant (after message 420); 2 when
// the handle is no DBF table.
int ConverteixNomsCampsAIndexsREL(const BD4& bd, const std::string& rel, const std::string& seccio);
// "YYYYMMDD": 1, or 0 with an empty text for a day above 31, a month above 12
// or a year outside 0-9999.
int FormataDataAAAAMMDD(std::string& text, unsigned dia, unsigned mes, unsigned any);

// --- Named REL texts --------------------------------------------------------------------------------
// The keys, sections and values of the viewer's display, legend, grid,
// print and menu settings in REL files, each defined once here. Texts
// ending in "_" are key prefixes completed by an index or a name.
inline constexpr const char* NOM_REL_COLOR_TEXT = "COLOR_TEXT";
inline constexpr const char* NOM_REL_RefrescPeriodic = "RefrescPeriodic";
inline constexpr const char* NOM_REL_TipusRefrescPeriodic = "TipusRefrescPeriodic";
inline constexpr const char* NOM_REL_UnificVisCons = "UnificVisCons";
inline constexpr const char* NOM_REL_visualitzable = "visualitzable";
inline constexpr const char* NOM_REL_consultable = "consultable";
inline constexpr const char* NOM_REL_semitransparent = "semitransparent";
inline constexpr const char* NOM_REL_opac = "opac";
inline constexpr const char* NOM_REL_copiable = "copiable";
inline constexpr const char* NOM_REL_connectable = "connectable";
inline constexpr const char* NOM_REL_EvitaSolapTexts = "EvitaSolapTexts";
inline constexpr const char* NOM_REL_EvitaSolapSimbols = "EvitaSolapSimbols";
inline constexpr const char* NOM_REL_N_SimbolsALaTaula = "N_SimbolsALaTaula";
inline constexpr const char* NOM_REL_EscalatColor = "EscalatColor";
inline constexpr const char* NOM_REL_Color_ = "Color_";
inline constexpr const char* NOM_REL_ColorVores_ = "ColorVores_";
inline constexpr const char* NOM_REL_VoresPoligons_ = "VoresPoligons_";
inline constexpr const char* NOM_REL_Trames_ = "Trames_";
inline constexpr const char* NOM_REL_ColorTrames_ = "ColorTrames_";
inline constexpr const char* NOM_REL_TipusSimbols_ = "TipusSimbols_";
inline constexpr const char* NOM_REL_MidaSimbols_ = "MidaSimbols_";
inline constexpr const char* NOM_REL_Font_ = "Font_";
inline constexpr const char* NOM_REL_PatronsLin_ = "PatronsLin_";
inline constexpr const char* NOM_REL_PatronsPol_ = "PatronsPol_";
inline constexpr const char* NOM_REL_AssigDirecta = "AssigDirecta";
inline constexpr const char* NOM_REL_DespOrigen = "DespOrigen";
inline constexpr const char* NOM_REL_lineal = "lineal";
inline constexpr const char* NOM_REL_log_10 = "log_10";
inline constexpr const char* NOM_REL_TitolLlegenda = "TitolLlegenda";
inline constexpr const char* NOM_REL_VisibleALleg = "VisibleALleg";
inline constexpr const char* NOM_REL_N_ClassesLleg = "N_ClassesLleg";
inline constexpr const char* NOM_REL_CategAMostrar = "CategAMostrar";
inline constexpr const char* NOM_REL_MultiplesDe = "MultiplesDe";
inline constexpr const char* NOM_REL_n_EntradesManuals = "n_EntradesManuals";
inline constexpr const char* NOM_REL_EntradesManuals = "EntradesManuals";
inline constexpr const char* NOM_REL_InvertOrdPresentColorLleg = "InvertOrdPresentColorLleg";
inline constexpr const char* NOM_REL_MostrarIndColorLleg = "MostrarIndColorLleg";
inline constexpr const char* NOM_REL_MostrarValColorLleg = "MostrarValColorLleg";
inline constexpr const char* NOM_REL_MostrarCatColorLleg = "MostrarCatColorLleg";
inline constexpr const char* NOM_REL_MostrarNODATA = "MostrarNODATA";
inline constexpr const char* NOM_REL_MostrarEntradesBuides = "MostrarEntradesBuides";
inline constexpr const char* NOM_REL_IDX = "IDX:";
inline constexpr const char* NOM_REL_Transparent = "Transparent";
inline constexpr const char* NOM_REL_ColorGruixCaixetinsLlegenda = "ColorGruixCaixetinsLlegenda";
inline constexpr const char* NOM_REL_ColorVoraCaixetinsLlegenda = "ColorVoraCaixetinsLlegenda";
inline constexpr const char* NOM_REL_UsarColorVoresSiEsPossible = "UsarColorVoresSiEsPossible";
inline constexpr const char* NOM_REL_DecimalsALlegenda = "DecimalsALlegenda";
inline constexpr const char* NOM_REL_NomAplicacioAmbPath = "NomAplicacioAmbPath";
inline constexpr const char* NOM_REL_UsarTipusFonts = "UsarTipusFonts";
inline constexpr const char* NOM_REL_CampText = "CampText";
inline constexpr const char* NOM_REL_EtiquetaNomesArc_vs_Eti = "EtiquetaNomesArc_vs_Eti";
inline constexpr const char* NOM_REL_DesplacamentEtiqRespecteArc = "DesplacamentEtiqRespecteArc";
inline constexpr const char* NOM_REL_AnalisiTotesEtiquetesPols = "AnalisiTotesEtiquetesPols";
inline constexpr const char* NOM_REL_CriterisVoresEtiquetesPols = "CriterisVoresEtiquetesPols";
inline constexpr const char* NOM_REL_ComUsarTipusFonts = "ComUsarTipusFonts";
inline constexpr const char* NOM_REL_FontPerEntitat = "FontPerEntitat";
inline constexpr const char* NOM_REL_FontVX = "FontVX";
inline constexpr const char* NOM_REL_CampQueExpressaFonts = "CampQueExpressaFonts";
inline constexpr const char* NOM_REL_CampQueIndexaNomFont = "CampQueIndexaNomFont";
inline constexpr const char* NOM_REL_TaulaFonts = "TaulaFonts";
inline constexpr const char* NOM_REL_XARXA_REFERENCIA = "XARXA_REFERENCIA";
inline constexpr const char* NOM_REL_XARXA_LONLAT = "XARXA_LONLAT";
inline constexpr const char* NOM_REL_VullXarxaReferencia = "VullXarxaReferencia";
inline constexpr const char* NOM_REL_EspaiatXarxa = "EspaiatXarxa";
inline constexpr const char* NOM_REL_IncrementDibuixatXarxaReferenciaLonLat = "IncrementDibuixatXarxaReferenciaLonLat";
inline constexpr const char* NOM_REL_ColorXarxaReferencia = "ColorXarxaReferencia";
inline constexpr const char* NOM_REL_UsarColorXarxaPerTextMarques = "UsarColorXarxaPerTextMarques";
inline constexpr const char* NOM_REL_GruixEnImprimir = "GruixEnImprimir";
inline constexpr const char* NOM_REL_MARQUES_XARXA_REFERENCIA = "MARQUES_XARXA_REFERENCIA";
inline constexpr const char* NOM_REL_MARQUES_XARXA_LONLAT = "MARQUES_XARXA_LONLAT";
inline constexpr const char* NOM_REL_DivisorCoordMarcaXarxaRef = "DivisorCoordMarcaXarxaRef";
inline constexpr const char* NOM_REL_DecimalCoordMarcaXarxaRef = "DecimalCoordMarcaXarxaRef";
inline constexpr const char* NOM_REL_XSup = "XSup";
inline constexpr const char* NOM_REL_XInf = "XInf";
inline constexpr const char* NOM_REL_YEsq = "YEsq";
inline constexpr const char* NOM_REL_YDrt = "YDrt";
inline constexpr const char* NOM_REL_COORDS_CANTONADES = "COORDS_CANTONADES";
inline constexpr const char* NOM_REL_DivisorCoordCant = "DivisorCoordCant";
inline constexpr const char* NOM_REL_DecimalCoordCant = "DecimalCoordCant";
inline constexpr const char* NOM_REL_CoordCantonadesUnitatsMapa = "CoordCantonadesUnitatsMapa";
inline constexpr const char* NOM_REL_XminSup = "XminSup";
inline constexpr const char* NOM_REL_XmaxSup = "XmaxSup";
inline constexpr const char* NOM_REL_YmaxEsq = "YmaxEsq";
inline constexpr const char* NOM_REL_YmaxDrt = "YmaxDrt";
inline constexpr const char* NOM_REL_YminEsq = "YminEsq";
inline constexpr const char* NOM_REL_YminDrt = "YminDrt";
inline constexpr const char* NOM_REL_XminInf = "XminInf";
inline constexpr const char* NOM_REL_XmaxInf = "XmaxInf";
inline constexpr const char* NOM_REL_NomSimbolConstant = "NomSimbolConstant";
inline constexpr const char* NOM_REL_FitxerSimbol = "FitxerSimbol";
inline constexpr const char* NOM_REL_TaulaSimbols = "TaulaSimbols";
inline constexpr const char* NOM_REL_MidaSimbolConstant = "MidaSimbolConstant";
inline constexpr const char* NOM_REL_MidaSimbol = "MidaSimbol";
inline constexpr const char* NOM_REL_MidaSimbolImpr = "MidaSimbolImpr";
inline constexpr const char* NOM_REL_CampQueIndexaMidaSimbol = "CampQueIndexaMidaSimbol";
inline constexpr const char* NOM_REL_RadiMinSimbol = "RadiMinSimbol";
inline constexpr const char* NOM_REL_RadiMaxSimbol = "RadiMaxSimbol";
inline constexpr const char* NOM_REL_RadiMinSimbolUnitatsBaseDades = "RadiMinSimbolUnitatsBaseDades";
inline constexpr const char* NOM_REL_RadiMaxSimbolUnitatsBaseDades = "RadiMaxSimbolUnitatsBaseDades";
inline constexpr const char* NOM_REL_CampQueIndexaNomSimbol = "CampQueIndexaNomSimbol";
inline constexpr const char* NOM_REL_UnitatsCostatSimbol = "UnitatsCostatSimbol";
inline constexpr const char* NOM_REL_PosicioSimbol = "PosicioSimbol";
inline constexpr const char* NOM_REL_QueFerQuanForaDeRangONoATaulaSMB = "QueFerQuanForaDeRangONoATaulaSMB";
inline constexpr const char* NOM_REL_AvisarForaDeRangONoATaulaSMB = "AvisarForaDeRangONoATaulaSMB";
inline constexpr const char* NOM_REL_IgnoraRegistreoCampColorBuits = "IgnoraRegistreoCampColorBuits";
inline constexpr const char* NOM_REL_nom = "nom";
inline constexpr const char* NOM_REL_JocCaracTXTPerDefecte = "JocCaracTXTPerDefecte";
inline constexpr const char* NOM_REL_JocCaracDBFPerDefecte = "JocCaracDBFPerDefecte";
inline constexpr const char* NOM_REL_IgnorarCanvisAtributsHoraDataMida = "IgnorarCanvisAtributsHoraDataMida";
inline constexpr const char* NOM_REL_SerieColorTextVisuLlegenda = "SerieColorTextVisuLlegenda";
inline constexpr const char* NOM_REL_EscalaMaxima = "EscalaMaxima";
inline constexpr const char* NOM_REL_EscalaMinima = "EscalaMinima";
inline constexpr const char* NOM_REL_TextPunt = "TextPunt";
inline constexpr const char* NOM_REL_Camp = "Camp";
inline constexpr const char* NOM_REL_CampTextOQueIndexaColor = "CampTextOQueIndexaColor";
inline constexpr const char* NOM_REL_CampQueIndexaGruix = "CampQueIndexaGruix";
inline constexpr const char* NOM_REL_RadiConstant = "RadiConstant";
inline constexpr const char* NOM_REL_RadiConstantImpr = "RadiConstantImpr";
inline constexpr const char* NOM_REL_RadiPnt = "RadiPnt";
inline constexpr const char* NOM_REL_RadiMin = "RadiMin";
inline constexpr const char* NOM_REL_RadiMax = "RadiMax";
inline constexpr const char* NOM_REL_CampQueIndexaRadi = "CampQueIndexaRadi";
inline constexpr const char* NOM_REL_ColorConstant_L = "ColorConstant_L";
inline constexpr const char* NOM_REL_GruixConstant_L = "GruixConstant_L";
inline constexpr const char* NOM_REL_ColorLinia = "ColorLinia";
inline constexpr const char* NOM_REL_GruixLinia = "GruixLinia";
inline constexpr const char* NOM_REL_GruixLiniaImpr = "GruixLiniaImpr";
inline constexpr const char* NOM_REL_WYSIWYG = "WYSIWYG";
inline constexpr const char* NOM_REL_0_15 = "0.15";
inline constexpr const char* NOM_REL_Exager = "Exager";
inline constexpr const char* NOM_REL_UnitatsGruix_L = "UnitatsGruix_L";
inline constexpr const char* NOM_REL_TipusLinia = "TipusLinia";
inline constexpr const char* NOM_REL_PintarSentitArcs = "PintarSentitArcs";
inline constexpr const char* NOM_REL_ColorConstant_P = "ColorConstant_P";
inline constexpr const char* NOM_REL_ColorPoligon = "ColorPoligon";
inline constexpr const char* NOM_REL_transparencia = "transparencia";
inline constexpr const char* NOM_REL_Paleta = "Paleta";
inline constexpr const char* NOM_REL_AutoNomesExistents = "AutoNomesExistents";
inline constexpr const char* NOM_REL_PintarVoraPOL = "PintarVoraPOL";
inline constexpr const char* NOM_REL_PintarInteriorPOL = "PintarInteriorPOL";
inline constexpr const char* NOM_REL_ValorColor_0 = "ValorColor_0";
inline constexpr const char* NOM_REL_ValorColor_n_1 = "ValorColor_n_1";
inline constexpr const char* NOM_REL_RASTER_RGB = "RASTER_RGB";
inline constexpr const char* NOM_REL_RASTER = "RASTER";
inline constexpr const char* NOM_REL_Fitxer = "Fitxer";
inline constexpr const char* NOM_REL_FitxerR = "FitxerR";
inline constexpr const char* NOM_REL_FitxerG = "FitxerG";
inline constexpr const char* NOM_REL_FitxerB = "FitxerB";
inline constexpr const char* NOM_REL_PaletExpContrastBaix = "PaletExpContrastBaix";
inline constexpr const char* NOM_REL_PaletExpContrastAlt = "PaletExpContrastAlt";
inline constexpr const char* NOM_REL_RExpContrastBaix = "RExpContrastBaix";
inline constexpr const char* NOM_REL_RExpContrastAlt = "RExpContrastAlt";
inline constexpr const char* NOM_REL_GExpContrastBaix = "GExpContrastBaix";
inline constexpr const char* NOM_REL_GExpContrastAlt = "GExpContrastAlt";
inline constexpr const char* NOM_REL_BExpContrastBaix = "BExpContrastBaix";
inline constexpr const char* NOM_REL_BExpContrastAlt = "BExpContrastAlt";
inline constexpr const char* NOM_REL_ExclZeroHisto = "ExclZeroHisto";
inline constexpr const char* NOM_REL_CAPA_WMS = "CAPA_WMS";
inline constexpr const char* NOM_REL_WMSRequest_ = "WMSRequest_";
inline constexpr const char* NOM_REL_VECTOR = "VECTOR";
inline constexpr const char* NOM_REL_VISTA_GENERAL = "VISTA_GENERAL";
inline constexpr const char* NOM_REL_VISTA = "VISTA";
inline constexpr const char* NOM_REL_LLEGENDA = "LLEGENDA";
inline constexpr const char* NOM_REL_VISU_LLEGENDA = "VISU_LLEGENDA";
inline constexpr const char* NOM_REL_RectangleOpac = "RectangleOpac";
inline constexpr const char* NOM_REL_ColorFons = "ColorFons";
inline constexpr const char* NOM_REL_MARC_REF = "MARC_REF";
inline constexpr const char* NOM_REL_esq = "esq";
inline constexpr const char* NOM_REL_inf = "inf";
inline constexpr const char* NOM_REL_sup = "sup";
inline constexpr const char* NOM_REL_Ample = "Ample";
inline constexpr const char* NOM_REL_Alt = "Alt";
inline constexpr const char* NOM_REL_DistanciaTextAMarc = "DistanciaTextAMarc";
inline constexpr const char* NOM_REL_GruixMarc = "GruixMarc";
inline constexpr const char* NOM_REL_CAMP_MAPA = "CAMP_MAPA";
inline constexpr const char* NOM_REL_Escala = "Escala";
inline constexpr const char* NOM_REL_CAIXETI = "CAIXETI";
inline constexpr const char* NOM_REL_CoordMap = "CoordMap";
inline constexpr const char* NOM_REL_ContingutCaixeti = "ContingutCaixeti";
inline constexpr const char* NOM_REL_LiniaTextCaixeti_ = "LiniaTextCaixeti_";
inline constexpr const char* NOM_REL_FontHeight = "FontHeight";
inline constexpr const char* NOM_REL_FontWeight = "FontWeight";
inline constexpr const char* NOM_REL_FontItalic = "FontItalic";
inline constexpr const char* NOM_REL_FontUnderline = "FontUnderline";
inline constexpr const char* NOM_REL_FontStrikeOut = "FontStrikeOut";
inline constexpr const char* NOM_REL_FontFaceName = "FontFaceName";
inline constexpr const char* NOM_REL_FontrgbColors = "FontrgbColors";
inline constexpr const char* NOM_REL_MFManteRatioXY = "MFManteRatioXY";
inline constexpr const char* NOM_REL_AlinText = "AlinText";
inline constexpr const char* NOM_REL_estil = "estil";
inline constexpr const char* NOM_REL_NIntervalsDreta = "NIntervalsDreta";
inline constexpr const char* NOM_REL_SubdivisionsIntervalEsquerra = "SubdivisionsIntervalEsquerra";
inline constexpr const char* NOM_REL_DistanciaCadaInterval = "DistanciaCadaInterval";
inline constexpr const char* NOM_REL_TEXT_PEU = "TEXT_PEU";
inline constexpr const char* NOM_REL_LiniaTextPeu_ = "LiniaTextPeu_";
inline constexpr const char* NOM_REL_SERIES_CARTO = "SERIES_CARTO";
inline constexpr const char* NOM_REL_Serie_1 = "Serie_1";
inline constexpr const char* NOM_REL_DOCUMENT = "DOCUMENT";
inline constexpr const char* NOM_REL_Titol = "Titol";
inline constexpr const char* NOM_REL_TitolSerie = "TitolSerie";
inline constexpr const char* NOM_REL_CONFIGURACIO_IMPRESSIO = "CONFIGURACIO_IMPRESSIO";
inline constexpr const char* NOM_REL_VullImprMapa = "VullImprMapa";
inline constexpr const char* NOM_REL_VullImprLlegenda = "VullImprLlegenda";
inline constexpr const char* NOM_REL_VullImprCaixetins = "VullImprCaixetins";
inline constexpr const char* NOM_REL_VullImprTextPeu = "VullImprTextPeu";
inline constexpr const char* NOM_REL_XPaper_mm = "XPaper_mm";
inline constexpr const char* NOM_REL_YPaper_mm = "YPaper_mm";
inline constexpr const char* NOM_REL_OrigenXAreaImprimible_mm = "OrigenXAreaImprimible_mm";
inline constexpr const char* NOM_REL_OrigenYAreaImprimible_mm = "OrigenYAreaImprimible_mm";
inline constexpr const char* NOM_REL_XAreaImprimible_mm = "XAreaImprimible_mm";
inline constexpr const char* NOM_REL_YAreaImprimible_mm = "YAreaImprimible_mm";
inline constexpr const char* NOM_REL_DeviceName = "DeviceName";
inline constexpr const char* NOM_REL_MENUS = "MENUS";
inline constexpr const char* NOM_REL_MENU_ = "MENU_";
inline constexpr const char* NOM_REL_APLIC_ = "APLIC_";
inline constexpr const char* NOM_REL_MenusValids = "MenusValids";
inline constexpr const char* NOM_REL_MenuInicial = "MenuInicial";
inline constexpr const char* NOM_REL_Titol_Menu = "Titol";
inline constexpr const char* NOM_REL_Suprimir = "Suprimir";
inline constexpr const char* NOM_REL_Insertar = "Insertar";
inline constexpr const char* NOM_REL_IdMenu = "IdMenu";
inline constexpr const char* NOM_REL_LiniaComanda = "LiniaComanda";
inline constexpr const char* NOM_REL_Separador = "Separador";
inline constexpr size_t NOMBRE_TEXTS_NOMENATS_REL = 223;
// All of them, in their order.
inline constexpr std::array<const char*, NOMBRE_TEXTS_NOMENATS_REL> TextsNomenatsREL{
    NOM_REL_COLOR_TEXT, NOM_REL_RefrescPeriodic, NOM_REL_TipusRefrescPeriodic, NOM_REL_UnificVisCons,
    NOM_REL_visualitzable, NOM_REL_consultable, NOM_REL_semitransparent, NOM_REL_opac, NOM_REL_copiable,
    NOM_REL_connectable, NOM_REL_EvitaSolapTexts, NOM_REL_EvitaSolapSimbols, NOM_REL_N_SimbolsALaTaula,
    NOM_REL_EscalatColor, NOM_REL_Color_, NOM_REL_ColorVores_, NOM_REL_VoresPoligons_, NOM_REL_Trames_,
    NOM_REL_ColorTrames_, NOM_REL_TipusSimbols_, NOM_REL_MidaSimbols_, NOM_REL_Font_, NOM_REL_PatronsLin_,
    NOM_REL_PatronsPol_, NOM_REL_AssigDirecta, NOM_REL_DespOrigen, NOM_REL_lineal, NOM_REL_log_10,
    NOM_REL_TitolLlegenda, NOM_REL_VisibleALleg, NOM_REL_N_ClassesLleg, NOM_REL_CategAMostrar,
    NOM_REL_MultiplesDe, NOM_REL_n_EntradesManuals, NOM_REL_EntradesManuals, NOM_REL_InvertOrdPresentColorLleg,
    NOM_REL_MostrarIndColorLleg, NOM_REL_MostrarValColorLleg, NOM_REL_MostrarCatColorLleg,
    NOM_REL_MostrarNODATA, NOM_REL_MostrarEntradesBuides, NOM_REL_IDX, NOM_REL_Transparent,
    NOM_REL_ColorGruixCaixetinsLlegenda, NOM_REL_ColorVoraCaixetinsLlegenda, NOM_REL_UsarColorVoresSiEsPossible,
    NOM_REL_DecimalsALlegenda, NOM_REL_NomAplicacioAmbPath, NOM_REL_UsarTipusFonts, NOM_REL_CampText,
    NOM_REL_EtiquetaNomesArc_vs_Eti, NOM_REL_DesplacamentEtiqRespecteArc, NOM_REL_AnalisiTotesEtiquetesPols,
    NOM_REL_CriterisVoresEtiquetesPols, NOM_REL_ComUsarTipusFonts, NOM_REL_FontPerEntitat, NOM_REL_FontVX,
    NOM_REL_CampQueExpressaFonts, NOM_REL_CampQueIndexaNomFont, NOM_REL_TaulaFonts, NOM_REL_XARXA_REFERENCIA,
    NOM_REL_XARXA_LONLAT, NOM_REL_VullXarxaReferencia, NOM_REL_EspaiatXarxa,
    NOM_REL_IncrementDibuixatXarxaReferenciaLonLat, NOM_REL_ColorXarxaReferencia,
    NOM_REL_UsarColorXarxaPerTextMarques, NOM_REL_GruixEnImprimir, NOM_REL_MARQUES_XARXA_REFERENCIA,
    NOM_REL_MARQUES_XARXA_LONLAT, NOM_REL_DivisorCoordMarcaXarxaRef, NOM_REL_DecimalCoordMarcaXarxaRef,
    NOM_REL_XSup, NOM_REL_XInf, NOM_REL_YEsq, NOM_REL_YDrt, NOM_REL_COORDS_CANTONADES, NOM_REL_DivisorCoordCant,
    NOM_REL_DecimalCoordCant, NOM_REL_CoordCantonadesUnitatsMapa, NOM_REL_XminSup, NOM_REL_XmaxSup,
    NOM_REL_YmaxEsq, NOM_REL_YmaxDrt, NOM_REL_YminEsq, NOM_REL_YminDrt, NOM_REL_XminInf, NOM_REL_XmaxInf,
    NOM_REL_NomSimbolConstant, NOM_REL_FitxerSimbol, NOM_REL_TaulaSimbols, NOM_REL_MidaSimbolConstant,
    NOM_REL_MidaSimbol, NOM_REL_MidaSimbolImpr, NOM_REL_CampQueIndexaMidaSimbol, NOM_REL_RadiMinSimbol,
    NOM_REL_RadiMaxSimbol, NOM_REL_RadiMinSimbolUnitatsBaseDades, NOM_REL_RadiMaxSimbolUnitatsBaseDades,
    NOM_REL_CampQueIndexaNomSimbol, NOM_REL_UnitatsCostatSimbol, NOM_REL_PosicioSimbol,
    NOM_REL_QueFerQuanForaDeRangONoATaulaSMB, NOM_REL_AvisarForaDeRangONoATaulaSMB,
    NOM_REL_IgnoraRegistreoCampColorBuits, NOM_REL_nom, NOM_REL_JocCaracTXTPerDefecte,
    NOM_REL_JocCaracDBFPerDefecte, NOM_REL_IgnorarCanvisAtributsHoraDataMida,
    NOM_REL_SerieColorTextVisuLlegenda, NOM_REL_EscalaMaxima, NOM_REL_EscalaMinima, NOM_REL_TextPunt,
    NOM_REL_Camp, NOM_REL_CampTextOQueIndexaColor, NOM_REL_CampQueIndexaGruix, NOM_REL_RadiConstant,
    NOM_REL_RadiConstantImpr, NOM_REL_RadiPnt, NOM_REL_RadiMin, NOM_REL_RadiMax, NOM_REL_CampQueIndexaRadi,
    NOM_REL_ColorConstant_L, NOM_REL_GruixConstant_L, NOM_REL_ColorLinia, NOM_REL_GruixLinia,
    NOM_REL_GruixLiniaImpr, NOM_REL_WYSIWYG, NOM_REL_0_15, NOM_REL_Exager, NOM_REL_UnitatsGruix_L,
    NOM_REL_TipusLinia, NOM_REL_PintarSentitArcs, NOM_REL_ColorConstant_P, NOM_REL_ColorPoligon,
    NOM_REL_transparencia, NOM_REL_Paleta, NOM_REL_AutoNomesExistents, NOM_REL_PintarVoraPOL,
    NOM_REL_PintarInteriorPOL, NOM_REL_ValorColor_0, NOM_REL_ValorColor_n_1, NOM_REL_RASTER_RGB, NOM_REL_RASTER,
    NOM_REL_Fitxer, NOM_REL_FitxerR, NOM_REL_FitxerG, NOM_REL_FitxerB, NOM_REL_PaletExpContrastBaix,
    NOM_REL_PaletExpContrastAlt, NOM_REL_RExpContrastBaix, NOM_REL_RExpContrastAlt, NOM_REL_GExpContrastBaix,
    NOM_REL_GExpContrastAlt, NOM_REL_BExpContrastBaix, NOM_REL_BExpContrastAlt, NOM_REL_ExclZeroHisto,
    NOM_REL_CAPA_WMS, NOM_REL_WMSRequest_, NOM_REL_VECTOR, NOM_REL_VISTA_GENERAL, NOM_REL_VISTA,
    NOM_REL_LLEGENDA, NOM_REL_VISU_LLEGENDA, NOM_REL_RectangleOpac, NOM_REL_ColorFons, NOM_REL_MARC_REF,
    NOM_REL_esq, NOM_REL_inf, NOM_REL_sup, NOM_REL_Ample, NOM_REL_Alt, NOM_REL_DistanciaTextAMarc,
    NOM_REL_GruixMarc, NOM_REL_CAMP_MAPA, NOM_REL_Escala, NOM_REL_CAIXETI, NOM_REL_CoordMap,
    NOM_REL_ContingutCaixeti, NOM_REL_LiniaTextCaixeti_, NOM_REL_FontHeight, NOM_REL_FontWeight,
    NOM_REL_FontItalic, NOM_REL_FontUnderline, NOM_REL_FontStrikeOut, NOM_REL_FontFaceName,
    NOM_REL_FontrgbColors, NOM_REL_MFManteRatioXY, NOM_REL_AlinText, NOM_REL_estil, NOM_REL_NIntervalsDreta,
    NOM_REL_SubdivisionsIntervalEsquerra, NOM_REL_DistanciaCadaInterval, NOM_REL_TEXT_PEU,
    NOM_REL_LiniaTextPeu_, NOM_REL_SERIES_CARTO, NOM_REL_Serie_1, NOM_REL_DOCUMENT, NOM_REL_Titol,
    NOM_REL_TitolSerie, NOM_REL_CONFIGURACIO_IMPRESSIO, NOM_REL_VullImprMapa, NOM_REL_VullImprLlegenda,
    NOM_REL_VullImprCaixetins, NOM_REL_VullImprTextPeu, NOM_REL_XPaper_mm, NOM_REL_YPaper_mm,
    NOM_REL_OrigenXAreaImprimible_mm, NOM_REL_OrigenYAreaImprimible_mm, NOM_REL_XAreaImprimible_mm,
    NOM_REL_YAreaImprimible_mm, NOM_REL_DeviceName, NOM_REL_MENUS, NOM_REL_MENU_, NOM_REL_APLIC_,
    NOM_REL_MenusValids, NOM_REL_MenuInicial, NOM_REL_Titol_Menu, NOM_REL_Suprimir, NOM_REL_Insertar,
    NOM_REL_IdMenu, NOM_REL_LiniaComanda, NOM_REL_Separador,
};
