#include "core/password.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(Password, HashAndVerify) {
  auto h1 = hash_password("TAJNE");
  auto h2 = hash_password("TAJNE");
  ASSERT_TRUE(h1 && h2);
  EXPECT_NE(*h1, *h2) << "each hash has its own salt";
  EXPECT_EQ(h1->find("TAJNE"), std::string::npos);
  EXPECT_TRUE(verify_password("TAJNE", *h1));
  EXPECT_TRUE(verify_password("TAJNE", *h2));
  EXPECT_FALSE(verify_password("tajne", *h1));
  EXPECT_FALSE(verify_password("", *h1));
  EXPECT_FALSE(verify_password("TAJNE", ""));
  EXPECT_FALSE(verify_password("TAJNE", "not a hash"));
}

}  // namespace
}  // namespace velt
