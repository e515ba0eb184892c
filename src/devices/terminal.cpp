// The card payment terminal.
#include "devices/terminal.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "platform/comm/comm.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::devices {

namespace {

// Both values are milliseconds, passed by polecenie as the timeouts of connect and of read_some.
constexpr int kConnectMs = 3000;
constexpr int kReadMs = 3000;
// The application identifier sent in the extended hello.
constexpr std::string_view kIdAplikacji = "260001";
// The log of the extended hello, kept when its marker file is present.
constexpr std::string_view kZnacznikLogu = "FISERV_LOG.TXT";
// Entries are appended here by FISERV_HELLO_EXT, and only while the marker file kZnacznikLogu
// exists.
constexpr std::string_view kLogHello = "FISERV\\03.LOG";

// Bytes of a frame as a log line: printable ASCII as it is, others <hh>.
std::string czytelnie(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // '<' is written as "<3C>" so that a literal '<' can never be taken for the start of an
    // escape: a byte 0x02 becomes "<02>" and "A<" becomes "A<3C>".
    if (u >= 0x20 && u < 0x7F && c != '<') {
      out += c;
    } else {
      out += '<';
      out += kHex[u >> 4];
      out += kHex[u & 15];
      out += '>';
    }
  }
  return out;
}

// Little-endian, lowest byte first: le(0x0102, 2) gives the bytes 02 01, and bits above 8*bytes
// are dropped.
std::string le(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

std::tm teraz() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r is the POSIX reentrant form, so the returned fields are local time, with tm_mon
  // 0-based and tm_year counted from 1900.
  localtime_r(&t, &tm);
  return tm;
}

// One command: connect, send, read the answer when `answer` bytes are
// wanted (after `wait` seconds), close.
std::optional<std::string> polecenie(int port, const std::string& frame, std::size_t answer = 0,
                                     double wait = 0) {
  // Each command opens a new connection that closes when `c` goes out of scope; a failure to
  // connect or send is shown in a window and gives nullopt.
  auto c = comm::TcpConnection::connect(EFT_IP, port, kConnectMs);
  if (!c) {
    _OKNO_("Brak komunikacji z Terminalem", 3);
    return std::nullopt;
  }
  if (Status s = c->send(frame); !s) {
    _OKNO_("Brak komunikacji z Terminalem", 3);
    return std::nullopt;
  }
  std::string out;
  // With answer 0 nothing is read and an empty string comes back, so callers testing has_value()
  // learn only that the frame was sent; a failed read also leaves `out` empty.
  if (answer > 0) {
    PAUZA(wait);
    auto a = c->read_some(answer, kReadMs);
    // A short or missing answer is shown as such by the caller.
    if (a) out = *a;
  }
  return out;
}

std::string tylko_ascii(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Control bytes and bytes of 0x7F and above are dropped whether char is signed or not, so
    // Polish letters disappear from the text.
    if (c >= 0x20 && c < 0x7F) out += c;
  }
  return out;
}

// The receipt number of a cancellation: digits, at most 6, padded.
std::optional<std::string> numer_rachunku(std::string_view receipt) {
  const std::string r = ALLTRIM(receipt);
  if (r.empty() || r.size() > 6 || r.find_first_not_of("0123456789") != std::string::npos) {
    _OKNO_("Zly numer rachunku: " + r, 3);
    return std::nullopt;
  }
  // Left-padded with zeros to six digits: " 42 " gives "000042", while "1234567" or "12a" is
  // refused with a window.
  return std::string(6 - r.size(), '0') + r;
}

std::optional<std::string> kwota_albo_odmowa(double amount) {
  auto k = EFT_KWOTA(amount);
  if (!k) _OKNO_("Kwota musi byc wieksza od zera", 3);
  return k;
}

}  // namespace

// Two places are read, the root of C: and then the working directory; the loop does not stop at
// the first hit, so a file in the working directory wins.
std::string EFT_ADRES(bool tekstowy) {
  const std::string nazwa = tekstowy ? "fiserv.txt" : "elavon.txt";
  std::optional<std::string> tekst;
  for (const std::string& miejsce : {"C:\\" + nazwa, nazwa}) {
    if (auto p = sys::find_any_case(miejsce)) {
      if (auto t = sys::read_file(*p)) tekst = *t;
    }
  }
  if (!tekst) return "127.0.0.1";
  std::string adres;
  for (char c : *tekst) {
    if ((c >= '0' && c <= '9') || c == '.') adres += c;
  }
  // A dotted IPv4 address has at most 15 characters, so 16 or more falls back to the loopback
  // address.
  return adres.size() >= 16 ? std::string("127.0.0.1") : adres;
}

std::optional<std::string> EFT_KWOTA(double amount) {
  // Rounds to cents before scaling, then again to a whole number: 12.5 gives 1250, formatted as
  // "000000001250"; zero or negative amounts, and those needing more than 12 digits, give nullopt.
  const double grosze = ROUND(ROUND(amount, 2) * 100, 0);
  if (grosze <= 0 || grosze >= 1e12) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%012.0f", grosze);
  return std::string(buf);
}

// Two uppercase hex digits per byte, so "AB" becomes "4142".
std::string STRTOHEX(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

std::string HEXTOSTR(std::string_view hex) {
  // An odd length or any non-hex character gives an empty string, which callers cannot tell apart
  // from decoding empty input; both letter cases are accepted.
  if (hex.size() % 2 != 0) return "";
  const auto cyfra = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int a = cyfra(hex[i]), b = cyfra(hex[i + 1]);
    if (a < 0 || b < 0) return "";
    out += static_cast<char>(a * 16 + b);
  }
  return out;
}

// Each field is id (2 bytes), type (2) and value length (4), all little-endian, then the value;
// the leading 4-byte length counts only the field block. One field {0,2,"01"} is 10 bytes, so the
// header begins 0A 00 00 00.
std::string RAMKA_EFT(std::uint8_t command, const std::vector<PoleEft>& fields) {
  std::string pola;
  for (const PoleEft& f : fields) pola += le(f.id, 2) + le(f.typ, 2) + le(f.wartosc.size(), 4) + f.wartosc;
  return le(pola.size(), 4) + std::string("\x00\x02\x00", 3) + static_cast<char>(command) + pola;
}

std::optional<std::string> RAMKA_FISERV(std::string_view text) {
  // The length goes into a single byte, so text over 255 characters is refused: "|2881111|"
  // becomes 00 09 followed by its 9 characters.
  if (text.size() > 255) return std::nullopt;
  return std::string(1, '\0') + static_cast<char>(static_cast<unsigned char>(text.size())) + std::string(text);
}

std::string STAN_TERMINALA(int code) {
  switch (code) {
    case 1: return "Terminal gotowy";
    case 2: return "Terminal zajety";
    case 3: return "Karta wlozona";
    case 4: return "Czekam na PIN - proba 1";
    case 5: return "Czekam na PIN - proba 2";
    case 6: return "Czekam na PIN - proba 3";
    case 7: return "Blad wprowadzania PIN";
    case 8: return "Wprowadzanie napiwku";
    case 9: return "Autoryzacja";
    case 10: return "Konczenie";
    case 11: return "Anulowano";
    case 12: return "Potwierdzenie kwoty";
    case 13: return "Wysylanie";
    case 14: return "Odbieranie";
    case 15: return "Niezdefiniowane dane wejsciowe";
    case 16: return "Przetwarzanie";
    case 17: return "Prosze wyjac karte";
    case 18: return "Wydruk kopii dla sprzedawcy";
    case 19: return "Wydruk kopii dla klienta";
    case 20: return "Brak papieru";
    // Codes 21 to 29 share one label; any unlisted code, including the 0 that GET_PED_STATE gives
    // for a short answer, becomes "STATUS NIEZNANY".
    case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
      return "Program lojalnosciowy";
    case 30: return "Wprowadzanie kwoty cash-back";
    case 31: return "Wprowadzanie kodu handlowego";
    case 32: return "Czekam na karte";
    case 33: return "Wybor waluty (DCC)";
    case 34: return "PIN zaakceptowany";
    default: return "STATUS NIEZNANY";
  }
}

// True means only that the frame was sent, since no answer is read. Field 9 is "1" only for kind
// "Z", and only kind "A" adds the receipt field 0x0B.
bool DO_TRANSACTION(double amount, std::string_view kind, std::string_view receipt) {
  // A cancellation names its receipt; its amount field may be zero.
  const auto k = kind == "A" && amount <= 0 ? std::optional<std::string>(std::string(12, '0'))
                                            : kwota_albo_odmowa(amount);
  if (!k) return false;
  std::vector<PoleEft> pola = {
      {0, 2, "01"}, {1, 2, *k}, {5, 2, "Kwota:"}, {9, 2, kind == "Z" ? "1" : "0"}};
  if (kind == "A") {
    const auto nr = numer_rachunku(receipt);
    if (!nr) return false;
    pola.push_back({0x0B, 2, *nr});
  }
  return polecenie(kPortTransakcji, RAMKA_EFT(0x02, pola)).has_value();
}

bool DO_SETTLEMENT() {
  return polecenie(kPortRozliczenia, RAMKA_EFT(0x08, {{0, 2, "01"}})).has_value();
}

std::optional<int> GET_PED_STATE() {
  // Up to 17 bytes are read after a 0.4 s pause; the state is the byte at index 16. A shorter
  // answer gives 0, and nullopt comes only from a failed connection or send.
  const auto a = polecenie(kPortStanu, RAMKA_EFT(0x1C, {}), 17, 0.4);
  if (!a) return std::nullopt;
  if (a->size() < 17) return 0;
  return static_cast<int>(static_cast<unsigned char>((*a)[16]));
}

bool SET_PED_DATE_TIME() {
  const std::tm t = teraz();
  std::vector<PoleEft> pola;
  // Field ids 5 to 10 carry hour, minute, second, day, month (made 1-based) and the two-digit
  // year.
  const int wartosci[] = {t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1, t.tm_year % 100};
  for (int i = 0; i < 6; ++i) pola.push_back({static_cast<std::uint16_t>(5 + i), 8, STR2(wartosci[i])});
  return polecenie(kPortTransakcji, RAMKA_EFT(0x1D, pola)).has_value();
}

bool PRINT_TXT(std::string_view text) {
  return polecenie(kPortTransakcji, RAMKA_EFT(0x1F, {{0x12, 8, tylko_ascii(text)}})).has_value();
}

bool SET_IP_ECR(std::string_view address) {
  return polecenie(kPortTransakcji, RAMKA_EFT(0x36, {{0x1F, 8, tylko_ascii(address)}})).has_value();
}

// Sent on the same port as the state query, not the transaction port.
bool CANCEL_KEY() { return polecenie(kPortStanu, RAMKA_EFT(0x37, {})).has_value(); }

bool PRINT_LAST_TXN_DATA() { return polecenie(kPortTransakcji, RAMKA_EFT(0x42, {})).has_value(); }

bool FISERV_START(double amount, std::string_view kind, std::string_view receipt) {
  std::string tekst;
  // A cancellation only needs a non-empty trimmed receipt; unlike numer_rachunku, its digits and
  // length are not checked here, so a long value can end in the over-255 refusal below.
  if (kind == "A") {
    const std::string r = ALLTRIM(receipt);
    if (r.empty()) {
      _OKNO_("Zly numer rachunku", 3);
      return false;
    }
    tekst = "|2811111|00|0|000000000001||||||||||||1|||||||||||||||||||" + r + "|";
  } else {
    const auto k = kwota_albo_odmowa(amount);
    if (!k) return false;
    // Kind "Z" differs from a sale only in the second field, and the amount goes in as the
    // 12-digit string from EFT_KWOTA.
    tekst = (kind == "Z" ? "|2811011|20|" : "|2811011|00|") + *k + "||||||||0|";
  }
  const auto f = RAMKA_FISERV(tekst);
  if (!f) {
    _OKNO_("Za dlugi komunikat dla terminala", 3);
    return false;
  }
  return polecenie(kPortTekstowy, *f).has_value();
}

// The fixed text is far under 255 characters, so the frame always exists and can be dereferenced.
bool FISERV_CUTOFF() { return polecenie(kPortTekstowy, *RAMKA_FISERV("|2881111|")).has_value(); }

namespace {
std::optional<std::string> tid(const std::optional<std::string>& answer) {
  if (!answer) return std::nullopt;
  // The TID is the 8 characters from index 19; substr clamps a shorter tail, and an answer under
  // 20 bytes gives an empty TID that is still shown and returned.
  const std::string t = answer->size() >= 20 ? answer->substr(19, 8) : std::string();
  _OKNO_("TID: " + t, 2);
  return t;
}
}  // namespace

std::optional<std::string> FISERV_HELLO() {
  // 28 bytes cover the TID, which ends at index 26.
  return tid(polecenie(kPortTekstowy, *RAMKA_FISERV("|2841011|0|||||"), 28, 0.4));
}

std::optional<std::string> FISERV_HELLO_EXT() {
  const std::tm t = teraz();
  char data[32];
  std::snprintf(data, sizeof data, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::string tlv;
  const std::pair<std::string, std::string> items[] = {
      {"1C10", "QUELMAR"}, {"1C11", "26.0"}, {"1C12", data}, {"1C19", std::string(kIdAplikacji)}};
  for (const auto& [tag, value] : items) {
    char len[8];
    // Each item is tag, the value's length as four decimal digits counted before hex encoding,
    // then the value in hex: "26.0" becomes "0004" followed by "32362E30".
    std::snprintf(len, sizeof len, "%04zu", value.size());
    tlv += tag + len + STRTOHEX(value);
  }
  char dl[8];
  // The outer length counts the characters of the whole encoded item string, hex included.
  std::snprintf(dl, sizeof dl, "%04zu", tlv.size());
  const std::string tekst = "|2841111|0|||||1|" + std::string(dl) + "|" + tlv + "|";
  const auto f = RAMKA_FISERV(tekst);
  if (!f) {
    _OKNO_("Za dlugi komunikat dla terminala", 3);
    return std::nullopt;
  }
  const auto odpowiedz = polecenie(kPortTekstowy, *f, 1024, 0.4);
  // The trace is written whether or not an answer came; failing to append only shows a window, and
  // the TID is still returned.
  if (FILE_X(kZnacznikLogu)) {
    // The installation's trace of the extended hello: what was sent and
    // what came back (bytes outside printable ASCII as <hh>).
    char kiedy[64];
    std::snprintf(kiedy, sizeof kiedy, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::string wpis = std::string(kiedy) + " > " + czytelnie(*f) + "\r\n" + std::string(kiedy) + " < " +
                             (odpowiedz ? czytelnie(*odpowiedz) : std::string("(brak polaczenia)"));
    if (!DOKLEJ_TXT(kLogHello, wpis)) _OKNO_("Nie moge zapisac " + std::string(kLogHello), 3);
  }
  return tid(odpowiedz);
}

void EFT_MENU() {
  console::Console& c = console::con();
  // This one flag picks the address file EFT_ADRES reads and the command set each menu entry uses.
  const bool tekstowy = FILE_X("FISERV.TXT") || FILE_X("C:\\FISERV.TXT");
  // The address is read again from the file each time the menu opens, so an address typed in entry
  // 1 lasts only until the next opening.
  EFT_IP = EFT_ADRES(tekstowy);
  const auto zapis = c.save_screen();
  int wybor = 2;
  // Edits a single value on row 20, restoring that row afterwards, and returns what Form::read
  // returns.
  const auto pole = [&](std::string_view etykieta, double* kwota, std::string* tekst, std::string_view picture) {
    const auto z = c.save(20, 0, 20, 79);
    c.say(20, 35, etykieta);
    ui::Form f;
    if (kwota != nullptr) f.number(20, 55, *kwota, "9999999.99");
    if (tekst != nullptr) f.text(20, 55, *tekst, picture);
    const bool ok = f.read();
    c.restore(z);
    return ok;
  };
  // After a payment the terminal's own state is shown: the program never
  // says a payment was approved.
  const auto pokaz_stan = [&] {
    // The text command set has no state query, so nothing is shown in that mode.
    if (tekstowy) return;
    if (const auto s = GET_PED_STATE()) _OKNO_(STAN_TERMINALA(*s), 2);
  };
  for (;;) {
    c.box(3, 34, 19, 69, console::kFrameDouble);
    c.clear(4, 35, 18, 68);
    ui::PromptMenu m;
    m.add(4, 35, PADR(" 1   Adres IP  " + EFT_IP, 30));
    m.add(6, 35, " 2   Sprzedaż       .........."_cp);
    m.add(7, 35, " 3 * Zwrot          ..........");
    m.add(8, 35, " 4 * Anulowanie               ");
    m.add(10, 35, " 5   Kopia ostatniego rachunku");
    m.add(11, 35, " 6   Raport dobowy            ");
    m.add(12, 35, " 7   Sprawdź status           "_cp);
    m.add(13, 35, " 8   Ustawienie zegara        ");
    m.add(14, 35, " 9   Test wydruku             ");
    m.add(16, 35, "10   Wyślij adres IP          "_cp);
    m.add(18, 35, "12   Anuluj                   ");
    const int n = m.run(wybor);
    if (n == 0) break;
    double kwota = 0;
    // Forty spaces give the text field of entry 9 its width.
    std::string tekst(40, ' ');
    switch (n) {
      case 1:
      case 10:
        tekst = PADR(EFT_IP, 15);
        // The picture limits input to digits and dots; ALLTRIM drops the padding, and for entry 10
        // the address is also sent to the terminal.
        if (pole("     Adres IP      ", nullptr, &tekst, "999.999.999.999")) {
          EFT_IP = ALLTRIM(tekst);
          if (n == 10) static_cast<void>(SET_IP_ECR(EFT_IP));  // failures said there
        }
        break;
      case 2:
      case 3:
        // A zero amount sends nothing; a negative one reaches the command, where EFT_KWOTA refuses
        // it with a window.
        if (pole(n == 2 ? "     Sprzedaż      "_cp : "     Zwrot         ", &kwota, nullptr, {}) && kwota != 0) {
          const bool ok = tekstowy ? FISERV_START(kwota, n == 2 ? "S" : "Z") : DO_TRANSACTION(kwota, n == 2 ? "S" : "Z");
          if (ok) pokaz_stan();
        }
        break;
      case 4: {
        tekst = std::string(6, ' ');
        if (pole("     Nr rachunku       ", nullptr, &tekst, "999999")) {
          // The amount is 0 here, so DO_TRANSACTION sends twelve zeros, while FISERV_START ignores
          // the amount for kind "A".
          const bool ok = tekstowy ? FISERV_START(0, "A", tekst) : DO_TRANSACTION(0, "A", tekst);
          if (ok) pokaz_stan();
        }
        break;
      }
      // Below, a failed connection is said by the command itself.
      case 5:
        static_cast<void>(PRINT_LAST_TXN_DATA());  // a failed connection is said by the command
        break;
      case 6:
        static_cast<void>(tekstowy ? FISERV_CUTOFF() : DO_SETTLEMENT());  // said by the command
        break;
      case 7:
        // In text mode the hello shows the terminal's TID in place of a state.
        if (tekstowy) {
          static_cast<void>(FISERV_HELLO());  // said by the command
        } else {
          pokaz_stan();
        }
        break;
      case 8:
        static_cast<void>(SET_PED_DATE_TIME());  // said by the command
        break;
      case 9:
        if (pole("     Tekst  ", nullptr, &tekst, {})) static_cast<void>(PRINT_TXT(TRIM(tekst)));  // said
        break;
      case 11:
      case 12:
        static_cast<void>(CANCEL_KEY());  // said by the command
        break;
    }
  }
  c.restore(zapis);
}

}  // namespace velt::devices
