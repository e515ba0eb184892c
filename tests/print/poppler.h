#pragma once
// The outside judges of PDF files (qpdf and poppler's tools), run as the
// user would run them.
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/text.h"

namespace velt::print::testing {

namespace fs = std::filesystem;

// Output and exit code of a judging tool (its stderr joined to stdout).
struct Wynik {
  std::string out;
  int rc = -1;
};
inline Wynik uruchom(const std::string& command) {
  Wynik w;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return w;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) w.out.append(buf, n);
  w.rc = ::pclose(p);
  return w;
}

// A field of pdfinfo's report, trimmed.
inline std::string pole(const std::string& info, const std::string& name) {
  for (std::string_view line : LINIE(info))
    if (line.starts_with(name + ":")) return ALLTRIM(line.substr(name.size() + 1));
  return "?";
}

inline bool jest(const char* tool) { return uruchom(std::string("command -v ") + tool).rc == 0; }

// Every word pdftotext -bbox finds: its page, x, y (top) and text.
struct Slowo {
  int strona;
  double x, y;
  std::string tekst;
};
inline std::vector<Slowo> slowa(const fs::path& pdf) {
  const Wynik w = uruchom("pdftotext -bbox '" + pdf.string() + "' -");
  std::vector<Slowo> out;
  int strona = 0;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  for (std::string_view line : LINIE(w.out)) {
    if (line.find("<page") != std::string_view::npos) ++strona;
    std::cmatch m;
    const std::string l(line);
    if (std::regex_search(l.c_str(), m, word))
      out.push_back({strona, std::stod(m[1]), std::stod(m[2]), m[3]});
  }
  return out;
}


}  // namespace velt::print::testing
