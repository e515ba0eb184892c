// The document header: the screen, the defaults of an empty header, the
// entry form and the checks of its fields.
#include <string>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "registers/contractors.h"
#include "registers/doc_types.h"
#include "registers/nip.h"
#include "registers/numbering.h"
#include "registers/stock_cards.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/linie.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::documents {

namespace reg = velt::registers;
using rights::PRAWA;

namespace {

// The type the header accepted last (payment defaults follow a change).
std::string rd_zatwierdzony;
// The header is entered again from the start: a missing number of a
// "[NRD]" type became a new document, or a parked document was taken up.
bool od_nowa = false;
// The type field is being left by the operator in the form (not checked
// for the empty header's defaults before the form opens).
bool rd_z_formularza = false;

// The partner's card of the code field in the type's register. A card found
// is read only once no other workstation holds its lock (a test of up to 10
// seconds), so that a card being written elsewhere is not taken half-changed.
enum class PartnerCard { kMissing, kFound, kBusy, kError };
PartnerCard look_up_partner_card(const std::string& kod) {
  const int slot = SLOT_KONTRAHENTA();
  if (!store::SELECT(slot) || store::AREA() == nullptr) return PartnerCard::kError;
  const Result<bool> found = SZUKAJ_W(*store::AREA(), 1, kod);
  if (!found.ok()) {
    store::show_failure("Kartoteka kontrahentow", found.error());
    return PartnerCard::kError;
  }
  if (!*found) return PartnerCard::kMissing;
  if (!RECORD_FREE(slot, "Karta " + ALLTRIM(kod) + " zajeta (inna stacja)"))
    return PartnerCard::kBusy;
  return PartnerCard::kFound;
}

bool gora() {
  return ekran().last_key() == KK_G;
}

std::string lit(std::string_view s, size_t n) {
  return PADR(s, static_cast<int>(n));
}

// The warehouse restricted to the operator's list of warehouses.
std::string mag_operatora(const std::string& mag) {
  const std::string lista = ALLTRIM(rights::M_NR_MAG);
  if (lista.empty() || lista.find(mag.substr(0, 1)) != std::string::npos) return mag;
  return lista.substr(0, 1);
}

// The label of the remark row for the working type.
std::string etykieta_uwag() {
  const trade::TypDowodu& t = TYP();
  if (t.przychod() && t.zakup() == false && t.ma("ROLNIK")) return "Nr dow. osobistego / nr stada";
  if (t.przychod() && t.ma("ROLNIK")) return "Nr dow. osobistego / nr stada";
  if (t.przychod() && t.zakup()) {
    return t.ma("PROWIZJA") ? "UWAGI                       :" : "Nr faktury lub WZ           :";
  }
  if (t.korekta_sprzedazy()) return "Nr faktury korygowanej      :";
  if (t.korekta_zakupu()) return "Nr fak.korygujacej / do fak.:";
  return "Uwagi                       :";
}

// Payment defaults of a new document of the working type (its lines carry
// none yet).
void domyslna_platnosc() {
  const trade::TypDowodu& t = TYP();
  if (t.sprzedaz() || t.zakup()) {
    M_SPZ = J_SPZ.substr(0, 1);
    if (ALLTRIM(M_RD) == "FE" && !FILE_X("SPZZMIEN.TXT")) M_SPZ = "P";
    M_TEZ = (M_SPZ == "G" || M_SPZ == "B" || M_SPZ == "N") ? 0 : J_TEZ;
    if (t.zakup()) M_SPZ = "P", M_TEZ = J_TEZ;
  } else if ((t.s_z == "D" && t.po_cenie_zakupu()) || ALLTRIM(M_RD) == "WZ" || t.przesuniecie()) {
    M_SPZ = "B", M_TEZ = 0;
  } else if (t.przychod() && M_RD[0] == 'W') {
    M_SPZ = "N", M_TEZ = 0;
  } else {
    M_SPZ = "T", M_TEZ = 1;
  }
}

}  // namespace

std::string TYTUL_EKRANU(int mode) {
  static const char* kTytul[] = {"    E D Y C J A   D O W O D O W    ",
                                 "     WYSWIETLANIE   DOWODOW        ",
                                 " P O P R A W A    D O W O D O W    "};
  const auto okres = Period::parse(store::HH);
  const std::string miesiac = okres ? MIESIAC(okres->month, store::HH.substr(0, 2)) : std::string();
  return TRIM(rights::M_NAZWISKO) + kTytul[mode < 0 || mode > 2 ? 0 : mode] + miesiac;
}

Date DATA_DOMYSLNA() {
  const Date dzis = Date::today();
  const auto okres = Period::parse(store::HH);
  if (!okres) return dzis;
  if (dzis >= okres->first_day() && dzis <= okres->last_day()) return dzis;
  return dzis > okres->last_day() ? okres->last_day() : okres->first_day();
}

void USTAL_TERMIN() {
  if (M_TEZ < 0) M_TEZ = 0;
  M_TERMIN = M_DATA + static_cast<int>(M_TEZ);
  say(1, 46, M_TERMIN.to_text());
}

bool PUSTY_NAG(bool sprawdz) {
  // Type: the operator's default type, else the installation's.
  std::string rd = ALLTRIM(rights::ARC_RD).empty() ? J_RD : rights::ARC_RD;
  const bool zadany = ZADANY_DOWOD.has_value() && KLUCZ == 0;
  if (zadany && !ALLTRIM(ZADANY_DOWOD->rd).empty() && SZUKAJ_RD(ZADANY_DOWOD->rd)) rd = ZADANY_DOWOD->rd;
  M_MAG = mag_operatora(PADR(J_MAG_GLOW, 1));
  if (!SZUKAJ_RD(rd)) {
    _OKNO_("Brak dowodu " + J_RD + " !!!");
    xbase::WorkArea* slow = store::AREA(9);
    if (slow != nullptr && slow->go_top().ok() && !slow->eof()) rd = slow->str("RD");
  }
  M_RD = PADR(rd, 3);
  TYP_ODSWIEZ();
  const trade::TypDowodu& t = TYP();
  if (KLUCZ == 0 && t.ma("BLOKADA")) {
    _OKNO_("BLOKADA");
    _OKNO_("BLOKADA");
    return false;
  }
  if (!ALLTRIM(t.mag).empty() && ALLTRIM(t.mag) != "0") M_MAG = mag_operatora(t.mag);
  M_NRD = std::string(8, ' ');
  UMC = "U";
  M_DATA = DATA_DOMYSLNA();
  // Payment: J_SPZ with its term; purchases on transfer with J_TEZ.
  M_SPZ = J_SPZ.substr(0, 1);
  if (std::string("PTFKCH").find(M_SPZ) != std::string::npos) {
    M_TEZ = J_TEZ;
  } else if (M_SPZ == "G" || M_SPZ == "B" || M_SPZ == "N") {
    M_TEZ = 0;
  } else {
    M_SPZ = "T", M_TEZ = 15;
  }
  if (t.zakup()) M_SPZ = "P", M_TEZ = J_TEZ;
  if (M_TEZ < 0) M_TEZ = 0;
  M_TERMIN = M_DATA + static_cast<int>(M_TEZ);
  // Partner, remarks, address, tax number, discounts, currency: empty.
  reg::ZO_ZER();
  M_ODB = std::string(8, ' ');
  M_ODBIORCA.assign(150, ' ');
  M_ODBIORC1.assign(50, ' ');
  M_WALUTA.assign(3, ' ');
  M_KURS = M_DOLAR = 0;
  M_DATA_WYD = Date();
  if (zadany) {
    // The partner's card is read at once: the header may be accepted
    // before its field is passed.
    M_ODB = PADR(ZADANY_DOWOD->odb, 8);
    M_ODBIORCA = PADR(ZADANY_DOWOD->uwagi, 150);
    if (SZUKAJ_KONTRAHENTA(M_ODB)) reg::ZO_READ();
  }
  if (t.przesuniecie() && t.ma("PARAGON")) {
    M_SPZ = "G", M_TEZ = 0;
    M_ODB = "PARAGON ";
    if (!KARTA_ZASTEPCZA(M_ODB)) return false;
  }
  rd_zatwierdzony = M_RD;
  if (sprawdz) return SPR_RD();
  return true;
}

bool SPR_RD() {
  const std::string stara_nb = M_NB;
  M_RD = PADR(UPPER(ALLTRIM(M_RD)), 3);
  if (ALLTRIM(M_RD) == "!!" && KLUCZ == 0 && !DRUK_F) {
    // The parked documents: one taken up brings its header, entered again.
    if (!ODLOZONE()) {
      M_RD = rd_zatwierdzony;
      return false;
    }
    rd_zatwierdzony = M_RD;
    od_nowa = true;
    ekran().push_key(PGDN);
    return true;
  }
  if (ALLTRIM(M_RD).empty() || !SZUKAJ_RD(M_RD)) {
    std::string rd = ALLTRIM(rights::ARC_RD).empty() ? J_RD : rights::ARC_RD;
    if (!HLP_RD(rd)) {
      // Esc keeps the default type.
    }
    M_RD = PADR(rd, 3);
    if (!SZUKAJ_RD(M_RD)) return false;
  }
  TYP_ODSWIEZ();
  const trade::TypDowodu& t = TYP();
  if (t.zakup() && !PRAWA(8) && KLUCZ != 1) return false;
  std::string mag = M_MAG;
  if (!SPR_WYBOR_RD(M_RD, KLUCZ == 0, mag)) return false;
  if (KLUCZ == 2 && !SPR_POPRAWA_RD(M_RD)) return false;
  if (KLUCZ == 0 && !ALLTRIM(t.mag).empty() && ALLTRIM(t.mag) != "0") mag = mag_operatora(t.mag);
  M_MAG = PADR(mag, 1);
  UMC = PADR(t.cuv, 1);
  M_KTO = PADR(t.kto, 1);
  if (KLUCZ == 0) {
    if (!DRUK_F) {
      const auto nrd = PROPONUJ_NRD(M_RD);
      if (!nrd) return false;
      M_NRD = *nrd;
      say(2, 13, M_NRD);
    }
    if (M_RD != rd_zatwierdzony) {
      domyslna_platnosc();
      // A transfer of a "PARAGON" type is paid in cash to the partner
      // "PARAGON " and its header is accepted at once.
      if (t.przesuniecie() && t.ma("PARAGON") && E_PAR == 0) {
        M_SPZ = "G", M_TEZ = 0;
        M_ODB = "PARAGON ";
        if (!KARTA_ZASTEPCZA(M_ODB)) return false;
        if (rd_z_formularza) ekran().push_key(PGDN);
      }
    }
    // The receipt type: cash instead of a non-cash operation.
    if (t.paragon() && M_SPZ == "B") M_SPZ = "G";
    // A cash receipt with quick receipts on goes straight to its lines once
    // its date is right: the rest of the form is skipped. Only when the
    // operator leaves the type field forward, so that Esc (or Up) in it
    // still leaves the header and the cycle.
    if (t.paragon() && M_SPZ == "G" && J_SD_Z1MAG == "T" && E_PAR == 0 && rd_z_formularza &&
        ekran().last_key() != ESC && !gora() && SPR_DATA())
      ekran().push_key(PGDN);
    if (t.sprzedaz() && !t.paragon() && M_SPZ == "B") M_SPZ = "G", M_TEZ = 0;
    // A sale correction printed on its own form takes its usual reason, the
    // text after "#" in the type's description, while none is typed.
    if (t.korekta_sprzedazy() && ALLTRIM(M_ODBIORC1).empty() && FILE_X("FORMAT." + TRIM(M_RD))) {
      if (const size_t h = t.opis.find('#'); h != std::string::npos)
        M_ODBIORC1 = PADR(ALLTRIM(t.opis.substr(h + 1)), 50);
    }
    // A changed basis converts the lines already typed.
    std::string nowa_nb = " ";
    if (t.sprzedaz()) {
      nowa_nb = (M_RD == J_SD || t.nb == "B" || J_DF.find(ALLTRIM(M_RD)) != std::string::npos)
                    ? "B"
                    : "N";
      if (ALLTRIM(M_RD).empty()) nowa_nb = " ";
    }
    if ((stara_nb == "N" || stara_nb == "B") && (nowa_nb == "N" || nowa_nb == "B") &&
        stara_nb != nowa_nb) {
      if (!ZMIEN_PODSTAWE_LINII(stara_nb, nowa_nb)) return false;
    } else if (xbase::WorkArea* dd = store::AREA(4);
               dd != nullptr && dd->go_top().ok() && !dd->eof() &&
               (dd->str("RD") != M_RD || dd->str("NRD") != M_NRD)) {
      // Lines typed under another type or number take the new ones (their
      // prices stay: the basis is the same).
      if (!ZMIEN_PODSTAWE_LINII(nowa_nb, nowa_nb)) return false;
    }
    USTAL_TERMIN();
  }
  rd_zatwierdzony = M_RD;
  say(5, 0, etykieta_uwag());
  return true;
}

bool SPR_NRD() {
  if (gora()) return true;
  std::string nrd = ALLTRIM(M_NRD);
  if (const size_t p = nrd.find('/'); p != std::string::npos) nrd = nrd.substr(0, p);
  if (nrd.empty() || VAL(nrd) == 0) return false;
  M_NRD = PADL(nrd, 8);
  xbase::WorkArea* dowod = store::AREA(6);
  xbase::WorkArea* dow = store::AREA(5);
  if (dowod == nullptr || dow == nullptr) return false;
  const Result<bool> naglowek = SZUKAJ_W(*dowod, 1, M_RD + M_NRD);
  if (!naglowek.ok()) return store::show_failure("Nie moge czytac naglowkow", naglowek.error());
  // A header another workstation is writing is waited for before it is read.
  if (*naglowek && !RECORD_FREE(6, "Dowod " + ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD) +
                                       " zajety (inna stacja)"))
    return false;
  if (!*naglowek) {
    if (TYP().ma("[NRD]") && E_PAR == 0) {
      // The number typed opens a new document of the type: the number is
      // kept as if reserved, the warehouse is the type's, and the form
      // ends here to be entered again as a new header.
      KLUCZ = 0;
      DRUK_F = true;
      const trade::TypDowodu& t = TYP();
      if (!ALLTRIM(t.mag).empty() && ALLTRIM(t.mag) != "0") M_MAG = mag_operatora(t.mag);
      domyslna_platnosc();
      rd_zatwierdzony = M_RD;
      od_nowa = true;
      ekran().push_key(PGDN);
      return true;
    }
    _OKNO_("1. NIE MA TAKIEGO DOKUMENTU");
    return false;
  }
  const Result<bool> linie = SZUKAJ_W(*dow, 1, M_RD + M_NRD);
  if (!linie.ok()) return store::show_failure("Nie moge czytac pozycji", linie.error());
  if (!*linie) {
    _OKNO_("2. NIE MA TAKIEGO DOKUMENTU");
    return false;
  }
  // The header is shown; the lines and the header's values are loaded by
  // the cycle (view or correction).
  M_DATA = Date::from_dbf(dowod->date("DATA"));
  M_ODB = PADR(dowod->str("ODB"), 8);
  M_SPZ = PADR(dowod->str("SPZ"), 1);
  M_TEZ = dowod->num("TEZ");
  M_MAG = PADR(dowod->str("MAG"), 1);
  reg::M_NODB = dowod->str("NODB");
  M_ODBIORCA = PADR(dowod->str("ODBIORCA"), 150);
  if (dowod->has("ODBIORC1")) M_ODBIORC1 = PADR(dowod->str("ODBIORC1"), 50);
  if (ALLTRIM(M_SPZ).empty()) USTAL_SPZ(dow->has("SPZ") ? dow->str("SPZ") : std::string());
  if (KLUCZ == 2) {
    StanDowodu stan;
    if (dowod->has("KSEF_TN")) stan.ksef_tn = dowod->str("KSEF_TN");
    if (dowod->has("OPERATOR")) stan.operator_ = dowod->str("OPERATOR");
    if (!STRAZ_POPRAWY(stan)) {
      KANTY = true;
      return false;
    }
  }
  say(2, 30, M_DATA.to_text());
  say(2, 51, M_SPZ);
  say(2, 63, M_MAG);
  say(2, 72, M_ODB);
  say(4, 30, lit(reg::M_NODB, 50));
  return true;
}

void USTAL_SPZ(std::string_view spz_linii) {
  const trade::TypDowodu& t = TYP();
  if (!ALLTRIM(spz_linii).empty()) {
    M_SPZ = PADR(spz_linii, 1);
  } else if (t.sprzedaz()) {
    const std::string karta = SZUKAJ_KONTRAHENTA(M_ODB) ? PADR(store::AREA()->str("SPZ"), 1) : " ";
    M_SPZ = karta == " " ? "G" : karta;
  } else if (t.zakup()) {
    M_SPZ = SZUKAJ_KONTRAHENTA(M_ODB) ? "P" : "G";
  } else {
    M_SPZ = "B";
  }
  if (M_SPZ == "P" && M_TEZ == 0) M_TEZ = 15;
}

bool SPR_DATA(bool g) {
  if (g || gora()) return true;
  if (M_DATA.empty()) {
    M_DATA = DATA_DOMYSLNA();
    return false;
  }
  const auto okres = Period::parse(store::HH);
  if (okres && KLUCZ != 1 && !W_OKRESIE(M_DATA)) {
    // Only a purchase keeps the refused date, as the supplier's invoice date.
    if (TYP().zakup()) {
      M_DATA_FA = M_DATA;
      _OKNO_("Data " + M_DATA.to_text() + " zapamietana jako data faktury dostawcy", 2);
    }
    _OKNO_("BIEZACYM MIESIACEM JEST " + ALLTRIM(MIESIAC(okres->month, store::HH.substr(0, 2))));
    const Date dzis = Date::today();
    if (M_DATA > okres->last_day() && M_DATA.year() == dzis.year() &&
        M_DATA.month() == dzis.month()) {
      _OKNO_("Zamknij okres obrachunkowy");
    }
    M_DATA = DATA_DOMYSLNA();
    return false;
  }
  if (KLUCZ == 0 && M_DATA != Date::today()) {
    const Date dzis = Date::today();
    _OKNO_("POMYLONO DATE ! Dzisiaj jest " + dzis.to_text(), 5);
    if (M_DATA.year() == dzis.year() && M_DATA.month() == dzis.month() && !PRAWA(14)) {
      if (FILE_X("POPRAWA.TXT") && PRAWA(13)) {
        _OKNO_("POMYLONO DATE !!!");
      } else {
        _OKNO_("NIE MASZ PRAWA !!!!");
        return false;
      }
    }
  }
  // A sale dated before the previous document of its type.
  if (TYP().sprzedaz() && KLUCZ != 1) {
    const long nr = NRD_LICZBA(M_NRD);
    xbase::WorkArea* dowod = store::AREA(6);
    if (nr > 1 && dowod != nullptr) {
      const Result<bool> poprzedni = SZUKAJ_W(*dowod, 1, M_RD + NRD_TEKST(nr - 1));
      if (!poprzedni.ok())
        return store::show_failure("Nie sprawdzilem daty poprzedniego dowodu", poprzedni.error());
      if (*poprzedni) {
        const Date poprz = Date::from_dbf(dowod->date("DATA"));
        if (poprz > M_DATA) {
          const std::string nazwa = ALLTRIM(M_RD) + "-" + ALLTRIM(NRD_TEKST(nr - 1));
          _OKNO_("1. KONFLIKT DAT z: " + nazwa);
          if (!W_OKRESIE(poprz)) {
            _OKNO_("2. Puszczam bo uszkodzona baza");
          } else if (M_DATA == Date::today() || PRAWA(1)) {
            _OKNO_("2. Popraw date na: " + nazwa);
            _OKNO_("3. Puszczam wyjatkowo");
          } else {
            return false;
          }
        }
      }
    }
  }
  if (M_DATA_FA.empty()) M_DATA_FA = M_DATA;
  USTAL_TERMIN();
  return true;
}

bool SPR_SPZ(bool g) {
  if (g || gora()) return true;
  const trade::TypDowodu& t = TYP();
  M_SPZ = UPPER(PADR(M_SPZ, 1));
  if (t.korekta() && M_SPZ == "B") {
    M_TEZ = 0;
    return true;
  }
  if (KLUCZ == 0) {
    const size_t p = t.opis.find("SPZ=");
    if (p != std::string::npos && p + 4 < t.opis.size() &&
        std::string("PGBCTFKHN").find(t.opis[p + 4]) != std::string::npos) {
      M_SPZ = t.opis.substr(p + 4, 1);
      M_TEZ = M_SPZ == "H" ? 90 : 0;
    }
    const size_t q = t.opis.find("TEZ=");
    if (q != std::string::npos) M_TEZ = VAL(t.opis.substr(q + 4, 3));
    if (t.sprzedaz() && M_SPZ == "G") {
      M_TEZ = 0;
      USTAL_TERMIN();
      return true;
    }
    // A sale paid as the customer's card says passes with the header's term.
    if (t.sprzedaz() && !ALLTRIM(M_ODB).empty() && SZUKAJ_KONTRAHENTA(M_ODB) &&
        PADR(store::AREA()->str("SPZ"), 1) == M_SPZ) {
      USTAL_TERMIN();
      return true;
    }
    if (t.s_z == "D" || t.wewnetrzny_xy()) {
      const bool wz = ALLTRIM(M_RD) == "WZ" || (t.s_z == "D" && t.po_cenie_zakupu());
      if (wz) {
        M_SPZ = "B", M_TEZ = 0;
      } else if (M_SPZ == "T") {
        M_TEZ = 1;
      } else if (M_SPZ != "B" && M_SPZ != "N" && M_SPZ != "G") {
        M_SPZ = "T", M_TEZ = 1;
      } else {
        M_TEZ = 0;
      }
    }
  }
  if (ALLTRIM(M_SPZ).empty()) {
    _OKNO_("JAKI JEST SPOSOB ZAPťATY ?"_cp);
    if (t.sprzedaz() || t.zakup()) {
      M_SPZ = "T";
    } else {
      M_SPZ = "B";
    }
    M_TEZ = 0;
    return false;
  }
  if (std::string("PGBCTFKHND").find(M_SPZ) == std::string::npos) {
    _OKNO_("ZALECANE SYMBOLE : P,G,B,C,T,F,K,H,N,D");
    return false;
  }
  if ((M_SPZ == "P" || M_SPZ == "F" || M_SPZ == "T") && M_TEZ == 0) {
    M_TEZ = J_TEZ;
  } else if (M_SPZ == "H") {
    M_TEZ = 90;
  } else if (M_SPZ != "P" && M_SPZ != "F" && M_SPZ != "T") {
    M_TEZ = 0;
  }
  if (ALLTRIM(M_RD) == "WZ" && !FILE_X("WZ_SPZ.TXT")) M_SPZ = "B", M_TEZ = 0;
  // A new sale correction without its remark yet: the place is shown.
  if (KLUCZ == 0 && t.korekta_sprzedazy() && ALLTRIM(M_ODBIORCA).empty()) say(5, 30, "--------");
  USTAL_TERMIN();
  return true;
}

bool SPR_TERMIN() {
  if (gora()) return true;
  if (M_TERMIN.empty()) {
    USTAL_TERMIN();
    return true;
  }
  // The due date typed instead of the term: the term follows from it.
  if (M_TERMIN < M_DATA) return false;
  const int tez = M_TERMIN - M_DATA;
  if (tez > 999) return false;
  M_TEZ = (M_SPZ == "G" || M_SPZ == "B" || M_SPZ == "N") ? 0 : tez;
  USTAL_TERMIN();
  say(2, 53, STR(M_TEZ, 3));
  return true;
}

bool SPR_TEZ() {
  if (M_SPZ == "G" || M_SPZ == "B" || M_SPZ == "N") M_TEZ = 0;
  if (M_SPZ == "H" && FILE_X("SPZ_H.TXT")) M_TEZ = 90;
  if (M_TEZ < 0) M_TEZ = 0;
  if (M_TEZ > 999) return false;
  USTAL_TERMIN();
  return true;
}

bool SPR_MAG(bool g) {
  M_MAG = UPPER(PADR(M_MAG, 1));
  const std::string lista = ALLTRIM(rights::M_NR_MAG);
  if (!lista.empty() && M_MAG != " " && lista.find(M_MAG) == std::string::npos) {
    _OKNO_("To nie jest twoj magazyn!");
    return false;
  }
  if (g || gora()) return true;
  if (M_MAG == " " || M_MAG == "0") {
    _OKNO_("MUSISZ WPISAC NR MAGAZYNU");
    return false;
  }
  // The stock cards stand on the warehouse for the line entry.
  if (xbase::WorkArea* as = store::AREA(2); as != nullptr) {
    const Result<bool> jest = SZUKAJ_W(*as, 1, M_MAG, true);
    if (!jest.ok()) return store::show_failure("Kartoteka towarow", jest.error());
  }
  // A card sale of the receipt type without a partner: the card placeholder.
  if (KLUCZ == 0 && TYP().paragon() && M_SPZ == "C" && ALLTRIM(M_ODB).empty()) {
    M_ODB = FILE_X("POLKARD.---") ? "DETAL   " : (FILE_X("ESERVICE.TXT") ? "ESERVICE" : "POLKARD ");
    if (!KARTA_ZASTEPCZA(M_ODB, true)) return false;
    say(2, 72, M_ODB);
  }
  return true;
}

bool SPR_ODB() {
  if (gora()) return true;
  const trade::TypDowodu& t = TYP();
  const std::string wpisany = M_ODB;
  M_ODB = PADR(LTRIM(M_ODB), 8);
  if (ALLTRIM(M_ODB).empty()) {
    if (ALLTRIM(M_RD) == "ZAM") {
      _OKNO_("KTO ZAMAWIA ??");
      _OKNO_("KTO ZAMAWIA ??");
      return false;
    }
    if (M_RD[0] == 'W') {
      _OKNO_("KOMU DAJESZ ??");
      _OKNO_("KOMU DAJESZ ??");
      if (KLUCZ != 2) return false;
      M_ODB = "DETAL   ";
      if (!KARTA_ZASTEPCZA(M_ODB)) return false;
    }
    if (M_SPZ == "C" && ALLTRIM(M_ODB).empty()) {
      M_ODB =
          FILE_X("POLKARD.---") ? "DETAL   " : (FILE_X("ESERVICE.TXT") ? "ESERVICE" : "POLKARD ");
      if (!KARTA_ZASTEPCZA(M_ODB, true)) return false;
      say(2, 72, M_ODB);
      return true;  // a placeholder: no card data, no panel
    }
    if (ALLTRIM(M_ODB).empty()) return true;
  } else if (KOD_DO_WYBORU(wpisany)) {
    // A short code (or one typed with leading blanks) is a start for the
    // picker; no choice leaves the header without a partner.
    M_ODB = PADR(ZO_HELP(wpisany), 8);
    say(2, 72, M_ODB);
    if (ALLTRIM(M_ODB).empty()) {
      if (ALLTRIM(reg::M_NODB).empty()) {
        M_ODBIORCA.assign(150, ' ');
        M_ODBIORC1.assign(50, ' ');
      }
      return true;
    }
  }
  const PartnerCard karta = look_up_partner_card(M_ODB);
  // A card busy elsewhere or unreadable keeps the code in the field: Enter
  // tries again.
  if (karta == PartnerCard::kBusy || karta == PartnerCard::kError) return false;
  if (karta == PartnerCard::kMissing) {
    // A code asked about once in this header and typed again (or passed
    // again when the form repeats) is taken as it stands, without a card.
    if (M_ODB == ASKED_PARTNER_CODE) return true;
    ASKED_PARTNER_CODE = M_ODB;
    _OKNO_("BRAK KONTRAHENTA O PODANYM KODZIE");
    if (!OKNO("CZY WPISAC GO DO KATALOGU ?", "T")) {
      M_ODB = std::string(8, ' ');
      return false;
    }
    reg::ZO_ZER();
    reg::M_ODB = M_ODB;
    DOP_ODB = true;
    return NOWY_ODB();
  }
  // A placeholder partner (receipts, card payments, cash transfers) is no
  // partner to take data from: no card data, no panel.
  for (const char* zastepczy : {"PARAGON ", "DETAL   ", "POLKARD ", "ESERVICE"})
    if (M_ODB == zastepczy) return true;
  // The card's data replace the header's.
  reg::ZO_READ();
  if (t.sprzedaz() && KLUCZ == 0) {
    const std::string litera = PADR(reg::M_SPZ, 1);
    // On the header's first entry, a card whose term or payment differs
    // from the header's gives its own; re-edited from the lines, the
    // header keeps what the operator set.
    const bool inna = (reg::M_TEZ > 0 && reg::M_TEZ != M_TEZ) ||
                      (std::string("PTFHG").find(litera) != std::string::npos && litera != M_SPZ);
    if (E_PAR == 0 && inna &&
        (litera == "F" || ((FILE_X("SPZZMIEN.TXT") || rights::PRAWA1(1)) && litera != " "))) {
      M_SPZ = std::string("GTHFBPC").find(litera) == std::string::npos ? "G" : litera;
      M_TEZ = M_SPZ == "G" ? 0 : reg::M_TEZ;
      _OKNO_("Zmieniam termin zaplaty " + M_SPZ + ALLTRIM(STR(M_TEZ, 3)), 1);
      USTAL_TERMIN();
      say(2, 51, M_SPZ);
    } else if (E_PAR == 0 && litera == M_SPZ && (litera == "P" || litera == "T") && reg::M_TEZ > 0 &&
               M_TEZ > 0 && reg::M_TEZ != M_TEZ) {
      // The header already pays as the card: the card's term.
      M_TEZ = reg::M_TEZ;
      USTAL_TERMIN();
    }
    if (FILE_X("LIMIT.TXT") && litera != " ") {
      const std::string karta = litera + ALLTRIM(STR(reg::M_TEZ, 3));
      if (ALLTRIM(M_RD) == "ZAM")
        _OKNO_("Odbiorca ma spz." + litera + ", termin " + ALLTRIM(STR(reg::M_TEZ, 3)) + " dni", 2);
      if (litera != M_SPZ || (reg::M_TEZ > 0 && reg::M_TEZ != M_TEZ))
        _OKNO_("Zmien termin zaplaty " + karta, 2);
    }
    if (FILE_X("RABAT.SD") && ALLTRIM(M_ODBIORCA).empty()) M_ODBIORCA = PADR(reg::M_NOTES, 150);
  }
  if (t.ma("ROLNIK") && ALLTRIM(M_ODBIORCA).empty()) M_ODBIORCA = PADR(reg::M_NOTES, 150);
  say(4, 30, lit(reg::M_NODB, 50));
  DOP_ODB = true;
  if (!NOWY_ODB()) return false;
  POKAZ_RABATY();
  return true;
}

namespace {

bool faktura_sprzedazy() {
  const trade::TypDowodu& t = TYP();
  return (t.rozchod() || t.korekta()) && t.sprzedaz() && M_RD[0] == 'F' && M_RD != J_SD;
}

// The exemptions from the tax-number rules.
bool bez_nipu() {
  const trade::TypDowodu& t = TYP();
  const std::string rd = ALLTRIM(M_RD);
  if ((rd == "FD" || rd == "FZ") && M_NB == "B") return true;
  if (FILE_X("PUSTYNIP.TXT")) return true;
  return M_RD[0] == 'F' && t.ma("PUSTYNIP");
}

}  // namespace

bool VAT_NODB(int klawisz) {
  // Types with a dash in their code (internal invoice variants) skip it.
  if (!faktura_sprzedazy() || M_RD.find('-') != std::string::npos) return true;
  if (ALLTRIM(reg::M_NODB).empty()) {
    _OKNO_("Wpisz nazwe i nr identyfikacyjny !");
    return false;
  }
  if ((klawisz == PGUP || klawisz == PGDN) && ALLTRIM(reg::M_REGON).empty() &&
      !ALLTRIM(M_ODB).empty() && !bez_nipu()) {
    _OKNO_("Wpisz NIP !!");
    if (!TYP().ma("[FISK]")) return false;
  }
  return true;
}

bool VAT_REGON() {
  if (!faktura_sprzedazy()) return true;
  if (bez_nipu()) return true;
  const std::string nip = ALLTRIM(reg::M_REGON);
  if (nip.empty()) {
    _OKNO_("Wpisz NIP !");
    return TYP().ma("[FISK]");
  }
  std::string cyfry;
  for (char c : nip)
    if (c != ' ' && c != '-') cyfry += c;
  const std::string kraj = ALLTRIM(reg::M_NIP_KRAJ);
  if ((kraj.empty() || kraj == "PL") && cyfry.size() < 10) {
    _OKNO_("Niepoprawny NIP !");
    return true;
  }
  (void)reg::ZLY_NIP(nip);  // a warning only: the field is accepted either way
  return true;
}

bool FV_RU_(bool g) {
  const trade::TypDowodu& t = TYP();
  if (KLUCZ == 0 && t.korekta_sprzedazy() && !ALLTRIM(M_ODBIORCA).empty() &&
      M_ODBIORCA.find("DNIA") == std::string::npos) {
    // The corrected invoice: the remark's first 8 characters, type = the
    // correction type's first two letters.
    const std::string nrd = PADL(ALLTRIM(M_ODBIORCA.substr(0, 8)), 8);
    const std::string rd = M_RD.substr(0, 2) + " ";
    xbase::WorkArea* dowod = store::AREA(6);
    const Result<bool> faktura =
        dowod != nullptr ? SZUKAJ_W(*dowod, 1, rd + nrd) : Result<bool>(false);
    if (!faktura.ok()) return store::show_failure("Nie moge czytac naglowkow", faktura.error());
    if (*faktura) {
      if (ALLTRIM(M_ODB).empty()) {
        M_ODB = PADR(dowod->str("ODB"), 8);
        reg::M_NODB = dowod->str("NODB");
        if (dowod->has("NODB1")) reg::M_NODB1 = dowod->str("NODB1");
        reg::M_UODB = dowod->str("UODB");
        reg::M_KODB = dowod->str("KODB");
        reg::M_MODB = dowod->str("MODB");
        reg::M_REGON = dowod->str("REGON");
        if (dowod->has("NIP_KRAJ")) reg::M_NIP_KRAJ = dowod->str("NIP_KRAJ");
        // An invoice without a code or a second name line: its remark is
        // the second name line.
        if (ALLTRIM(M_ODB).empty() && ALLTRIM(reg::M_NODB1).empty())
          reg::M_NODB1 = PADR(dowod->str("ODBIORCA"), 50);
        // A customer's correction is paid as the customer's card says.
        if (PADR(TYP().kto, 1) == "O" && SZUKAJ_KONTRAHENTA(M_ODB) &&
            !ALLTRIM(store::AREA()->str("SPZ")).empty()) {
          M_SPZ = PADR(store::AREA()->str("SPZ"), 1);
          M_TEZ = store::AREA()->has("TEZ") ? store::AREA()->num("TEZ") : 0;
          USTAL_TERMIN();
        }
      }
      if (dowod->has("ODBIORC1")) M_ODBIORC1 = PADR(dowod->str("ODBIORC1"), 50);
      const std::string data = Date::from_dbf(dowod->date("DATA")).to_text();
      xbase::WorkArea* dow = store::AREA(5);
      const Result<bool> linie = dow != nullptr ? SZUKAJ_W(*dow, 1, rd + nrd) : Result<bool>(false);
      if (!linie.ok()) return store::show_failure("Nie moge czytac pozycji", linie.error());
      if (*linie) {
        ZMIANA_KLUCZA = true;
        const std::string u = ALLTRIM(M_ODBIORCA);
        M_ODBIORCA = PADR(u.find('/') != std::string::npos ? u + " Z DNIA " + data
                                                           : PADR(u, 8) + "Z DNIA " + data,
                          150);
      }
    }
  } else if (KLUCZ == 0 && M_ODBIORCA.find("DNIA") != std::string::npos && t.korekta_sprzedazy()) {
    // Only a new correction takes its lines from the invoice it names: one
    // called up for correction brings its own.
    ZMIANA_KLUCZA = true;
  }
  // Purchases need the supplier's invoice number, corrections the number
  // of the invoice corrected.
  const bool wymagane = (t.zakup() && t.przychod()) || t.korekta_sprzedazy() || t.korekta_zakupu();
  if (wymagane && ALLTRIM(M_ODBIORCA).empty() && !g && !gora() && ekran().last_key() != ESC) {
    return false;
  }
  return true;
}

namespace {

// The partner's card fields the panel writes straight into an existing
// card: the remarks, the delivery note and the licence dates. A card that
// cannot be locked within a second keeps them as they were (said).
void zapisz_uwagi_karty() {
  if (ALLTRIM(M_ODB).empty() || !SZUKAJ_KONTRAHENTA(M_ODB)) return;
  xbase::WorkArea* k = store::AREA();
  struct Pole {
    const char* nazwa;
    std::string wartosc;
  };
  std::vector<Pole> tekst = {{"NOTES", reg::M_NOTES}, {"MIEJSCE", reg::M_MIEJSCE}};
  std::vector<std::pair<const char*, Date>> daty = {{"DATA_KON", reg::M_DATA_KON},
                                                     {"DATA_KO2", reg::M_DATA_KO2}};
  bool inne = false;
  for (const Pole& p : tekst)
    if (k->has(p.nazwa) && TRIM(k->str(p.nazwa)) != TRIM(p.wartosc)) inne = true;
  for (const auto& [n, d] : daty)
    if (k->has(n) && Date::from_dbf(k->date(n)) != d) inne = true;
  if (!inne) return;
  if (!store::REC_LOCK(1)) {
    _OKNO_("Karta " + ALLTRIM(M_ODB) + " zajeta - uwagi nie zapisane", 2);
    return;
  }
  store::Writes w;
  for (const Pole& p : tekst)
    if (k->has(p.nazwa)) w += k->put_str(p.nazwa, p.wartosc);
  for (const auto& [n, d] : daty)
    if (k->has(n)) w += k->put_date(n, d.to_dbf());
  w += k->commit();
  w += k->unlock();
  store::shown_if_failed("Nie zapisalem uwag kontrahenta " + ALLTRIM(M_ODB), w.status());
}

// The number of discount fields of the customers' register (0 elsewhere).
int pola_rabatu() {
  if (PADR(TYP().kto, 1) != "O") return 0;
  xbase::WorkArea* zo = store::AREA(SLOT_KONTRAHENTA());
  if (zo == nullptr || !zo->has("RABAT")) return 0;
  return zo->has("RABAT3") ? 3 : (zo->has("RABAT2") ? 2 : 1);
}

}  // namespace

bool NOWY_ODB() {
  if (reg::M_NODB.find("NIE CZYNNY") != std::string::npos) {
    const auto zapis = ekran().save(0, 0, 0, 79);
    say(0, 0, PADR("*** Klient " + ALLTRIM(M_ODB) + " nie jest czynnym podatnikiem VAT ***", 80));
    ekran().wait(2);
    ekran().restore(zapis);
    _OKNO_("Klient nie jest czynnym podatnikiem");
  }
  const trade::TypDowodu& t = TYP();
  xbase::WorkArea* rejestr = store::AREA(SLOT_KONTRAHENTA());
  auto ma = [&](std::string_view pole) { return rejestr != nullptr && rejestr->has(pole); };
  const bool klienci = PADR(t.kto, 1) == "O";
  const bool sprzedaz = t.sprzedaz();
  const bool koncesja = FILE_X("KONCESJA.TXT") && PRAWA(7) && ma("DATA_KON");
  const int rabaty = pola_rabatu();
  // The panel: a frame from row 4, each field on its own row.
  constexpr int kGora = 4, kDol = 14;
  console::ScreenRegion zachowany = ekran().save(kGora, 0, kDol, 79);
  ekran().clear(kGora, 0, kDol, 79);
  say(kGora, 0, std::string(80, '\xDF'));
  say(kDol, 0, std::string(80, '\xDC'));
  reg::M_NODB = PADR(reg::M_NODB, 50);
  reg::M_NODB1 = PADR(reg::M_NODB1, 50);
  reg::M_KODB = PADR(reg::M_KODB, 6);
  reg::M_MODB = PADR(reg::M_MODB, 20);
  const int dl_ulicy =
      ma("UODB") ? rejestr->structure().field(rejestr->structure().index_of("UODB")).len : 25;
  reg::M_UODB = PADR(reg::M_UODB, dl_ulicy);
  reg::M_REGON = PADR(reg::M_REGON, 13);
  reg::M_NIP_KRAJ = PADR(reg::M_NIP_KRAJ, 2);
  reg::M_TEL = PADR(reg::M_TEL, 20);
  reg::M_KIER = PADR(reg::M_KIER, 3);
  reg::M_KOMU = PADR(reg::M_KOMU, 8);
  reg::M_NOTES = PADR(reg::M_NOTES, 60);
  reg::M_MIEJSCE = PADR(reg::M_MIEJSCE, 60);
  reg::M_BODB = PADR(reg::M_BODB, 30);
  reg::M_NRBO = PADR(reg::M_NRBO, 40);
  say(5, 0, "Nazwa kontrahenta           :");
  say(7, 0, "Kod pocztowy, miejscowosc   :");
  say(8, 0, "Ulica                       :");
  say(9, 0, "Nr identyfikacyjny..........:");
  say(10, 0, "Tel:");
  say(10, 27, "Kier.:");
  say(12, 0, "Bank i nr r-ku  :");
  if (klienci) say(8, 57, "Kod opiekuna:");
  if (sprzedaz) {
    say(11, 0, "Uwagi:");
    say(11, 44, "DOST.");
  }
  if (koncesja) {
    say(13, 0, "Koncesja p.");
    say(13, 23, "w.");
  }
  if (klienci && ma("KOD_POD") && !ALLTRIM(reg::M_KOD_POD).empty())
    say(13, 40, "KOD PODMIOTU: " + ALLTRIM(reg::M_KOD_POD));
  // Discounts: edited with right 1, otherwise only shown.
  const bool rabat_edytowalny = PRAWA(1);
  if (rabaty > 0) say(9, 48, rabaty == 3 ? "Rab" : (rabaty == 2 ? "Rabaty:" : "Rabat:"));
  const int kol_rabatu = rabaty == 3 ? 52 : 56;
  if (!rabat_edytowalny) {
    std::string r;
    for (double v : {reg::M_RABAT, reg::M_RABAT2, reg::M_RABAT3}) {
      if (static_cast<int>(r.size()) / 7 >= rabaty) break;
      r += TRANSFORM(v, "999.99") + " ";
    }
    if (rabaty > 0) say(9, kol_rabatu, r);
  }
  const bool nip_edytowalny = ALLTRIM(reg::M_REGON).empty() || M_ODB.substr(0, 3) == "POL" ||
                              J_ED_NIP == "T" || t.ma("EXPORT") || t.ma("WALUT");
  if (!nip_edytowalny) say(9, 30, reg::M_NIP_KRAJ + " " + reg::M_REGON);
  ui::Form f;
  int klawisz = ENTER;
  f.text(5, 30, reg::M_NODB, "@!").valid([&] { return VAT_NODB(ekran().last_key()); });
  if (ma("NODB1")) f.text(6, 30, reg::M_NODB1, "@!");
  f.text(7, 30, reg::M_KODB, "99-999");
  f.text(7, 37, reg::M_MODB);
  f.text(8, 30, reg::M_UODB, "@S26");
  if (klienci) f.text(8, 71, reg::M_KOMU, "@!");
  const bool prefiks = store::AREA(6) != nullptr && store::AREA(6)->has("NIP_KRAJ");
  if (prefiks)
    f.text(9, 30, reg::M_NIP_KRAJ, "!!").when([=] { return nip_edytowalny; }).hide_when_skipped();
  f.text(9, 33, reg::M_REGON).when([=] { return nip_edytowalny; }).hide_when_skipped().valid([] {
    return VAT_REGON();
  });
  if (rabat_edytowalny && rabaty > 0) {
    f.number(9, kol_rabatu, reg::M_RABAT, "999.99");
    if (rabaty > 1) f.number(9, kol_rabatu + 7, reg::M_RABAT2, "999.99");
    if (rabaty > 2) f.number(9, kol_rabatu + 14, reg::M_RABAT3, "999.99");
  }
  f.text(10, 5, reg::M_TEL);
  f.text(10, 34, reg::M_KIER, "@!");
  if (sprzedaz) {
    f.text(11, 7, reg::M_NOTES, "@S36");
    f.text(11, 50, reg::M_MIEJSCE, "@S30");
  }
  if (koncesja) {
    f.date(13, 12, reg::M_DATA_KON);
    f.date(13, 26, reg::M_DATA_KO2);
  }
  f.text(12, 18, reg::M_BODB, "@S20");
  f.text(12, 39, reg::M_NRBO);
  // The panel is read without confirmation on leaving its fields.
  const bool ok = f.read();
  klawisz = f.last_key();
  ekran().restore(zachowany);
  if (!ok || klawisz == ESC) {
    if (faktura_sprzedazy() && (ALLTRIM(reg::M_NODB).empty() || ALLTRIM(reg::M_REGON).empty())) {
      ekran().push_key(ESC);
      return false;
    }
  }
  if (ALLTRIM(reg::M_NODB).empty()) {
    M_ODB = std::string(8, ' ');
    return true;
  }
  // What the panel writes straight into an existing card, whatever else
  // of the card changes.
  if (ok && klawisz != ESC) zapisz_uwagi_karty();
  reg::M_ODB = M_ODB;
  reg::PanelKontrahenta panel;
  panel.kto = PADR(t.kto, 1)[0];
  panel.klucz = KLUCZ;
  panel.zmieniony = DOP_ODB;
  panel.klawisz = klawisz;
  panel.opis = t.opis;
  panel.odbiorca = M_ODBIORCA;
  bool created = false;
  const reg::WynikPanelu w = reg::SPR_NODB(panel, &created);
  if (w == reg::WynikPanelu::kBlad) return false;
  if (w == reg::WynikPanelu::kZostan) return false;
  if (w == reg::WynikPanelu::kBezKontrahenta) M_ODB = std::string(8, ' ');
  if (w == reg::WynikPanelu::kIstniejacy || w == reg::WynikPanelu::kZapisany) M_ODB = reg::M_ODB;
  // Only a card this document made is noted should the document be
  // abandoned; an existing card merely updated is not new.
  if (w == reg::WynikPanelu::kZapisany && created) NOWE_KARTY_DOKUMENTU.push_back(M_ODB);
  say(2, 72, M_ODB);
  say(4, 30, lit(reg::M_NODB, 50));
  return true;
}

namespace {

void rysuj_ekran(int mode) {
  ekran().clear_screen();
  say(0, 0, TYTUL_EKRANU(mode));
  say(1, 0, "\xDA" + std::string(78, '\xC4') + "\xBF");
  say(2, 0,
      "Rd:     \xB3 Nr:         \xB3 Data:           \xB3P\x9C"
      "atnosc:      \xB3 Mag:   \xB3 Kod:         ");
  say(3, 0, "\xC0" + std::string(78, '\xC4') + "\xD9");
  say(4, 0, "Nazwa kontrahenta           :");
  say(5, 0, etykieta_uwag());
  if (TYP().korekta_sprzedazy()) say(6, 0, "Przyczyna korekty _ _ _ _ _ :");
  say(9, 0,
      " Lp\xB3INDEKS  \xB3NAZWA                         \xB3  ILOSC  \xB3   CENA  \xB3 %  \xB3  "
      "WARTOSC  ");
  say(24, 0, PADR("F1-Pomoc", 69) + "Esc-Wyjscie");
}

}  // namespace

void SAY_PELNY_NAG() {
  say(2, 4, M_RD);
  say(2, 13, M_NRD);
  say(2, 30, M_DATA.to_text());
  say(2, 51, PADR(M_SPZ, 1));
  say(2, 53, STR(M_TEZ, 3));
  say(2, 63, PADR(M_MAG, 1));
  say(2, 72, M_ODB);
  say(4, 30, lit(reg::M_NODB, 50));
  say(5, 30, lit(M_ODBIORCA, 50));
  USTAL_TERMIN();
}

bool PO_KARCIE() {
  if (ALLTRIM(M_ODB).empty() || !SZUKAJ_KONTRAHENTA(M_ODB)) return true;
  reg::ZO_READ();
  xbase::WorkArea* k = store::AREA();
  store::Writes w;
  bool pisz = false;
  // A Slovak prefix before a number written with a dash is no prefix.
  if (ALLTRIM(reg::M_NIP_KRAJ) == "SK" && reg::M_REGON.find('-') != std::string::npos &&
      k->has("NIP_KRAJ")) {
    reg::M_NIP_KRAJ = "  ";
    pisz = true;
  }
  // A farmer's remark (his identity card or herd number) is kept on his card.
  const bool rolnik = TYP().ma("ROLNIK") && !ALLTRIM(M_ODBIORCA).empty() && k->has("NOTES") &&
                      TRIM(k->str("NOTES")) != TRIM(M_ODBIORCA.substr(0, 60));
  if (!pisz && !rolnik) return true;
  if (!store::REC_LOCK(1)) {
    _OKNO_("Karta " + ALLTRIM(M_ODB) + " zajeta - nie poprawiona", 2);
    return true;  // the header goes on with the values read
  }
  if (pisz) w += k->put_str("NIP_KRAJ", reg::M_NIP_KRAJ);
  if (rolnik) {
    reg::M_NOTES = PADR(M_ODBIORCA, 60);
    w += k->put_str("NOTES", reg::M_NOTES);
  }
  w += k->commit();
  w += k->unlock();
  return store::shown_if_failed("Nie zapisalem karty " + ALLTRIM(M_ODB), w.status());
}

void POKAZ_RABATY() {
  const trade::TypDowodu& t = TYP();
  if (!t.sprzedaz()) return;
  const int n = pola_rabatu();
  if (n == 3) {
    say(5, 58, "Rab." + TRANSFORM(reg::M_RABAT, "999.99") + TRANSFORM(reg::M_RABAT2, "999.99") +
                   TRANSFORM(reg::M_RABAT3, "999.99"));
  } else if (n == 2) {
    say(5, 64, "Rab." + TRANSFORM(reg::M_RABAT, "999.99") + TRANSFORM(reg::M_RABAT2, "999.99"));
  } else if (n == 1) {
    say(5, 68, "Rabat:" + TRANSFORM(reg::M_RABAT, "999.99"));
  }
  if (t.ma("KIER")) say(4, 71, "Kier. " + PADR(reg::M_KIER, 3));
}

bool ED_NAG(int param) {
  // A given document of modes 1 and 2 is called up (and guarded) first.
  if (param == 1 && KLUCZ != 0 && E_PAR == 0 && !SPR_NRD()) return false;
  reg::M_RABAT = reg::M_RABAT2 = reg::M_RABAT3 = 0;
  od_nowa = false;
  for (;;) {
    KANTY = false;
    const bool nowy = KLUCZ == 0;
    ui::Form f;
    // Type: fixed once the number is reserved, or when re-edited.
    const bool rd_edytowalny = !(DRUK_F || (E_PAR != 0 && !(nowy && rights::PRAWA1(1))));
    f.text(2, 4, M_RD, "!!!").when([=] { return rd_edytowalny; }).valid([] {
      rd_z_formularza = true;
      const bool ok = SPR_RD();
      rd_z_formularza = false;
      return ok;
    });
    // A taken-up pro forma keeps its number: there is none to call up.
    f.text(2, 13, M_NRD, "99999999").when([=] { return !nowy && E_PAR == 0 && !ZMIANA_KLUCZA; }).valid([] {
      return SPR_NRD();
    });
    // View only; a pro forma called up for correction is shown first and
    // edited from the lines.
    const bool tylko_pokaz = KLUCZ == 1 || (KLUCZ == 2 && E_PAR == 0 && TYP().ma("PROFORMA"));
    f.date(2, 30, M_DATA).when([=] { return !tylko_pokaz; }).valid([] { return SPR_DATA(); });
    f.text(2, 51, M_SPZ, "!").when([=] { return !tylko_pokaz; }).valid([] { return SPR_SPZ(); });
    // The due date instead of the term, on purchases and "SPZ=" types.
    f.date(1, 46, M_TERMIN)
        .when([=] { return !tylko_pokaz && (TYP().zakup() || TYP().ma("SPZ=")); })
        .valid([] { return SPR_TERMIN(); });
    f.number(2, 53, M_TEZ, "999").when([=] { return !tylko_pokaz; }).valid([] {
      return SPR_TEZ();
    });
    f.text(2, 63, M_MAG, "!").when([=] { return !tylko_pokaz; }).valid([] { return SPR_MAG(); });
    // The tax number first, while there is no partner code: the card of
    // the number gives the code.
    reg::M_REGON = PADR(reg::M_REGON, 13);
    f.text(1, 67, reg::M_REGON)
        .when([=] {
          const std::string kto = PADR(TYP().kto, 1);
          return !tylko_pokaz && J_GETNIP == "T" && ALLTRIM(M_ODB).empty() &&
                 (kto == "O" || kto == "D" || kto == "F") && !TYP().korekta();
        })
        .valid([] {
          if (gora() || ALLTRIM(reg::M_REGON).empty()) return true;
          if (reg::SPR_NIP(PADR(TYP().kto, 1)[0], M_DATA)) {
            M_ODB = PADR(reg::M_ODB, 8);
            say(2, 72, M_ODB);
          }
          return true;
        });
    f.text(2, 72, M_ODB, "@!").when([=] { return !tylko_pokaz; }).valid([] { return SPR_ODB(); });
    reg::M_NODB = PADR(reg::M_NODB, 50);
    f.text(4, 30, reg::M_NODB, FILE_X("LITERY_M.TXT") ? "" : "@!")
        .when([=] { return !tylko_pokaz; })
        .valid([] { return VAT_NODB(ekran().last_key()); });
    // The remark keeps its 150 characters, 50 shown at a time; the partner
    // checks may fill or clear it before the field is reached.
    M_ODBIORCA = PADR(M_ODBIORCA, 150);
    // Shown only once the lines are there: a sale's remark naming its issue
    // notes or receipts (posting cancels those it names), a "PZ"'s naming
    // returns.
    f.text(5, 30, M_ODBIORCA, "@S50")
        .when([=] {
          const bool wz = TYP().sprzedaz() &&
                          (M_ODBIORCA.substr(0, 2) == "WZ" || M_ODBIORCA.substr(0, 2) == "SD");
          const bool zz = ALLTRIM(M_RD) == "PZ" && M_ODBIORCA.substr(0, 3) == "ZZ ";
          return !tylko_pokaz && !(E_PAR != 0 && (wz || zz));
        })
        .valid([] { return FV_RU_(); });
    M_ODBIORC1 = PADR(M_ODBIORC1, 50);
    f.text(6, 30, M_ODBIORC1).when([=] {
      return !tylko_pokaz && TYP().sprzedaz() && ALLTRIM(M_RD) != "ZAM";
    });
    // Purchases: the supplier's invoice date, and on import or export
    // purchases with a currency in the header its currency, rate and amount.
    // Other types do not show these fields at all.
    const int kol_fv = FILE_X("AS_ZB.DBF") ? 61 : 12;
    auto zakup = [] { return TYP().zakup(); };
    auto waluta = [zakup] {
      xbase::WorkArea* naglowki = store::AREA(6);
      return zakup() && (TYP().ma("IMPORT") || TYP().ma("EXPORT")) && naglowki != nullptr &&
             naglowki->has("WALUTA");
    };
    if (zakup()) say(6, kol_fv, "Data FV:");
    f.date(6, kol_fv + 9, M_DATA_FA)
        .when([=] { return !tylko_pokaz && zakup(); })
        .hide_when_skipped();
    if (waluta()) {
      say(7, 12, "Waluta: ");
      say(7, 26, "Kurs:");
      say(7, 45, "$$:");
    }
    M_WALUTA = PADR(M_WALUTA, 3);
    f.text(7, 20, M_WALUTA, "!!!")
        .when([=] { return !tylko_pokaz && waluta(); })
        .hide_when_skipped()
        .valid([] { return SPR_WALUTA(); });
    f.number(7, 32, M_KURS, "9999.999999")
        .when([=] { return !tylko_pokaz && waluta(); })
        .hide_when_skipped();
    f.number(7, 49, M_DOLAR, "9999999999.99")
        .when([=] { return !tylko_pokaz && waluta(); })
        .hide_when_skipped();
    f.end_on(PGDN);
    const bool przyjety = f.read();
    if (od_nowa && przyjety) {
      od_nowa = false;
      say(0, 0, PADR(TYTUL_EKRANU(KLUCZ), 80));
      continue;
    }
    if (KANTY) return false;
    if (!przyjety || f.last_key() == ESC) {
      if (!ALLTRIM(reg::M_NODB).empty() && E_PAR == 0 &&
          !OKNO("CZY CHCESZ WYJSC Z TEJ OPCJI ?", "T")) {
        continue;
      }
      return false;
    }
    if (KLUCZ == 1) return true;
    // A remark whose first 20 characters are blank is emptied whole.
    if (ALLTRIM(M_ODBIORCA.substr(0, 20)).empty()) M_ODBIORCA.assign(150, ' ');
    if (ALLTRIM(M_ODBIORC1.substr(0, 20)).empty()) M_ODBIORC1.assign(50, ' ');
    // The partner's card is read again: its data replace the header's.
    const std::string nazwa = reg::M_NODB;
    if (!PO_KARCIE()) continue;
    if (ALLTRIM(reg::M_NODB).empty()) reg::M_NODB = nazwa;
    if (!SPR_DATA()) continue;
    const trade::TypDowodu& t = TYP();
    const bool bez_nazwy = ALLTRIM(reg::M_NODB).empty();
    const bool bez_kodu = ALLTRIM(M_ODB).empty();
    bool wymagany = (t.rozchod() && t.sprzedaz() && M_RD[0] == 'F' && bez_nazwy) ||
                    (t.zakup() && bez_nazwy) || (M_RD[0] == 'W' && bez_nazwy) ||
                    (t.przesuniecie() && bez_kodu) || (M_SPZ != "B" && M_SPZ != "G" && bez_kodu);
    if (t.korekta_sprzedazy()) wymagany = false;
    if (t.przesuniecie() && (bez_kodu || M_ODB[0] == ' ' || M_ODB[0] == '0')) {
      if (t.ma("PARAGON")) {
        M_ODB = "PARAGON ";
        if (!KARTA_ZASTEPCZA(M_ODB)) continue;
      } else {
        _OKNO_("Napisz gdzie przesunac");
        continue;
      }
    } else if (wymagany) {
      if (M_ODBIORCA.substr(0, 4) == "ZAM ") continue;
      _OKNO_("Wpisz dane klienta");
      continue;
    }
    if (M_RD[0] == 'F' && t.sprzedaz() && bez_kodu &&
        reg::M_NODB.find("NIP") == std::string::npos) {
      TONE(800, 2);
      TONE(800, 2);
      _OKNO_("Wpisz NIP !!", 5);
    }
    if (FILE_X("NIP_NASZ.TXT") && nowy && bez_kodu &&
        (ALLTRIM(M_RD) == "WZ" || (t.rozchod() && t.s_z == "D"))) {
      _OKNO_(TRIM(rights::M_NAZWISKO) + " komu wydajesz ?");
      continue;
    }
    POKAZ_RABATY();
    return true;
  }
}

bool EKRAN(int mode, std::string_view rd, std::string_view nrd, bool prepared) {
  ASKED_PARTNER_CODE.clear();
  if (!rd.empty()) {
    M_RD = PADR(rd, 3);
    TYP_ODSWIEZ();
  }
  rysuj_ekran(mode);
  bool ok;
  if (!rd.empty()) {
    M_NRD = PADL(ALLTRIM(nrd), 8);
    E_PAR = 0;
    // Nothing of the previous document's partner comes along.
    reg::ZO_ZER();
    say(2, 4, M_RD);
    say(2, 13, M_NRD);
    ekran().push_key(PGDN);
    ok = ED_NAG(1);
  } else {
    if (!PUSTY_NAG()) return false;
    if (KLUCZ == 0 && !SPR_RD()) return false;
    say(2, 4, M_RD);
    say(2, 13, M_NRD);
    say(2, 30, M_DATA.to_text());
    say(2, 51, M_SPZ);
    say(2, 63, M_MAG);
    if (prepared) {
      // Lines prepared by the caller: the header is accepted at once, only
      // the checks run.
      E_PAR = 0;
      ekran().push_key(PGDN);
      ok = ED_NAG(1);
    } else {
      ok = ED_NAG();
    }
  }
  if (!ok) return false;
  LEGENDA_POZYCJI();
  return true;
}

void LEGENDA_POZYCJI() {
  std::string legenda = KLUCZ == 1 ? PADR("F1-Pomoc", 45)
                                   : PADR("F1-Pomoc", 24) + PADR(
                                                                "F4-Edycja nag\x9C"
                                                                "owka",
                                                                21);
  legenda += PADR("F5-DRUK", 24) + "Esc-Wyjscie";
  say(24, 0, PADR(legenda, 80));
  if (TYP().sprzedaz() || TYP().wewnetrzny_xy() || TYP().przesuniecie()) say(24, 11, " F2-Rabat ");
  if (TYP().przychod() && ALLTRIM(M_SPZ) == "G") say(24, 11, "F3-Druk KW");
  if (TYP().zakup()) say(23, 0, "F2-Podglad F6-Roznice groszowe");
}

bool ZMIEN_PODSTAWE_LINII(const std::string& stara_nb, const std::string& nowa_nb) {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  const trade::TypDowodu& t = TYP();
  store::RecordWalk walk(*dd);
  for (walk.top(); walk.more(); walk.next()) {
    const double q = dd->num("ILOSC");
    double cena = dd->num("CENA");
    const std::string kod = dd->str("PODATEK0");
    const double r = trade::STAWKA(kod);
    if (stara_nb == "N" && nowa_nb == "B") cena = NEWROUND(cena * (1 + r / 100), 2);
    if (stara_nb == "B" && nowa_nb == "N") cena = NEWROUND(cena / (1 + r / 100), 2);
    const trade::WartoscLinii w =
        trade::WYLICZ_LINIE(trade::RODZAJ_LINII(t, nowa_nb), q, cena, kod, dd->num("CENA0"));
    store::Writes zapis;
    zapis += dd->put_str("RD", M_RD);
    zapis += dd->put_str("NRD", M_NRD);
    zapis += dd->put_str("R_P", t.r_p);
    zapis += dd->put_str("S_Z", t.s_z);
    zapis += dd->put_str("KTO", t.kto);
    zapis += dd->put_str("NB", nowa_nb);
    zapis += dd->put_num("CENA", cena);
    zapis += dd->put_num("WARTOSC", w.wartosc);
    zapis += dd->put_num("PODATEK", w.podatek);
    zapis += dd->put_num("BRUTTO", w.brutto);
    if (!store::shown_if_failed("Nie zapisalem pozycji " + dd->str("LP"), zapis.status()))
      return false;
  }
  if (!walk.report("Nie przeliczylem pozycji")) return false;
  M_NB = nowa_nb;
  return trade::JAKA_WARTOSC(0).has_value();
}

}  // namespace velt::documents
