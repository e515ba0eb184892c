#pragma once
// Salted slow hashes of operator and approval passwords (libsodium's
// crypto_pwhash). The stored string carries its own salt and limits.
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt {

Result<std::string> hash_password(std::string_view password);
bool verify_password(std::string_view password, std::string_view hash);

}  // namespace velt
