// The posting unit's journal "rob\dz" + workstation + ".txt": a text file,
// one change per line with record images in hexadecimal.
//
//   VELTDZ <state>
//   ORYG <header image>            (state K)
//   ORYL <line image>              (state K, one per line)
//   T <slot> <table path>          (the tables the updates change)
//   Z <kind> <slot> <recno> <before|-> <after|-> <key|->
//   KONIEC                         (the journal is complete)
//   D <n>                          (change n applied; appended)
//   D *                            (every change applied; appended)
//
// A complete journal whose updates are not all noted done guards their
// records: no workstation may lock them until the journal's own
// workstation has finished it (see STRAZ_REKORDU). So at that start each
// record still holds either the image before its change or the image
// after it, and the change is applied exactly once.
#include "trade/dziennik.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/kant.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "trade/rezerwacje.h"
#include "ui/dialogs.h"

namespace velt::trade {

std::string PLIK_DZIENNIKA() { return "rob\\dz" + STR2(store::STACJA) + ".txt"; }

namespace detail {

namespace {

constexpr int kSekundy = 15;

// Appends the bytes in hexadecimal ("-" for none).
void hex(std::string& out, const std::string& b) {
  if (b.empty()) {
    out += '-';
    return;
  }
  static constexpr char d[] = "0123456789abcdef";
  const size_t n = out.size();
  out.resize(n + b.size() * 2);
  char* p = out.data() + n;
  for (unsigned char c : b) {
    *p++ = d[c >> 4];
    *p++ = d[c & 15];
  }
}

std::string unhex(std::string_view h) {
  if (h == "-") return "";
  std::string out;
  out.reserve(h.size() / 2);
  const auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(v(h[i]) * 16 + v(h[i + 1]));
  }
  return out;
}

xbase::Record obraz(const xbase::WorkArea& a, const std::string& bytes) {
  xbase::Record r = a.blank_record();
  if (bytes.size() == r.bytes().size()) r.bytes() = bytes;
  return r;
}

bool zablokuj(int slot, std::uint32_t recno) {
  store::SELECT(slot);
  xbase::WorkArea* a = store::AREA(slot);
  if (a == nullptr || !a->go_to(recno).ok()) return false;
  return store::REC_LOCK(kSekundy);
}

// Whether an appended record is already in its table: found by its key on
// the table's first order (cards and lines are unique by their key; headers
// and settlement entries are this unit's when the record image is the
// same). A record written after the table's count at planning (`od`) but
// missing from the index (the workstation stopped between the two writes)
// is deleted, so that the append is made again whole. A failed read is
// returned: taking it for "not there" would append the record twice.
Result<bool> jest(xbase::WorkArea& a, const std::string& klucz, const std::string& bytes,
                  std::uint32_t od) {
  if (!klucz.empty()) {
    store::RecordWalk walk(a);
    bool znaleziony = false;
    if (walk.keep(a.set_order(1)) && walk.keep(a.seek(klucz)) && a.found()) {
      for (; walk.more(); walk.next()) {
        if (a.index_key(1, a.record()).compare(0, klucz.size(), klucz) != 0) break;
        if (a.alias() == "as" || a.alias() == "dow" ||
            a.record().bytes().substr(1) == bytes.substr(1)) {
          znaleziony = true;
          break;
        }
      }
    }
    if (!walk.ok()) return walk.error();
    if (znaleziony) return true;
  }
  auto n = a.reccount();
  if (!n) return n.error();
  for (std::uint32_t r = od + 1; r <= *n; ++r) {
    if (Status st = a.go_to(r); !st.ok()) return st.error();
    if (a.deleted() || a.record().bytes().substr(1) != bytes.substr(1)) continue;
    if (!store::REC_LOCK(kSekundy)) {
      return make_error(a.path(), "record " + std::to_string(r) + " is locked by another workstation");
    }
    Status st = a.delete_record();
    if (st.ok()) st = a.flush();
    if (!st.ok()) return st.error();
    (void)a.unlock();  // flushed above; the unlock only releases
  }
  return false;
}

// Set while this workstation applies its own journal: its records are
// guarded against everybody else, not against the unit that owes them.
bool g_stosuje = false;
struct Stosuje {
  bool bylo = g_stosuje;
  Stosuje() { g_stosuje = true; }
  ~Stosuje() { g_stosuje = bylo; }
};

// The journals in "rob" that still owe updates, as the guard knows them.
namespace fs = std::filesystem;

std::string tozsamosc(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::path(path), ec);
  return ec ? path : p.string();
}

struct Zalegly {
  std::uintmax_t rozmiar = 0;
  fs::file_time_type czas{};
  int stacja = 0;
  char rodzaj = 'Z';  // 'Z' a posting journal, 'R' a reservation ledger
  std::set<std::pair<std::string, std::uint32_t>> rekordy;  // table identity, record
  std::set<std::string> karty;  // ledger: warehouse + index of a change not confirmed
};

// The cards a workstation's reservation ledger holds a change for that it
// did not confirm ("P" not followed by its "K"): the card may or may not
// hold it, which its next start tells by the card's value.
std::set<std::string> niepotwierdzone(const std::string& text) {
  std::set<std::string> out;
  std::vector<std::string_view> wpisy;
  for (std::string_view l : LINIE(text)) {
    if (l.size() >= 13) wpisy.push_back(l);
  }
  for (size_t i = 0; i < wpisy.size(); ++i) {
    if (wpisy[i][0] != 'P') continue;
    const std::string_view karta = wpisy[i].substr(2, 1);
    const std::string_view indeks = wpisy[i].substr(4, 8);
    const bool potwierdzony = i + 1 < wpisy.size() && wpisy[i + 1][0] == 'K' &&
                              wpisy[i + 1].substr(2, 1) == karta &&
                              wpisy[i + 1].substr(4, 8) == indeks;
    if (!potwierdzony) out.insert(std::string(karta) + std::string(indeks));
  }
  return out;
}

// The updates of a complete journal not noted done. The record images are
// skipped, not decoded: only the kind, table and record of each change and
// the done marks are read.
Zalegly czytaj_zalegly(const std::string& text, int stacja) {
  Zalegly z;
  z.stacja = stacja;
  std::map<int, std::string> tabele;
  std::vector<std::pair<int, std::uint32_t>> zmiany;  // slot, recno; slot -1: not an update
  std::vector<bool> zrobione;
  bool kompletny = false;
  for (std::string_view l : LINIE(text)) {
    if (l.rfind("T ", 0) == 0) {
      const size_t sp = l.find(' ', 2);
      if (sp != std::string_view::npos) {
        tabele[static_cast<int>(VAL(l.substr(2, sp - 2)))] = tozsamosc(std::string(l.substr(sp + 1)));
      }
    } else if (l.rfind("Z ", 0) == 0 && l.size() > 4) {
      if (l[2] != 'U') {
        zmiany.emplace_back(-1, 0);
        continue;
      }
      std::istringstream in{std::string(l.substr(4, 32))};
      int slot = 0;
      std::uint32_t recno = 0;
      in >> slot >> recno;
      zmiany.emplace_back(slot, recno);
    } else if (l == "KONIEC") {
      kompletny = true;
      zrobione.assign(zmiany.size(), false);
    } else if (l == "D *") {
      zrobione.assign(zmiany.size(), true);
    } else if (l.rfind("D ", 0) == 0) {
      const long n = static_cast<long>(VAL(l.substr(2)));
      if (n >= 0 && static_cast<size_t>(n) < zrobione.size()) zrobione[n] = true;
    }
  }
  if (!kompletny) return z;  // nothing of an unfinished journal reached the tables
  for (size_t n = 0; n < zmiany.size(); ++n) {
    const auto [slot, recno] = zmiany[n];
    if (slot < 0 || zrobione[n]) continue;
    std::string tabela;
    if (auto it = tabele.find(slot); it != tabele.end()) {
      tabela = it->second;
    } else if (const xbase::WorkArea* a = store::AREA(slot)) {
      tabela = tozsamosc(a->path());  // a journal of an older layout: the same slots
    }
    if (!tabela.empty()) z.rekordy.insert({tabela, recno});
  }
  return z;
}

// The workstation of a journal's name "dzNN.txt" or a reservation ledger's
// "rzNN.txt"; 0 for other files.
int stacja_dziennika(const std::string& nazwa) {
  if (nazwa.size() < 7 || (nazwa.rfind("dz", 0) != 0 && nazwa.rfind("rz", 0) != 0) ||
      !nazwa.ends_with(".txt")) {
    return 0;
  }
  const std::string nr = nazwa.substr(2, nazwa.size() - 6);
  if (nr.empty() || nr.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(nr);
}

struct Straznik {
  fs::path rob;
  fs::file_time_type katalog{};    // the directory's time at the last listing
  fs::file_time_type przejrzany{};  // when it was listed
  std::map<std::string, Zalegly> dzienniki;
  std::map<std::string, std::string> tozsamosci;  // table path -> identity
};
Straznik g_straznik;

// File times come from the coarse clock: a change within one of its ticks
// of a listing may leave the directory's time as the listing saw it.
const std::chrono::nanoseconds kZiarnoCzasu = [] {
  timespec r{};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &r) != 0) return std::chrono::nanoseconds(20'000'000);
  return std::chrono::seconds(r.tv_sec) + std::chrono::nanoseconds(r.tv_nsec) +
         std::chrono::milliseconds(1);
}();

// A journal read again when its size or time moved (done marks appended).
bool odswiez_dziennik(const fs::path& plik, int stacja, Zalegly& z, bool znany) {
  std::error_code ec;
  const auto rozmiar = fs::file_size(plik, ec);
  if (ec) return false;  // removed meanwhile
  const auto t = fs::last_write_time(plik, ec);
  if (ec) return false;
  if (znany && z.rozmiar == rozmiar && z.czas == t) return true;
  auto text = sys::read_file(plik);
  if (!text) return false;  // removed meanwhile
  if (plik.filename().string().rfind("rz", 0) == 0) {
    z = Zalegly{};
    z.stacja = stacja;
    z.rodzaj = 'R';
    z.karty = niepotwierdzone(*text);
  } else {
    z = czytaj_zalegly(*text, stacja);
  }
  z.rozmiar = rozmiar;
  z.czas = t;
  return true;
}

// Brings the guard's view of "rob" up to date: the directory is listed
// again only when its time moved (a journal written, renamed or removed)
// or the last listing came too soon after a change to be sure of it; the
// journals known are looked at each time.
void odswiez(Straznik& s) {
  const fs::path rob = sys::resolve("rob");
  std::error_code ec;
  const fs::file_time_type czas = fs::last_write_time(rob, ec);
  if (ec) {
    s.dzienniki.clear();
    s.rob.clear();
    return;
  }
  if (rob == s.rob && czas == s.katalog && s.przejrzany - s.katalog > kZiarnoCzasu) {
    for (auto it = s.dzienniki.begin(); it != s.dzienniki.end();) {
      if (odswiez_dziennik(rob / it->first, it->second.stacja, it->second, true)) {
        ++it;
      } else {
        it = s.dzienniki.erase(it);
      }
    }
    return;
  }
  if (rob != s.rob) s = Straznik{};
  s.rob = rob;
  s.katalog = czas;
  s.przejrzany = fs::file_time_type::clock::now();
  std::map<std::string, Zalegly> nowe;
  for (fs::directory_iterator it(rob, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string nazwa = it->path().filename().string();
    const int stacja = stacja_dziennika(nazwa);
    if (stacja == 0) continue;
    Zalegly z;
    bool znany = false;
    if (auto stary = s.dzienniki.find(nazwa); stary != s.dzienniki.end()) {
      z = std::move(stary->second);
      znany = true;
    }
    if (odswiez_dziennik(it->path(), stacja, z, znany)) nowe.emplace(nazwa, std::move(z));
  }
  s.dzienniki = std::move(nowe);
}

std::string straz(const xbase::WorkArea& a, std::uint32_t recno) {
  Straznik& s = g_straznik;
  odswiez(s);
  if (s.dzienniki.empty()) return "";
  auto t = s.tozsamosci.find(a.path());
  if (t == s.tozsamosci.end()) t = s.tozsamosci.emplace(a.path(), tozsamosc(a.path())).first;
  for (const auto& [nazwa, z] : s.dzienniki) {
    if (z.rodzaj == 'R') {
      // A ledger is this workstation's own to finish, at any time.
      if (z.stacja == store::STACJA || z.karty.empty() || a.alias() != "as") continue;
      if (z.karty.count(PADR(a.str("MAG"), 1) + PADR(a.str("INDEKS"), 8)) != 0) {
        return "Stacja " + STR2(z.stacja) + " nie dokonczyla rezerwacji";
      }
      continue;
    }
    if (z.stacja == store::STACJA && g_stosuje) continue;
    if (z.rekordy.count({t->second, recno}) != 0) {
      return "Stacja " + STR2(z.stacja) + " nie dokonczyla zapisu dowodu";
    }
  }
  return "";
}

}  // namespace

void PILNUJ_REKORDOW() { store::STRAZ_REKORDU = &straz; }

bool ZAPISZ_DZIENNIK(const Dziennik& d) {
  size_t rozmiar = 64 + d.naglowek.size() * 2;
  for (const auto& l : d.linie) rozmiar += l.size() * 2 + 8;
  for (const Zmiana& z : d.zmiany) rozmiar += (z.przed.size() + z.po.size() + z.klucz.size()) * 2 + 40;
  std::string t;
  t.reserve(rozmiar);
  t = "VELTDZ ";
  t += d.stan;
  t += "\n";
  if (!d.naglowek.empty()) {
    t += "ORYG ";
    hex(t, d.naglowek);
    t += "\n";
  }
  for (const auto& l : d.linie) {
    t += "ORYL ";
    hex(t, l);
    t += "\n";
  }
  std::set<int> tabele;
  for (const Zmiana& z : d.zmiany) {
    if (z.rodzaj == 'U' && tabele.insert(z.slot).second) {
      if (const xbase::WorkArea* a = store::AREA(z.slot)) {
        t += "T " + std::to_string(z.slot) + " " + a->path() + "\n";
      }
    }
  }
  for (const Zmiana& z : d.zmiany) {
    t += "Z ";
    t += z.rodzaj;
    t += ' ';
    t += std::to_string(z.slot);
    t += ' ';
    t += std::to_string(z.recno);
    t += ' ';
    hex(t, z.przed);
    t += ' ';
    hex(t, z.po);
    t += ' ';
    hex(t, z.klucz);
    t += '\n';
  }
  t += "KONIEC\n";
  const auto p = sys::resolve(PLIK_DZIENNIKA());
  (void)sys::make_dirs(p.parent_path());  // a missing directory fails the write below
  // On a disk of this machine the file and its rename reach the disk with
  // one sync of the filesystem instead of two.
  const bool lokalny = sys::local_filesystems({p.parent_path()});
  Status st = sys::write_file_atomic(p, t, !lokalny);
  if (st.ok() && lokalny) {
    st = sys::sync_filesystems({p});
    // A journal not known to be on the disk goes: the unit is refused, and
    // the next start must not finish it.
    if (!st.ok() && !sys::remove_file(p).ok()) {
      _OKNO_("Usun recznie " + PLIK_DZIENNIKA() + " przed nastepnym uruchomieniem", 5);
    }
  }
  if (!st.ok()) {
    store::show_failure("Nie moge zapisac " + PLIK_DZIENNIKA(), st.error());
    return false;
  }
  return true;
}

bool CZYTAJ_DZIENNIK(Dziennik& d) {
  auto text = sys::read_file(sys::resolve(PLIK_DZIENNIKA()));
  if (!text) return false;
  d = Dziennik{};
  for (std::string_view l : LINIE(*text)) {
    if (l.rfind("VELTDZ ", 0) == 0 && l.size() > 7) {
      d.stan = l[7];
    } else if (l.rfind("ORYG ", 0) == 0) {
      d.naglowek = unhex(l.substr(5));
    } else if (l.rfind("ORYL ", 0) == 0) {
      d.linie.push_back(unhex(l.substr(5)));
    } else if (l.rfind("Z ", 0) == 0) {
      std::istringstream in{std::string(l.substr(2))};
      Zmiana z;
      std::string przed, po, klucz;
      in >> z.rodzaj >> z.slot >> z.recno >> przed >> po >> klucz;
      z.przed = unhex(przed);
      z.po = unhex(po);
      z.klucz = unhex(klucz);
      d.zmiany.push_back(std::move(z));
    } else if (l == "KONIEC") {
      d.kompletny = true;
      d.zrobione.assign(d.zmiany.size(), false);
    } else if (l == "D *") {
      d.zrobione.assign(d.zmiany.size(), true);
    } else if (l.rfind("D ", 0) == 0) {
      const long n = static_cast<long>(VAL(l.substr(2)));
      if (n >= 0 && static_cast<size_t>(n) < d.zrobione.size()) d.zrobione[n] = true;
    }
  }
  return true;
}

bool USUN_DZIENNIK() {
  if (!sys::remove_file(sys::resolve(PLIK_DZIENNIKA())).ok()) {
    _OKNO_("Nie moge usunac " + PLIK_DZIENNIKA(), 3);
    return false;
  }
  return true;
}

bool ZROBIONE(int n) {
  return sys::append_file(sys::resolve(PLIK_DZIENNIKA()), "D " + std::to_string(n) + "\n").ok();
}

bool ZROBIONE_WSZYSTKIE() {
  return sys::append_file(sys::resolve(PLIK_DZIENNIKA()), "D *\n").ok();
}

void SCAL(const xbase::Record& przed, const xbase::Record& po, xbase::Record& teraz) {
  const xbase::Structure& s = teraz.structure();
  for (int i = 0; i < s.count(); ++i) {
    if (przed.raw_at(i) == po.raw_at(i)) continue;
    const xbase::Field& f = s.field(i);
    if (f.type == 'N') {
      const double v = teraz.num_at(i) + po.num_at(i) - przed.num_at(i);
      // A merged value too wide for the field keeps the planned value.
      if (!teraz.put_num_at(i, ROUND(v, f.dec)).ok())
        (void)teraz.put_num_at(i, po.num_at(i));  // fitted when planned: it fits
    } else {
      (void)teraz.put_str_at(i, po.str_at(i));  // same layout: the text fits as it did
    }
  }
  teraz.set_deleted(po.deleted());
}

bool DOPISZ(int slot, const std::vector<const Zmiana*>& dopisania) {
  xbase::WorkArea* a = store::AREA(slot);
  if (a == nullptr) return false;
  const Stosuje stosuje;
  store::SELECT(slot);
  std::vector<xbase::Record> rekordy;
  rekordy.reserve(dopisania.size());
  for (const Zmiana* z : dopisania) rekordy.push_back(obraz(*a, z->po));
  if (!store::ADD_RECS(kSekundy, rekordy)) return false;
  return a->flush().ok();
}

Ocena OCEN(const xbase::Record& przed, const xbase::Record& po, const xbase::Record& teraz) {
  bool jak_po = true, jak_przed = true;
  if (przed.deleted() != po.deleted()) {
    jak_po = teraz.deleted() == po.deleted();
    jak_przed = teraz.deleted() == przed.deleted();
  }
  const xbase::Structure& s = teraz.structure();
  for (int i = 0; i < s.count(); ++i) {
    if (przed.raw_at(i) == po.raw_at(i)) continue;
    if (teraz.raw_at(i) != po.raw_at(i)) jak_po = false;
    if (teraz.raw_at(i) != przed.raw_at(i)) jak_przed = false;
  }
  if (jak_po) return Ocena::kZrobiona;
  if (jak_przed) return Ocena::kNiezrobiona;
  return Ocena::kNiejasna;
}

bool ZASTOSUJ(const Zmiana& z, bool odzysk) {
  if (z.rodzaj == 'L') {
    const auto p = sys::resolve(PLIK_REZERWACJI());
    if (odzysk) {
      auto text = sys::read_file(p);
      if (text && text->find(z.klucz) != std::string::npos) return true;
    }
    (void)sys::make_dirs(p.parent_path());  // a missing directory fails the append below
    return sys::append_file(p, z.klucz).ok();
  }
  xbase::WorkArea* a = store::AREA(z.slot);
  if (a == nullptr) return false;
  const Stosuje stosuje;
  store::SELECT(z.slot);
  if (z.rodzaj == 'A') {
    const xbase::Record r = obraz(*a, z.po);
    if (odzysk) {
      const Result<bool> juz = jest(*a, z.klucz, z.po, z.recno);
      if (!juz) return store::show_failure("Nie moge sprawdzic " + a->path(), juz.error());
      if (*juz) return true;
    }
    if (!store::ADD_REC(kSekundy, r)) return false;
    return a->flush().ok();
  }
  if (odzysk) {
    xbase::ShowDeleted pokaz;
    if (!zablokuj(z.slot, z.recno)) return false;
  } else {
    xbase::ShowDeleted pokaz;
    if (!a->go_to(z.recno).ok()) return false;
  }
  if (z.rodzaj == 'D') {
    if (!a->delete_record().ok()) return false;
  } else {
    xbase::Record po = obraz(*a, z.po);
    if (odzysk) {
      const xbase::Record przed = obraz(*a, z.przed);
      xbase::Record teraz = a->record();
      switch (OCEN(przed, po, teraz)) {
        case Ocena::kZrobiona:
          (void)a->unlock();  // nothing written: the unlock only releases
          return true;
        case Ocena::kNiejasna:
          // Changed by somebody the guard did not stop (a table restored,
          // a tool outside the program): the change is merged as if it was
          // not applied, and the record named for the administrator.
          rights::LOG_INCYDENT("zmiana niejasna: " + a->alias() + " rekord " +
                                   std::to_string(z.recno) + " scalona przy starcie",
                               "ZASTOSUJ", __LINE__);
          [[fallthrough]];
        case Ocena::kNiezrobiona:
          SCAL(przed, po, teraz);
          po = teraz;
      }
    }
    if (!a->put_record(po).ok()) return false;
  }
  if (!a->flush().ok()) return false;
  if (odzysk) (void)a->unlock();  // flushed above; the unlock only releases
  return true;
}

}  // namespace detail
}  // namespace velt::trade
