#pragma once
// Conversion of the nine Polish letters between the code pages the program
// meets: Mazovia, CP852 (our own), Windows-1250, and plain capitals.
#include <string>
#include <string_view>

namespace velt {

// Converts the Polish letters of `text` by `mode` ("1" .. "10", as digits in
// a text); every other byte passes unchanged. A missing mode or one whose
// value is not 1..10 returns the text unchanged.
//   1 Mazovia -> plain capitals         2 CP852 -> plain capitals
//   3 Mazovia -> CP852 capitals         4 CP852 -> Mazovia capitals
//   5, 6 CP852 -> Windows-1250          7 CP852 -> Mazovia (case kept)
//   8 Windows-1250 capitals -> CP852 capitals
//   9 Windows-1250 -> CP852 (case kept)
//  10 CP852 capitals and Windows-1250 letters -> plain capitals
std::string USUN_PL_CCC(std::string_view text, std::string_view mode = {});

}  // namespace velt
