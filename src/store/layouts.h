#pragma once
// Catalogue of the table layouts: the field lists every table is created with,
// the optional fields switched on by marker files, the specification strings
// that TWORZ reads, structure comparison for restructuring and integrity
// checks, and the feature flags derived from the fields the opened tables hold.
//
// Nothing here touches the disk: the marker-file test is passed in by the
// caller (FILE_X over the data directory), and the fields of existing tables
// are passed in as read from their headers.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::store {

// One field of a table: name upper case (at most 10 characters), type letter
// C, N, D or L, length and decimals.
struct FieldSpec {
  std::string name;
  char type = 'C';
  int len = 0;
  int dec = 0;
  friend bool operator==(const FieldSpec&, const FieldSpec&) = default;
};

struct TableLayout {
  std::string table;  // catalogue key, e.g. "dowod"
  std::vector<FieldSpec> fields;
};

// True when the named marker file exists in the data directory.
using MarkerTest = std::function<bool(std::string_view marker_file_name)>;

// Where a table's file lives.
enum class TableHome {
  kDataDir,         // the data directory itself (shared by all periods)
  kPeriodDir,       // the period directory "yy\mm"
  kWorkstationDir,  // "rob", file name followed by the two-digit workstation number
};

struct TableInfo {
  std::string_view key;    // name used in code (lower case)
  std::string_view alias;  // alias the table is opened under
  TableHome home;
  std::string_view file;  // file name in its home, without extension
  int slot;               // usual slot number; 0 when the table has none of its own
  std::string_view note;  // what the table holds
};

// Every table the catalogue knows, in a fixed order.
std::span<const TableInfo> table_catalogue();
// The catalogue entry of a key (case-insensitive); nullptr when unknown.
const TableInfo* table_info(std::string_view key);
// Tables every installation has: the company record, the operators and the
// notes of the data directory, and the trade tables of every month. A missing
// one is lost data, never a table to create empty without being asked.
bool is_required_table(std::string_view key);
// Tables whose key must be unique: the stock cards (warehouse + index), the
// partner registers (code), the document types (type) and the operators
// (number).
bool has_unique_key(std::string_view key);
// The table's file relative to the data directory, without extension, with
// backslashes as the program writes them: "24\05\dowod", "rob\d07", "prawa".
std::string table_file(const TableInfo& info, std::string_view period_dir, int station);

// What a layout depends on besides marker files.
struct LayoutContext {
  MarkerTest has_marker;
  // Fields the table has now (empty for a new table). Optional fields that are
  // kept once present stay, and no field the table has is made narrower.
  std::span<const FieldSpec> existing;
  // Fields of the period's stock cards when they are known: the barcode of the
  // document lines and the weight of the headers follow them. When not known
  // they follow the markers that switch those stock fields on.
  std::optional<std::span<const FieldSpec>> stock_fields;
};

// Layout of a new table: the fixed fields in order with the optional fields
// whose markers exist. An unknown table gives an empty field list.
TableLayout layout(std::string_view table, const MarkerTest& has_marker);
// Layout for restructuring an existing table (see LayoutContext).
TableLayout layout(std::string_view table, const LayoutContext& context);

// Field of that name (case-insensitive, blanks ignored), or nullptr.
const FieldSpec* find_field(std::span<const FieldSpec> fields, std::string_view name);

// The TWORZ specification string: the file name, then per field its name
// padded to 10, type, length and decimals right-aligned in 3, comma-separated.
std::string spec_string(const TableLayout& layout, std::string_view file_name);

struct ParsedSpec {
  std::string file;
  std::vector<FieldSpec> fields;
};
// Reads a specification string back: names upper-cased and trimmed, type
// trimmed, numbers read as numbers; one trailing comma is accepted. Anything
// that would not make a valid table is an error.
Result<ParsedSpec> parse_spec_string(std::string_view spec);

// Differences between the fields a table really has and its layout.
struct StructureDiff {
  std::vector<FieldSpec> missing;        // in the layout, absent from the table
  std::vector<FieldSpec> shorter;        // layout's field where the table's is narrower or has
                                         // fewer decimals (same type)
  std::vector<FieldSpec> wider;          // table's field where it is wider or has more decimals
  std::vector<FieldSpec> type_mismatch;  // table's field whose type differs from the layout
  std::vector<FieldSpec> extra;          // in the table, not in the layout
  std::vector<std::string> duplicates;   // names the table holds more than once
  bool order_differs = false;            // the common fields are in another order

  // A restructure adds missing fields, widens short ones and keeps one field
  // of each name (a damaged header may hold a name twice).
  bool needs_restructure() const {
    return !missing.empty() || !shorter.empty() || !duplicates.empty();
  }
  // The table matches its layout exactly (fields, widths and order).
  bool matches() const;
};
StructureDiff compare_structure(std::span<const FieldSpec> actual, const TableLayout& layout);

// The tables whose fields decide the program-wide feature flags, as opened.
struct OpenedFields {
  std::span<const FieldSpec> firma, as, zo, dow, dowod, slow;
  bool p23_open = false;  // the month's exchange rates were opened
  bool j_atest = false;   // parameter J_ATEST is "T"
  bool j_waluta = false;  // parameter J_WALUTA is "T"
  bool nazwa46 = false;   // marker "NAZWA46.TXT"
};

// Feature flags (JEST_*) computed from the opened tables.
struct TableFlags {
  bool kod13 = false;  // stock cards have KOD13
  int len_kod13 = 13;  // its width, else 13
  bool nazwa1 = false;
  bool naz46 = false;
  bool waga = false;
  bool sur = false;
  bool atest = false;
  bool waluta = false;
  bool sww = false;
  bool cena_n = false;
  bool operator_ = false;
  bool poziom = false;
  bool nodb1 = false;
  bool zo_nodb1 = false;
  bool stock_cenam = false;  // stock cards have CENAM (more than one price level possible)
};
TableFlags table_flags(const OpenedFields& opened);

}  // namespace velt::store
