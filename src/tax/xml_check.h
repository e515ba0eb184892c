#pragma once
// Checking and reading XML files with libxml2, safely: no network, no DTD,
// no external entities, a limit on the size of what is read. Schemas come
// from the official schema kit shipped with the program (its catalogue maps
// every import URL to a local copy); a URL the catalogue does not know is
// refused, never fetched.
//
// Thread-safety: none (libxml2's entity loader is process-wide).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::tax {

// The folder of the schema kit (catalog.xml and the form folders). Empty:
// looked up from the environment variable VELT_SCHEMAS, then beside the
// program ("../share/velt/schemas", "../share/schemas" from its folder).
inline std::string SCHEMY_XML;
// The kit's folder as found, or an error saying where it was looked for.
Result<std::string> schema_dir();

// Largest file the checks read: our own files (bench month ~100 MB) and
// files from elsewhere read back.
inline constexpr std::size_t kMaxOwnXml = std::size_t{1} << 30;
inline constexpr std::size_t kMaxForeignXml = std::size_t{64} << 20;

// One schema error: line, the element concerned (local name, empty when
// the message names none) and libxml2's message.
struct XmlProblem {
  int line = 0;
  std::string element;
  std::string message;
};

struct XmlCheck {
  bool valid = false;
  std::vector<XmlProblem> problems;  // the first ones, at most kMaxProblems
  // "line 12, K_20: ..." lines of the first `n` problems.
  std::string summary(std::size_t n = 5) const;
};
inline constexpr std::size_t kMaxProblems = 20;

// Validates a file against the form schema of its root element's namespace
// (the kit's "<namespace>schemat.xsd"). An Error when the file cannot be
// read or is too large, or when the kit lacks that form or one of its
// imports (named); problems of the document itself are in the XmlCheck.
Result<XmlCheck> validate_xml_file(const std::string& path, std::size_t max_bytes = kMaxOwnXml);
Result<XmlCheck> validate_xml(std::string_view document);

// Whether the kit holds a complete schema set for a form namespace; the
// missing file is named in the error.
Status schema_available(std::string_view form_namespace);

// An element of a document read back, as much as the readers of tax files
// need: namespace, local name, its own text (UTF-8, trimmed) and the child
// elements in order.
struct XmlNode {
  std::string ns;
  std::string name;
  std::string text;
  std::vector<XmlNode> children;
  int attributes = 0;  // attributes other than namespace declarations
  const XmlNode* child(std::string_view local) const;
};

// Reads a whole file with the same safety rules (a DOCTYPE is refused); the
// root element is returned. Errors name the file and the line.
Result<XmlNode> read_xml_file(const std::string& path, std::size_t max_bytes = kMaxForeignXml);
// The same over a document in memory (UTF-8); `what` names it in errors.
Result<XmlNode> read_xml(std::string_view document, const std::string& what,
                         std::size_t max_bytes = kMaxForeignXml);

}  // namespace velt::tax
