// Files we write, read back by an independent reader (Perl's XBase::Index):
// it must walk them in our order and find what our seeks find.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <random>
#include <sstream>

#include "platform/xbase/ntx.h"
#include "common/oracle.h"
#include "platform/xbase/ntx_test_util.h"

namespace velt::xbase {
namespace {

using ntx_testing::Entries;
using ntx_testing::expected_order;
using ntx_testing::ScratchDir;
using ntx_testing::walk;

// Each byte becomes two lowercase hex digits, high nibble first, so keys holding blanks or bytes
// above 127 reach the script as one plain shell word each; for example "A " gives "4120".
std::string to_hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Reads the text two digits at a time; a trailing odd digit is dropped, and a pair that is not hex
// makes std::stoi throw.
std::string from_hex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out += char(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// What the script printed: the entries in the order it walked the file, and one seek answer per
// probe, in the same order as the probes.
struct OracleView {
  Entries entries;
  std::vector<std::optional<ntx_testing::Entry>> seeks;  // per probe; nullopt past the end
};

// Succeeds only when perl can load XBase::Index; the tests use this to skip rather than fail when
// the module is absent.
bool oracle_available() {
  return std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") == 0;
}

// Stderr is merged into the captured output, so a failing script's messages appear in the
// exit-status expectation below.
OracleView run_oracle(const std::string& file, const std::vector<std::string>& probes) {
  std::string cmd = "perl '" VELT_SOURCE_DIR "/tests/platform/xbase/ntx_oracle.pl' '" + file + "'";
  for (const auto& p : probes) cmd += " " + to_hex(p);
  cmd += " 2>&1";
  OracleView v;
  FILE* f = ::popen(cmd.c_str(), "r");
  // Returns an empty view, so a caller's size or order comparison then fails instead of reading
  // missing answers.
  if (!f) {
    ADD_FAILURE() << "cannot run " << cmd;
    return v;
  }
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  // pclose hands back the child's wait status, which is why it is decoded with WIFEXITED and
  // WEXITSTATUS.
  int status = ::pclose(f);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  std::istringstream lines(out);
  // A line starting with "=" is a seek answer, either "= -" for past the end or "= key recno"; any
  // other line is a walked entry "key recno".
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string a, b, c;
    w >> a >> b >> c;
    if (a == "=") {
      if (b == "-")
        v.seeks.emplace_back(std::nullopt);
      else
        v.seeks.emplace_back(ntx_testing::Entry{from_hex(b), std::uint32_t(std::stoul(c))});
    } else {
      v.entries.emplace_back(from_hex(a), std::uint32_t(std::stoul(b)));
    }
  }
  return v;
}

// Names with blanks and CP852 letters above 127, so that the byte order is
// tested as unsigned.
std::string name_key(std::mt19937& rng) {
  static const char* words[] = {"KOWAL",
                                "NOWAK",
                                "\xA5"
                                "WIAT",
                                "\xBD\xA3"
                                "ABEK",
                                "ZAJ\x86"
                                "C",
                                "AB",
                                "A",
                                "\x9D\xA2"
                                "D\x8F"};
  // Eight words and 50 numbers give at most 400 distinct keys, so 3000 records share keys and
  // duplicate ordering by record number is exercised.
  std::string k = words[rng() % 8];
  k += ' ';
  k += std::to_string(rng() % 50);
  return k;
}

TEST(NtxOracle, ReadsBuiltIndexAndAgreesOnSeeks) {
  VELT_NEEDS_ORACLE(oracle_available(), "Perl XBase::Index");
  ScratchDir dir;
  std::mt19937 rng(11);
  Entries in;
  for (std::uint32_t r = 1; r <= 3000; ++r) in.emplace_back(name_key(rng), r);
  const std::string path = dir.file("names.ntx");
  auto idx = NtxIndex::build(path, {"UPPER(NAZWA)", 20, 0, false, false}, in);
  ASSERT_TRUE(idx.ok()) << idx.error().message();

  std::vector<std::string> probes = {
      "A",        "AB",   "ABC", "KOWAL 1",
      "NOWAK 49", "\xA5", "ZZZ", std::string(ntx_testing::pad("KOWAL 7", 20))};
  OracleView o = run_oracle(path, probes);
  // The oracle's walk must match both the order expected_order computes from the input and the
  // order our own walk yields.
  EXPECT_EQ(o.entries, expected_order(in, 20, false, false));
  EXPECT_EQ(o.entries, walk(*idx));
  ASSERT_EQ(o.seeks.size(), probes.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE("probe " + to_hex(probes[i]));
    (void)idx->seek(probes[i]);
    if (!o.seeks[i]) {
      EXPECT_TRUE(idx->eof());
      continue;
    }
    EXPECT_EQ(std::string(idx->key()), o.seeks[i]->first);
    EXPECT_EQ(idx->recno(), o.seeks[i]->second);
  }
}

TEST(NtxOracle, ReadsMaintainedIndexes) {
  VELT_NEEDS_ORACLE(oracle_available(), "Perl XBase::Index");
  struct Case {
    const char* name;
    int key_len;
    bool descending;
  } cases[] = {{"deep", 60, false}, {"descending", 12, true}, {"emptied", 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("m.ntx");
    // Built empty, so the tree's shape comes only from the inserts and removals below.
    auto idx = NtxIndex::build(path, {"K", c.key_len, 0, false, c.descending}, {});
    ASSERT_TRUE(idx.ok());
    std::mt19937 rng(c.key_len);
    Entries live;
    for (std::uint32_t r = 1; r <= 4000; ++r) {
      std::string key = name_key(rng);
      ASSERT_TRUE(idx->insert(key, r).ok());
      live.emplace_back(key, r);
      // Removal swaps in the last entry; the order of live does not matter because expected_order
      // supplies the order.
      if (r % 3 == 0) {  // remove a random earlier entry: merges as well as splits
        std::size_t i = rng() % live.size();
        ASSERT_TRUE(idx->remove(live[i].first, live[i].second).ok());
        live[i] = live.back();
        live.pop_back();
      }
    }
    // Removing every remaining entry checks that the oracle reads an index left with no keys.
    if (std::string(c.name) == "emptied") {
      for (auto& [k, r] : live) ASSERT_TRUE(idx->remove(k, r).ok());
      live.clear();
    }
    // The file on disk must hold every change before another process reads it.
    ASSERT_TRUE(idx->flush().ok());
    EXPECT_EQ(run_oracle(path, {}).entries, expected_order(live, c.key_len, c.descending, false));
  }
}

}  // namespace
}  // namespace velt::xbase
