/*
 * Validates XML against form schemas from a local schema kit and reads XML into a small element
 * tree, using libxml2. Every external load goes through kit_loader, which LoaderGuard installs for
 * the length of one operation by swapping the process-wide g_kit and g_refused and restoring them
 * afterwards. kit() finds the kit through schema_dir() and caches one Kit per folder;
 * form_schema() compiles each form's schema once and keeps it in that Kit. validate() reads only
 * as far as the root element to learn its namespace, then validates the whole document against
 * that namespace's schema, gathering errors in a Collector. read_tree builds XmlNode trees under a
 * guard with no kit, so every external reference is refused.
 */
#include "tax/xml_check.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <system_error>

#include "platform/sys/files.h"

namespace velt::tax {

namespace fs = std::filesystem;

namespace {

// Parser options of every read: no network, no entity substitution, no DTD
// loading; the line numbers of big files kept.
constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES;

// A kit in use owns its catalogue and compiled schemas; they are freed with
// it (the kits live until the process ends, see kit()).
struct Kit {
  // Canonical, so inside_kit can compare resolved paths against it as a plain prefix.
  std::string dir;  // canonical folder of the kit
  xmlCatalogPtr catalog = nullptr;
  std::map<std::string, xmlSchemaPtr> schemas;  // compiled, by file

  Kit() = default;
  // Copies are deleted because the destructor frees the raw libxml pointers; a copy would free
  // them twice.
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;
  ~Kit() {
    for (auto& [file, schema] : schemas) xmlSchemaFree(schema);
    if (catalog != nullptr) xmlFreeCatalog(catalog);
  }
};

// libxml calls kit_loader with no user data, so the loader reads the kit and the refusal list from
// these two pointers, which LoaderGuard sets and restores.
Kit* g_kit = nullptr;                           // the kit in use (one per folder)
std::vector<std::string>* g_refused = nullptr;  // URLs the loader refused

std::string from_xml(const xmlChar* s) {
  return s ? reinterpret_cast<const char*>(s) : "";
}

// The local file a catalogue entry or a plain name stands for.
std::string local_path(std::string p) {
  if (p.rfind("file://", 0) == 0) p.erase(0, 7);
  return p;
}

bool inside_kit(const std::string& path) {
  std::error_code ec;
  // weakly_canonical resolves ".." and symlinks in the existing part of the path, so
  // "kit/../x.xsd" is judged by where it really lies.
  const fs::path c = fs::weakly_canonical(path, ec);
  if (ec || g_kit == nullptr) return false;
  const std::string s = c.string();
  // The byte after the prefix must be '/': with the kit at "/k", "/k/a.xsd" passes, while
  // "/kx/a.xsd" and "/k" itself fail.
  return s.size() > g_kit->dir.size() && s.compare(0, g_kit->dir.size(), g_kit->dir) == 0 &&
         s[g_kit->dir.size()] == '/';
}

std::string resolve_in_catalog(const Kit* kit, const std::string& url) {
  if (kit == nullptr || kit->catalog == nullptr) return {};
  const xmlChar* u = reinterpret_cast<const xmlChar*>(url.c_str());
  // The URI mapping is tried first, the system-id mapping second; the libxml string is copied
  // before it is freed.
  xmlChar* r = xmlACatalogResolveURI(kit->catalog, u);
  if (r == nullptr) r = xmlACatalogResolveSystem(kit->catalog, u);
  std::string out = local_path(from_xml(r));
  if (r != nullptr) xmlFree(r);
  return out;
}

// Every external resource goes through here: known URLs become the kit's
// local copies, local files must lie inside the kit; all else is refused.
xmlParserInputPtr kit_loader(const char* url, const char*, xmlParserCtxtPtr ctxt) {
  const std::string asked = url ? url : "";
  std::string path = resolve_in_catalog(g_kit, asked);
  if (path.empty() && asked.find("://") == std::string::npos) path = local_path(asked);
  if (path.empty() || !inside_kit(path)) {
    if (g_refused) g_refused->push_back(asked);
    return nullptr;
  }
  return xmlNewInputFromFile(ctxt, path.c_str());
}

// Installs the kit's loader for the length of one check.
class LoaderGuard {
 public:
  LoaderGuard(Kit* kit, std::vector<std::string>* refused)
      : prev_loader_(xmlGetExternalEntityLoader()), prev_kit_(g_kit), prev_refused_(g_refused) {
    g_kit = kit;
    g_refused = refused;
    xmlSetExternalEntityLoader(kit_loader);
  }
  ~LoaderGuard() {
    xmlSetExternalEntityLoader(prev_loader_);
    g_kit = prev_kit_;
    g_refused = prev_refused_;
  }
  LoaderGuard(const LoaderGuard&) = delete;
  LoaderGuard& operator=(const LoaderGuard&) = delete;

 private:
  xmlExternalEntityLoader prev_loader_;
  Kit* prev_kit_;
  std::vector<std::string>* prev_refused_;
};

// Drops "{namespace}" parts and the final line break from a message.
std::string tidy(std::string m) {
  // Each pass removes the first "{...}" pair, so "Element '{ns}K_20': x" becomes "Element 'K_20':
  // x"; a '{' with no closing '}' ends the loop and stays.
  for (std::size_t b; (b = m.find('{')) != std::string::npos;) {
    const std::size_t e = m.find('}', b);
    if (e == std::string::npos) break;
    m.erase(b, e - b + 1);
  }
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

// The element a schema message is about: "Element '{ns}K_20': ...".
std::string element_of(const std::string& message) {
  const std::string mark = "Element '";
  const std::size_t b = message.find(mark);
  if (b == std::string::npos) return {};
  std::size_t s = b + mark.size();
  const std::size_t e = message.find('\'', s);
  if (e == std::string::npos) return {};
  std::string name = message.substr(s, e - s);
  // A braced namespace and a prefix before ':' are both cut: "{ns}K_20" and "tns:K_20" both give
  // "K_20".
  if (const std::size_t c = name.rfind('}'); c != std::string::npos) name.erase(0, c + 1);
  if (const std::size_t c = name.rfind(':'); c != std::string::npos) name.erase(0, c + 1);
  return name;
}

struct Collector {
  std::vector<XmlProblem> problems;
  std::size_t total = 0;
};

void collect(void* user, xmlErrorPtr e) {
  if (e == nullptr) return;
  auto* c = static_cast<Collector*>(user);
  // total counts every error, while problems keeps only the first kMaxProblems; validity is judged
  // on total, so errors past the cap still make a document invalid.
  ++c->total;
  if (c->problems.size() >= kMaxProblems) return;
  XmlProblem p;
  p.line = e->line;
  const std::string msg = from_xml(reinterpret_cast<const xmlChar*>(e->message));
  p.element = element_of(msg);
  // When the message names no element, the node libxml attached to the error supplies the name.
  if (p.element.empty() && e->node != nullptr)
    p.element = from_xml(static_cast<xmlNodePtr>(e->node)->name);
  p.message = tidy(msg);
  c->problems.push_back(std::move(p));
}

void reader_error(void* user, xmlErrorPtr e) {
  collect(user, e);
}

// Compiling a form's schema set takes a while, so each kit stays loaded for
// the life of the process; the cache frees every kit when it is destroyed at
// exit.
Result<Kit*> kit() {
  // Keyed by the folder schema_dir returns, so changing SCHEMY_XML or the environment between
  // calls yields another kit. A catalogue that fails to load is not cached, so the next call tries
  // again.
  static std::map<std::string, std::unique_ptr<Kit>> kits;
  auto dir = schema_dir();
  if (!dir) return dir.error();
  auto it = kits.find(*dir);
  if (it != kits.end()) return it->second.get();
  xmlInitParser();
  const std::string cat = *dir + "/catalog.xml";
  auto k = std::make_unique<Kit>();
  k->dir = *dir;
  k->catalog = xmlLoadACatalog(cat.c_str());
  if (k->catalog == nullptr) return make_error(cat, "the schema catalogue cannot be read");
  return kits.emplace(*dir, std::move(k)).first->second.get();
}

Status check_size(const std::string& path, std::size_t max_bytes) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return make_error(path, "cannot be read: " + ec.message());
  if (size > max_bytes)
    return make_error(path, "larger than " + std::to_string(max_bytes >> 20) + " MB, not read");
  return {};
}

using ReaderPtr = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

// The compiled schema of a form namespace, or why there is none.
Result<xmlSchemaPtr> form_schema(Kit* k, const std::string& ns) {
  // The form is found in the catalogue as the namespace followed by "schemat.xsd"; its resolved
  // local path is the cache key.
  const std::string form = resolve_in_catalog(k, ns + "schemat.xsd");
  if (form.empty()) return make_error("", "the schema kit has no form for namespace " + ns);
  if (auto it = k->schemas.find(form); it != k->schemas.end()) return it->second;
  std::vector<std::string> refused;
  LoaderGuard guard(k, &refused);
  Collector errors;
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(form.c_str());
  if (pc == nullptr) return make_error(form, "cannot be read");
  xmlSchemaSetParserStructuredErrors(pc, collect, &errors);
  xmlSchemaPtr schema = xmlSchemaParse(pc);
  xmlSchemaFreeParserCtxt(pc);
  // A schema that compiled while some import was refused is freed and reported as incomplete,
  // naming the first refused URL. Failed compilations are not cached.
  if (schema == nullptr || !refused.empty()) {
    if (schema != nullptr) xmlSchemaFree(schema);
    if (!refused.empty())
      return make_error(form, "the schema set is incomplete: no local copy of " + refused.front());
    return make_error(form, "the schema does not compile: " +
                                (errors.problems.empty() ? std::string("no reason given")
                                                         : errors.problems.front().message));
  }
  k->schemas[form] = schema;
  return schema;
}

// Namespace of the root element, reading no further than that.
Result<std::string> root_namespace(xmlTextReaderPtr r, const std::string& what) {
  int rc;
  // A DOCTYPE comes before the root element, so stopping at the first element is enough to refuse
  // it. rc 0 (end) or -1 (error) before any element means no root was found.
  while ((rc = xmlTextReaderRead(r)) == 1) {
    const int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_DOCUMENT_TYPE)
      return make_error(what, "holds a document type declaration, which is not accepted");
    if (type == XML_READER_TYPE_ELEMENT) return from_xml(xmlTextReaderConstNamespaceUri(r));
  }
  return make_error(what, "is not a well-formed XML document");
}

// `sax_file`: a file to check with the streaming validator (faster than the
// reader on big files); the reader's first pass has already refused a DOCTYPE.
Result<XmlCheck> validate(const std::function<xmlTextReaderPtr()>& open_reader,
                          const std::string& what, const std::string& sax_file = {}) {
  // The document is opened twice through open_reader: once to read as far as the root and learn
  // its namespace, then again for the validating pass.
  auto k = kit();
  if (!k) return k.error();
  std::string ns;
  {
    LoaderGuard guard(*k, nullptr);
    ReaderPtr peek(open_reader(), xmlFreeTextReader);
    if (!peek) return make_error(what, "cannot be read");
    Collector ignored;
    xmlTextReaderSetStructuredErrorHandler(peek.get(), reader_error, &ignored);
    auto got = root_namespace(peek.get(), what);
    // When the reader reported errors while looking for the root, they come back as problems of an
    // invalid XmlCheck; otherwise root_namespace's own error is returned.
    if (!got) {
      XmlCheck c;
      if (!ignored.problems.empty()) {
        c.problems = std::move(ignored.problems);
        return c;
      }
      return got.error();
    }
    ns = *got;
  }
  auto schema = form_schema(*k, ns);
  if (!schema) return schema.error();

  LoaderGuard guard(*k, nullptr);
  // The reader is declared after the validation context: it unplugs the
  // context when freed, so it must go first.
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(*schema);
  std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> vcp(
      vc, xmlSchemaFreeValidCtxt);
  if (!vc) return make_error(what, "the schema check could not be started");
  // With a file name the streaming validator reads the file itself; the reader below serves
  // documents in memory.
  if (!sax_file.empty()) {
    Collector errors;
    xmlSchemaSetValidStructuredErrors(vc, collect, &errors);
    const int rc = xmlSchemaValidateFile(vc, sax_file.c_str(), 0);
    XmlCheck c;
    c.valid = rc == 0 && errors.total == 0;
    c.problems = std::move(errors.problems);
    // A placeholder keeps an invalid result from having an empty problem list.
    if (!c.valid && c.problems.empty())
      c.problems.push_back({0, "", "the document is not valid (no detail given)"});
    return c;
  }
  ReaderPtr reader(open_reader(), xmlFreeTextReader);
  if (!reader) return make_error(what, "cannot be read");
  Collector errors;
  xmlSchemaSetValidStructuredErrors(vc, collect, &errors);
  xmlTextReaderSetStructuredErrorHandler(reader.get(), reader_error, &errors);
  if (xmlTextReaderSchemaValidateCtxt(reader.get(), vc, 0) != 0)
    return make_error(what, "the schema check could not be started");
  int rc;
  bool doctype = false;
  // The reader validates as it reads, so the loop only has to pull every node; it still stops on a
  // DOCTYPE.
  while ((rc = xmlTextReaderRead(reader.get())) == 1) {
    if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_DOCUMENT_TYPE) {
      doctype = true;
      break;
    }
  }
  if (doctype) return make_error(what, "holds a document type declaration, which is not accepted");
  XmlCheck c;
  // rc 0 means the whole document was read; the reader's own verdict must also be 1.
  c.valid = rc == 0 && errors.total == 0 && xmlTextReaderIsValid(reader.get()) == 1;
  c.problems = std::move(errors.problems);
  if (!c.valid && c.problems.empty())
    c.problems.push_back({0, "", "the document is not valid (no detail given)"});
  return c;
}

// Strips blanks, tabs and line breaks at both ends; an all-blank string becomes empty.
std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

Result<std::string> schema_dir() {
  std::vector<fs::path> tried;
  // A set SCHEMY_XML is the only folder tried; the environment variable, the two folders beside
  // the executable (found through /proc/self/exe) and the build's source folder are tried, in that
  // order, only when it is empty.
  if (!SCHEMY_XML.empty()) {
    tried.push_back(SCHEMY_XML);
  } else {
    if (const char* env = std::getenv("VELT_SCHEMAS"); env && *env) tried.push_back(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      tried.push_back(exe.parent_path() / ".." / "share" / "velt" / "schemas");
      tried.push_back(exe.parent_path() / ".." / "share" / "schemas");
    }
#ifdef VELT_SOURCE_SCHEMAS
    tried.push_back(VELT_SOURCE_SCHEMAS);
#endif
  }
  std::string where;
  for (const fs::path& p : tried) {
    std::error_code ec;
    // The first candidate holding catalog.xml wins and is returned canonical, which the prefix
    // test in inside_kit relies on.
    if (fs::exists(p / "catalog.xml", ec)) return fs::canonical(p, ec).string();
    where += (where.empty() ? "" : ", ") + p.lexically_normal().string();
  }
  // With no candidate at all, as when the variable is unset, /proc/self/exe is unreadable and no
  // source folder is built in, the list reads "nowhere".
  return make_error("catalog.xml", "the schema kit was not found (looked in: " +
                                       (where.empty() ? std::string("nowhere") : where) + ")");
}

std::string XmlCheck::summary(std::size_t n) const {
  std::string s;
  for (std::size_t i = 0; i < problems.size() && i < n; ++i) {
    const XmlProblem& p = problems[i];
    if (!s.empty()) s += '\n';
    if (p.line > 0) s += "line " + std::to_string(p.line) + ", ";
    if (!p.element.empty()) s += p.element + ": ";
    s += p.message;
  }
  return s;
}

Result<XmlCheck> validate_xml_file(const std::string& path, std::size_t max_bytes) {
  // The size check comes first so a too large file is never parsed; the path then serves as the
  // name in errors and as the file for the streaming validator.
  if (Status st = check_size(path, max_bytes); !st) return st.error();
  return validate([&] { return xmlReaderForFile(path.c_str(), nullptr, kReadOptions); }, path,
                  path);
}

Result<XmlCheck> validate_xml(std::string_view document) {
  // The cap also keeps the size within the int that xmlReaderForMemory takes, as 1 << 30 is below
  // INT_MAX.
  if (document.size() > kMaxOwnXml) return make_error("", "the document is too large to check");
  return validate(
      [&] {
        return xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr,
                                  nullptr, kReadOptions);
      },
      "the document");
}

Status schema_available(std::string_view form_namespace) {
  auto k = kit();
  if (!k) return k.error();
  // Compiling the schema here also caches it, so a later validation of that form does not compile
  // it again.
  auto s = form_schema(*k, std::string(form_namespace));
  if (!s) return s.error();
  return {};
}

const XmlNode* XmlNode::child(std::string_view local) const {
  // Matches the local name only, whatever the namespace; the first match in document order wins,
  // nullptr when none.
  for (const XmlNode& c : children)
    if (c.name == local) return &c;
  return nullptr;
}

namespace {

// The element tree a reader gives, under the read rules above; `what` names
// the document in errors. The loader guard must be in place around it.
Result<XmlNode> read_tree(xmlTextReaderPtr raw, const std::string& what) {
  ReaderPtr reader(raw, xmlFreeTextReader);
  if (!reader) return make_error(what, "cannot be read");
  Collector errors;
  xmlTextReaderSetStructuredErrorHandler(reader.get(), reader_error, &errors);
  XmlNode root;
  // Open elements, innermost last. Only the innermost one's children vector grows, and none of its
  // elements is on the stack at that time, so a reallocation never leaves a stacked pointer
  // dangling.
  std::vector<XmlNode*> stack;
  bool have_root = false;
  int rc;
  while ((rc = xmlTextReaderRead(reader.get())) == 1) {
    switch (xmlTextReaderNodeType(reader.get())) {
      case XML_READER_TYPE_DOCUMENT_TYPE:
        return make_error(what, "holds a document type declaration, which is not accepted");
      case XML_READER_TYPE_ELEMENT: {
        XmlNode n;
        n.ns = from_xml(xmlTextReaderConstNamespaceUri(reader.get()));
        n.name = from_xml(xmlTextReaderConstLocalName(reader.get()));
        // Attributes other than namespace declarations.
        if (xmlTextReaderHasAttributes(reader.get()) == 1) {
          while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1)
            if (xmlTextReaderIsNamespaceDecl(reader.get()) != 1) ++n.attributes;
          // The reader must move back from the attributes to the element before IsEmptyElement and
          // the next Read act on it.
          if (xmlTextReaderMoveToElement(reader.get()) < 0) return make_error(what, "cannot be read");
        }
        XmlNode* placed;
        if (stack.empty()) {
          // After the root closes the stack is empty again, so a second top-level element arrives
          // here.
          if (have_root) return make_error(what, "has more than one root element");
          root = std::move(n);
          have_root = true;
          placed = &root;
        } else {
          stack.back()->children.push_back(std::move(n));
          placed = &stack.back()->children.back();
        }
        // An empty element such as <a/> gives no end node, so it is not pushed.
        if (!xmlTextReaderIsEmptyElement(reader.get())) stack.push_back(placed);
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        if (!stack.empty()) {
          // Text from several text and CDATA nodes, including text between child elements, is
          // joined and trimmed once at the end tag.
          stack.back()->text = trimmed(std::move(stack.back()->text));
          stack.pop_back();
        }
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
        if (!stack.empty()) stack.back()->text += from_xml(xmlTextReaderConstValue(reader.get()));
        break;
      default:
        break;
    }
  }
  // Any collected error counts, even one the reader got past; the first problem's line and message
  // go into the error text.
  if (rc != 0 || !have_root || errors.total > 0) {
    std::string why = "is not a well-formed XML document";
    if (!errors.problems.empty())
      why += " (line " + std::to_string(errors.problems.front().line) + ": " +
             errors.problems.front().message + ")";
    return make_error(what, why);
  }
  return root;
}

}  // namespace

Result<XmlNode> read_xml_file(const std::string& path, std::size_t max_bytes) {
  if (Status st = check_size(path, max_bytes); !st) return st.error();
  xmlInitParser();
  // No schema is involved, so nothing may be loaded at all.
  std::vector<std::string> refused;
  // A null kit makes every external load refused and recorded.
  LoaderGuard guard(nullptr, &refused);
  Result<XmlNode> root = read_tree(xmlReaderForFile(path.c_str(), nullptr, kReadOptions), path);
  if (!root && !refused.empty())
    return make_error(path, root.error().reason + "; it asks for " + refused.front() + ", which is not read");
  return root;
}

Result<XmlNode> read_xml(std::string_view document, const std::string& what, std::size_t max_bytes) {
  if (document.size() > max_bytes)
    return make_error(what, "is larger than " + std::to_string(max_bytes) + " bytes");
  xmlInitParser();
  std::vector<std::string> refused;
  LoaderGuard guard(nullptr, &refused);
  Result<XmlNode> root = read_tree(
      xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8", kReadOptions),
      what);
  if (!root && !refused.empty())
    return make_error(what, root.error().reason + "; it asks for " + refused.front() + ", which is not read");
  return root;
}

}  // namespace velt::tax
