#pragma once
// Pieces the money module's printouts share: the company record, a field
// read without failing on a missing one, the name lines, and the blank
// lines that end a printout on continuous paper. Internal to the module.
#include <initializer_list>
#include <string>

#include "platform/xbase/record.h"
#include "platform/xbase/workarea.h"

namespace velt::money::detail {

// The backspace byte the printouts overstrike Polish letters with.
inline constexpr char kBs = '\b';

// The company record (the first of slot 1); an empty record when the
// table is not open or cannot be read.
xbase::Record FIRMA();

// A field's value, "" when the record (or the area's current record) has
// no such field.
std::string POLE(const xbase::Record& r, const char* field);
std::string POLE(const xbase::WorkArea* a, const char* field);

// Each of the fields that is not blank, trimmed, as its own line after
// `wciecie` blanks.
void LINIE_NIEPUSTE(const xbase::Record& r, std::initializer_list<const char*> fields, int wciecie = 0);

// The end of a printout: J_PAPIER blank lines, at least two.
void ODSTEP_KONCOWY();

}  // namespace velt::money::detail
