#pragma once
// Catalogue of the index files: for every table the ordered list of its
// single-key index files, each with the key expression text written into the
// file's header and the C++ function computing the same key from a record.
//
// Key conventions (as xBase computes them):
//   dates       DTOS(d): "yyyymmdd", eight blanks for the empty date
//   numbers     STR(x,n[,d]): right-aligned in n characters ("*" when too wide)
//   RECNO()     the record number, always through STR(RECNO(),n)
//   DESCEND(c)  every byte b of c becomes 256-b, so the component sorts in
//               reverse inside an ascending composite key
// An index whose whole key sorts in reverse keeps the plain key and carries
// the descending flag of the file instead, so a seek takes the plain value.
//
// Nothing here touches the disk except build_indexes/attach_indexes, which
// work on an open WorkArea.
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"
#include "store/layouts.h"

namespace velt::store {

struct IndexSpec {
  std::string file;        // file name beside its table, no extension ("as2", "fa_n_", "d07")
  std::string expression;  // key expression text of the header
  xbase::KeyFn key;
  int key_len = 0;
  bool descending = false;  // whole key in reverse order (flag of the file)
  // Stored form of the leading part of a key given in plain values, for
  // seeks: DESCEND components are complemented. Identity for most keys.
  std::function<std::string(std::string_view plain)> seek_key;

  xbase::IndexDef def() const;
};

struct IndexContext {
  MarkerTest has_marker;
  // Fields the table really has (decides optional orders and key widths);
  // empty: the fields of a new table of the catalogue.
  std::span<const FieldSpec> fields;
  bool rabat_as_n = false;  // the line buffer: parameter J_RABAT_AS is "N"
  int station = 0;          // workstation number for the files in "rob"
};

// The index files of a table (catalogue key, any case), in the order they are
// built and attached; the first is the controlling order. Empty for a table
// without indexes or an unknown one.
std::vector<IndexSpec> index_list(std::string_view table, const IndexContext& context);

// Program name of an index file: the table's directory and the index file,
// without extension ("24\05\as2", "rob\d07", "wal2").
std::string index_name(const TableInfo& table, std::string_view period_dir, const IndexSpec& spec);

// Builds every index of the list from the table's records (bulk), replacing
// files of the same names, and attaches them in order after clearing the
// area's index list; the first becomes the controlling order. `dir` is the
// program name of the table's directory ("" for the data directory).
Status build_indexes(xbase::WorkArea& area, std::string_view dir,
                     const std::vector<IndexSpec>& list);

// While set, build_indexes notes here the file name (as on disk, without
// directory) of every index it builds in a directory: the full rebuild
// removes the month's index files it did not build once it has succeeded.
inline std::set<std::string>* ZBUDOWANE_INDEKSY = nullptr;

// Attaches the existing index files of the list in order after clearing the
// area's index list. With `stop_at_missing` the first missing file ends the
// list (files "as2" .. "as5" as far as they exist); otherwise a missing file
// is an error. Returns how many were attached.
Result<int> attach_indexes(xbase::WorkArea& area, std::string_view dir,
                           const std::vector<IndexSpec>& list, bool stop_at_missing = false);

// The stock-card order of goods groups (I_AS_GRUPA): the number of the order,
// searching 5, 4, 3, whose key begins with T_W_O_K, ATEST or
// MAG+STR(CENA2,7,2); 0 when none. `expressions` are the key texts of the
// attached orders in order (order 1 first).
int as_group_order(std::span<const std::string> expressions);
// The raw-material order (I_SUR): the first order whose key begins with SUR
// or MAG+SUR; 0 when none.
int as_sur_order(std::span<const std::string> expressions);
// The key texts of the orders attached to an area.
std::vector<std::string> attached_expressions(xbase::WorkArea& area);

// DESCEND() of a character value: every byte b becomes (256 - b) mod 256.
std::string descend(std::string_view text);

}  // namespace velt::store
