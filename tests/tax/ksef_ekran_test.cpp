// The e-invoices from the document list of the real program in a tmux
// pane: F10 writes the current document's file and shows it, Alt-F10 the
// rest of the day's, and each one written is marked in the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/tmux_program.h"

namespace {

namespace fs = std::filesystem;
using velt::testing::run_command;

class KsefLista : public velt::testing::TmuxProgram {
 protected:
  KsefLista() : TmuxProgram("velt_ksef_") {}
};

TEST_F(KsefLista, F10AndAltF10WriteTheFilesAndMarkTheDocuments) {
  if (run_command("/usr/bin/python3 -c 'import dbf'").second != 0) GTEST_SKIP() << "python3-dbf missing";
  // A fresh installation: the administrator's password, then the end.
  ASSERT_NO_FATAL_FAILURE(first_start());

  // The company, a reported invoice type and two of today's invoices,
  // written by another xBase tool; the month's indexes are made anew.
  const fs::path okres = month_dir();
  ASSERT_FALSE(okres.empty());
  std::ofstream(dir_ / "fill.py")
      << "import dbf, datetime, sys\n"
         "def add(name, rec):\n"
         "    t = dbf.Table(name)\n"
         "    t.open(mode=dbf.READ_WRITE)\n"
         "    t.append({k.lower(): v for k, v in rec.items() if k.lower() in t.field_names})\n"
         "    t.close()\n"
         "f = dbf.Table('firma.dbf')\n"
         "f.open(mode=dbf.READ_WRITE)\n"
         "for r in f:\n"
         "    with r:\n"
         "        r.nodb = 'HURTOWNIA TESTOWA'; r.regon = '5261040828'; r.uodb = 'PROSTA 1'\n"
         "        r.kodb = '00-001'; r.modb = 'WARSZAWA'\n"
         "f.close()\n"
         "p = sys.argv[1] + '/'\n"
         "add(p + 'slow.dbf', dict(RD='FV ', R_P='R', S_Z='S', KTO='O', NB='N', CUV='U', NRD=2, "
         "OPIS='FAKTURA VAT', KSEF_TN='T'))\n"
         "add(p + 'as.dbf', dict(MAG='1', INDEKS='A1', NAZWA='TOWAR A', JM='SZT', PODATEK0='23'))\n"
         "add(p + 'zo.dbf', dict(ODB='ODB1', NODB='FIRMA ODBIORCA', REGON='5260250995'))\n"
         "d = datetime.date.today()\n"
         "for n in (1, 2):\n"
         "    add(p + 'dowod.dbf', dict(RD='FV ', NRD='%8d' % n, DATA=d, R_P='R', S_Z='S', KTO='O', "
         "ODB='ODB1', NODB='FIRMA ODBIORCA', REGON='5260250995', SPZ='P', TEZ=14, MAG='1', "
         "NETTO=30, VAT=6.9))\n"
         "    add(p + 'dow.dbf', dict(RD='FV ', NRD='%8d' % n, DATA=d, R_P='R', S_Z='S', KTO='O', "
         "ODB='ODB1', MAG='1', LP='  1', INDEKS='A1', NAZWA='TOWAR A', JM='SZT', NB='N', ILOSC=3, "
         "CENA=10, WARTOSC=30, PODATEK0='23', PODATEK=6.9))\n";
  ASSERT_EQ(run_command("cd '" + dir_.string() + "' && /usr/bin/python3 fill.py '" + okres.string() + "'")
                .second,
            0);
  for (const auto& e : fs::directory_iterator(okres))
    if (e.path().extension() == ".ntx") fs::remove(e.path());

  start();
  ASSERT_NO_FATAL_FAILURE(login());
  ASSERT_TRUE(shows("Rd: FV")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Zestawienie dowodow")) << screen();
  keys("Down Down Down Enter");
  ASSERT_TRUE(shows("wg. dat")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("poniedzialek")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("FILTR dla rd")) << screen();
  keys("PageDown");
  ASSERT_TRUE(shows("FIRMA ODBIORCA")) << screen();

  // F10 on the first: the file, shown through the preview.
  keys("F10");
  ASSERT_TRUE(shows("<KodFormularza kodSystemowy=\"FA (")) << screen();
  ASSERT_TRUE(shows("<NIP>5260250995</NIP>")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Zestawienie z ")) << screen();
  EXPECT_TRUE(fs::exists(dir_ / "ksef" / "export" / "fv-1.xml"));
  EXPECT_TRUE(until([&] { return row(4).find("K│P│") != std::string::npos; }, 5)) << screen();

  // Alt-F10: the other one, counted.
  keys("M-F10");
  ASSERT_TRUE(shows("Pliki KSeF:   1 dow.")) << screen();
  EXPECT_TRUE(fs::exists(dir_ / "ksef" / "export" / "fv-2.xml"));
  EXPECT_TRUE(until([&] { return row(5).find("K│P│") != std::string::npos; }, 5)) << screen();
  keys("Escape");
}

}  // namespace
