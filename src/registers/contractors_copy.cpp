// Copies out of the customer register: the cards to a table file (Ctrl-F3),
// one keeper's customers with their documents and settlements to another
// installation (Shift-F6), and the keeper codes kept in "zoo" (Shift-F5).
//
// Targets are typed by the operator, so they are taken through the drive
// map and checked before anything is written: no "..", no root without a
// drive, no way out of the drive's directory, and never over a table of
// this installation.
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <unordered_set>

#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/contractors.h"
#include "registers/contractors_internal.h"
#include "registers/damage.h"
#include "store/copy.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::registers {

namespace {

namespace fs = std::filesystem;

fs::path kanoniczna(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

// `p` is `root` or lies below it (both canonical).
bool wewnatrz(const fs::path& p, const fs::path& root) {
  std::string r = root.string();
  const std::string s = p.string();
  if (s == r) return true;
  if (r.empty() || r.back() != '/') r += '/';
  return s.rfind(r, 0) == 0;
}

bool dwie_cyfry(const std::string& s) {
  return s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9';
}

// A typed name that could lead anywhere: "..", a root without a drive, a
// colon other than the drive's, control characters.
bool zla_nazwa(std::string_view t) {
  if (t.empty()) return true;
  std::size_t start = 0;
  if (sys::drive_letter(t)) start = 2;
  if (t.find(':', start) != std::string_view::npos) return true;
  if (start == 0 && (t[0] == '\\' || t[0] == '/')) return true;
  for (char c : t)
    if (static_cast<unsigned char>(c) < 32) return true;
  for (std::size_t i = start; i <= t.size();) {
    std::size_t j = t.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = t.size();
    if (ALLTRIM(t.substr(i, j - i)) == "..") return true;
    i = j + 1;
  }
  return false;
}

// The directory a typed name starts from: its drive's, else the data
// directory.
fs::path korzen(std::string_view t) {
  if (auto l = sys::drive_letter(t)) return sys::drive_dir(*l);
  return sys::data_dir();
}

// Whether the typed name, resolved, stays under the directory it starts from.
bool w_korzeniu(std::string_view t, const fs::path& path) {
  return wewnatrz(kanoniczna(path), kanoniczna(korzen(t)));
}

// A file the program keeps its own tables in: in the data directory, its
// "rob", a period directory or the order directories, a file that exists
// or carries the name of a table of the catalogue.
bool tabela_programu(const fs::path& plik) {
  const fs::path dane = kanoniczna(sys::data_dir());
  const fs::path p = kanoniczna(plik);
  const fs::path kat = p.parent_path();
  bool programu =
      kat == dane || kat == dane / "rob" || kat == dane / "fv_zam" || kat == dane / "fv_zal";
  if (!programu && kat.parent_path().parent_path() == dane)
    programu = dwie_cyfry(kat.filename().string()) && dwie_cyfry(kat.parent_path().filename());
  if (!programu) return false;
  if (sys::file_exists(p)) return true;
  const std::string nazwa = LOWER(p.stem().string());
  for (const store::TableInfo& t : store::table_catalogue()) {
    std::string plik_tabeli = LOWER(t.file);
    if (const auto s = plik_tabeli.rfind('\\'); s != std::string::npos)
      plik_tabeli = plik_tabeli.substr(s + 1);
    if (nazwa == plik_tabeli || nazwa == LOWER(t.key)) return true;
    // Workstation files carry the station's two digits.
    if (t.home == store::TableHome::kWorkstationDir && nazwa.size() == plik_tabeli.size() + 2 &&
        nazwa.rfind(plik_tabeli, 0) == 0 && dwie_cyfry(nazwa.substr(plik_tabeli.size())))
      return true;
  }
  return false;
}

std::string ukosniki(std::string_view t) {
  std::string s = ALLTRIM(t);
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

Period biezacy() {
  if (auto p = Period::parse(store::HH)) return *p;
  return Period::of(Date::today());
}

// A fresh read-only open of a table: no filter, natural order, deleted
// records hidden.
std::unique_ptr<xbase::WorkArea> do_odczytu(const fs::path& path, const std::string& alias) {
  if (!sys::file_exists(path)) return nullptr;
  auto a = xbase::WorkArea::open(path.string(), alias, {.read_only = true});
  if (!a) return nullptr;
  return std::move(*a);
}

void dwa_sygnaly() {
  TONE(300, 2);
  TONE(300, 2);
}

}  // namespace

// ---- Customer cards to a table file ----

std::optional<std::filesystem::path> CEL_ZO(std::string_view wpisany, std::string& blad) {
  blad.clear();
  std::string t = ukosniki(wpisany);
  if (t.empty()) return std::nullopt;
  if (!UPPER(t).ends_with(".DBF")) {
    if (t.back() != '\\') t += '\\';
    t += "zo.dbf";
  }
  if (zla_nazwa(t)) {
    blad = "Niedozwolona nazwa " + t;
    return std::nullopt;
  }
  if (auto l = sys::drive_letter(t); l && !sys::drive_ready_for_writing(*l)) {
    blad = "Stacja " + UPPER(t.substr(0, 2)) + " nie jest gotowa";
    return std::nullopt;
  }
  const fs::path path = sys::resolve(t);
  if (!w_korzeniu(t, path)) {
    blad = "Niedozwolona nazwa " + t;
    return std::nullopt;
  }
  if (tabela_programu(path)) {
    blad = "Nie wolno nadpisac " + t;
    return std::nullopt;
  }
  return path;
}

int KOPIUJ_ZO(std::string_view komu, std::string_view kier, std::string_view cel) {
  std::string blad;
  const auto path = CEL_ZO(cel, blad);
  if (!path) {
    if (!blad.empty()) _OKNO_(blad, 3);
    return -1;
  }
  xbase::WorkArea* zo = store::AREA(REJESTR(1).slot);
  auto src = zo != nullptr ? do_odczytu(zo->path(), "kopia_zo") : nullptr;
  fs::path tmp = *path;
  tmp += ".tmp";
  auto nieudane = [&] {
    (void)sys::remove_file(tmp);  // an unfinished copy; the failure is signalled below
    dwa_sygnaly();
    return -1;
  };
  if (!src || !xbase::DbfFile::create(tmp.string(), src->structure()).ok()) return nieudane();
  const std::string opiekun = ALLTRIM(komu);
  const std::string kierunek = ALLTRIM(kier);
  int n = 0;
  {
    auto out = xbase::WorkArea::open(tmp.string(), "zo_kopia", {.exclusive = true});
    if (!out) return nieudane();
    store::RecordWalk walk(*src);
    for (walk.top(); walk.more(); walk.next()) {
      if (!opiekun.empty() && ALLTRIM(detail::pole(*src, "KOMU")) != opiekun) continue;
      if (!kierunek.empty() && ALLTRIM(detail::pole(*src, "KIER")) != kierunek) continue;
      xbase::Record r = (*out)->blank_record();
      r.bytes() = src->record().bytes();
      r.set_deleted(false);
      if (!walk.keep(dopisany((*out)->try_append(r), (*out)->path()))) break;
      ++n;
    }
    const bool ok = walk.ok();
    if (!(*out)->close().ok() || !ok) return nieudane();
  }
  if (!sys::rename_file(tmp, *path).ok()) return nieudane();
  TONE(800, 1);
  _OKNO_("Wszystko dobrze", 2);
  return n;
}

// ---- A keeper's data to another installation ----

namespace {

// One table of a target month, open exclusively with the index files it has
// (created from the layout catalogue with its indexes when missing).
std::unique_ptr<xbase::WorkArea> tabela_celu(const fs::path& miesiac, const std::string& tabela,
                                             const store::MarkerTest& znaczniki) {
  std::optional<fs::path> plik = sys::find_any_case(miesiac, tabela + ".dbf");
  const bool nowa = !plik;
  if (nowa) {
    plik = miesiac / (tabela + ".dbf");
    std::vector<xbase::FieldSpec> pola;
    for (const store::FieldSpec& f : store::layout(tabela, znaczniki).fields)
      pola.push_back({f.name, f.type, f.len, f.dec});
    if (pola.empty() || !xbase::DbfFile::create(plik->string(), pola).ok()) return nullptr;
  }
  std::unique_ptr<xbase::WorkArea> a;
  for (int i = 0; i < 20 && !a; ++i) {
    auto o = xbase::WorkArea::open(plik->string(), tabela + "_cel", {.exclusive = true});
    if (o) {
      a = std::move(*o);
    } else if (!xbase::is_in_use(o.error())) {
      return nullptr;
    } else if (i + 1 < 20) {
      (void)console::con().wait(1);  // only a pause before the next try
    }
  }
  if (!a) return nullptr;
  store::IndexContext ctx;
  ctx.has_marker = znaczniki;
  const std::vector<store::FieldSpec> fields = store::fields_of(*a);
  ctx.fields = fields;
  for (const store::IndexSpec& spec : store::index_list(tabela, ctx)) {
    if (nowa) {
      if (!a->create_index((miesiac / (spec.file + ".ntx")).string(), spec.def()).ok())
        return nullptr;
    } else if (auto ntx = sys::find_any_case(miesiac, spec.file + ".ntx")) {
      if (!a->attach_index(ntx->string(), spec.key).ok()) return nullptr;
    }
  }
  (void)a->set_order(0);  // a failed flush fails the next move
  return a;
}

// A record as the target would hold it, without its deletion mark.
std::string tresc(const xbase::Record& r) {
  return r.bytes().substr(1);
}

// Appends the source records `bierz` accepts to the target, skipping those
// `jest` says the target already holds. Returns the count, -1 on an error.
int dopisz(xbase::WorkArea& src, xbase::WorkArea& cel,
           const std::function<bool(const xbase::WorkArea&)>& bierz,
           const std::function<bool(const xbase::Record&)>& jest) {
  const store::FieldPlan plan(cel.structure(), src.structure());
  int n = 0;
  store::RecordWalk walk(src);
  for (walk.top(); walk.more(); walk.next()) {
    if (!bierz(src)) continue;
    xbase::Record r = cel.blank_record();
    if (!plan.copy(src.record(), r).ok()) return -1;
    if (jest(r)) continue;
    if (!cel.try_append(r).ok()) return -1;
    ++n;
  }
  if (!walk.report("Blad odczytu " + UPPER(src.alias()))) return -1;
  return n;
}

}  // namespace

int KOPIUJ_OPIEKUNA(std::string_view komu, std::string_view katalog) {
  const std::string opiekun = ALLTRIM(komu);
  std::string t = ukosniki(katalog);
  while (t.size() > 1 && t.back() == '\\' && !(t.size() == 3 && t[1] == ':')) t.pop_back();
  if (opiekun.empty() || t.empty()) return -1;
  if (zla_nazwa(t)) {
    _OKNO_("Niedozwolona nazwa " + t, 3);
    return -1;
  }
  const fs::path cel = sys::resolve(t);
  if (!w_korzeniu(t, cel) || kanoniczna(cel) == kanoniczna(sys::data_dir())) {
    _OKNO_("Niedozwolony katalog " + t, 3);
    return -1;
  }
  const Period cur = biezacy();
  const std::string pokaz = (t.back() == '\\' ? t : t + "\\") + cur.text();
  if (!sys::find_any_case(cel, period_dir(cur.text()) + "/dowod.dbf")) {
    _OKNO_("Brak " + pokaz + "\\dowod.dbf", 3);
    return -1;
  }
  const store::MarkerTest znaczniki = [cel](std::string_view name) {
    const auto p = sys::find_any_case(cel, name);
    return p && sys::file_exists(*p);
  };

  // The keeper's customers as the register assigns them now.
  std::set<std::string> klienci_teraz;
  if (xbase::WorkArea* zo = store::AREA(REJESTR(1).slot); zo != nullptr) {
    if (auto r = do_odczytu(zo->path(), "zo_komu")) {
      store::RecordWalk walk2(*r);
      for (walk2.top(); walk2.more(); walk2.next())
        if (ALLTRIM(detail::pole(*r, "KOMU")) == opiekun) klienci_teraz.insert(r->str("ODB"));
      if (!walk2.report("Blad odczytu " + UPPER(r->alias()))) return -1;
    }
  }

  const Date od = cur.first_day() - 360;
  int razem = 0;
  _OKNO_("Kopiuje dane opiekuna " + opiekun + " ...", "stays");
  for (const Period& p : detail::miesiace(Period{od.year(), 1}, cur)) {
    const auto kat = sys::find_any_case(cel, period_dir(p.text()));
    if (!kat || !sys::dir_exists(*kat)) continue;  // the target has no such month
    const std::string okres = (t.back() == '\\' ? t : t + "\\") + p.text() + "\\";
    auto zrodlo = [&](const char* tabela) {
      return do_odczytu(sys::resolve(p.text() + "\\" + tabela + ".dbf"),
                        std::string(tabela) + "_z");
    };
    auto zo = zrodlo("zo");
    auto dowod = zrodlo("dowod");
    auto dow = zrodlo("dow");
    auto fa_n = zrodlo("fa_n");

    // The month's customers of the keeper: assigned now or on that month's card.
    std::set<std::string> klienci = klienci_teraz;
    if (zo) {
      store::RecordWalk walk3(*zo);
      for (walk3.top(); walk3.more(); walk3.next())
        if (ALLTRIM(detail::pole(*zo, "KOMU")) == opiekun) klienci.insert(zo->str("ODB"));
      if (!walk3.report("Blad odczytu " + UPPER(zo->alias()))) return -1;
    }
    klienci.erase(std::string(8, ' '));
    if (klienci.empty()) continue;
    auto klienta = [&klienci](const xbase::WorkArea& a) {
      if (a.has("KTO") && REJESTR_KTO(a.str("KTO")[0]).numer != 1) return false;
      return klienci.count(PADR(a.str("ODB"), 8)) > 0;
    };

    struct Cel {
      const char* tabela;
      xbase::WorkArea* src;
      std::unique_ptr<xbase::WorkArea> a;
    };
    Cel cele[] = {{"zo", zo.get(), nullptr},
                  {"dowod", dowod.get(), nullptr},
                  {"dow", dow.get(), nullptr},
                  {"fa_n", fa_n.get(), nullptr}};
    for (Cel& c : cele) {
      if (c.src == nullptr) continue;
      c.a = tabela_celu(*kat, c.tabela, znaczniki);
      if (!c.a) {
        _OKNO_("Problem z " + okres + c.tabela, 3);
        return -1;
      }
    }
    // What the target holds already, so that a repeated copy adds nothing twice.
    bool blad = false;
    // A target that cannot be read whole stops the copy (blad), or records
    // would be added twice.
    auto klucze = [&blad](xbase::WorkArea* a,
                          const std::function<std::string(const xbase::WorkArea&)>& k) {
      std::unordered_set<std::string> out;
      if (a == nullptr) return out;
      store::RecordWalk walk4(*a);
      for (walk4.top(); walk4.more(); walk4.next()) out.insert(k(*a));
      if (!walk4.report("Blad odczytu " + UPPER(a->alias()))) blad = true;
      return out;
    };
    auto rd_nrd = [](const auto& r) { return r.str("RD") + r.str("NRD"); };
    auto licz = [&](int n, const char* tabela) {
      if (n < 0) {
        _OKNO_("Problem z " + okres + tabela, 3);
        blad = true;
      } else {
        razem += n;
      }
    };
    if (cele[0].a) {
      const auto kody =
          klucze(cele[0].a.get(), [](const xbase::WorkArea& a) { return a.str("ODB"); });
      if (!blad) licz(dopisz(
               *zo, *cele[0].a, [&](const xbase::WorkArea& a) { return klienta(a); },
               [&](const xbase::Record& r) { return kody.count(r.str("ODB")) > 0; }),
           "zo");
    }
    std::set<std::string> dokumenty;
    if (!blad && cele[1].a) {
      const auto sa = klucze(cele[1].a.get(), [&](const xbase::WorkArea& a) { return rd_nrd(a); });
      if (!blad) licz(dopisz(
               *dowod, *cele[1].a, [&](const xbase::WorkArea& a) { return klienta(a); },
               [&](const xbase::Record& r) {
                 if (sa.count(rd_nrd(r))) return true;
                 dokumenty.insert(rd_nrd(r));
                 return false;
               }),
           "dowod");
    }
    if (!blad && cele[2].a) {
      licz(dopisz(
               *dow, *cele[2].a,
               [&](const xbase::WorkArea& a) { return dokumenty.count(rd_nrd(a)) > 0; },
               [](const xbase::Record&) { return false; }),
           "dow");
    }
    if (!blad && cele[3].a) {
      const auto sa =
          klucze(cele[3].a.get(), [](const xbase::WorkArea& a) { return tresc(a.record()); });
      if (!blad) licz(dopisz(
               *fa_n, *cele[3].a, [&](const xbase::WorkArea& a) { return klienta(a); },
               [&](const xbase::Record& r) { return sa.count(tresc(r)) > 0; }),
           "fa_n");
    }
    for (Cel& c : cele) {
      if (c.a && !c.a->close().ok() && !blad) {
        _OKNO_("Problem z " + okres + c.tabela, 3);
        blad = true;
      }
    }
    if (blad) return -1;
  }
  detail::log_incydentu(opiekun, "kopia danych opiekuna " + opiekun + " do " + t, "KOPIUJ_OPIEKUNA",
                        __LINE__);
  _OKNO_("Skopiowalem" + STR(razem, 5) + " pozycji", 3);
  return razem;
}

// ---- Cards for a spreadsheet ----

namespace {

constexpr std::string_view kPolaExcel[] = {
    "ODB",      "NODB",   "NODB1",  "UODB",   "KODB",  "MODB",     "TEL",   "MIEJSCE",
    "MIEJSCE2", "REGION", "KOMU",   "KIER",   "TRASA", "NIP_KRAJ", "REGON", "SPZ",
    "TEZ",      "RABAT",  "RABAT2", "RABAT3", "OBWN",  "DATA_INI"};

// The operator's name cut to what may stand in a file name, so it never
// leaves the directory.
std::string nazwa_excel(std::string_view wpisana) {
  std::string out;
  for (char c : wpisana) {
    const bool znak = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_!# ").find(c) != std::string_view::npos;
    if (znak) out += c;
  }
  return ALLTRIM(out);
}

}  // namespace

int EXCEL_ZO(xbase::WorkArea& a, std::string_view nazwa,
             const std::function<bool(const xbase::WorkArea&)>& bierz) {
  const std::string n = nazwa_excel(nazwa);
  if (n.empty()) return -1;
  std::vector<xbase::FieldSpec> pola;
  const auto& s = a.structure();
  for (std::string_view p : kPolaExcel) {
    if (!a.has(p)) continue;
    const auto& f = s.field(s.index_of(p));
    pola.push_back({f.name, f.type, f.len, f.dec});
  }
  const fs::path katalog = sys::resolve("EXCEL");
  const fs::path path = sys::resolve("EXCEL\\" + n + ".XLS");
  fs::path tmp = path;
  tmp += ".tmp";
  auto nieudane = [&] {
    (void)sys::remove_file(tmp);  // an unfinished copy; the failure is signalled below
    dwa_sygnaly();
    return -1;
  };
  if (!sys::make_dirs(katalog).ok() || !xbase::DbfFile::create(tmp.string(), pola).ok())
    return nieudane();
  const std::uint32_t was = a.recno();
  int licz = 0;
  {
    auto out = xbase::WorkArea::open(tmp.string(), "excel", {.exclusive = true});
    if (!out) return nieudane();
    const store::FieldPlan plan((*out)->structure(), s);
    store::RecordWalk walk(a);
    for (walk.top(); walk.more(); walk.next()) {
      if (!bierz(a)) continue;
      xbase::Record r = (*out)->blank_record();
      if (!walk.keep(plan.copy(a.record(), r))) break;
      if (!walk.keep(dopisany((*out)->try_append(r), (*out)->path()))) break;
      ++licz;
    }
    const bool ok = walk.ok();
    (void)a.go_to(was);  // the browser's position back; it says a failed move itself
    if (!(*out)->close().ok() || !ok) return nieudane();
  }
  if (!sys::rename_file(tmp, path).ok()) return nieudane();
  _OKNO_("Powstal plik EXCEL\\" + n + ".XLS", 3);
  return licz;
}

// ---- Keeper codes saved and put back ----

bool ZAPISZ_ZOO() {
  xbase::WorkArea* zo = store::AREA(REJESTR(1).slot);
  auto src = zo != nullptr ? do_odczytu(zo->path(), "zoo_z") : nullptr;
  const fs::path path = sys::find_any_case("zoo.dbf").value_or(sys::resolve("zoo.dbf"));
  fs::path tmp = path;
  tmp += ".tmp";
  bool ok = src && src->copy_to(tmp.string()).ok();
  ok = ok && sys::rename_file(tmp, path).ok();
  if (!ok) {
    (void)sys::remove_file(tmp);  // an unfinished copy; the failure is signalled below
    dwa_sygnaly();
    return false;
  }
  _OKNO_("Wszystko dobrze", 2);
  return true;
}

int ODTWORZ_ZOO() {
  const auto path = sys::find_any_case("zoo.dbf");
  auto zoo = path ? do_odczytu(*path, "zoo") : nullptr;
  xbase::WorkArea* a = detail::rejestr_area(REJESTR(1));
  if (!zoo || a == nullptr || !zoo->has("ODB") || !zoo->has("KOMU") || !a->has("KOMU")) {
    dwa_sygnaly();
    return -1;
  }
  a->clear_filter();
  const int order = a->order();
  const std::uint32_t was = a->recno();
  (void)a->set_order(1);  // a failed flush fails the first seek
  int n = 0;
  store::RecordWalk walk5(*zoo);
  for (walk5.top(); walk5.more(); walk5.next()) {
    const std::string kod = PADR(LTRIM(zoo->str("ODB")), 8);
    if (ALLTRIM(kod).empty()) continue;
    if (!walk5.keep(a->seek(kod))) break;  // never the card the last look-up left
    if (!a->found()) continue;
    const std::string komu = zoo->str("KOMU");
    if (PADR(a->str("KOMU"), 8) == PADR(komu, 8)) continue;
    if (!store::REC_LOCK(10)) continue;  // kept as it is, as every busy card
    store::Writes w;
    w += a->put_str("KOMU", komu);
    w += a->commit();
    w += a->unlock();
    if (!walk5.keep(w.status())) break;
    ++n;
  }
  (void)a->set_order(order);  // the browser's order and position back
  (void)a->go_to(was);        // the next move meets a failure again and names it
  if (!walk5.report("Kopia przerwana")) return n;  // a read of ZOO or a write of the card
  _OKNO_("Wszystko dobrze", 2);
  return n;
}

}  // namespace velt::registers
