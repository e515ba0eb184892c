// The fiscal printer's transport and its device operations.
#include <bitset>
#include <ctime>

#include "core/config.h"
#include "core/numbers.h"
#include "core/operator.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "platform/comm/comm.h"
#include "platform/console/console.h"
#include "ui/dialogs.h"

namespace velt::devices {

namespace {

constexpr int kConnectMs = 3000;

class LaczeSzeregowe final : public Lacze {
 public:
  explicit LaczeSzeregowe(comm::SerialPort port) : port_(std::move(port)) {}
  Status wyslij(std::string_view bytes) override { return port_.write(bytes); }
  Result<std::optional<unsigned char>> bajt_statusu(double seconds) override {
    // The printer answers within the pause; the read gives it as long again
    // when the pause was cut short by a key.
    PAUZA(seconds);
    auto b = port_.read(1, static_cast<int>(seconds * 1000));
    if (!b) return b.error();
    if (b->empty()) return std::optional<unsigned char>();
    return std::optional<unsigned char>(static_cast<unsigned char>((*b)[0]));
  }
  bool tcp() const override { return false; }
  std::string opis() const override { return port_.device(); }

 private:
  comm::SerialPort port_;
};

class LaczeTcp final : public Lacze {
 public:
  LaczeTcp(comm::TcpConnection c, bool proxy) : c_(std::move(c)), proxy_(proxy) {}
  Status wyslij(std::string_view bytes) override {
    // Answers left from earlier frames are dropped, so a status byte read
    // later belongs to the query just sent.
    for (;;) {
      auto stare = c_.read_some(256, 0);
      if (!stare) return stare.error();
      if (stare->empty()) break;
    }
    return c_.send(bytes);
  }
  Result<std::optional<unsigned char>> bajt_statusu(double seconds) override {
    auto b = c_.read_some(1, static_cast<int>(seconds * 1000));
    if (!b) return b.error();
    if (b->empty()) return std::optional<unsigned char>();
    return std::optional<unsigned char>(static_cast<unsigned char>((*b)[0]));
  }
  // A serial line behind a proxy is still a serial printer.
  bool tcp() const override { return !proxy_; }
  std::string opis() const override { return c_.peer(); }

 private:
  comm::TcpConnection c_;
  bool proxy_;
};

std::string teraz() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

bool przez_tcp() { return M_DRUKARKA.find("DF_IP") != std::string::npos; }

std::string jako_tekst(const CfgValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return ALLTRIM(*s);
  const double d = std::get<double>(v);
  return d == 0 ? std::string() : ALLTRIM(STR(d, 10, 0));
}

bool polacz_tcp(const std::string& adres, int port, bool proxy) {
  auto c = comm::TcpConnection::connect(adres, port, kConnectMs);
  if (!c) {
    if (proxy) {
      // Two lines: the message box is too narrow for the address and the reason.
      _OKNO_("Can't connect with " + adres + ":", 3);
      _OKNO_(c.error().reason, 3);
    } else {
      _OKNO_("Brak komunikacji z DF", 2);
      _OKNO_("Sprawdz DF_IPADDR, DF_IPPORT w vat.ini", 3);
    }
    return false;
  }
  LACZE = std::make_unique<LaczeTcp>(std::move(*c), proxy);
  return true;
}

}  // namespace

void PAUZA(double seconds) {
  if (seconds <= 0) return;
  if (DF_PAUZA) {
    DF_PAUZA(seconds);
    return;
  }
  static_cast<void>(console::con().wait(seconds));  // a key only ends the pause early
}

std::optional<std::string> CFG_TEKST(std::string_view name) {
  bool nieznany = false;
  set_cfg_unknown_handler([&](std::string_view) { nieznany = true; });
  const CfgValue v = GETCFGVALUE(name);
  set_cfg_unknown_handler({});
  if (nieznany) {
    _OKNO_("Testerze sprawdz parametr " + std::string(name), 3);
    return std::nullopt;
  }
  return jako_tekst(v);
}

std::string URZADZENIE_COM(int port) {
  if (port >= 1 && port <= 4) {
    if (auto d = CFG_TEKST("COM" + std::to_string(port) + "_DEVICE"); d && !d->empty()) return *d;
  }
  return comm::serial_device_default(port);
}

void RS_CLOSE() { LACZE.reset(); }

bool RS_INIT() {
  RS_CLOSE();
  if (przez_tcp()) {
    // The address is read on every opening, so a changed vat.ini counts.
    const auto a = CFG_TEKST("DF_IPADDR");
    const auto p = CFG_TEKST("DF_IPPORT");
    if (!a || !p) return false;
    CADDRESS = a->empty() ? "127.0.0.1" : *a;
    CPORT = p->empty() ? 6001 : static_cast<int>(VAL(*p));
    DF_COM = 5;
    return polacz_tcp(CADDRESS, CPORT, false);
  }
  if (DF_COM < 1 || DF_COM > 4) DF_COM = 1;
  const auto proxy = CFG_TEKST("SERPROXY_MODE");
  if (!proxy) return false;
  if (UPPER(*proxy) == "YES") {
    const std::string n = std::to_string(DF_COM);
    const auto adres = CFG_TEKST("COM" + n + "_ADDR");
    const auto port = adres ? CFG_TEKST("COM" + n + "_PORT") : std::nullopt;
    if (!adres || !port) return false;
    const std::string a = UPPER(*adres) == "CLIENT" ? std::string("127.0.0.1") : *adres;
    return polacz_tcp(a, static_cast<int>(VAL(*port)), true);
  }
  auto port = comm::SerialPort::open(URZADZENIE_COM(DF_COM));
  if (!port) {
    _OKNO_("1. Wlacz fiskalna COM OPEN", 3);
    return false;
  }
  if (!port->discard_input().ok()) {
    _OKNO_("3. Wlacz fiskalna COM FLUSH", 3);
    return false;
  }
  LACZE = std::make_unique<LaczeSzeregowe>(std::move(*port));
  return true;
}

bool SEND_STRING(std::string_view frame) {
  if (!DF_LOG.empty() && !DOKLEJ_TXT(DF_LOG, frame)) {
    // The log is a copy for the service: the frame still goes out, the
    // operator is told once and the rest of the document is not logged.
    _OKNO_("Nie moge zapisac " + DF_LOG, 2);
    DF_LOG.clear();
  }
  if (!LACZE) {
    _OKNO_("Drukarka fiskalna nie jest polaczona", 2);
    return false;
  }
  if (Status s = LACZE->wyslij(frame); !s) {
    _OKNO_("Blad wysylania do fiskalnej: " + s.error().reason, 3);
    return false;
  }
  return true;
}

std::optional<std::string> DF_ENQ() {
  if (!SEND_STRING(R_ENQ())) return std::nullopt;
  auto b = LACZE->bajt_statusu(1);
  if (!b) {
    _OKNO_("Blad odczytu z fiskalnej: " + b.error().reason, 3);
    return std::nullopt;
  }
  if (!*b) {
    if (LACZE->tcp()) return std::string("0");
    return std::string(8, '0');
  }
  return std::bitset<8>(**b).to_string();
}

bool STATUS_PRZYJETY(const std::string& status) {
  if (status == "0") return true;  // a TCP printer that gives no status
  return status.size() == 8 && status[5] == '1';
}

bool WYSLIJ(const std::vector<std::string>& frames) {
  for (const std::string& f : frames) {
    if (!SEND_STRING(f)) return false;
  }
  return true;
}

namespace {

// Opens the transport and sends an operation's frames; frames holding an
// amount too wide for the printer are refused before anything goes out.
bool operacja(const std::function<std::vector<std::string>()>& buduj) {
  DF_PRZEPELNIENIE = false;
  const std::vector<std::string> frames = buduj();
  if (DF_PRZEPELNIENIE) {
    _OKNO_("Kwota za duza dla drukarki fiskalnej", 3);
    return false;
  }
  if (!RS_INIT()) return false;
  return WYSLIJ(frames);
}

bool wplata(double amount, bool in) {
  DF_PRZEPELNIENIE = false;
  const std::vector<std::string> frames = R_WPLATA(amount, in);
  if (DF_PRZEPELNIENIE || amount <= 0) {
    _OKNO_("Kwota za duza dla drukarki fiskalnej", 3);
    return false;
  }
  if (!RS_INIT()) return false;
  if (!SEND_STRING(frames[0])) return false;
  if (frames.size() > 1) {
    if (LACZE->tcp()) PAUZA(1);
    if (!SEND_STRING(frames[1])) return false;
  }
  return true;
}

}  // namespace

bool BLEDY(int mode) { return WYSLIJ(R_BLEDY(mode)); }
bool ANULUJ() { return WYSLIJ(R_ANULUJ()); }
bool ANULOWANIE() { return operacja([] { return R_ANULOWANIE(); }); }
bool RAP_DOBOWY() { return operacja([] { return R_RAP_DOBOWY(); }); }
bool RAP_OKRESOWY(const Date& from, const Date& to) {
  return operacja([&] { return R_RAP_OKRESOWY(from, to); });
}
bool RAP_KASY_ZMIANY() { return operacja([] { return R_RAP_KASY_ZMIANY(); }); }
bool WPLATA_DO_KASY(double amount) { return wplata(amount, true); }
bool WYPLATA_Z_KASY(double amount) { return wplata(amount, false); }
bool STAN_KASY(bool zeroing) { return operacja([&] { return R_STAN_KASY(zeroing); }); }

bool WYSWIETL(int what, std::string_view text) {
  if (what == 1 && J_DF_NAZWA.substr(0, 2) == "FP") {
    // This printer family's drawer is not driven: the operator is told.
    static_cast<void>(DOKLEJ_TXT("elzablog.txt", "NOT IMPLEMENTED - CFDRAWEROP"));  // a trace: the message tells
    _OKNO_("Szuflada nieobslugiwana: otworz recznie", 3);
    return false;
  }
  if (what == 1) return operacja([] { return R_SZUFLADA(); });
  if (what == 3) return operacja([&] { return R_WYSWIETL(text); });
  return false;
}

bool SET_ZEGAR() {
  const Date dzien = DF_DZIS ? DF_DZIS() : Date::today();
  const std::string czas = DF_CZAS ? DF_CZAS() : teraz();
  if (!RS_INIT()) return false;
  if (DIALEKT() != Dialekt::kEsc) return WYSLIJ(R_ZEGAR(dzien, czas));
  if (!WYSLIJ(R_WYSWIETL("")) || !BLEDY(1) || !WYSLIJ(R_ZEGAR(dzien, czas))) return false;
  const auto status = DF_ENQ();
  if (!status || !BLEDY(0)) return false;
  bool ok = true;
  if (!STATUS_PRZYJETY(*status)) {
    console::con().tone(3000, 0);
    _OKNO_("Zegar ustawiaj na poczatku pracy", 3);
    ok = false;
  }
  return WYSLIJ(R_WYSWIETL("")) && ok;
}

}  // namespace velt::devices
