#pragma once
// What the installation's text files and the type's description add to an
// e-invoice: the wording of payment kinds T and H ("SPZ_T.TXT",
// "SPZ_H.TXT"), the footer texts (the type's footer file, "staly.txt",
// J_ST_TEKST, J_ST_TEKS1), the issue notes of an invoice made from them
// ("WZ-.TXT", "WZ--.TXT", the words "WZ-" and "WZ=", "DATA_WZ.TXT",
// "DATA_WYD.TXT") and further third parties ("FIRMA_P3.TXT").
//
// Every one of these files is outside text: it is read, checked against the
// limit of the element it fills and handed to the XML writer as text (or as
// a checked tree of elements), never pasted into the file as it stands. A
// file that cannot be read or does not fit is named with its cause, and the
// invoice is refused rather than sent without it.
//
// Files are looked up in the data directory, names in any letter case.
#include <string>
#include <string_view>
#include <vector>

#include "core/period.h"
#include "platform/sys/result.h"

namespace velt::tax {

// ---- Payment wording ----

// The longest OpisPlatnosci the structure takes (characters).
inline constexpr std::size_t kKsefOpisPlatnosci = 256;

// The installation's wording of payment kind `spz` ("T" from "SPZ_T.TXT",
// "H" from "SPZ_H.TXT"): the file's first line that is not blank, trimmed,
// runs of blanks made one, as UTF-8. Empty for other kinds, without the
// file or with a blank one. An error names the file when it cannot be read
// or its text is longer than the structure takes.
Result<std::string> KSEF_OPIS_PLATNOSCI(std::string_view spz);

// ---- Footer ----

// The longest StopkaFaktury the structure takes (characters).
inline constexpr std::size_t kKsefStopka = 3500;
// At most this many footer texts (Informacje) per invoice.
inline constexpr std::size_t kKsefStopkiMax = 3;

// The footer texts of a document of type `rd` with description `opis`, as
// CP852 text, in the printout's order:
//   1. the type's footer file ("FVSTOPA.TXT" or "FV_STOPA.TXT") when the
//      description names it and it exists;
//   2. "staly.txt" when it exists;
//   3. J_ST_TEKST, unless it names "STALY.TXT" (the printout's way of
//      asking for that file);
//   4. J_ST_TEKS1.
// A file's lines are joined by one blank; each text is trimmed and cut to
// kKsefStopka characters (a cut is logged); texts beyond the third are
// joined to the third. An error names a file that exists and cannot be
// read.
Result<std::vector<std::string>> KSEF_STOPKA(std::string_view rd, std::string_view opis);

// ---- Invoices made from issue notes ----

struct KsefWz {
  bool z_wydan = false;            // the first remark names issue notes ("WZ 5,7")
  std::vector<std::string> numery; // the notes as written into Fa/WZ ("WZ-5"); empty when left out
  bool data_dostawy = true;        // the header's delivery date may be written as P_6
};

// What an invoice with first remark `uwaga` and type description `opis`
// writes of its issue notes:
//   - an invoice made from issue notes is one whose first remark begins with
//     "WZ" followed by note numbers ("WZ 5,7", "WZ-5", "WZ=5,7"); the numbers
//     are read up to the first character that is not a digit, a comma or a
//     blank;
//   - its notes are written as the notes of the invoice's period `okres`
//     print their numbers ("WZ-5", "WZ-5/03" with monthly numbering), unless
//     the description holds
//     the word "WZ-" or "WZ=", or "WZ-.TXT" or "WZ--.TXT" exists;
//   - its delivery date is written only with "DATA_WZ.TXT" or
//     "DATA_WYD.TXT", and never under "WZ=" or "WZ--.TXT" (the header's date
//     on such an invoice is the posting's, not the notes');
//   - any other invoice writes its delivery date.
// The words count where they stand on their own: "=WZ=" and "-WZ-" are
// other words and switch nothing here.
KsefWz KSEF_WZ(std::string_view uwaga, std::string_view opis, const Period& okres);

// ---- Further third parties ----

// The largest "FIRMA_P3.TXT" read (bytes).
inline constexpr std::size_t kKsefFirmaP3Max = 64 * 1024;

// One element of the file's fragment: a name and either UTF-8 text (runs of
// white space made one blank, trimmed) or child elements.
struct KsefWezel {
  std::string nazwa;
  std::string tekst;
  std::vector<KsefWezel> dzieci;
};

// The "Podmiot3" elements of "FIRMA_P3.TXT" (none without the file). The
// file is an XML fragment in UTF-8: one or more whole Podmiot3 elements,
// unprefixed or in the FA namespace of the invoice's generation `schemat`,
// with comments and white space between them. It is parsed without any
// DTD, entity or network access and limited to kKsefFirmaP3Max bytes;
// elements carry no attributes and no text beside child elements. What the
// elements hold is left to the schema check of the whole invoice. An error
// names the file and the cause (not well formed, an element not allowed,
// too large, unreadable).
Result<std::vector<KsefWezel>> KSEF_FIRMA_P3(int schemat);

}  // namespace velt::tax
