// The XML writer and the schema check of the tax files.
#include "tax/xml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/text.h"
#include "tax/xml_check.h"
#include "xml_kit.h"

namespace velt::tax {
namespace {

using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

class XmlKit : public ::testing::Test {
 protected:
  // Before each test SCHEMY_XML points at the repository's own schema folder, and it is cleared
  // afterwards so tests outside this fixture start with it empty.
  void SetUp() override { SCHEMY_XML = testing::repo_schemas(); }
  void TearDown() override { SCHEMY_XML.clear(); }
};

TEST(XmlText, ConvertsEveryLetterAndEscapes) {
  struct Case {
    std::string cp852;
    std::string utf8;
  };
  // The first two inputs go through the _cp literal and must come back as the same UTF-8 text; the
  // third covers all five XML escapes. The fourth literal is split after \x01 because a hex escape
  // would otherwise swallow the B, and its length of 6 is given outright; each control byte, tab
  // included, becomes one space. Empty input gives empty output.
  const Case cases[] = {
      {"ZAŻÓŁĆ gęślą jaźń"_cp, "ZAŻÓŁĆ gęślą jaźń"},
      {"Café Müller Köln Šarić"_cp, "Café Müller Köln Šarić"},
      {"Kowalski & Syn <Sp. J.> \"Ala\" 'O'",
       "Kowalski &amp; Syn &lt;Sp. J.&gt; &quot;Ala&quot; &apos;O&apos;"},
      {std::string("A\x01"
                   "B\tC\x7F",
                   6),
       "A B C "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_text(c.cp852), c.utf8) << c.utf8;
}

TEST(XmlDecimal, HasNoWidthLimitAndRoundsAsTheUserSees) {
  struct Case {
    double value;
    int dec;
    const char* text;
  };
  // Rounding follows the decimal text rather than the stored double: 2.675 gives 2.68, and -2.675
  // gives -2.68. A negative value that rounds to zero (-0.001) loses its minus sign. A 12-digit
  // value keeps every digit, and 0.5 with no decimals gives 1.
  const Case cases[] = {
      {1000000000.0, 2, "1000000000.00"},
      {123456789012.345, 2, "123456789012.35"},
      {2.675, 2, "2.68"},
      {-2.675, 2, "-2.68"},
      {-0.001, 2, "0.00"},
      {150, 0, "150"},
      {0.5, 0, "1"},
      {-1234567.891, 2, "-1234567.89"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_decimal(c.value, c.dec), c.text) << c.value;
}

TEST(XmlTime, IsUtcWhateverTheLocalZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // Europe/Warsaw is ahead of UTC in July, so a local-time conversion would show 14:00 instead of
  // 12:00. The false argument only drops the trailing Z.
  setenv("TZ", "Europe/Warsaw", 1);
  tzset();
  const std::time_t summer_noon_utc = 1719835200;  // 2024-07-01 12:00:00 UTC
  EXPECT_EQ(xml_utc_time(summer_noon_utc, true), "2024-07-01T12:00:00Z");
  EXPECT_EQ(xml_utc_time(summer_noon_utc, false), "2024-07-01T12:00:00");
  // TZ is restored, or unset if it was absent, and tzset is called again so later tests see the
  // old zone.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(xml_date(Date::from_ymd(2026, 2, 1)), "2026-02-01");
  // A default Date has no value and writes as an empty string.
  EXPECT_EQ(xml_date(Date()), "");
}

TEST(XmlWriter, WritesNestedElementsInOrder) {
  // With true the writer indents two spaces per level and puts each element on its own line. The
  // attribute list goes on the opening tag, text is escaped, and 1e9 prints as plain digits with
  // two decimals.
  XmlWriter w(true);
  w.open("tns:JPK", {{"xmlns:tns", "urn:x"}});
  w.text("tns:A", "Łódź & Co"_cp);
  w.amount("tns:B", 1e9);
  w.integer("tns:C", 7);
  w.close();
  auto doc = w.take();
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(*doc,
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<tns:JPK xmlns:tns=\"urn:x\">\n"
            "  <tns:A>Łódź &amp; Co</tns:A>\n"
            "  <tns:B>1000000000.00</tns:B>\n"
            "  <tns:C>7</tns:C>\n"
            "</tns:JPK>\n");
  XmlWriter half;
  half.open("tns:JPK");
  half.open("tns:Naglowek");
  // take() fails while elements are still open, and its reason names tns:Naglowek, the element
  // opened last.
  auto bad = half.take();
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().reason.find("tns:Naglowek"), std::string::npos);
}

// The kit's examples pass; each broken copy is refused with the element
// that is wrong named in the first problem.
TEST_F(XmlKit, RefusesBrokenFilesNamingTheElement) {
  const std::string examples = (testing::shared_schemas() / "examples").string() + "/";
  // The test depends on the shared kit's examples, since it breaks copies of them.
  VELT_NEEDS_ORACLE(std::filesystem::exists(examples + "jpk_fa_4.xml"), "shared schema examples");
  ScratchDir dir;
  struct Case {
    const char* example;
    const char* from;
    const char* to;
    const char* element;
  };
  // The edits are a letter O in place of a zero, P_15 removed so that P_16 is met where P_15
  // belongs, a changed form variant, and an x before the year.
  const Case cases[] = {
      {"jpk_v7m_3.xml", "<K_20>230.00</K_20>", "<K_20>23O.00</K_20>", "K_20"},
      {"jpk_fa_4.xml", "<tns:P_15>1230.00</tns:P_15>", "", "P_16"},
      {"jpk_mag_1.xml", "<tns:WariantFormularza>1<", "<tns:WariantFormularza>2<",
       "WariantFormularza"},
      {"jpk_v7m_2.xml", "<Rok>", "<Rok>x", "Rok"},
  };
  for (const Case& c : cases) {
    std::string text = read_text(examples + c.example);
    // Each untouched example, checked from memory, must pass first, so any failure below comes
    // from the edit alone.
    auto ok = validate_xml(text);
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_TRUE(ok->valid) << c.example << "\n" << ok->summary();
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    // Only the first match is replaced.
    text.replace(at, std::string(c.from).size(), c.to);
    const auto file = dir / (std::string("broken_") + c.example);
    write_text(file, text);
    auto bad = validate_xml_file(file.string());
    ASSERT_TRUE(bad.ok()) << bad.error().message();
    EXPECT_FALSE(bad->valid) << c.example;
    ASSERT_FALSE(bad->problems.empty());
    EXPECT_EQ(bad->problems.front().element, c.element) << bad->summary();
    EXPECT_NE(bad->summary().find(c.element), std::string::npos);
    // The problem's position must be past the first line, so it points into the body rather than
    // the declaration.
    EXPECT_GT(bad->problems.front().line, 1);
  }
}

TEST_F(XmlKit, RefusesDoctypeEntitiesAndOversizedFiles) {
  ScratchDir dir;
  const auto secret = dir / "secret.txt";
  write_text(secret, "tajne");
  // The entity points at a local file, and its text must never reach a result.
  const std::string doctype =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE JPK [<!ENTITY x SYSTEM \"file://" + secret.string() +
      "\">]>\n<JPK xmlns=\"http://crd.gov.pl/wzor/2025/12/19/14090/\">&x;</JPK>\n";
  const auto f = dir / "doctype.xml";
  write_text(f, doctype);
  auto v = validate_xml_file(f.string());
  // The checker may either refuse to read the file or call it invalid. If it refuses, the reason
  // must mention the document type. The reader must always refuse.
  EXPECT_TRUE(!v.ok() || !v->valid);
  if (!v.ok()) {
    EXPECT_NE(v.error().reason.find("document type"), std::string::npos);
  }
  auto r = read_xml_file(f.string());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().reason.find("document type"), std::string::npos);

  const auto big = dir / "big.xml";
  // The file holds 2007 bytes against a limit of 1000, so both the reader and the checker refuse
  // it.
  write_text(big, "<a>" + std::string(2000, 'x') + "</a>");
  auto too_big = read_xml_file(big.string(), 1000);
  ASSERT_FALSE(too_big.ok());
  EXPECT_NE(too_big.error().reason.find("larger than"), std::string::npos);
  EXPECT_FALSE(validate_xml_file(big.string(), 1000).ok());
}

TEST_F(XmlKit, NamesTheMissingPartOfAnIncompleteKit) {
  // The VAT-UE (5) form imports a dictionary no public copy of which exists.
  Status st = schema_available("http://crd.gov.pl/wzor/2020/07/03/9690/");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().reason.find("KodyKrajowUE_v2-0E.xsd"), std::string::npos)
      << st.error().reason;
  Status unknown = schema_available("urn:no-such-form/");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().reason.find("no form"), std::string::npos);
  // All five of these forms must be complete in the repository's kit.
  for (const char* ns :
       {"http://crd.gov.pl/wzor/2020/05/08/9393/", "http://crd.gov.pl/wzor/2021/12/27/11149/",
        "http://crd.gov.pl/wzor/2025/12/19/14090/", "http://jpk.mf.gov.pl/wzor/2022/02/17/02171/",
        "http://jpk.mf.gov.pl/wzor/2016/03/09/03093/"}) {
    Status ok = schema_available(ns);
    EXPECT_TRUE(ok.ok()) << ns << ": " << (ok.ok() ? "" : ok.error().message());
  }
}

TEST_F(XmlKit, ReadsAFileBackAsATree) {
  ScratchDir dir;
  const auto f = dir / "t.xml";
  write_text(
      f,
      "<?xml version=\"1.0\"?>\n<a:R xmlns:a=\"urn:r\"><a:B> 12.50 </a:B><C/><a:B>x</a:B></a:R>");
  // The namespace prefix goes into ns, leaving the bare name. Text is trimmed (" 12.50 " becomes
  // "12.50"), and children stay in document order, the empty C included.
  auto t = read_xml_file(f.string());
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(t->ns, "urn:r");
  EXPECT_EQ(t->name, "R");
  ASSERT_EQ(t->children.size(), 3u);
  EXPECT_EQ(t->children[0].text, "12.50");
  EXPECT_EQ(t->children[1].name, "C");
  ASSERT_NE(t->child("B"), nullptr);
  // Mismatched tags make the reader fail with a reason containing "well-formed".
  write_text(f, "<a><b></a>");
  auto broken = read_xml_file(f.string());
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().reason.find("well-formed"), std::string::npos);
}

}  // namespace
}  // namespace velt::tax
