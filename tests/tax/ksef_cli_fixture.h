#pragma once
// A month of e-invoices for the tests of the run without the screen and of
// the read-back: the company with its tax number and address, a buyer with
// a tax number and one without, a reported sale type, and two sales of
// 20 May 2024: FS 1 with lines at 23, 8, 5 % and exempt, FS 2 to the buyer
// without a tax number (which cannot become an e-invoice).
#include <gtest/gtest.h>

#include "tax/firmajpk.h"
#include "tax/tax_fixture.h"

namespace velt::tax::testing {

class KsefDaneTest : public TaxTest {
 protected:
  void SetUp() override {
    TaxTest::SetUp();
    xbase::WorkArea* f = store::AREA(1);
    ASSERT_TRUE(f->go_top().ok());
    ASSERT_TRUE(*f->try_lock_record());
    for (auto [k, v] : {std::pair{"REGON", "526-104-08-28"}, {"KODB", "00-001"}})
      ASSERT_TRUE(f->put_str(k, v).ok()) << k;
    ASSERT_TRUE(f->unlock().ok());
    const std::string dane = sys::data_dir().string();
    ASSERT_TRUE(TWORZ_FIRMAJPK(dane).ok());
    DaneFirmyJpk d;
    d.kod_us = "1471";
    d.email = "biuro@firma.pl";
    d.ulica = "Polna";
    d.nr_domu = "1";
    d.poczta = "Warszawa";
    ASSERT_TRUE(ZAPISZ_FIRMAJPK(dane, d).ok());

    typ("FS ", 2, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"KSEF_TN", "T"},
                   {"OPIS", "FAKTURA VAT"}});
    kontrahent(3, "ODB1", {{"NODB", "ODBIORCA PIERWSZY"}, {"UODB", "LIPOWA 2"},
                           {"KODB", "30-001"}, {"MODB", "KRAKOW"}, {"REGON", "7740001454"}});
    kontrahent(3, "BEZNIP", {{"NODB", "KLIENT BEZ NIP"}, {"MODB", "RADOM"}});
    karta("1", "T23", 100, 10);
    karta("1", "T08", 100, 10, {{"PODATEK0", " 8"}});
    karta("1", "T05", 100, 10, {{"PODATEK0", " 5"}});
    karta("1", "TZW", 100, 10, {{"PODATEK0", "ZW"}, {"ATEST", "ART. 43 UST. 1 PKT 37"}});

    const Pola kupiec = {{"NODB", "ODBIORCA PIERWSZY"}, {"REGON", "7740001454"},
                         {"KODB", "30-001"},            {"MODB", "KRAKOW"},
                         {"SPZ", "P"},                  {"TEZ", "14"},
                         {"NETTO", "199.99"},           {"VAT", "28"}};
    dok("FS ", 1, "20240520", "RS", "ODB1", kupiec);
    for (const Linia& l : linie()) {
      lin("FS ", 1, "20240520", "RS", "ODB1", "N", l.stawka, l.ilosc * l.cena, l.podatek,
          {{"INDEKS", l.indeks}, {"NAZWA", "TOWAR " + l.indeks}, {"JM", "SZT"},
           {"ILOSC", std::to_string(l.ilosc)}, {"CENA", std::to_string(l.cena)}, {"LP", l.lp}});
    }
    dok("FS ", 2, "20240520", "RS", "BEZNIP",
        {{"NODB", "KLIENT BEZ NIP"}, {"MODB", "RADOM"}, {"SPZ", "G"}, {"NETTO", "10"},
         {"VAT", "2.3"}});
    lin("FS ", 2, "20240520", "RS", "BEZNIP", "N", "23", 10, 2.3,
        {{"INDEKS", "T23"}, {"ILOSC", "1"}, {"CENA", "10"}});
  }

  // The lines of FS 1.
  struct Linia {
    std::string lp, indeks, stawka;
    double ilosc, cena, podatek;
  };
  static std::vector<Linia> linie() {
    return {{"  1", "T23", "23", 4, 25, 23},
            {"  2", "T08", " 8", 2.5, 20, 4},
            {"  3", "T05", " 5", 1, 19.99, 1},
            {"  4", "TZW", "ZW", 3, 10, 0}};
  }
};

}  // namespace velt::tax::testing
