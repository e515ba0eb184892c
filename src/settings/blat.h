#pragma once
// The backup and mail settings table "blat": where the compressed copies go,
// where they are mailed, and the file-transfer server.
//
// The table is "C:\BLAT\BLAT.DBF" when that file exists, otherwise "blat" in
// the data directory, opened exclusively in slot 111 while edited.
//
// Passwords. The mailbox and file-transfer passwords never lie in the table
// in a readable form and are never shown: they are encrypted (libsodium
// crypto_secretbox, padded to their field's width so the length does not
// show) with a key of the user's own, kept outside the data directory in
// $XDG_CONFIG_HOME/velt/blat.key (else ~/.config/velt/blat.key), mode 0600,
// created at first use. The table keeps the ciphertexts, base64, in the
// fields HASLO_SZ and HASLO_FSZ; the old fields HASLO and HASLO_FTP stay
// blank. The screen shows "********" for a stored password and lets it be
// replaced, not read. Only the program under the same user account can
// decrypt them (blat_password), for an outside mailer that needs them.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/sys/result.h"
#include "store/layouts.h"

namespace velt {

inline constexpr int kSlotBlat = 111;
inline constexpr int kBlatHasloWidth = 30;     // mailbox password
inline constexpr int kBlatHasloFtpWidth = 20;  // file-transfer password

// The table's name as the program gives it (without ".dbf").
std::string blat_file();

// The table's fields.
store::TableLayout blat_layout();

// Creates the table (closed afterwards); false when it cannot be written.
bool TWORZ_BLAT();

// The settings screen (operator "0" only). True when the settings were
// saved.
bool ZROB_BLAT_DBF();

// The key file of this user.
std::filesystem::path blat_key_path();

enum class BlatPassword { kMail, kFtp };
// The stored password in clear, for the caller that hands it to an outside
// program; nothing when none is stored or this user's key does not open it.
std::optional<std::string> blat_password(BlatPassword which);

// Encryption of one password with this user's key: base64 text, and back.
Result<std::string> blat_encrypt(std::string_view password, int width);
std::optional<std::string> blat_decrypt(std::string_view stored);

}  // namespace velt
