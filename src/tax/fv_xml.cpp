// The flat XML invoice of a saved sale document (layout in fv_xml.h).
#include "tax/fv_xml.h"

#include "core/numbers.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "store/miesiace.h"
#include "store/records.h"
#include "store/workspace.h"
#include "tax/ksef_csv.h"
#include "tax/xml.h"

namespace velt::tax {

namespace {

// A column the work area lacks reads as blank; values are trimmed on both sides.
std::string pole(const xbase::WorkArea& a, std::string_view nazwa) {
  return a.has(nazwa) ? ALLTRIM(a.str(nazwa)) : std::string();
}

struct Adres {
  std::string nazwa, nip, ulica, kod, miasto;
};

// All five elements are written even when empty, so the seller and buyer blocks always have the
// same shape.
void adres(XmlWriter& w, const Adres& a) {
  w.text("Nazwa", a.nazwa);
  w.text("NIP", a.nip);
  w.text("Ulica", a.ulica);
  w.text("KodPocztowy", a.kod);
  w.text("Miasto", a.miasto);
}

// Joins two trimmed parts with one blank, skipping an empty part: ("ABC ", "") gives "ABC".
std::string razem(std::string_view a, std::string_view b) {
  const std::string x = ALLTRIM(a), y = ALLTRIM(b);
  return x.empty() ? y : y.empty() ? x : x + " " + y;
}

}  // namespace

// A relative path, resolved by sys::resolve in FV_XML; e.g. type "fv" and number " 12" give
// "FV_XML\FV-12.XML".
std::string PLIK_FV_XML(const std::string& rd, const std::string& nrd) {
  return "FV_XML\\" + UPPER(ALLTRIM(rd)) + "-" + ALLTRIM(nrd) + ".XML";
}

namespace {

// The body from a period's header, line and customer tables (each searched
// on its first order; their positions are given back).
Result<std::string> tresc(xbase::WorkArea* h, xbase::WorkArea* d, xbase::WorkArea* klienci,
                          const std::string& rd, const std::string& nrd) {
  // The header and line tables are required; the customer table may be null, which only leaves the
  // buyer's street empty.
  if (h == nullptr || d == nullptr) return make_error("dowod", "tabele dokumentow nie sa otwarte");
  // The key both seeks use on order 1 is the type padded right to 3 characters plus the number
  // padded left to 8: "FV" and "12" give "FV " followed by "      12".
  const std::string rd3 = PADR(rd, 3), nrd8 = PADL(ALLTRIM(nrd), 8);
  const std::string nazwa = ALLTRIM(rd) + "-" + ALLTRIM(nrd);
  XmlWriter w;
  Adres nabywca;
  std::string kod_odb;
  {
    ZachowanaPozycja ph(*h);
    if (Status st = h->set_order(1); !st.ok()) return st.error();
    if (Status st = h->seek(rd3 + nrd8); !st.ok()) return st.error();
    if (!h->found()) return make_error("dowod", "brak dokumentu " + nazwa);
    if (h->str("S_Z") != "S") return make_error("dowod", nazwa + " nie jest dokumentem sprzedazy");
    const Date data = Date::from_dbf(h->date("DATA"));
    // A missing DATA_WYD column or an empty date falls back to the document date.
    Date sprzedaz = h->has("DATA_WYD") ? Date::from_dbf(h->date("DATA_WYD")) : Date();
    if (sprzedaz.empty()) sprzedaz = data;
    kod_odb = pole(*h, "ODB");
    nabywca.nazwa = razem(pole(*h, "NODB"), pole(*h, "NODB1"));
    // The buyer's tax number is the country prefix followed by the REGON field, e.g. "PL" +
    // "1234567890".
    nabywca.nip = pole(*h, "NIP_KRAJ") + pole(*h, "REGON");
    nabywca.kod = pole(*h, "KODB");
    nabywca.miasto = pole(*h, "MODB");
    w.open("Faktura", {{"wersja", "1"}});
    w.text("Numer", nazwa);
    w.text("Typ", ALLTRIM(rd));
    w.text_utf8("Data", xml_date(data));
    w.text_utf8("DataSprzedazy", xml_date(sprzedaz));
    w.text("Uwagi", pole(*h, "ODBIORCA"));
    // The seller from the company record.
    Adres firma;
    // The seller is taken from slot 1 at its current record. When that slot is not open or is at
    // eof, all five seller elements are written empty.
    if (xbase::WorkArea* f = store::AREA(1); f != nullptr && !f->eof()) {
      firma = {razem(pole(*f, "NODB"), pole(*f, "NODB1")), pole(*f, "REGON"), pole(*f, "UODB"),
               pole(*f, "KODB"), pole(*f, "MODB")};
    }
    w.open("Sprzedawca");
    adres(w, firma);
    w.close();
    // The buyer's street from the customer's card, when it is there.
    if (xbase::WorkArea* zo = klienci; zo != nullptr && !kod_odb.empty()) {
      ZachowanaPozycja pz(*zo);
      if (Status st = zo->set_order(1); !st.ok()) return st.error();
      if (Status st = zo->seek(PADR(kod_odb, 8)); !st.ok()) return st.error();
      if (zo->found()) nabywca.ulica = pole(*zo, "UODB");
    }
    w.open("Nabywca");
    w.text("Kod", kod_odb);
    adres(w, nabywca);
    w.close();
    w.open("Platnosc");
    w.text("Forma", pole(*h, "SPZ"));
    const long tez = static_cast<long>(h->num("TEZ"));
    // TEZ is a term in days: 2024-05-20 with TEZ 14 gives 2024-06-03.
    w.text_utf8("Termin", xml_date(data + static_cast<int>(tez)));
    w.close();
    const std::string waluta = pole(*h, "WALUTA");
    w.text("Waluta", waluta.empty() ? "PLN" : waluta);
  }
  double netto = 0, vat = 0;
  {
    ZachowanaPozycja pd(*d);
    if (Status st = d->set_order(1); !st.ok()) return st.error();
    if (Status st = d->seek(rd3 + nrd8); !st.ok()) return st.error();
    w.open("Pozycje");
    int lp = 0;
    store::RecordWalk walk(*d);
    // The walk ends at the first line of another document, so the lines must lie together in order
    // 1 after the seek.
    for (; walk.more() && d->str("RD") == rd3 && d->str("NRD") == nrd8; walk.next()) {
      const double ilosc = d->num("ILOSC");
      // Lines with zero quantity are left out and do not use up a Lp number.
      if (ilosc == 0) continue;
      const bool brutto = d->str("NB") != "N";
      // On gross-priced lines (NB not "N") WARTOSC includes the tax: WARTOSC 24.60 with PODATEK
      // 4.60 gives a net of 20.00. On net lines WARTOSC is the net itself.
      const double n = NEWROUND(d->num("WARTOSC") - (brutto ? d->num("PODATEK") : 0), 2);
      const double v = NEWROUND(d->num("PODATEK"), 2);
      netto += n;
      vat += v;
      w.open("Pozycja");
      w.integer("Lp", ++lp);
      w.text("Indeks", pole(*d, "INDEKS"));
      w.text("Nazwa", pole(*d, "NAZWA"));
      w.text("JM", pole(*d, "JM"));
      w.amount("Ilosc", ilosc, 3);
      // The price as entered; more than two decimals only where it has them.
      const double cena = d->num("CENA");
      // 10.5 is written as "10.50", while 10.125 keeps six decimals, "10.125000".
      w.text_utf8("Cena", xml_decimal(cena, cena == NEWROUND(cena, 2) ? 2 : 6),
                  {{"rodzaj", brutto ? "brutto" : "netto"}});
      w.text("Stawka", pole(*d, "PODATEK0"));
      w.amount("Netto", n);
      w.amount("VAT", v);
      w.amount("Brutto", n + v);
      w.close();
    }
    // A read failure during the walk is reported only after the loop ends.
    if (!walk.ok()) return walk.error();
    w.close();
  }
  // The totals add up the rounded line values, so they agree with the lines printed above them.
  w.open("Razem");
  w.amount("Netto", netto);
  w.amount("VAT", vat);
  w.amount("Brutto", netto + vat);
  w.close();
  w.close();
  return w.take();
}

}  // namespace

Result<std::string> DRUK_FV_XML(const std::string& rd, const std::string& nrd) {
  // The working period's open tables: headers in slot 6, lines in slot 5, customers in slot 3.
  return tresc(store::AREA(6), store::AREA(5), store::AREA(3), rd, nrd);
}

Result<std::string> DRUK_FV_XML(const std::string& rd, const std::string& nrd, const Date& data) {
  const std::vector<std::string> okres = store::OKRESY(data, data);
  // OKRESY over the single day gives that date's period; an empty list means there is no period to
  // read from.
  if (okres.empty()) return make_error(ALLTRIM(rd) + "-" + ALLTRIM(nrd), "brak daty dokumentu");
  store::OtwartyOkres miesiac(okres.front(), {{"dowod", "dowodx", 106, 6, {"dowod1"}},
                                              {"dow", "dowx", 105, 5, {"dow1"}},
                                              {"zo", "zox", 112, 3, {"zo"}}});
  if (!miesiac.ok()) return make_error(okres.front(), miesiac.blad());
  store::TabeleOkresu& t = miesiac.tabele();
  return tresc(t["dowod"], t["dow"], t["zo"], rd, nrd);
}

Result<std::string> FV_XML(const std::string& rd, const std::string& nrd, const std::string& plik,
                           const Date& data) {
  // An empty file name falls back to PLIK_FV_XML.
  const std::string nazwa = plik.empty() ? PLIK_FV_XML(rd, nrd) : plik;
  Result<std::string> xml = data.empty() ? DRUK_FV_XML(rd, nrd) : DRUK_FV_XML(rd, nrd, data);
  if (!xml.ok()) return xml.error();
  const auto sciezka = sys::resolve(nazwa);
  if (Status st = sys::make_dirs(sciezka.parent_path()); !st.ok()) return st.error();
  // The text is written through write_file_atomic, and the resolved path is returned.
  if (Status st = sys::write_file_atomic(sciezka, *xml); !st.ok()) return st.error();
  return sciezka.string();
}

}  // namespace velt::tax
