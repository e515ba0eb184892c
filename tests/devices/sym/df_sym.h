#pragma once
// A fiscal printer simulator: a pseudo-terminal of its own and a loopback
// TCP listener, both fed to one printer that understands the escape
// frames, the POSNET frames and the XML packets, checks every check code
// and CRC, keeps the receipt state (a line only inside an open receipt; at
// the end every value is qty x price rounded, the values add up to the
// total, the cash paid covers it) and writes each receipt and operation as
// one JSON line to its journal. Each status query gets exactly one byte:
// bit 3 fiscal mode, bit 2 the last command was accepted.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/result.h"

namespace velt::sym {

struct Pozycja {
  std::string nazwa, stawka;
  double ilosc = 0, cena = 0, wartosc = 0, rabat = 0;
};

struct Paragon {
  std::string dialekt;  // "esc", "posnet", "xml"
  std::string lacze;    // "pty", "tcp"
  std::string rodzaj = "paragon";  // or "faktura"
  std::string naglowek;
  std::vector<Pozycja> pozycje;
  double suma = 0, wplata = 0;
  std::string stan;  // "zamkniety", "anulowany"
  std::vector<std::string> bledy;
};

class SymulatorDF {
 public:
  struct Opcje {
    std::string dziennik;     // journal file (JSON lines); empty: none
    std::string odrzuc;       // a line whose name holds this text is rejected
    bool pty = true;
    bool tcp = true;
    int port = 0;             // TCP port (0: any free one)
  };
  explicit SymulatorDF(Opcje o);
  ~SymulatorDF();
  Status start();
  void stop();
  const std::string& pty() const { return pty_name_; }
  int port() const { return port_; }

  // Copies, safe while the printer runs.
  std::vector<Paragon> paragony() const;
  std::vector<std::string> ramki() const;       // every frame received, whole
  std::vector<std::string> operacje() const;    // reports, cash, clock, drawer ...
  std::vector<std::string> bledy() const;       // frames refused, with the reason
  int zapytania_statusu() const;

 private:
  struct Zrodlo;
  void petla();
  void przyjmij(Zrodlo& z);
  void ramka(Zrodlo& z, const std::string& f);
  void esc(Zrodlo& z, const std::string& f);
  void posnet(Zrodlo& z, const std::string& f);
  void xml(Zrodlo& z, const std::string& f);
  void otworz(const Zrodlo& z, std::string_view dialekt, std::string_view rodzaj, std::string naglowek);
  bool linia(Pozycja p);
  void zamknij(double suma, double wplata, bool sprawdz_wplate);
  void anuluj();
  void operacja(std::string opis);
  void odrzuc(std::string powod);
  void zapisz(const std::string& json);

  Opcje o_;
  std::string pty_name_;
  int master_ = -1, slave_ = -1, listen_ = -1, port_ = 0;
  std::thread watek_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  bool przyjete_ = true;  // the last command was accepted
  bool otwarty_ = false;
  Paragon biezacy_;
  std::vector<Paragon> paragony_;
  std::vector<std::string> ramki_, operacje_, bledy_;
  int zapytania_ = 0;
};

// A receipt as its JSON line.
std::string json(const Paragon& p);

}  // namespace velt::sym
