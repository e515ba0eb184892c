#pragma once
// Periods: the current month's directory, opening every table of a period in
// its fixed slot with its indexes (INIT_DBF), the full rebuild of indexes and
// tables (INIT_NTX), the workstation's line buffer (NOWE_DD) and the
// safety-copy restore (ZMIEN_ZBIOR).
//
// A period "YY\MM" is the directory of its month's trade tables under the
// data directory; it exists when it holds "as.dbf". The company record's BMR
// ("mm.yy") names the current one.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/workarea.h"
#include "store/layouts.h"

namespace velt::store {

// ---- Program-wide variables of the period ----

inline std::string HH;      // current period "24\05"
inline std::string HH_OLD;  // previous month (ZM_BMR)
inline std::string HH_NEW;  // month being created by a close
inline std::string HH_ARC;  // non-empty while an archived month is viewed
inline std::string PLIK;    // this workstation's print file "rob\wydruk07.prn"
// The rebuild also recalculates the month's stock ("z korekta As").
inline bool KOREKTA__AS = false;
// The indexes were rebuilt during this run.
inline bool BYLO_INDEKSOWANIE = false;
// This run found no month with its tables anywhere and created the first
// one: a new installation, whose operators' table is created unasked.
inline bool NOWA_INSTALACJA = false;

// ---- Feature flags of the opened tables ----

inline bool JEST_KOD13 = false;        // stock cards have KOD13
inline int LEN_KOD13 = 13;             // its width
inline std::string JEST_SUR = "N";     // "T": stock cards have SUR
inline bool JEST_NAZWA1 = false;       // stock cards have NAZWA1
inline std::string JEST_NAZ46 = "N";   // "T": "NAZWA46.TXT" and NAZWA1 present
inline std::string JEST_ATEST = "N";   // "T": J_ATEST "T" and stock cards have ATEST
inline bool JEST_WAGA = false;         // stock cards carry unit weights
inline int I_AS_GRUPA = 0;             // stock order of goods groups (0: none)
inline int I_SUR = 0;                  // stock order of raw materials (0: none)
inline std::string JEST_WALUTA = "N";  // "T": J_WALUTA "T", p23 open, stock cards have WALUTA
inline bool JEST_SWW = false;          // document lines have SWW
inline bool JEST_CENA_N = false;       // document lines have CENA_N
inline bool JEST_OPERATOR = false;     // document headers have OPERATOR
inline bool JEST_POZIOM = false;       // dictionary has POZIOM
inline bool JEST_NODB1 = false;        // company record has NODB1
inline bool JEST_ZO_NODB1 = false;     // customers have NODB1
inline std::string M_ODDZIAL;          // company's branch name

// ---- Routines ----

// Opens every table of the period (the company's current one when none is
// given) in its fixed slot, shared, with its indexes; sets the flags above.
// False after a message when a table cannot be opened.
bool INIT_DBF(std::optional<std::string_view> period = std::nullopt);

// Rebuilds every index of the current period and the data directory, cleans
// working files and restructures tables whose field list has grown; then
// opens the tables with INIT_DBF. Modes: none; "BEZ_INIT_DBF" (month opening
// after a close, tables left closed); any other text (as none, and with
// KOREKTA__AS the month's stock is recalculated).
bool INIT_NTX(std::optional<std::string_view> mode = std::nullopt);

// Recreates this workstation's empty line buffer "dd" in slot 4 (and the code
// buffer with "KOD_QR.TXT"); unless `no_relation`, each line follows its
// stock card in slot 2.
bool NOWE_DD(bool no_relation = false);

// Safety-copy restore: when the period holds name + "_.dbf" dated today, the
// table is replaced by that copy. For AS an "as0.dbf" cancels the restore
// and both copies are deleted.
// False when a file could not be removed or renamed (shown).
bool ZMIEN_ZBIOR(std::string_view period, std::string_view name);

// The rescue start's repair of tables whose files hold records beyond their
// header's count (or a cut record after the last one): each is named and,
// after the operator's yes, counted in; a cut record goes to the quarantine
// table of the period and each repair writes one incident-log line. With
// `only_firma` just the company table, otherwise every other table of the
// data directory and of `period`. False when one was left as it was.
bool DOLICZ_REKORDY(std::string_view period, bool only_firma);

// The administrator's consent to create a lost table empty, asked before
// anybody has logged in; set by the rights module at start (unset: refused).
inline std::function<bool(std::string_view prompt)> ZGODA_ADMINISTRATORA;

// The tables every installation has (besides the company record and the
// operators) that are missing from the data directory or from `period`, a
// month that exists: each is named with what to do (restore a copy, or
// create it empty after the administrator's consent, which is logged). True
// when none is missing or all were created with that consent.
bool BRAKUJACE_TABELE(std::string_view period);

// ---- Building blocks shared by the period routines ----

// The period "YY\MM" of a company BMR "mm.yy" ("" when malformed).
std::string period_of_bmr(std::string_view bmr);
// BMR "mm.yy" of a period "YY\MM".
std::string bmr_of_period(std::string_view period);
// The period holds its stock table.
bool period_exists(std::string_view period);
// Fields of an open table as the layout catalogue describes fields.
std::vector<FieldSpec> fields_of(const xbase::WorkArea& area);
// The marker-file test over the data directory.
MarkerTest marker_test();
// Opens the catalogue table `key` of period HH into `slot` under its alias and
// attaches its index files (with `indexes_as_far_as_exist` the list ends at
// the first missing file). A table that cannot be opened shows
// "Plik " + name + " niedostepny" and gives false.
bool open_table(int slot, std::string_view key, bool exclusive, int retries,
                bool indexes_as_far_as_exist = false);

// Records the rebuild takes out of a table or rewrites: each is first copied
// into the period's quarantine table "kw_" + table (its own fields plus the
// reason, date and time), so nothing disappears unseen.
class Quarantine {
 public:
  explicit Quarantine(std::string period) : period_(std::move(period)) {}
  ~Quarantine();
  Quarantine(const Quarantine&) = delete;
  Quarantine& operator=(const Quarantine&) = delete;

  // Copies the current record of `area` (catalogue table `table`).
  bool add(xbase::WorkArea& area, std::string_view table, std::string_view reason);
  // Copies a record image of that table (a field named twice counts once,
  // with the value of its first occurrence).
  bool add(const xbase::Record& record, std::string_view table, std::string_view reason);
  // One incident-log line per table and a message with the counts; returns
  // the total.
  int finish(const std::source_location& where = std::source_location::current());
  const std::map<std::string, int>& counts() const { return counts_; }

 private:
  std::string period_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::string> reasons_;
  std::map<std::string, std::unique_ptr<xbase::WorkArea>> open_;
};

// Names of the quarantine table of a catalogue table: "24\05\kw_fa_n".
std::string kwarantanna_file(std::string_view period, std::string_view table);

// Extension-less files of the data directory that the rebuild may delete:
// scratch names only, never a program or a script.
bool is_scratch_file(std::string_view name);

}  // namespace velt::store
