/*
 * Writes every printout through one process-wide output record that holds the open file, its name,
 * the current column and the first write error. INITDRUK opens the file and CLOSEDRUK closes it;
 * QOUT, QQOUT, NA_KOLUMNIE, STERUJ and WYSUW write in between, and they do nothing while no file
 * is open. Text output moves the column count, control sequences do not. Font helpers pick PCL or
 * ESC sequences by the printer setting, and NADPIS turns Polish letters into overstrike triples.
 * The last helpers build the workstation's print file names and find a removable one.
 */
#include "print/strumien.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/rights.h"
#include "store/workspace.h"

namespace velt::print {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The one output state shared by all writers; kolumna is reset on open and after each CR LF.
struct Wyjscie {
  std::unique_ptr<std::FILE, FileCloser> f;
  std::string nazwa;
  int kolumna = 0;
  std::string blad;  // first failed write
};
Wyjscie& wy() {
  static Wyjscie w;
  return w;
}

// Only the first failed write keeps its message, so CLOSEDRUK reports the earliest error.
void pisz(std::string_view bytes) {
  Wyjscie& w = wy();
  if (!w.f || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), w.f.get()) != bytes.size() && w.blad.empty())
    w.blad = std::strerror(errno);
}

// Backspace steps one column back but never below 0, bytes below 32 take no column, and all others
// (CP852 letters too) take one. An overstrike triple such as "l", BS, "/" counts +1 −1 +1 = 1.
void licz_kolumny(std::string_view text) {
  for (char ch : text) {
    if (ch == '\b') {
      if (wy().kolumna > 0) --wy().kolumna;
    } else if (static_cast<unsigned char>(ch) >= 32) {
      ++wy().kolumna;
    }
  }
}

struct Nadpis {
  unsigned char litera;
  char baza;
  char znak;
};
// The Polish letters of CP852 and their overstrike triples.
constexpr Nadpis kNadpisy[] = {
    {0xA5, 'a', ','}, {0xA4, 'A', ','}, {0x86, 'c', '\''}, {0x8F, 'C', '\''},
    {0xA9, 'e', ','}, {0xA8, 'E', ','}, {0x88, 'l', '/'},  {0x9D, 'L', '/'},
    {0xE4, 'n', '\''}, {0xE3, 'N', '\''}, {0xA2, 'o', '\''}, {0xE0, 'O', '\''},
    {0x98, 's', '\''}, {0x97, 'S', '\''}, {0xAB, 'z', '\''}, {0x8D, 'Z', '\''},
    {0xBE, 'z', '.'},  {0xBD, 'Z', '.'},
};

// Three fixed sequences are followed by ones carrying the pitch, height and weight given. Each
// part is prefixed with ESC, so the result is only control bytes.
std::string pcl(std::string_view pitch, std::string_view height, std::string_view weight) {
  std::string s;
  for (std::string_view part :
       {std::string_view("&l0O"), std::string_view("(10U"), std::string_view("(s0P")}) {
    s += kEsc;
    s += part;
  }
  s += kEsc + std::string("(s") + std::string(pitch) + "H";
  s += kEsc + std::string("(s") + std::string(height) + "V";
  s += kEsc + std::string("(s0S");
  s += kEsc + std::string("(s") + std::string(weight) + "B";
  s += kEsc + std::string("(s4101T");
  s += kEsc + std::string("(s2Q");
  return s;
}

std::string stacja() { return STR2(store::STACJA); }

}  // namespace

// Only one file may be open, so a second INITDRUK is refused until CLOSEDRUK runs.
Status INITDRUK(std::string_view file) {
  Wyjscie& w = wy();
  if (w.f) return make_error(w.nazwa, "another print file is open");
  const auto path = sys::resolve(file);
  // Missing directories on the path are created before the open.
  if (path.has_parent_path()) {
    if (Status s = sys::make_dirs(path.parent_path()); !s) return s;
  }
  // Binary mode keeps the CR LF written by QOUT as exactly those two bytes.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return make_error(std::string(file), std::strerror(errno));
  w.f.reset(f);
  w.nazwa = std::string(file);
  w.kolumna = 0;
  w.blad.clear();
  return Status::Ok();
}

// An earlier write error wins over a flush error, which wins over a close error; with no file open
// this is a no-op returning Ok.
Status CLOSEDRUK() {
  Wyjscie& w = wy();
  if (!w.f) return Status::Ok();
  std::string blad = w.blad;
  if (std::fflush(w.f.get()) != 0 && blad.empty()) blad = std::strerror(errno);
  // release() hands the FILE to fclose, so the unique_ptr does not close it a second time.
  if (std::fclose(w.f.release()) != 0 && blad.empty()) blad = std::strerror(errno);
  const std::string nazwa = w.nazwa;
  w.nazwa.clear();
  if (!blad.empty()) return make_error(nazwa, blad);
  return Status::Ok();
}

bool DRUK_OTWARTY() { return static_cast<bool>(wy().f); }

// The line break comes before the text, so a printout ends without CR LF unless a final QOUT() is
// written.
void QOUT(std::string_view text) {
  pisz("\r\n");
  wy().kolumna = 0;
  QQOUT(text);
}

void QQOUT(std::string_view text) {
  pisz(text);
  licz_kolumny(text);
}

// With the column at 3 and col 10, 7 blanks go first. At column 12 only 1 blank is written, and at
// column 0 with col 0 none.
void NA_KOLUMNIE(int col, std::string_view text) {
  const int k = KOLUMNA();
  QQOUT(std::string(k < col ? static_cast<size_t>(col - k) : (k > 0 ? 1u : 0u), ' '));
  QQOUT(text);
}

void STERUJ(std::string_view sequence) { pisz(sequence); }

void WYSUW() { pisz(std::string(1, kFormFeed)); }

int KOLUMNA() { return wy().kolumna; }

bool JEST_PCL() { return rights::M_DRUKARKA.starts_with("PACKARD"); }
bool JEST_PCL_GESTY() { return rights::M_DRUKARKA.starts_with("PACKARDL"); }
bool BEZ_WYSUWU() { return rights::M_DRUKARKA.find("-CHR(12)") != std::string::npos; }

std::string pcl_normalna() { return pcl("20", "10", "0"); }
std::string pcl_duza() { return pcl("6", "14", "0"); }
std::string pcl_pogrubiona() { return pcl("12", "12", "4"); }
std::string pcl_raport_tresc() { return pcl("20", "6", "0"); }
std::string pcl_raport_naglowek() { return pcl("6", "20", "0"); }

// The ESC "!" part is also returned so the caller can write it again later.
std::string DRUK(int a, int b) {
  STERUJ(std::string{kEsc, '3', static_cast<char>(a), kEsc, '!', static_cast<char>(b)});
  return std::string{kEsc, '!', static_cast<char>(b)};
}

std::string DRUK() {
  STERUJ(std::string{kEsc, '3', static_cast<char>(28)});
  return std::string{kEsc, '!', static_cast<char>(1)};
}

// D_DDD is updated only on a PCL printer; otherwise it keeps the value from an earlier printout.
void CZCIONKA_NORMALNA() {
  if (JEST_PCL()) {
    D_DDD = pcl_normalna();
    STERUJ(D_DDD);
  } else {
    STERUJ(std::string{kEsc, '3', ' ', kEsc, '!', static_cast<char>(5)});
  }
}

std::string czcionka_duza() {
  return JEST_PCL() ? pcl_duza() : std::string{kEsc, '!', static_cast<char>(33)};
}
std::string czcionka_pogrubiona() {
  return JEST_PCL() ? pcl_pogrubiona() : std::string{kEsc, '!', static_cast<char>(17)};
}

// Letters not in the table are copied unchanged; out is reserved at twice the size, and each
// triple takes three bytes.
std::string NADPIS(std::string_view cp852) {
  std::string out;
  out.reserve(cp852.size() * 2);
  for (char ch : cp852) {
    const auto u = static_cast<unsigned char>(ch);
    bool found = false;
    for (const Nadpis& n : kNadpisy) {
      if (n.litera == u) {
        out += n.baza;
        out += '\b';
        out += n.znak;
        found = true;
        break;
      }
    }
    if (!found) out += ch;
  }
  return out;
}

// For z/Z the mark alone decides: "." gives z-dot and any other mark z-acute, even one with no
// entry in the table.
unsigned char litera_z_nadpisu(char base, char mark) {
  if (base == 'z' || base == 'Z') {
    const bool mala = base == 'z';
    if (mark == '.') return mala ? 0xBE : 0xBD;
    return mala ? 0xAB : 0x8D;
  }
  for (const Nadpis& n : kNadpisy)
    if (n.baza == base && n.znak == mark) return n.litera;
  return 0;
}

std::string plik_podgladu() { return "rob\\wydruk" + stacja() + ".prn"; }
std::string plik_druku() { return "rob\\druk" + stacja() + ".prn"; }
std::string plik_etykiet() { return "rob\\zebra" + stacja() + ".prn"; }

// "druk01.prn" (10 characters) gives "druk" + "51" + ".prn" = "druk51.prn"; a name under 6
// characters gets the number appended.
std::string nazwa_zastepcza(std::string_view name, int nn) {
  std::string s(name);
  if (s.size() < 6) return s + std::to_string(nn);
  const size_t pos = s.size() - 6;
  return s.substr(0, pos) + std::to_string(nn) + s.substr(s.size() - 4);
}

// usun counts a name as free when nothing exists there or when a regular file was removed without
// error. A directory or a file that cannot be removed is not free.
std::string WOLNY_PLIK(std::string_view name) {
  auto usun = [](std::string_view n) {
    const auto p = sys::resolve(n);
    std::error_code ec;
    // symlink_status makes a dangling link count as existing, so it is not reported free.
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return true;
    return std::filesystem::is_regular_file(p, ec) && std::filesystem::remove(p, ec) && !ec;
  };
  if (usun(name)) return std::string(name);
  // Names 51 to 99 are tried in order, and the first free one is returned.
  for (int nn = 51; nn <= 99; ++nn) {
    const std::string inna = nazwa_zastepcza(name, nn);
    if (usun(inna)) return inna;
  }
  return std::string(name);
}

}  // namespace velt::print
