#pragma once
// Time of day as the program shows and logs it.
#include <source_location>
#include <string>

namespace velt::store {

// "hh:mm:ss", local time.
std::string TIME();

// The bare routine name of a source location ("TWORZ_FIRMA" for
// "bool velt::store::TWORZ_FIRMA()").
std::string routine_name(const std::source_location& where);

}  // namespace velt::store
