#pragma once
// The fiscal printer driver: the transport (serial line, serial line through
// a TCP proxy, or TCP), the frames of the three command dialects (escape
// frames with a one-byte check code, POSNET frames with a CRC, XML packets),
// the device operations and the operator's fiscal menu.
//
// Frames are built as text first and sent afterwards, so a receipt whose
// amounts do not fit their formats or whose VAT code has no rate letter is
// refused before anything reaches the printer. Every send reports failure;
// on a serial line the status byte the printer gives after a receipt tells
// whether it took the last command.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt::devices {

// ---- Port state (per workstation) ----

inline int DF_COM = 1;           // 1..4 serial port, 5 TCP
inline std::string CADDRESS;     // TCP address of the printer
inline int CPORT = 0;            // its TCP port
// The receipt's frame log ("DF_ERROR\" + code + number + ".TXT"); empty: off.
inline std::string DF_LOG;

// The document being sent: its type's description (option words such as
// "[FISK]" and "PROBLEM"), and whether it holds returns while its sum of
// quantities times prices is 0 or more. Empty / false outside a document.
inline std::string DF_OPIS;
inline bool DF_ZWROTY = false;

// Command dialect, chosen on every use from the model name and the markers.
enum class Dialekt { kEsc, kPosnet, kXml };
Dialekt DIALEKT();

// The transport the frames go out on.
class Lacze {
 public:
  virtual ~Lacze() = default;
  virtual Status wyslij(std::string_view bytes) = 0;
  // One status byte within the time; nullopt when none came.
  virtual Result<std::optional<unsigned char>> bajt_statusu(double seconds) = 0;
  virtual bool tcp() const = 0;
  virtual std::string opis() const = 0;
};
// The open transport (null when closed).
inline std::unique_ptr<Lacze> LACZE;

// The pause of the driver and the receipt pacing (seconds; a key press ends
// it early). Tests replace it to run without waiting.
inline std::function<void(double)> DF_PAUZA;
void PAUZA(double seconds);

// The device of serial port N: the setting "Com<N>Device" of vat.ini, else
// the system's default name for it.
std::string URZADZENIE_COM(int port);

// A vat.ini value; a name the reader does not know shows a message and
// gives nullopt, so the device counts as not configured.
std::optional<std::string> CFG_TEKST(std::string_view name);

// RS_INIT: opens or re-opens the transport (the operator's setting "DF_IP"
// selects TCP to CADDRESS:CPORT; else serial port DF_COM, directly or
// through the proxy). Says what failed; false when no transport is open.
bool RS_INIT();
void RS_CLOSE();
// SEND_STRING: the whole frame on the transport (and into the frame log).
// False, with the reason said, when it cannot be sent.
bool SEND_STRING(std::string_view frame);

// ---- Check codes and number formats ----

// 255 XOR every byte from the third on, as 2 upper-case hex digits.
std::string CHECKSUM(std::string_view frame);
// CRC-16/XMODEM of the bytes, as 4 upper-case hex digits.
std::string CHECKSUM2(std::string_view data);

// Formats of amounts and quantities. A value outside its format sets
// DF_PRZEPELNIENIE (and gives asterisks); frames built while it is set are
// never sent.
inline bool DF_PRZEPELNIENIE = false;
std::string F10(double x);    // right-aligned in 10, 2 decimals
std::string F(double x);      // 2 decimals, no padding (at most 10 characters)
std::string G12(double x);    // x * 100 whole, right-aligned in 12
std::string Q11(double q);    // quantity: whole in 11, else 2 or 3 decimals (J_I3)
std::string Q11_3(double q);  // quantity with 3 decimals in 11

// ---- Texts ----

// Transliteration of the Polish letters (CP852 and Mazovia) to plain ones.
std::string DF_TRANSLIT(std::string_view text);
// Control bytes (ESC, CR, TAB, STX, ETX ...) removed from a field value.
std::string BEZ_STERUJACYCH(std::string_view text);
std::string BEZ_STERUJACYCH_BEZ_CR(std::string_view text);  // keeps CR line ends
// The goods name of a sale line, prepared for the printer (letter: the rate
// letter appended in periods from 2011 on; jm: the unit for "FISK.JM").
std::string NAZWA_DF(std::string_view name, std::string_view letter, std::string_view jm = {});
// WYPISZ: text wrapped at `width` into lines each ended by CR; the count.
std::string WYPISZ(std::string_view text, int width, int* lines = nullptr);

// ---- Rate letters ----

// FUN_PTU: the rate letter (escape and XML) or digit (POSNET) of a VAT
// code; "" when the code matches no fiscal rate.
std::string FUN_PTU(std::string_view vat_code);
std::string FUN_PTU(std::string_view vat_code, Dialekt d);
// SPR_PTU: a rate field normalised (" 0", right-aligned, no leading "0").
std::string SPR_PTU(std::string_view value);
// PTU_L: a letter "A".."G" as its digit "0".."6" ("0" otherwise).
std::string PTU_L(std::string_view letter);
// PTU_L2: a letter back to its VAT code ("23" when unknown).
std::string PTU_L2(std::string_view letter);

// ---- Frames (built from the program-wide values; not sent) ----

std::string ESC_RAMKA(std::string_view body, bool check_code = true);
std::string POSNET_RAMKA(std::string_view command, const std::vector<std::string>& fields);
struct AtrybutXml {
  std::string name, value;
};
// One element: a pair of tags (with `content`) or, with `empty`, "/>".
std::string XML_ELEMENT(std::string_view name, const std::vector<AtrybutXml>& attributes,
                        bool empty, std::string_view content = {}, bool blank_before_end = false);
std::string XML_PAKIET(std::string_view elements);
// Attribute and text values with & < > " ' as entities.
std::string XML_ESC(std::string_view text);

// The values of a receipt end.
struct Koniec {
  double paid = 0, total = 0, discount = 0;
};

// The frames of one operation in the current dialect.
std::vector<std::string> R_HEADER(std::optional<int> part);
std::vector<std::string> R_WIERSZ(int n, std::string_view name, double qty, std::string_view letter,
                                  double price, double value, std::string_view jm = {});
std::vector<std::string> R_WIERSZ_RABAT(int n, std::string_view name, double qty,
                                        std::string_view letter, double price, double value,
                                        double discount);
std::vector<std::string> R_WIERSZ_OPA(double qty, double value);
std::vector<std::string> R_BONO(std::string_view letter, double rate_sum, double value,
                                std::string_view name);
std::vector<std::string> R_ZATWIERDZ(double paid, double total);
// The message the receipt end shows before its frame: "PLATNOSC KARTA" or
// "PLATNOSC " + payment form before a payment-form frame, and with vouchers
// in use before a cash end too; empty when none.
std::string KOMUNIKAT_ZATWIERDZ(double paid, double total);
std::vector<std::string> R_ZZZATWIERDZ(double paid, double total, double discount = 0);
std::vector<std::string> R_PPZATWIERDZ(double paid, double total, double discount = 0);
std::vector<std::string> R_ZATWIERDZ2(double paid, double total, double discount, double first,
                                      double second);
std::vector<std::string> R_ZATWIERDZ_OPA(double amount);
std::vector<std::string> R_KAUCJA(double deposit, double total, double paid);
std::vector<std::string> R_ANULUJ();
std::vector<std::string> R_ANULOWANIE();
std::vector<std::string> R_BLEDY(int mode);
std::string R_ENQ();
std::vector<std::string> R_RAP_DOBOWY();
std::vector<std::string> R_RAP_OKRESOWY(const Date& from, const Date& to);
std::vector<std::string> R_RAP_KASY_ZMIANY();
std::vector<std::string> R_WPLATA(double amount, bool in);
std::vector<std::string> R_STAN_KASY(bool zeroing);
std::vector<std::string> R_ZEGAR(const Date& day, std::string_view hhmmss);
std::vector<std::string> R_SZUFLADA();
std::vector<std::string> R_WYSWIETL(std::string_view text);

// The "clock" of the frames (date and time of the computer); tests set it.
inline std::function<Date()> DF_DZIS;
inline std::function<std::string()> DF_CZAS;  // "HH:MM:SS"

// ---- Operations (open the transport where the device needs it) ----

// DF_ENQ: the status query; 8 characters "0"/"1", bit 7 first; "0" when no
// status could be had over TCP. nullopt when the query failed to go out.
std::optional<std::string> DF_ENQ();
// Whether a status string says the last command was accepted. A serial
// printer that gave no byte did not accept it; over TCP "0" means unknown.
bool STATUS_PRZYJETY(const std::string& status);

bool WYSLIJ(const std::vector<std::string>& frames);
bool BLEDY(int mode);
bool ANULUJ();
bool ANULOWANIE();
bool RAP_DOBOWY();
bool RAP_OKRESOWY(const Date& from, const Date& to);
bool RAP_KASY_ZMIANY();
bool WPLATA_DO_KASY(double amount);
bool WYPLATA_Z_KASY(double amount);
bool STAN_KASY(bool zeroing);
bool WYSWIETL(int what, std::string_view text = {});
bool SET_ZEGAR();

// The operator's fiscal menu; false when it does not start.
bool DF_300();
// The rate letter form (menu item 12).
void DF_PTU();

}  // namespace velt::devices
