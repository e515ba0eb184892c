/*
 * Maps DOS-style names onto host paths. A leading letter and colon picks a drive directory, a
 * leading slash is a host absolute path, and anything else hangs off the data directory. Relative
 * and drive names are trimmed, given forward slashes and lower-cased by normalize_name before
 * joining. find_any_case then walks the host directories, matching each component without regard
 * to case. The data directory and the 26 drive directories live in function-local statics that
 * set_data_dir and set_drive write and every lookup reads.
 */
#include "platform/sys/names.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace velt::sys {
namespace {

// Built on first use. An empty path means no data directory has been chosen yet.
fs::path& data_dir_slot() {
  static fs::path dir;
  return dir;
}

std::array<fs::path, 26>& drive_slots() {
  static std::array<fs::path, 26> slots;
  return slots;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

int letter_index(char letter) {
  char l = ascii_lower(letter);
  return (l >= 'a' && l <= 'z') ? l - 'a' : -1;
}

}  // namespace

void set_data_dir(const fs::path& dir) {
  data_dir_slot() = dir;
}

// The first call with nothing set caches the current directory, or "." if it cannot be read, so
// later changes of the working directory do not move it.
const fs::path& data_dir() {
  fs::path& dir = data_dir_slot();
  if (dir.empty()) {
    std::error_code ec;
    dir = fs::current_path(ec);
    if (ec) dir = ".";
  }
  return dir;
}

// Example: "  C:\Dir\File.TXT " becomes "c:/dir/file.txt". A name made only of blanks gives an
// empty string.
std::string normalize_name(std::string_view name) {
  std::size_t b = name.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = name.find_last_not_of(" \t");
  std::string out(name.substr(b, e - b + 1));
  for (char& c : out) c = (c == '\\') ? '/' : ascii_lower(c);
  return out;
}

std::optional<char> drive_letter(std::string_view name) {
  std::size_t b = name.find_first_not_of(" \t");
  // Needs a letter at the first non-blank character, followed directly by a colon. " d:x" gives
  // 'd'; "1:" or a lone "d" give nothing.
  if (b == std::string_view::npos || name.size() < b + 2 || name[b + 1] != ':') return std::nullopt;
  if (letter_index(name[b]) < 0) return std::nullopt;
  return ascii_lower(name[b]);
}

fs::path resolve(std::string_view name) {
  // Example: "C:\data\x.dbf" gives drive_dir('c') / "data/x.dbf", and "C:" alone gives the drive
  // directory itself.
  if (auto letter = drive_letter(name)) {
    std::size_t colon = name.find(':');
    std::string rest = normalize_name(name.substr(colon + 1));
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    fs::path dir = drive_dir(*letter);
    return rest.empty() ? dir : dir / rest;
  }
  std::size_t b = name.find_first_not_of(" \t");
  // A host absolute path is only trimmed; its case and backslashes are kept.
  if (b != std::string_view::npos && name[b] == '/') {
    std::size_t e = name.find_last_not_of(" \t");
    return fs::path(std::string(name.substr(b, e - b + 1)));
  }
  // "\X" is the root of the current drive, which is the data directory; it
  // must not become an absolute path of the host.
  std::string rel = normalize_name(name);
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  return rel.empty() ? data_dir() : data_dir() / rel;
}

// Tries the exact lower-cased path first. Otherwise each component is taken as written if it
// exists, or else the first directory entry equal to it ignoring case, in the order the directory
// yields them. "." is skipped and ".." is appended without a lookup.
std::optional<fs::path> find_any_case(const fs::path& base, std::string_view relative) {
  std::error_code ec;
  fs::path exact = base / normalize_name(relative);
  if (fs::exists(exact, ec)) return exact;

  fs::path current = base;
  fs::path rel(normalize_name(relative));
  for (const fs::path& part : rel) {
    const std::string want = part.string();
    if (want.empty() || want == ".") continue;
    if (want == "..") {
      current /= want;
      continue;
    }
    fs::path candidate = current / want;
    if (fs::exists(candidate, ec)) {
      current = candidate;
      continue;
    }
    bool found = false;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      if (equal_ignoring_case(it->path().filename().string(), want)) {
        current = it->path();
        found = true;
        break;
      }
    }
    // One component with no match fails the whole lookup; an unreadable directory counts as no
    // match.
    if (!found) return std::nullopt;
  }
  return current;
}

std::optional<fs::path> find_any_case(std::string_view name) {
  fs::path full = resolve(name);
  std::error_code ec;
  // The resolve result is kept when it exists. This matters for host absolute paths, which resolve
  // leaves in their original case.
  if (fs::exists(full, ec)) return full;
  // Redo the lookup from the deepest directory the name does not spell
  // itself: the data directory or the drive's directory.
  fs::path base;
  std::string_view rel = name;
  if (auto letter = drive_letter(name)) {
    base = drive_dir(*letter);
    rel = name.substr(name.find(':') + 1);
  } else if (std::size_t b = name.find_first_not_of(" \t");
             b != std::string_view::npos && name[b] == '/') {
    base = "/";
  } else {
    base = data_dir();
  }
  std::string r = normalize_name(rel);
  while (!r.empty() && r.front() == '/') r.erase(0, 1);
  return find_any_case(base, r);
}

void set_drive(char letter, const fs::path& dir) {
  int i = letter_index(letter);
  if (i >= 0) drive_slots()[i] = dir;
}

// Precedence: a path given to set_drive, then VELT_DRIVE_ with the upper-case letter if that
// variable is non-empty, then data_dir/drives/ with the lower-case letter. A non-letter gets
// data_dir/drives itself.
fs::path drive_dir(char letter) {
  int i = letter_index(letter);
  if (i < 0) return data_dir() / "drives";
  if (!drive_slots()[i].empty()) return drive_slots()[i];
  std::string env = "VELT_DRIVE_";
  env += static_cast<char>('A' + i);
  if (const char* v = std::getenv(env.c_str()); v != nullptr && *v != '\0') return fs::path(v);
  return data_dir() / "drives" / std::string(1, static_cast<char>('a' + i));
}

bool drive_ready(char letter) {
  fs::path dir = drive_dir(letter);
  std::error_code ec;
  // Ready means a directory this process may both enter and create files in.
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool drive_ready_for_writing(char letter) {
  if (!drive_ready(letter)) return false;
  // Proves writes really work by creating a unique probe file, writing one byte and removing it.
  // These raw calls are not counted by the io fault seam.
  std::string probe = (drive_dir(letter) / "velt_probe_XXXXXX").string();
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  bool ok = ::write(fd, "x", 1) == 1;
  ::close(fd);
  // Both the write and the removal must succeed for the drive to count as writable.
  ok = (::unlink(probe.c_str()) == 0) && ok;
  return ok;
}

Result<std::uintmax_t> free_space(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return make_error(path.string(), std::strerror(errno));
  // Space available to unprivileged users: f_bavail blocks of f_frsize bytes each, e.g. 1000
  // blocks of 4096 give 4096000.
  return static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace velt::sys
