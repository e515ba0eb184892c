#include "store/tworz.h"

#include <string>
#include <vector>

#include "core/date.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/czas.h"
#include "store/layouts.h"
#include "store/workspace.h"

namespace velt::store {
namespace {

constexpr std::string_view kDowodLog = "DOWOD.LOG";
constexpr std::string_view kDowodOld = "dowod_.txt";
constexpr int kDowodLogKeep = 10;

void log_dowod_creation(std::string_view file, const std::source_location& caller,
                        const std::source_location& caller_of_caller) {
  // A note for the service about who created a document table: a failure
  // here costs only older lines of that note, never the table.
  const sys::fs::path old_copy = sys::resolve(kDowodOld);
  if (auto old = sys::find_any_case(kDowodLog)) {
    (void)sys::rename_file(*old, old_copy);  // costs only older lines of the note
  } else {
    (void)sys::remove_file(old_copy);  // costs only older lines of the note
  }
  const std::string line = dowod_log_line(file, caller, caller_of_caller);
  if (!sys::write_file_atomic(sys::resolve(kDowodLog), line + "\r\n\r\n\r\n").ok()) return;
  if (sys::file_exists(old_copy)) {
    (void)FDOKLEJ(kDowodLog, kDowodOld, kDowodLogKeep);  // costs only older lines of the note
  }
}

}  // namespace

std::string dowod_log_line(std::string_view file, const std::source_location& caller,
                           const std::source_location& caller_of_caller) {
  return Date::today().to_text() + "," + TIME() + ", plik: " + std::string(file) + ", " +
         routine_name(caller) + "(" + std::to_string(caller.line()) + "), " +
         routine_name(caller_of_caller) + "(" + std::to_string(caller_of_caller.line()) + ")";
}

bool TWORZ(std::string_view spec, bool replace, int n, std::source_location caller,
           std::source_location caller_of_caller) {
  (void)replace;  // kept for the callers' sake
  (void)n;        // each create has a temporary file of its own anyway
  const int selected = ws().selected();
  auto parsed = parse_spec_string(spec);
  if (!parsed) return false;
  const std::string path = sys::resolve(parsed->file).string() + ".dbf";
  // The old file is replaced by a rename once the new one is written; a table
  // another workstation still has open is refused rather than pulled away.
  if (sys::file_exists(path)) USE_CLOSE();
  const sys::fs::path dir = sys::fs::path(path).parent_path();
  if (!sys::dir_exists(dir)) (void)sys::make_dirs(dir);  // the create below says a failure
  std::vector<xbase::FieldSpec> fields;
  fields.reserve(parsed->fields.size());
  for (const FieldSpec& f : parsed->fields) fields.push_back({f.name, f.type, f.len, f.dec});
  const Status created = xbase::DbfFile::create(path, fields);
  ws().select(selected);
  if (!created.ok()) return false;

  const std::string upper = UPPER(parsed->file);
  if (upper.find("\\DOWOD") != std::string::npos && upper.find("ROB\\DOWOD") == std::string::npos) {
    log_dowod_creation(parsed->file, caller, caller_of_caller);
  }
  return true;
}

}  // namespace velt::store
