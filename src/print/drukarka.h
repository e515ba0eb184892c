#pragma once
// Routing of printouts: a print function runs into a file of the workstation,
// which is then previewed or sent to the printer. The printer is a raw
// device (a device path, a file or a FIFO), a CUPS queue by name (lp by
// argv, raw), or the system's default queue.
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt::print {

// A print function with its arguments bound: it writes through the print
// stream (strumien.h) and returns.
using Wydruk = std::function<void()>;

// Runs `proc` into `file` and shows the preview; an empty `proc` previews
// the existing file. Always true, as the printout's callers expect.
bool VIEW_DRUK(const Wydruk& proc, std::string_view file);
// As VIEW_DRUK without the preview ("PROSZE CZEKAC ..." while it runs).
bool VIEW_DRUK2(const Wydruk& proc, std::string_view file);
// Runs `proc` into `file` and nothing else.
bool VIEW_PLIK(const Wydruk& proc, std::string_view file);
// Runs `proc` into `file` ("PROSZE CZEKAC ..."), asks DRUKOWAC and writes
// the whole file, leading blanks removed, at once to the printer device.
// Always true; a missing file is "Brak pliku " + file.
bool VIEW5_DRUK(const Wydruk& proc, std::string_view file);
// Direct print through "rob\druk" + n + ".prn", deleted afterwards. True
// when the printout reached the printer; a refusal or failure is said.
bool DRUKUJ(const Wydruk& proc);

// Runs the print function into the file; the name actually written (a
// fallback name when the usual one cannot be removed), or an error that has
// already been shown. Nothing of an older printout is left under the name.
Result<std::string> uruchom_wydruk(const Wydruk& proc, std::string_view file);

// The printer-preparation dialogue; true when printing may go ahead. With
// the marker file "LPT.TXT" Tab chooses the port (M_LPT).
bool DRUKOWAC();


// Where the raw bytes of a printout go.
struct CelDruku {
  enum class Rodzaj { kUrzadzenie, kKolejka, kDomyslna } rodzaj = Rodzaj::kDomyslna;
  std::string nazwa;  // device path or queue name
};
// The printer of this computer from PRINTERNAME: empty is "LPT1"; LPT1/LPT2
// are the parallel devices; a name with "/" or "\" a device or file path; a
// name beginning "DEFAULT" the default queue; anything else a CUPS queue.
CelDruku cel_druku(std::string_view printer_name);

// The parallel port chosen in the dialogue: "LPT1", "LPT2" or blank.
inline std::string M_LPT;
// The port raw printouts go to instead of PRINTERNAME; set by MOJSET_LPT.
inline std::string PORT_LPT;
// With the marker file "LPT.TXT" and a port chosen, raw printouts go to
// that port; otherwise to the computer's printer (PRINTERNAME).
void MOJSET_LPT();
// The target of raw printouts after MOJSET_LPT.
CelDruku cel_surowy();

// The raw job: CR LF, then lines `from` .. `to` of the file (lines counted
// from 1, split at CR LF), each followed by CR LF. Empty when from >= to.
std::string zadanie_surowe(std::string_view text, long from, long to);

// Writes the bytes to the target. A FIFO without a reader is an error, not
// a wait.
Status wyslij(const CelDruku& cel, std::string_view bytes);

// Sends a print file to the configured printer; `from` and `to` are line
// numbers as text (whole file when empty). A print file or device that
// cannot be opened is "Open Error: " + name, another failure "Nie
// wydrukowano: " + name; each with its cause, then "Ponowic drukowanie ?",
// which tries again. False when the last key was Esc, the range is empty or
// sending failed and was not tried again.
bool FILETOPRINTER(std::string_view file, std::string_view from = {}, std::string_view to = {});

// ---- Copies of print files ----
// 12 characters: the numbers of the first line whose trimmed upper-case text
// begins with `first`, and of the first later line beginning with `second`,
// each in 6 positions; 1 and 999999 when not found or not given.
std::string CZYT_TXT_(std::string_view file, std::string_view first, std::string_view second);
// A copy for a partial print: the normal ESC/P start and the lines from the
// first line beginning with `first` to the first later line beginning with
// `second` inclusive (an empty `second` matches the first line itself).
bool COPY_TXT(std::string_view source, std::string_view target, std::string_view first,
              std::string_view second);
// A copy that begins with the normal font selection and `empty_lines` empty
// lines, then the whole file.
bool COPY_TXT(std::string_view source, std::string_view target, int empty_lines);
// The lines of the source into a new target, each ended by CR LF.
bool KOP_TXT(std::string_view source, std::string_view target);
// One line of text into the file.
bool TWORZ_TXT(std::string_view text, std::string_view file);

}  // namespace velt::print
