#pragma once
// The one XML writer of the tax files: CP852 text converted to UTF-8 byte by
// byte, the five XML specials escaped, decimals without any width limit, and
// elements written in the order the caller gives, each on its own line,
// indented by two blanks a level. Element names are given with their prefix
// ("tns:P_15"); the root declares the prefixes it uses.
//
// Thread-safety: none; one writer per file being built.
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt::tax {

// CP852 text as UTF-8 with & < > " ' escaped. Every letter of the code page
// keeps its identity (é, ü, ö as much as ą or Ł); control bytes, which XML
// does not allow, become blanks.
std::string xml_text(std::string_view cp852);

// CP852 text as UTF-8, not escaped (for texts passed on to the writer's
// UTF-8 methods); control bytes become blanks.
std::string utf8_text(std::string_view cp852);

// UTF-8 text (fixed texts of the program) with the specials escaped.
std::string xml_escape(std::string_view utf8);

// A decimal number with `dec` decimals, rounded half away from zero, as long
// as the value needs: 1234567890.12 stays whole. A rounded zero has no sign.
std::string xml_decimal(double value, int dec = 2);

// yyyy-mm-dd.
std::string xml_date(Date d);

// The moment t as yyyy-mm-ddThh:mm:ss in UTC, followed by "Z" when `zone`.
std::string xml_utc_time(std::time_t t, bool zone);

// The clock of the file's creation time; tests may fix it.
std::time_t xml_now();
void set_xml_clock(std::time_t fixed);  // 0: back to the system clock

class XmlWriter {
 public:
  using Attrs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  // Starts the document with the XML declaration (version 1.0, UTF-8),
  // preceded by the byte order mark when `bom`.
  explicit XmlWriter(bool bom = false);

  // Opens an element; attribute values are UTF-8 and get escaped.
  void open(std::string_view name, Attrs attrs = {});
  // Closes the innermost open element.
  void close();
  // Leaf elements. text(): CP852 content; text_utf8(): UTF-8 content.
  void text(std::string_view name, std::string_view cp852, Attrs attrs = {});
  void text_utf8(std::string_view name, std::string_view utf8, Attrs attrs = {});
  void amount(std::string_view name, double value, int dec = 2);
  void integer(std::string_view name, long long value);

  int depth() const { return static_cast<int>(open_.size()); }
  const std::string& str() const { return out_; }
  // The finished document, or an error naming an element left open (a
  // fault of the caller: a half document is never handed out).
  Result<std::string> take();

 private:
  void indent();
  void start_tag(std::string_view name, Attrs attrs);
  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace velt::tax
