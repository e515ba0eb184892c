#pragma once
// The tables of one e-invoice run (a month's pending documents at once):
// while a KsefRun lives, the generation opens each period table once and
// finds a document's header, lines, cards and customers through an index
// of record positions built at the first look-up, instead of reading every
// table whole again for every document. Records are read from the file at
// each look-up, so they are as fresh as without a run; only records added
// to a table after its index was built are not found (a run works on the
// documents pending when it began).
//
//   KsefRun run;                     // from here on, reads go through it
//   for (...) KSEF(dokument);        // each look-up answered by the index
//
// Outside a run every read opens the table and reads it whole, as a single
// document's generation always did.
//
// Thread-safety: none (one run at a time, on the thread that made it).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/result.h"
#include "platform/xbase/dbf.h"

namespace velt::tax {

// A look-up key: the trimmed values of the key fields, in order.
std::string KLUCZ_RUNU(std::initializer_list<std::string_view> wartosci);

// Opens a table of the data directory shared and read-only, with five tries
// while another workstation holds it exclusively. `nazwa`: the program's name
// without ".dbf" ("25\03\dowod"); errors read "Brak pliku " + nazwa or
// "Problem z otwarciem " + nazwa + " (cause)".
Result<xbase::DbfFile> OTWORZ_DO_ODCZYTU(const std::string& nazwa);

class KsefRun {
 public:
  using Fn = std::function<bool(const xbase::Record&)>;

  KsefRun();
  ~KsefRun();
  KsefRun(const KsefRun&) = delete;
  KsefRun& operator=(const KsefRun&) = delete;

  // The run in progress on this thread, or null.
  static KsefRun* active();

  // Calls fn for the live records of table `nazwa` whose fields `pola`
  // (trimmed) give one of `klucze` (KLUCZ_RUNU), in record order, until fn
  // returns false. Without fields, every live record. The index may also
  // offer a record of another key (two keys of one hash), so fn still checks
  // the record it is given.
  Status each_where(const std::string& nazwa, const std::vector<std::string_view>& pola,
                    const std::vector<std::string>& klucze, const Fn& fn);

 private:
  struct Table {
    xbase::DbfFile file;
    // By the key fields joined with "|": (hash of the key, record) sorted.
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint32_t>>> indexes;
  };
  Result<Table*> table(const std::string& nazwa);
  Result<const std::vector<std::pair<std::uint64_t, std::uint32_t>>*> index(
      Table& t, const std::vector<std::string_view>& pola);

  std::map<std::string, std::unique_ptr<Table>> tables_;
  KsefRun* previous_ = nullptr;
};

}  // namespace velt::tax
