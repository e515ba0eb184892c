// The unfinished-close mark, the safety copies of a close and their undo,
// and the carried issue notes appended to a month.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>

#include "core/date.h"
#include "core/numbers.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/io.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "store/close.h"
#include "store/copy.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "store/records.h"
#include "ui/dialogs.h"

namespace velt::store {

using xbase::WorkArea;

namespace zamkniecie_detail {

// Closes whatever slot 1 holds and opens "firma" shared with 5 attempts. On success the result is
// that of going to its first record, with any failure shown. On failure it shows a wait message,
// calls KONIEC_PROGRAMU when it is set, and returns false.
bool open_company_shared() {
  SELECT(1);
  USE_CLOSE();
  if (NET_USE("firma", "firma", false, 5)) {
    return shown_if_failed("Blad odczytu firma.dbf", AREA(1)->go_top());
  }
  _OKNO_("Musisz zaczekac", 3);
  if (KONIEC_PROGRAMU) KONIEC_PROGRAMU();
  return false;
}

// ZAMKNIJ_OBSZARY runs first so that no other slot keeps a table open while the company table is
// taken exclusively. If the exclusive open fails, the shared reopen gives later code a usable slot
// 1, but the result stays false.
bool open_company_exclusive(int retries) {
  ZAMKNIJ_OBSZARY();
  SELECT(1);
  USE_CLOSE();
  if (NET_USE("firma", "firma", true, retries)) {
    return shown_if_failed("Blad odczytu firma.dbf", AREA(1)->go_top());
  }
  (void)open_company_shared();  // says its failure and ends the program
  return false;
}

// When no parameter file is found, nothing is copied and nothing is shown. Only a failed copy is
// reported.
void parametry_do_koniec() {
  if (auto from = sys::find_any_case("parametr.mem")) {
    if (!copy_file_bytes(from->string(), sys::resolve("koniec.txt").string()))
      _OKNO_("Nie moge zapisac KONIEC.TXT", 3);
  }
}

// Writes into to + ".kop" and renames it only after a full write, fsync and close. A stopped copy
// therefore never leaves a half-written file under the target name.
bool copy_file_bytes(const std::string& from, const std::string& to) {
  const std::string tmp = to + ".kop";
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  // A read of 0 bytes ends the copy. Short writes are resumed from `done` until the whole buffer
  // is written. A write returning 0 or less counts as a failure so the loop cannot spin.
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = sys::io_write(out, buf + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The fsync runs only while the copy is still good. Both descriptors are closed whatever
  // happened, and the result of closing `out` is checked because a write error can surface only
  // there.
  ok = ok && sys::io_fsync(out) == 0;
  ::close(in);
  ok = ::close(out) == 0 && ok;
  if (ok) ok = sys::rename_file(tmp, to).ok();
  if (!ok) (void)sys::remove_file(tmp);  // a half-made copy; the failure is returned
  return ok;
}

// Expects the "yy\mm" form, for example "24\05". The month "05" comes from offset 3 and the year
// "24" from offset 0. Text of any other length comes back unchanged.
std::string month_name(std::string_view period) {
  if (period.size() != 5) return std::string(period);
  return ALLTRIM(MIESIAC(period.substr(3, 2), period.substr(0, 2)));
}

}  // namespace zamkniecie_detail

using namespace zamkniecie_detail;

namespace {

constexpr std::string_view kLista = "kopia.txt";
// The last line of the list. read_copy_list sets `whole` only when it finds this line, so a list
// cut short is never taken as complete.
constexpr std::string_view kKomplet = "KOMPLET";

// Fields of the company record a close changes.
constexpr const char* kPolaFirmy[] = {"KP", "KW", "NO", "WE"};

// Builds the year from the parsed period and adds "M" and the month, giving "2024M05" for "24\05".
// Text that does not parse gives an empty string.
std::string rrrr_mm(std::string_view period) {
  auto p = Period::parse(period);
  if (!p) return {};
  return std::to_string(p->year) + "M" + STR2(p->month);
}

// Tables of the closed month the close changes (with every index file of
// the month).
bool copied_from_month(const std::string& name) {
  // Gets a lowercased name. It matches the four tables plus every index file, whatever table the
  // index belongs to.
  return name == "as.dbf" || name == "dow.dbf" || name == "dowod.dbf" || name == "pk.dbf" ||
         name.ends_with(".ntx");
}

// Returns the names of plain files only. A folder that is missing or cannot be listed gives an
// empty list, which counts as a month with no files.
std::vector<std::string> files_in(const sys::fs::path& dir) {
  std::vector<std::string> out;
  auto list = sys::list_dir(dir, "*");
  if (!list) return out;
  for (const sys::DirEntry& e : *list) {
    if (!e.is_dir) out.push_back(e.name);
  }
  return out;
}

// Any error is dropped, so a folder that does not exist is not a failure.
void remove_folder(const sys::fs::path& dir) {
  std::error_code ec;
  sys::fs::remove_all(dir, ec);
}

// Holds what the list says. `whole` means the KOMPLET line was found, and `next_existed` comes
// from NOWY=T. `firma` holds the company counters by field name. `stary` and `nowy` are the file
// names saved under "p" and "n".
struct CopyList {
  bool whole = false;
  bool next_existed = false;
  std::string bmr;
  std::map<std::string, double> firma;
  std::vector<std::string> stary, nowy;  // files of the closed and the next month
};

// A missing list returns an empty CopyList with `whole` false. Lines are key=value pairs ending in
// "\r\n", and the "\r" is stripped. Any key other than BMR, NOWY, P and N is read as a numeric
// company field through VAL.
CopyList read_copy_list(const sys::fs::path& dir) {
  CopyList l;
  auto text = sys::read_file(dir / kLista);
  if (!text) return l;
  size_t pos = 0;
  while (pos < text->size()) {
    size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // KOMPLET is checked before the key=value form because that line has no '='.
    if (line == kKomplet) {
      l.whole = true;
    } else if (eq != std::string::npos) {
      const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
      if (k == "BMR") {
        l.bmr = v;
      } else if (k == "NOWY") {
        l.next_existed = v == "T";
      } else if (k == "P") {
        l.stary.push_back(v);
      } else if (k == "N") {
        l.nowy.push_back(v);
      } else {
        l.firma[k] = VAL(v);
      }
    }
  }
  return l;
}

// The log line carries the time cut to "hh:mm", the station number, the text, "M_CLOSE" and the
// source line given by the caller. A write failure is shown but does not change the caller's
// result.
void log_close(std::string_view period, std::string_view text, int line) {
  const std::string time = TIME();
  const Status st =
      append_incident(period, incident_line(Date::today(), time.substr(0, 5), "",
                                            "stacja " + STR2(STACJA), text, "M_CLOSE", line));
  (void)shown_if_failed("Nie moge zapisac dziennika zdarzen", st);  // what was done stands
}

}  // namespace

// Shares rrrr_mm with close_copies_dir, so the mark is the copies folder's name plus ".TXT".
std::string close_marker(std::string_view period) {
  return "zamknij\\R" + rrrr_mm(period) + ".TXT";
}

std::string close_copies_dir(std::string_view period) {
  return "zamknij\\R" + rrrr_mm(period);
}

// Names are uppercased first, so "r2024m05.txt" is accepted as Period{2024, 5}. The year comes
// from characters 1–4 and the month from 6–7. A year that reads as 0 or a month outside 1–12 is
// skipped.
std::vector<std::string> unfinished_closes() {
  std::vector<Period> found;
  for (const std::string& name : files_in(sys::resolve("zamknij"))) {
    const std::string n = UPPER(name);
    // "R" + yyyy + "M" + mm + ".TXT"
    if (n.size() != 12 || n[0] != 'R' || n[5] != 'M' || !n.ends_with(".TXT")) continue;
    const int y = static_cast<int>(VAL(n.substr(1, 4)));
    const int m = static_cast<int>(VAL(n.substr(6, 2)));
    if (y > 0 && m >= 1 && m <= 12) found.push_back(Period{y, m});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const Period& p : found) out.push_back(p.text());
  return out;
}

// Takes the safety copies of the close of `period` into `nowy`: the tables
// of the closed month it changes, every file of the next month and the
// company's period and cash counters, then the list that completes them.
bool zamkniecie_detail::make_close_copies(std::string_view period, std::string_view nowy) {
  // Copies left by an earlier attempt are removed first. Any failed copy returns false before the
  // list is written, so that folder never holds KOMPLET.
  const sys::fs::path dir = sys::resolve(close_copies_dir(period));
  remove_folder(dir);
  if (!sys::make_dirs(dir / "p").ok() || !sys::make_dirs(dir / "n").ok()) return false;
  std::string lista;
  xbase::WorkArea* firma = AREA(1);
  lista += "BMR=" + firma->str("BMR") + "\r\n";
  // Each counter is written with width 12, and the undo reads it back with VAL.
  for (const char* f : kPolaFirmy) lista += std::string(f) + "=" + STR(firma->num(f), 12) + "\r\n";
  const sys::fs::path stary = sys::resolve(period);
  for (const std::string& name : files_in(stary)) {
    if (!copied_from_month(LOWER(name))) continue;
    if (!copy_file_bytes((stary / name).string(), (dir / "p" / name).string())) return false;
    lista += "P=" + name + "\r\n";
  }
  const sys::fs::path nast = sys::resolve(nowy);
  // NOWY=T or NOWY=N records whether the next month's folder existed. The undo uses it to remove a
  // folder that the close created.
  const bool istnial = sys::dir_exists(nast);
  lista += std::string("NOWY=") + (istnial ? "T" : "N") + "\r\n";
  for (const std::string& name : files_in(nast)) {
    if (!copy_file_bytes((nast / name).string(), (dir / "n" / name).string())) return false;
    lista += "N=" + name + "\r\n";
  }
  lista += std::string(kKomplet) + "\r\n";
  return sys::write_file_atomic(dir / kLista, lista).ok();
}

bool COFNIJ_ZAMKNIECIE(std::string_view period) {
  const sys::fs::path znacznik = sys::resolve(close_marker(period));
  const sys::fs::path dir = sys::resolve(close_copies_dir(period));
  // Without a mark there is nothing to undo, and leftover copies are deleted. Without KOMPLET
  // nothing is copied back either: only the mark and the folder are removed, and the result is
  // true.
  if (!sys::file_exists(znacznik)) {
    remove_folder(dir);
    return true;
  }
  const CopyList l = read_copy_list(dir);
  if (l.whole) {
    // Runs before the tables' files are deleted and overwritten.
    ZAMKNIJ_OBSZARY();
    const std::string nowy = Period::parse(period)->next().text();
    const sys::fs::path nast = sys::resolve(nowy);
    // Files the close made in the next month go; the ones it had come back.
    const std::set<std::string> mial(l.nowy.begin(), l.nowy.end());
    // First deletes every file the next month did not have when the copies were taken, then brings
    // back the saved ones. If it had only "as.dbf" and the close added "dow.dbf", then "dow.dbf"
    // goes and "as.dbf" is restored.
    for (const std::string& name : files_in(nast)) {
      if (mial.count(name)) continue;
      if (!shown_if_failed("Nie moge usunac " + nowy + "\\" + name, sys::remove_file(nast / name)))
        return false;
    }
    for (const std::string& name : l.nowy) {
      if (!copy_file_bytes((dir / "n" / name).string(), (nast / name).string())) {
        _OKNO_("Nie moge odtworzyc " + nowy + "\\" + name, 5);
        return false;
      }
    }
    if (!l.next_existed) {
      std::error_code ec;
      sys::fs::remove(nast, ec);  // only when empty
    }
    const sys::fs::path stary = sys::resolve(period);
    // Only the listed tables of the closed month are written back. Its other files are left as
    // they are.
    for (const std::string& name : l.stary) {
      if (!copy_file_bytes((dir / "p" / name).string(), (stary / name).string())) {
        _OKNO_("Nie moge odtworzyc " + std::string(period) + "\\" + name, 5);
        return false;
      }
    }
    SELECT(1);
    // On a failed lock the mark and the copies stay, so the undo can run again later.
    if (AREA(1) == nullptr || !REC_LOCK(5)) {
      _OKNO_("Plik firma.dbf niedostepny", 3);
      return false;
    }
    Writes w;
    w += AREA(1)->put_str("BMR", l.bmr);
    for (const auto& [field, value] : l.firma) w += AREA(1)->put_num(field, value);
    w += AREA(1)->unlock();  // writes the record
    // The mark and the copies stay, so the next start undoes the close again.
    if (!w.report("Blad zapisu firma.dbf")) return false;
    log_close(period, "cofniete niedokonczone zamkniecie " + std::string(period), __LINE__);
    _OKNO_("Cofnieto niedokonczone zamkniecie " + std::string(period), 3);
  }
  // A mark left behind would make the next start undo this close again.
  if (!shown_if_failed("Nie moge usunac " + close_marker(period), sys::remove_file(znacznik)))
    return false;
  remove_folder(dir);
  return true;
}

// Reads BMR from the first record of slot 1. It undoes only closes of that period or the one
// before it; older marks are left. The result is true when at least one COFNIJ_ZAMKNIECIE call
// returned true.
bool COFNIJ_ZLE_ZAMKNIECIE() {
  if (AREA(1) == nullptr) return false;
  if (!shown_if_failed("Blad odczytu firma.dbf", AREA(1)->go_top())) return false;
  auto biezacy = Period::parse(period_of_bmr(AREA(1)->str("BMR")));
  if (!biezacy) return false;
  bool cofniete = false;
  for (const std::string& p : unfinished_closes()) {
    // The periods come from Period::text in unfinished_closes, so they parse.
    const Period okres = *Period::parse(p);
    if (okres != *biezacy && okres != biezacy->previous()) continue;
    if (COFNIJ_ZAMKNIECIE(p)) cofniete = true;
  }
  return cofniete;
}

// Removes the copies folder of the month before `period_new`: "24\06" removes "zamknij\R2024M05".
// The two deletes of "as_" are joined with &&, so the ".ntx" file is not tried once the ".dbf"
// fails.
bool KASUJ_AS_(std::string_view period_new) {
  auto nowy = Period::parse(period_new);
  if (!nowy) return false;
  remove_folder(sys::resolve(close_copies_dir(nowy->previous().text())));
  // A repeated close would take a stale "as_" for the next month's cards.
  const sys::fs::path dir = sys::resolve(period_new);
  const std::string nazwa = std::string(period_new) + "\\as_";
  return shown_if_failed("Nie moge usunac " + nazwa + ".dbf", sys::remove_file(dir / "as_.dbf")) &&
         shown_if_failed("Nie moge usunac " + nazwa + ".ntx", sys::remove_file(dir / "as_.ntx"));
}

// ---- carried issue notes ----

namespace {

// Tells why the table `file` (program name) did not open: "niedostepny"
// only while another workstation holds it, else the file and its damage.
bool not_opened(const std::string& file, const Error& e) {
  // Always returns false, so callers can return its result directly.
  if (xbase::is_in_use(e)) {
    _OKNO_("Plik " + file + " niedostepny", 3);
  } else {
    PLIK_USZKODZONY(e.file.empty() ? file + ".dbf" : e.file, e.reason);
  }
  return false;
}

Result<std::unique_ptr<WorkArea>> open_target(const std::string& file, std::string_view alias) {
  return WorkArea::open(sys::resolve(file + ".dbf").string(), std::string(alias),
                        {.exclusive = true});
}

// Joins RD and NRD as raw field text. DOPISZ_WZ splits the key after its first three characters.
std::string klucz(const WorkArea& a) {
  return a.str("RD") + a.str("NRD");
}

}  // namespace

bool DOPISZ_WZ(std::string_view period) {
  const std::string p(period);
  const std::string pliki_wz[] = {p + "\\dow_wz", p + "\\dowod_wz"};
  const std::string cele[] = {p + "\\dow", p + "\\dowod"};
  bool jest = false;
  for (const std::string& f : pliki_wz) jest = jest || sys::file_exists(sys::resolve(f + ".dbf"));
  // Returns true with nothing done when neither carried table exists or when "tylko.fan" is
  // present.
  if (!jest || FILE_X("tylko.fan")) return true;

  // Every target and source is opened exclusively before any write. A failed open returns with
  // nothing appended, and the tables already opened are closed as their pointers go out of scope.
  std::unique_ptr<WorkArea> cel[2], wz[2];
  for (int i = 0; i < 2; ++i) {
    auto c = open_target(cele[i], "cel");
    if (!c) return not_opened(cele[i], c.error());
    cel[i] = std::move(*c);
    if (sys::file_exists(sys::resolve(pliki_wz[i] + ".dbf"))) {
      auto w = open_target(pliki_wz[i], "wz");
      if (!w) return not_opened(pliki_wz[i], w.error());
      wz[i] = std::move(*w);
    }
  }
  // Numbers taken in the month, and the carried documents.
  std::set<std::string> zajete, przenoszone;
  // Both tables feed the same two sets, so a type and number taken in either "dow" or "dowod"
  // counts as taken.
  for (int i = 0; i < 2; ++i) {
    Status st = for_each_record(*cel[i], [&](WorkArea& a) {
      zajete.insert(klucz(a));
      return Status::Ok();
    });
    if (st.ok() && wz[i]) {
      st = for_each_record(*wz[i], [&](WorkArea& a) {
        przenoszone.insert(klucz(a));
        return Status::Ok();
      });
    }
    if (!st.ok()) return show_failure("Blad odczytu " + pliki_wz[i], st.error());
  }
  // A carried document keeps its number unless the month has it already;
  // then it gets 10000000 + number, which must fit 8 digits and be free.
  std::map<std::string, std::string> numer;
  // All conflicts are settled before the first append, so a refusal leaves both targets untouched.
  // For example, NRD "123" taken gives n = 10000123. A number of 90000000 gives 100000000, which
  // is over 8 digits and is refused.
  for (const std::string& k : przenoszone) {
    if (!zajete.count(k)) continue;
    const std::string rd = k.substr(0, 3);
    const double n = 10000000 + VAL(k.substr(3));
    const std::string nowy = rd + STR(n, 8);
    if (n > 99999999 || zajete.count(nowy) || przenoszone.count(nowy)) {
      _OKNO_("Nie moge przeniesc " + ALLTRIM(rd) + " " + ALLTRIM(k.substr(3)) +
                 " - numer zajety, przenumeruj dokument",
             5);
      return false;
    }
    // Only renumbered keys get an entry. The others keep their NRD.
    numer[k] = STR(n, 8);
  }
  for (int i = 0; i < 2; ++i) {
    if (!wz[i]) continue;
    // Built once for each pair of tables from both structures, then used for every record.
    const FieldPlan plan(cel[i]->structure(), wz[i]->structure());
    RecordWalk walk(*wz[i]);
    for (walk.top(); walk.more(); walk.next()) {
      // Each record starts blank, so target fields that the copy does not fill stay empty.
      xbase::Record r = cel[i]->blank_record();
      Status st = plan.copy(wz[i]->record(), r);
      if (auto it = numer.find(klucz(*wz[i])); st.ok() && it != numer.end()) {
        st = r.put_str("NRD", it->second);
      }
      // A false result from try_append is reported as "zajety", and an error is reported with its
      // reason.
      auto added = st.ok() ? cel[i]->try_append(r) : Result<bool>(st.error());
      if (!added || !*added) {
        _OKNO_("Nie moge dopisac " + pliki_wz[i] + ": " +
                   (added ? std::string("zajety") : added.error().reason),
               5);
        return false;
      }
    }
    if (!walk.ok()) return show_failure("Blad odczytu " + pliki_wz[i], walk.error());
  }
  // The targets are closed, which saves them, before the sources are deleted. A failed close stops
  // here while the sources still exist.
  for (int i = 0; i < 2; ++i) {
    if (Status st = cel[i]->close(); !st.ok()) return show_failure("Blad zapisu", st.error());
    if (wz[i]) (void)wz[i]->close();  // only read here: its close cannot lose anything
  }
  // Left behind, the carried notes would be appended a second time.
  for (const std::string& f : pliki_wz) {
    if (!shown_if_failed("Nie moge usunac " + f + ".dbf",
                         sys::remove_file(sys::resolve(f + ".dbf"))))
      return false;
  }
  return true;
}

}  // namespace velt::store
