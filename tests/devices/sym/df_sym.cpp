/*
 * Runs the simulated printer's receive loop on one thread. petla polls the pty master, the
 * loopback listener and each accepted TCP socket, and appends what it reads to that source's
 * buffer. przyjmij cuts whole frames off that buffer and ramka hands each one to the escape,
 * POSNET or XML parser. The parsers turn commands into calls on the shared receipt state (otworz,
 * linia, zamknij, anuluj, operacja), which check order and amounts and send every refusal through
 * odrzuc. That state changes only while mu_ is held, so the getters can copy it from another
 * thread; stop joins the thread before closing any descriptor.
 */
#include "sym/df_sym.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace velt::sym {

namespace {

// The frame delimiters: escape frames open with ESC and close with ESC '\', POSNET frames run from
// STX to ETX, and POSNET fields are separated by tabs.
constexpr char ESC = '\x1b', STX = '\x02', ETX = '\x03', CR = '\r', TAB = '\t';

// Rounds to cents by first printing |x| with ten decimals, which drops binary noise, then flooring
// value×100 + 0.5 plus a tiny bias. Example: 1.005 is stored slightly below itself, so 1.005×100
// is 100.4999…; with the bias it becomes 101.0000001, floors to 101, and r2 returns 1.01. For
// -1.005 the sign is restored at the end, giving -1.01.
double r2(double x) {
  // Half away from zero on the decimal value, as the printer rounds.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10f", std::fabs(x));
  double v = std::floor(std::atof(buf) * 100 + 0.5 + 1e-7) / 100;
  return x < 0 ? -v : v;
}
// Two amounts are equal when they round to the same cent; the 0.005 margin only absorbs float
// error between the rounded values, so 2.674 and 2.675 (2.67 against 2.68) differ.
bool rowne(double a, double b) { return std::fabs(r2(a) - r2(b)) < 0.005; }

// Copies into a terminated string for atof; text with no leading number gives 0, so a missing or
// empty field reads as zero.
double liczba(std::string_view s) {
  std::string t(s);
  return std::atof(t.c_str());
}

// Strips spaces only, not tabs or CR; an empty or all-space input yields an empty string.
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// Keeps every empty field, so "a//b/" gives four parts ending in an empty one, and an empty input
// gives one empty part; callers drop a trailing empty part themselves.
std::vector<std::string> podziel(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t p = 0;
  for (;;) {
    const std::size_t q = s.find(sep, p);
    out.emplace_back(s.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
    if (q == std::string_view::npos) break;
    p = q + 1;
  }
  return out;
}

// Independent of the driver: the check codes as the printer computes them.
std::string xor_kod(std::string_view f) {
  // Seeded with 255, the XOR folds in each byte from index 2 on, skipping the two-byte frame
  // opening. Example: a two-byte opening followed only by 'A' gives 255 ^ 0x41 = 0xBE, printed
  // "BE".
  unsigned x = 255;
  for (std::size_t i = 2; i < f.size(); ++i) x ^= static_cast<unsigned char>(f[i]);
  char b[3];
  std::snprintf(b, sizeof b, "%02X", x & 0xFF);
  return b;
}

// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first and no final XOR,
// printed as four uppercase hex digits; empty data gives "0000".
std::string crc_kod(std::string_view d) {
  unsigned crc = 0;
  for (char c : d) {
    crc ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  char b[5];
  std::snprintf(b, sizeof b, "%04X", crc);
  return b;
}

std::string json_tekst(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x80) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_liczba(double x) {
  char b[32];
  // Always two decimals, so journal amounts read 12.50, not 12.5.
  std::snprintf(b, sizeof b, "%.2f", x);
  return b;
}

// Decodes the five named entities in one left-to-right pass. Decoded text is not scanned again, so
// "&amp;lt;" gives "&lt;", and an unknown or numeric reference keeps its '&' literally.
std::string xml_od(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    static const std::pair<std::string_view, char> kEnc[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool ok = false;
    for (auto [e, c] : kEnc) {
      if (s.substr(i, e.size()) == e) {
        out += c;
        // Minus one because the loop's ++i steps past the last character of the entity.
        i += e.size() - 1;
        ok = true;
        break;
      }
    }
    if (!ok) out += '&';
  }
  return out;
}

}  // namespace

// Builds the journal line by hand in a fixed key order. ilosc goes through std::to_string, so it
// keeps six decimals (2 becomes 2.000000), while money fields keep two.
std::string json(const Paragon& p) {
  std::string s = "{\"dialekt\":" + json_tekst(p.dialekt) + ",\"lacze\":" + json_tekst(p.lacze) +
                  ",\"rodzaj\":" + json_tekst(p.rodzaj) + ",\"naglowek\":" + json_tekst(p.naglowek) +
                  ",\"pozycje\":[";
  for (std::size_t i = 0; i < p.pozycje.size(); ++i) {
    const Pozycja& x = p.pozycje[i];
    if (i > 0) s += ",";
    s += "{\"nazwa\":" + json_tekst(x.nazwa) + ",\"stawka\":" + json_tekst(x.stawka) +
         ",\"ilosc\":" + std::to_string(x.ilosc) + ",\"cena\":" + json_liczba(x.cena) +
         ",\"wartosc\":" + json_liczba(x.wartosc) + ",\"rabat\":" + json_liczba(x.rabat) + "}";
  }
  s += "],\"suma\":" + json_liczba(p.suma) + ",\"wplata\":" + json_liczba(p.wplata) +
       ",\"stan\":" + json_tekst(p.stan) + ",\"bledy\":[";
  for (std::size_t i = 0; i < p.bledy.size(); ++i) s += (i ? "," : "") + json_tekst(p.bledy[i]);
  return s + "]}";
}

// One input the loop reads: its descriptor, the link label copied into receipts, and the bytes
// received but not yet cut into a whole frame.
struct SymulatorDF::Zrodlo {
  int fd = -1;
  std::string lacze;
  std::string bufor;
  bool wlasny = false;  // a socket closed by the printer when the peer goes
};

SymulatorDF::SymulatorDF(Opcje o) : o_(std::move(o)) {}

SymulatorDF::~SymulatorDF() { stop(); }

Status SymulatorDF::start() {
  if (o_.pty) {
    // O_NOCTTY keeps the master from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      return make_error("pty", std::strerror(errno));
    }
    pty_name_ = ::ptsname(master_);
    // The printer keeps its own end of the line open, so the line stays up
    // while the program opens and closes it; raw, so nothing is echoed.
    slave_ = ::open(pty_name_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return make_error(pty_name_, std::strerror(errno));
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  if (o_.tcp) {
    // With port 0 the kernel picks a free port, which getsockname then reads back into port_.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(o_.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failure here returns before the thread starts; the destructor's stop closes whatever
    // descriptors were already opened.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0) {
      return make_error("127.0.0.1:" + std::to_string(o_.port), std::strerror(errno));
    }
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  // The loop thread starts only after both endpoints exist, so it reads final values of master_
  // and listen_.
  watek_ = std::thread([this] { petla(); });
  return Status::Ok();
}

void SymulatorDF::stop() {
  // The loop checks stop_ at least every 20 ms. Joining before closing means the thread never
  // polls a descriptor closed under it, and a second call finds nothing to join and every
  // descriptor already -1.
  stop_ = true;
  if (watek_.joinable()) watek_.join();
  for (int* fd : {&master_, &slave_, &listen_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void SymulatorDF::petla() {
  std::vector<std::unique_ptr<Zrodlo>> zrodla;
  // The pty master is not owned: the loop never closes it, even on end-of-file, and stop closes it
  // instead.
  if (master_ >= 0) zrodla.push_back(std::make_unique<Zrodlo>(Zrodlo{master_, "pty", {}, false}));
  while (!stop_) {
    std::vector<pollfd> p;
    for (auto& z : zrodla) p.push_back({z->fd, POLLIN, 0});
    // Sources come first and the listener last, so p[i] matches zrodla[i] and p.back() is the
    // listener; both hold until the erase below.
    if (listen_ >= 0) p.push_back({listen_, POLLIN, 0});
    if (::poll(p.data(), p.size(), 20) <= 0) continue;
    for (std::size_t i = 0; i < zrodla.size(); ++i) {
      // POLLHUP and POLLERR also trigger a read, so a TCP peer that has gone shows up as a
      // zero-length read.
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char b[4096];
      const ssize_t n = ::read(zrodla[i]->fd, b, sizeof b);
      if (n > 0) {
        zrodla[i]->bufor.append(b, static_cast<std::size_t>(n));
        przyjmij(*zrodla[i]);
      } else if (zrodla[i]->wlasny && n == 0) {
        ::close(zrodla[i]->fd);
        zrodla[i]->fd = -1;
      }
    }
    // Closed sources are dropped only after the read loop, so indices stay aligned while reading;
    // a new connection is added afterwards and polled from the next pass.
    std::erase_if(zrodla, [](const auto& z) { return z->fd < 0; });
    if (listen_ >= 0 && (p.back().revents & POLLIN) != 0) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) zrodla.push_back(std::make_unique<Zrodlo>(Zrodlo{fd, "tcp", {}, true}));
    }
  }
  for (auto& z : zrodla) {
    if (z->wlasny && z->fd >= 0) ::close(z->fd);
  }
}

// Cuts whole frames off the front of the source's buffer.
void SymulatorDF::przyjmij(Zrodlo& z) {
  std::string& b = z.bufor;
  // Example: a buffer holding one complete STX…ETX frame followed by half an escape frame
  // dispatches the first and returns at the second, keeping its bytes for the next read.
  while (!b.empty()) {
    std::size_t koniec = std::string::npos;
    if (b[0] == ESC) {
      const std::size_t k = b.find(std::string(1, ESC) + "\\", 1);
      if (k != std::string::npos) koniec = k + 2;
    } else if (b[0] == STX) {
      const std::size_t k = b.find(ETX);
      if (k != std::string::npos) koniec = k + 1;
    } else if (b[0] == '<') {
      const std::size_t k = b.find("</pakiet>");
      if (k != std::string::npos) koniec = k + 9;
    } else {
      // A byte that cannot start a frame is logged and dropped one at a time until a frame start
      // reaches the front; this path takes mu_ itself because ramka is not called.
      std::lock_guard l(mu_);
      bledy_.push_back("bajt poza ramka: " + std::to_string(static_cast<unsigned char>(b[0])));
      b.erase(0, 1);
      continue;
    }
    if (koniec == std::string::npos) return;
    const std::string f = b.substr(0, koniec);
    b.erase(0, koniec);
    ramka(z, f);
  }
}

void SymulatorDF::ramka(Zrodlo& z, const std::string& f) {
  // Every frame is recorded whole before parsing, refused ones included. The parse runs under mu_,
  // so each handler below, and the state helpers it calls, changes shared state only while holding
  // the lock.
  std::lock_guard l(mu_);
  ramki_.push_back(f);
  if (f[0] == ESC) {
    esc(z, f);
  } else if (f[0] == STX) {
    posnet(z, f);
  } else {
    xml(z, f);
  }
}

void SymulatorDF::odrzuc(std::string powod) {
  // A refusal clears przyjete_ for the next status query and, inside an open receipt, is also
  // stored in that receipt; linia and zamknij then refuse everything on it, so only anuluj ends
  // it.
  przyjete_ = false;
  bledy_.push_back(powod);
  if (otwarty_) biezacy_.bledy.push_back(std::move(powod));
}

void SymulatorDF::otworz(const Zrodlo& z, std::string_view dialekt, std::string_view rodzaj,
                         std::string naglowek) {
  // A second opening does not reset the receipt: it is refused, and the refusal lands in the open
  // receipt's errors.
  if (otwarty_) {
    odrzuc("poczatek paragonu przy otwartym paragonie");
    return;
  }
  // Starting from a fresh Paragon clears the lines, totals, state and errors left by the previous
  // receipt.
  biezacy_ = Paragon{};
  biezacy_.dialekt = dialekt;
  biezacy_.lacze = z.lacze;
  biezacy_.rodzaj = rodzaj;
  biezacy_.naglowek = std::move(naglowek);
  otwarty_ = true;
}

bool SymulatorDF::linia(Pozycja p) {
  if (!otwarty_) {
    odrzuc("pozycja poza paragonem: " + p.nazwa);
    return false;
  }
  if (!biezacy_.bledy.empty()) {
    odrzuc("pozycja po bledzie: " + p.nazwa);
    return false;
  }
  // An empty reject text turns this rule off.
  if (!o_.odrzuc.empty() && p.nazwa.find(o_.odrzuc) != std::string::npos) {
    odrzuc("pozycja odrzucona: " + p.nazwa);
    return false;
  }
  // A rate is one letter A–G or one digit 0–6; anything else, including an empty rate or two
  // characters, is refused.
  if (p.stawka.size() != 1 || (p.stawka[0] < 'A' || p.stawka[0] > 'G')) {
    if (!(p.stawka.size() == 1 && p.stawka[0] >= '0' && p.stawka[0] <= '6')) {
      odrzuc("zla stawka: " + p.stawka);
      return false;
    }
  }
  // Example: quantity 3 at 0.335 is 1.005, which r2 makes 1.01, so a value of 1.01 passes and 1.00
  // is refused.
  if (!rowne(p.wartosc, r2(p.ilosc * p.cena))) {
    odrzuc("wartosc " + json_liczba(p.wartosc) + " <> ilosc x cena " + json_liczba(r2(p.ilosc * p.cena)));
    return false;
  }
  biezacy_.pozycje.push_back(std::move(p));
  return true;
}

void SymulatorDF::zamknij(double suma, double wplata, bool sprawdz_wplate) {
  if (!otwarty_) {
    odrzuc("zakonczenie bez paragonu");
    return;
  }
  if (!biezacy_.bledy.empty()) {
    odrzuc("zakonczenie paragonu z bledami");
    return;
  }
  double s = 0;
  // Discount lines carry value 0 and their amount in rabat, so they subtract; return lines carry
  // negative values. Example: lines of 10.00 and 5.00 with a 1.50 discount sum to 13.50.
  for (const Pozycja& p : biezacy_.pozycje) s += p.wartosc - p.rabat;
  if (!rowne(s, suma)) {
    odrzuc("suma pozycji " + json_liczba(s) + " <> " + json_liczba(suma));
    return;
  }
  // Payment may fall short by less than half a cent: 9.996 against 10.00 passes, while 9.99 is
  // refused.
  if (sprawdz_wplate && wplata + 0.005 < suma) {
    odrzuc("wplata " + json_liczba(wplata) + " < suma " + json_liczba(suma));
    return;
  }
  biezacy_.suma = r2(suma);
  biezacy_.wplata = r2(wplata);
  biezacy_.stan = "zamkniety";
  otwarty_ = false;
  // The receipt is stored and journaled only on this path. A refused end returns earlier with the
  // receipt still open, and the refusal now sits in its errors.
  paragony_.push_back(biezacy_);
  zapisz(json(biezacy_));
}

void SymulatorDF::anuluj() {
  // Cancels even a receipt holding errors, which is the only way out of one; with no receipt open
  // it does nothing.
  if (!otwarty_) return;
  biezacy_.stan = "anulowany";
  otwarty_ = false;
  paragony_.push_back(biezacy_);
  zapisz(json(biezacy_));
}

void SymulatorDF::operacja(std::string opis) {
  // Operations are refused inside a receipt; outside one they are listed and journaled.
  if (otwarty_) {
    odrzuc("operacja przy otwartym paragonie: " + opis);
    return;
  }
  operacje_.push_back(opis);
  zapisz("{\"operacja\":" + json_tekst(opis) + "}");
}

void SymulatorDF::zapisz(const std::string& line) {
  // An empty journal path turns the journal off. Otherwise the file is opened in append mode for
  // each line, so each line is written out when out closes at the end of this call.
  if (o_.dziennik.empty()) return;
  std::ofstream out(o_.dziennik, std::ios::app | std::ios::binary);
  out << line << "\n";
}

void SymulatorDF::esc(Zrodlo& z, const std::string& f) {
  // The body lies between the two-byte opening and the closing ESC '\'. Its parameters run up to
  // the first '$', '#' or '@', and the command is that character plus the next one: body "0;1$h…"
  // gives par "0;1" and cmd "$h".
  const std::string body = f.substr(2, f.size() - 4);
  const std::size_t c = body.find_first_of("$#@");
  if (c == std::string::npos || c + 1 >= body.size()) {
    odrzuc("nieznana ramka");
    return;
  }
  const std::string par = body.substr(0, c);
  const std::string cmd = body.substr(c, 2);
  // Frames sent without a check code: the status query, drawer and display.
  const bool bez_kodu = cmd == "#n" || (cmd == "$d" && (par == "4" || par == "1" || par == "3"));
  std::string dane = body.substr(c + 2);
  if (!bez_kodu) {
    // The check code is the last two characters of the data, computed over the frame without them
    // and without the closing two bytes; it is stripped before parsing.
    if (dane.size() < 2 || xor_kod(f.substr(0, f.size() - 4)) != dane.substr(dane.size() - 2)) {
      odrzuc("zly kod kontrolny: " + cmd);
      return;
    }
    dane.resize(dane.size() - 2);
  }
  if (cmd == "#n") {
    ++zapytania_;
    // The query does not set przyjete_, so its answer reports the command before it: 0x0C after an
    // accepted one, 0x08 after a refusal.
    const unsigned char s = static_cast<unsigned char>(0x08 | (przyjete_ ? 0x04 : 0));
    // Exactly one byte per query.
    if (::write(z.fd, &s, 1) != 1) bledy_.push_back("nie moge odpowiedziec");
    return;
  }
  // Any other command counts as accepted unless its handler calls odrzuc.
  przyjete_ = true;
  // Amounts are the slash-separated fields after the last CR, with a trailing empty one dropped:
  // data "x\r20.00/15.50/" gives {"20.00", "15.50"}.
  const auto kwoty = [&] {
    const std::size_t cr = dane.rfind(CR);
    auto a = podziel(cr == std::string::npos ? dane : dane.substr(cr + 1), '/');
    if (!a.empty() && a.back().empty()) a.pop_back();
    return a;
  };
  if (cmd == "$h") {
    // A receipt head is "0;1" (or "0;1;0;1" with the buyer's number); an
    // invoice head has ten parameters.
    otworz(z, "esc", par == "0;1" || par == "0;1;0;1" ? "paragon" : "faktura", dane);
  } else if (cmd == "$l") {
    // A line is name, quantity and the slash-separated rest, split on CR; the rest holds rate,
    // price, value and, when par contains ";1", the discount.
    const auto pola = podziel(dane, CR);
    if (pola.size() != 3) {
      odrzuc("zla pozycja");
      return;
    }
    const auto k = podziel(pola[2], '/');
    const bool rabat = par.find(";1") != std::string::npos;
    if (k.size() < (rabat ? 5u : 4u)) {
      odrzuc("zla pozycja");
      return;
    }
    // Line number 0 is a return: its quantity and value come off the receipt.
    const double znak = par.substr(0, par.find(';')) == "0" ? -1 : 1;
    linia({trim(pola[0]), k[0], znak * liczba(trim(pola[1])), liczba(trim(k[1])), znak * liczba(k[2]),
           rabat ? liczba(k[3]) : 0});
  } else if (cmd == "$e") {
    // par "0" cancels an open receipt; with none open it is logged as a standalone cancel
    // operation.
    if (par == "0") {
      if (!otwarty_) {
        operacja("anulowanie");
        return;
      }
      anuluj();
      return;
    }
    const auto a = kwoty();
    if (a.size() < 2) {
      odrzuc("zle zakonczenie");
      return;
    }
    // The first amount is the payment and the second the total: "20.00/15.50/" closes at 15.50
    // with 20.00 paid.
    zamknij(liczba(a[1]), liczba(a[0]), true);
  } else if (cmd == "$x") {
    const auto a = kwoty();
    // Any other par with no amounts neither closes the receipt nor refuses the frame.
    if (par == "0;0;0;0;0;0;0;0;0;1;0") {
      // Packaging only: the returned packaging lines, no sale.
      zamknij(0, 0, false);
    } else if (!a.empty()) {
      zamknij(liczba(a[0]), liczba(a[0]), false);
    }
  } else if (cmd == "$y") {
    const auto a = kwoty();
    if (a.empty()) {
      odrzuc("zle zakonczenie");
      return;
    }
    zamknij(liczba(a[0]), liczba(a[0]), false);
  } else if (cmd == "$L") {
    if (!otwarty_) {
      odrzuc("rabat poza paragonem");
      return;
    }
    const auto a = podziel(dane, '/');
    // Stored as its own line with value 0 and the amount as rabat, without going through linia, so
    // zamknij subtracts it.
    if (a.size() >= 2) biezacy_.pozycje.push_back({"rabat", "", 1, 0, 0, liczba(a[1])});
  } else if (cmd == "$d") {
    // Inside a receipt these are accepted without any effect.
    if (par == "10" || par == "6") {
      if (!otwarty_) operacja("kaucja " + par);
      return;
    }
    // "4" selects the device, "3" writes the display: only the drawer is an
    // operation of its own.
    if (!otwarty_ && par == "1") operacja("szuflada");
  } else if (cmd == "#e") {
    // The error mode.
  } else if (cmd == "#r") {
    operacja("raport dobowy");
  } else if (cmd == "#o") {
    operacja("raport okresowy " + par);
  } else if (cmd == "#k") {
    operacja("raport zmiany");
  } else if (cmd == "#i" || cmd == "#d") {
    // The amount is the first slash-separated field of the data.
    operacja((cmd == "#i" ? "wplata " : "wyplata ") + podziel(dane, '/')[0]);
  } else if (cmd == "#t") {
    operacja(par == "1" ? "stan kasy zerujacy" : "stan kasy");
  } else if (cmd == "$c") {
    operacja("zegar " + par);
  } else if (cmd == "$z" || cmd == "@c") {
    // Parts of the extended ends.
  } else {
    odrzuc("nieznane polecenie " + cmd);
  }
}

void SymulatorDF::posnet(Zrodlo& z, const std::string& f) {
  const std::size_t hash = f.rfind('#');
  // A POSNET frame is STX, tab-separated data, '#', four CRC hex digits and ETX. The last '#' is
  // used, so at least five bytes must follow it.
  if (hash == std::string::npos || f.size() < hash + 6 || f.back() != ETX) {
    odrzuc("zla ramka POSNET");
    return;
  }
  const std::string dane = f.substr(1, hash - 1);
  // The CRC covers only the data between STX and '#'.
  if (crc_kod(dane) != f.substr(hash + 1, 4)) {
    odrzuc("zly CRC");
    return;
  }
  przyjete_ = true;
  auto pola = podziel(dane, TAB);
  if (!pola.empty() && pola.back().empty()) pola.pop_back();
  const std::string cmd = pola.empty() ? "" : pola[0];
  std::map<std::string, std::string> p;
  // The first two characters of each field name a parameter and the rest is its value. A repeated
  // name keeps its last value, and a missing one reads as empty, that is zero.
  for (std::size_t i = 1; i < pola.size(); ++i) p[pola[i].substr(0, 2)] = pola[i].substr(2);
  if (cmd == "trinit") {
    otworz(z, "posnet", "paragon", "");
  } else if (cmd == "trfvinit") {
    otworz(z, "posnet", "faktura", p["nb"]);
  } else if (cmd == "trline") {
    const double il = liczba(trim(p["il"]));
    // Prices and amounts arrive in hundredths: pr "1250" is 12.50.
    const double cena = liczba(trim(p["pr"])) / 100;
    linia({trim(p["na"]), p["vt"], il, cena, r2(il * cena), 0});
  } else if (cmd == "trpayment") {
    if (otwarty_ && p["re"] != "1") biezacy_.wplata += liczba(trim(p["wa"])) / 100;
  } else if (cmd == "trend") {
    const double to = liczba(trim(p["to"])) / 100;
    // Without fp the total doubles as the payment; an invoice always closes with the total as its
    // payment.
    const double fp = p.count("fp") ? liczba(trim(p["fp"])) / 100 : to;
    zamknij(to, biezacy_.rodzaj == "faktura" ? to : fp, true);
  } else if (cmd == "trnipset" || cmd == "trftrln" || cmd == "trftrend") {
  } else if (cmd == "dailyrep") {
    operacja("raport dobowy");
  } else if (cmd == "periodicrepbydates") {
    operacja("raport okresowy " + p["fd"] + " " + p["td"]);
  } else if (cmd == "shiftrep") {
    operacja("raport zmiany");
  } else if (cmd == "cash") {
    operacja((p["wp"] == "T" ? "wplata " : "wyplata ") + trim(p["kw"]));
  } else if (cmd == "cashstaterep") {
    operacja("stan kasy");
  } else if (cmd == "opendrwr") {
    operacja("szuflada");
  } else if (cmd == "rtcset") {
    operacja("zegar " + p["da"]);
  } else {
    odrzuc("nieznane polecenie " + cmd);
  }
}

void SymulatorDF::xml(Zrodlo& z, const std::string& f) {
  przyjete_ = true;
  std::size_t i = std::string("<pakiet>").size();
  const std::size_t end = f.size() - std::string("</pakiet>").size();
  // przyjmij cut this frame right after "</pakiet>", so end is the start of that closing tag; the
  // opening tag must sit at offset 0.
  if (f.rfind("<pakiet>", 0) != 0) {
    odrzuc("zly pakiet");
    return;
  }
  double wplata = 0;
  bool jest_wplata = false;
  // Each tag is acted on as it is met, so elements before a malformed tag stay applied when the
  // rest of the packet is refused.
  while (i < end) {
    const std::size_t lt = f.find('<', i);
    if (lt == std::string::npos || lt >= end) break;
    const std::size_t gt = f.find('>', lt);
    if (gt == std::string::npos) {
      odrzuc("zly pakiet");
      return;
    }
    std::string tag = f.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    // Closing and empty tags carry nothing; the trailing '/' of a self-closing tag is dropped
    // before the name is read.
    if (tag.empty() || tag[0] == '/') continue;
    if (tag.back() == '/') tag.pop_back();
    const std::size_t sp = tag.find(' ');
    const std::string name = tag.substr(0, sp);
    std::map<std::string, std::string> a;
    std::size_t k = sp;
    // Attributes are read as name="value" pairs, with the name trimmed of spaces and the value
    // entity-decoded; an attribute that is absent later reads as empty.
    while (k != std::string::npos && k < tag.size()) {
      const std::size_t eq = tag.find("=\"", k);
      if (eq == std::string::npos) break;
      const std::string an = trim(tag.substr(k, eq - k));
      const std::size_t q = tag.find('"', eq + 2);
      if (q == std::string::npos) {
        odrzuc("zly atrybut");
        return;
      }
      a[an] = xml_od(tag.substr(eq + 2, q - eq - 2));
      k = q + 1;
    }
    const std::string akcja = a["akcja"];
    if (name == "paragon" && akcja == "poczatek") {
      otworz(z, "xml", "paragon", "");
    } else if (name == "faktura" && akcja == "poczatek") {
      otworz(z, "xml", "faktura", a["numer"]);
    } else if (name == "pozycja") {
      const double il = liczba(trim(a["ilosc"]));
      const double cena = liczba(trim(a["cena"]));
      linia({a["nazwa"], a["stawka"], il, cena, r2(il * cena), 0});
    } else if (name == "platnosc") {
      // Payments add up across all platnosc elements of this packet and start again from zero with
      // the next packet.
      jest_wplata = true;
      wplata += liczba(trim(a["wartosc"]));
    } else if ((name == "paragon" || name == "faktura") && akcja == "zamknij") {
      const double kwota = liczba(trim(a["kwota"]));
      // Without a payment the amount doubles as one; only a receipt checks that the payment covers
      // the total.
      zamknij(kwota, jest_wplata ? wplata : kwota, name == "paragon");
    } else if (name == "paragon" && akcja == "anuluj") {
      anuluj();
    } else if (name == "kaucja") {
      if (!otwarty_) operacja("kaucja " + a["typ"]);
    } else if (name == "raport" || name == "gotowka" || name == "sterowanie" || name == "zegar") {
      // The description joins name and a space, then type, action, date and value with no
      // separators.
      operacja(name + " " + a["typ"] + akcja + a["data"] + a["wartosc"]);
    } else if (name != "klient" && name != "opcja") {
      odrzuc("nieznany element " + name);
    }
  }
}

std::vector<Paragon> SymulatorDF::paragony() const {
  // Each getter copies under mu_, so the caller gets a snapshot that the loop thread cannot change
  // afterwards.
  std::lock_guard l(mu_);
  return paragony_;
}
std::vector<std::string> SymulatorDF::ramki() const {
  std::lock_guard l(mu_);
  return ramki_;
}
std::vector<std::string> SymulatorDF::operacje() const {
  std::lock_guard l(mu_);
  return operacje_;
}
std::vector<std::string> SymulatorDF::bledy() const {
  std::lock_guard l(mu_);
  return bledy_;
}
int SymulatorDF::zapytania_statusu() const {
  std::lock_guard l(mu_);
  return zapytania_;
}

}  // namespace velt::sym
