#pragma once
// The money module's screens reached from the partner registers: the
// unsettled-entries view (F2), the settlement screen, the financial
// document screen (F3), the interest note key and the cashier's report.
#include <functional>
#include <string>
#include <string_view>

namespace velt::money {

// The settlement screen over the work copy of a partner's entries.
// `klucz` the register key that opened it (F2 view or F10 settling).
bool FA_N_ROZLICZANIE(std::string_view kto, std::string_view odb, int klucz = 0);

// The partner's open entries printed with their totals and balance.
void DRUK_NIEROZLICZONYCH(std::string_view kto, std::string_view odb);

// A register key handed over by the partner registers: "Faktury
// nierozliczone", "Ewidencja KP,KW,PP", "Druk faktur nierozliczonych",
// "Nota odsetkowa", "Raport kasjera N". True when the key was served.
bool KLAWISZ_REJESTRU(const std::string& opcja, char kto, const std::string& odb);

// Opens a settlement entry's source document for viewing: its code,
// number and the partner register letter. Set at start-up by the
// documents module (Enter on the settlement screen).
inline std::function<void(std::string_view rd, std::string_view nrd, std::string_view kto)>
    POKAZ_DOKUMENT;

// Starts a new sale invoice of the partner in the document cycle, its
// remark naming the issue notes it takes over ("WZ 5,7"); the operator
// confirms the header and finishes the invoice there. Set at start-up by the
// documents module (Alt-F3 on the settlement screen).
inline std::function<void(std::string_view kto, std::string_view odb, std::string_view uwagi)>
    FAKTURA_ZBIORCZA;

// Registers the money module's hooks in the layers below (the month close's
// settlement recalculation, the registers' keys). Called once at start.
void ZAREJESTRUJ_MONEY();

}  // namespace velt::money
