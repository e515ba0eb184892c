// Field lists of every table, fixed fields in order with the optional ones at
// their places.
#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

#include "store/layouts.h"

namespace velt::store {
namespace {

// Character field with no decimals. Its length is whatever the caller passes, so marker-chosen
// widths such as kod_len() come in here.
FieldSpec C(std::string name, int len) {
  return {std::move(name), 'C', len, 0};
}
// Numeric field. Length and decimals are taken as given and not checked against each other, so the
// literal values in the layouts below are the only source of width.
FieldSpec N(std::string name, int len, int dec) {
  return {std::move(name), 'N', len, dec};
}
// Date fields are always made 8 wide with no decimals; keep_widths never changes them, because it
// only widens C and N fields.
FieldSpec D(std::string name) {
  return {std::move(name), 'D', 8, 0};
}

// Collects one table's fields in call order while answering, from a LayoutContext it only refers
// to, whether a marker exists, whether the table already has a field and whether the stock cards
// have one. The field order in the result is exactly the order of the add calls.
class Builder {
 public:
  // Only the reference is stored, so the context must outlive the builder. order_header and
  // advance_invoice meet this by keeping their local context alive until the header builder's
  // fields are taken.
  explicit Builder(const LayoutContext& ctx) : ctx_(ctx) {}

  // An empty std::function would throw bad_function_call when called, so a context without a
  // marker test is checked first and treats every marker as absent.
  bool on(std::string_view marker) const { return ctx_.has_marker && ctx_.has_marker(marker); }
  // The table already has the field (optional fields kept once present).
  bool kept(std::string_view name) const { return find_field(ctx_.existing, name) != nullptr; }
  // When the stock cards' fields are known, only their presence counts and by_markers is ignored.
  // Example: a stock list without WAGA gives false even when WAGA.TXT exists. When they are not
  // known, the caller's marker-based guess is returned.
  bool stock_has(std::string_view name, bool by_markers) const {
    return ctx_.stock_fields ? find_field(*ctx_.stock_fields, name) != nullptr : by_markers;
  }

  // Appends the fields at the end; nothing removes a name that is already present, so each layout
  // function must not add a name twice.
  void add(std::initializer_list<FieldSpec> fields) {
    out_.insert(out_.end(), fields.begin(), fields.end());
  }
  // Lets a layout state a field group and its switch in one call. When cond is false nothing is
  // added and the following fields move up.
  void add_if(bool cond, std::initializer_list<FieldSpec> fields) {
    if (cond) add(fields);
  }
  // Vector overload used to splice a whole layout built by another builder, the header fields in
  // the order tables, into this one.
  void add(const std::vector<FieldSpec>& fields) {
    out_.insert(out_.end(), fields.begin(), fields.end());
  }

  // Widths chosen by markers.
  int kod_len() const {
    // Markers are tested widest first, so with both KOD20.TXT and KOD14.TXT present the width is
    // 20. With none of the four it is 13.
    if (on("KOD20.TXT")) return 20;
    if (on("KOD18.TXT")) return 18;
    if (on("KOD16.TXT")) return 16;
    if (on("KOD14.TXT")) return 14;
    return 13;
  }
  // Shared by every PARTIA field of stock, lines, line buffer and batch register, so all batch
  // numbers have the same width.
  int partia_len() const { return on("PARTIA10.TXT") ? 10 : 5; }
  // The same width is given to every VAT rate code field: PODATEK0 of stock, lines and buffer, and
  // RESZTA0 of the headers.
  int vat_len() const { return on("VAT_13_5.TXT") ? 4 : 2; }

  // Moves the collected fields out. Call it once, after all adds; a builder is not reused after
  // this.
  std::vector<FieldSpec> take() { return std::move(out_); }

 private:
  const LayoutContext& ctx_;
  std::vector<FieldSpec> out_;
};

// Balance columns shared by the contractor registers.
void balances(Builder& b) {
  // Eight numeric balance columns of width 15 with 2 decimals, appended in the same order by zo,
  // every register_layout variant and pk.
  b.add({N("BOWN", 15, 2), N("BOMA", 15, 2), N("OBNAWN", 15, 2), N("OBNAMA", 15, 2),
         N("OBWN", 15, 2), N("OBMA", 15, 2), N("POWN", 15, 2), N("POMA", 15, 2)});
}

// Company record: name and address lines, five bank account groups, identification and contact
// fields, counters and the station map sized by marker.
void firma(Builder& b) {
  // Existing company tables have name lines of 30 and a town of 18; the company screen
  // sizes its fields to these columns.
  b.add({C("NODB", 30), C("NODB1", 30), C("NODB2", 30), C("NODB3", 30), C("NODB4", 30),
         C("UODB", 25), C("KODB", 6), C("MODB", 18), C("BODB", 54), C("NRBO", 40),
         C("WYCIAGI", 30)});
  // The unsuffixed BODB, NRBO and WYCIAGI above form the first account. This loop adds accounts 1
  // to 4 as triples, BODB1, NRBO1, WYCIAGI1, then BODB2 and so on, so there are five in all.
  for (const char* n : {"1", "2", "3", "4"}) {
    b.add({C(std::string("BODB") + n, 54), C(std::string("NRBO") + n, 40),
           C(std::string("WYCIAGI") + n, 30)});
  }
  b.add({C("NIP_KRAJ", 2),   C("REGON", 13),     C("TEL", 25),         C("E_MAIL", 40),
         C("E_UWAGI", 50),   C("SMTP", 30),      C("BDO", 13),         C("REGON0", 13),
         C("KRS_NR", 13),    C("KRS_SAD", 80),   N("KAPITAL", 12, 0),  C("KOD_POD", 13),
         N("OD_GODZ", 5, 2), N("DO_GODZ", 5, 2), N("SOBOTA_OD", 5, 2), N("SOBOTA_DO", 5, 2),
         C("HASLO", 10),     C("AB", 1),         C("NR_RK", 6),        C("BMR", 5),
         C("FK", 16),        N("KP", 8, 0),      N("KW", 8, 0),        N("NO", 8, 0),
         N("KP_KW", 8, 0),   N("KP_", 8, 0),     N("WE", 8, 0)});
  // Station map: one character per workstation slot; "ST99.TXT" is tested before "ST2.TXT".
  const int st = b.on("ST99.TXT") ? 99 : b.on("ST2.TXT") ? 2 : 30;
  // ST takes the width chosen from the markers just above: 99, 2, or 30 when neither marker
  // exists.
  b.add({C("ST", st), C("ODDZIAL", 18), N("DEKRET", 8, 0)});
}

// Operator table: identity and rights fields, then 36 two-digit numbered monthly fields, the
// printer and the password hash last.
void prawa(Builder& b) {
  // RD is a fixed field; "RD.ZAM" only makes its absence force the layout upgrade.
  b.add({C("NR", 1), C("NAZWISKO", 30), C("HASLO", 10), C("PRAWA", 20), C("PRAWA1", 20),
         C("PRAWA2", 43), C("NR_MAG", 20), C("NR_KASY", 1), N("KASA", 15, 0), C("MAGAZYN", 20),
         C("KOMU", 8), C("RD", 3), C("SLUPEK", 1), C("SMTP", 30)});
  // Zero-initialised and only indices 0 to 2 are written, so index 3 stays the terminating null
  // and each name is exactly three characters long.
  char name[4] = {};
  // All twelve P fields come before all twelve K fields, each numeric 6 wide with no decimals.
  for (char prefix : {'P', 'K'}) {
    for (int m = 1; m <= 12; ++m) {
      name[0] = prefix;
      // The two digits come from m / 10 and m % 10. Example: m = 7 gives '0' and '7', so "P07"; m
      // = 12 gives "P12".
      name[1] = static_cast<char>('0' + m / 10);
      name[2] = static_cast<char>('0' + m % 10);
      b.add({N(name, 6, 0)});
    }
  }
  // The M01 to M12 fields reuse the same buffer but are numeric 3 wide, and they follow all the P
  // and K fields.
  for (int m = 1; m <= 12; ++m) {
    name[0] = 'M';
    name[1] = static_cast<char>('0' + m / 10);
    name[2] = static_cast<char>('0' + m % 10);
    b.add({N(name, 3, 0)});
  }
  // DRUKARKA is placed after the 36 numbered fields, so their order fixes where it sits.
  b.add({C("DRUKARKA", 30)});
  // Salted slow hash of the operator's password; HASLO is kept only for old tables.
  b.add({C("HASLO_H", 128)});
}

// Customers. KOPIE, RD, TRASA, NIP1, DATA_KON and DATA_KO2 are fixed fields; their
// markers only make their absence force a restructure. KOMU_ZAM belongs to single
// installations and is left out.
void zo(Builder& b) {
  // NODB1 is fixed for customers, unlike suppliers, where register_layout adds it only for zd.
  b.add({C("ODB", 8), C("NODB", 50), C("NODB1", 50)});
  // NODB2 is switched by the same marker here and in the document headers, so both tables gain or
  // lose it together.
  b.add_if(b.on("NODB2.TXT"), {C("NODB2", 50)});
  // UODB35.TXT widens the street field to 35 here and in the headers. Without it both are 25,
  // unless keep_widths finds a wider existing column.
  b.add({C("UODB", b.on("UODB35.TXT") ? 35 : 25), C("KODB", 6), C("MODB", 20), C("BODB", 30),
         C("NRBO", 40)});
  balances(b);
  b.add({C("NIP_KRAJ", 2), C("REGON", 13), C("NIP1", 1), C("TRASA", 8), C("MIEJSCE", 60)});
  // "MIEJSCE.---" switches the second delivery place off.
  b.add_if(!b.on("MIEJSCE.---"), {C("MIEJSCE2", 60)});
  b.add({C("TEL", 20), C("NOTES", 60), C("K_E", 1), C("KIER", 3), C("SPZ", 1), N("TEZ", 4, 0),
         N("RABAT", 6, 2)});
  // The two extra discounts come as a pair: a table never gets RABAT2 without RABAT3.
  b.add_if(b.on("RABAT2ZO.TXT"), {N("RABAT2", 6, 2), N("RABAT3", 6, 2)});
  b.add({N("KREDYT", 9, 0), N("KARENCJA", 3, 0)});
  b.add_if(b.on("TARGET.TXT"), {N("TARGET", 9, 0)});
  b.add_if(b.on("PLATNIK.TXT"), {C("PLATNIK", 8)});
  b.add_if(b.on("REGION.TXT"), {C("REGION", 8)});
  b.add({C("KOMU", 8)});
  // The KOD_QR.TXT marker adds a field named KOD_POD, not KOD_QR. The company record has a KOD_POD
  // of the same width as a fixed field.
  b.add_if(b.on("KOD_QR.TXT"), {C("KOD_POD", 13)});
  b.add({C("AUTO", 8), N("POZIOM", 1, 0)});
  // The customer loyalty block has four fields; the header's LOJAL block has three and shares only
  // R_BM and X_BM with it.
  b.add_if(b.on("LOJAL.TXT"),
           {N("S_BM", 12, 2), N("R_BO", 12, 2), N("R_BM", 12, 2), N("X_BM", 12, 2)});
  // These trailing fields are added whatever the markers are, so an old customer table without
  // them shows them as missing in compare_structure.
  b.add({C("STOPA", 8), N("KOPIE", 1, 0), C("RD", 3), D("R_DATA"), C("E_MAIL", 40),
         C("E_UWAGI", 50), N("ILOSC", 8, 0), D("DATA_KON"), D("DATA_KO2"), C("NR_INI", 1),
         D("DATA_INI")});
}

// Suppliers, employees, other settlements and notes share this layout.
enum class Register { kZd, kZp, kZf, kZn };
// One layout for zd, zp, zf and zn. They differ only in the three switches below, and every other
// field is shared and in the same order.
void register_layout(Builder& b, Register r) {
  b.add({C("ODB", 8), C("NODB", 50)});
  // Only suppliers get the second name line.
  b.add_if(r == Register::kZd, {C("NODB1", 50)});
  b.add({C("UODB", 25), C("KODB", 6), C("MODB", 20), C("BODB", 30), C("NRBO", 40)});
  balances(b);
  b.add({C("NIP_KRAJ", 2), C("REGON", 13), C("NIP1", 1), C("TEL", 20), C("NOTES", 60), C("K_E", 1),
         C("KIER", 3)});
  // KOMU and AUTO appear only in other settlements, and they sit between KIER and SPZ.
  b.add_if(r == Register::kZf, {C("KOMU", 8), C("AUTO", 8)});
  b.add({C("SPZ", 1), N("TEZ", 4, 0), N("KREDYT", 9, 0), C("E_MAIL", 40), C("E_UWAGI", 50)});
  // URLOP needs both the employee register and the URLOP.TXT marker; the marker alone adds nothing
  // to zd, zf or zn.
  b.add_if(r == Register::kZp && b.on("URLOP.TXT"), {N("URLOP", 5, 0)});
  b.add({C("NR_INI", 1), D("DATA_INI")});
}

void stock(Builder& b) {
  // Read once so that all five possible PARTIA fields of a stock card share one width.
  const int part = b.partia_len();
  b.add({C("MAG", 1), C("INDEKS", 8), C("NAZWA", 30)});
  // Added when NAZWA1.AS exists or the existing table already has NAZWA1. Removing the marker
  // therefore never drops a NAZWA1 column that was created earlier.
  b.add_if(b.on("NAZWA1.AS") || b.kept("NAZWA1"), {C("NAZWA1", 40)});
  b.add({C("JM", 3),        C("SWW", 8),         C("PKWIU", 10),      N("CENA_01", 16, 6),
         N("CENA0", 16, 6), N("CENA_PZ", 16, 6), N("CENA_UZ", 12, 2), C("PODATEK0", b.vat_len()),
         N("UPUST0", 6, 2), C("ODB", 8),         N("N_BO_I", 19, 3),  N("N_BO_W", 19, 2),
         N("N_P_I", 19, 3), N("N_R_I", 19, 3),   N("B_BO_I", 19, 3),  N("B_BO_W", 19, 4),
         N("B_P_I", 19, 3), N("B_P_W", 19, 2),   N("B_R_I", 19, 3),   N("B_R_I_SD", 19, 3),
         N("B_R_W", 19, 2), N("CENA", 14, 2),    N("CENA2", 14, 2)});
  // CENA3 sits between CENA2 and WALUTA only when its marker exists; otherwise WALUTA directly
  // follows CENA2.
  b.add_if(b.on("CENA3.TXT"), {N("CENA3", 14, 2)});
  b.add({C("WALUTA", 3), N("CENAM", 14, 2), N("CENA2M", 14, 2), N("ILOSC", 19, 3),
         N("REZERWA", 15, 3), N("REZERWA0", 15, 3), N("REZERWA9", 15, 3)});
  // Two quantity/price pairs switched on together by one marker.
  b.add_if(b.on("AS_CENY.TXT"),
           {N("ILOSC_1", 4, 0), N("CENA_1", 6, 2), N("ILOSC_2", 4, 0), N("CENA_2", 6, 2)});
  // OP is the pack size (units per package) that whole-pack sales divide by.
  b.add({N("OP", 7, 2),       C("OPA_MAG1", 1), N("OPA_ILO1", 4, 2), C("OPA_MAG2", 1),
         N("OPA_ILO2", 2, 0), C("OPA_MAG3", 1), N("OPA_ILO3", 4, 0), C("T_W_O_K", 8),
         C("PODGRUPA", 8),    C("GR_TOW", 2),   C("OFERTA", 1),      N("PMIN", 6, 0),
         N("PMAX", 6, 0),     N("PZAM", 6, 0),  C("S_Z_PZ", 1),      D("DATA_PZ"),
         C("RD_PZ", 3),       C("NRD_PZ", 8),   N("TEZ_PZ", 3, 0),   N("ILOSC_PZ", 14, 3)});
  // The four shrinkage fields come as one group.
  b.add_if(b.on("UBYTEK.AS"),
           {N("UBYTEK_MIN", 5, 1), N("UBYTEK", 4, 1), D("UBYTEK_D1"), D("UBYTEK_D2")});
  b.add({D("DATA_SD"), N("ILOSC_SD", 14, 3)});
  b.add_if(b.on("RABAT.SD"), {N("RABAT_SD", 6, 2)});
  b.add({D("DATA_BO"), D("DATA_ZB"), N("TEZ", 4, 0), C("ATEST", 23)});
  b.add_if(b.on("GRAM.JM"), {N("TOW_GRAM", 8, 3), C("TOW_JM", 3)});
  b.add_if(b.on("TARA.JM"), {N("TOW_TARA", 5, 3)});
  b.add_if(b.on("HEKTO.TXT"), {N("HEKTO", 11, 4)});
  b.add_if(b.on("REFUN.TXT"), {N("REFUN", 6, 2)});
  b.add({C("PRODUCENT", 20), C("KRAJ", 10), C("KIER", 3)});
  // KOD_CN is added once when either AKCYZA.TXT or KOD_CN.TXT exists, so having both markers does
  // not duplicate it.
  b.add_if(b.on("AKCYZA.TXT") || b.on("KOD_CN.TXT"), {C("KOD_CN", 10)});
  // KRAJ_POCH needs KOD_CN.TXT itself; AKCYZA.TXT alone gives KOD_CN without it.
  b.add_if(b.on("KOD_CN.TXT"), {C("KRAJ_POCH", 3)});
  b.add_if(b.on("AKCYZA.TXT"), {N("WAR_OPAL", 6, 2), N("STA_AKCY", 6, 2)});
  // PARTIA.TXT switches on the first batch group here and, further down, batches 2 to 4 and the
  // TPS fields.
  const bool batches = b.on("PARTIA.TXT");
  b.add_if(batches, {C("PARTIA", part), N("ILOSC_P", 10, 3), N("ILOSC_WYD", 10, 3), D("TPS_P")});
  // DATA_M is placed between the first batch group and batches 2 to 4. With both markers on, the
  // batch fields are therefore not contiguous.
  b.add_if(b.on("DATA_M.TXT"), {D("DATA_M")});
  if (batches) {
    // Batches 2 to 4 repeat the first group's four fields with a numeric suffix, e.g. PARTIA2,
    // ILOSC_P2, ILOSC_WYD2, TPS_P2.
    for (const char* n : {"2", "3", "4"}) {
      b.add({C(std::string("PARTIA") + n, part), N(std::string("ILOSC_P") + n, 10, 3),
             N(std::string("ILOSC_WYD") + n, 10, 3), D(std::string("TPS_P") + n)});
    }
    b.add(
        {N("TPS", 3, 0), N("TPSS", 3, 0), C("PARTIA_X", 1), C("PARTIA_XL", 1), C("PARTIA_SL", 1)});
  }
  // NR_SERII is fixed in the stock cards; the line and buffer tables get it only with
  // NR_SERII.TXT.
  b.add({C("NR_SERII", 13)});
  b.add_if(b.on("NRPARTII.TXT"), {C("NRPARTII", 30)});
  // WAGA and WAGA_OPA come in or stay together: the marker adds both, and an existing WAGA keeps
  // both.
  b.add_if(b.on("WAGA.TXT") || b.kept("WAGA"), {N("WAGA", 8, 3), C("WAGA_OPA", 1)});
  b.add_if(b.on("SUR.TXT") || b.kept("SUR"), {C("SUR", 8)});
  // "KOD20.TXT" asks for 20-character barcodes, so it switches the barcode on as well.
  b.add_if(b.on("KOD13.TXT") || b.on("KOD20.TXT") || b.kept("KOD13"), {C("KOD13", b.kod_len())});
  // KOD13DISP follows only its own marker, with no kept test, so it is not preserved once the
  // marker is gone. It has the same width as KOD13.
  b.add_if(b.on("KOD13DIS.TXT"), {C("KOD13DISP", b.kod_len())});
  b.add_if(b.on("NEW_IND.TXT"), {C("NEW_INDEKS", 8)});
  b.add_if(b.on("PROWIZJA.TXT"), {N("PROWIZJA", 10, 2)});
  b.add_if(b.on("INDEKS1.TXT"), {C("MAG1", 1), C("INDEKS1", 8)});
  // CENA_ZB, DATA_INI and DATA always close the stock layout.
  b.add({N("CENA_ZB", 16, 6), D("DATA_INI"), D("DATA")});
}

// Whether the stock layout built from the markers alone has the field.
bool stock_by_markers(const Builder& b, std::string_view field) {
  // Repeats the marker parts of the KOD13 and WAGA conditions in stock(), leaving out the kept
  // test, so it must change whenever those conditions do. Any other field name gives false.
  if (field == "KOD13") return b.on("KOD13.TXT") || b.on("KOD20.TXT");
  if (field == "WAGA") return b.on("WAGA.TXT");
  return false;
}

// DATA_WYD is a fixed field: posting writes it on every document and the month close
// carries it; "DATA_WYD.TXT" only switches its display on.
void header(Builder& b) {
  // Read once and used for UODB below, keeping the header's street width the same as the
  // customers'.
  const bool uodb35 = b.on("UODB35.TXT");
  b.add({C("R_P", 1), C("S_Z", 1), C("RD", 3), C("NRD", 8), D("DATA"), D("DATA_WYD"), C("MAG", 1),
         C("KTO", 1), C("ODB", 8), C("NIP_KRAJ", 2), C("REGON", 13), C("NODB", 50),
         C("NODB1", 50)});
  b.add_if(b.on("NODB2.TXT"), {C("NODB2", 50)});
  // ODBIORCA takes 254 characters.
  b.add({C("UODB", uodb35 ? 35 : 25), C("KODB", 6), C("MODB", 20), C("ODBIORCA", 254)});
  // WZ_LONG.TXT adds three more 254-character fields right after ODBIORCA.
  b.add_if(b.on("WZ_LONG.TXT"), {C("ODBIORC_", 254), C("ODBIOR__", 254), C("ODBIO___", 254)});
  // RESZTA0 holds a VAT rate code, so it is as wide as the rate codes of the lines.
  b.add({C("ODBIORC1", 50), N("WARTOSC0", 16, 2), N("NETTO", 18, 4), N("VAT", 14, 4),
         N("RESZTA", 14, 2), C("RESZTA0", b.vat_len()), N("RESZTA_P", 10, 2), C("SPZ", 1),
         N("TEZ", 4, 0), N("KWOTA", 16, 2)});
  // The second payment method with its term and amount comes as one group.
  b.add_if(b.on("KWOTA2.TXT"), {C("SPZ2", 1), N("TEZ2", 4, 0), N("KWOTA2", 12, 2)});
  b.add({C("ZAP", 1), C("OPERATOR", 1), C("KIER", 3), C("KOMU", 8), C("AUTO", 8), N("OPA", 14, 2)});
  b.add_if(b.on("NR_BANKU.TXT"), {N("NR_BANKU", 1, 0)});
  // Any one of three markers adds ADRES and NR_ZAM. SPEC.TXT also switches on WAGA below.
  b.add_if(b.on("ADRES.TXT") || b.on("ADRESPLA.TXT") || b.on("SPEC.TXT"),
           {C("ADRES", 50), C("NR_ZAM", 30)});
  // The currency fields are fixed in document headers, whatever the markers are.
  b.add({C("JEZYK", 1), C("WALUTA_X", 1), C("WALUTA", 3), N("KURS", 12, 6), D("DATA_KURSU"),
         N("DOLAR", 14, 2), N("KURS_1", 12, 6)});
  // Five two-digit counters switched on together by one marker.
  b.add_if(b.on("BONY.TXT"),
           {N("B100", 2, 0), N("B50", 2, 0), N("B20", 2, 0), N("B10", 2, 0), N("B05", 2, 0)});
  // A currency installation is one with the currency rates table "WAL.DBF".
  const bool waga = b.on("WAGA_FV.TXT") || b.on("SPEC.TXT") || b.on("WAL.DBF") ||
                    b.stock_has("WAGA", stock_by_markers(b, "WAGA")) || b.kept("WAGA");
  // Five sources decide the header weight. Example: with stock fields known and lacking WAGA,
  // WAGA.TXT has no effect here; WAGA_FV.TXT, SPEC.TXT, WAL.DBF or an existing WAGA column would
  // still add it.
  b.add_if(waga, {N("WAGA", 12, 3)});
  // The header loyalty block has three fields and includes Y_BM, which the customers' block does
  // not have.
  b.add_if(b.on("LOJAL.TXT"), {N("R_BM", 12, 2), N("X_BM", 12, 2), N("Y_BM", 12, 2)});
  b.add({D("DATA_FA")});
  // The advance-invoice fields of a header. The order tables force them on through OrderMarkers
  // whatever the real marker says.
  b.add_if(b.on("FV_ZAL.TXT"),
           {C("OPERATOR_Z", 1), D("ZAM_DATA"), C("ZAM_RD", 3), C("ZAM_NRD", 8), N("N22", 12, 2),
            N("V22", 12, 2), N("N07", 12, 2), N("V07", 12, 2)});
  // These trailing fields are always last in a header. In the order tables the order-specific
  // fields follow them.
  b.add({C("JPK_XX", 20), C("TYP_DOK", 6), C("KSEF", 36), C("KSEF_TN", 1), C("R_RD", 3),
         C("R_NRD", 8), D("R_DATA"), C("R_CZAS", 8)});
}

// Document lines, also used for the carried issue-note lines and the order lines.
void lines(Builder& b) {
  const int part = b.partia_len();
  b.add({C("R_P", 1), C("S_Z", 1), C("RD", 3), C("NRD", 8), D("DATA"), C("MAG", 1), C("LP", 3),
         C("KTO", 1), C("ODB", 8), C("INDEKS", 8), C("NAZWA", 30)});
  // In lines NAZWA1 is 16 wide and follows NAZWA46.TXT, not the stock cards' 40-wide NAZWA1
  // switched by NAZWA1.AS.
  b.add_if(b.on("NAZWA46.TXT"), {C("NAZWA1", 16)});
  b.add({C("NAZWA_EX", 30), C("JM", 3), N("UPUST0", 5, 1), N("CENA0", 16, 6), N("CENA", 16, 6),
         C("NB", 1), N("ILOSC", 15, 3), N("WARTOSC", 18, 2), C("PODATEK0", b.vat_len()),
         N("PODATEK", 14, 2), C("KOMU", 1), C("AUTO", 8), C("SWW", 8), C("PKWIU", 10),
         N("DOLAR_I", 14, 2), C("NR", 1)});
  // The first batch in a line is only the number and its date, with no quantities, unlike the
  // stock cards.
  b.add_if(b.on("PARTIA.TXT"), {C("PARTIA", part), D("TPS_P")});
  b.add_if(b.on("DATA_M.TXT"), {D("DATA_M")});
  // PARTIA20.TXT adds a second batch with its issued quantity, using the same batch width as the
  // first.
  b.add_if(b.on("PARTIA20.TXT"), {N("WYDANO2", 10, 3), C("PARTIA2", part), D("TPS_P2")});
  // The line barcode follows the period's stock cards when they are known, or else the KOD13/KOD20
  // markers. An existing KOD13 column is kept either way.
  b.add_if(b.stock_has("KOD13", stock_by_markers(b, "KOD13")) || b.kept("KOD13"),
           {C("KOD13", b.kod_len())});
  b.add_if(b.on("NR_SERII.TXT"), {C("NR_SERII", 13)});
  b.add_if(b.on("NRPARTII.TXT"), {C("NRPARTII", 30)});
  b.add_if(b.on("UWAGI.DOW"), {C("UWAGI", 50)});
  b.add_if(b.on("ATEST.DOW"), {C("ATEST", 23)});
  b.add_if(b.on("PROWIZJA.TXT"), {N("PROWIZJA", 10, 2)});
  // CENA_N and CENA_B always end the line layout.
  b.add({N("CENA_N", 14, 2), N("CENA_B", 14, 2)});
}

// Workstation line buffer: the line fields plus payment, EDI, price-history and other working
// columns. Several fields that are optional in lines, such as KOD13, WAGA and CENAM, are fixed
// here.
void line_buffer(Builder& b) {
  const int part = b.partia_len();
  // Unlike document lines, the buffer holds SPZ and TEZ before INDEKS.
  b.add({C("R_P", 1), C("S_Z", 1), C("RD", 3), C("NRD", 8), D("DATA"), C("MAG", 1), C("LP", 3),
         C("KTO", 1), C("ODB", 8), C("SPZ", 1), N("TEZ", 4, 0), C("INDEKS", 8), C("NAZWA", 30)});
  b.add_if(b.on("NAZWA46.TXT"), {C("NAZWA1", 16)});
  b.add(
      {C("NAZWA_EX", 30),   C("KOD_CN", 10),       C("JM", 3),           N("UPUST_01", 5, 1),
       N("UPUST0", 5, 1),   N("CENA0", 16, 6),     N("CENA", 16, 6),     C("NB", 1),
       N("ILOSC", 14, 3),   N("ILOSC_OPA", 14, 3), N("WARTOSC", 18, 2),  C("PODATEK0", b.vat_len()),
       N("PODATEK", 14, 2), N("BRUTTO", 18, 2),    N("ILOSC_WZ", 14, 3), N("FE_CENA", 12, 2),
       C("FE_WAL", 3),      N("FE_KURS", 12, 6),   N("FE_NETTO", 12, 2), C("KOMU", 1),
       C("SWW", 8),         C("PKWIU", 10),        N("DOLAR_I", 14, 2),  C("NR", 1),
       C("TRESC", 17),      N("KOREKTA", 14, 3)});
  // The batch groups are switched by the same markers as in document lines, so a buffered line can
  // be copied to a line field by field.
  b.add_if(b.on("PARTIA.TXT"), {C("PARTIA", part), D("TPS_P")});
  b.add_if(b.on("DATA_M.TXT"), {D("DATA_M")});
  b.add_if(b.on("PARTIA20.TXT"), {N("WYDANO2", 10, 3), C("PARTIA2", part), D("TPS_P2")});
  // The OPAK.DBF marker adds the VAT document reference fields.
  b.add_if(b.on("OPAK.DBF"), {C("VAT_RD", 3), C("VAT_NRD", 8), D("VAT_DATA"), C("VAT_CZAS", 5)});
  // KOD13 is always present in the buffer at the marker-chosen width, even where neither the stock
  // cards nor the lines have a barcode.
  b.add({C("FISKALNA", 1), C("KOD13", b.kod_len()), C("DOST", 8), C("CENNIK", 1), C("T_W_O_K", 8),
         C("PODGRUPA", 8), C("PRODUCENT", 20)});
  b.add_if(b.on("NR_SERII.TXT"), {C("NR_SERII", 13)});
  b.add_if(b.on("NRPARTII.TXT"), {C("NRPARTII", 30)});
  b.add_if(b.on("UWAGI.DOW"), {C("UWAGI", 50)});
  b.add_if(b.on("ATEST.DOW"), {C("ATEST", 23)});
  b.add_if(b.on("INDEKS1.TXT"), {C("MAG1", 1), C("INDEKS1", 8)});
  b.add_if(b.on("PROWIZJA.TXT"), {N("PROWIZJA", 10, 2)});
  // ATRYBUT and WARTOSC0 come as one group.
  b.add_if(b.on("DD_WAGA.TXT"), {C("ATRYBUT", 8), N("WARTOSC0", 18, 2)});
  // WAGA is a fixed buffer field of width 10 with 3 decimals, whatever the stock cards or markers
  // say.
  b.add({N("WAGA", 10, 3), N("ILOSC_EDI", 14, 3), N("CENA_EDI", 16, 6), C("JM_EDI", 3),
         D("OD_DNIA"), D("DO_DNIA"), D("DATA_PZ"), N("CENA_PZ", 16, 6), N("CENAM", 14, 2),
         N("CENA_N", 14, 2), N("CENA_B", 14, 2), N("CENA2_OLD", 14, 2), N("CENA2_NEW", 14, 2)});
}

// Settlement entries, their journal and the workstation copy. The currency fields are
// fixed; "WAL.DBF" only makes their absence force a restructure.
enum class Settlement { kEntries, kJournal, kWorkstation };
void settlements(Builder& b, Settlement kind) {
  // Common head of all three settlement layouts, ending with SPZ and TEZ.
  b.add({C("R_P", 1), C("RD", 3), C("NRD", 8), D("DATA"), C("MAG", 1), C("TRESC", 17), C("KTO", 1),
         C("ODB", 8), N("OBWN", 14, 2), N("OBMA", 14, 2), D("TERMIN"), C("SPZ", 1),
         N("TEZ", 4, 0)});
  // The currency group is declared once because the entries and the journal both hold it, at
  // different places.
  const std::initializer_list<FieldSpec> currency = {C("WALUTA_X", 1),  C("WALUTA", 3),
                                                     N("KURS", 12, 6),  D("DATA_KURSU"),
                                                     N("DOLAR", 14, 2), N("KURS_1", 12, 6)};
  // Only the position of the currency group differs. Entries hold currency then ZAP; the journal
  // holds ZAP, then currency, then R_DATA and R_CZAS; the workstation copy holds ZAP only, with no
  // currency.
  switch (kind) {
    case Settlement::kEntries:
      b.add(currency);
      b.add({C("ZAP", 1)});
      break;
    case Settlement::kJournal:
      b.add({C("ZAP", 1)});
      b.add(currency);
      b.add({D("R_DATA"), C("R_CZAS", 8)});
      break;
    case Settlement::kWorkstation:
      b.add({C("ZAP", 1)});
      break;
  }
}

// The document type dictionary, also used for the closed month's copy. Here NRD is numeric N(8,0),
// while every document table holds it as C(8).
void slow(Builder& b) {
  // GRUPA is 16 wide with G_TANK.TXT and 8 otherwise; all other widths are fixed.
  b.add({C("RD", 3),        C("OPIS", 100),
         C("R_P", 1),       C("S_Z", 1),
         C("CUV", 1),       N("NRD", 8, 0),
         C("KTO", 1),       C("MAG", 1),
         C("JPK_N", 3),     C("JPK_V", 3),
         C("JPK_N2", 3),    C("JPK_V2", 3),
         C("JPK_XX", 20),   C("TYP_DOK", 6),
         C("KSEF_TN", 1),   N("POZIOM", 1, 0),
         C("WN", 16),       C("MA", 16),
         C("N_WN", 16),     C("N_MA", 16),
         C("V_WN", 16),     C("V_MA", 16),
         C("N_RR_WN", 16),  C("N_RR_MA", 16),
         C("KOMU", 8),      C("GRUPA", b.on("G_TANK.TXT") ? 16 : 8),
         C("CDN_OPIS", 50), C("CDN_RT", 50),
         C("CDN_RV", 1),    C("GR_RD", 10),
         C("BANK", 8),      C("NB", 1),
         C("UZGODNIC", 1)});
}

// Accounts: identification fields, the shared balance columns, then SK_WN last.
void pk(Builder& b) {
  b.add({C("NRKON", 16), N("CZLON", 1, 0), N("POZIOM", 1, 0), C("NAZWA", 32), N("KONTYP", 1, 0),
         C("MAJWYN", 1)});
  balances(b);
  b.add({N("SK_WN", 15, 2)});
}

// Shared by the data directory's rates table and its workstation copy, so both always have the
// same fields.
void rates(Builder& b) {
  b.add({C("WALUTA", 3), D("DATA"), N("KURS", 12, 6), D("DATA_KURSU")});
}

// The month's exchange rates come from outside; the rate is as wide as the other
// rate fields and the multiplier a whole number of units.
void p23(Builder& b) {
  b.add({C("WALUTA", 3), N("KURS", 12, 6), N("MNOZNIK", 6, 0)});
}

// Both barcode columns take the marker-chosen width, even though neither depends on a barcode
// marker.
void as_zb(Builder& b) {
  b.add({C("KOD13DISP", b.kod_len()), C("KOD13", b.kod_len()), C("MAG", 1), C("INDEKS", 8),
         C("NAZWA", 30), C("JM", 3), N("ILOSC", 6, 0)});
}

// KOD_QR is 67 characters, as in the line code buffer below.
void dow_qr(Builder& b) {
  b.add({C("RD", 3), C("NRD", 8), D("DATA"), C("ODB", 8), C("MAG", 1), C("INDEKS", 8),
         C("KOD_QR", 67), C("R_RD", 3), C("R_NRD", 8), D("R_DATA"), C("R_ODB", 8), C("X", 1)});
}

// A cut-down form of dow_qr without the date, partner and reference fields.
void dd_qr(Builder& b) {
  b.add({C("RD", 3), C("NRD", 8), C("MAG", 1), C("INDEKS", 8), C("KOD_QR", 67), C("X", 1)});
}

void opak(Builder& b) {
  b.add({C("MAG", 1), C("NAZWA", 30), N("CENA", 6, 2)});
  // Any of three markers adds MAG_OPA and INDEKS between CENA and X.
  b.add_if(b.on("OPAK_FO.TXT") || b.on("OPAK_GAL.TXT") || b.on("OPAK_AAA.TXT"),
           {C("MAG_OPA", 1), C("INDEKS", 8)});
  b.add({C("X", 1)});
}

// KWOTA is stored as a 12-character string, not a number, so keep_widths widens it as a character
// field.
void pp(Builder& b) {
  b.add({C("O_NODB", 27),    C("O_NODB1", 27),  C("O_LK", 2),     C("O_NRBO", 8), C("O_NRBO1", 17),
         C("O_NRBO_R", 7),   C("WP", 2),        C("WALUTA_X", 1), C("WALUTA", 3), C("KWOTA", 12),
         C("Z_NRBO", 27),    C("Z_NODB", 27),   C("Z_NODB1", 27), C("TYTUL", 27), C("TYTUL1", 27),
         D("DATA"),          C("CZAS", 8),      C("OPERATOR", 1), D("DATA_2"),    C("CZAS_2", 8),
         C("OPERATOR_2", 1), C("PRIORYTET", 1), C("ZNACZEK", 1),  D("DATA_DR"),   C("ODB", 8)});
}

void as_ex0(Builder& b) {
  b.add({C("JEZYK", 1)});
}

void as_ex(Builder& b) {
  b.add({C("JEZYK", 1), C("MAG", 1), C("INDEKS", 8), C("NAZWA", 30), C("NAZWA_EX", 30)});
}

// The batch width follows PARTIA10.TXT as in the stock cards.
void partia20(Builder& b) {
  b.add({C("MAG", 1), C("INDEKS", 8), D("DATA_P"), C("PARTIA", b.partia_len()), D("TPS_P"),
         N("ILOSC_P", 10, 3), N("ILOSC_WYD", 10, 3), C("X", 1)});
}

// Excise counters of a month: the first record opens the month with the
// last counter of the month before.
void akcyza(Builder& b) {
  // DATA, NR and OPIS.
  b.add({D("DATA"), N("NR", 8, 0), C("OPIS", 30)});
}

// Order and advance-invoice tables: the header layout with the advance-invoice
// fields always present (they exist only where advance invoices are kept), plus
// the fields of their own.
class OrderMarkers {
 public:
  // Copies the caller's marker test, so the wrapper does not depend on the caller's context
  // staying alive.
  explicit OrderMarkers(const LayoutContext& ctx) : inner_(ctx.has_marker) {}
  // FV_ZAL.TXT always answers true; every other marker goes to the copied test, and an empty one
  // answers false.
  bool operator()(std::string_view m) const { return m == "FV_ZAL.TXT" || (inner_ && inner_(m)); }

 private:
  MarkerTest inner_;
};

// Order headers and their working copy: the header layout built with FV_ZAL.TXT forced on,
// followed by the order fields.
void order_header(Builder& b, const LayoutContext& ctx) {
  // A copy keeps the caller's existing and stock fields, so kept() and stock_has() inside header()
  // see the same table; only the marker test is replaced.
  LayoutContext inner = ctx;
  inner.has_marker = OrderMarkers(ctx);
  // hb refers to inner, which lives until this function returns, after take() has moved the fields
  // out.
  Builder hb(inner);
  header(hb);
  // The spliced header fields are later widened by keep_widths together with the order fields,
  // because layout() runs it on the whole list.
  b.add(hb.take());
  // NB is the price basis of the order; ARC_DATA (completed by hand) is always present so
  // that orders can be closed by hand. The register's working copy has this layout too.
  b.add({C("NB", 1), N("ZAL_B", 14, 2), N("ZAL_N22", 12, 2), N("ZAL_V22", 12, 2),
         N("ZAL_N07", 12, 2), N("ZAL_V07", 12, 2), D("REALIZACJA"), D("ARC_DATA")});
}

// Advance invoices: the same forced-on header, followed by their own fields in place of the order
// fields.
void advance_invoice(Builder& b, const LayoutContext& ctx) {
  LayoutContext inner = ctx;
  inner.has_marker = OrderMarkers(ctx);
  Builder hb(inner);
  header(hb);
  b.add(hb.take());
  // These fields start with NB, as in the order headers, but the rest differs.
  b.add({C("NB", 1), D("DOW_DATA"), C("DOW_RD", 3), C("DOW_NRD", 8), D("KORYGOWANO"),
         C("KONCOWA", 1)});
}

// Catalogue in fixed order, with all keys in lower case so that the lowered lookup key can match.
// Slot 0 means no slot of its own. File names may hold a subdirectory with a backslash, and
// rob_wal and rob_fa_n reuse the file names of wal and fa_n in the workstation directory.
constexpr std::array kCatalogue = {
    TableInfo{"firma", "firma", TableHome::kDataDir, "firma", 1, "company record"},
    TableInfo{"prawa", "prawa", TableHome::kDataDir, "prawa", 101, "operators"},
    TableInfo{"as", "as", TableHome::kPeriodDir, "as", 2, "stock cards"},
    TableInfo{"zo", "zo", TableHome::kPeriodDir, "zo", 3, "customers"},
    TableInfo{"dd", "dd", TableHome::kWorkstationDir, "d", 4, "workstation line buffer"},
    TableInfo{"dow", "dow", TableHome::kPeriodDir, "dow", 5, "document lines"},
    TableInfo{"dowod", "dowod", TableHome::kPeriodDir, "dowod", 6, "document headers"},
    TableInfo{"fa_n", "fa_n", TableHome::kPeriodDir, "fa_n", 7, "settlement entries"},
    TableInfo{"fa_nx", "fa_nx", TableHome::kPeriodDir, "fa_nx", 8, "settlement journal"},
    TableInfo{"slow", "slow", TableHome::kPeriodDir, "slow", 9, "document type dictionary"},
    TableInfo{"pk", "pk", TableHome::kPeriodDir, "pk", 10, "accounts"},
    TableInfo{"p23", "p23", TableHome::kPeriodDir, "p23", 12, "exchange rates of the month"},
    TableInfo{"dd_qr", "dd_qr", TableHome::kWorkstationDir, "dd_qr", 14, "line code buffer"},
    TableInfo{"dow_qr", "dow_qr", TableHome::kPeriodDir, "dow_qr", 15, "line codes"},
    TableInfo{"wal", "wal", TableHome::kDataDir, "wal", 32, "currency rates"},
    TableInfo{"rob_wal", "rob_wal", TableHome::kWorkstationDir, "wal", 132,
              "workstation copy of the currency rates"},
    TableInfo{"zd", "zd", TableHome::kPeriodDir, "zd", 103, "suppliers"},
    TableInfo{"zp", "zp", TableHome::kPeriodDir, "zp", 104, "employees"},
    TableInfo{"zf", "zf", TableHome::kPeriodDir, "zf", 203, "other settlements"},
    TableInfo{"zn", "zn", TableHome::kDataDir, "zn", 204, "notes"},
    TableInfo{"partia20", "partia20", TableHome::kDataDir, "partia20", 202, "batch register"},
    TableInfo{"rob_fa_n", "rob_fa_n", TableHome::kWorkstationDir, "fa_n", 0,
              "workstation copy of the settlement entries"},
    TableInfo{"slow_old", "slow_old", TableHome::kPeriodDir, "slow_old", 0,
              "dictionary of the closed month, for counter recovery"},
    TableInfo{"dow_wz", "dow_wz", TableHome::kPeriodDir, "dow_wz", 0, "carried issue-note lines"},
    TableInfo{"dowod_wz", "dowod_wz", TableHome::kPeriodDir, "dowod_wz", 0,
              "carried issue-note headers"},
    TableInfo{"as_zb", "as_zb", TableHome::kDataDir, "as_zb", 0, "pack barcodes"},
    TableInfo{"opak", "opak", TableHome::kDataDir, "opak", 0, "packaging price list"},
    TableInfo{"pp", "pp", TableHome::kDataDir, "pp", 0, "bank transfer orders"},
    TableInfo{"as_ex0", "as_ex0", TableHome::kDataDir, "as_ex0", 0, "name languages"},
    TableInfo{"as_ex", "as_ex", TableHome::kDataDir, "as_ex", 0, "foreign-language names"},
    TableInfo{"dowzam", "dowzam", TableHome::kDataDir, "fv_zam\\dow", 165, "order lines"},
    TableInfo{"dowodzam", "dowodzam", TableHome::kDataDir, "fv_zam\\dowod", 166, "order headers"},
    TableInfo{"dowodzal", "dowodzal", TableHome::kDataDir, "fv_zal\\dowod", 167,
              "advance invoices"},
    TableInfo{"dowod1z", "dowod1z", TableHome::kWorkstationDir, "dowodz", 67,
              "working copy of the order headers"},
    TableInfo{"akcyza", "akcyza", TableHome::kPeriodDir, "akcyza", 0, "excise counters"},
};

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps std::tolower defined for characters with the high bit set,
  // which are negative in a signed char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A restructure never narrows a field the table already has: character fields
// keep their greater width, numbers their greater width with the layout's decimals.
void keep_widths(std::vector<FieldSpec>& fields, std::span<const FieldSpec> existing) {
  // Widens each layout field to an existing same-named field's length. Example: existing UODB
  // C(35) against a layout C(25) stays 35. An existing N(15,4) against N(15,2) stays N(15,2),
  // because decimals always come from the layout.
  for (FieldSpec& f : fields) {
    const FieldSpec* old = find_field(existing, f.name);
    // A field that is new or of another type keeps the layout's width; compare_structure reports
    // the type difference separately.
    if (old == nullptr || old->type != f.type) continue;
    // Only C and N are widened; D and L keep the layout's length.
    if ((f.type == 'C' || f.type == 'N') && old->len > f.len) f.len = old->len;
  }
}

}  // namespace

// A view of the static array, valid for the whole program.
std::span<const TableInfo> table_catalogue() {
  return kCatalogue;
}

// The key is lowered before comparing, so "DOWOD" finds "dowod". The pointer refers to static
// storage and stays valid.
const TableInfo* table_info(std::string_view key) {
  const std::string k = lower(key);
  for (const TableInfo& t : kCatalogue) {
    if (t.key == k) return &t;
  }
  return nullptr;
}

// Thirteen table keys; every other key, including an unknown one, gives false.
bool is_required_table(std::string_view key) {
  const std::string k = lower(key);
  for (std::string_view t : {"firma", "prawa", "zn", "as", "zo", "zd", "zp", "zf", "dow", "dowod",
                             "fa_n", "slow", "pk"}) {
    if (t == k) return true;
  }
  return false;
}

bool has_unique_key(std::string_view key) {
  const std::string k = lower(key);
  // Eight keys. The document tables and settlement tables are not among them.
  for (std::string_view t : {"prawa", "as", "zo", "zd", "zp", "zf", "zn", "slow"}) {
    if (t == k) return true;
  }
  return false;
}

std::string table_file(const TableInfo& info, std::string_view period_dir, int station) {
  switch (info.home) {
    case TableHome::kDataDir:
      // Data directory tables are returned as their file name, which for the order tables already
      // holds a subdirectory, e.g. "fv_zam\dowod".
      return std::string(info.file);
    case TableHome::kPeriodDir:
      // The period directory is joined with a backslash, e.g. "24\05" and "dowod" give
      // "24\05\dowod".
      return std::string(period_dir) + "\\" + std::string(info.file);
    case TableHome::kWorkstationDir: {
      // A station outside 0..99 becomes 0, so the suffix always has two digits. Station 7 gives
      // "rob\d07", and station 123 gives "rob\d00".
      const int n = station >= 0 && station <= 99 ? station : 0;
      std::string out = "rob\\" + std::string(info.file);
      out += static_cast<char>('0' + n / 10);
      out += static_cast<char>('0' + n % 10);
      return out;
    }
  }
  // Reached only for a home value outside the three enumerators; it returns the bare file name.
  return std::string(info.file);
}

// With no existing fields, kept() is always false. With no stock fields, stock_has() falls back to
// markers, and keep_widths changes nothing.
TableLayout layout(std::string_view table, const MarkerTest& has_marker) {
  LayoutContext ctx;
  ctx.has_marker = has_marker;
  return layout(table, ctx);
}

TableLayout layout(std::string_view table, const LayoutContext& context) {
  TableLayout out;
  // The lowered name is stored in the result, so the returned key is lower case even when the
  // caller used upper case.
  out.table = lower(table);
  Builder b(context);
  const std::string& t = out.table;
  if (t == "firma") {
    firma(b);
  } else if (t == "prawa") {
    prawa(b);
  } else if (t == "zo") {
    zo(b);
  } else if (t == "zd") {
    register_layout(b, Register::kZd);
  } else if (t == "zp") {
    register_layout(b, Register::kZp);
  } else if (t == "zf") {
    register_layout(b, Register::kZf);
  } else if (t == "zn") {
    register_layout(b, Register::kZn);
  } else if (t == "as") {
    stock(b);
  } else if (t == "dowod" || t == "dowod_wz") {
    header(b);
  } else if (t == "dow" || t == "dow_wz" || t == "dowzam") {
    lines(b);
  } else if (t == "dd") {
    line_buffer(b);
  } else if (t == "fa_n") {
    settlements(b, Settlement::kEntries);
  } else if (t == "fa_nx") {
    settlements(b, Settlement::kJournal);
  } else if (t == "rob_fa_n") {
    settlements(b, Settlement::kWorkstation);
  } else if (t == "slow" || t == "slow_old") {
    slow(b);
  } else if (t == "pk") {
    pk(b);
  } else if (t == "wal" || t == "rob_wal") {
    rates(b);
  } else if (t == "p23") {
    p23(b);
  } else if (t == "as_zb") {
    as_zb(b);
  } else if (t == "dow_qr") {
    dow_qr(b);
  } else if (t == "dd_qr") {
    dd_qr(b);
  } else if (t == "opak") {
    opak(b);
  } else if (t == "pp") {
    pp(b);
  } else if (t == "as_ex0") {
    as_ex0(b);
  } else if (t == "as_ex") {
    as_ex(b);
  } else if (t == "partia20") {
    partia20(b);
  } else if (t == "dowodzam" || t == "dowod1z") {
    // The working copy of the order headers is built exactly like the register.
    order_header(b, context);
  } else if (t == "dowodzal") {
    advance_invoice(b, context);
  } else if (t == "akcyza") {
    akcyza(b);
  }
  // An unknown name matches no branch and returns the lowered key with an empty field list.
  out.fields = b.take();
  // Widening runs after the whole list is built, so marker-chosen widths can only grow, never
  // shrink, against an existing table.
  keep_widths(out.fields, context.existing);
  return out;
}

}  // namespace velt::store
