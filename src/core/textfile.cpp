#include "core/textfile.h"

#include <cstdio>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"

namespace velt {
namespace {

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// The existing file of a name (any case), else the normalised path.
sys::fs::path existing_or_resolved(std::string_view name) {
  if (auto p = sys::find_any_case(name)) return *p;
  return sys::resolve(name);
}

}  // namespace

bool FILE_X(std::string_view name) {
  for (const std::string& candidate : {without_blanks(name), std::string(name)}) {
    if (sys::normalize_name(candidate).empty()) continue;
    if (auto p = sys::find_any_case(candidate); p && sys::file_exists(*p)) return true;
  }
  return false;
}

bool DOKLEJ_TXT(std::string_view file, std::string_view line) {
  sys::fs::path path = existing_or_resolved(file);
  if (!sys::file_exists(path)) {
    std::size_t slash = file.find('\\');
    if (slash != std::string_view::npos && slash > 0) {
      if (!sys::make_dirs(sys::resolve(file.substr(0, slash)))) return false;
    }
  }
  return sys::append_file(path, std::string(line) + "\r\n").ok();
}

bool FDOKLEJ(std::string_view target, std::string_view source, std::optional<int> max) {
  auto text = sys::read_file(existing_or_resolved(source));
  if (!text) return false;
  std::string out;
  int count = 0;
  for (std::string_view line : LINIE(*text)) {
    if (max && count >= *max) break;
    if (line.empty()) continue;
    out.append(line);
    out += "\r\n";
    ++count;
  }
  return sys::append_file(existing_or_resolved(target), out).ok();
}

std::string CZYT_TXT(std::string_view file) {
  auto p = sys::find_any_case(file);
  if (!p) return {};
  auto text = sys::read_file(*p);
  if (!text) return {};
  std::string out;
  for (char c : *text)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\f') out += c;
  return out;
}

std::string incident_log_name(std::string_view period) {
  std::string yy(period.substr(0, 2)), mm(period.size() >= 5 ? period.substr(3, 2) : "");
  return std::string(kIncidentLogDir) + "\\20" + yy + "_" + mm + ".TXT";
}

std::string incident_line(const Date& date, std::string_view hhmm, std::string_view partner_doc,
                          std::string_view operator_text, std::string_view description,
                          std::string_view routine, int line) {
  char num[16];
  std::snprintf(num, sizeof num, "%5d", line);
  std::string out = date.to_text() + " " + std::string(hhmm);
  if (!partner_doc.empty()) out += " " + std::string(partner_doc);
  out += ": ";
  out += operator_text;
  // One blank between the operator and the action, whichever side brings it.
  if (!operator_text.empty() && operator_text.back() != ' ' && !description.empty() &&
      description.front() != ' ') {
    out += ' ';
  }
  out += description;
  out += ", ";
  out += routine;
  out += num;
  return out;
}

Status append_incident(std::string_view period, std::string_view line) {
  const sys::fs::path dir = sys::resolve(kIncidentLogDir);
  if (Status s = sys::make_dirs(dir); !s) return s;
  const sys::fs::path path = existing_or_resolved(incident_log_name(period));
  auto lock = sys::FileLock::acquire(dir / ".log.lck", 10000);
  if (!lock) return lock.error();
  std::string content;
  if (sys::file_exists(path)) {
    auto old = sys::read_file(path);
    if (!old) return old.error();
    content = std::move(*old);
    if (!content.empty() && content.back() != '\n') content += "\r\n";
  }
  content.append(line);
  content += "\r\n";
  return sys::write_file_atomic(path, content);
}

}  // namespace velt
