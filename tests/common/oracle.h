#pragma once
// Tests that need an outside checker (an xBase reader, an archive tester, a
// terminal multiplexer) skip when it is missing on a developer's machine.
// CI sets VELT_REQUIRE_ORACLES=1: there a missing checker fails the test, so
// a broken package list cannot turn the checks off unnoticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace velt::testing {

inline bool oracles_required() {
  const char* v = std::getenv("VELT_REQUIRE_ORACLES");
  return v != nullptr && std::string_view(v) == "1";
}

}  // namespace velt::testing

// Use at the start of a test (or its SetUp): skips, or fails under CI, when
// `available` is false. `what` names the missing checker.
#define VELT_NEEDS_ORACLE(available, what)                                              \
  do {                                                                                  \
    if (!(available)) {                                                                 \
      if (::velt::testing::oracles_required()) FAIL() << (what) << " is missing";      \
      GTEST_SKIP() << (what) << " not installed";                                       \
    }                                                                                   \
  } while (0)
