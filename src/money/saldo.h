#pragma once
// Balance confirmations of a partner (Alt-F2 in the partner registers): the
// open entries with their totals and balance, for one card or for every
// card of the register with the same tax number, and the letter asking the
// partner to confirm the balance.
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velt::money {

// The codes of the register's cards whose tax number has the same digits
// as the card `odb` (the card itself included; only it when it has no tax
// number). The register's order and record are put back. nullopt (said)
// when the register cannot be read.
std::optional<std::set<std::string>> KODY_Z_NIPEM(std::string_view kto, std::string_view odb);

// The confirmation printout of the open entries of `kody` (codes of the
// register `kto`): "POTWIERDZENIE SALDA" with the company, the partner of
// `odb`, the entries, totals and balance, and the form to send back; with
// `list` false only the statement of the entries ("ROZRACHUNKI"). False
// (said) when the entries cannot be read.
bool DRUK_POTWIERDZENIA(std::string_view kto, std::string_view odb, const std::set<std::string>& kody,
                        bool list = true);

}  // namespace velt::money
