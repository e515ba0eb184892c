#pragma once
// Table layouts and record buffers of dBASE III tables.
//
// A Structure is the ordered field list of a table; a Record is one record's
// bytes (deletion flag first, then the fields as stored) with typed access by
// field name or index. Field types: C character (blank-padded bytes, no code
// page conversion), N numeric (right-aligned ASCII with fixed decimals),
// D date (YYYYMMDD, blanks when empty), L logical (T/F/?/blank). Reading also
// tolerates F (read like N) and M (the raw block pointer) from other programs;
// those are never written.
//
// Numbers are rounded half away from zero on the decimal value a user sees
// (2.675 -> 2.68) and a value too wide for its field is refused, never cut.
// Dates as day numbers are Julian day numbers; 0 is the empty date.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::xbase {

// One field as the caller asks for it (name, type letter, length, decimals).
struct FieldSpec {
  std::string name;
  char type = 'C';
  int len = 0;
  int dec = 0;
};

struct Field {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';
  int len = 0;
  int dec = 0;
  int offset = 0;  // byte offset in the record image (the deletion flag is byte 0)
};

class Structure {
 public:
  // Checks names, types and sizes of a new layout (for creating tables).
  static Result<Structure> make(const std::vector<FieldSpec>& specs);
  // Builds a layout read from a file; the caller has already validated sizes.
  // record_len may exceed the fields' total (padding kept as is).
  static Structure from_fields(std::vector<Field> fields, int record_len);

  const std::vector<Field>& fields() const { return fields_; }
  int count() const { return static_cast<int>(fields_.size()); }
  const Field& field(int i) const { return fields_[i]; }
  // Index of the first field of that name (any case), -1 when absent.
  int index_of(std::string_view name) const;
  int record_len() const { return record_len_; }
  std::vector<FieldSpec> specs() const;

 private:
  std::vector<Field> fields_;
  // Field numbers by name hash (open addressing, a power of two long): the
  // field's index + 1, 0 for an empty slot. Key functions look names up per
  // record, so this avoids building strings.
  std::vector<std::int16_t> slots_;
  int record_len_ = 1;
};

using StructurePtr = std::shared_ptr<const Structure>;

class Record {
 public:
  Record() = default;
  explicit Record(StructurePtr s);

  const Structure& structure() const { return *s_; }
  const StructurePtr& structure_ptr() const { return s_; }
  std::uint32_t recno() const { return recno_; }
  void set_recno(std::uint32_t n) { recno_ = n; }
  bool deleted() const { return !buf_.empty() && buf_[0] == '*'; }
  void set_deleted(bool d) { buf_[0] = d ? '*' : ' '; }
  // Blanks every field and clears the deletion flag.
  void blank();

  // The whole image as stored: deletion flag, then the fields.
  const std::string& bytes() const { return buf_; }
  std::string& bytes() { return buf_; }

  bool has(std::string_view name) const { return s_->index_of(name) >= 0; }

  // Reads by name. An unknown name gives the empty value of its kind
  // ("" / 0 / false); use has() for optional fields.
  std::string str(std::string_view name) const;   // stored text, padded as on disk
  double num(std::string_view name) const;        // N/F value, 0 when blank or unreadable
  std::string date(std::string_view name) const;  // "YYYYMMDD", "" when empty
  std::int32_t day(std::string_view name) const;  // Julian day number, 0 when empty
  bool logical(std::string_view name) const;      // T/t/Y/y are true

  // Reads by field index (fast path for loops).
  std::string_view raw_at(int i) const;
  std::string str_at(int i) const { return std::string(raw_at(i)); }
  double num_at(int i) const;
  std::string date_at(int i) const;
  std::int32_t day_at(int i) const;
  bool logical_at(int i) const;

  // Writes by name; an unknown name or a mismatched type is an Error.
  // put_str on C truncates or pads as xBase does; on N it parses the text as a
  // number; on D it takes "YYYYMMDD" or blanks; on L one of T F Y N ? or blank.
  Status put_str(std::string_view name, std::string_view text);
  Status put_num(std::string_view name, double value);
  Status put_date(std::string_view name, std::string_view yyyymmdd);
  Status put_day(std::string_view name, std::int32_t day);
  Status put_bool(std::string_view name, bool value);

  Status put_str_at(int i, std::string_view text);
  Status put_num_at(int i, double value);
  Status put_date_at(int i, std::string_view yyyymmdd);
  Status put_day_at(int i, std::int32_t day);
  Status put_bool_at(int i, bool value);

 private:
  Result<int> find(std::string_view name) const;
  char* at(int i) { return buf_.data() + s_->field(i).offset; }

  StructurePtr s_;
  std::string buf_;
  std::uint32_t recno_ = 0;
};

// Number helpers shared by the table engine.
// value rounded to dec decimals, half away from zero on its shortest decimal form.
double round_half_away(double value, int dec);
// The field text of value in a numeric field len.dec, or an Error when too wide.
Result<std::string> format_numeric(double value, int len, int dec);
// Parses a numeric field's text; blanks give 0; false when not a number.
bool parse_numeric(std::string_view text, double& out);

// Date helpers: Julian day numbers, 0 for the empty date.
std::int32_t day_from_ymd(int y, int m, int d);
void ymd_from_day(std::int32_t day, int& y, int& m, int& d);
// "YYYYMMDD" -> day number; 0 for blanks or an invalid date.
std::int32_t day_from_text(std::string_view yyyymmdd);
// day number -> "YYYYMMDD"; "" for 0.
std::string text_from_day(std::int32_t day);

}  // namespace velt::xbase
