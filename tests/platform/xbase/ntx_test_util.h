#pragma once
// Helpers shared by the index tests: a scratch directory, entry lists and the
// three ways of reading an index back (walk, cursor forwards, backwards).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/ntx.h"

namespace velt::xbase::ntx_testing {

using Entry = std::pair<std::string, std::uint32_t>;
using Entries = std::vector<Entry>;

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velt_ntx_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string pad(std::string s, int len) {
  s.resize(std::size_t(len), ' ');
  return s;
}

// Index order: keys bytewise (reversed when descending), then record number.
// A unique index keeps the lowest record of each key.
inline Entries expected_order(Entries e, int key_len, bool descending, bool unique) {
  for (auto& [k, r] : e) k = pad(k, key_len);
  std::sort(e.begin(), e.end(), [&](const Entry& a, const Entry& b) {
    if (a.first != b.first) return descending ? a.first > b.first : a.first < b.first;
    return a.second < b.second;
  });
  e.erase(std::unique(e.begin(), e.end(),
                      [&](const Entry& a, const Entry& b) {
                        return a.first == b.first && (unique || a.second == b.second);
                      }),
          e.end());
  return e;
}

inline Entries walk(NtxIndex& idx) {
  Entries out;
  Status s = idx.for_each([&](std::string_view k, std::uint32_t r) {
    out.emplace_back(std::string(k), r);
    return true;
  });
  EXPECT_TRUE(s.ok()) << s.error().message();
  return out;
}

inline Entries cursor_forward(NtxIndex& idx) {
  Entries out;
  for (bool ok = idx.go_top(); ok; ok = idx.next())
    out.emplace_back(std::string(idx.key()), idx.recno());
  EXPECT_TRUE(idx.eof());
  EXPECT_FALSE(idx.last_error()) << idx.last_error()->message();
  return out;
}

inline Entries cursor_backward(NtxIndex& idx) {
  Entries out;
  for (bool ok = idx.go_bottom(); ok; ok = idx.prev())
    out.emplace_back(std::string(idx.key()), idx.recno());
  EXPECT_TRUE(idx.bof());
  EXPECT_FALSE(idx.last_error()) << idx.last_error()->message();
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace velt::xbase::ntx_testing
