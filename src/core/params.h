#pragma once
// Program parameters: every program-wide variable named J_*, with its
// default. They are kept in the parameter file "parametr.mem" of the data
// directory and shared by all workstations (see settings/parameter_file.h).
// Each one is also listed once in the registry (settings/param_registry.h),
// which the parameter file, the parameter screens and the reset to defaults
// iterate; nothing else names them by string.
//
// Texts are CP852 bytes of the width their field has; "T"/"N" mean yes/no.
// Numbers are doubles, dates are Date.
#include <string>

#include "core/date.h"

namespace velt {

// ---- User's parameter pages, page 1 ----
inline std::string J_DF(25, ' ');     // document types sent to the fiscal printer
inline std::string J_UPUST = "N";     // discount % may be changed
inline std::string J_NAPED = "A";     // drive for saving documents with F10
inline std::string J_NOWE_STA = "N";  // help with giving change
inline std::string J_DRUK_IND = "N";
inline std::string J_INF_UJEM = "T";
inline std::string J_DOP_UJEM = "N";
inline std::string J_SD_RAZEM = "T";
inline std::string J_SD_Z1MAG = "T";
inline std::string J_BOGATY_R = "T";
inline std::string J_MAG_K = "K";   // costs warehouse
inline std::string J_MAG_U = "U ";  // services warehouses
inline std::string J_RD = "FV ";    // most used document type
inline std::string J_SD = "SD ";    // receipt sale document type
inline std::string J_FILTR = "N";
inline std::string J_REJ_NETT = "N";
inline std::string J_DOW1_MAG = "T";
inline std::string J_MAG_O = "O";  // packaging warehouse
inline std::string J_OPA = "OPA";  // packaging marker
inline std::string J_MOD_OPA = "N";
inline std::string J_CENA_SR = "T";
inline std::string J_CENA_BRU = "N";
inline double J_PAPIER = 10;  // blank lines after an invoice
inline std::string J_ATEST = "T";
inline std::string J_ATEST_DR = "N";
inline std::string J_OPA_DRUK = "N";
inline std::string J_FV_SYMBO(4, ' ');  // branch symbol in invoice numbers
inline std::string J_ORYGINAL = "T";
inline std::string J_MAG_UU = "U ";  // warehouses allowed negative stock
inline std::string J_AUTO_ZAP = "N";
inline std::string J_FOLDER(12, ' ');
inline double J_NEC_M1 = 0;
inline double J_NEC_M2 = 0;
inline std::string J_SPECYFIK = "T";
inline std::string J_FA_SORT = "N";
inline double J_POZIOM = 1;  // price levels
inline std::string J_ZLE_UZGO = "N";
inline std::string J_MAG_GLOW = "1";  // main warehouse
inline std::string J_VAT = "23";      // default VAT rate code
inline std::string J_DRU_RABA = "N";
inline std::string J_I3 = "2";  // decimals of quantities
inline std::string J_EJECT = "N";
inline std::string J_1_KOMPUT = "N";  // "N": several computers issue sale documents
inline std::string J_TOCZ_KAS = "T";
inline std::string J_PZ = "N";
inline std::string J_XKW = "KW ";
inline std::string J_XKP = "KP ";

// ---- User's parameter pages, page 2 ----
inline std::string J_RAP2SK = "N";
inline std::string J_RAB_POZ = "N";
inline std::string J_GETNIP = "N";
inline std::string J_RK_CZYST = "N";
inline std::string J_ZER_NRD = "N";
inline std::string J_WIELE_W = "N";
inline std::string J_MAG_DRUK = "N";
inline double J_WW1 = 0;
inline double J_WW2 = 0;
inline std::string J_STRASZYC = "T";
inline std::string J_MAG1DYSK = "N";
inline std::string J_KOD13_F5 = "131313131313 ";  // barcode ending a receipt
inline double J_LEN_P = 4;
inline double J_SPOWOLNI = 1;
inline std::string J_OPA_DF = "N";
inline std::string J_ZPCHR = "N";
inline std::string J_ODCH = "N";  // fixed book prices
inline std::string J_GET_C_N = "T";
inline std::string J_SD_RABAT = " 2";
inline std::string J_SD_SCAL = "N";
inline std::string J_MIN_MAX = "N";
inline std::string J_TEN_SAM = "N";
inline std::string J_ATEST_ZA = "N";
inline std::string J_DUPLIKAT = "T";
inline std::string J_PKWIU = "T";
inline std::string J_SPZ = "G";  // default payment method
inline double J_TEZ = 14;        // default payment term, days
inline std::string J_KRUN = "N";
inline std::string J_KOD13W = "28";  // prefix of weighed-goods barcodes
inline std::string J_MAG00 = " ";
inline std::string J_INDEKS00(2, ' ');
inline std::string J_KP_R = "C:\\KPR" + std::string(19, ' ');  // folder of the tax-book program
inline std::string J_FAKTORIN = "FAKTORIN.TXT";
inline std::string J_PP_PLIK(10, ' ');
inline std::string J_MARZA_PZ = "N";  // margin only from the last purchase price
inline std::string J_REKLAMA1(40, ' ');
inline std::string J_REKLAMA2(40, ' ');
inline std::string J_ST_TEKST(80, ' ');
inline std::string J_ST_TEKS1(80, ' ');
inline std::string J_DF_NAZWA = "DF-300  ";  // fiscal printer model

// ---- User's parameter pages, page 3: fiscal rate codes and the rest ----
inline std::string J_PTUA = "--";
inline std::string J_PTUB = " 8";
inline std::string J_PTUC = " 5";
inline std::string J_PTUD = " 0";
inline std::string J_PTUE = "ZW";
inline std::string J_PTUF = " 0";
inline std::string J_SD_POPRA = "T";
inline std::string J_MAG_DOPI(10, ' ');
inline std::string J_MAG_PRZY(10, ' ');
inline double J_RAB_SD_K = 0;
inline std::string J_TANGO = "N";
inline std::string J_WZ_PRZEN = "N";
inline std::string J_SZUFLADA = "N";
inline std::string J_PZ_METKA = "N";
inline std::string J_WAL = "EUR";
inline std::string J_WAL_AUTO = "N";
inline double J_MIN_MARZ = 0;
inline std::string J_RABAT_AS = "T";
inline std::string J_FV_SALDO = "N";
inline std::string J_DATA_WAZ = "N";
inline std::string J_ED_NIP = "N";
inline std::string J_BLOKUJ_N = "T";
inline std::string J_FZ = "FZ ";
// Consignment warehouses; the glyph of code 179 matches no warehouse.
inline std::string J_MAG_KOMI = "\xB3";

// ---- Installer's screen ----
inline std::string J_NAZWA = " HANDEL I MAGAZYN ";  // program title, 18 characters
inline double J_UBYTEK = 0;
inline double J_UBYTEK2 = 0;
inline std::string J_RABAT29 = "3";
inline std::string J_MARZA29 = "20";
inline std::string J_AUTOMAT = "N";
inline std::string J_KSEF = "N";
inline std::string J_KANTY = "N";  // operator audit log
inline std::string J_UZGADNIA = "T";
inline std::string J_SKLEP = "N";
inline std::string J_KOD13ZN = "N";
inline std::string J_FVZMIENI = "T";
inline std::string J_BLOKOWAC = "N";
inline double J_KARENCJA = 10;
inline std::string J_KOPIOWAC = "N";
inline std::string J_GDZIE_VV = " ";  // drive of the dated copies
inline std::string J_FV_WZ_SC = "N";
inline std::string J_SD_GROSZ = "N";
inline std::string J_WITEK1(35, ' ');
inline std::string J_WITEK2(35, ' ');
inline std::string J_WITEK3(35, ' ');

// ---- Parameters on no screen, or set by the program itself ----
inline std::string J_ZAOKRAGL = "N";
inline std::string J_JPK = "C:\\JPK" + std::string(14, ' ');      // JPK_V7M output folder
inline std::string J_CDN = "C:\\CDN_XML" + std::string(10, ' ');  // JPK_FA / JPK_MAG output folder
inline std::string J_CO_SCALI = ",SD," + std::string(76, ' ');    // codes consolidated per day
inline std::string J_JPKM_NAZ(30, ' ');                           // warehouse name in JPK_MAG
inline std::string J_JPKM_PZ(30, ' ');  // document codes of each warehouse document kind
inline std::string J_JPKM_WZ(30, ' ');
inline std::string J_JPKM_RW(30, ' ');
inline std::string J_JPKM_MM(30, ' ');
inline std::string J_CDN_KSEF = "T";
inline std::string J_SETMAG = "A";
inline std::string J_SETZO(3, ' ');
inline std::string J_SETNAZWA = "AAAAAAAA";
inline std::string J_DRUK(7, ' ');
// Correction password. Kept as a salted hash once saved; "WELM" until then
// (see settings/parameter_file.h).
inline std::string J_HASLOP = "WELM";
inline double J_METKI_IL = 10;
inline std::string J_LOGO(10, ' ');
inline std::string J_COM = "1";
inline std::string J_KATALOG(8, ' ');  // directory of the month copies
inline std::string J_GDZIE = "A";      // drive of the month copies
inline std::string J_MAGAZYN(60, ' ');
inline std::string J_USUN_PL = "0";  // Polish-letter conversion of export files
inline std::string J_PATH(30, ' ');
inline std::string J_FF2(29, ' ');
inline std::string J_PRODUKCJ(40, ' ');
inline std::string J_HANDEL(40, ' ');
inline std::string J_USLUGI(40, ' ');
inline std::string J_INNE(40, ' ');
inline std::string J_PTUZ = " 0";
inline std::string J_NEC1 = "N";
inline std::string J_NEC2 = "N";
inline std::string J_KOLOR = "T";
inline std::string J_WALUTA = "N";
inline std::string J_RAPORTY(60, ' ');
inline std::string J_ARCHIWUM(60, ' ');
inline Date J_DAT_OPE;  // date and time of the audit log file
inline std::string J_TIM_OPE(8, ' ');
inline std::string J_SD0_LOJA = "1";
inline std::string J_SD1_LOJA = "2";
inline std::string J_SD2_LOJA = "3";
inline std::string J_ZAKUPU = "T";
inline std::string J_KOREKTA_ = "N";
inline std::string J_SREDNIA_ = "N";
inline std::string J_BEZ_VIEW = "N";
inline std::string J_DRUKARKA = "N";
inline std::string J_PODATEK = "N";
inline std::string J_OPA_OPA = "T";
inline std::string J_ZM_INDEK = "N";
inline double J_PP = 1;
inline std::string J_RABAT_ZB = "N";
inline std::string J_NODB1 = "N";

// ---- Not a parameter ----
// The installation's fiscal printer model while the operator's printer
// setting has put another one into J_DF_NAZWA for this run; empty otherwise.
// Saves write it in place of J_DF_NAZWA.
inline std::string LJ_DF_NAZWA;

}  // namespace velt
