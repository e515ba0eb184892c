#pragma once
// The flat XML invoice: a saved sale document as one small XML file, for
// partners who take invoices in that form (types whose description holds
// "FV.XML" write it after saving; customers whose mail format is "XML" or
// "KC" get it by e-mail, see print::FORMAT_POCZTY). Not the national
// e-invoice structure:
// our own layout, UTF-8, one element a line, every element always present
// (empty when the document has no value for it):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Faktura wersja="1">
//     <Numer>FV-12</Numer>                 type "-" number
//     <Typ>FV</Typ>
//     <Data>2024-05-20</Data>              document date
//     <DataSprzedazy>2024-05-19</DataSprzedazy>  delivery date, else the date
//     <Uwagi>...</Uwagi>                   first remark
//     <Sprzedawca>
//       <Nazwa/> <NIP/> <Ulica/> <KodPocztowy/> <Miasto/>
//     </Sprzedawca>
//     <Nabywca>
//       <Kod/> <Nazwa/> <NIP/> <Ulica/> <KodPocztowy/> <Miasto/>
//     </Nabywca>
//     <Platnosc>
//       <Forma>P</Forma>                   payment code of the document
//       <Termin>2024-06-03</Termin>        due date (date + term in days)
//     </Platnosc>
//     <Waluta>PLN</Waluta>
//     <Pozycje>
//       <Pozycja>                          one per line of non-zero quantity
//         <Lp>1</Lp> <Indeks/> <Nazwa/> <JM/>
//         <Ilosc>2.000</Ilosc>
//         <Cena rodzaj="netto">10.00</Cena>   the line's price as entered
//                                             ("brutto" on gross-priced lines)
//         <Stawka>23</Stawka>              rate code, trimmed ("8", "ZW", "NP")
//         <Netto>20.00</Netto> <VAT>4.60</VAT> <Brutto>24.60</Brutto>
//       </Pozycja>
//     </Pozycje>
//     <Razem>
//       <Netto/> <VAT/> <Brutto/>          sums of the lines
//     </Razem>
//   </Faktura>
#include <string>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt::tax {

// The body of the flat invoice of the saved document rd + nrd of the working
// period (headers slot 6, lines slot 5, customers slot 3, company slot 1). An
// Error when the header is missing or is not a sale, or a table cannot be
// read.
Result<std::string> DRUK_FV_XML(const std::string& rd, const std::string& nrd);
// The same for a document of any period, by its date: the working period's
// open tables, or another month's opened read-only for the while (slots
// 105, 106, 112). An Error also names a month whose tables cannot be opened.
Result<std::string> DRUK_FV_XML(const std::string& rd, const std::string& nrd, const Date& data);

// "FV_XML\" + type + "-" + number + ".XML".
std::string PLIK_FV_XML(const std::string& rd, const std::string& nrd);

// Writes the flat invoice of rd + nrd into `plik` (empty: PLIK_FV_XML), whole
// or not at all (a temporary name, then renamed). With `data`, the document
// is looked for in the tables of that date's period. The path written.
Result<std::string> FV_XML(const std::string& rd, const std::string& nrd,
                           const std::string& plik = {}, const Date& data = {});

}  // namespace velt::tax
