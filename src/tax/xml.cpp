/*
 * Turns CP852 text and program values into UTF-8 XML and builds documents with XmlWriter, which
 * appends everything to one string. The writer keeps a stack of open element names: open() pushes,
 * close() pops, and the stack's size sets the indentation of each line. Leaf writers never touch
 * the stack, so only open/close must balance, and take() hands the string over only when the stack
 * is empty. xml_now reads a file-wide fixed clock that set_xml_clock changes.
 */
#include "tax/xml.h"

#include <cmath>
#include <cstdio>

#include "core/numbers.h"
#include "platform/console/cp852.h"

namespace velt::tax {

namespace {

std::time_t g_fixed_clock = 0;

void append_escaped_cp(std::string& out, char32_t cp) {
  switch (cp) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      cp852::append_utf8(out, cp);
  }
}

}  // namespace

// Bytes below 0x20 and 0x7F become one blank each (a tab, a CR); other ASCII bytes go through the
// escaper, so '<' becomes "&lt;"; bytes from 0x80 up are mapped by cp852::to_unicode. The extra
// quarter reserved allows for letters that take more than one UTF-8 byte.
std::string xml_text(std::string_view cp852) {
  std::string out;
  out.reserve(cp852.size() + cp852.size() / 4);
  for (unsigned char b : cp852) {
    if (b < 0x20 || b == 0x7F) {
      out += ' ';
    } else if (b < 0x80) {
      append_escaped_cp(out, b);
    } else {
      cp852::append_utf8(out, cp852::to_unicode(b));
    }
  }
  return out;
}

std::string utf8_text(std::string_view cp852) {
  std::string out;
  out.reserve(cp852.size() + cp852.size() / 4);
  for (unsigned char b : cp852) {
    if (b < 0x20 || b == 0x7F)
      out += ' ';
    else if (b < 0x80)
      out += static_cast<char>(b);
    else
      cp852::append_utf8(out, cp852::to_unicode(b));
  }
  return out;
}

// Only bytes below 0x80 are looked at; every byte of a multibyte UTF-8 sequence is 0x80 or more,
// so such sequences pass through whole. Control bytes are not blanked here.
std::string xml_escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80)
      append_escaped_cp(out, b);
    else
      out += c;
  }
  return out;
}

std::string xml_decimal(double value, int dec) {
  double r = ROUND(value, dec);
  // -0.0 compares equal to 0, so this assignment swaps a negative zero for a positive one before
  // formatting.
  if (r == 0) r = 0;  // no "-0.00"
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", dec, r);
  return buf;
}

std::string xml_date(Date d) {
  if (d.empty()) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}

std::string xml_utc_time(std::time_t t, bool zone) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%s", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, zone ? "Z" : "");
  return buf;
}

std::time_t xml_now() {
  return g_fixed_clock != 0 ? g_fixed_clock : std::time(nullptr);
}
void set_xml_clock(std::time_t fixed) {
  g_fixed_clock = fixed;
}

XmlWriter::XmlWriter(bool bom) {
  if (bom) out_ += "\xEF\xBB\xBF";
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

void XmlWriter::indent() {
  // Two blanks per open element. open() writes its start tag before pushing and close() pops
  // before writing, so a start tag and its end tag get the same indentation.
  out_.append(open_.size() * 2, ' ');
}

void XmlWriter::start_tag(std::string_view name, Attrs attrs) {
  indent();
  out_ += '<';
  out_ += name;
  for (const auto& [key, value] : attrs) {
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    out_ += xml_escape(value);
    out_ += '"';
  }
  out_ += '>';
}

void XmlWriter::open(std::string_view name, Attrs attrs) {
  start_tag(name, attrs);
  out_ += '\n';
  open_.emplace_back(name);
}

void XmlWriter::close() {
  if (open_.empty()) return;
  const std::string name = std::move(open_.back());
  open_.pop_back();
  indent();
  out_ += "</";
  out_ += name;
  out_ += ">\n";
}

void XmlWriter::text_utf8(std::string_view name, std::string_view utf8, Attrs attrs) {
  start_tag(name, attrs);
  out_ += xml_escape(utf8);
  out_ += "</";
  out_ += name;
  out_ += ">\n";
}

void XmlWriter::text(std::string_view name, std::string_view cp852, Attrs attrs) {
  start_tag(name, attrs);
  out_ += xml_text(cp852);
  out_ += "</";
  out_ += name;
  out_ += ">\n";
}

void XmlWriter::amount(std::string_view name, double value, int dec) {
  text_utf8(name, xml_decimal(value, dec));
}

void XmlWriter::integer(std::string_view name, long long value) {
  text_utf8(name, std::to_string(value));
}

Result<std::string> XmlWriter::take() {
  // out_ is left untouched on this error, so str() still shows what was written.
  if (!open_.empty())
    return make_error("", "element " + open_.back() + " left open in the XML being written");
  return std::move(out_);
}

}  // namespace velt::tax
