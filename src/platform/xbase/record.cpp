#include "platform/xbase/record.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace velt::xbase {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// FNV-1a over the name's bytes.
std::uint32_t name_hash(std::string_view n) {
  std::uint32_t h = 2166136261u;
  for (char c : n) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

bool valid_name(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  if (!(n[0] >= 'A' && n[0] <= 'Z')) return false;
  for (char c : n) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// The decimal text of value rounded to dec decimals, half away from zero,
// starting from the shortest text that reads back as the same double.
std::string decimal_round(double value, int dec) {
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string s(buf, res.ptr);
  bool neg = false;
  if (!s.empty() && s[0] == '-') {
    neg = true;
    s.erase(0, 1);
  }
  std::string ip = s, fp;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  bool up = false;
  if (static_cast<int>(fp.size()) > dec) {
    up = fp[dec] >= '5';
    fp.resize(dec);
  } else {
    fp.append(dec - fp.size(), '0');
  }
  std::string digits = ip + fp;
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
    }
  }
  std::string int_part = digits.substr(0, digits.size() - dec);
  std::string frac_part = digits.substr(digits.size() - dec);
  size_t nz = int_part.find_first_not_of('0');
  int_part = nz == std::string::npos ? "0" : int_part.substr(nz);
  bool zero = int_part == "0" && frac_part.find_first_not_of('0') == std::string::npos;
  std::string out = (neg && !zero) ? "-" : "";
  out += int_part;
  if (dec > 0) out += "." + frac_part;
  return out;
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int month_days(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

std::string type_error(const Field& f, const std::string& what) {
  return std::string("field ") + f.name + " (type " + f.type + ") cannot take " + what;
}

}  // namespace

// ---- Structure ----

Result<Structure> Structure::make(const std::vector<FieldSpec>& specs) {
  if (specs.empty()) return make_error("", "a table needs at least one field");
  if (specs.size() > 255) return make_error("", "a table can have at most 255 fields");
  std::vector<Field> fields;
  int offset = 1;
  for (const FieldSpec& sp : specs) {
    Field f{upper(trim(sp.name)), static_cast<char>(std::toupper(sp.type)), sp.len, sp.dec, offset};
    if (!valid_name(f.name)) return make_error("", "invalid field name '" + sp.name + "'");
    for (const Field& g : fields) {
      if (g.name == f.name) return make_error("", "field " + f.name + " given twice");
    }
    std::string bad;
    switch (f.type) {
      case 'C':
        if (f.len < 1 || f.len > 254 || f.dec != 0) bad = "C needs length 1-254, no decimals";
        break;
      case 'N':
        if (f.len < 1 || f.len > 20 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
          bad = "N needs length 1-20 and decimals below length-1";
        break;
      case 'D':
        if (f.len == 0) f.len = 8;
        if (f.len != 8 || f.dec != 0) bad = "D has length 8";
        break;
      case 'L':
        if (f.len == 0) f.len = 1;
        if (f.len != 1 || f.dec != 0) bad = "L has length 1";
        break;
      default:
        bad = std::string("unknown type '") + sp.type + "'";
    }
    if (!bad.empty()) return make_error("", "field " + f.name + ": " + bad);
    offset += f.len;
    fields.push_back(std::move(f));
  }
  if (offset > 65535) return make_error("", "record longer than 65535 bytes");
  return from_fields(std::move(fields), offset);
}

Structure Structure::from_fields(std::vector<Field> fields, int record_len) {
  Structure s;
  s.fields_ = std::move(fields);
  s.record_len_ = record_len;
  std::size_t size = 16;
  while (size < 2 * s.fields_.size()) size *= 2;
  s.slots_.assign(size, 0);
  for (int i = 0; i < s.count(); ++i) {
    const std::string& name = s.fields_[i].name;
    for (std::size_t h = name_hash(name) & (size - 1);; h = (h + 1) & (size - 1)) {
      if (s.slots_[h] == 0) {
        s.slots_[h] = static_cast<std::int16_t>(i + 1);
        break;
      }
      if (s.fields_[s.slots_[h] - 1].name == name) break;  // the first of a name wins
    }
  }
  return s;
}

int Structure::index_of(std::string_view name) const {
  std::string_view t = trim(name);
  char buf[32];
  if (slots_.empty()) return -1;
  if (t.size() > sizeof buf) {
    std::string u = upper(t);
    for (int i = 0; i < count(); ++i)
      if (fields_[i].name == u) return i;
    return -1;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    buf[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  std::string_view u(buf, t.size());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t h = name_hash(u) & mask;; h = (h + 1) & mask) {
    int i = slots_[h] - 1;
    if (i < 0) return -1;
    if (fields_[i].name == u) return i;
  }
}

std::vector<FieldSpec> Structure::specs() const {
  std::vector<FieldSpec> out;
  for (const Field& f : fields_) out.push_back({f.name, f.type, f.len, f.dec});
  return out;
}

// ---- Record ----

Record::Record(StructurePtr s) : s_(std::move(s)), buf_(s_->record_len(), ' ') {}

void Record::blank() {
  std::memset(buf_.data(), ' ', buf_.size());
}

Result<int> Record::find(std::string_view name) const {
  int i = s_->index_of(name);
  if (i < 0) return make_error("", "no field " + std::string(name));
  return i;
}

std::string_view Record::raw_at(int i) const {
  const Field& f = s_->field(i);
  return std::string_view(buf_).substr(f.offset, f.len);
}

double Record::num_at(int i) const {
  double v = 0;
  return parse_numeric(raw_at(i), v) ? v : 0;
}

std::string Record::date_at(int i) const {
  std::string_view t = trim(raw_at(i));
  return std::string(t);
}

std::int32_t Record::day_at(int i) const {
  return day_from_text(raw_at(i));
}

bool Record::logical_at(int i) const {
  char c = raw_at(i).empty() ? ' ' : raw_at(i)[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string Record::str(std::string_view name) const {
  int i = s_->index_of(name);
  return i < 0 ? std::string() : str_at(i);
}
double Record::num(std::string_view name) const {
  int i = s_->index_of(name);
  return i < 0 ? 0 : num_at(i);
}
std::string Record::date(std::string_view name) const {
  int i = s_->index_of(name);
  return i < 0 ? std::string() : date_at(i);
}
std::int32_t Record::day(std::string_view name) const {
  int i = s_->index_of(name);
  return i < 0 ? 0 : day_at(i);
}
bool Record::logical(std::string_view name) const {
  int i = s_->index_of(name);
  return i < 0 ? false : logical_at(i);
}

Status Record::put_str_at(int i, std::string_view text) {
  const Field& f = s_->field(i);
  switch (f.type) {
    case 'C': {
      size_t n = std::min<size_t>(text.size(), f.len);
      std::memcpy(at(i), text.data(), n);
      std::memset(at(i) + n, ' ', f.len - n);
      return Status::Ok();
    }
    case 'N': {
      double v = 0;
      if (!parse_numeric(text, v))
        return make_error("", type_error(f, "the text '" + std::string(text) + "'"));
      return put_num_at(i, v);
    }
    case 'D':
      return put_date_at(i, text);
    case 'L': {
      std::string_view t = trim(text);
      if (t.size() > 1 || (t.size() == 1 && !std::strchr("TFYNtfyn?", t[0])))
        return make_error("", type_error(f, "the text '" + std::string(text) + "'"));
      at(i)[0] = t.empty() ? ' ' : static_cast<char>(std::toupper(t[0]));
      return Status::Ok();
    }
  }
  return make_error("", type_error(f, "a new value"));
}

Status Record::put_num_at(int i, double value) {
  const Field& f = s_->field(i);
  if (f.type != 'N') return make_error("", type_error(f, "a number"));
  auto text = format_numeric(value, f.len, f.dec);
  if (!text) return make_error("", "field " + f.name + ": " + text.error().reason);
  std::memcpy(at(i), text->data(), f.len);
  return Status::Ok();
}

Status Record::put_date_at(int i, std::string_view yyyymmdd) {
  const Field& f = s_->field(i);
  if (f.type != 'D') return make_error("", type_error(f, "a date"));
  std::string_view t = trim(yyyymmdd);
  if (t.empty()) {
    std::memset(at(i), ' ', f.len);
    return Status::Ok();
  }
  if (t.size() != 8 || day_from_text(t) == 0)
    return make_error("", "field " + f.name + ": '" + std::string(yyyymmdd) + "' is not a date");
  std::memcpy(at(i), t.data(), 8);
  return Status::Ok();
}

Status Record::put_day_at(int i, std::int32_t day) {
  if (day == 0) return put_date_at(i, "");
  std::string t = text_from_day(day);
  if (t.size() != 8) return make_error("", "field " + s_->field(i).name + ": day out of range");
  return put_date_at(i, t);
}

Status Record::put_bool_at(int i, bool value) {
  const Field& f = s_->field(i);
  if (f.type != 'L') return make_error("", type_error(f, "a logical value"));
  at(i)[0] = value ? 'T' : 'F';
  return Status::Ok();
}

Status Record::put_str(std::string_view name, std::string_view text) {
  auto i = find(name);
  return i ? put_str_at(*i, text) : Status(i.error());
}
Status Record::put_num(std::string_view name, double value) {
  auto i = find(name);
  return i ? put_num_at(*i, value) : Status(i.error());
}
Status Record::put_date(std::string_view name, std::string_view yyyymmdd) {
  auto i = find(name);
  return i ? put_date_at(*i, yyyymmdd) : Status(i.error());
}
Status Record::put_day(std::string_view name, std::int32_t day) {
  auto i = find(name);
  return i ? put_day_at(*i, day) : Status(i.error());
}
Status Record::put_bool(std::string_view name, bool value) {
  auto i = find(name);
  return i ? put_bool_at(*i, value) : Status(i.error());
}

// ---- numbers ----

double round_half_away(double value, int dec) {
  if (!std::isfinite(value)) return value;
  std::string t = decimal_round(value, dec);
  double out = 0;
  std::from_chars(t.data(), t.data() + t.size(), out);
  return out;
}

Result<std::string> format_numeric(double value, int len, int dec) {
  if (!std::isfinite(value)) return make_error("", "not a finite number");
  std::string t = decimal_round(value, dec);
  if (static_cast<int>(t.size()) > len && dec > 0) {
    // A leading zero may go: "0.50" fits N3.2 as ".50".
    if (t.compare(0, 2, "0.") == 0) {
      t.erase(0, 1);
    } else if (t.compare(0, 3, "-0.") == 0) {
      t.erase(1, 1);
    }
  }
  if (static_cast<int>(t.size()) > len) {
    return make_error(
        "", "value " + t + " too wide for N " + std::to_string(len) + "." + std::to_string(dec));
  }
  return std::string(len - t.size(), ' ') + t;
}

bool parse_numeric(std::string_view text, double& out) {
  std::string_view t = trim(text);
  out = 0;
  if (t.empty()) return true;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    t.remove_prefix(1);
    while (!t.empty() && t[0] == ' ') t.remove_prefix(1);
  }
  if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) return false;
  for (char c : t) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
  }
  double v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  out = neg ? -v : v;
  return true;
}

// ---- dates ----

std::int32_t day_from_ymd(int y, int m, int d) {
  int a = (m - 14) / 12;
  return (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 -
         (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
}

void ymd_from_day(std::int32_t day, int& y, int& m, int& d) {
  long l = day + 68569L;
  long n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long j = 80 * l / 2447;
  d = static_cast<int>(l - 2447 * j / 80);
  l = j / 11;
  m = static_cast<int>(j + 2 - 12 * l);
  y = static_cast<int>(100 * (n - 49) + i + l);
}

std::int32_t day_from_text(std::string_view t) {
  if (t.size() != 8) return 0;
  int v[8];
  for (int k = 0; k < 8; ++k) {
    if (t[k] < '0' || t[k] > '9') return 0;
    v[k] = t[k] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int m = v[4] * 10 + v[5];
  int d = v[6] * 10 + v[7];
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > month_days(y, m)) return 0;
  return day_from_ymd(y, m, d);
}

std::string text_from_day(std::int32_t day) {
  if (day <= 0) return "";
  int y, m, d;
  ymd_from_day(day, y, m, d);
  if (y < 1 || y > 9999) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

}  // namespace velt::xbase
