#include "settings/parameter_file.h"

#include <algorithm>
#include <optional>

#include "core/password.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "settings/memfile.h"
#include "settings/param_registry.h"
#include "core/params.h"
#include "ui/dialogs.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// What this process last read from or wrote to the parameter file, per
// registry entry: a save writes only the parameters that differ from it.
std::vector<ParamValue>& file_values() {
  static std::vector<ParamValue> values;
  if (values.empty())
    for (const ParamInfo& p : parameter_registry()) values.push_back(p.default_value);
  return values;
}

std::size_t index_of(const ParamInfo& p) {
  return &p - parameter_registry().data();
}

// Variables of the file that the program does not know, in file order.
std::vector<mem::Entry>& unknown_variables() {
  static std::vector<mem::Entry> entries;
  return entries;
}

void keep_unknown(const mem::Entry& e) {
  auto& u = unknown_variables();
  auto it = std::find_if(u.begin(), u.end(), [&](const mem::Entry& k) { return k.name == e.name; });
  if (it != u.end())
    *it = e;
  else
    u.push_back(e);
}

char type_letter(ParamType t) {
  switch (t) {
    case ParamType::kText:
      return 'C';
    case ParamType::kNumber:
      return 'N';
    case ParamType::kLogical:
      return 'L';
    case ParamType::kDate:
      return 'D';
  }
  return '?';
}

// The existing file of that name in any case, else the name to create.
fs::path file_path(std::string_view name) {
  if (auto found = sys::find_any_case(name)) return *found;
  return sys::resolve(name);
}

bool is_parameter_file(std::string_view name) {
  return sys::normalize_name(name) == sys::normalize_name(kParameterFile);
}

// For the duration of a save the file gets the installation's own model.
class InstallationModel {
 public:
  InstallationModel() : active_(!LJ_DF_NAZWA.empty()) {
    if (active_) {
      held_ = J_DF_NAZWA;
      J_DF_NAZWA = LJ_DF_NAZWA;
    }
  }
  ~InstallationModel() {
    if (active_) J_DF_NAZWA = held_;
  }
  InstallationModel(const InstallationModel&) = delete;
  InstallationModel& operator=(const InstallationModel&) = delete;

 private:
  bool active_;
  std::string held_;
};

bool is_password_hash(std::string_view s) {
  return s.starts_with("$argon2");
}

// The password as the password dialog compares it.
std::string password_form(std::string_view typed) {
  return PADR(UPPER(typed), 10);
}

// A clear correction password becomes its hash before anything is written.
Status hash_correction_password() {
  if (is_password_hash(J_HASLOP) || ALLTRIM(J_HASLOP).empty()) return Status::Ok();
  auto hash = hash_password(password_form(J_HASLOP));
  if (!hash) return hash.error();
  J_HASLOP = *hash;
  return Status::Ok();
}

// Whether J_HASLOP is only the hash of the clear value last seen in the
// file: that conversion is no change of the password, and must not undo a
// new password saved meanwhile by another workstation.
bool only_hashed(const ParamValue& in_file) {
  const auto* clear = std::get_if<std::string>(&in_file);
  return clear != nullptr && !is_password_hash(*clear) && is_password_hash(J_HASLOP) &&
         verify_password(password_form(*clear), J_HASLOP);
}

// Whether the file on disk still holds that clear password.
bool same_clear_password(const mem::Value& on_disk, const ParamValue& in_file) {
  const auto* disk = std::get_if<std::string>(&on_disk);
  return disk != nullptr && !is_password_hash(*disk) &&
         password_form(*disk) == password_form(std::get<std::string>(in_file));
}

mem::Entry entry_of(const ParamInfo& p) {
  return mem::make_entry(p.name, param_value(p), p.decimals);
}

}  // namespace

ParamLoad load_parameters(std::string_view file, bool keep_operator_model) {
  ParamLoad r;
  auto path = sys::find_any_case(file);
  if (!path) {
    r.reason = std::string(file) + ": no such file";
    return r;
  }
  auto bytes = sys::read_file(*path);
  if (!bytes) {
    r.reason = bytes.error().message();
    return r;
  }
  auto entries = mem::parse(*bytes);
  if (!entries) {
    r.reason = path->string() + ": " + entries.error().reason;
    return r;
  }
  const bool baseline = is_parameter_file(file);
  for (const mem::Entry& e : *entries) {
    const ParamInfo* p = find_parameter(e.name);
    if (p == nullptr) {
      keep_unknown(e);
      continue;
    }
    if (e.type != type_letter(p->type)) {
      r.notes.push_back(e.name + ": type " + e.type + " in the file, " + type_letter(p->type) +
                        " expected; skipped");
      continue;
    }
    if (p->name == "J_DF_NAZWA" && keep_operator_model && !LJ_DF_NAZWA.empty())
      LJ_DF_NAZWA = std::get<std::string>(e.value);
    else
      set_param_value(*p, e.value);
    if (baseline) file_values()[index_of(*p)] = e.value;
  }
  r.ok = true;
  return r;
}

bool reload_parameters_shown(bool keep_operator_model) {
  if (!sys::find_any_case(kParameterFile)) return true;
  const ParamLoad load = load_parameters(kParameterFile, keep_operator_model);
  if (!load.ok) _OKNO_("Blad pliku parametr.mem: " + load.reason, 3);
  return load.ok;
}

bool save_parameters_shown() {
  Status s = save_parameters();
  if (!s) _OKNO_(std::string("Nie zapisalem parametrow: ") + s.error().message(), 3);
  return s.ok();
}

Status save_parameters() {
  if (Status s = hash_correction_password(); !s) return s;
  InstallationModel model;
  auto lock = sys::FileLock::acquire(sys::resolve(kParameterLock), kParameterLockWaitMs);
  if (!lock) return lock.error();

  // What is on disk now; a file that cannot be read is written anew whole.
  fs::path path = file_path(kParameterFile);
  std::vector<mem::Entry> entries;
  if (sys::file_exists(path)) {
    auto bytes = sys::read_file(path);
    if (bytes)
      if (auto parsed = mem::parse(*bytes)) entries = std::move(*parsed);
  }

  auto& known = file_values();
  std::vector<ParamValue> now;
  for (const ParamInfo& p : parameter_registry()) {
    ParamValue value = param_value(p);
    bool changed = value != known[index_of(p)];
    auto first = std::find_if(entries.begin(), entries.end(),
                              [&](const mem::Entry& e) { return e.name == p.name; });
    if (changed && first != entries.end() && p.name == "J_HASLOP" &&
        only_hashed(known[index_of(p)]))
      changed = same_clear_password(first->value, known[index_of(p)]);
    if (first == entries.end()) {
      entries.push_back(entry_of(p));
    } else if (changed) {
      *first = entry_of(p);
      // A second entry of the name would override ours when read.
      entries.erase(std::remove_if(first + 1, entries.end(),
                                   [&](const mem::Entry& e) { return e.name == p.name; }),
                    entries.end());
    }
    now.push_back(std::move(value));
  }
  for (const mem::Entry& u : unknown_variables()) {
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const mem::Entry& e) { return e.name == u.name; }))
      entries.push_back(u);
  }

  if (Status s = sys::write_file_atomic(path, mem::write(entries)); !s) return s;
  known = std::move(now);
  return Status::Ok();
}

Status write_parameter_copy() {
  if (Status s = hash_correction_password(); !s) return s;
  InstallationModel model;
  std::vector<mem::Entry> entries;
  for (const ParamInfo& p : parameter_registry()) entries.push_back(entry_of(p));
  for (const mem::Entry& u : unknown_variables()) entries.push_back(u);
  return sys::write_file_atomic(file_path(kParameterCopy), mem::write(entries));
}

void forget_parameter_file() {
  file_values().clear();
  unknown_variables().clear();
}

void force_start_values() {
  J_PKWIU = "T";
  J_RABAT_ZB = "N";
  J_ZAOKRAGL = "N";
  J_NODB1 = "N";
  J_ZAKUPU = "T";
}

bool renew_rate_table() {
  if (J_PTUA != "--" && J_PTUA != "22" && !ALLTRIM(J_PTUA).empty()) return false;
  J_PTUA = "23";
  J_PTUB = " 8";
  J_PTUC = " 5";
  J_PTUD = " 0";
  J_PTUE = "ZW";
  J_PTUF = " 0";
  J_PTUZ = " 0";
  return true;
}

bool correction_password_matches(std::string_view typed) {
  if (ALLTRIM(J_HASLOP).empty()) return true;
  if (is_password_hash(J_HASLOP)) return verify_password(password_form(typed), J_HASLOP);
  // A clear value from an older installation: accepted this once, then kept
  // as its hash; a save that fails now is made by the next one.
  if (password_form(typed) != password_form(J_HASLOP)) return false;
  (void)save_parameters();  // a save not made now is made by the next one
  return true;
}

Status set_correction_password(std::string_view password) {
  std::string clear = ALLTRIM(password);
  if (clear.empty()) clear = "WELM";
  auto hash = hash_password(password_form(clear));
  if (!hash) return hash.error();
  J_HASLOP = *hash;
  return Status::Ok();
}

}  // namespace velt
