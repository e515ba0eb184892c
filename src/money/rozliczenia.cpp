// Settling a partner's entries: the work copy, marks, settling batches,
// compensations, payment documents for marked entries, single-entry
// deletion and correction, and the recomputation of the card totals.
#include "money/rozliczenia.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "money/jednostka.h"
#include "money/wydruk.h"
#include "money/kasa.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "trade/typy.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::money {

using detail::kFa;
using detail::kFaNx;
using detail::put;

double W_ZLOTYCH(double kwota, double kurs) {
  return kurs > 0 ? ROUND(kwota * kurs, 2) : ROUND(kwota, 2);
}

namespace {

xbase::WorkArea* nn() {
  return store::AREA(kSlotNn);
}
xbase::WorkArea* fa() {
  return store::AREA(kFa);
}

std::string plik_kopii() {
  return "rob\\fa_n" + STR2(store::STACJA);
}

double kurs(const xbase::Record& r) {
  return r.has("KURS") ? r.num("KURS") : 0;
}
std::string waluta(const xbase::Record& r) {
  return r.has("WALUTA") ? r.str("WALUTA") : std::string();
}

// The marked sums with one entry added (+1) or taken off (-1).
void dolicz(const xbase::Record& r, int znak) {
  const double wn = r.num("OBWN"), ma = r.num("OBMA"), k = kurs(r);
  if (!same_amount(wn, 0)) {
    ILE_WN += znak;
    LWN = ROUND(LWN + znak * W_ZLOTYCH(wn, k), 2);
    LWNUSD = ROUND(LWNUSD + znak * wn, 2);
  }
  if (!same_amount(ma, 0)) {
    ILE_MA += znak;
    LMA = ROUND(LMA + znak * W_ZLOTYCH(ma, k), 2);
    LMAUSD = ROUND(LMAUSD + znak * ma, 2);
  }
}

void zeruj_sumy() {
  ILE_WN = ILE_MA = 0;
  LWN = LMA = LWNUSD = LMAUSD = 0;
}

// The work copy's marked entries, with their record numbers in the copy.
std::vector<std::pair<std::uint32_t, xbase::Record>> zaznaczone() {
  std::vector<std::pair<std::uint32_t, xbase::Record>> out;
  xbase::WorkArea* a = nn();
  if (a == nullptr) return out;
  const std::uint32_t bylo = a->recno();
  auto n = a->reccount();
  for (std::uint32_t r = 1; n && r <= *n; ++r) {
    if (!a->go_to(r).ok() || a->deleted()) continue;
    if (a->str("ZAP") == "X") out.emplace_back(r, a->record());
  }
  if (bylo > 0) (void)a->go_to(bylo);  // back where the browser stood
  return out;
}

// Whether an entry of "fa_N" is the work copy's entry: same code, number,
// partner, date, warehouse and amounts (with 2 decimals).
bool ten_sam(const xbase::Record& f, const xbase::Record& k) {
  for (const char* p : {"RD", "NRD", "KTO", "ODB", "MAG"}) {
    if (f.str(p) != k.str(p)) return false;
  }
  return f.date("DATA") == k.date("DATA") && same_amount(f.num("OBWN"), k.num("OBWN")) &&
         same_amount(f.num("OBMA"), k.num("OBMA"));
}

// The open "fa_N" entry of a work copy entry not already taken (its record
// number), or nullopt.
std::optional<std::uint32_t> znajdz_w_fa(const xbase::Record& k,
                                         const std::set<std::uint32_t>& wziete) {
  xbase::WorkArea* f = fa();
  if (f == nullptr || !f->set_order(1).ok()) return std::nullopt;
  const std::string klucz = k.str("RD") + k.str("NRD");
  if (!f->seek(klucz).ok()) return std::nullopt;
  for (bool ok = true; ok && !f->eof() && f->str("RD") + f->str("NRD") == klucz;
       ok = detail::dalej(*f)) {
    if (wziete.count(f->recno()) == 0 && ten_sam(f->record(), k)) return f->recno();
  }
  return std::nullopt;
}

// The partner card of the view: slot and record, nullopt when missing.
std::optional<std::pair<int, std::uint32_t>> karta_zo(std::string_view kto, std::string_view odb) {
  const int slot = detail::slot_rejestru(kto);
  xbase::WorkArea* z = store::AREA(slot);
  if (z == nullptr || !z->set_order(1).ok() || !z->seek(PADR(odb, 8)).ok() || !z->found()) {
    return std::nullopt;
  }
  return std::pair{slot, z->recno()};
}

constexpr const char* kZmienione = "Rozrachunki zmienione na innej stacji";

// One settling batch: the marked entries of the work copy leave "fa_N" for
// "fa_nx"; `ko_rozliczony` (a compensation entry settled at once) goes
// straight to the journal and `ko_otwarty` (its other half) is appended to
// "fa_N". The card loses what moved and gains the open half. Every lock is
// taken and every entry re-read under it before anything is written.
bool rozlicz(const std::vector<std::pair<std::uint32_t, xbase::Record>>& marked,
             const std::optional<xbase::Record>& ko_rozliczony,
             const std::optional<xbase::Record>& ko_otwarty) {
  const detail::PrzywrocWybor wybor;
  xbase::WorkArea* f = fa();
  xbase::WorkArea* nx = store::AREA(kFaNx);
  if (f == nullptr || nx == nullptr) {
    _OKNO_("Plik fa_nx niedostepny", 3);
    return false;
  }

  detail::Blokady b;
  std::set<std::uint32_t> wziete;
  std::vector<xbase::Record> przeniesione;
  std::vector<std::uint32_t> numery;
  for (const auto& [nr_kopii, k] : marked) {
    const auto recno = znajdz_w_fa(k, wziete);
    if (!recno) {
      _OKNO_(kZmienione, 3);
      return false;
    }
    if (!b.zablokuj(kFa, *recno, detail::kSekundy, "fa_n " + k.str("RD") + ALLTRIM(k.str("NRD")))) {
      return false;
    }
    // Re-read under the lock: another workstation may have settled it.
    if (f->eof() || f->recno() != *recno || f->deleted() || !ten_sam(f->record(), k)) {
      _OKNO_(kZmienione, 3);
      return false;
    }
    wziete.insert(*recno);
    przeniesione.push_back(f->record());
    numery.push_back(*recno);
  }
  // The card: the partner of the entries (one partner per view).
  std::string kto = ZO_KTO, odb = ZO_ODB;
  if (!przeniesione.empty()) {
    kto = przeniesione.front().str("KTO");
    odb = przeniesione.front().str("ODB");
  }
  const auto karta = karta_zo(kto, odb);
  xbase::Record karta_przed, karta_po;
  if (karta) {
    if (!b.zablokuj(karta->first, karta->second, detail::kSekundy, "kontrahent " + PADR(odb, 8))) {
      return false;
    }
    karta_przed = karta_po = store::AREA(karta->first)->record();
  }

  const std::string dzis = Date::today().to_dbf();
  const std::string czas = store::TIME();
  detail::Jednostka j;
  double wn = 0, ma = 0;
  for (const std::uint32_t r : numery) j.usun(kFa, r);
  auto do_dziennika = [&](const xbase::Record& e) {
    xbase::Record x = nx->blank_record();
    if (!detail::kopiuj(e, x)) return false;
    (void)x.put_date("R_DATA", dzis);  // a date always fits
    (void)x.put_str("R_CZAS", czas);   // the time is 8 characters, as the field
    j.dopisz(kFaNx, x, dzis + PADR(czas, 8) + x.str("ZAP"));
    return true;
  };
  for (const xbase::Record& e : przeniesione) {
    wn += W_ZLOTYCH(e.num("OBWN"), kurs(e));
    ma += W_ZLOTYCH(e.num("OBMA"), kurs(e));
    if (!do_dziennika(e)) return false;  // nothing written yet: the unit has not run
  }
  if (ko_rozliczony && !do_dziennika(*ko_rozliczony)) return false;
  if (ko_otwarty) {
    wn -= W_ZLOTYCH(ko_otwarty->num("OBWN"), kurs(*ko_otwarty));
    ma -= W_ZLOTYCH(ko_otwarty->num("OBMA"), kurs(*ko_otwarty));
    j.dopisz(kFa, *ko_otwarty, ko_otwarty->str("RD") + ko_otwarty->str("NRD"));
  }
  if (karta) {
    put(karta_po, "OBWN", ROUND(karta_po.num("OBWN") - wn, 2));
    put(karta_po, "OBMA", ROUND(karta_po.num("OBMA") - ma, 2));
    if (karta_po.bytes() != karta_przed.bytes()) {
      j.zmien(karta->first, karta->second, karta_przed, karta_po);
    }
  }
  if (!j.wykonaj()) return false;
  b.zwolnij();

  // The work copy follows: the settled entries out, the open half in.
  xbase::WorkArea* kopia = nn();
  if (kopia != nullptr) {
    for (const auto& [nr_kopii, k] : marked) {
      if (kopia->go_to(nr_kopii).ok()) (void)kopia->delete_record();  // stale copy: a resettle finds them gone
    }
    if (ko_otwarty) {
      xbase::Record r = kopia->blank_record();
      if (detail::kopiuj(*ko_otwarty, r)) {
        put(r, "ZAP", " ");
        (void)kopia->try_append(r);  // missing from the copy, it shows at the next view
      }
    }
    (void)kopia->flush();  // a private copy, made anew at the next view
  }
  zeruj_sumy();
  return true;
}

}  // namespace

bool ZO_FA_N(std::string_view kto, std::string_view odb) {
  ZO_KTO = PADR(kto, 1);
  ZO_ODB = PADR(odb, 8);
  zeruj_sumy();
  const detail::PrzywrocWybor wybor;
  (void)store::ws().close(kSlotNn);  // made anew below
  xbase::WorkArea* f = fa();
  const std::string nazwa = plik_kopii();
  if (f == nullptr) {
    _OKNO_("Plik " + nazwa + " niedostepny", 3);
    return false;
  }
  std::vector<xbase::FieldSpec> pola;
  const xbase::Structure& s = f->structure();
  for (int i = 0; i < s.count(); ++i) {
    const xbase::Field& p = s.field(i);
    pola.push_back({p.name, p.type, p.len, p.dec});
  }
  const auto dbf = sys::resolve(nazwa + ".dbf");
  (void)sys::make_dirs(dbf.parent_path());  // a missing directory fails the create below
  if (!xbase::DbfFile::create(dbf.string(), pola).ok() ||
      !store::ws().use(kSlotNn, dbf.string(), "nn", {.exclusive = true}).ok()) {
    _OKNO_("Plik " + nazwa + " niedostepny", 3);
    return false;
  }
  const bool po_terminie = FILE_X("FA_TERM.TXT");
  xbase::IndexDef def{po_terminie ? "DTOS(TERMIN)+STR(RECNO(),6)" : "DTOS(DATA)+STR(RECNO(),6)",
                      [po_terminie](const xbase::Record& r) {
                        return PADR(r.date(po_terminie ? "TERMIN" : "DATA"), 8) +
                               PADL(std::to_string(r.recno()), 6);
                      },
                      14};
  xbase::WorkArea* kopia = nn();
  if (!kopia->create_index(sys::resolve(nazwa + ".ntx").string(), def).ok()) {
    _OKNO_("Plik " + nazwa + " niedostepny", 3);
    return false;
  }
  if (!f->set_order(2).ok() || !f->seek(ZO_KTO + ZO_ODB).ok()) {
    _OKNO_("Plik " + nazwa + " niedostepny", 3);
    return false;
  }
  for (bool ok = true; ok && !f->eof() && f->str("KTO") + f->str("ODB") == ZO_KTO + ZO_ODB;
       ok = detail::dalej(*f)) {
    xbase::Record r = kopia->blank_record();
    if (!detail::kopiuj(f->record(), r)) {
      _OKNO_("Plik " + nazwa + " niedostepny", 3);
      return false;
    }
    put(r, "ZAP", f->str("ZAP") == "X" ? " " : f->str("ZAP"));  // marks start cleared
    if (!kopia->try_append(r).ok()) {
      _OKNO_("Plik " + nazwa + " niedostepny", 3);
      return false;
    }
  }
  (void)kopia->flush();       // a private copy: a failed flush shows at the next read
  (void)kopia->set_order(1);  // the index was created above
  (void)kopia->go_top();      // an empty copy is a valid view
  return true;
}

Sumy SUMY_FA_N(std::string_view kto, std::string_view odb) {
  Sumy s;
  xbase::WorkArea* f = fa();
  const std::string klucz = PADR(kto, 1) + PADR(odb, 8);
  if (f == nullptr || !f->set_order(2).ok() || !f->seek(klucz).ok()) {
    s.odczytane = false;
    return s;
  }
  bool ok = true;
  for (; ok && !f->eof() && f->str("KTO") + f->str("ODB") == klucz; ok = detail::dalej(*f)) {
    s.wn = ROUND(s.wn + W_ZLOTYCH(f->num("OBWN"), kurs(f->record())), 2);
    s.ma = ROUND(s.ma + W_ZLOTYCH(f->num("OBMA"), kurs(f->record())), 2);
  }
  s.odczytane = ok;
  return s;
}

void ZAZNACZ() {
  xbase::WorkArea* a = nn();
  if (a == nullptr || a->eof()) return;
  const bool bylo = a->str("ZAP") == "X";
  if (!a->put_str("ZAP", bylo ? " " : "X").ok()) {
    _OKNO_("Blad zapisu " + plik_kopii(), 3);
    return;
  }
  dolicz(a->record(), bylo ? -1 : 1);
}

void ZAZNACZ_WSZYSTKO() {
  xbase::WorkArea* a = nn();
  if (a == nullptr) return;
  zeruj_sumy();
  auto n = a->reccount();
  const std::uint32_t bylo = a->recno();
  for (std::uint32_t r = 1; n && r <= *n; ++r) {
    if (!a->go_to(r).ok() || a->deleted()) continue;
    if (!a->put_str("ZAP", "X").ok()) {
      _OKNO_("Blad zapisu " + plik_kopii(), 3);
      break;
    }
    dolicz(a->record(), 1);
  }
  if (bylo > 0) (void)a->go_to(bylo);  // back where the browser stood
}

void ODZNACZ_WSZYSTKO() {
  xbase::WorkArea* a = nn();
  zeruj_sumy();
  if (a == nullptr) return;
  auto n = a->reccount();
  const std::uint32_t bylo = a->recno();
  for (std::uint32_t r = 1; n && r <= *n; ++r) {
    if (!a->go_to(r).ok() || a->deleted() || a->str("ZAP") != "X") continue;
    if (!a->put_str("ZAP", " ").ok()) _OKNO_("Blad zapisu " + plik_kopii(), 3);
  }
  if (bylo > 0) (void)a->go_to(bylo);  // back where the browser stood
}

bool ZGODNE_KURSY() {
  if (fa() == nullptr || !fa()->has("KURS")) return true;
  const auto m = zaznaczone();
  for (const auto& [nr, r] : m) {
    if (waluta(r) != waluta(m.front().second) ||
        STR(kurs(r), 14, 6) != STR(kurs(m.front().second), 14, 6)) {
      return false;
    }
  }
  return true;
}

bool STRONY_ROWNE() {
  return STR(LWN, 14, 2) == STR(LMA, 14, 2) || STR(LWNUSD, 14, 2) == STR(LMAUSD, 14, 2);
}

namespace {

// The bank statement number of a batch ("NR_WB.TXT"): asked when not given,
// required; logged with the batch. Nullopt when the operator left.
std::optional<std::string> numer_wb(std::string_view podany) {
  std::string nr_wb(podany);
  if (ALLTRIM(nr_wb).empty() && FILE_X("NR_WB.TXT")) {
    auto& c = console::con();
    const auto pod = c.save(21, 20, 23, 60);
    c.box(21, 20, 23, 60, console::kFrameSingle);
    c.say(22, 22, "Nr WB:");
    nr_wb.assign(17, ' ');
    ui::Form f;
    f.text(22, 29, nr_wb, std::string(17, '!')).valid([&] { return !ALLTRIM(nr_wb).empty(); });
    const bool ok = f.read();
    c.restore(pod);
    if (!ok) return std::nullopt;
  }
  if (!ALLTRIM(nr_wb).empty()) {
    rights::LOG_INCYDENT("rozliczenie " + ZO_KTO + ALLTRIM(ZO_ODB) + " WB " + ALLTRIM(nr_wb),
                         "ROZLICZANIE", __LINE__);
  }
  return nr_wb;
}

}  // namespace

bool ROZLICZANIE(std::string_view nr_wb) {
  const auto m = zaznaczone();
  if (m.empty()) return false;
  if (!numer_wb(nr_wb)) return false;
  return rozlicz(m, std::nullopt, std::nullopt);
}

std::string TEKST_KOMPENSATY() {
  std::string tekst;
  for (const auto& [nr, r] : zaznaczone()) {
    const std::string rd = r.str("RD");
    if (rd[0] == 'F' && r.str("MAG") != "0" && !same_amount(r.num("OBWN"), 0)) {
      tekst = TRIM(rd) + "-" + ALLTRIM(r.str("NRD"));
    } else if (tekst.empty() && (rd[0] == 'P' || rd == "KO ")) {
      tekst = TRIM(r.str("TRESC"));
    }
  }
  return tekst.empty() ? "KO " + Date::today().to_text() : tekst;
}

bool ROZL_KOMPENSATA() {
  const auto m = zaznaczone();
  if (m.empty() || fa() == nullptr) return false;
  const xbase::Record& pierwszy = m.front().second;
  const bool w_walucie = !ALLTRIM(waluta(pierwszy)).empty() && kurs(pierwszy) > 0;
  const double roznica = w_walucie ? ROUND(LWNUSD - LMAUSD, 2) : ROUND(LWN - LMA, 2);
  if (same_amount(roznica, 0)) return false;
  const double kwota = std::abs(roznica);
  if (!fits(kwota, 14, 2)) {
    _OKNO_("Kwota za duza", 3);
    return false;
  }
  const Date dzis = Date::today();
  const std::string tekst = TEKST_KOMPENSATY();
  // Both halves carry the marked currency and rate.
  auto polowa = [&](bool po_stronie_wn) {
    xbase::Record e = fa()->blank_record();
    put(e, "R_P", po_stronie_wn ? "P" : "R");
    put(e, "RD", "KO ");
    put(e, "NRD", std::string(8, ' '));
    put(e, "DATA", dzis);
    put(e, "TERMIN", dzis);
    put(e, "MAG", "0");
    put(e, "TRESC", tekst);
    put(e, "KTO", ZO_KTO);
    put(e, "ODB", ZO_ODB);
    put(e, "SPZ", "P");
    put(e, "OBWN", po_stronie_wn ? kwota : 0.0);
    put(e, "OBMA", po_stronie_wn ? 0.0 : kwota);
    if (w_walucie) {
      put(e, "WALUTA", waluta(pierwszy));
      put(e, "WALUTA_X", "X");
      put(e, "KURS", kurs(pierwszy));
      put(e, "KURS_1", pierwszy.has("KURS_1") ? pierwszy.num("KURS_1") : kurs(pierwszy));
    }
    put(e, "ZAP", " ");
    return e;
  };
  if (!numer_wb({})) return false;
  // The short side's half settles with the marks; the other stays open.
  const bool krotka_wn = roznica < 0;
  return rozlicz(m, polowa(krotka_wn), polowa(!krotka_wn));
}

WynikF10 ROZLICZ_F10(bool (*pytaj)()) {
  if (ILE_WN + ILE_MA < 2) {
    _OKNO_(ILE_WN + ILE_MA == 1 ? "ZAZNACZ COS JESZCZE" : "BAW SIE CZYMS INNYM LUB ZAZNACZ COS", 3);
    return WynikF10::kMalo;
  }
  const bool zgodne = ZGODNE_KURSY();
  if (STRONY_ROWNE()) {
    WynikF10 w = WynikF10::kRozliczone;
    if (!zgodne) {
      _OKNO_("Blokada!! Niezgodne kursy!", 3);
      w = WynikF10::kNiezgodneKursy;
    } else if (!ROZLICZANIE()) {
      w = WynikF10::kBlad;
    }
    ODZNACZ_WSZYSTKO();
    return w;
  }
  if (!zgodne) {
    _OKNO_("Blokada!!! Niezgodne kursy!", 3);
    return WynikF10::kNiezgodneKursy;
  }
  if (same_amount(LWN, 0) && same_amount(LMA, 0) && same_amount(LWNUSD, 0) &&
      same_amount(LMAUSD, 0)) {
    _OKNO_("NIE ROZLICZE - NIE ZBILANSOWANO STRON", 3);
    return WynikF10::kNieZbilansowane;
  }
  if (FILE_X("KOMPENSA.NOT")) return WynikF10::kNie;
  const bool tak = pytaj != nullptr ? pytaj() : OKNO("Kompensowac ?", "N");
  if (!tak) return WynikF10::kNie;
  return ROZL_KOMPENSATA() ? WynikF10::kKompensata : WynikF10::kBlad;
}

namespace {
// A purchase from a farmer: an entry of a goods document whose type is a
// purchase marked "ROLNIK".
bool zakup_od_rolnika(const xbase::Record& r) {
  if (r.has("MAG") && r.str("MAG") == "0") return false;
  const auto t = trade::TYP_DOWODU(r.str("RD"));
  return t && t->zakup() && t->ma("ROLNIK");
}
}  // namespace

std::string TEKST_ZAZNACZONYCH() {
  std::string t;
  for (const auto& [nr, r] : zaznaczone()) {
    std::string pozycja;
    if (!same_amount(r.num("OBWN"), 0)) {
      pozycja = TRIM(r.str("RD")) + "-" + ALLTRIM(r.str("NRD"));
    } else if (zakup_od_rolnika(r)) {
      // A farmer has no invoice number of his own: the purchase is named by
      // the company's own invoice and its date.
      pozycja = "RR-" + ALLTRIM(r.str("NRD")) + " z " + Date::from_dbf(r.date("DATA")).to_text();
    } else {
      pozycja = TRIM(r.str("TRESC").substr(0, 12));
    }
    if (!t.empty()) t += ",";
    t += pozycja;
  }
  return t;
}

std::string UWAGI_FAKTURY_ZBIORCZEJ() {
  std::string numery;
  for (const auto& [nr, r] : zaznaczone()) {
    // Issue notes only: a goods document of code "WZ " on the debit side.
    if (r.str("RD") != "WZ " || r.str("MAG") == "0" || same_amount(r.num("OBWN"), 0)) continue;
    if (!numery.empty()) numery += ",";
    numery += ALLTRIM(r.str("NRD"));
  }
  return numery.empty() ? std::string() : "WZ " + numery;
}

double VAT_ZAZNACZONYCH() {
  xbase::WorkArea* h = store::AREA(detail::kDowod);
  if (h == nullptr || !h->has("VAT") || !h->set_order(1).ok()) return 0;
  double vat = 0;
  for (const auto& [nr, r] : zaznaczone()) {
    if (same_amount(r.num("OBMA"), 0) || r.str("MAG") == "0") continue;
    const std::string klucz = r.str("RD") + r.str("NRD");
    if (!h->seek(klucz).ok()) return vat;
    for (bool ok = true; ok && !h->eof() && h->str("RD") + h->str("NRD") == klucz; ok = detail::dalej(*h)) {
      if (h->str("KTO") + h->str("ODB") != r.str("KTO") + r.str("ODB")) continue;
      vat = ROUND(vat + std::abs(h->num("VAT")), 2);
      break;
    }
  }
  return vat;
}

bool PP_DODAJ(std::string_view rd, const Date& data, DowodFinansowy* zapisany, int nr_banku,
              double vat_mpp) {
  const auto m = zaznaczone();
  if (m.empty()) return false;
  const xbase::Record& pierwszy = m.front().second;
  const bool w_walucie =
      !ALLTRIM(waluta(pierwszy)).empty() && kurs(pierwszy) > 0 && !same_amount(kurs(pierwszy), 1);
  const double roznica = w_walucie ? ROUND(LMAUSD - LWNUSD, 2) : ROUND(LMA - LWN, 2);
  if (same_amount(roznica, 0)) {
    _OKNO_("ZAZNACZ COS", 3);
    return false;
  }
  DowodFinansowy d;
  d.rd = PADR(rd, 3);
  d.data = data;
  d.kto = ZO_KTO;
  d.odb = ZO_ODB;
  d.tresc = TEKST_ZAZNACZONYCH();
  d.kwota = std::abs(roznica);
  d.nr_banku = nr_banku;
  d.vat_mpp = vat_mpp;
  if (w_walucie) {
    d.waluta = ALLTRIM(waluta(pierwszy));
    d.kurs = kurs(pierwszy);
  }
  // The document's side must balance the marks: a receipt or credit note
  // against receivables, a payment, transfer or debit note against payables.
  if (PO_STRONIE_MA(d.rd) != (roznica < 0)) {
    _OKNO_("ZAZNACZ COS", 3);
    return false;
  }
  const WynikZapisu w = ZAPISZ_DOWOD_FIN(d, false);
  if (!w.ok) return false;
  if (zapisany != nullptr) {
    *zapisany = d;
    zapisany->nrd = w.nrd;
  }
  // The new entry joins the marks in the copy.
  xbase::WorkArea* f = fa();
  xbase::WorkArea* kopia = nn();
  if (f != nullptr && kopia != nullptr && f->set_order(1).ok() && f->seek(d.rd + w.nrd).ok()) {
    for (bool ok = true; ok && !f->eof() && f->str("RD") + f->str("NRD") == d.rd + w.nrd;
         ok = detail::dalej(*f)) {
      if (f->str("KTO") + f->str("ODB") != ZO_KTO + ZO_ODB || f->str("MAG") != "0") continue;
      xbase::Record r = kopia->blank_record();
      if (!detail::kopiuj(f->record(), r)) break;  // said; the document is saved, the copy shows it next view
      put(r, "ZAP", "X");
      if (kopia->try_append(r).ok()) dolicz(r, 1);
      (void)kopia->flush();  // a private copy, made anew at the next view
      break;
    }
  }
  return true;
}

bool KASUJ_WPIS() {
  xbase::WorkArea* kopia = nn();
  xbase::WorkArea* f = fa();
  if (kopia == nullptr || f == nullptr || kopia->eof()) return false;
  const detail::PrzywrocWybor wybor;
  const xbase::Record k = kopia->record();
  const std::uint32_t nr_kopii = kopia->recno();
  const std::string klucz = k.str("RD") + k.str("NRD");
  const double saldo = ROUND(k.num("OBWN") - k.num("OBMA"), 2);
  std::optional<std::uint32_t> recno;
  int dalej = 0;
  if (f->set_order(1).ok() && f->seek(klucz).ok()) {
    for (bool ok = true; ok && !f->eof() && f->str("RD") + f->str("NRD") == klucz;
         ok = detail::dalej(*f)) {
      if (f->str("KTO") + f->str("ODB") == k.str("KTO") + k.str("ODB") &&
          same_amount(f->num("OBWN") - f->num("OBMA"), saldo)) {
        recno = f->recno();
        break;
      }
      _OKNO_("Szukam dalej " + std::to_string(++dalej), "T");
    }
  }
  if (!recno) {
    _OKNO_("Nie kasowalem.", 3);
    return false;
  }
  detail::Blokady b;
  if (!b.zablokuj(kFa, *recno, detail::kSekundy, "fa_n " + k.str("RD") + ALLTRIM(k.str("NRD")))) {
    return false;
  }
  if (f->eof() || f->recno() != *recno || f->deleted() ||
      !same_amount(f->num("OBWN") - f->num("OBMA"), saldo)) {
    _OKNO_("Nie kasowalem..", 3);
    return false;
  }
  const auto karta = karta_zo(k.str("KTO"), k.str("ODB"));
  xbase::Record karta_przed, karta_po;
  if (karta) {
    if (!b.zablokuj(karta->first, karta->second, detail::kSekundy, "kontrahent " + k.str("ODB"))) {
      return false;
    }
    karta_przed = karta_po = store::AREA(karta->first)->record();
  }
  const xbase::Record przed = f->record();
  xbase::Record po = przed;
  put(po, "TRESC",
      przed.str("TRESC").substr(0, 12) + " Operator " + rights::M_NR + " " +
          Date::today().to_text());
  detail::Jednostka j;
  j.zmien(kFa, *recno, przed, po);
  j.usun(kFa, *recno);
  if (karta) {
    // The totals lose exactly the deleted entry, so they stay the sums of
    // the remaining entries.
    put(karta_po, "OBWN",
        ROUND(karta_po.num("OBWN") - W_ZLOTYCH(przed.num("OBWN"), kurs(przed)), 2));
    put(karta_po, "OBMA",
        ROUND(karta_po.num("OBMA") - W_ZLOTYCH(przed.num("OBMA"), kurs(przed)), 2));
    if (karta_po.bytes() != karta_przed.bytes()) {
      j.zmien(karta->first, karta->second, karta_przed, karta_po);
    }
  }
  if (!j.wykonaj()) return false;
  b.zwolnij();
  rights::LOG_INCYDENT("kasuje rozrachunek " + k.str("KTO") + ALLTRIM(k.str("ODB")) + " " +
                           TRIM(k.str("RD")) + "-" + ALLTRIM(k.str("NRD")) + " operator " +
                           rights::M_NR,
                       "KASUJ_WPIS", __LINE__);
  if (kopia->go_to(nr_kopii).ok()) (void)kopia->delete_record();  // the copy is ours alone
  ODZNACZ_WSZYSTKO();
  return true;
}

double KURS_PO_KOREKCIE(double stara, double nowa, double stary_kurs, double wpisany_kurs) {
  if (same_amount(nowa, 0) || same_amount(nowa, stara) || (nowa > 0) != (stara > 0) ||
      !same_amount(wpisany_kurs, stary_kurs, 6)) {
    return wpisany_kurs;
  }
  return ROUND((stary_kurs > 0 ? stary_kurs : 1) * stara / nowa, 6);
}

bool POPRAW_WPIS(double wn, double ma, std::string_view wal, double nowy_kurs) {
  xbase::WorkArea* kopia = nn();
  xbase::WorkArea* f = fa();
  if (kopia == nullptr || f == nullptr || kopia->eof()) return false;
  if (!fits(wn, 14, 2) || !fits(ma, 14, 2) || !fits(nowy_kurs, 12, 6)) {
    _OKNO_("Kwota za duza", 3);
    return false;
  }
  const detail::PrzywrocWybor wybor;
  const xbase::Record k = kopia->record();
  const std::uint32_t nr_kopii = kopia->recno();
  std::set<std::uint32_t> nic;
  const auto recno = znajdz_w_fa(k, nic);
  if (!recno) {
    _OKNO_(kZmienione, 3);
    return false;
  }
  detail::Blokady b;
  if (!b.zablokuj(kFa, *recno, detail::kSekundy, "fa_n " + k.str("RD") + ALLTRIM(k.str("NRD")))) {
    return false;
  }
  if (f->eof() || f->recno() != *recno || f->deleted() || !ten_sam(f->record(), k)) {
    _OKNO_(kZmienione, 3);
    return false;
  }
  const xbase::Record przed = f->record();
  xbase::Record po = przed;
  put(po, "OBWN", wn);
  put(po, "OBMA", ma);
  const std::string w = ALLTRIM(wal) == "PLN" ? "" : ALLTRIM(wal);
  put(po, "WALUTA", w);
  put(po, "WALUTA_X", w.empty() ? " " : "X");
  put(po, "KURS", w.empty() ? 0.0 : nowy_kurs);
  put(po, "KURS_1", w.empty() ? 0.0 : nowy_kurs);
  const auto karta = karta_zo(k.str("KTO"), k.str("ODB"));
  xbase::Record karta_przed, karta_po;
  if (karta) {
    if (!b.zablokuj(karta->first, karta->second, detail::kSekundy, "kontrahent " + k.str("ODB"))) {
      return false;
    }
    karta_przed = karta_po = store::AREA(karta->first)->record();
    for (const char* pole : {"OBWN", "OBMA"}) {
      put(karta_po, pole,
          ROUND(karta_po.num(pole) - W_ZLOTYCH(przed.num(pole), kurs(przed)) +
                    W_ZLOTYCH(po.num(pole), kurs(po)),
                2));
    }
  }
  // The month's header of the same code, number and partner takes the
  // currency too.
  std::optional<std::pair<std::uint32_t, xbase::Record>> naglowek;
  xbase::WorkArea* d = store::AREA(detail::kDowod);
  if (d != nullptr && k.str("MAG") == "0" && d->set_order(1).ok() &&
      d->seek(k.str("RD") + k.str("NRD")).ok() && d->found() &&
      d->str("KTO") + d->str("ODB") == k.str("KTO") + k.str("ODB")) {
    const std::uint32_t r = d->recno();
    if (!b.zablokuj(detail::kDowod, r, detail::kSekundy, "dowod " + k.str("RD"))) return false;
    naglowek = std::pair{r, d->record()};
  }
  detail::Jednostka j;
  j.zmien(kFa, *recno, przed, po);
  if (karta && karta_po.bytes() != karta_przed.bytes()) {
    j.zmien(karta->first, karta->second, karta_przed, karta_po);
  }
  if (naglowek) {
    xbase::Record h = naglowek->second;
    put(h, "WALUTA", w);
    put(h, "WALUTA_X", w.empty() ? " " : "X");
    put(h, "KURS", w.empty() ? 0.0 : nowy_kurs);
    if (h.bytes() != naglowek->second.bytes())
      j.zmien(detail::kDowod, naglowek->first, naglowek->second, h);
  }
  if (!j.wykonaj()) return false;
  b.zwolnij();
  _OKNO_("Poprawilem fa_n", 1);
  if (kopia->go_to(nr_kopii).ok()) {
    xbase::Record r = kopia->record();
    // A value that does not fit was said; the copy is made anew at the next view.
    if (detail::kopiuj(po, r)) {
      put(r, "ZAP", k.str("ZAP"));
      (void)kopia->put_record(r);  // the copy is ours alone, made anew at the next view
    }
  }
  ODZNACZ_WSZYSTKO();
  return true;
}

namespace {

// The journal half of the work copy's current compensation and its batch
// (record numbers in "fa_nx").
struct Partia {
  std::uint32_t polowa = 0;
  std::vector<std::uint32_t> wpisy;  // the batch, the half included
};

std::optional<Partia> partia_kompensaty() {
  xbase::WorkArea* kopia = nn();
  xbase::WorkArea* nx = store::AREA(kFaNx);
  if (kopia == nullptr || nx == nullptr || kopia->eof() || kopia->str("RD") != "KO ") {
    return std::nullopt;
  }
  const xbase::Record k = kopia->record();
  Partia p;
  std::string partia;
  if (!nx->set_order(0).ok()) return std::nullopt;
  bool ok = detail::od_poczatku(*nx);
  for (; ok && !nx->eof(); ok = detail::dalej(*nx)) {
    if (nx->str("RD") != "KO " || nx->str("TRESC") != k.str("TRESC") ||
        nx->date("DATA") != k.date("DATA") ||
        nx->str("KTO") + nx->str("ODB") != k.str("KTO") + k.str("ODB") ||
        !same_amount(nx->num("OBWN"), k.num("OBMA")) ||
        !same_amount(nx->num("OBMA"), k.num("OBWN"))) {
      continue;
    }
    p.polowa = nx->recno();
    partia = nx->date("R_DATA") + nx->str("R_CZAS");
  }
  if (!ok || p.polowa == 0) return std::nullopt;
  if (!nx->set_order(1).ok() || !nx->seek(partia).ok()) return std::nullopt;
  for (ok = true; ok && !nx->eof() && nx->date("R_DATA") + nx->str("R_CZAS") == partia;
       ok = detail::dalej(*nx)) {
    if (nx->str("KTO") + nx->str("ODB") == k.str("KTO") + k.str("ODB"))
      p.wpisy.push_back(nx->recno());
  }
  if (!ok) return std::nullopt;
  return p;
}

}  // namespace

std::vector<xbase::Record> KOMPENSATA_WPISY() {
  std::vector<xbase::Record> out;
  const auto p = partia_kompensaty();
  if (!p) return out;
  xbase::WorkArea* nx = store::AREA(kFaNx);
  for (const std::uint32_t r : p->wpisy) {
    if (nx->go_to(r).ok()) out.push_back(nx->record());
  }
  return out;
}

bool SKASUJ_KOMPENSATE() {
  const auto p = partia_kompensaty();
  xbase::WorkArea* kopia = nn();
  xbase::WorkArea* f = fa();
  xbase::WorkArea* nx = store::AREA(kFaNx);
  if (!p || kopia == nullptr || f == nullptr) {
    _OKNO_("Nie znalazlem kompensaty", 3);
    return false;
  }
  const detail::PrzywrocWybor wybor;
  const xbase::Record k = kopia->record();
  // Every lock first: the open half, the batch, the card.
  detail::Blokady b;
  const std::set<std::uint32_t> nic;
  const auto otwarta = znajdz_w_fa(k, nic);
  if (!otwarta) {
    _OKNO_(kZmienione, 3);
    return false;
  }
  const std::uint32_t recno = *otwarta;
  if (!b.zablokuj(kFa, recno, detail::kSekundy, "fa_n KO")) return false;
  if (f->eof() || f->recno() != recno || f->deleted() || !ten_sam(f->record(), k)) {
    _OKNO_(kZmienione, 3);
    return false;
  }
  const xbase::Record polowa_otwarta = f->record();
  std::vector<xbase::Record> wracaja;
  for (const std::uint32_t r : p->wpisy) {
    if (!b.zablokuj(kFaNx, r, detail::kSekundy, "fa_nx")) return false;
    if (nx->eof() || nx->recno() != r || nx->deleted()) {
      _OKNO_(kZmienione, 3);
      return false;
    }
    if (r != p->polowa) wracaja.push_back(nx->record());
  }
  const auto karta = karta_zo(k.str("KTO"), k.str("ODB"));
  xbase::Record karta_przed, karta_po;
  if (karta) {
    if (!b.zablokuj(karta->first, karta->second, detail::kSekundy, "kontrahent " + k.str("ODB"))) {
      return false;
    }
    karta_przed = karta_po = store::AREA(karta->first)->record();
  }
  detail::Jednostka j;
  double wn = -W_ZLOTYCH(polowa_otwarta.num("OBWN"), kurs(polowa_otwarta));
  double ma = -W_ZLOTYCH(polowa_otwarta.num("OBMA"), kurs(polowa_otwarta));
  j.usun(kFa, recno);
  for (const std::uint32_t r : p->wpisy) j.usun(kFaNx, r);
  for (const xbase::Record& e : wracaja) {
    xbase::Record r = f->blank_record();
    if (!detail::kopiuj(e, r)) return false;  // said; the unit has not run, nothing is written
    wn += W_ZLOTYCH(r.num("OBWN"), kurs(r));
    ma += W_ZLOTYCH(r.num("OBMA"), kurs(r));
    j.dopisz(kFa, r, r.str("RD") + r.str("NRD"));
  }
  if (karta) {
    put(karta_po, "OBWN", ROUND(karta_po.num("OBWN") + wn, 2));
    put(karta_po, "OBMA", ROUND(karta_po.num("OBMA") + ma, 2));
    if (karta_po.bytes() != karta_przed.bytes()) {
      j.zmien(karta->first, karta->second, karta_przed, karta_po);
    }
  }
  if (!j.wykonaj()) return false;
  b.zwolnij();
  rights::LOG_INCYDENT(
      "kasuje kompensate " + k.str("KTO") + ALLTRIM(k.str("ODB")) + " " + TRIM(k.str("TRESC")),
      "SKASUJ_KOMPENSATE", __LINE__);
  // The copy follows: the open half out, the entries back unmarked. A copy
  // left stale is safe: what it holds is found again or refused by lock.
  const std::uint32_t nr_kopii = kopia->recno();
  if (kopia->go_to(nr_kopii).ok()) (void)kopia->delete_record();  // stale copy: refused by lock or found again
  for (const xbase::Record& e : wracaja) {
    xbase::Record r = kopia->blank_record();
    if (!detail::kopiuj(e, r)) continue;  // said; missing from the copy, it shows at the next view
    put(r, "ZAP", e.str("ZAP") == "X" ? " " : e.str("ZAP"));
    (void)kopia->try_append(r);  // missing from the copy, it shows at the next view
  }
  (void)kopia->flush();  // a private copy, made anew at the next view
  ODZNACZ_WSZYSTKO();
  return true;
}

namespace {

// The open entries' sums per partner (register letter + code); nullopt
// when a read failed (shown).
std::optional<std::map<std::string, Sumy>> sumy_wszystkich() {
  std::map<std::string, Sumy> out;
  xbase::WorkArea* f = fa();
  if (f == nullptr || !f->set_order(0).ok()) return std::nullopt;
  bool ok = detail::od_poczatku(*f);
  for (; ok && !f->eof(); ok = detail::dalej(*f)) {
    Sumy& s = out[f->str("KTO") + f->str("ODB")];
    s.wn = ROUND(s.wn + W_ZLOTYCH(f->num("OBWN"), kurs(f->record())), 2);
    s.ma = ROUND(s.ma + W_ZLOTYCH(f->num("OBMA"), kurs(f->record())), 2);
  }
  if (!ok) return std::nullopt;
  return out;
}

// Sets the cards of the listed partners to their sums, all in one unit;
// cards already right are not touched.
bool ustaw_karty(const std::vector<std::pair<std::string, std::string>>& partnerzy,
                 std::map<std::string, Sumy>& sumy) {
  const detail::PrzywrocWybor wybor;
  detail::Blokady b;
  detail::Jednostka j;
  for (const auto& [kto, odb] : partnerzy) {
    const auto karta = karta_zo(kto, odb);
    if (!karta) continue;
    const Sumy s = sumy[kto + PADR(odb, 8)];
    xbase::WorkArea* z = store::AREA(karta->first);
    if (same_amount(z->num("OBWN"), s.wn) && same_amount(z->num("OBMA"), s.ma)) continue;
    if (!b.zablokuj(karta->first, karta->second, detail::kSekundy, "kontrahent " + odb)) {
      return false;
    }
    const xbase::Record przed = z->record();
    xbase::Record po = przed;
    put(po, "OBWN", s.wn);
    put(po, "OBMA", s.ma);
    if (po.bytes() != przed.bytes()) j.zmien(karta->first, karta->second, przed, po);
  }
  if (j.pusta()) return true;
  return j.wykonaj();
}

}  // namespace

std::optional<int> KASUJ_PAROWANIA(std::string_view kto, std::string_view odb) {
  xbase::WorkArea* f = fa();
  if (f == nullptr || !f->has("ZAP")) return 0;
  const detail::PrzywrocWybor wybor;
  const std::string klucz = PADR(kto, 1) + PADR(odb, 8);
  // The paired entries as read; each is read again under its lock.
  std::vector<std::uint32_t> sparowane;
  if (!f->set_order(2).ok() || !f->seek(klucz).ok()) {
    _OKNO_("Nie moge odczytac: fa_n", 3);
    return std::nullopt;
  }
  bool ok = true;
  for (; ok && !f->eof() && f->str("KTO") + f->str("ODB") == klucz; ok = detail::dalej(*f)) {
    if (f->str("ZAP") == "R") sparowane.push_back(f->recno());
  }
  if (!ok) return std::nullopt;
  detail::Blokady b;
  detail::Jednostka j;
  int ile = 0;
  for (const std::uint32_t r : sparowane) {
    if (!b.zablokuj(kFa, r, detail::kSekundy, "fa_n " + ALLTRIM(odb))) return std::nullopt;
    if (!f->go_to(r).ok()) {
      _OKNO_("Nie moge odczytac: fa_n", 3);
      return std::nullopt;
    }
    if (f->deleted() || f->str("KTO") + f->str("ODB") != klucz || f->str("ZAP") != "R") continue;
    const xbase::Record przed = f->record();
    xbase::Record po = przed;
    put(po, "ZAP", " ");
    j.zmien(kFa, r, przed, po);
    ++ile;
  }
  if (j.pusta()) return 0;
  if (!j.wykonaj()) return std::nullopt;
  return ile;
}

bool FUN_ALT_F2(std::string_view kto, std::string_view odb) {
  std::map<std::string, Sumy> sumy;
  const Sumy s = SUMY_FA_N(kto, odb);
  if (!s.odczytane) return false;  // partial sums are never written
  sumy[PADR(kto, 1) + PADR(odb, 8)] = s;
  return ustaw_karty({{PADR(kto, 1), PADR(odb, 8)}}, sumy);
}

bool ZO_FN_KOR() {
  // The close calls this with the month's tables closed: the entries and
  // the registers are opened for it and closed by the close's sweep.
  static const std::pair<int, const char*> kTabele[] = {
      {kFa, "fa_n"}, {3, "zo"}, {103, "zd"}, {104, "zp"}, {203, "zf"}};
  for (const auto& [slot, klucz] : kTabele) {
    if (store::AREA(slot) != nullptr) continue;
    if (!store::open_table(slot, klucz, false, 10)) {
      if (slot == kFa) return false;  // open_table said why
    }
  }
  auto sumy = sumy_wszystkich();
  if (!sumy) return false;  // partial sums are never written
  std::vector<std::pair<std::string, std::string>> partnerzy;
  for (const auto& [kto, slot] : {std::pair{"O", 3}, {"D", 103}, {"P", 104}, {"F", 203}}) {
    xbase::WorkArea* z = store::AREA(slot);
    if (z == nullptr || !z->set_order(0).ok()) continue;
    bool ok = detail::od_poczatku(*z);
    for (; ok && !z->eof(); ok = detail::dalej(*z)) partnerzy.emplace_back(kto, z->str("ODB"));
    if (!ok) return false;
  }
  return ustaw_karty(partnerzy, *sumy);
}

}  // namespace velt::money
