// The partner of a document header: writing the typed partner into its
// register, and finding a partner by tax number.
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/contractors.h"
#include "registers/contractors_internal.h"
#include "registers/damage.h"
#include "registers/nip.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::registers {

namespace {

bool puste(const std::string& s) {
  return ALLTRIM(s).empty();
}

// The card of a code in the register (order 1), or false; a damaged index
// is named (and marked for rebuild) and counts as not found, so that the
// append that follows fails on it rather than add a card past it.
bool znajdz_kod(xbase::WorkArea& a, const std::string& kod) {
  bool uszkodzony = false;
  return sprawny(a.set_order(1), uszkodzony) && sprawny(a.seek(kod), uszkodzony) && a.found();
}

}  // namespace

WynikPanelu SPR_NODB(const PanelKontrahenta& panel, bool* created) {
  if (created != nullptr) *created = false;
  if (!panel.zmieniony || panel.klawisz == 27 || panel.klawisz == 5) return WynikPanelu::kBezZmian;
  if (puste(M_ODB)) return WynikPanelu::kBezKontrahenta;
  if (puste(M_NODB)) return WynikPanelu::kZostan;
  const Rejestr& r = REJESTR_KTO(panel.kto);
  xbase::WorkArea* a = detail::rejestr_area(r);
  if (a == nullptr) return WynikPanelu::kBlad;
  const std::string kod = PADR(LTRIM(M_ODB), 8);
  M_ODB = kod;
  bool nowa = false;
  if (!znajdz_kod(*a, kod)) {
    if (r.numer == 1 && a->index_count() >= 2 && TRIM(M_REGON).size() == 13 && J_BLOKUJ_N == "T") {
      // A tax-number index that cannot be read is named and stops the card:
      // a second card of the number must not go in past it.
      bool uszkodzony = false;
      const bool szukano =
          sprawny(a->set_order(2), uszkodzony) && sprawny(a->seek(M_REGON), uszkodzony);
      const bool jest = szukano && a->found();
      if (!sprawny(a->set_order(1), uszkodzony) || !szukano) return WynikPanelu::kBlad;
      if (jest) {
        _OKNO_("Masz juz taki NIP", 3);
        ZO_READ();
        return WynikPanelu::kIstniejacy;
      }
    }
    // The code is looked up again under the register's lock, held until the
    // card is written: another workstation may have added the same code, or
    // taken the same blank card, since the look-up above.
    if (!store::FIL_LOCK(15)) {
      _OKNO_("Nie dopisalem - kartoteka zajeta", 3);
      return WynikPanelu::kBlad;
    }
    if (znajdz_kod(*a, kod)) {
      nowa = false;  // added meanwhile: that card is the one written
    } else if (znajdz_kod(*a, std::string(8, ' '))) {
      nowa = true;
    } else {
      const Status dodana = registers::dopisany(a->try_append_blank(), a->path());
      if (!dodana.ok()) {
        (void)a->unlock();  // Nothing was written under the lock: releasing it loses nothing.
        _OKNO_("Nie dopisalem - kartoteka zajeta", 3);
        return WynikPanelu::kBlad;
      }
      nowa = true;
    }
    // The card under the register's lock counts as locked for its writes.
    if (!store::REC_LOCK(1)) {
      (void)a->unlock();  // as above
      _OKNO_("Nie zapisalem - kartoteka zajeta", 3);
      return WynikPanelu::kBlad;
    }
  } else if (!store::REC_LOCK(30)) {
    _OKNO_("Nie zapisalem - kartoteka zajeta", 3);
    return WynikPanelu::kBlad;
  }
  store::Writes w;
  if (nowa) {
    w += a->put_str("ODB", kod);
    w += a->put_date("DATA_INI", Date::today().to_dbf());
    w += a->put_str("NR_INI", "N");
  }
  bool zmiana = false;
  auto pisz = [&](std::string_view n, const std::string& v) {
    if (!a->has(n)) return;
    const std::string stare = a->str(n);
    w += a->put_str(n, v);
    if (a->str(n) != stare) zmiana = true;
  };
  const bool pelny = panel.klucz == 0 || panel.klucz == 2;
  if (puste(a->str("NODB")) || pelny) pisz("NODB", M_NODB);
  if (pelny) {
    pisz("NODB1", M_NODB1);
    pisz("NODB2", M_NODB2);
  }
  pisz("UODB", M_UODB);
  pisz("KODB", M_KODB);
  pisz("MODB", M_MODB);
  if (!puste(M_REGON) || kod.rfind("POL", 0) == 0) {
    pisz("REGON", detail::regon_do_zapisu(a->str("REGON"), M_REGON, kod, r.numer == 1));
  }
  if (zmiana) pisz("NIP_KRAJ", M_NIP_KRAJ);
  for (auto [n, v] : {std::pair{"TEL", &M_TEL}, {"BODB", &M_BODB}, {"NRBO", &M_NRBO}})
    if (!puste(*v)) pisz(n, *v);
  if (a->has("KOMU") && !puste(M_KOMU)) pisz("KOMU", M_KOMU);
  if (!puste(M_STOPA) || FILE_X("STOPA.---")) pisz("STOPA", M_STOPA);
  for (auto [n, v] : {std::pair{"RABAT", &M_RABAT}, {"RABAT2", &M_RABAT2}, {"RABAT3", &M_RABAT3}}) {
    if (a->has(n) && *v > 0 && same_amount(a->num(n), 0)) {
      w += a->put_num(n, *v);
      zmiana = true;
    }
  }
  if (r.numer == 1) {
    M_KIER = a->str("KIER");
    M_K_E = a->str("K_E");
    M_KOMU = a->str("KOMU");
  } else if (r.numer == 2) {
    if (!puste(M_KIER) && M_KIER != a->str("KIER")) {
      pisz("KIER", M_KIER);
    } else {
      M_KIER = a->str("KIER");
    }
  }
  if (panel.opis.find("ROLNIK") != std::string::npos && !panel.odbiorca.empty() &&
      panel.odbiorca[0] != '\xB1' && panel.odbiorca[0] != '^') {
    pisz("NOTES", panel.odbiorca);
  }
  if (zmiana && !nowa) {
    const auto [znak, data] = ZNAK_ZMIANY(a->str("NR_INI"), Date::from_dbf(a->date("DATA_INI")),
                                          false, true, Date::today());
    w += a->put_str("NR_INI", znak);
    w += a->put_date("DATA_INI", data.to_dbf());
  }
  w += a->commit();
  w += a->unlock();
  if (!w.ok()) {
    _OKNO_("Nie zapisalem - blad zapisu", 3);
    return WynikPanelu::kBlad;
  }
  if (created != nullptr) *created = nowa;
  return WynikPanelu::kZapisany;
}

namespace {

// The first card of `a` whose tax number digits are `klucz`. A failed
// change of order or move is named (a damaged index marked for rebuild)
// and the number counts as not found.
bool szukaj_cyfr(xbase::WorkArea& a, const std::string& klucz) {
  bool uszkodzony = false;
  if (!sprawny(a.set_order(0), uszkodzony)) return false;
  bool jest = false;
  store::RecordWalk walk(a);
  for (walk.top(); walk.more() && !jest; walk.next()) {
    if (NIP_CYFRY(a.str("REGON")) == klucz) {
      jest = true;
      break;
    }
  }
  if (!walk.report("Blad odczytu " + UPPER(a.alias()))) jest = false;
  const std::uint32_t rec = a.recno();
  if (!sprawny(a.set_order(1), uszkodzony)) return false;
  if (jest && !sprawny(a.go_to(rec), uszkodzony)) return false;
  return jest;
}

}  // namespace

bool SPR_NIP(char kto, const Date& data_dokumentu) {
  const Rejestr& r = REJESTR_KTO(kto);
  xbase::WorkArea* a = detail::rejestr_area(r);
  if (a == nullptr) return false;
  const std::string klucz = NIP_CYFRY(M_REGON.substr(0, 13));
  if (klucz.empty()) return false;
  bool jest = false;
  if (r.numer == 1 && M_REGON.find('-') != std::string::npos && a->index_count() >= 2) {
    // A failure of the tax-number index is named; the register is then
    // scanned below, as when the number is not on that index.
    bool uszkodzony = false;
    jest = sprawny(a->set_order(2), uszkodzony) &&
           sprawny(a->seek(PADR(M_REGON, 13)), uszkodzony) && a->found();
    const std::uint32_t rec = a->recno();
    if (!sprawny(a->set_order(1), uszkodzony)) return false;
    if (jest && !sprawny(a->go_to(rec), uszkodzony)) return false;
  }
  if (!jest) jest = szukaj_cyfr(*a, klucz);
  if (jest) {
    M_ODB = a->str("ODB");
    M_REGON = a->str("REGON");
    M_NIP_KRAJ = a->str("NIP_KRAJ");
    (void)ZLY_NIP(ALLTRIM(M_NIP_KRAJ) + ALLTRIM(M_REGON));  // only marks a wrong number on screen
    return true;
  }
  (void)ZLY_NIP(ALLTRIM(M_NIP_KRAJ) + ALLTRIM(M_REGON));  // only marks a wrong number on screen
  if (JEST_VATLIB() && !FILE_X("C:\\VATLIB.---")) {
    const auto arg = VATLIB_NIP(M_NIP_KRAJ, M_REGON);
    const auto w = arg ? VATLIB("NIP", *arg, "false") : std::nullopt;
    if (w) {
      M_NODB = PADR(w->linia(1), static_cast<int>(M_NODB.size()));
      M_NODB1 = PADR(w->linia(2), static_cast<int>(M_NODB1.size()));
      if (!puste(w->linia(3))) M_KODB = PADR(w->linia(3), static_cast<int>(M_KODB.size()));
      if (!puste(w->linia(4))) M_MODB = PADR(w->linia(4), static_cast<int>(M_MODB.size()));
      if (!puste(w->linia(5))) M_UODB = PADR(w->linia(5), static_cast<int>(M_UODB.size()));
    }
    return false;
  }
  if (!FILE_X("SZUKAJ.NIP")) return false;
  // Earlier months, newest first, back to 360 days before the document.
  const auto biez = Period::parse(store::HH);
  if (!biez) return false;
  const Period najstarszy = Period::of(data_dokumentu - 360);
  for (Period p = biez->previous(); p >= najstarszy; p = p.previous()) {
    const std::string plik = p.text() + "\\" + std::string(r.tabela);
    if (!sys::file_exists(sys::resolve(plik + ".dbf"))) continue;
    auto stary = detail::otworz(plik, false, 1);
    if (!stary) continue;
    if (!szukaj_cyfr(*stary, klucz)) continue;
    const std::string kod = stary->str("ODB");
    M_ODB = kod;
    store::SELECT(r.slot);
    store::Writes w;
    bool dopisana = false;
    if (!znajdz_kod(*a, kod)) {
      _OKNO_("Dopisze " + kod, 2);
      // Looked up again under the register's lock: another workstation may
      // have added the code meanwhile, and then that card is corrected.
      const auto d = store::ADD_REC_UNIKALNY(15, [&] { return znajdz_kod(*a, kod); });
      if (d == store::Dopisanie::kNieDopisano) return true;
      dopisana = d == store::Dopisanie::kDodano;
    }
    if (dopisana) {
      const auto& s = stary->structure();
      for (int f = 0; f < s.count(); ++f) {
        const auto& fd = s.field(f);
        if (fd.type == 'C' && a->has(fd.name)) w += a->put_str(fd.name, stary->str(fd.name));
      }
      w += a->put_str("NR_INI", "N");
      w += a->put_date("DATA_INI", Date::today().to_dbf());
    } else {
      if (!znajdz_kod(*a, kod)) return true;
      _OKNO_("Poprawie " + kod, 2);
      if (!store::REC_LOCK(30)) return true;
      w += a->put_str("REGON", stary->str("REGON"));
      w += a->put_str("NIP_KRAJ", stary->str("NIP_KRAJ"));
    }
    w += a->commit();
    w += a->unlock();
    if (!w.report("Nie zapisalem " + ALLTRIM(kod))) return true;
    M_REGON = a->str("REGON");
    M_NIP_KRAJ = a->str("NIP_KRAJ");
    return true;
  }
  return false;
}

}  // namespace velt::registers
