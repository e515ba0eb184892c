#pragma once
// Marker files and small text files of the data directory. Names are the
// program's own (DOS style, relative to the data directory); see
// platform/sys/names.h for how they become paths.
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt {

// Whether a file of that name exists, in any case on disk; the name is tried
// with every blank removed, then with its blanks kept.
bool FILE_X(std::string_view name);

// Appends `line` and CR LF; a new file's directory (the part of the name
// before its first backslash) is created first.
bool DOKLEJ_TXT(std::string_view file, std::string_view line);

// Appends the non-empty lines of `source` to `target`, each ended by CR LF,
// at most `max` lines when given.
bool FDOKLEJ(std::string_view target, std::string_view source,
             std::optional<int> max = std::nullopt);

// The file's text with every blank, CR, LF and form feed removed; "" when the
// file is missing.
std::string CZYT_TXT(std::string_view file);

// ---- Incident log ----
// Operations that delete or change posted data, or touch special settings,
// append a line to the log of the period: "log\20YY_MM.TXT".
inline constexpr std::string_view kIncidentLogDir = "log";

// "log\20YY_MM.TXT" for the period "YY\MM".
std::string incident_log_name(std::string_view period);

// date " " hh:mm [partner and document] ": " operator description ", "
// routine + line number in 5 characters.
std::string incident_line(const Date& date, std::string_view hhmm, std::string_view partner_doc,
                          std::string_view operator_text, std::string_view description,
                          std::string_view routine, int line);

// Adds the line at the end of the period's log. The whole log is written
// anew under a temporary name and renamed over the old one, under a lock
// shared by the workstations, so a crash or a second writer loses nothing.
Status append_incident(std::string_view period, std::string_view line);

}  // namespace velt
