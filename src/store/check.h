#pragma once
// Integrity check of the data directory for administrators ("velt --check"):
// every table of the data directory and of the current month, opened
// read-only and shared so that it can run while others work.
//
// For each table: the header and the record count against the file size,
// each field against the table's layout (missing, too short, wrong type),
// and every index file against the table: the key expression, the tree, and
// the entries themselves (the key every record should have, nothing missing,
// nothing extra, in order). One line per table, each problem naming its file,
// and a summary line "N tables, N indexes checked, N problems".
#include <ostream>
#include <string>
#include <vector>

namespace velt::store {

struct CheckSummary {
  int tables = 0;
  int indexes = 0;
  int problems = 0;
};

// Checks the installation in data_dir (the current period from the company
// record's BMR), writes the report to out and returns the counts; nothing is
// written to the tables.
CheckSummary check_data(const std::string& data_dir, std::ostream& out);

// One table file checked alone (a restore's staged files, before they
// replace the live ones): it opens as a table, holds no records beyond its
// header's count and every record reads. The problems found, each in a few
// words; empty when sound.
std::vector<std::string> check_table_file(const std::string& path);
// One index file checked alone: its header and its tree.
std::vector<std::string> check_index_file(const std::string& path);

// The command: the report and the exit code, 0 when no problem was found.
int run_check(const std::string& data_dir, std::ostream& out);

}  // namespace velt::store
