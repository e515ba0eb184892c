// The printed cash document "KW_KP_druk": cash receipts and payments and
// the notes, into the print stream.
#include <algorithm>

#include "core/numbers.h"
#include "core/params.h"
#include "core/slownie.h"
#include "core/text.h"
#include "core/textfile.h"
#include "money/jednostka.h"
#include "money/kasa.h"
#include "money/rozliczenia.h"
#include "print/strumien.h"
#include "rights/rights.h"
#include "store/workspace.h"

namespace velt::money {

namespace {

constexpr char kBs = '\b';

std::string pole(const xbase::WorkArea* a, const char* f) {
  return a != nullptr && !a->eof() && a->has(f) ? a->str(f) : std::string();
}

std::string kwota_tekst(double k) {
  return STR(k, 13, 2);
}

// The work copy's entries marked for payment of the document's partner.
struct DoZaplaty {
  std::string dokument, data;
  double kwota = 0;
};
std::vector<DoZaplaty> zaznaczone_do_zaplaty(const DowodFinansowy& d) {
  std::vector<DoZaplaty> out;
  xbase::WorkArea* nn = store::AREA(kSlotNn);
  if (nn == nullptr) return out;
  const bool przeciwnie = PADR(d.rd, 3).substr(0, 2) == "KW" || PADR(d.rd, 3) == "NOO";
  auto n = nn->reccount();
  const std::uint32_t bylo = nn->recno();
  for (std::uint32_t r = 1; n && r <= *n; ++r) {
    if (!nn->go_to(r).ok() || nn->deleted() || nn->str("ZAP") != "X") continue;
    if (nn->str("KTO") + nn->str("ODB") != PADR(d.kto, 1) + PADR(d.odb, 8)) continue;
    const double wn = nn->num("OBWN"), ma = nn->num("OBMA");
    out.push_back({TRIM(nn->str("RD")) + "-" + ALLTRIM(nn->str("NRD")),
                   Date::from_dbf(nn->date("DATA")).to_text(),
                   ROUND(przeciwnie ? ma - wn : wn - ma, 2)});
  }
  if (bylo > 0) (void)nn->go_to(bylo);  // back where the browser stood
  return out;
}

}  // namespace

void KW_KP_DRUK(const DowodFinansowy& d, std::string_view kopia, double kwota_arg) {
  using print::QOUT;
  using print::QQOUT;
  const std::string rd = PADR(d.rd, 3);
  const bool kp = rd.substr(0, 2) == "KP", kw = rd.substr(0, 2) == "KW";
  const bool nota = rd.substr(0, 2) == "NO";
  const std::string wal = ALLTRIM(d.waluta).empty() ? "PLN" : ALLTRIM(d.waluta);
  const xbase::WorkArea* f = store::AREA(detail::kFirma);
  if (f != nullptr) (void)store::AREA(detail::kFirma)->go_top();  // the company record is the first
  print::CZCIONKA_NORMALNA();

  // The company.
  for (const char* p : {"NODB", "NODB1", "NODB2", "NODB3", "NODB4"}) {
    if (!ALLTRIM(pole(f, p)).empty()) QOUT(TRIM(pole(f, p)));
  }
  QOUT(pole(f, "UODB") + std::string(27, ' ') + "Dnia " + d.data.to_text() + "r");
  QOUT(pole(f, "KODB") + " " + TRIM(pole(f, "MODB")));
  QOUT();

  // The title.
  std::string tytul;
  if (kw) {
    tytul = std::string("  Dowo") + kBs + "'d wypl" + kBs + "/aty " + rd + " ";
  } else if (rd == "KP.") {
    tytul = std::string("  Dowo") + kBs + "'d wpl" + kBs + "/aty KP ";
  } else if (kp) {
    tytul = std::string("  Dowo") + kBs + "'d wpl" + kBs + "/aty " + rd + " ";
  } else if (rd == "NOU") {
    tytul = "  Nota uznaniowa ";
  } else if (rd == "NOO") {
    tytul = "  Nota obciazeniowa ";
  } else {
    tytul = "  " + rd + " ";
  }
  std::string nr = "Nr " + ALLTRIM(d.nrd);
  if (rd == "KP.") nr += "/" + rd;
  nr += TRIM(J_FV_SYMBO).empty() ? "" : " " + ALLTRIM(J_FV_SYMBO);
  QOUT(print::czcionka_duza() + tytul + nr);
  print::CZCIONKA_NORMALNA();
  if (rd == "NOU" && d.spz_nou == "C") QQOUT("  KARTA PLATNICZA");
  if (!kopia.empty()) {
    QQOUT(kopia == "O" ? std::string("  ORYGINAL") + kBs + "/" : std::string("  KOPIA"));
  }
  QOUT();

  // The partner.
  const int slot = detail::slot_rejestru(PADR(d.kto, 1));
  xbase::WorkArea* z = store::AREA(slot);
  const bool jest =
      z != nullptr && z->set_order(1).ok() && z->seek(PADR(d.odb, 8)).ok() && z->found();
  QOUT(nota ? "dla:" : kp ? "od kogo:" : "dla kogo:");
  if (jest) {
    QOUT("  " + TRIM(pole(z, "NODB")));
    if (!ALLTRIM(pole(z, "NODB1")).empty()) QOUT("  " + TRIM(pole(z, "NODB1")));
    const std::string kod = ALLTRIM(pole(z, "KODB"));
    QOUT("  " + (kod.size() == 6 ? kod + " " : std::string()) + TRIM(pole(z, "MODB")));
    QOUT("  ul. " + TRIM(pole(z, "UODB")));
    if (!ALLTRIM(pole(z, "REGON")).empty()) QOUT("  NIP: " + ALLTRIM(pole(z, "REGON")));
  }
  QOUT();

  // What is paid.
  const double kwota = d.kwota;
  const auto wpisy = ALLTRIM(d.tresc).empty() && (kp || kw || nota) ? zaznaczone_do_zaplaty(d)
                                                                    : std::vector<DoZaplaty>{};
  if (!wpisy.empty()) {
    QOUT("|     FAKTURA         |      Z DNIA      |             KWOTA     |");
    double suma = 0;
    for (const DoZaplaty& w : wpisy) {
      QOUT("| " + PADR(w.dokument, 20) + "| " + PADR(w.data, 17) + "| " + kwota_tekst(w.kwota) +
           " " + PADR(wal, 8) + "|");
      suma = ROUND(suma + w.kwota, 2);
    }
    QOUT("Razem  :" + std::string(34, ' ') + kwota_tekst(suma) + " " + wal);
    if (!same_amount(kwota_arg, 0)) {
      QOUT("WPŁACANA KWOTA  :"_cp + std::string(26, ' ') + kwota_tekst(kwota_arg) + " " + wal);
    }
  } else {
    QOUT("Za co" + std::string(54, ' ') + "KWOTA");
    const std::string t = TRIM(d.tresc);
    const size_t kawalki = std::max<size_t>(1, (t.size() + 49) / 50);
    for (size_t i = 0; i < kawalki; ++i) {
      const std::string kawalek = PADR(t.size() > i * 50 ? t.substr(i * 50, 50) : "", 50);
      QOUT(i + 1 == kawalki ? kawalek + " " + kwota_tekst(kwota) : kawalek);
    }
    QOUT(std::string(66, '-'));
    QOUT("Razem " + std::string(45, ' ') + kwota_tekst(kwota) + " " + wal);
  }
  QOUT();
  QOUT(std::string("Sl") + kBs + "/ownie : " + TRIM(SLOWNIE(kwota)) + " " + wal);

  if (rd == "NOO") {
    QOUT();
    QOUT("Naleznosc prosimy przekazac na nasze konto w ");
    QOUT(TRIM(pole(f, "BODB")) + " nr r-ku " + TRIM(pole(f, "NRBO")));
  }
  if (kp || kw) {
    QOUT();
    QOUT();
    QOUT("Wystawil" + std::string(1, kBs) + "/                          Zatwierdzil" + kBs + "/");
    QOUT();
    if (kw) {
      QOUT(std::string("Kwote powyzsza otrzymal") + kBs + "/em             " +
           TRIM(rights::M_NAZWISKO));
    } else {
      QOUT(std::string("Kwote powyzsza wpl") + kBs + "/acil" + kBs + "/em              " +
           TRIM(rights::M_NAZWISKO));
    }
  }
  QOUT(std::string(66, '-'));
  if (FILE_X("KOD_ODB.TXT")) {
    QQOUT(" KOD: " + ALLTRIM(d.odb) + (jest ? " " + ALLTRIM(pole(z, "KOMU")) : std::string()));
  }
  for (int i = 0; i < 3; ++i) QOUT();
  print::WYSUW();
}

}  // namespace velt::money
