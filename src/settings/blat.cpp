// The backup and mail settings table "blat" and its screen.
#include "settings/blat.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/date.h"
#include "core/keys.h"
#include "core/operator.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/io.h"
#include "platform/sys/names.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using console::con;

constexpr std::string_view kOldBlat = "C:\\BLAT\\BLAT";
constexpr std::string_view kBlat = "blat";
// Width of the sealed-password fields: base64 of a 24-byte nonce, a 16-byte tag and the padded
// password. A password padded to 30 bytes gives 70 bytes, which is 96 characters and fits. Padding
// past 35 bytes makes the text longer than 100, and blat_encrypt refuses it.
constexpr int kSecretWidth = 100;  // base64 of nonce, tag and a padded password
// A fixed mark, so the screen shows that a password is stored but never how long it is.
constexpr std::string_view kShown = "********";
constexpr std::string_view kBoxColor = "B+/N";

// ---- The key ----

Error key_error(const fs::path& p, const std::string& why) {
  return make_error(p.string(), why);
}

// Reads this user's key, creating it (and its directory) the first time.
Result<std::vector<unsigned char>> user_key() {
  // sodium_init returns 1 when it has already run, so only a negative value is a failure.
  if (sodium_init() < 0) return make_error("", "libsodium cannot start");
  const fs::path path = blat_key_path();
  std::error_code ec;
  // A failure to create the directory is ignored here; the open below reports it with its errno.
  fs::create_directories(path.parent_path(), ec);
  ::chmod(path.parent_path().c_str(), 0700);
  std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
  // O_EXCL makes the existence check and the creation one step: only the first caller creates the
  // key, and any later one gets EEXIST and reads the existing key.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    randombytes_buf(key.data(), key.size());
    bool ok = sys::io_write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    // fsync runs even after a failed write, and both results decide together.
    ok = sys::io_fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) {
      ::unlink(path.c_str());
      return key_error(path, "the key cannot be written");
    }
    return key;
  }
  if (errno != EEXIST) return key_error(path, std::strerror(errno));
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return key_error(path, std::strerror(errno));
  // One read; anything but exactly crypto_secretbox_KEYBYTES bytes is rejected below.
  ssize_t n = ::read(fd, key.data(), key.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(key.size())) return key_error(path, "not a key file");
  return key;
}

// ---- The screen ----

// A masked entry of `width` characters: "*" per character typed, "_" at the
// next free cell; Backspace removes the last one; Enter, Esc or the last
// character ends it. Case is kept. Nothing typed is ever drawn.
std::string masked_entry(int row, int col, int width, bool& esc) {
  auto& c = con();
  console::StateGuard guard(c);
  // The terminal cursor is hidden; the "_" drawn by draw() marks the entry position instead.
  c.set_cursor(console::CursorShape::kNone);
  const console::Attr field = console::parse_pair("B+/B+");
  const console::Attr shown = console::parse_pair("W+/B+");
  std::string typed;
  auto draw = [&] {
    c.disp_begin();
    c.fill(row, col, row, col + width - 1, ' ', field);
    c.put(row, col, std::string(typed.size(), '*'), shown);
    if (static_cast<int>(typed.size()) < width)
      c.put(row, col + static_cast<int>(typed.size()), "_", shown);
    c.disp_end();
  };
  esc = false;
  // Reaching `width` characters ends the entry without Enter.
  while (static_cast<int>(typed.size()) < width) {
    draw();
    const int key = c.inkey(console::kWaitForever);
    if (key == ENTER) break;
    if (key == ESC) {
      esc = true;
      break;
    }
    if (key == console::kKeyBackspace) {
      if (!typed.empty()) typed.pop_back();
    } else if (key >= 32 && key <= 255) {
      typed += static_cast<char>(key);
    }
  }
  // The final draw shows all stars without the "_" once the field is full. The typed text is
  // returned even after Esc, so callers must check `esc`.
  draw();
  return typed;
}

// Whether a password is stored (shown only as stars, never its length).
std::string stars(const std::string& stored) {
  return ALLTRIM(stored).empty() ? std::string() : std::string(kShown);
}

// Padded field texts that the forms edit in place. haslo_sz and haslo_fsz keep the sealed text
// only to decide whether stars are drawn.
struct Screen {
  std::string kopie, mail_do, mail_z, smtp, port, ftp_adres, ftp_user;
  std::string haslo_sz, haslo_fsz;  // as stored
};

void draw_boxes(const Screen& s) {
  auto& c = con();
  c.clear_screen();
  c.say(1, 70, store::TIME());
  c.say(2, 60, Date::today().to_text());
  const console::Attr box = console::parse_pair(kBoxColor);
  c.box(3, 4, 5, 77, console::kFrameDouble, box);
  c.box(7, 4, 18, 77, console::kFrameDouble, box);
  c.box(19, 4, 23, 77, console::kFrameDouble, box);
  c.say(4, 6, "1)");
  c.say(4, 10, "Gdzie kopiowac ZIPy, np. C:\\ZIP :");
  c.say(8, 6, "2)");
  c.say(9, 10, "Gdzie wysylac ZIPy, adres e_mail:");
  c.say(10, 10, "Twoj login,         adres e_mail:");
  c.say(11, 10, "Serwer smtp                     :");
  c.say(12, 10, "Port                            :");
  c.say(17, 10, "Twoje haslo do skrzynki         : " + stars(s.haslo_sz));
  c.say(20, 6, "3)");
  c.say(20, 10, "Adres_FTP:");
  c.say(21, 10, "User  FTP:");
  c.say(22, 10, "Haslo_FTP: " + stars(s.haslo_fsz));
}

std::string field_text(xbase::WorkArea& a, std::string_view name) {
  const xbase::Structure& s = a.structure();
  const int i = s.index_of(name);
  // A missing field yields empty text. Otherwise the value is padded to the field's width, so the
  // form offers the whole width.
  return i < 0 ? std::string() : PADR(a.str(name), s.field(i).len);
}

// The table rebuilt to the current layout under a temporary name, then put
// in place of the old one: a failure leaves the old table as it was. The
// old fields of scrambled passwords are not carried over.
bool rebuild(const std::string& file) {
  const std::string temp = file + "_nw";
  // The live table is closed first so that it can be appended from and later replaced by rename.
  store::SELECT(kSlotBlat);
  xbase::WorkArea* old = store::AREA();
  if (old == nullptr) return false;
  const std::string old_path = old->path();
  store::USE_CLOSE();
  if (!store::TWORZ(store::spec_string(blat_layout(), temp), true, store::STACJA)) return false;
  auto fresh = xbase::WorkArea::open(sys::resolve(temp).string(), "", {.exclusive = true});
  if (!fresh) return false;
  // The old records are copied into the new layout. The loop then blanks the old password fields
  // of every record, and it stops at the first failure.
  bool ok = (*fresh)->append_from(old_path).ok();
  for (Status s = (*fresh)->go_top(); ok && s.ok() && !(*fresh)->eof(); s = (*fresh)->skip(1))
    ok = (*fresh)->put_str("HASLO", "").ok() && (*fresh)->put_str("HASLO_FTP", "").ok();
  // The new table is closed even after a failure, so the scratch file can be removed.
  ok = (*fresh)->close().ok() && ok;
  const fs::path from = sys::resolve(temp + ".dbf");
  if (!ok) {
    (void)sys::remove_file(from);  // a half-made scratch copy; the live table is untouched
    return false;
  }
  // A table spelt in other case is the one replaced, rather than a second file being created
  // beside it.
  auto target = sys::find_any_case(file + ".dbf");
  return sys::rename_file(from, target ? *target : sys::resolve(file + ".dbf")).ok();
}

bool needs_rebuild(xbase::WorkArea& a) {
  const xbase::Structure& s = a.structure();
  // A rebuild is needed when HASLO_FTP is missing or narrower than kBlatHasloFtpWidth, or when
  // either sealed field is absent.
  const int ftp = s.index_of("HASLO_FTP");
  return ftp < 0 || s.field(ftp).len < kBlatHasloFtpWidth || s.index_of("HASLO_SZ") < 0 ||
         s.index_of("HASLO_FSZ") < 0;
}

bool open_blat(const std::string& file) {
  store::SELECT(kSlotBlat);
  if (store::NET_USE(file, "blat", true, 5)) return true;
  _OKNO_("baza BLAT.DBF jest zajeta", 5);
  return false;
}

bool edit(xbase::WorkArea& a) {
  Screen s;
  s.kopie = field_text(a, "KOPIE_DO");
  // The default is padded to the field's width, so the form still edits the full field.
  if (ALLTRIM(s.kopie).empty()) s.kopie = PADR("C:\\ZIP", static_cast<int>(s.kopie.size()));
  s.mail_do = field_text(a, "E_MAIL_DO");
  s.mail_z = field_text(a, "E_MAIL_Z");
  s.smtp = field_text(a, "SMTP");
  s.port = field_text(a, "PORT");
  s.ftp_adres = field_text(a, "ADRES_FTP");
  s.ftp_user = field_text(a, "USER_FTP");
  s.haslo_sz = a.str("HASLO_SZ");
  s.haslo_fsz = a.str("HASLO_FSZ");
  draw_boxes(s);

  ui::Form first;
  first.text(4, 44, s.kopie);
  first.text(9, 44, s.mail_do);
  first.text(10, 44, s.mail_z);
  first.text(11, 44, s.smtp);
  first.text(12, 44, s.port);
  // Each later step runs only while no Esc was given. The order is: first form, mail password, FTP
  // form, FTP password.
  bool esc = !first.read();
  std::string haslo, haslo_ftp;
  if (!esc) haslo = masked_entry(17, 44, kBlatHasloWidth, esc);
  if (!esc) {
    ui::Form second;
    second.text(20, 21, s.ftp_adres);
    second.text(21, 21, s.ftp_user);
    esc = !second.read();
  }
  if (!esc) haslo_ftp = masked_entry(22, 21, kBlatHasloFtpWidth, esc);
  if (esc) {
    sodium_memzero(haslo.data(), haslo.size());
    _OKNO_("nie zapisalem");
    return false;
  }

  bool ok = true;
  // An empty entry leaves the stored sealed text untouched. A failed seal or write clears `ok`
  // without stopping the remaining writes.
  auto secret = [&](const std::string& typed, int width, const char* field) {
    if (typed.empty()) return;  // an empty entry keeps the stored password
    auto sealed = blat_encrypt(typed, width);
    ok = sealed.ok() && a.put_str(field, *sealed).ok() && ok;
  };
  secret(haslo, kBlatHasloWidth, "HASLO_SZ");
  secret(haslo_ftp, kBlatHasloFtpWidth, "HASLO_FSZ");
  sodium_memzero(haslo.data(), haslo.size());
  sodium_memzero(haslo_ftp.data(), haslo_ftp.size());
  // The plain fields are written even when a password failed, and every failure is folded into
  // `ok` before the commit.
  for (auto [name, value] : {std::pair{"KOPIE_DO", &s.kopie},
                             {"E_MAIL_DO", &s.mail_do},
                             {"E_MAIL_Z", &s.mail_z},
                             {"SMTP", &s.smtp},
                             {"PORT", &s.port},
                             {"ADRES_FTP", &s.ftp_adres},
                             {"USER_FTP", &s.ftp_user}})
    ok = a.put_str(name, *value).ok() && ok;
  ok = a.commit().ok() && ok;
  if (!ok) {
    _OKNO_("nie zapisalem", 3);
    return false;
  }
  _OKNO_("Zapisalem");
  return true;
}

}  // namespace

std::string blat_file() {
  // The old location is used only when its .DBF exists; otherwise "blat" is used, resolved by the
  // platform name layer.
  return FILE_X(std::string(kOldBlat) + ".DBF") ? std::string(kOldBlat) : std::string(kBlat);
}

// HASLO and HASLO_FTP stay in the layout but are blanked by rebuild; passwords live sealed in
// HASLO_SZ and HASLO_FSZ.
store::TableLayout blat_layout() {
  return {"blat",
          {{"KOPIE_DO", 'C', 30, 0},
           {"E_MAIL_DO", 'C', 30, 0},
           {"E_MAIL_Z", 'C', 30, 0},
           {"HASLO", 'C', kBlatHasloWidth, 0},
           {"SMTP", 'C', 30, 0},
           {"PORT", 'C', 5, 0},
           {"ADRES_FTP", 'C', 30, 0},
           {"USER_FTP", 'C', 30, 0},
           {"HASLO_FTP", 'C', kBlatHasloFtpWidth, 0},
           {"X", 'C', 1, 0},
           {"HASLO_SZ", 'C', kSecretWidth, 0},
           {"HASLO_FSZ", 'C', kSecretWidth, 0}}};
}

bool TWORZ_BLAT() {
  return store::TWORZ(store::spec_string(blat_layout(), blat_file()), true, store::STACJA);
}

fs::path blat_key_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // XDG_CONFIG_HOME counts only when absolute. For example, "/home/u/.cfg" gives
  // /home/u/.cfg/velt/blat.key; otherwise $HOME/.config is used, or ./.config when HOME is unset.
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr ? home : ".") / ".config";
  }
  return base / "velt" / "blat.key";
}

Result<std::string> blat_encrypt(std::string_view password, int width) {
  auto key = user_key();
  if (!key) return key.error();
  // Padding to `width` hides the length of shorter passwords. Longer ones are kept whole and may
  // then fail the length check below.
  std::string plain = PADR(password, std::max(width, static_cast<int>(password.size())));
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 plain.size());
  unsigned char* nonce = box.data();
  // A fresh random nonce per call, so sealing the same password twice gives different text.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key->data());
  sodium_memzero(plain.data(), plain.size());
  sodium_memzero(key->data(), key->size());
  // ENCODED_LEN counts the terminating NUL, which the resize to strlen drops.
  std::string out(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  if (static_cast<int>(out.size()) > kSecretWidth)
    return make_error("blat", "the password is too long");
  return out;
}

std::optional<std::string> blat_decrypt(std::string_view stored) {
  const std::string text = ALLTRIM(stored);
  if (text.empty()) return std::nullopt;
  // Decoded base64 is never longer than its text, so this buffer always suffices.
  std::vector<unsigned char> box(text.size());
  std::size_t len = 0;
  // Input that is not base64, or too short to hold the nonce and tag, is rejected before the key
  // is touched.
  if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  auto key = user_key();
  if (!key) return std::nullopt;
  std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const int rc = crypto_secretbox_open_easy(
      reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
      len - crypto_secretbox_NONCEBYTES, box.data(), key->data());
  sodium_memzero(key->data(), key->size());
  // A wrong key or an altered text fails authentication and gives nothing.
  if (rc != 0) return std::nullopt;
  // TRIM removes the padding, and with it any trailing blanks the password itself had.
  return TRIM(plain);
}

std::optional<std::string> blat_password(BlatPassword which) {
  const std::string file = blat_file();
  auto path = sys::find_any_case(file + ".dbf");
  if (!path) return std::nullopt;
  std::string p = path->string();
  // Drops the four-character ".dbf" extension from the found name before the table is opened.
  p.resize(p.size() - 4);
  auto a = xbase::WorkArea::open(p, "", {});
  // Only the first record is read; an empty or unreadable table gives nothing.
  if (!a || !(*a)->go_top().ok() || (*a)->eof()) return std::nullopt;
  const char* field = which == BlatPassword::kMail ? "HASLO_SZ" : "HASLO_FSZ";
  if (!(*a)->has(field)) return std::nullopt;
  return blat_decrypt((*a)->str(field));
}

bool ZROB_BLAT_DBF() {
  // Only operator number "0" may edit these settings.
  if (M_NR != "0") {
    _OKNO_("Zbyt male prawa,  nr # 0", 5);
    return false;
  }
  auto& c = con();
  console::StateGuard state(c);
  const console::ScreenRegion screen = c.save_screen();
  const int previous = store::SELECT();
  // On every exit the blat slot is closed, the previous slot reselected and the screen restored.
  auto finish = [&](bool result) {
    store::SELECT(kSlotBlat);
    store::USE_CLOSE();
    store::SELECT(previous);
    c.restore(screen);
    return result;
  };

  const std::string file = blat_file();
  const std::string table = UPPER(file) + ".DBF";
  store::SELECT(kSlotBlat);
  if (!FILE_X(file + ".DBF") && !TWORZ_BLAT()) {
    _OKNO_("Nie utworzylem " + table, 3);
    return finish(false);
  }
  if (!open_blat(file)) return finish(false);
  // rebuild closes the table, so it is opened again before editing.
  if (needs_rebuild(*store::AREA())) {
    if (!rebuild(file)) {
      _OKNO_("Nie przebudowalem " + table, 3);
      return finish(false);
    }
    if (!open_blat(file)) return finish(false);
  }
  xbase::WorkArea* a = store::AREA();
  if (!store::shown_if_failed("Blad odczytu " + table, a->go_top())) return finish(false);
  // An empty table gets one blank record to edit. When the append is not given, the table is
  // reported as busy.
  if (a->eof()) {
    auto added = a->try_append_blank();
    if (!added) return finish(store::show_failure("Blad zapisu " + table, added.error()));
    if (!*added) {
      _OKNO_("baza BLAT.DBF jest zajeta", 5);
      return finish(false);
    }
  }
  return finish(edit(*a));
}

}  // namespace velt
