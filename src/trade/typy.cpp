// The document type over its "slow" record.
#include "trade/typy.h"

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "registers/doc_types.h"
#include "store/workspace.h"

namespace velt::trade {

// Tests the trimmed OPIS for an option word through OPIS_MA.
bool TypDowodu::ma(std::string_view slowo) const { return OPIS_MA(opis, slowo); }

bool TypDowodu::bez_ruchu_stanu() const {
  // True only for sale types that are issues or corrections while J_FVZMIENI, trimmed, is "N".
  return (s_z == "S" && (r_p == "R" || r_p == "K")) && ALLTRIM(J_FVZMIENI) == "N";
}

// A blank code is never a receipt, even when J_SD is blank too.
bool TypDowodu::paragon() const { return ALLTRIM(rd) == ALLTRIM(J_SD) && !ALLTRIM(rd).empty(); }

bool TypDowodu::proforma() const {
  return (sprzedaz() || zakup()) && ma(slowa::kProforma) && !ma("ZAPISZ");
}
bool TypDowodu::zamowienie() const { return ma("ZAMOWIEN"); }
bool TypDowodu::oferta() const { return ma("OFERTA"); }
bool TypDowodu::eksport() const { return ma("EXPORT"); }
bool TypDowodu::zwolniony() const { return ma("[ZW]"); }
bool TypDowodu::marza() const { return ma("FAKTURA VAT MARZA"); }
bool TypDowodu::komis() const { return ma(slowa::kKomis) || ma(slowa::kVatMarza); }
bool TypDowodu::ukryty() const { return RD_UKRYTY(rd); }
bool TypDowodu::bez_wyrownania() const { return ma("-GROSZ"); }

// Takes the text between the first "VAT=[" and the next "]", trimmed, and passes it through PADL
// to width 2; for example, "VAT=[ 8 ]" yields "8" before padding. A missing closing bracket or a
// value not above 0 gives "".
std::string TypDowodu::wymuszona_stawka() const {
  if (!ma("VAT=[")) return "";
  const size_t at = opis.find("VAT=[");
  const size_t end = opis.find(']', at + 5);
  if (end == std::string::npos) return "";
  const std::string rate = ALLTRIM(opis.substr(at + 5, end - at - 5));
  if (VAL(rate) <= 0) return "";
  return PADL(rate, 2);
}

TypDowodu TYP_Z_REKORDU(const xbase::Record& r) {
  TypDowodu t;
  // RD stays padded to 3 characters and MAG and UZGODNIC stay untrimmed, while the other codes are
  // ALLTRIMmed.
  t.rd = PADR(r.str("RD"), 3);
  t.r_p = ALLTRIM(r.str("R_P"));
  t.s_z = ALLTRIM(r.str("S_Z"));
  t.cuv = ALLTRIM(r.str("CUV"));
  t.kto = ALLTRIM(r.str("KTO"));
  t.nb = ALLTRIM(r.str("NB"));
  t.mag = r.str("MAG");
  t.uzgodnic = r.str("UZGODNIC");
  t.opis = TRIM(r.str("OPIS"));
  t.poziom = static_cast<int>(r.num("POZIOM"));
  t.nrd = static_cast<long>(r.num("NRD"));
  return t;
}

std::optional<TypDowodu> TYP_DOWODU(std::string_view rd) {
  xbase::WorkArea* slow = store::AREA(9);
  if (slow == nullptr) return std::nullopt;
  // Seeks with the padded code on the area's current order, so it moves slot 9's record pointer.
  // It gives nullopt when the area is missing or the code is not found.
  if (!slow->seek(PADR(rd, 3)).ok() || !slow->found()) return std::nullopt;
  return TYP_Z_REKORDU(slow->record());
}

}  // namespace velt::trade
