#pragma once
// Company data of the tax files: the company record (firma) with the JPK
// record (firmajpk: tax office, statistical number, address parts, e-mail,
// payer kind and names), and the declaration values stored per month
// (jpk_rok). Both tables live in the data directory.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"
#include "platform/xbase/record.h"
#include "tax/jpk.h"

namespace velt::tax {

// Layouts of the two tables.
std::vector<xbase::FieldSpec> UKLAD_FIRMAJPK();
std::vector<xbase::FieldSpec> UKLAD_JPK_ROK();

struct DaneFirmyJpk {
  // From the company record.
  std::string nazwa;  // name lines joined by blanks (CP852)
  std::string nip;    // digits of REGON
  std::string nip_kraj, kodb, modb, uodb;
  // From firmajpk.
  std::string kod_us, regon, woj, pow, gmina, ulica, nr_domu, poczta, email, telefon;
  std::string podatnik = "1", pelna_nazwa, nazwisko, imie;
  Date urodzenia;
  bool jest_firmajpk = false;  // the record exists
};

// Reads both records (shared, read-only). A missing firmajpk table or
// record is not an error: the fields stay empty and BRAKI_FIRMY names them.
Result<DaneFirmyJpk> CZYTAJ_DANE_FIRMY(const std::string& data_dir);

// The payer as the files write it.
JpkPodatnik PODATNIK(const DaneFirmyJpk& f);

// The company as the invoice and warehouse files name it.
JpkFirma FIRMA_JPK(const DaneFirmyJpk& f);

// What the invoice and warehouse files need besides the payer: tax office,
// REGON (the warehouse file), province, district, commune, street, house
// number, post office. Named as the form asks for them.
std::vector<std::string> BRAKI_ADRESU(const DaneFirmyJpk& f);

// Creates firmajpk with its one empty record when the table is missing; an
// older table lacking EMAIL, PODATNIK, TELEFON, NAZWA (80) or NAZWISKO (50)
// is rebuilt with this layout, its records copied over.
Status TWORZ_FIRMAJPK(const std::string& data_dir);
// Saves the JPK record (record lock, 10 tries); creates it when missing.
Status ZAPISZ_FIRMAJPK(const std::string& data_dir, const DaneFirmyJpk& f);

// The declaration values stored for a month; an empty form when none are.
Result<JpkFormularz> BAZA_JPK_ROK(const std::string& data_dir, int rok, int miesiac);
// Saves them (record lock, 1 try; appended when the month has no record).
Status ZAPISZ_JPK_ROK(const std::string& data_dir, int rok, int miesiac, const JpkFormularz& f);

}  // namespace velt::tax
