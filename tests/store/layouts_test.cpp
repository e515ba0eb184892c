/*
 * Checks the table layout catalogue. layout() builds a table's field list from its key and a
 * marker test that says which optional marker files are present, and can also take the fields a
 * file already has and the stock cards' fields. Field lists are compared as compact text such as
 * "NAME C50 KURS N12.6 DATA D", which fields_of parses and compact writes. Other tests cover the
 * spec string and its parser, the verdicts of compare_structure, table_flags, and the slots and
 * file names from table_info and table_file. One test checks real files with an outside DBF
 * reader.
 */
#include "store/layouts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/oracle.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/xbase_test_util.h"

namespace velt::store {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The set is moved into the closure, so the returned test answers yes only for those names for as
// long as it lives.
MarkerTest markers(std::set<std::string> names) {
  return [names = std::move(names)](std::string_view m) { return names.count(std::string(m)) > 0; };
}
const MarkerTest kNoMarkers = [](std::string_view) { return false; };
// Answers yes for every marker except MIEJSCE.---, whose only effect, per kMarkerEffects, is to
// drop a field from zo.
const MarkerTest kAllMarkers = [](std::string_view m) { return m != "MIEJSCE.---"; };

// "NAME C50 KURS N12.6 DATA D" -> fields.
std::vector<FieldSpec> fields_of(const std::string& compact) {
  std::vector<FieldSpec> out;
  std::istringstream in(compact);
  std::string name, type;
  while (in >> name >> type) {
    // A type without digits keeps the default width 8, which fits D; L is set to 1. For "N12.6"
    // the dot is at position 3, so the width is the "12" between the letter and the dot, and the
    // decimals are "6". For "C50" there is no dot, so the width is the rest of the token.
    FieldSpec f{name, type[0], 8, 0};
    if (type[0] == 'L') f.len = 1;
    if (type.size() > 1) {
      const size_t dot = type.find('.');
      f.len = std::stoi(type.substr(1, dot - 1));
      if (dot != std::string::npos) f.dec = std::stoi(type.substr(dot + 1));
    }
    out.push_back(f);
  }
  return out;
}

// Writes the same notation back: C with its width, N with width.decimals, and any other type as
// its letter alone, so D and L widths never enter a comparison.
std::string compact(const std::vector<FieldSpec>& fields) {
  std::string out;
  for (const FieldSpec& f : fields) {
    if (!out.empty()) out += ' ';
    out += f.name + ' ' + f.type;
    if (f.type == 'C') out += std::to_string(f.len);
    if (f.type == 'N') out += std::to_string(f.len) + '.' + std::to_string(f.dec);
  }
  return out;
}

// spec_string writes the given file name, then for each field the name padded to 10, the type, and
// the width and decimals right-aligned to 3. Items are separated by commas, with none after the
// last.
TEST(LayoutSpecString, WritesTheProgramsFormat) {
  EXPECT_EQ(spec_string(layout("wal", kNoMarkers), "wal"),
            "wal,WALUTA    ,C,  3,  0,DATA      ,D,  8,  0,KURS      ,N, 12,  6,"
            "DATA_KURSU,D,  8,  0");
  EXPECT_EQ(spec_string(layout("fa_nx", kNoMarkers), "24\\05\\fa_nx"),
            "24\\05\\fa_nx,R_P       ,C,  1,  0,RD        ,C,  3,  0,NRD       ,C,  8,  0,"
            "DATA      ,D,  8,  0,MAG       ,C,  1,  0,TRESC     ,C, 17,  0,KTO       ,C,  1,  0,"
            "ODB       ,C,  8,  0,OBWN      ,N, 14,  2,OBMA      ,N, 14,  2,TERMIN    ,D,  8,  0,"
            "SPZ       ,C,  1,  0,TEZ       ,N,  4,  0,ZAP       ,C,  1,  0,WALUTA_X  ,C,  1,  0,"
            "WALUTA    ,C,  3,  0,KURS      ,N, 12,  6,DATA_KURSU,D,  8,  0,DOLAR     ,N, 14,  2,"
            "KURS_1    ,N, 12,  6,R_DATA    ,D,  8,  0,R_CZAS    ,C,  8,  0");
}

// One table, the marker test it is built with, and its expected fields in compact notation.
struct Golden {
  const char* table;
  MarkerTest markers;
  const char* fields;
};

// Full ordered field lists for chosen tables. zo is built with five markers, and opak and as with
// every marker but MIEJSCE.---.
TEST(LayoutGolden, FieldListsInOrder) {
  const std::vector<Golden> cases = {
      {"firma", kNoMarkers,
       "NODB C30 NODB1 C30 NODB2 C30 NODB3 C30 NODB4 C30 UODB C25 KODB C6 MODB C18 BODB C54 "
       "NRBO C40 WYCIAGI C30 BODB1 C54 NRBO1 C40 WYCIAGI1 C30 BODB2 C54 NRBO2 C40 WYCIAGI2 C30 "
       "BODB3 C54 NRBO3 C40 WYCIAGI3 C30 BODB4 C54 NRBO4 C40 WYCIAGI4 C30 NIP_KRAJ C2 REGON C13 "
       "TEL C25 E_MAIL C40 E_UWAGI C50 SMTP C30 BDO C13 REGON0 C13 KRS_NR C13 KRS_SAD C80 "
       "KAPITAL N12.0 KOD_POD C13 OD_GODZ N5.2 DO_GODZ N5.2 SOBOTA_OD N5.2 SOBOTA_DO N5.2 "
       "HASLO C10 AB C1 NR_RK C6 BMR C5 FK C16 KP N8.0 KW N8.0 NO N8.0 KP_KW N8.0 KP_ N8.0 "
       "WE N8.0 ST C30 ODDZIAL C18 DEKRET N8.0"},
      {"prawa", kNoMarkers,
       "NR C1 NAZWISKO C30 HASLO C10 PRAWA C20 PRAWA1 C20 PRAWA2 C43 NR_MAG C20 NR_KASY C1 "
       "KASA N15.0 MAGAZYN C20 KOMU C8 RD C3 SLUPEK C1 SMTP C30 "
       "P01 N6.0 P02 N6.0 P03 N6.0 P04 N6.0 P05 N6.0 P06 N6.0 P07 N6.0 P08 N6.0 P09 N6.0 "
       "P10 N6.0 P11 N6.0 P12 N6.0 K01 N6.0 K02 N6.0 K03 N6.0 K04 N6.0 K05 N6.0 K06 N6.0 "
       "K07 N6.0 K08 N6.0 K09 N6.0 K10 N6.0 K11 N6.0 K12 N6.0 M01 N3.0 M02 N3.0 M03 N3.0 "
       "M04 N3.0 M05 N3.0 M06 N3.0 M07 N3.0 M08 N3.0 M09 N3.0 M10 N3.0 M11 N3.0 M12 N3.0 "
       "DRUKARKA C30 HASLO_H C128"},
      {"slow", kNoMarkers,
       "RD C3 OPIS C100 R_P C1 S_Z C1 CUV C1 NRD N8.0 KTO C1 MAG C1 JPK_N C3 JPK_V C3 JPK_N2 C3 "
       "JPK_V2 C3 JPK_XX C20 TYP_DOK C6 KSEF_TN C1 POZIOM N1.0 WN C16 MA C16 N_WN C16 N_MA C16 "
       "V_WN C16 V_MA C16 N_RR_WN C16 N_RR_MA C16 KOMU C8 GRUPA C8 CDN_OPIS C50 CDN_RT C50 "
       "CDN_RV C1 GR_RD C10 BANK C8 NB C1 UZGODNIC C1"},
      {"zo", markers({"NODB2.TXT", "UODB35.TXT", "LOJAL.TXT", "RABAT2ZO.TXT", "MIEJSCE.---"}),
       "ODB C8 NODB C50 NODB1 C50 NODB2 C50 UODB C35 KODB C6 MODB C20 BODB C30 NRBO C40 "
       "BOWN N15.2 BOMA N15.2 OBNAWN N15.2 OBNAMA N15.2 OBWN N15.2 OBMA N15.2 POWN N15.2 "
       "POMA N15.2 NIP_KRAJ C2 REGON C13 NIP1 C1 TRASA C8 MIEJSCE C60 TEL C20 NOTES C60 K_E C1 "
       "KIER C3 SPZ C1 TEZ N4.0 RABAT N6.2 RABAT2 N6.2 RABAT3 N6.2 KREDYT N9.0 KARENCJA N3.0 "
       "KOMU C8 AUTO C8 POZIOM N1.0 S_BM N12.2 R_BO N12.2 R_BM N12.2 X_BM N12.2 STOPA C8 "
       "KOPIE N1.0 RD C3 R_DATA D E_MAIL C40 E_UWAGI C50 ILOSC N8.0 DATA_KON D DATA_KO2 D "
       "NR_INI C1 DATA_INI D"},
      {"zf", kNoMarkers,
       "ODB C8 NODB C50 UODB C25 KODB C6 MODB C20 BODB C30 NRBO C40 BOWN N15.2 BOMA N15.2 "
       "OBNAWN N15.2 OBNAMA N15.2 OBWN N15.2 OBMA N15.2 POWN N15.2 POMA N15.2 NIP_KRAJ C2 "
       "REGON C13 NIP1 C1 TEL C20 NOTES C60 K_E C1 KIER C3 KOMU C8 AUTO C8 SPZ C1 TEZ N4.0 "
       "KREDYT N9.0 E_MAIL C40 E_UWAGI C50 NR_INI C1 DATA_INI D"},
      {"zd", kNoMarkers,
       "ODB C8 NODB C50 NODB1 C50 UODB C25 KODB C6 MODB C20 BODB C30 NRBO C40 BOWN N15.2 "
       "BOMA N15.2 OBNAWN N15.2 OBNAMA N15.2 OBWN N15.2 OBMA N15.2 POWN N15.2 POMA N15.2 "
       "NIP_KRAJ C2 REGON C13 NIP1 C1 TEL C20 NOTES C60 K_E C1 KIER C3 SPZ C1 TEZ N4.0 "
       "KREDYT N9.0 E_MAIL C40 E_UWAGI C50 NR_INI C1 DATA_INI D"},
      {"zp", markers({"URLOP.TXT"}),
       "ODB C8 NODB C50 UODB C25 KODB C6 MODB C20 BODB C30 NRBO C40 BOWN N15.2 BOMA N15.2 "
       "OBNAWN N15.2 OBNAMA N15.2 OBWN N15.2 OBMA N15.2 POWN N15.2 POMA N15.2 NIP_KRAJ C2 "
       "REGON C13 NIP1 C1 TEL C20 NOTES C60 K_E C1 KIER C3 SPZ C1 TEZ N4.0 KREDYT N9.0 "
       "E_MAIL C40 E_UWAGI C50 URLOP N5.0 NR_INI C1 DATA_INI D"},
      {"zn", kNoMarkers,
       "ODB C8 NODB C50 UODB C25 KODB C6 MODB C20 BODB C30 NRBO C40 BOWN N15.2 BOMA N15.2 "
       "OBNAWN N15.2 OBNAMA N15.2 OBWN N15.2 OBMA N15.2 POWN N15.2 POMA N15.2 NIP_KRAJ C2 "
       "REGON C13 NIP1 C1 TEL C20 NOTES C60 K_E C1 KIER C3 SPZ C1 TEZ N4.0 KREDYT N9.0 "
       "E_MAIL C40 E_UWAGI C50 NR_INI C1 DATA_INI D"},
      {"fa_n", kNoMarkers,
       "R_P C1 RD C3 NRD C8 DATA D MAG C1 TRESC C17 KTO C1 ODB C8 OBWN N14.2 OBMA N14.2 "
       "TERMIN D SPZ C1 TEZ N4.0 WALUTA_X C1 WALUTA C3 KURS N12.6 DATA_KURSU D DOLAR N14.2 "
       "KURS_1 N12.6 ZAP C1"},
      {"rob_fa_n", kNoMarkers,
       "R_P C1 RD C3 NRD C8 DATA D MAG C1 TRESC C17 KTO C1 ODB C8 OBWN N14.2 OBMA N14.2 "
       "TERMIN D SPZ C1 TEZ N4.0 ZAP C1"},
      {"pk", kNoMarkers,
       "NRKON C16 CZLON N1.0 POZIOM N1.0 NAZWA C32 KONTYP N1.0 MAJWYN C1 BOWN N15.2 BOMA N15.2 "
       "OBNAWN N15.2 OBNAMA N15.2 OBWN N15.2 OBMA N15.2 POWN N15.2 POMA N15.2 SK_WN N15.2"},
      {"p23", kNoMarkers, "WALUTA C3 KURS N12.6 MNOZNIK N6.0"},
      {"as_zb", kNoMarkers, "KOD13DISP C13 KOD13 C13 MAG C1 INDEKS C8 NAZWA C30 JM C3 ILOSC N6.0"},
      {"dow_qr", kNoMarkers,
       "RD C3 NRD C8 DATA D ODB C8 MAG C1 INDEKS C8 KOD_QR C67 R_RD C3 R_NRD C8 R_DATA D "
       "R_ODB C8 X C1"},
      {"dd_qr", kNoMarkers, "RD C3 NRD C8 MAG C1 INDEKS C8 KOD_QR C67 X C1"},
      {"opak", kAllMarkers, "MAG C1 NAZWA C30 CENA N6.2 MAG_OPA C1 INDEKS C8 X C1"},
      {"pp", kNoMarkers,
       "O_NODB C27 O_NODB1 C27 O_LK C2 O_NRBO C8 O_NRBO1 C17 O_NRBO_R C7 WP C2 WALUTA_X C1 "
       "WALUTA C3 KWOTA C12 Z_NRBO C27 Z_NODB C27 Z_NODB1 C27 TYTUL C27 TYTUL1 C27 DATA D "
       "CZAS C8 OPERATOR C1 DATA_2 D CZAS_2 C8 OPERATOR_2 C1 PRIORYTET C1 ZNACZEK C1 "
       "DATA_DR D ODB C8"},
      {"as_ex0", kNoMarkers, "JEZYK C1"},
      {"as_ex", kNoMarkers, "JEZYK C1 MAG C1 INDEKS C8 NAZWA C30 NAZWA_EX C30"},
      {"partia20", kNoMarkers,
       "MAG C1 INDEKS C8 DATA_P D PARTIA C5 TPS_P D ILOSC_P N10.3 ILOSC_WYD N10.3 X C1"},
      {"as", kAllMarkers,
       "MAG C1 INDEKS C8 NAZWA C30 NAZWA1 C40 JM C3 SWW C8 PKWIU C10 CENA_01 N16.6 CENA0 N16.6 "
       "CENA_PZ N16.6 CENA_UZ N12.2 PODATEK0 C4 UPUST0 N6.2 ODB C8 N_BO_I N19.3 N_BO_W N19.2 "
       "N_P_I N19.3 N_R_I N19.3 B_BO_I N19.3 B_BO_W N19.4 B_P_I N19.3 B_P_W N19.2 B_R_I N19.3 "
       "B_R_I_SD N19.3 B_R_W N19.2 CENA N14.2 CENA2 N14.2 CENA3 N14.2 WALUTA C3 CENAM N14.2 "
       "CENA2M N14.2 ILOSC N19.3 REZERWA N15.3 REZERWA0 N15.3 REZERWA9 N15.3 ILOSC_1 N4.0 "
       "CENA_1 N6.2 ILOSC_2 N4.0 CENA_2 N6.2 OP N7.2 OPA_MAG1 C1 OPA_ILO1 N4.2 OPA_MAG2 C1 "
       "OPA_ILO2 N2.0 OPA_MAG3 C1 OPA_ILO3 N4.0 T_W_O_K C8 PODGRUPA C8 GR_TOW C2 OFERTA C1 "
       "PMIN N6.0 PMAX N6.0 PZAM N6.0 S_Z_PZ C1 DATA_PZ D RD_PZ C3 NRD_PZ C8 TEZ_PZ N3.0 "
       "ILOSC_PZ N14.3 UBYTEK_MIN N5.1 UBYTEK N4.1 UBYTEK_D1 D UBYTEK_D2 D DATA_SD D "
       "ILOSC_SD N14.3 RABAT_SD N6.2 DATA_BO D DATA_ZB D TEZ N4.0 ATEST C23 TOW_GRAM N8.3 "
       "TOW_JM C3 TOW_TARA N5.3 HEKTO N11.4 REFUN N6.2 PRODUCENT C20 KRAJ C10 KIER C3 "
       "KOD_CN C10 KRAJ_POCH C3 WAR_OPAL N6.2 STA_AKCY N6.2 PARTIA C10 ILOSC_P N10.3 "
       "ILOSC_WYD N10.3 TPS_P D DATA_M D PARTIA2 C10 ILOSC_P2 N10.3 ILOSC_WYD2 N10.3 TPS_P2 D "
       "PARTIA3 C10 ILOSC_P3 N10.3 ILOSC_WYD3 N10.3 TPS_P3 D PARTIA4 C10 ILOSC_P4 N10.3 "
       "ILOSC_WYD4 N10.3 TPS_P4 D TPS N3.0 TPSS N3.0 PARTIA_X C1 PARTIA_XL C1 PARTIA_SL C1 "
       "NR_SERII C13 NRPARTII C30 WAGA N8.3 WAGA_OPA C1 SUR C8 KOD13 C20 KOD13DISP C20 "
       "NEW_INDEKS C8 PROWIZJA N10.2 MAG1 C1 INDEKS1 C8 CENA_ZB N16.6 DATA_INI D DATA D"},
      {"dowod", kNoMarkers,
       "R_P C1 S_Z C1 RD C3 NRD C8 DATA D DATA_WYD D MAG C1 KTO C1 ODB C8 NIP_KRAJ C2 REGON C13 "
       "NODB C50 NODB1 C50 UODB C25 KODB C6 MODB C20 ODBIORCA C254 ODBIORC1 C50 WARTOSC0 N16.2 "
       "NETTO N18.4 VAT N14.4 RESZTA N14.2 RESZTA0 C2 RESZTA_P N10.2 SPZ C1 TEZ N4.0 "
       "KWOTA N16.2 ZAP C1 OPERATOR C1 KIER C3 KOMU C8 AUTO C8 OPA N14.2 JEZYK C1 WALUTA_X C1 "
       "WALUTA C3 KURS N12.6 DATA_KURSU D DOLAR N14.2 KURS_1 N12.6 DATA_FA D JPK_XX C20 "
       "TYP_DOK C6 KSEF C36 KSEF_TN C1 R_RD C3 R_NRD C8 R_DATA D R_CZAS C8"},
      {"dow", kAllMarkers,
       "R_P C1 S_Z C1 RD C3 NRD C8 DATA D MAG C1 LP C3 KTO C1 ODB C8 INDEKS C8 NAZWA C30 "
       "NAZWA1 C16 NAZWA_EX C30 JM C3 UPUST0 N5.1 CENA0 N16.6 CENA N16.6 NB C1 ILOSC N15.3 "
       "WARTOSC N18.2 PODATEK0 C4 PODATEK N14.2 KOMU C1 AUTO C8 SWW C8 PKWIU C10 DOLAR_I N14.2 "
       "NR C1 PARTIA C10 TPS_P D DATA_M D WYDANO2 N10.3 PARTIA2 C10 TPS_P2 D KOD13 C20 "
       "NR_SERII C13 NRPARTII C30 UWAGI C50 ATEST C23 PROWIZJA N10.2 CENA_N N14.2 CENA_B N14.2"},
      {"dd", kNoMarkers,
       "R_P C1 S_Z C1 RD C3 NRD C8 DATA D MAG C1 LP C3 KTO C1 ODB C8 SPZ C1 TEZ N4.0 INDEKS C8 "
       "NAZWA C30 NAZWA_EX C30 KOD_CN C10 JM C3 UPUST_01 N5.1 UPUST0 N5.1 CENA0 N16.6 "
       "CENA N16.6 NB C1 ILOSC N14.3 ILOSC_OPA N14.3 WARTOSC N18.2 PODATEK0 C2 PODATEK N14.2 "
       "BRUTTO N18.2 ILOSC_WZ N14.3 FE_CENA N12.2 FE_WAL C3 FE_KURS N12.6 FE_NETTO N12.2 "
       "KOMU C1 SWW C8 PKWIU C10 DOLAR_I N14.2 NR C1 TRESC C17 KOREKTA N14.3 FISKALNA C1 "
       "KOD13 C13 DOST C8 CENNIK C1 T_W_O_K C8 PODGRUPA C8 PRODUCENT C20 WAGA N10.3 "
       "ILOSC_EDI N14.3 CENA_EDI N16.6 JM_EDI C3 OD_DNIA D DO_DNIA D DATA_PZ D CENA_PZ N16.6 "
       "CENAM N14.2 CENA_N N14.2 CENA_B N14.2 CENA2_OLD N14.2 CENA2_NEW N14.2"},
  };
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.table);
    EXPECT_EQ(compact(layout(g.table, g.markers).fields), compact(fields_of(g.fields)));
  }
}

// Every table of the catalogue, with no markers and with all of them, as an
// outside reader sees the file the layout creates.
TEST(LayoutGolden, AnOutsideReaderSeesEveryTableAsLaidOut) {
  // VELT_NEEDS_ORACLE checks that python3 has the dbfread module this test runs.
  VELT_NEEDS_ORACLE(xbase::testing::python_has("dbfread"), "python3-dbfread");
  xbase::testing::TempDir dir;
  // The script prints one line per file. D and L appear as their letter, C with its length, and
  // other types with length.decimals, which matches compact() for C, N, D and L.
  std::vector<std::string> argv = {
      xbase::testing::kPython, "-c",
      "import sys, dbfread\n"
      "for f in sys.argv[1:]:\n"
      "    t = dbfread.DBF(f)\n"
      "    print(' '.join('%s %s%s' % (x.name, x.type, '' if x.type in 'DL' else "
      "'%d' % x.length if x.type == 'C' else '%d.%d' % (x.length, x.decimal_count))"
      " for x in t.fields))\n"};
  std::vector<std::string> expected;
  // n numbers the files so that each catalogue table gets one file per marker test. argv and
  // expected grow in step, so output line i belongs to expected[i].
  int n = 0;
  for (const MarkerTest& m : {kNoMarkers, kAllMarkers}) {
    for (const TableInfo& t : table_catalogue()) {
      const auto fields = layout(t.key, m).fields;
      std::vector<xbase::FieldSpec> specs;
      for (const FieldSpec& f : fields) specs.push_back({f.name, f.type, f.len, f.dec});
      const std::string path = dir.file(std::to_string(n++) + ".dbf");
      ASSERT_TRUE(xbase::DbfFile::create(path, specs).ok()) << t.key;
      argv.push_back(path);
      expected.push_back(compact(fields));
    }
  }
  std::string out;
  // A single script run reads every file. On a non-zero exit the captured output is shown.
  ASSERT_EQ(xbase::testing::run_capture(argv, out), 0) << out;
  std::istringstream lines(out);
  std::string line;
  for (const std::string& want : expected) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, want);
  }
}

// Tables whose layout is another table's (or extends it); checked separately.
const std::set<std::string> kDerived = {"rob_wal", "slow_old", "dow_wz",   "dowod_wz",
                                        "dowzam",  "dowodzam", "dowodzal", "dowod1z"};

// Changes one marker makes over all base tables: "table+FIELD" added, "table-FIELD"
// removed, "table~FIELD" width changed. Every other field stays, in its order.
std::set<std::string> marker_changes(const std::string& marker) {
  std::set<std::string> out;
  for (const TableInfo& t : table_catalogue()) {
    if (kDerived.count(std::string(t.key))) continue;
    // Each base table is built once with no markers and once with only this marker, and the two
    // field lists are matched by name.
    const auto without = layout(t.key, kNoMarkers).fields;
    const auto with = layout(t.key, markers({marker})).fields;
    const std::string key(t.key);
    std::vector<std::string> kept_without, kept_with;
    for (const FieldSpec& f : without) {
      const FieldSpec* g = find_field(with, f.name);
      // A field the marker drops is recorded with "-". A field kept with any change to its spec is
      // recorded with "~".
      if (g == nullptr) {
        out.insert(key + "-" + f.name);
        continue;
      }
      kept_without.push_back(f.name);
      if (!(*g == f)) out.insert(key + "~" + f.name);
    }
    for (const FieldSpec& f : with) {
      // A field that appears only with the marker is recorded with "+".
      if (find_field(without, f.name) == nullptr) {
        out.insert(key + "+" + f.name);
      } else {
        kept_with.push_back(f.name);
      }
    }
    // The fields present on both sides must keep their relative order, so a marker may only
    // insert, drop or resize fields.
    EXPECT_EQ(kept_without, kept_with) << marker << " reorders " << key;
  }
  return out;
}

// Splits on whitespace into a set, so effect strings compare regardless of order.
std::set<std::string> words(const std::string& s) {
  std::set<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.insert(w);
  return out;
}

// Each marker's expected effect when it is on alone; for example, NODB2.TXT adds NODB2 to zo and
// dowod. The keys also form the marker list that EveryMarkerTheCatalogueAsksForIsCovered requires.
// Some markers have identical effects, such as ADRES.TXT and ADRESPLA.TXT, or KOD18, KOD16 and
// KOD14.
const std::map<std::string, std::string> kMarkerEffects = {
    {"ST99.TXT", "firma~ST"},
    {"ST2.TXT", "firma~ST"},
    {"NODB2.TXT", "zo+NODB2 dowod+NODB2"},
    {"UODB35.TXT", "zo~UODB dowod~UODB"},
    {"MIEJSCE.---", "zo-MIEJSCE2"},
    {"RABAT2ZO.TXT", "zo+RABAT2 zo+RABAT3"},
    {"TARGET.TXT", "zo+TARGET"},
    {"PLATNIK.TXT", "zo+PLATNIK"},
    {"REGION.TXT", "zo+REGION"},
    {"KOD_QR.TXT", "zo+KOD_POD"},
    {"LOJAL.TXT", "zo+S_BM zo+R_BO zo+R_BM zo+X_BM dowod+R_BM dowod+X_BM dowod+Y_BM"},
    {"URLOP.TXT", "zp+URLOP"},
    {"NAZWA1.AS", "as+NAZWA1"},
    {"VAT_13_5.TXT", "as~PODATEK0 dow~PODATEK0 dd~PODATEK0 dowod~RESZTA0"},
    {"CENA3.TXT", "as+CENA3"},
    {"AS_CENY.TXT", "as+ILOSC_1 as+CENA_1 as+ILOSC_2 as+CENA_2"},
    {"UBYTEK.AS", "as+UBYTEK_MIN as+UBYTEK as+UBYTEK_D1 as+UBYTEK_D2"},
    {"RABAT.SD", "as+RABAT_SD"},
    {"GRAM.JM", "as+TOW_GRAM as+TOW_JM"},
    {"TARA.JM", "as+TOW_TARA"},
    {"HEKTO.TXT", "as+HEKTO"},
    {"REFUN.TXT", "as+REFUN"},
    {"AKCYZA.TXT", "as+KOD_CN as+WAR_OPAL as+STA_AKCY"},
    {"KOD_CN.TXT", "as+KOD_CN as+KRAJ_POCH"},
    {"PARTIA.TXT",
     "as+PARTIA as+ILOSC_P as+ILOSC_WYD as+TPS_P as+PARTIA2 as+ILOSC_P2 as+ILOSC_WYD2 as+TPS_P2 "
     "as+PARTIA3 as+ILOSC_P3 as+ILOSC_WYD3 as+TPS_P3 as+PARTIA4 as+ILOSC_P4 as+ILOSC_WYD4 "
     "as+TPS_P4 as+TPS as+TPSS as+PARTIA_X as+PARTIA_XL as+PARTIA_SL dow+PARTIA dow+TPS_P "
     "dd+PARTIA dd+TPS_P"},
    {"PARTIA10.TXT", "partia20~PARTIA"},
    {"DATA_M.TXT", "as+DATA_M dow+DATA_M dd+DATA_M"},
    {"PARTIA20.TXT", "dow+WYDANO2 dow+PARTIA2 dow+TPS_P2 dd+WYDANO2 dd+PARTIA2 dd+TPS_P2"},
    {"NRPARTII.TXT", "as+NRPARTII dow+NRPARTII dd+NRPARTII"},
    {"WAGA.TXT", "as+WAGA as+WAGA_OPA dowod+WAGA"},
    {"SUR.TXT", "as+SUR"},
    {"KOD13.TXT", "as+KOD13 dow+KOD13"},
    {"KOD13DIS.TXT", "as+KOD13DISP"},
    {"KOD20.TXT", "as+KOD13 dow+KOD13 dd~KOD13 as_zb~KOD13 as_zb~KOD13DISP"},
    {"KOD18.TXT", "dd~KOD13 as_zb~KOD13 as_zb~KOD13DISP"},
    {"KOD16.TXT", "dd~KOD13 as_zb~KOD13 as_zb~KOD13DISP"},
    {"KOD14.TXT", "dd~KOD13 as_zb~KOD13 as_zb~KOD13DISP"},
    {"NEW_IND.TXT", "as+NEW_INDEKS"},
    {"PROWIZJA.TXT", "as+PROWIZJA dow+PROWIZJA dd+PROWIZJA"},
    {"INDEKS1.TXT", "as+MAG1 as+INDEKS1 dd+MAG1 dd+INDEKS1"},
    {"NAZWA46.TXT", "dow+NAZWA1 dd+NAZWA1"},
    {"NR_SERII.TXT", "dow+NR_SERII dd+NR_SERII"},
    {"UWAGI.DOW", "dow+UWAGI dd+UWAGI"},
    {"ATEST.DOW", "dow+ATEST dd+ATEST"},
    {"OPAK.DBF", "dd+VAT_RD dd+VAT_NRD dd+VAT_DATA dd+VAT_CZAS"},
    {"DD_WAGA.TXT", "dd+ATRYBUT dd+WARTOSC0"},
    {"WZ_LONG.TXT", "dowod+ODBIORC_ dowod+ODBIOR__ dowod+ODBIO___"},
    {"KWOTA2.TXT", "dowod+SPZ2 dowod+TEZ2 dowod+KWOTA2"},
    {"NR_BANKU.TXT", "dowod+NR_BANKU"},
    {"ADRES.TXT", "dowod+ADRES dowod+NR_ZAM"},
    {"ADRESPLA.TXT", "dowod+ADRES dowod+NR_ZAM"},
    {"SPEC.TXT", "dowod+ADRES dowod+NR_ZAM dowod+WAGA"},
    {"BONY.TXT", "dowod+B100 dowod+B50 dowod+B20 dowod+B10 dowod+B05"},
    {"WAGA_FV.TXT", "dowod+WAGA"},
    {"WAL.DBF", "dowod+WAGA"},
    {"FV_ZAL.TXT",
     "dowod+OPERATOR_Z dowod+ZAM_DATA dowod+ZAM_RD dowod+ZAM_NRD dowod+N22 dowod+V22 "
     "dowod+N07 dowod+V07"},
    {"G_TANK.TXT", "slow~GRUPA"},
    {"OPAK_FO.TXT", "opak+MAG_OPA opak+INDEKS"},
    {"OPAK_GAL.TXT", "opak+MAG_OPA opak+INDEKS"},
    {"OPAK_AAA.TXT", "opak+MAG_OPA opak+INDEKS"},
};

// Each marker is switched on alone and compared against the no-marker layouts of every base table.
TEST(LayoutMarkers, EachMarkerTogglesOnlyItsOwnFields) {
  for (const auto& [marker, effects] : kMarkerEffects) {
    SCOPED_TRACE(marker);
    EXPECT_EQ(marker_changes(marker), words(effects));
  }
}

TEST(LayoutMarkers, EveryMarkerTheCatalogueAsksForIsCovered) {
  std::set<std::string> asked;
  // Logs every marker that layout() asks about and answers no, so every table is walked in its
  // no-marker form.
  const MarkerTest record = [&asked](std::string_view m) {
    asked.insert(std::string(m));
    return false;
  };
  for (const TableInfo& t : table_catalogue()) {
    // Every table must have at least one field even with all markers off.
    EXPECT_FALSE(layout(t.key, record).fields.empty()) << t.key;
  }
  std::set<std::string> covered;
  for (const auto& [marker, effects] : kMarkerEffects) covered.insert(marker);
  // The check works both ways: a marker the catalogue asks for without an entry fails, and so does
  // an entry that no table asks for.
  EXPECT_EQ(asked, covered);
}

TEST(LayoutMarkers, WidthMarkersAreTestedInOrder) {
  const struct {
    std::set<std::string> on;
    int kod, partia, vat, st;
  } cases[] = {
      {{}, 13, 5, 2, 30},
      {{"KOD20.TXT", "KOD14.TXT", "PARTIA10.TXT", "VAT_13_5.TXT", "ST99.TXT", "ST2.TXT"},
       20,
       10,
       4,
       99},
      {{"KOD18.TXT", "KOD16.TXT", "ST2.TXT"}, 18, 5, 2, 2},
      {{"KOD16.TXT", "KOD14.TXT"}, 16, 5, 2, 30},
  };
  // The cases show precedence. KOD20 beats KOD14 (20), KOD18 beats KOD16 (18), KOD16 beats KOD14
  // (16), and the default is 13. ST99 beats ST2 (99), ST2 alone gives 2, and the default is 30.
  // PARTIA10 gives 10, else 5. VAT_13_5 gives 4, else 2.
  for (const auto& c : cases) {
    const MarkerTest m = markers(c.on);
    EXPECT_EQ(find_field(layout("dd", m).fields, "KOD13")->len, c.kod);
    EXPECT_EQ(find_field(layout("partia20", m).fields, "PARTIA")->len, c.partia);
    EXPECT_EQ(find_field(layout("as", m).fields, "PODATEK0")->len, c.vat);
    EXPECT_EQ(find_field(layout("firma", m).fields, "ST")->len, c.st);
  }
}

TEST(LayoutDerived, CarryOverAndOrderTablesFollowTheirBaseTables) {
  // Base and derived tables are built with the same markers, which change dow and dowod.
  const MarkerTest m = markers({"NODB2.TXT", "PARTIA.TXT", "VAT_13_5.TXT"});
  EXPECT_EQ(layout("dow_wz", m).fields, layout("dow", m).fields);
  EXPECT_EQ(layout("dowzam", m).fields, layout("dow", m).fields);
  EXPECT_EQ(layout("dowod_wz", m).fields, layout("dowod", m).fields);
  EXPECT_EQ(layout("slow_old", m).fields, layout("slow", m).fields);
  EXPECT_EQ(layout("rob_wal", m).fields, layout("wal", m).fields);
  // dowod1z copies dowodzam field for field.
  EXPECT_EQ(layout("dowod1z", m).fields, layout("dowodzam", m).fields);

  // Order tables always carry the advance-invoice fields of the header.
  auto header =
      layout("dowod", markers({"NODB2.TXT", "PARTIA.TXT", "VAT_13_5.TXT", "FV_ZAL.TXT"})).fields;
  // dowodzam is built with m, which lacks FV_ZAL.TXT, yet it must equal the header built with
  // FV_ZAL.TXT plus the order fields.
  auto zam = header;
  for (auto f : fields_of("NB C1 ZAL_B N14.2 ZAL_N22 N12.2 ZAL_V22 N12.2 ZAL_N07 N12.2 "
                          "ZAL_V07 N12.2 REALIZACJA D ARC_DATA D")) {
    zam.push_back(f);
  }
  EXPECT_EQ(layout("dowodzam", m).fields, zam);
  // The advance-invoice table dowodzal starts from the same header with FV_ZAL.TXT, followed by
  // its own fields.
  auto zal = header;
  for (auto f : fields_of("NB C1 DOW_DATA D DOW_RD C3 DOW_NRD C8 KORYGOWANO D KONCOWA C1")) {
    zal.push_back(f);
  }
  EXPECT_EQ(layout("dowodzal", m).fields, zal);
}

TEST(LayoutContext, ExistingFieldsAreKeptAndNeverNarrowed) {
  const auto existing = fields_of("MAG C1 NAZWA1 C40 WAGA N8.3 SUR C8 KOD13 C20 CENA_PZ N16.2");
  // No stock fields are given (nullopt). The existing fields stand for a file already on disk.
  LayoutContext ctx{kNoMarkers, existing, std::nullopt};
  const auto as = layout("as", ctx).fields;
  // NAZWA1, WAGA and SUR are in the file. WAGA_OPA is not, yet it is expected alongside WAGA.
  for (const char* kept : {"NAZWA1", "WAGA", "WAGA_OPA", "SUR"}) {
    EXPECT_NE(find_field(as, kept), nullptr) << kept;
  }
  // KOD13 keeps the file's width of 20, although no marker widens it beyond 13.
  EXPECT_EQ(*find_field(as, "KOD13"), (FieldSpec{"KOD13", 'C', 20, 0}));
  // An older price field gets the layout's decimals.
  EXPECT_EQ(*find_field(as, "CENA_PZ"), (FieldSpec{"CENA_PZ", 'N', 16, 6}));
  // Fields switched on only by a marker are not kept.
  EXPECT_EQ(find_field(as, "CENA3"), nullptr);

  // firma's ST keeps the file's width of 99 without ST99.TXT.
  const auto firma_old = fields_of("ST C99");
  EXPECT_EQ(
      find_field(layout("firma", LayoutContext{kNoMarkers, firma_old, std::nullopt}).fields, "ST")
          ->len,
      99);
}

TEST(LayoutContext, LinesAndHeadersFollowTheStockCards) {
  const auto with = fields_of("MAG C1 KOD13 C13 WAGA N8.3");
  const auto without = fields_of("MAG C1");
  // Known stock fields win over the markers.
  const MarkerTest kod = markers({"KOD13.TXT", "WAGA.TXT"});
  // The third member holds the stock card fields. Cards with KOD13 bring KOD13 into dow with no
  // markers on, and cards with WAGA bring WAGA into dowod.
  EXPECT_NE(find_field(layout("dow", LayoutContext{kNoMarkers, {}, with}).fields, "KOD13"),
            nullptr);
  // Cards without the field keep it out even when KOD13.TXT and WAGA.TXT are on.
  EXPECT_EQ(find_field(layout("dow", LayoutContext{kod, {}, without}).fields, "KOD13"), nullptr);
  EXPECT_NE(find_field(layout("dowod", LayoutContext{kNoMarkers, {}, with}).fields, "WAGA"),
            nullptr);
  EXPECT_EQ(find_field(layout("dowod", LayoutContext{kod, {}, without}).fields, "WAGA"), nullptr);
}

TEST(LayoutCatalogue, HomesSlotsAndFiles) {
  // An unknown key yields an empty field list, and table_info returns null.
  EXPECT_EQ(layout("NoSuchTable", kAllMarkers).fields.size(), 0u);
  EXPECT_EQ(table_info("nosuch"), nullptr);
  const struct {
    const char* key;
    int slot;
    const char* file;
  } cases[] = {
      {"firma", 1, "firma"},           {"as", 2, "24\\05\\as"},
      {"zo", 3, "24\\05\\zo"},         {"dd", 4, "rob\\d07"},
      {"fa_n", 7, "24\\05\\fa_n"},     {"zn", 204, "zn"},
      {"rob_fa_n", 0, "rob\\fa_n07"},  {"dowodzal", 167, "fv_zal\\dowod"},
      {"akcyza", 0, "24\\05\\akcyza"},
  };
  // Month tables sit under the given month folder, while firma and zn have no prefix. dd and
  // rob_fa_n take the number 7 as "07" under "rob", and dowodzal lives under "fv_zal". Some tables
  // have slot 0.
  for (const auto& c : cases) {
    const TableInfo* t = table_info(c.key);
    ASSERT_NE(t, nullptr) << c.key;
    EXPECT_EQ(t->slot, c.slot) << c.key;
    EXPECT_EQ(table_file(*t, "24\\05", 7), c.file);
  }
}

TEST(SpecString, RoundTripsEveryTable) {
  for (const MarkerTest& m : {kNoMarkers, kAllMarkers}) {
    for (const TableInfo& t : table_catalogue()) {
      const TableLayout l = layout(t.key, m);
      // Every table, under both marker tests, is written out and parsed back using a file of
      // another month and number. The file name and all fields must come back unchanged.
      const std::string file = table_file(t, "99\\12", 3);
      const auto parsed = parse_spec_string(spec_string(l, file));
      ASSERT_TRUE(parsed.ok()) << t.key << ": " << parsed.error().message();
      EXPECT_EQ(parsed->file, file);
      EXPECT_EQ(parsed->fields, l.fields) << t.key;
    }
  }
}

// Spaces around items are trimmed and names and type letters upper-cased. One trailing comma is
// accepted, while two are refused in the next test.
TEST(SpecString, ParsesLooseInput) {
  const auto p = parse_spec_string(" wal , waluta ,c,3,0,KURS,N, 12,  6,");
  ASSERT_TRUE(p.ok()) << p.error().message();
  EXPECT_EQ(p->file, "wal");
  EXPECT_THAT(p->fields,
              ElementsAre(FieldSpec{"WALUTA", 'C', 3, 0}, FieldSpec{"KURS", 'N', 12, 6}));
}

TEST(SpecString, RejectsMalformedInput) {
  const char* bad[] = {
      "",
      "wal",                            // no fields
      ",WALUTA,C,3,0",                  // no file name
      "wal,WALUTA,C,3",                 // incomplete field
      "wal,WALUTA,C,3,0,,",             // two trailing commas
      "wal,WALUTA,X,3,0",               // unknown type
      "wal,WALUTA,CC,3,0",              // type of two letters
      "wal,WALUTA,C,3a,0",              // length not a number
      "wal,WALUTA,C,,0",                // empty length
      "wal,WALUTA,C,0,0",               // zero width
      "wal,WALUTA,C,300,0",             // too wide
      "wal,WALUTA,C,3,1",               // character field with decimals
      "wal,KURS,N,5,4",                 // no room for the point
      "wal,DATA,D,6,0",                 // date not 8 wide
      "wal,OK,L,2,0",                   // logical not 1 wide
      "wal,NAME_TOO_LONG,C,3,0",        // name over 10 characters
      "wal,,C,3,0",                     // empty name
      "wal,WALUTA,C,3,0,waluta,C,3,0",  // field twice
      "wal,KURS,N,-12,6",               // negative width
  };
  for (const char* s : bad) {
    const auto p = parse_spec_string(s);
    EXPECT_FALSE(p.ok()) << '"' << s << '"';
  }
}

TEST(CompareStructure, ReportsEveryKindOfDifference) {
  const TableLayout wal = layout("wal", kNoMarkers);  // WALUTA C3, DATA D, KURS N12.6, DATA_KURSU D
  // Names are matched without regard to case. "waluta C5" matches WALUTA and is reported as wider,
  // so the later WALUTA is a duplicate. KURS N12.2 has fewer decimals and is reported with the
  // layout's N12.6. Missing fields are also reported from the layout, while wider, mismatched and
  // extra fields keep the file's spec. KURS standing before DATA makes the order differ.
  const auto actual = fields_of("waluta C5 KURS N12.2 DATA C8 X C1 WALUTA C3");
  const StructureDiff d = compare_structure(actual, wal);
  EXPECT_EQ(compact(d.missing), "DATA_KURSU D");
  EXPECT_EQ(compact(d.shorter), "KURS N12.6");
  EXPECT_EQ(compact(d.wider), "waluta C5");
  EXPECT_EQ(compact(d.type_mismatch), "DATA C8");
  EXPECT_EQ(compact(d.extra), "X C1");
  EXPECT_THAT(d.duplicates, ElementsAre("WALUTA"));
  EXPECT_TRUE(d.order_differs);
  EXPECT_TRUE(d.needs_restructure());
  EXPECT_FALSE(d.matches());
}

TEST(CompareStructure, RestructureWhenMissingShortOrNamedTwice) {
  const TableLayout wal = layout("wal", kNoMarkers);
  const struct {
    const char* actual;
    bool restructure;
    bool matches;
  } cases[] = {
      {"WALUTA C3 DATA D KURS N12.6 DATA_KURSU D", false, true},
      {"waluta C3 data D kurs N12.6 data_kursu D", false, true},
      {"WALUTA C3 DATA D KURS N14.6 DATA_KURSU D", false, false},        // wider
      {"WALUTA C3 DATA D KURS N12.6 DATA_KURSU D X C1", false, false},   // extra
      {"DATA D WALUTA C3 KURS N12.6 DATA_KURSU D", false, false},        // other order
      {"WALUTA C2 DATA D KURS N12.6 DATA_KURSU D", true, false},         // narrower
      {"WALUTA C3 DATA D KURS N12.6", true, false},                      // missing
      {"WALUTA C3 DATA D KURS N12.6 DATA_KURSU D DATA D", true, false},  // a name twice
  };
  for (const auto& c : cases) {
    const StructureDiff d = compare_structure(fields_of(c.actual), wal);
    EXPECT_EQ(d.needs_restructure(), c.restructure) << c.actual;
    EXPECT_EQ(d.matches(), c.matches) << c.actual;
  }
}

TEST(TableFlags, FollowTheFieldsTheTablesHold) {
  const auto firma = fields_of("NODB C50 NODB1 C50");
  const auto as = fields_of(
      "MAG C1 NAZWA1 C40 WALUTA C3 CENAM N14.2 ATEST C23 WAGA N8.3 SUR C8 "
      "KOD13 C18");
  const auto zo = fields_of("ODB C8 NODB1 C50");
  const auto dow = fields_of("SWW C8 CENA_N N14.2");
  const auto dowod = fields_of("OPERATOR C1");
  const auto slow = fields_of("POZIOM N1.0");
  // The field lists are given in the order firma, as, zo, dow, dowod, slow, followed by four
  // switches that are all on.
  OpenedFields all{firma, as, zo, dow, dowod, slow, true, true, true, true};
  const TableFlags f = table_flags(all);
  EXPECT_TRUE(f.kod13 && f.nazwa1 && f.naz46 && f.waga && f.sur && f.atest && f.waluta && f.sww &&
              f.cena_n && f.operator_ && f.poziom && f.nodb1 && f.zo_nodb1 && f.stock_cenam);
  // len_kod13 takes the width of the cards' KOD13, 18 here, and falls back to 13 when the field is
  // absent.
  EXPECT_EQ(f.len_kod13, 18);

  const auto bare = fields_of("MAG C1");
  OpenedFields none{bare, bare, bare, bare, bare, bare, true, true, true, true};
  const TableFlags g = table_flags(none);
  EXPECT_FALSE(g.kod13 || g.nazwa1 || g.naz46 || g.waga || g.sur || g.atest || g.waluta || g.sww ||
               g.cena_n || g.operator_ || g.poziom || g.nodb1 || g.zo_nodb1 || g.stock_cenam);
  EXPECT_EQ(g.len_kod13, 13);

  // Parameters and the month's rates gate the certificate and currency flags.
  for (int mask = 0; mask < 8; ++mask) {
    OpenedFields o = all;
    o.j_atest = mask & 1;
    o.j_waluta = mask & 2;
    o.p23_open = mask & 4;
    o.nazwa46 = false;
    const TableFlags h = table_flags(o);
    EXPECT_EQ(h.atest, o.j_atest);
    EXPECT_EQ(h.waluta, o.j_waluta && o.p23_open);
    EXPECT_FALSE(h.naz46);
  }
}

}  // namespace
}  // namespace velt::store
