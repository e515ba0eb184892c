// Packing a directory into an archive with its tables held still, the
// installation's archive password, and the checked, staged restore.
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "core/date.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/io.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/zip/zip.h"
#include "service/copies.h"
#include "service/copies_internal.h"
#include "store/check.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::service {

namespace fs = std::filesystem;
using console::con;

// ---- archive password ----

namespace {

constexpr std::string_view kPasswordAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int kPasswordLength = 16;

std::optional<std::string> read_key(const fs::path& path) {
  auto text = sys::read_file(path);
  if (!text) return std::nullopt;
  std::string line = text->substr(0, text->find_first_of("\r\n"));
  line = ALLTRIM(line);
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace

Result<std::optional<std::string>> archive_password(bool create) {
  const fs::path path = sys::data_dir() / std::string(kArchiveKeyFile);
  if (auto found = sys::find_any_case(kArchiveKeyFile)) {
    if (auto key = read_key(*found)) return std::optional<std::string>(*key);
  }
  if (!create) return std::optional<std::string>();
  if (sodium_init() < 0) return make_error(path.string(), "no random source");
  std::string key;
  for (int i = 0; i < kPasswordLength; ++i) {
    key += kPasswordAlphabet[randombytes_uniform(static_cast<uint32_t>(kPasswordAlphabet.size()))];
  }
  // Owner-only from the first byte; link() does not replace a key another
  // workstation made meanwhile, which is then taken instead.
  const std::string tmp = path.string() + "." + std::to_string(::getpid()) + ".new";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(path.string(), "cannot create the key file");
  const std::string text = key + "\n";
  const bool written = sys::io_write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       sys::io_fsync(fd) == 0;
  ::close(fd);
  const bool linked = written && ::link(tmp.c_str(), path.c_str()) == 0;
  const int link_errno = errno;
  ::unlink(tmp.c_str());
  if (!linked) {
    if (written && link_errno == EEXIST) {
      if (auto theirs = read_key(path)) return std::optional<std::string>(*theirs);
    }
    return make_error(path.string(), "cannot create the key file");
  }
  return std::optional<std::string>(key);
}

namespace detail {

std::string current_period() {
  if (store::AREA(1) != nullptr && store::AREA(1)->go_top().ok()) {
    const std::string p = store::period_of_bmr(store::AREA(1)->str("BMR"));
    if (!p.empty()) return p;
  }
  return store::HH;
}

// ---- tables held still while packed ----

namespace {

bool is_table(std::string_view name) {
  return name.size() > 4 && sys::mask_matches("*.dbf", name);
}

// The slot of this program that holds the file open exclusively, if any.
xbase::WorkArea* own_exclusive(const fs::path& file) {
  std::error_code ec;
  for (int slot = 1; slot <= xbase::Workspace::kSlots; ++slot) {
    xbase::WorkArea* a = store::AREA(slot);
    if (a == nullptr || !a->exclusive()) continue;
    fs::path p = a->path();
    if (p.extension().empty()) p += ".dbf";
    if (fs::equivalent(p, file, ec)) return a;
  }
  return nullptr;
}

}  // namespace

bool HeldTables::hold(const fs::path& file) {
  if (!is_table(file.filename().string())) return true;
  // Changes this program still buffers go to disk first.
  for (int slot = 1; slot <= xbase::Workspace::kSlots; ++slot) {
    if (xbase::WorkArea* a = store::AREA(slot); a != nullptr && !a->flush().ok()) return false;
  }
  if (own_exclusive(file) != nullptr) return true;  // nobody else can write it
  auto opened = xbase::DbfFile::open(file.string(), {});
  if (!opened) {
    // A file that is no table is copied as it is; one held by another
    // workstation's exclusive open cannot be copied now.
    return !xbase::is_in_use(opened.error());
  }
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    auto got = opened->try_lock_file();
    if (got.ok() && *got) {
      held_.push_back(std::move(*opened));
      return true;
    }
    if (!got.ok()) return false;
    con().sleep(0.5);
  }
  return false;
}

// ---- the staged restore ----

namespace {

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool two_digits(std::string_view s) {
  return s.size() == 2 && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[1]));
}

// A member name (lower case) the program's own copies write: the tables of
// a month ("24/05/as.dbf") and the files of the archives beside the month's
// (advance invoices, orders, containers, templates).
bool from_our_copies(std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view dir = name.substr(0, slash), rest = name.substr(slash + 1);
  if (two_digits(dir)) {
    const auto second = rest.find('/');
    if (second == std::string_view::npos) return false;
    const std::string_view file = rest.substr(second + 1);
    return two_digits(rest.substr(0, second)) && file.find('/') == std::string_view::npos &&
           sys::mask_matches("*.dbf", file);
  }
  if (rest.find('/') != std::string_view::npos) return false;
  if (dir == "fv_zal") return sys::mask_matches("dowod*.dbf", rest);
  if (dir == "fv_zam") return sys::mask_matches("dow*.dbf", rest);
  if (dir == "pojemnik") return rest == "dowod.dbf" || rest == "pojemnik.dbf";
  if (dir == "wzor") return sys::mask_matches("wzor.*", rest);
  return false;
}

bool has_subdirectory(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) return true;
  }
  return false;
}

int system_exchange(const char* a, const char* b) {
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}

fs::path swap_journal() {
  return sys::data_dir() / detail::kSwapJournal;
}

std::string relative_name(const fs::path& p) {
  return p.lexically_relative(sys::data_dir()).generic_string();
}

// The directory a two-rename swap moves the live one to, beside it.
fs::path set_aside_dir(const fs::path& live) {
  return live.string() + ".odtw";
}

// Puts the staged directory in place of the live one in one step; the old
// one ends up at the staged name.
Status swap_directory(const fs::path& staged, const fs::path& live) {
  std::error_code ec;
  if (!fs::exists(live, ec)) {
    if (Status s = sys::make_dirs(live.parent_path()); !s) return s;
    if (sys::io_rename(staged.c_str(), live.c_str()) != 0) {
      return make_error(live.string(), "cannot put the restored directory in place");
    }
    fs::create_directory(staged, ec);
    return {};
  }
  // The live files the archive does not replace stay (linked, else copied).
  for (fs::directory_iterator it(live, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path to = staged / it->path().filename();
    if (fs::exists(to, ec)) continue;
    if (::link(it->path().c_str(), to.c_str()) != 0 && !fs::copy_file(it->path(), to, ec)) {
      return make_error(it->path().string(), "cannot keep the file");
    }
  }
  if (ec) return make_error(live.string(), "cannot read the directory");
  if (detail::exchange_directories(staged.c_str(), live.c_str()) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) {
    return make_error(live.string(), "cannot put the restored directory in place");
  }
  // A file system without the exchange: two renames, the old directory
  // first set aside beside the live one. The journal, written before them,
  // lets the next start finish or undo a swap stopped between them.
  const fs::path aside = set_aside_dir(live);
  if (fs::exists(aside, ec) || fs::exists(swap_journal(), ec)) {
    return make_error(aside.string(), "an earlier restore was not finished");
  }
  if (Status s = sys::write_file_atomic(swap_journal(), relative_name(live) + "\n"); !s) return s;
  auto drop_journal = [] {
    // A journal left behind only makes the next start look and find the
    // swap whole.
    (void)sys::remove_file(swap_journal());  // nothing depends on its removal
  };
  if (sys::io_rename(live.c_str(), aside.c_str()) != 0) {
    drop_journal();
    return make_error(live.string(), "cannot put the restored directory in place");
  }
  if (sys::io_rename(staged.c_str(), live.c_str()) != 0) {
    // The old directory back; when even that fails the journal stays and
    // the next start puts it back.
    if (sys::io_rename(aside.c_str(), live.c_str()) == 0) drop_journal();
    return make_error(live.string(), "cannot put the restored directory in place");
  }
  // The restore is in place. The old directory goes where the staged one
  // was, to be removed with it; when it cannot move, the journal stays and
  // the next start removes it.
  if (sys::io_rename(aside.c_str(), staged.c_str()) == 0) drop_journal();
  return {};
}

}  // namespace

DirectoryExchange exchange_directories = &system_exchange;

namespace {

// A restore refused with its message (and the members skipped so far).
RestoreResult refusal(std::string reason, std::vector<std::string> skipped = {}) {
  RestoreResult o;
  o.reason = std::move(reason);
  o.skipped = std::move(skipped);
  return o;
}

}  // namespace

RestoreResult restore_archive(const fs::path& path) {
  auto reader = zip::ZipReader::open(path.string());
  if (!reader) return refusal("Archiwum uszkodzone");
  std::optional<std::string> password;
  for (const zip::Member& m : reader->members()) {
    if (!zip::is_safe_member_name(m.name) || !zip::is_safe_member_name(ascii_lower(m.name))) {
      return refusal("Niedozwolona nazwa w archiwum");
    }
    if (m.encrypted() && !password) {
      auto pw = archive_password(false);
      if (!pw.ok() || !pw->has_value()) return refusal("Brak hasla archiwum");
      password = **pw;
    }
  }
  if (Status s = reader->test_all(password); !s) {
    return refusal(zip::is_wrong_password(s.error()) ? "Zle haslo archiwum"
                                                     : "Archiwum uszkodzone");
  }

  // Only what the program's own copies hold is restored: the month's
  // tables and the files of the archives beside it. Anything else (the
  // operators, the approval secrets, the parameters) is listed and skipped.
  std::vector<const zip::Member*> kept;
  RestoreResult result;
  for (const zip::Member& m : reader->members()) {
    if (m.is_directory()) continue;
    if (from_our_copies(ascii_lower(m.name))) {
      kept.push_back(&m);
    } else {
      result.skipped.push_back(m.name);
    }
  }
  std::sort(result.skipped.begin(), result.skipped.end());
  if (kept.empty()) return refusal("Brak danych miesiaca w archiwum", result.skipped);

  const fs::path staging = sys::data_dir() / "temp" / ("odtworz_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(staging, ec);
  if (!sys::make_dirs(staging)) return refusal("Brak miejsca na dysku", result.skipped);
  struct StagingCleanup {
    fs::path dir;
    ~StagingCleanup() {
      std::error_code e;
      fs::remove_all(dir, e);
    }
  } cleanup{staging};
  for (const zip::Member* m : kept) {
    const fs::path to = staging / ascii_lower(m->name);
    if (!sys::make_dirs(to.parent_path()) ||
        !reader->extract_to_file(*m, to.string(), password).ok()) {
      return refusal("Nie mozna rozpakowac archiwum", result.skipped);
    }
  }
  // Every table and index checked where it lies before anything live is
  // touched: a damaged one refuses the whole restore, naming it.
  for (const zip::Member* m : kept) {
    const std::string name = ascii_lower(m->name);
    const fs::path file = staging / name;
    std::vector<std::string> problems;
    if (name.ends_with(".dbf")) problems = store::check_table_file(file.string());
    if (name.ends_with(".ntx")) problems = store::check_index_file(file.string());
    if (!problems.empty()) {
      result.ok = false;
      result.reason = "Uszkodzony " + name;
      result.file = name;
      result.cause = problems.front();
      return result;
    }
  }

  // Directories holding restored files, deepest first.
  std::set<std::string> dirs;
  for (const zip::Member* m : kept) {
    const std::string name = ascii_lower(m->name);
    const auto slash = name.rfind('/');
    dirs.insert(slash == std::string::npos ? std::string() : name.substr(0, slash));
  }
  std::vector<std::string> order(dirs.begin(), dirs.end());
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  auto fail = [&](const std::string& what) {
    return refusal("Nie mozna podmienic " + what, result.skipped);
  };
  for (const std::string& d : order) {
    const fs::path staged = d.empty() ? staging : staging / d;
    const fs::path live = d.empty() ? sys::data_dir() : sys::data_dir() / d;
    if (!d.empty() && !has_subdirectory(staged) &&
        (!fs::exists(live, ec) || !has_subdirectory(live))) {
      if (Status s = swap_directory(staged, live); !s) return fail(d);
      continue;
    }
    // A directory with directories below it: file by file, each in one step.
    if (Status s = sys::make_dirs(live); !s) return fail(d);
    for (const zip::Member* m : kept) {
      const std::string name = ascii_lower(m->name);
      const auto slash = name.rfind('/');
      if ((slash == std::string::npos ? std::string() : name.substr(0, slash)) != d) continue;
      const std::string file = name.substr(slash == std::string::npos ? 0 : slash + 1);
      if (Status s = sys::rename_file(staged / file, live / file); !s) return fail(name);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace detail

using detail::HeldTables;

bool ZIP_PM(std::string_view archive, std::string_view directory, std::string_view mask,
            int fresh) {
  fs::path dir = sys::data_dir();
  std::string prefix;
  if (!ALLTRIM(directory).empty()) {
    auto found = sys::find_any_case(directory);
    dir = found ? *found : sys::resolve(directory);
    std::error_code ec;
    prefix = fs::relative(dir, sys::data_dir(), ec).generic_string() + "/";
    if (ec || prefix.starts_with("..")) prefix = sys::normalize_name(directory) + "/";
  }
  const std::string archive_name = UPPER(archive) + ".ZIP";
  auto listed = sys::list_dir(dir, mask);
  if (!listed) return true;  // nothing to pack
  std::vector<sys::DirEntry> files;
  for (auto& e : *listed) {
    if (!e.is_dir) files.push_back(std::move(e));
  }
  if (files.empty()) return true;

  auto fail = [&](std::string_view text) {
    _OKNO_(std::string(text) + archive_name, 3);
    return false;
  };
  zip::AddOptions options;
  options.level = 8;
  if (FILE_X("ZIPHASLO.TXT")) {
    auto pw = archive_password(true);
    if (!pw.ok() || !pw->has_value()) return fail("Brak hasla archiwum ");
    options.password = **pw;
  }
  const fs::path target = sys::resolve(std::string(archive) + ".ZIP");
  if (!sys::make_dirs(target.parent_path())) return fail("Nie mozna zapisac ");

  HeldTables held;
  for (const auto& f : files) {
    if (!held.hold(dir / f.name)) {
      _OKNO_("Baza zajeta", 3);
      return false;
    }
  }
  zip::ZipWriter writer;
  Status s = writer.open(
      target.string(), fresh == 0 ? zip::ZipWriter::Mode::kCreate : zip::ZipWriter::Mode::kAppend);
  for (size_t i = 0; s && i < files.size(); ++i) {
    s = writer.add_file(prefix + files[i].name, (dir / files[i].name).string(), options);
  }
  if (s) s = writer.close();
  held = HeldTables();
  if (!s) return fail("Nie mozna zapisac ");

  // The copy counts only when it reads back whole.
  auto reader = zip::ZipReader::open(target.string());
  bool whole = reader.ok() && reader->test_all(options.password).ok();
  if (whole) {
    std::set<std::string> names;
    for (const auto& m : reader->members()) names.insert(m.name);
    for (const auto& f : files) whole = whole && names.count(prefix + f.name) != 0;
  }
  if (!whole) {
    (void)sys::remove_file(target);  // a damaged copy goes; the failure is said below
    return fail("Kopia uszkodzona ");
  }
  return true;
}

bool DOKONCZ_ODTWARZANIE() {
  const fs::path jrn = detail::swap_journal();
  if (!sys::file_exists(jrn)) return true;
  auto journal_text = sys::read_file(jrn);
  const std::string rel =
      journal_text ? ALLTRIM(journal_text->substr(0, journal_text->find('\n'))) : std::string();
  const fs::path live = sys::data_dir() / rel;
  if (rel.empty() || live.lexically_relative(sys::data_dir()).generic_string() != rel ||
      rel.find("..") != std::string::npos) {
    store::PLIK_USZKODZONY(jrn.string(),
                           journal_text ? "not a journal of a swap" : journal_text.error().reason);
    return false;
  }
  const fs::path aside = detail::set_aside_dir(live);
  std::error_code ec;
  std::string outcome;
  if (fs::exists(aside, ec)) {
    if (fs::exists(live, ec)) {
      // The restored directory is in place: only the old one was left.
      fs::remove_all(aside, ec);
      if (ec) {
        _OKNO_("Nie moge usunac " + detail::relative_name(aside), 5);
        return false;
      }
      outcome = "dokonczone";
    } else if (sys::io_rename(aside.c_str(), live.c_str()) == 0) {
      // Stopped before the restored directory came in: the old one back.
      outcome = "cofniete";
    } else {
      _OKNO_("Nie moge przywrocic " + rel, 5);
      return false;
    }
  }
  if (Status st = sys::remove_file(jrn); !st) {
    _OKNO_("Nie moge usunac " + std::string(detail::kSwapJournal), 5);
    return false;
  }
  if (!outcome.empty()) {
    const std::string text = "przerwane odtwarzanie " + rel + " " + outcome;
    const std::string period = !store::HH.empty() ? store::HH : Period::of(Date::today()).text();
    (void)append_incident(  // the screen says it as well; the log only keeps it longer
        period,
        incident_line(Date::today(), store::TIME().substr(0, 5), "",
                      "stacja " + STR2(store::STACJA), text, "DOKONCZ_ODTWARZANIE", __LINE__));
    _OKNO_("Odtwarzanie " + rel + " " + outcome, 3);
  }
  return true;
}

bool UNZIP_PM(std::string_view archive) {
  const std::string name = std::string(archive) + ".ZIP";
  auto found = sys::find_any_case(name);
  const fs::path path = found ? *found : sys::resolve(name);
  const auto result = detail::restore_archive(path);
  auto log = [&](const std::string& text) {
    const std::string period = !store::HH.empty() ? store::HH : Period::of(Date::today()).text();
    (void)append_incident(  // the outcome is shown below; the log only keeps it longer
        period, incident_line(Date::today(), store::TIME().substr(0, 5), "",
                              "stacja " + STR2(store::STACJA), text, "UNZIP_PM", __LINE__));
  };
  if (!result.skipped.empty()) {
    std::string names;
    for (const std::string& n : result.skipped) names += (names.empty() ? "" : ", ") + n;
    log("odtwarzanie " + name + ": pominieto pliki spoza kopii: " + names);
    _OKNO_("Pominieto " + std::to_string(result.skipped.size()) + " plikow spoza kopii", 3);
  }
  if (!result.file.empty()) {
    log("odtwarzanie " + name + " przerwane, nic nie zmieniono: " + result.file + ": " +
        result.cause);
  }
  auto& c = con();
  c.clear(24, 0, 24, 79);
  if (result.ok) {
    c.say(24, 0, std::string(archive) + "-pliki zostały rozpakowane"_cp, "G+/N");
    return true;
  }
  c.say(24, 0, std::string(archive) + "-pliki NIE zostały rozpakowane! "_cp + std::string(archive),
        "R+/N");
  _OKNO_(result.reason, 5);
  return false;
}

}  // namespace velt::service
