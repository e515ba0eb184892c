// Specification strings, structure comparison and feature flags.
#include "store/layouts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>

namespace velt::store {
namespace {

std::string upper_trimmed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool read_int(std::string_view s, int& out) {
  s = trim(s);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Width limits of the table format: character fields up to 254, numbers up to
// 20 with room for the point when they have decimals, dates 8, logicals 1.
std::string field_problem(const FieldSpec& f) {
  if (f.name.empty()) return "empty field name";
  if (f.name.size() > 10) return "field name longer than 10 characters: " + f.name;
  switch (f.type) {
    case 'C':
      if (f.len < 1 || f.len > 254 || f.dec != 0) return "bad width of character field " + f.name;
      break;
    case 'N':
      if (f.len < 1 || f.len > 20 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2)) {
        return "bad width of numeric field " + f.name;
      }
      break;
    case 'D':
      if (f.len != 8 || f.dec != 0) return "date field " + f.name + " must be 8 wide";
      break;
    case 'L':
      if (f.len != 1 || f.dec != 0) return "logical field " + f.name + " must be 1 wide";
      break;
    default:
      return "unknown field type of " + f.name;
  }
  return {};
}

}  // namespace

const FieldSpec* find_field(std::span<const FieldSpec> fields, std::string_view name) {
  const std::string want = upper_trimmed(name);
  for (const FieldSpec& f : fields) {
    if (upper_trimmed(f.name) == want) return &f;
  }
  return nullptr;
}

std::string spec_string(const TableLayout& layout, std::string_view file_name) {
  std::string out(file_name);
  char buf[64];
  for (const FieldSpec& f : layout.fields) {
    std::snprintf(buf, sizeof buf, ",%-10s,%c,%3d,%3d", f.name.c_str(), f.type, f.len, f.dec);
    out += buf;
  }
  return out;
}

Result<ParsedSpec> parse_spec_string(std::string_view spec) {
  std::vector<std::string_view> items;
  size_t start = 0;
  while (true) {
    const size_t comma = spec.find(',', start);
    if (comma == std::string_view::npos) {
      items.push_back(spec.substr(start));
      break;
    }
    items.push_back(spec.substr(start, comma - start));
    start = comma + 1;
  }
  // One comma after the last decimals leaves an empty last item.
  if (items.size() > 1 && trim(items.back()).empty()) items.pop_back();

  ParsedSpec out;
  out.file = std::string(trim(items[0]));
  if (out.file.empty()) return make_error("", "specification without a file name");
  if ((items.size() - 1) % 4 != 0) {
    return make_error(out.file, "specification items do not make whole fields");
  }
  std::set<std::string> names;
  for (size_t i = 1; i < items.size(); i += 4) {
    FieldSpec f;
    f.name = upper_trimmed(items[i]);
    const std::string_view type = trim(items[i + 1]);
    if (type.size() != 1) return make_error(out.file, "bad field type of " + f.name);
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    if (!read_int(items[i + 2], f.len) || !read_int(items[i + 3], f.dec)) {
      return make_error(out.file, "bad length or decimals of " + f.name);
    }
    if (std::string problem = field_problem(f); !problem.empty()) {
      return make_error(out.file, problem);
    }
    if (!names.insert(f.name).second) return make_error(out.file, "field twice: " + f.name);
    out.fields.push_back(std::move(f));
  }
  if (out.fields.empty()) return make_error(out.file, "specification without fields");
  return out;
}

bool StructureDiff::matches() const {
  return missing.empty() && shorter.empty() && wider.empty() && type_mismatch.empty() &&
         extra.empty() && duplicates.empty() && !order_differs;
}

StructureDiff compare_structure(std::span<const FieldSpec> actual, const TableLayout& layout) {
  StructureDiff diff;
  std::set<std::string> seen;
  std::vector<std::string> common_actual;  // common names in the table's order
  for (const FieldSpec& a : actual) {
    const std::string name = upper_trimmed(a.name);
    if (!seen.insert(name).second) {
      diff.duplicates.push_back(name);
      continue;
    }
    const FieldSpec* want = find_field(layout.fields, name);
    if (want == nullptr) {
      diff.extra.push_back(a);
      continue;
    }
    common_actual.push_back(name);
    if (a.type != want->type) {
      diff.type_mismatch.push_back(a);
    } else if (a.len < want->len || a.dec < want->dec) {
      diff.shorter.push_back(*want);
    } else if (a.len > want->len || a.dec > want->dec) {
      diff.wider.push_back(a);
    }
  }
  std::vector<std::string> common_layout;
  for (const FieldSpec& w : layout.fields) {
    if (find_field(actual, w.name) == nullptr) {
      diff.missing.push_back(w);
    } else {
      common_layout.push_back(upper_trimmed(w.name));
    }
  }
  diff.order_differs = common_actual != common_layout;
  return diff;
}

TableFlags table_flags(const OpenedFields& opened) {
  auto has = [](std::span<const FieldSpec> fields, std::string_view name) {
    return find_field(fields, name) != nullptr;
  };
  TableFlags f;
  if (const FieldSpec* kod = find_field(opened.as, "KOD13")) {
    f.kod13 = true;
    f.len_kod13 = kod->len;
  }
  f.nazwa1 = has(opened.as, "NAZWA1");
  // The 46-character name is the stock card's second name line switched on by the marker.
  f.naz46 = opened.nazwa46 && f.nazwa1;
  // Weights are in use when the stock cards carry them.
  f.waga = has(opened.as, "WAGA");
  f.sur = has(opened.as, "SUR");
  f.atest = opened.j_atest && has(opened.as, "ATEST");
  f.waluta = opened.j_waluta && opened.p23_open && has(opened.as, "WALUTA");
  f.sww = has(opened.dow, "SWW");
  f.cena_n = has(opened.dow, "CENA_N");
  f.operator_ = has(opened.dowod, "OPERATOR");
  f.poziom = has(opened.slow, "POZIOM");
  f.nodb1 = has(opened.firma, "NODB1");
  f.zo_nodb1 = has(opened.zo, "NODB1");
  f.stock_cenam = has(opened.as, "CENAM");
  return f;
}

}  // namespace velt::store
