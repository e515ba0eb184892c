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
#include "money/wydruk.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/strumien.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::money {

namespace {

using detail::kBs;
using detail::POLE;

// STR right-aligns in 13 columns with two decimals: 1234.5 becomes six spaces followed by
// "1234.50".
std::string kwota_tekst(double k) {
  return STR(k, 13, 2);
}

// The work copy's entries marked for payment of the document's partner.
struct DoZaplaty {
  std::string dokument, data;
  double kwota = 0;
};
// Visits every record of the work area in slot kSlotNn by record number. It skips deleted records,
// records whose ZAP is not "X", and records whose KTO+ODB differ from the document's kto padded to
// 1 plus odb padded to 8.
std::vector<DoZaplaty> zaznaczone_do_zaplaty(const DowodFinansowy& d) {
  std::vector<DoZaplaty> out;
  xbase::WorkArea* nn = store::AREA(kSlotNn);
  if (nn == nullptr) return out;
  // For KW documents and NOO notes the amount is OBMA - OBWN; for the rest it is OBWN - OBMA. OBWN
  // 100 and OBMA 30 give 70, or -70 for KW.
  const bool przeciwnie = PADR(d.rd, 3).substr(0, 2) == "KW" || PADR(d.rd, 3) == "NOO";
  auto n = nn->reccount();
  // The record position is restored after the scan. A position of 0 is not restored.
  const std::uint32_t bylo = nn->recno();
  // If reccount gives no value the loop does not run and the list is empty.
  for (std::uint32_t r = 1; n && r <= *n; ++r) {
    if (!nn->go_to(r).ok() || nn->deleted() || nn->str("ZAP") != "X") continue;
    if (nn->str("KTO") + nn->str("ODB") != PADR(d.kto, 1) + PADR(d.odb, 8)) continue;
    const double wn = nn->num("OBWN"), ma = nn->num("OBMA");
    // The document label is the trimmed RD, a dash and NRD: "FV" and " 12" give "FV-12".
    out.push_back({TRIM(nn->str("RD")) + "-" + ALLTRIM(nn->str("NRD")),
                   Date::from_dbf(nn->date("DATA")).to_text(),
                   ROUND(przeciwnie ? ma - wn : wn - ma, 2)});
  }
  if (bylo > 0) (void)nn->go_to(bylo);  // back where the browser stood
  return out;
}

// The company record with the bank account the document chose (1-5) as
// its first account.
xbase::Record firma_z_kontem(int nr) {
  // Numbers outside 2..5, or a blank account in the chosen pair, leave the main account. Choice 2
  // reads BODB1/NRBO1, and choice 5 reads BODB4/NRBO4.
  xbase::Record f = detail::FIRMA();
  if (nr < 2 || nr > 5) return f;
  const std::string n = std::to_string(nr - 1);
  const std::string bank = POLE(f, ("BODB" + n).c_str()), konto = POLE(f, ("NRBO" + n).c_str());
  if (ALLTRIM(konto).empty()) return f;
  detail::put(f, "BODB", bank);  // the account fields of one table share their widths
  detail::put(f, "NRBO", konto);
  return f;
}

}  // namespace

// kopia "O" prints the original mark, any other non-empty text prints the copy mark, and empty
// prints neither. kwota_arg appears only in the invoice table, and only when it is non-zero.
void KW_KP_DRUK(const DowodFinansowy& d, std::string_view kopia, double kwota_arg) {
  using print::QOUT;
  using print::QQOUT;
  // Padding to three characters keeps substr(0, 2) valid for shorter types.
  const std::string rd = PADR(d.rd, 3);
  const bool kp = rd.substr(0, 2) == "KP", kw = rd.substr(0, 2) == "KW";
  const bool nota = rd.substr(0, 2) == "NO";
  // A blank currency prints as PLN, here and in the forms below.
  const std::string wal = ALLTRIM(d.waluta).empty() ? "PLN" : ALLTRIM(d.waluta);
  const xbase::Record f = firma_z_kontem(d.nr_banku);
  print::CZCIONKA_NORMALNA();

  // The company.
  detail::LINIE_NIEPUSTE(f, {"NODB", "NODB1", "NODB2", "NODB3", "NODB4"});
  QOUT(POLE(f, "UODB") + std::string(27, ' ') + "Dnia " + d.data.to_text() + "r");
  QOUT(POLE(f, "KODB") + " " + TRIM(POLE(f, "MODB")));
  QOUT();

  // The title.
  std::string tytul;
  // The title is chosen by type: KW first, then exactly "KP.", then any other KP, then the two
  // notes, else the type itself.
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
  // Only "KP." gets its type after the number: nrd "7" gives "Nr 7/KP.". A non-blank J_FV_SYMBO is
  // then added after a space.
  if (rd == "KP.") nr += "/" + rd;
  nr += TRIM(J_FV_SYMBO).empty() ? "" : " " + ALLTRIM(J_FV_SYMBO);
  QOUT(print::czcionka_duza() + tytul + nr);
  // The large font covers only the title line.
  print::CZCIONKA_NORMALNA();
  if (rd == "NOU" && d.spz_nou == "C") QQOUT("  KARTA PLATNICZA");
  if (!kopia.empty()) {
    QQOUT(kopia == "O" ? std::string("  ORYGINAL") + kBs + "/" : std::string("  KOPIA"));
  }
  QOUT();

  // The partner.
  const int slot = detail::slot_rejestru(PADR(d.kto, 1));
  xbase::WorkArea* z = store::AREA(slot);
  // The partner is sought by order 1 on odb padded to 8, in the register slot for kto. On any
  // failure jest is false and the address lines are skipped, but the heading still prints.
  const bool jest =
      z != nullptr && z->set_order(1).ok() && z->seek(PADR(d.odb, 8)).ok() && z->found();
  QOUT(nota ? "dla:" : kp ? "od kogo:" : "dla kogo:");
  if (jest) {
    QOUT("  " + TRIM(POLE(z, "NODB")));
    if (!ALLTRIM(POLE(z, "NODB1")).empty()) QOUT("  " + TRIM(POLE(z, "NODB1")));
    const std::string kod = ALLTRIM(POLE(z, "KODB"));
    // The postal code gets its trailing space only when it is exactly six characters long.
    QOUT("  " + (kod.size() == 6 ? kod + " " : std::string()) + TRIM(POLE(z, "MODB")));
    QOUT("  ul. " + TRIM(POLE(z, "UODB")));
    if (!ALLTRIM(POLE(z, "REGON")).empty()) QOUT("  NIP: " + ALLTRIM(POLE(z, "REGON")));
  }
  QOUT();

  // What is paid.
  const double kwota = d.kwota;
  // The invoice table is used only when the text is blank and the type is KP, KW or a note. If no
  // entries are marked, the text form prints instead.
  const auto wpisy = ALLTRIM(d.tresc).empty() && (kp || kw || nota) ? zaznaczone_do_zaplaty(d)
                                                                    : std::vector<DoZaplaty>{};
  if (!wpisy.empty()) {
    QOUT("|     FAKTURA         |      Z DNIA      |             KWOTA     |");
    double suma = 0;
    for (const DoZaplaty& w : wpisy) {
      QOUT("| " + PADR(w.dokument, 20) + "| " + PADR(w.data, 17) + "| " + kwota_tekst(w.kwota) +
           " " + PADR(wal, 8) + "|");
      // The running total is rounded to two decimals at each step.
      suma = ROUND(suma + w.kwota, 2);
    }
    QOUT("Razem  :" + std::string(34, ' ') + kwota_tekst(suma) + " " + wal);
    if (!same_amount(kwota_arg, 0)) {
      QOUT("WPŁACANA KWOTA  :"_cp + std::string(26, ' ') + kwota_tekst(kwota_arg) + " " + wal);
    }
  } else {
    QOUT("Za co" + std::string(54, ' ') + "KWOTA");
    const std::string t = TRIM(d.tresc);
    // The text is cut into 50-character pieces, at least one, and the amount goes on the last
    // piece. 120 characters give (120+49)/50 = 3 pieces of 50, 50 and 20; empty text gives one
    // blank piece with the amount.
    const size_t kawalki = std::max<size_t>(1, (t.size() + 49) / 50);
    for (size_t i = 0; i < kawalki; ++i) {
      const std::string kawalek = PADR(t.size() > i * 50 ? t.substr(i * 50, 50) : "", 50);
      QOUT(i + 1 == kawalki ? kawalek + " " + kwota_tekst(kwota) : kawalek);
    }
    QOUT(std::string(66, '-'));
    QOUT("Razem " + std::string(45, ' ') + kwota_tekst(kwota) + " " + wal);
  }
  QOUT();
  // The amount in words is always d.kwota, even when the table's total or kwota_arg differ.
  QOUT(std::string("Sl") + kBs + "/ownie : " + TRIM(SLOWNIE(kwota)) + " " + wal);

  if (rd == "NOO") {
    QOUT();
    QOUT("Naleznosc prosimy przekazac na nasze konto w ");
    // The account is the one firma_z_kontem chose from d.nr_banku.
    QOUT(TRIM(POLE(f, "BODB")) + " nr r-ku " + TRIM(POLE(f, "NRBO")));
  }
  // Signature lines are printed only for KP and KW; the operator's name goes on the receiving or
  // paying line.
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
  // The mere presence of KOD_ODB.TXT switches on the code line. KOMU is added only when the
  // partner was found.
  if (FILE_X("KOD_ODB.TXT")) {
    QQOUT(" KOD: " + ALLTRIM(d.odb) + (jest ? " " + ALLTRIM(POLE(z, "KOMU")) : std::string()));
  }
  for (int i = 0; i < 3; ++i) QOUT();
  print::WYSUW();
}

namespace {

constexpr int kSlotPp = 172;  // the bank file while an order is added

struct Strony {
  xbase::Record firma, partner;
};
// If the partner is not found, partner stays an empty record, so its fields print blank.
Strony strony(const DowodFinansowy& d) {
  Strony s;
  s.firma = firma_z_kontem(d.nr_banku);
  const int slot = detail::slot_rejestru(PADR(d.kto, 1));
  xbase::WorkArea* z = store::AREA(slot);
  if (z != nullptr && z->set_order(1).ok() && z->seek(PADR(d.odb, 8)).ok() && z->found()) {
    s.partner = z->record();
  }
  return s;
}
std::string p(const xbase::Record& r, const char* f) { return TRIM(POLE(r, f)); }
// Keeps only ASCII digits: "12 3456-78" gives "12345678".
std::string cyfry(std::string_view t) {
  std::string out;
  for (char c : t) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

// A form of two parties, the account, the amount and the title.
void formularz(const DowodFinansowy& d, std::string_view tytul, bool wplata) {
  using print::QOUT;
  const Strony s = strony(d);
  const std::string wal = ALLTRIM(d.waluta).empty() ? "PLN" : ALLTRIM(d.waluta);
  print::CZCIONKA_NORMALNA();
  QOUT(print::czcionka_duza() + std::string(tytul));
  print::CZCIONKA_NORMALNA();
  QOUT("Data: " + d.data.to_text());
  QOUT(std::string(66, '-'));
  // With wplata the company is the recipient and the partner the payer; otherwise the roles swap.
  QOUT("Nazwa odbiorcy    : " + (wplata ? p(s.firma, "NODB") : p(s.partner, "NODB")));
  QOUT("Rachunek odbiorcy : " + (wplata ? p(s.firma, "NRBO") : p(s.partner, "NRBO")));
  QOUT("Bank odbiorcy     : " + (wplata ? p(s.firma, "BODB") : p(s.partner, "BODB")));
  QOUT("Kwota             : " + ALLTRIM(STR(d.kwota, 14, 2)) + " " + wal);
  QOUT("Slownie           : " + TRIM(SLOWNIE(d.kwota)) + " " + wal);
  // The title is cut to 54 characters.
  QOUT("Tytulem           : " + TRIM(d.tresc).substr(0, 54));
  // The split-payment block prints only when vat_mpp is positive.
  if (d.vat_mpp > 0) {
    // A split payment: the VAT part goes to the recipient's VAT account.
    QOUT("MECHANIZM PODZIELONEJ PLATNOSCI");
    QOUT("Kwota VAT         : " + ALLTRIM(STR(d.vat_mpp, 14, 2)) + " " + wal);
    QOUT("NIP odbiorcy      : " + ALLTRIM(p(s.partner, "REGON")));
    QOUT("Faktury           : " + TRIM(d.tresc).substr(0, 54));
  }
  QOUT("Nazwa zleceniodawcy: " + (wplata ? p(s.partner, "NODB") : p(s.firma, "NODB")));
  // The payer's account is printed only on a transfer order.
  if (!wplata) QOUT("Rachunek zleceniodawcy: " + p(s.firma, "NRBO"));
  QOUT(std::string(66, '-'));
  for (int i = 0; i < 3; ++i) QOUT();
  print::WYSUW();
}

}  // namespace

void DRUK_PP(const DowodFinansowy& d) {
  // A transfer order: the partner receives and the company pays.
  formularz(d, "POLECENIE PRZELEWU", false);
}

void BDW_DRUK(const DowodFinansowy& d) {
  // A bank payment slip: the company receives.
  formularz(d, std::string("BANKOWY DOWO") + kBs + "'D WPL" + kBs + "/ATY", true);
}

// Creates pp.dbf from its layout when it is missing, opens it in slot kSlotPp, and appends one
// record built from the document.
bool PP_DO_ZBIORU(const DowodFinansowy& d) {
  const auto dbf = sys::resolve("pp.dbf");
  if (!sys::file_exists(dbf)) {
    const store::TableLayout u = store::layout("pp", [](std::string_view) { return false; });
    if (!store::TWORZ(store::spec_string(u, "pp"), true, store::STACJA)) {
      _OKNO_("Nie moge utworzyc pp.dbf", 3);
      return false;
    }
    rights::LOG_INCYDENT("utworzony zbior przelewow pp", "PP_DO_ZBIORU", __LINE__);
  }
  const int wybrany = store::SELECT();
  // The destructor closes slot kSlotPp and reselects the previous slot on every return, including
  // a failed open.
  struct Powrot {
    int s;
    ~Powrot() {
      (void)store::ws().close(kSlotPp);  // opened for this order only; the append flushed
      store::SELECT(s);
    }
  } powrot{wybrany};
  if (!store::ws().use(kSlotPp, dbf.string(), "pp", {}).ok()) {
    store::PLIK_NIEDOSTEPNY("pp");
    return false;
  }
  const Strony s = strony(d);
  // Only type BDW makes the company the recipient; every other type is treated as a transfer
  // order.
  const bool wplata = PADR(d.rd, 3) == "BDW";
  const xbase::Record& odbiorca = wplata ? s.firma : s.partner;
  const xbase::Record& zleca = wplata ? s.partner : s.firma;
  const std::string konto = cyfry(p(odbiorca, "NRBO"));
  xbase::WorkArea* a = store::AREA(kSlotPp);
  xbase::Record r = a->blank_record();
  const std::string nazwa = p(odbiorca, "NODB");
  // The recipient's name is split at 27 characters. With no remainder, the second line takes the
  // city (MODB).
  detail::put(r, "O_NODB", nazwa.substr(0, std::min<size_t>(27, nazwa.size())));
  detail::put(r, "O_NODB1", nazwa.size() > 27 ? nazwa.substr(27) : p(odbiorca, "MODB"));
  // The account digits are split 2 / 8 / rest: 26 digits give O_LK 2, O_NRBO 8 and O_NRBO1 16.
  detail::put(r, "O_LK", konto.substr(0, std::min<size_t>(2, konto.size())));
  detail::put(r, "O_NRBO", konto.size() > 2 ? konto.substr(2, 8) : "");
  detail::put(r, "O_NRBO1", konto.size() > 10 ? konto.substr(10) : "");
  detail::put(r, "WALUTA", ALLTRIM(d.waluta).empty() ? "PLN" : ALLTRIM(d.waluta));
  // WALUTA_X is "X" only when the document names a currency.
  detail::put(r, "WALUTA_X", ALLTRIM(d.waluta).empty() ? " " : "X");
  detail::put(r, "KWOTA", ALLTRIM(STR(d.kwota, 12, 2)));
  detail::put(r, "Z_NRBO", cyfry(p(zleca, "NRBO")));
  detail::put(r, "Z_NODB", p(zleca, "NODB"));
  detail::put(r, "Z_NODB1", p(zleca, "MODB"));
  const std::string t = TRIM(d.tresc);
  detail::put(r, "TYTUL", t.substr(0, std::min<size_t>(27, t.size())));
  detail::put(r, "TYTUL1", t.size() > 27 ? t.substr(27) : "");
  detail::put(r, "DATA", d.data);
  detail::put(r, "CZAS", store::TIME());
  detail::put(r, "OPERATOR", rights::M_NR);
  detail::put(r, "ODB", d.odb);
  store::SELECT(kSlotPp);
  if (!store::ADD_REC(10, r)) return false;  // ADD_REC said it
  // Both the commit and the unlock are attempted; a failure of either is shown as one message.
  const bool zapisany = a->commit().ok();
  const bool zwolniony = a->unlock().ok();
  if (!zapisany || !zwolniony) {
    _OKNO_("Nie zapisano pp.dbf", 3);
    return false;
  }
  return true;
}

}  // namespace velt::money
