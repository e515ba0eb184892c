// The index files of every table, their keys and their building.
#include "store/indexes.h"

#include <filesystem>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "core/numbers.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"

namespace velt::store {
namespace {

using xbase::Record;

// One component of a composite key: its expression text, its width and how it
// is appended to the key of a record.
struct Part {
  // Expression text of the component; index() joins these with "+" into the header expression.
  std::string expr;
  // Width the component adds to key_len; seek_key also uses it to cut a plain value into
  // components.
  int len = 0;
  // Appends the component to the key being built. Every part built in this file appends exactly
  // len characters.
  std::function<void(const Record&, std::string&)> put;
  // When set, seek_key complements this component's slice of a plain seek value before it is
  // compared.
  bool complemented = false;  // a DESCEND() component
};

// Copies at most len characters of text and pads with blanks to exactly len, so every component
// has a fixed width: "AB" with len 4 gives "AB  ", and "ABCDE" with len 3 gives "ABC".
void append_padded(std::string& out, std::string_view text, int len) {
  const size_t n = std::min(text.size(), static_cast<size_t>(len));
  out.append(text.substr(0, n));
  out.append(static_cast<size_t>(len) - n, ' ');
}

class KeyBuilder {
 public:
  // With no fields given, the catalogue layout of the table is copied into new_fields_, so the
  // span returned by fields() stays valid while the builder lives. ctx_ is held by reference, so
  // the context must outlive the builder.
  KeyBuilder(std::string_view table, const IndexContext& ctx) : ctx_(ctx) {
    if (ctx.fields.empty()) new_fields_ = layout(table, ctx.has_marker).fields;
  }

  // A context without a marker test counts every marker as off.
  bool on(std::string_view marker) const { return ctx_.has_marker && ctx_.has_marker(marker); }
  std::span<const FieldSpec> fields() const {
    return ctx_.fields.empty() ? std::span<const FieldSpec>(new_fields_) : ctx_.fields;
  }
  bool has(std::string_view name) const { return find_field(fields(), name) != nullptr; }
  // The width comes from the table's real field when it exists, otherwise from the fallback, so
  // keys match the table actually opened.
  int width(std::string_view name, int fallback) const {
    const FieldSpec* f = find_field(fields(), name);
    return f != nullptr ? f->len : fallback;
  }

  // A character field as stored.
  Part field(const std::string& name, int fallback_len) const {
    const int len = width(name, fallback_len);
    return {name, len, [name, len](const Record& r, std::string& out) {
              append_padded(out, r.str(name), len);
            }};
  }
  // DTOS(field): "yyyymmdd" or blanks.
  static Part dtos(const std::string& name) {
    return {"DTOS(" + name + ")", 8,
            [name](const Record& r, std::string& out) { append_padded(out, r.date(name), 8); }};
  }
  // STR(expr,n[,d]) of a numeric value of the record.
  static Part str(const std::string& inner, int n, int d, std::function<double(const Record&)> v) {
    // The decimals appear only when d > 0, so recno(6) gives "STR(RECNO(),6)" and
    // str_field("CENA2",7,2) gives "STR(CENA2,7,2)".
    std::string expr = "STR(" + inner + "," + std::to_string(n);
    if (d > 0) expr += "," + std::to_string(d);
    expr += ")";
    // The STR text is padded or cut to n, so the component never changes the key length.
    return {expr, n, [v = std::move(v), n, d](const Record& r, std::string& out) {
              append_padded(out, STR(v(r), n, d), n);
            }};
  }
  static Part str_field(const std::string& name, int n, int d) {
    return str(name, n, d, [name](const Record& r) { return r.num(name); });
  }
  static Part recno(int n) {
    return str("RECNO()", n, 0, [](const Record& r) { return static_cast<double>(r.recno()); });
  }
  // The inner part is first built into its own string and then complemented as a whole.
  // Complementing keeps the length, so len is carried over unchanged.
  static Part descend_part(Part p) {
    Part out;
    out.expr = "DESCEND(" + p.expr + ")";
    out.len = p.len;
    out.complemented = true;
    out.put = [inner = std::move(p.put)](const Record& r, std::string& key) {
      std::string plain;
      inner(r, plain);
      key += descend(plain);
    };
    return out;
  }

  // Joins the parts' texts and sums their widths. For example {MAG(1), INDEKS(8)} gives
  // "MAG+INDEKS" with key_len 9. descending only sets the file flag; the computed key stays plain.
  IndexSpec index(std::string file, std::vector<Part> parts, bool descending = false) const {
    IndexSpec s;
    s.file = std::move(file);
    s.descending = descending;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) s.expression += "+";
      s.expression += parts[i].expr;
      s.key_len += parts[i].len;
    }
    // Both lambdas share the parts through shared_ptr. The parts' lambdas capture only names,
    // widths and value functions, so the key functions do not depend on the builder or the context
    // once it is gone.
    auto shared = std::make_shared<std::vector<Part>>(std::move(parts));
    s.key = [shared](const Record& r) {
      std::string key;
      for (const Part& p : *shared) p.put(r, key);
      return key;
    };
    // Cuts the plain value into consecutive slices of each part's width and stops when the value
    // runs out. Because descend works byte by byte, a partial last slice still matches the start
    // of the stored component. For example, 5 characters against WALUTA(3)+DESCEND(DTOS(DATA))
    // keep 3 and complement 2.
    s.seek_key = [shared](std::string_view plain) {
      std::string out;
      for (const Part& p : *shared) {
        if (plain.empty()) break;
        // substr clips a slice that is longer than what remains.
        const std::string_view piece = plain.substr(0, static_cast<size_t>(p.len));
        plain.remove_prefix(piece.size());
        out += p.complemented ? descend(piece) : std::string(piece);
      }
      return out;
    };
    return s;
  }

 private:
  const IndexContext& ctx_;
  std::vector<FieldSpec> new_fields_;
};

// Any value outside 0..99 gives "00"; station 7 gives "07".
std::string two_digits(int n) {
  if (n < 0 || n > 99) n = 0;
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// Table keys are compared in lower case, so "AS" and "as" select the same list.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Key text in upper case without blanks, for comparing expressions.
std::string squeezed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The files are named by position: "as", then "as2", "as3" and so on. The order of the pushes
// fixes the order numbers that as_group_order and as_sur_order look for, and at most five orders
// are produced.
std::vector<IndexSpec> stock_orders(const KeyBuilder& b) {
  std::vector<IndexSpec> out;
  // An empty list gives "as"; with one entry, 1 + 1 gives "as2".
  auto next_file = [&out] {
    return out.empty() ? std::string("as") : "as" + std::to_string(out.size() + 1);
  };
  auto mag = [&b] { return b.field("MAG", 1); };
  auto indeks = [&b] { return b.field("INDEKS", 8); };

  // MAG+INDEKS is always first and so is the controlling order.
  out.push_back(b.index(next_file(), {mag(), indeks()}));
  // The KOD13 order exists only when the field does. The KOD13.PIC variant reverses the code
  // inside the key, while the other two use the file's descending flag.
  if (b.has("KOD13")) {
    const int kod = b.width("KOD13", 13);
    if (b.on("KOD13.PIC")) {
      out.push_back(
          b.index(next_file(), {KeyBuilder::descend_part(b.field("KOD13", kod)), mag(), indeks()}));
    } else if (b.on("MAG_O.TXT")) {
      out.push_back(b.index(next_file(), {b.field("KOD13", kod), mag()}, true));
    } else {
      out.push_back(b.index(next_file(), {b.field("KOD13", kod)}, true));
    }
  }
  if (b.on("BUTY.TXT")) {
    out.push_back(b.index(next_file(), {indeks(), mag()}));
  } else {
    out.push_back(b.index(next_file(), {b.field("NAZWA", 30)}));
  }
  // At most one of the optional families: raw materials, goods groups with
  // certificates, or prices.
  if (b.has("SUR") && (b.on("SUR_MAG.TXT") || b.on("SUR.TXT"))) {
    if (b.on("SUR_MAG.TXT")) {
      out.push_back(b.index(next_file(), {b.field("SUR", 8), mag(), indeks()}));
    } else {
      out.push_back(b.index(next_file(), {mag(), b.field("SUR", 8), KeyBuilder::dtos("DATA_PZ"),
                                          KeyBuilder::recno(6)}));
    }
  } else if (b.on("AS_GRUPA.TXT") || b.on("AS_ATEST.TXT")) {
    if (b.on("AS_GRUPA.TXT")) {
      out.push_back(b.index(next_file(), {b.field("T_W_O_K", 8), mag(), indeks()}));
    }
    if (b.on("AS_ATEST.TXT")) {
      out.push_back(b.index(next_file(), {b.field("ATEST", 23), mag(), indeks()}));
    }
  } else if (b.on("AS_CENA.TXT")) {
    // Its expression text is the "MAG+STR(CENA2,7,2)" prefix that as_group_order searches for.
    out.push_back(b.index(next_file(), {mag(), KeyBuilder::str_field("CENA2", 7, 2)}));
  }
  return out;
}

// WALUTA followed by the rate date in reverse: the newest rate first.
IndexSpec currency_by_date(const KeyBuilder& b, std::string file) {
  // Seeking the currency alone lands on its newest date, because the date component is
  // complemented.
  return b.index(std::move(file),
                 {b.field("WALUTA", 3), KeyBuilder::descend_part(KeyBuilder::dtos("DATA"))});
}

// KTO + ODB + (RD-NRD of a document, the text of other entries) + amount.
Part settlement_reference(const KeyBuilder& b) {
  // With the default widths this is 3 + 1 + 8 = 12, the same width as LEFT(TRESC,12). Either text
  // is padded or cut to len.
  const int rd = b.width("RD", 3);
  const int nrd = b.width("NRD", 8);
  const int len = rd + 1 + nrd;
  return {"IIF(MAG<>\"0\",RD+\"-\"+NRD,LEFT(TRESC,12))", len,
          [len](const Record& r, std::string& out) {
            std::string text;
            if (r.str("MAG") != "0") {
              text = r.str("RD") + "-" + r.str("NRD");
            } else {
              text = r.str("TRESC").substr(0, 12);
            }
            append_padded(out, text, len);
          }};
}

}  // namespace

// seek_key is not part of the definition; only key, its text, width and flag are passed on.
xbase::IndexDef IndexSpec::def() const {
  xbase::IndexDef d;
  d.expression = expression;
  d.key = key;
  d.key_len = key_len;
  d.descending = descending;
  return d;
}

// Each byte b becomes (256 - b) & 0xFF, so 'A' (65) becomes 191 and byte 0 stays 0.
std::string descend(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
  return out;
}

std::vector<IndexSpec> index_list(std::string_view table, const IndexContext& context) {
  const std::string t = lower(table);
  const KeyBuilder b(t, context);
  auto f = [&b](const std::string& name, int len) { return b.field(name, len); };
  using K = KeyBuilder;
  // Used as the suffix of per-workstation files, for example "d07" for station 7.
  const std::string nn = two_digits(context.station);

  if (t == "as") return stock_orders(b);
  if (t == "zo") {
    return {b.index("zo", {f("ODB", 8)}), b.index("zo_nip", {f("REGON", 13), K::recno(4)})};
  }
  // These four tables share one key, and each file takes the table's name.
  if (t == "zd" || t == "zp" || t == "zf" || t == "zn") return {b.index(t, {f("ODB", 8)})};
  if (t == "dd") {
    // The price component is added when either condition holds.
    if (context.rabat_as_n || b.on("DD_CENA.TXT")) {
      return {b.index("d" + nn,
                      {f("MAG", 1), f("INDEKS", 8), K::str_field("CENA", 10, 2), f("LP", 3)})};
    }
    return {b.index("d" + nn, {f("MAG", 1), f("INDEKS", 8), f("LP", 3)})};
  }
  if (t == "dd_qr") return {b.index("dd_qr" + nn, {f("MAG", 1), f("INDEKS", 8), K::recno(4)})};
  if (t == "dow") {
    // A stored "P" sorts as "A"; any other R_P value sorts as stored.
    const Part rp_as_a{"IIF(R_P=\"P\",\"A\",R_P)", 1, [](const Record& r, std::string& out) {
                         const std::string rp = r.str("R_P");
                         append_padded(out, rp == "P" ? "A" : rp, 1);
                       }};
    return {
        b.index("dow1", {f("RD", 3), f("NRD", 8), f("LP", 3)}),
        b.index("dow2",
                {K::dtos("DATA"), rp_as_a, f("S_Z", 1), f("RD", 3), f("NRD", 8), f("LP", 3)}),
        b.index("dow3", {K::dtos("DATA"), f("MAG", 1), f("INDEKS", 8)}),
    };
  }
  if (t == "dow_qr") {
    return {
        b.index("dow_qr1", {f("RD", 3), f("NRD", 8), f("MAG", 1), f("INDEKS", 8), K::recno(6)})};
  }
  if (t == "dowod") {
    std::vector<IndexSpec> out = {
        b.index("dowod1", {f("RD", 3), f("NRD", 8), K::recno(6)}),
        b.index("dowod2",
                {K::dtos("DATA"), f("R_P", 1), f("S_Z", 1), f("RD", 3), f("NRD", 8), K::recno(6)}),
    };
    // Waiters' installations list the parked bills per operator.
    if (b.on("KELNER.TXT")) {
      out.push_back(b.index("dowod3", {f("OPERATOR", 1), f("RD", 3), f("NRD", 8), K::recno(6)}));
    }
    return out;
  }
  if (t == "fa_n") {
    return {
        b.index("fa_n", {f("RD", 3), f("NRD", 8), K::recno(6)}),
        b.index("fa_n_", {f("KTO", 1), f("ODB", 8), settlement_reference(b),
                          K::str("OBWN+OBMA", 15, 2,
                                 [](const Record& r) { return r.num("OBWN") + r.num("OBMA"); }),
                          K::recno(6)}),
    };
  }
  if (t == "fa_nx") {
    return {b.index("fa_nx", {K::dtos("R_DATA"), f("R_CZAS", 8), f("ZAP", 1), K::recno(6)})};
  }
  // The closed month's dictionary ("slow_old") is read once in natural order
  // and has no index.
  if (t == "slow") return {b.index("slow", {f("RD", 3)})};
  if (t == "pk") return {b.index("pk", {f("NRKON", 16)})};
  if (t == "p23") return {b.index("p23", {f("WALUTA", 3)})};
  if (t == "wal") {
    return {currency_by_date(b, "wal"),
            b.index("wal2", {K::descend_part(K::dtos("DATA")), f("WALUTA", 3)})};
  }
  // Same key as the first "wal" order, in a file named for the workstation.
  if (t == "rob_wal") return {currency_by_date(b, "wal" + nn)};
  if (t == "as_zb") {
    // KOD13DISP falls back to KOD13's width, which itself falls back to 13.
    const int kod = b.width("KOD13", 13);
    return {b.index("as_zb", {f("KOD13DISP", b.width("KOD13DISP", kod))}),
            b.index("as_zb2", {f("KOD13", kod)})};
  }
  if (t == "opak") return {b.index("opak", {f("MAG", 1)})};
  if (t == "partia20") {
    return {
        b.index("partia20", {f("MAG", 1), f("INDEKS", 8), f("X", 1),
                             K::descend_part(K::dtos("DATA_P")), K::recno(6)}),
        b.index("partia21", {f("MAG", 1), f("INDEKS", 8), f("PARTIA", 5)}),
    };
  }
  // Orders: lines as the month's lines; headers by the order key (contractor
  // + type + number) and by date.
  if (t == "dowzam") return index_list("dow", context);
  if (t == "dowodzam") {
    return {
        b.index("dowod1", {f("ODB", 8), f("RD", 3), f("NRD", 8), K::dtos("DATA")}),
        b.index("dowod2", {K::dtos("DATA"), f("RD", 3), f("NRD", 8), K::recno(6)}),
    };
  }
  // Advance invoices: by their own number, by the order they belong to, by date.
  if (t == "dowodzal") {
    return {
        b.index("dowod1", {f("RD", 3), f("NRD", 8), f("ODB", 8), K::dtos("DATA")}),
        b.index("dowod2",
                {f("ODB", 8), f("ZAM_RD", 3), f("ZAM_NRD", 8), K::dtos("DATA"), K::recno(6)}),
        b.index("dowod3", {K::dtos("DATA"), f("RD", 3), f("NRD", 8), K::recno(6)}),
    };
  }
  // The workstation's copy of the order headers: by contractor in entry order
  // (the file of the table's own name) and by type + number + contractor + date.
  if (t == "dowod1z") {
    return {
        b.index("dowodz" + nn, {f("ODB", 8), K::recno(6)}),
        b.index("dowod_" + nn, {f("RD", 3), f("NRD", 8), f("ODB", 8), K::dtos("DATA")}),
    };
  }
  if (t == "as_ex0") return {b.index("as_ex0", {f("JEZYK", 1)})};
  if (t == "as_ex") return {b.index("as_ex", {f("JEZYK", 1), f("MAG", 1), f("INDEKS", 8)})};
  // An unknown table gets no indexes.
  return {};
}

// Keeps the table file's text up to and including its last backslash. For example "rob\dd" gives
// "rob\d07", and a name without a backslash gives the bare index file name.
std::string index_name(const TableInfo& table, std::string_view period_dir, const IndexSpec& spec) {
  const std::string file = table_file(table, period_dir, 0);
  const size_t slash = file.rfind('\\');
  if (slash == std::string::npos) return spec.file;
  return file.substr(0, slash + 1) + spec.file;
}

namespace {
std::string index_path(std::string_view dir, const std::string& file) {
  // An empty dir means the bare file; ".ntx" is appended before resolving.
  std::string name = dir.empty() ? file : std::string(dir) + "\\" + file;
  return sys::resolve(name + ".ntx").string();
}
}  // namespace

Status build_indexes(xbase::WorkArea& area, std::string_view dir,
                     const std::vector<IndexSpec>& list) {
  // Any failure returns at once, leaving the indexes built so far attached and no order selected.
  Status st = area.clear_indexes();
  if (!st.ok()) return st;
  for (const IndexSpec& spec : list) {
    const std::string path = index_path(dir, spec.file);
    st = area.create_index(path, spec.def());
    if (!st.ok()) return st;
    // Names are noted only while the global set is installed. The name is forced to end in ".ntx"
    // so it matches the name on disk.
    if (ZBUDOWANE_INDEKSY != nullptr) {
      std::string name = std::filesystem::path(path).filename().string();
      if (!name.ends_with(".ntx")) name += ".ntx";
      ZBUDOWANE_INDEKSY->insert(name);
    }
  }
  // An empty list leaves the area in natural order.
  return list.empty() ? Status::Ok() : area.set_order(1);
}

Result<int> attach_indexes(xbase::WorkArea& area, std::string_view dir,
                           const std::vector<IndexSpec>& list, bool stop_at_missing) {
  Status st = area.clear_indexes();
  if (!st.ok()) return st.error();
  int n = 0;
  for (const IndexSpec& spec : list) {
    const std::string path = index_path(dir, spec.file);
    // With stop_at_missing the count so far is returned: if "as", "as2" and "as3" exist and "as4"
    // does not, the result is 3.
    if (!sys::file_exists(path)) {
      if (stop_at_missing) break;
      return make_error(path, "index file missing");
    }
    st = area.attach_index(path, spec.key);
    if (!st.ok()) return st.error();
    ++n;
  }
  // With nothing attached, no order is selected.
  if (n > 0) {
    st = area.set_order(1);
    if (!st.ok()) return st.error();
  }
  return n;
}

// Tries orders 5, 4 and 3, skipping any beyond the attached count. Squeezing makes the comparison
// ignore blanks and case. For example four expressions whose fourth begins "ATEST" give 4.
int as_group_order(std::span<const std::string> expressions) {
  for (int n : {5, 4, 3}) {
    if (n > static_cast<int>(expressions.size())) continue;
    const std::string e = squeezed(expressions[n - 1]);
    if (e.starts_with("T_W_O_K") || e.starts_with("ATEST") || e.starts_with("MAG+STR(CENA2,7,2)")) {
      return n;
    }
  }
  return 0;
}

int as_sur_order(std::span<const std::string> expressions) {
  for (size_t i = 0; i < expressions.size(); ++i) {
    const std::string e = squeezed(expressions[i]);
    if (e.starts_with("SUR") || e.starts_with("MAG+SUR")) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::vector<std::string> attached_expressions(xbase::WorkArea& area) {
  std::vector<std::string> out;
  // Orders are numbered from 1 through index_count, so element 0 holds order 1.
  for (int n = 1; n <= area.index_count(); ++n) out.push_back(area.index(n).info().expression);
  return out;
}

}  // namespace velt::store
