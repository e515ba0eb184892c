#pragma once
// The document type as the trade routines read it: one record of the
// month's dictionary "slow" (slot 9) with named predicates, so no routine
// tests the letters of R_P, S_Z or CUV itself.
//
//   R_P  "R" issue, "P" receipt, "M" transfer between warehouses, "K" correction
//   S_Z  "S" sale, "Z" purchase, "D" internal, "X"/"Y" internal at gross list prices
//   CUV  "C" valued at purchase price, "U" list price less discount, "V" plus surcharge
//   KTO  partner register: "O" customers zo, "D" suppliers zd, "P" employees zp,
//        "F" other partners zf
//
// Option words of OPIS are tested through the registry of registers/doc_types.h.
#include <optional>
#include <string>
#include <string_view>

#include "platform/xbase/record.h"

namespace velt::trade {

struct TypDowodu {
  std::string rd = "   ";  // code, 3 characters
  std::string r_p, s_z, cuv, kto, nb, mag, uzgodnic;
  std::string opis;
  int poziom = 0;
  long nrd = 0;  // counter: the last number given out

  // ---- what the type does to stock ----
  bool przychod() const { return r_p == "P"; }
  bool rozchod() const { return r_p == "R"; }
  bool przesuniecie() const { return r_p == "M"; }
  bool korekta() const { return r_p == "K"; }
  bool korekta_sprzedazy() const { return korekta() && s_z == "S"; }
  bool korekta_zakupu() const { return korekta() && s_z == "Z"; }
  // Receipts and purchase corrections add their quantities to stock.
  bool zwieksza_stan() const { return przychod() || korekta_zakupu(); }
  // Issues, transfers and sale corrections take their quantities out.
  bool zmniejsza_stan() const { return rozchod() || przesuniecie() || korekta_sprzedazy(); }

  // ---- how it stands towards VAT and prices ----
  bool sprzedaz() const { return s_z == "S"; }
  bool zakup() const { return s_z == "Z"; }
  bool wewnetrzny() const { return s_z == "D" || s_z == "X" || s_z == "Y"; }
  bool wewnetrzny_xy() const { return s_z == "X" || s_z == "Y"; }
  bool po_cenie_zakupu() const { return cuv == "C"; }
  // Sale documents (invoices and corrections) that leave stock alone while
  // J_FVZMIENI is "N".
  bool bez_ruchu_stanu() const;
  // The type's own receipt type (J_SD, "SD " by default).
  bool paragon() const;

  // ---- option words ----
  bool ma(std::string_view slowo) const;
  bool proforma() const;     // "PROFORMA" on a sale or purchase type, unless "ZAPISZ"
  bool zamowienie() const;   // "ZAMOWIEN": customer order
  bool oferta() const;       // "OFERTA"
  bool eksport() const;      // "EXPORT"
  bool zwolniony() const;    // "[ZW]": every line exempt
  bool marza() const;        // "FAKTURA VAT MARZA": VAT on the margin only
  bool komis() const;        // "KOMIS" or "VAT MARZA": consignment
  bool ukryty() const;       // in the hidden-type list
  bool bez_wyrownania() const;  // "-GROSZ": no VAT balancing

  // The forced rate of "VAT=[" rate "]" ("" when none or not positive).
  std::string wymuszona_stawka() const;
};

// The type from a "slow" record.
TypDowodu TYP_Z_REKORDU(const xbase::Record& r);
// The type rd from "slow" (slot 9); nullopt when it is not in the dictionary.
std::optional<TypDowodu> TYP_DOWODU(std::string_view rd);

}  // namespace velt::trade
