#pragma once
// The card payment terminal on the local network, in its two dialects: the
// binary frames (ports 5188, 5189, 5191) and the text frames of the second
// acquirer (port 8282). Every command opens a connection, sends one frame,
// reads the answer where there is one, and closes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::devices {

inline constexpr int kPortTransakcji = 5188, kPortStanu = 5189, kPortRozliczenia = 5191,
                     kPortTekstowy = 8282;

// The terminal's address from "elavon.txt" (binary) or "fiserv.txt" (text),
// the data directory's file winning over the one in the root of drive C:
// digits and dots only; "127.0.0.1" when no file exists or the result is
// 16 characters or more; an empty result stays empty.
std::string EFT_ADRES(bool tekstowy);
// The address used by the commands; tests set it to their own.
inline std::string EFT_IP;

// The amount as 12 digits of grosze; nullopt for an amount not above 0 or
// too wide.
std::optional<std::string> EFT_KWOTA(double amount);

// STRTOHEX / HEXTOSTR: bytes as upper-case hex digits and back ("" for an
// odd length or a character that is not a hex digit).
std::string STRTOHEX(std::string_view text);
std::string HEXTOSTR(std::string_view hex);

// ---- Frames ----
struct PoleEft {
  std::uint16_t id = 0, typ = 2;  // 2 digits, 8 text
  std::string wartosc;
};
std::string RAMKA_EFT(std::uint8_t command, const std::vector<PoleEft>& fields);
// The text dialect's frame: a zero byte, the length, the text; nullopt
// when the text is longer than 255 bytes.
std::optional<std::string> RAMKA_FISERV(std::string_view text);
// The state's text for a state code.
std::string STAN_TERMINALA(int code);

// ---- Commands (binary dialect); false after a failed connection or a
// refused argument, each said on screen ----
// kind "S" sale, "Z" refund, "A" cancellation of the receipt number given.
bool DO_TRANSACTION(double amount, std::string_view kind, std::string_view receipt = {});
bool DO_SETTLEMENT();
// The state code the terminal reports (0 when it gave a short answer).
std::optional<int> GET_PED_STATE();
bool SET_PED_DATE_TIME();
bool PRINT_TXT(std::string_view text);
bool SET_IP_ECR(std::string_view address);
bool CANCEL_KEY();
bool PRINT_LAST_TXN_DATA();

// ---- Commands (text dialect) ----
bool FISERV_START(double amount, std::string_view kind, std::string_view receipt = {});
bool FISERV_CUTOFF();
// The terminal identifier from the answer ("" when none).
std::optional<std::string> FISERV_HELLO();
std::optional<std::string> FISERV_HELLO_EXT();

// The terminal menu.
void EFT_MENU();

}  // namespace velt::devices
