#pragma once
// Copies of a month's tables to a removable or network drive as zip
// archives, their restore into the current month, and the copy of the
// document headers for the accounting office.
//
// Archive names (".ZIP" appended, D the drive, K the directory J_KATALOG):
//   drive A            D:\[K\]VATMMYY        (data directory tables: VAT_RTPMMYY)
//   other drives       D:\[K\]VAT\VATMMYY    (VAT_RTPMMYY)
//   dated ("VV.TXT")   D:\[K\]VAT\VVYYMMDD_HHMM (VV_RTP...), DD and HHMM of the copy
// Members are stored relative to the data directory with "/" and the file
// names as on disk ("24/05/as.dbf").
//
// Every archive written is read back and every CRC checked before the copy
// counts as made. While a directory is packed, each of its tables is opened
// shared and locked whole, all at once, so no other workstation changes the
// month half-way through the copy ("Baza zajeta" when a lock is not given).
//
// A restore checks the whole archive first (names, CRCs, password), unpacks
// it into a staging directory beside the data and then swaps each restored
// directory with the live one in one rename; a failure at any point leaves
// the old data as it was. Where the file system cannot exchange two
// directories in one step, the swap is two renames recorded first in the
// journal "odtworz.jrn" of the data directory, which the next start reads.
//
// Archive password: with the marker "ZIPHASLO.TXT" members are encrypted
// with the installation's archive password, kept in the file "archiwum.key"
// of the data directory (owner-only). The administrator may write it there;
// otherwise one is generated at the first copy that needs it. It is never
// shown or logged, and the key file must be kept with the backups: archives
// cannot be restored without it.
//
// The copies are made by the program itself; no script is handed to the
// launcher.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt::service {

// ---- Program-wide variables of the copies ----

// The month being copied, "24\05".
inline std::string _HH_;
// The drive the program file lies on: the safety copy before a restore goes
// there.
inline std::string NAPED_PROGRAMU = "C";
// The clock of the dated archive names; tests set a fixed one. Unset: the
// system's local time.
inline std::function<std::time_t()> ZEGAR_KOPII;

inline constexpr std::string_view kArchiveKeyFile = "archiwum.key";

// Ends the program after a restore whose tables could not be opened again,
// with an exit code that tells a launching script so (registered at start;
// unset: store::KONIEC_PROGRAMU).
inline std::function<void()> KONIEC_PO_NIEUDANYM_ODTWORZENIU;

// ---- Routines ----

// The copy. Without a mode: the menu option (asks for drive, directory and
// month). With "1": the end-of-work copy of the current period, no
// questions. True when every archive was written and checked.
bool ARC_DBF(std::optional<std::string_view> mode = std::nullopt);

// Makes the archives of the month _HH_ on `drive` (J_GDZIE when empty) and
// J_KATALOG. "99": the safety copy of the current period on the program's
// drive, in the dated form. True when every archive was written and checked;
// a failure has been shown.
bool ZIP_DBF(std::string_view drive = {});

// Packs every file of `directory` (a program name relative to the data
// directory, "" for the data directory itself) matching `mask` into
// `archive` + ".ZIP" (a program name, drive letters through the drive map).
// `fresh` 0 starts a new archive, otherwise members are added to an
// existing one. Tables are locked as described above. True when the
// archive was written and read back whole.
bool ZIP_PM(std::string_view archive, std::string_view directory, std::string_view mask, int fresh);

// Restores every file of `archive` + ".ZIP" below the data directory (see
// above) and shows the outcome on row 24. True when everything was restored.
bool UNZIP_PM(std::string_view archive);

// At start, before any table is opened: a restore's swap that stopped
// between its two renames (on a file system without the one-step directory
// exchange) is finished when the restored directory was already in place,
// else the old directory is put back; either is logged. False, with a
// message naming the directory, when that could not be done.
bool DOKONCZ_ODTWARZANIE();

// The restore option: replaces the current period's tables by an archive's
// and rebuilds every index. Needs every other workstation out.
// `safety_copy` (the safety copy of the current data) runs only
// once the restore is sure to start: questions answered, every other
// workstation out, the archive found; when it fails nothing is restored.
bool UNARC_DBF(const std::function<bool()>& safety_copy = {});

// The copy for the accounting office: document headers of a date range of
// the current period and the whole type dictionary, as tables "dowod" and
// "slow" in the root of a drive. False when refused or abandoned.
bool KOP_DLA_FK();

// ---- Building blocks (also used by the tests) ----

// The archive password of the installation, created when `create` and none
// is kept yet; nothing when there is none.
Result<std::optional<std::string>> archive_password(bool create);

// Only letters, digits and "_" (blanks around ignored); empty is allowed.
bool folder_name_valid(std::string_view folder);

// The program names of the month archive and of the data directory archive
// (without ".ZIP") for a copy of `period` to `drive`/`folder`; `dated`
// with the day and time of the copy ("hhmm").
struct CopyNames {
  std::string copy_folder;    // where the archives go, e.g. "E:\VAT"
  std::string month;          // "E:\VAT\VAT0524"
  std::string rtp;            // "E:\VAT\VAT_RTP0524"
  std::string extras;         // directory of the marker archives, e.g. "E:\VAT"
};
CopyNames copy_names(std::string_view drive, std::string_view folder, std::string_view period,
                     bool dated, int day, std::string_view hhmm);

}  // namespace velt::service
